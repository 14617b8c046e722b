/* SPDX-License-Identifier: MIT */
/* Short conversions as a library user makes them (mail headers, database fields): one
   12-byte ASCII string from UTF-8, converted, flushed and reset per call, through versyn's
   iconv (the shared library) and through ICU's ucnv_convertEx, side by side in one run; and
   Python's str.encode when python3 is there. Best of 5 rounds of 200,000 calls, pinned to one
   CPU (the last one allowed, or --cpu N, or --cpu none).

     cmake --build build --target bench_short && build/bench/bench_short [--markdown] */
#define _GNU_SOURCE
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unicode/ucnv.h>
#include <versyn/iconv.h>

struct encoding {
  const char *name;   /* versyn's */
  const char *icu;    /* ICU's */
  const char *python; /* Python's codec, or NULL */
};

static const struct encoding encodings[] = {
    {"WINDOWS-1252", "windows-1252", "cp1252"},
    {"SHIFT_JIS", "Shift_JIS", "shift_jis"},
    {"EUC-JP", "EUC-JP", "euc_jp"},
    {"UTF-16LE", "UTF-16LE", "utf-16-le"},
    {"GB18030", "GB18030", "gb18030"},
    {"EUC-KR", "EUC-KR", "euc_kr"},
    {"ISO-2022-JP", "ISO-2022-JP", "iso2022_jp"},
    {"ISO-2022-KR", "ISO-2022-KR", "iso2022_kr"},
    {"ISO-2022-CN", "ISO-2022-CN", NULL},
    {"HZ", "HZ", "hz"},
    {"UTF-7", "UTF-7", "utf-7"},
};
enum { kEncodings = sizeof encodings / sizeof encodings[0] };

static const char kText[] = "Hello, World"; /* 12 bytes */
enum { kCalls = 200000, kRounds = 5 };

/* Targets: at most this times ICU's own time, and at most this many nanoseconds. */
static const double kMaxRatio = 1.5, kMaxNs = 300.0;

static double now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

static size_t sink; /* keeps the conversions from being optimised away */

/* The text of a call: kText, or (the other way) its bytes in the encoding. */
static const char *text = kText;
static size_t text_len = sizeof kText - 1;

/* One short conversion through versyn: convert, return to the initial state, reset. */
static size_t versyn_once(iconv_t cd, char *out, size_t cap) {
  char *in = (char *)text;
  size_t inleft = text_len;
  char *o = out;
  size_t outleft = cap;
  if (iconv(cd, &in, &inleft, &o, &outleft) == (size_t)(-1)) return (size_t)(-1);
  if (iconv(cd, NULL, NULL, &o, &outleft) == (size_t)(-1)) return (size_t)(-1);
  iconv(cd, NULL, NULL, NULL, NULL);
  return (size_t)(o - out);
}

/* The same through ICU: one ucnv_convertEx with reset and flush, converters kept open. */
static size_t icu_once(UConverter *to, UConverter *from, char *out, size_t cap) {
  UChar pivot[64];
  UChar *ps = pivot, *pt = pivot;
  const char *in = text;
  char *o = out;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_convertEx(to, from, &o, out + cap, &in, text + text_len, pivot, &ps, &pt, pivot + 64, 1,
                 1, &err);
  return U_FAILURE(err) ? (size_t)(-1) : (size_t)(o - out);
}

/* One round of kCalls: nanoseconds per call. */
static double round_versyn(iconv_t cd) {
  char out[64];
  double t0 = now_ns();
  for (int i = 0; i < kCalls; ++i) sink += versyn_once(cd, out, sizeof out);
  return (now_ns() - t0) / kCalls;
}

static double round_icu(UConverter *to, UConverter *from) {
  char out[64];
  double t0 = now_ns();
  for (int i = 0; i < kCalls; ++i) sink += icu_once(to, from, out, sizeof out);
  return (now_ns() - t0) / kCalls;
}

/* Python's str.encode for every codec, in one interpreter: name and nanoseconds per line. */
static void python_times(double *ns) {
  char cmd[2048];
  int n = snprintf(cmd, sizeof cmd,
                   "python3 -c 'import sys, timeit\n"
                   "s = \"%s\"\n"
                   "for c in sys.argv[1:]:\n"
                   "    t = min(timeit.repeat(lambda: s.encode(c), number=%d, repeat=%d))\n"
                   "    print(c, t * 1e9 / %d)' ",
                   kText, kCalls, kRounds, kCalls);
  for (int e = 0; e < kEncodings; ++e) {
    ns[e] = -1;
    if (encodings[e].python)
      n += snprintf(cmd + n, sizeof cmd - (size_t)n, " %s", encodings[e].python);
  }
  FILE *p = popen(cmd, "r");
  if (!p) return;
  char codec[64];
  double t;
  while (fscanf(p, "%63s %lf", codec, &t) == 2)
    for (int e = 0; e < kEncodings; ++e)
      if (encodings[e].python && strcmp(encodings[e].python, codec) == 0) ns[e] = t;
  pclose(p);
}

static int pin(const char *arg) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  int cpu = -1;
  if (arg && strcmp(arg, "none") == 0) return -1;
  if (arg) {
    cpu = atoi(arg);
  } else {
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &allowed)) cpu = c;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) {
    perror("bench_short: --cpu");
    exit(2);
  }
  return cpu;
}

int main(int argc, char **argv) {
  const char *cpu_arg = NULL;
  int markdown = 0, python = 1;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--markdown") == 0) {
      markdown = 1;
    } else if (strcmp(argv[i], "--no-python") == 0) {
      python = 0;
    } else if (strcmp(argv[i], "--cpu") == 0 && i + 1 < argc) {
      cpu_arg = argv[++i];
    } else {
      fprintf(stderr, "usage: bench_short [--markdown] [--no-python] [--cpu N|none]\n");
      return 2;
    }
  }
  const int cpu = pin(cpu_arg);

  double py[kEncodings];
  if (python) {
    python_times(py);
  } else {
    for (int e = 0; e < kEncodings; ++e) py[e] = -1;
  }

  if (markdown) {
    printf("| UTF-8 > | versyn ns | ICU ns | /ICU | Python ns | output | target |\n");
    printf("|---|---|---|---|---|---|---|\n");
  } else {
    printf("%-14s %10s %10s %6s %10s %8s %s\n", "UTF-8 >", "versyn ns", "ICU ns", "/ICU",
           "Python ns", "output", "target");
  }
  int met = 0;
  static char back_text[kEncodings][64];
  size_t back_len[kEncodings];
  for (int e = 0; e < kEncodings; ++e) {
    const struct encoding *enc = &encodings[e];
    iconv_t cd = iconv_open(enc->name, "UTF-8");
    UErrorCode err = U_ZERO_ERROR;
    UConverter *to = ucnv_open(enc->icu, &err);
    UConverter *from = ucnv_open("UTF-8", &err);
    if (cd == (iconv_t)(-1) || U_FAILURE(err)) {
      fprintf(stderr, "bench_short: cannot open %s\n", enc->name);
      return 1;
    }
    char a[64], b[64];
    size_t na = versyn_once(cd, a, sizeof a), nb = icu_once(to, from, b, sizeof b);
    const int same = na != (size_t)(-1) && na == nb && memcmp(a, b, na) == 0;
    /* Rounds taken in turns, so that drift in the machine's speed falls on both alike. */
    double tv = 1e30, ti = 1e30;
    for (int r = 0; r < kRounds; ++r) {
      double v = round_versyn(cd), i = round_icu(to, from);
      if (v < tv) tv = v;
      if (i < ti) ti = i;
    }
    const int ok = tv <= kMaxRatio * ti && tv <= kMaxNs;
    met += ok;
    char pys[32] = "-";
    if (py[e] >= 0) snprintf(pys, sizeof pys, "%.0f", py[e]);
    if (markdown)
      printf("| %s | %.0f | %.0f | %.2f | %s | %s | %s |\n", enc->name, tv, ti, tv / ti, pys,
             same ? "same" : "differs", ok ? "met" : "missed");
    else
      printf("%-14s %10.0f %10.0f %6.2f %10s %8s %s\n", enc->name, tv, ti, tv / ti, pys,
             same ? "same" : "differs", ok ? "met" : "missed");
    iconv_close(cd);
    ucnv_close(to);
    ucnv_close(from);
    back_len[e] = na != (size_t)(-1) ? na : 0;
    if (back_len[e]) memcpy(back_text[e], a, na);
  }

  printf("\nTargets: %d of %d met (at most %.1f x ICU and %.0f ns); %d calls, best of %d",
         met, kEncodings, kMaxRatio, kMaxNs, kCalls, kRounds);
  if (cpu >= 0)
    printf(", on CPU %d\n", cpu);
  else
    printf(", not pinned\n");

  /* The other way, for comparison only: the same text in each encoding to UTF-8. */
  printf("\n");
  if (markdown) {
    printf("| > UTF-8 | versyn ns | ICU ns | /ICU |\n");
    printf("|---|---|---|---|\n");
  } else {
    printf("%-14s %10s %10s %6s\n", "> UTF-8", "versyn ns", "ICU ns", "/ICU");
  }
  for (int e = 0; e < kEncodings; ++e) {
    const struct encoding *enc = &encodings[e];
    if (back_len[e] == 0) continue;
    text = back_text[e];
    text_len = back_len[e];
    iconv_t cd = iconv_open("UTF-8", enc->name);
    UErrorCode err = U_ZERO_ERROR;
    UConverter *to = ucnv_open("UTF-8", &err);
    UConverter *from = ucnv_open(enc->icu, &err);
    if (cd == (iconv_t)(-1) || U_FAILURE(err)) {
      fprintf(stderr, "bench_short: cannot open %s\n", enc->name);
      return 1;
    }
    double tv = 1e30, ti = 1e30;
    for (int r = 0; r < kRounds; ++r) {
      double v = round_versyn(cd), i = round_icu(to, from);
      if (v < tv) tv = v;
      if (i < ti) ti = i;
    }
    if (markdown)
      printf("| %s | %.0f | %.0f | %.2f |\n", enc->name, tv, ti, tv / ti);
    else
      printf("%-14s %10.0f %10.0f %6.2f\n", enc->name, tv, ti, tv / ti);
    iconv_close(cd);
    ucnv_close(to);
    ucnv_close(from);
  }
  return sink == 42 ? 3 : 0;
}
