/* SPDX-License-Identifier: MIT */
/* Converts a UTF-8 text with versyn: the characters that the target lacks are written as
   <U+XXXX> by a fallback, and a hook counts the characters and lines that were consumed.

     cc convert.c $(pkg-config --cflags --libs versyn) -o convert
     ./convert [TARGET [TEXT]]        (default: ASCII, a short sample)

   With CMake: find_package(versyn) and link versyn::versyn (see CMakeLists.txt here). */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <versyn/iconv.h>

struct counts {
  unsigned long characters;
  unsigned long lines;
};

/* Called once for every character consumed, in order, replaced ones included. */
static void count_character(unsigned int uc, void *data) {
  struct counts *counts = data;
  counts->characters++;
  if (uc == '\n') counts->lines++;
}

/* A character that the target lacks: its code in ASCII, which every target here can take
   as bytes. Whatever is handed to write_replacement goes out in its place. It is called
   again for the same character when its replacement did not fit and iconv is called again
   with more room after E2BIG. */
static void write_code(unsigned int code,
                       void (*write_replacement)(const char *buf, size_t buflen,
                                                 void *callback_arg),
                       void *callback_arg, void *data) {
  char text[16];
  int n = snprintf(text, sizeof text, "<U+%04X>", code);
  (void)data;
  write_replacement(text, (size_t)n, callback_arg);
}

int main(int argc, char **argv) {
  const char *target = argc > 1 ? argv[1] : "ASCII";
  const char *text = argc > 2 ? argv[2]
                              : "Gr\xc3\xbc\xc3\x9f" "e aus \xe6\x9d\xb1\xe4\xba\xac\n"
                                "5 \xe2\x82\xac\n";
  struct counts counts = {0, 0};
  struct iconv_hooks hooks = {count_character, NULL, &counts};
  struct iconv_fallbacks fallbacks = {NULL, write_code, NULL, NULL, NULL};
  char *in = (char *)text;
  size_t inleft = strlen(text);
  int status = 0;
  iconv_t cd;

  cd = iconv_open(target, "UTF-8");
  if (cd == (iconv_t)(-1)) {
    fprintf(stderr, "convert: cannot convert from UTF-8 to %s: %s\n", target, strerror(errno));
    return 1;
  }
  if (versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks) != 0 ||
      versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fallbacks) != 0) {
    perror("convert: versynctl");
    iconv_close(cd);
    return 1;
  }

  /* A small buffer, written out whenever it fills (E2BIG); once all input is consumed, one
     call without input returns the output to its initial shift state. */
  while (status == 0) {
    char buf[16];
    char *out = buf;
    size_t outleft = sizeof buf;
    const int closing = inleft == 0;
    size_t r = closing ? iconv(cd, NULL, NULL, &out, &outleft)
                       : iconv(cd, &in, &inleft, &out, &outleft);
    fwrite(buf, 1, (size_t)(out - buf), stdout);
    if (r != (size_t)(-1)) {
      if (closing) break;
    } else if (errno != E2BIG) {
      /* EILSEQ: invalid UTF-8 at in; EINVAL: the text ends inside a character. */
      fprintf(stderr, "convert: cannot convert at byte %ld: %s\n", (long)(in - text),
              strerror(errno));
      status = 1;
    }
  }

  fprintf(stderr, "%lu characters on %lu lines (versyn %d.%d)\n", counts.characters,
          counts.lines, _versyn_version >> 8, _versyn_version & 0xFF);
  iconv_close(cd);
  return status;
}
