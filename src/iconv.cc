// SPDX-License-Identifier: MIT
// iconv: converts text from one character encoding to another, reporting every conversion
// problem with the input's name, line and display column.
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "error.h"
#include "gettext.h"
#include "column-width.h"
#include "iconv.h"
#include "kernels/kernels.h"
#include "kernels/sse2.h"
#include "output-file.h"
#include "progname.h"
#include "safe-read.h"
#include "subst.h"
#include "uniwidth.h"
#include "xmalloc.h"

// How positions reach the reports: 2, a run of characters at a time (the utility); 1, one
// character at a time (a test build, whose reports must be the same); 0, not at all (a
// benchmark build that shows what positions cost; its reports have no meaningful places).
#ifndef ICONV_POSITION_HOOK
#define ICONV_POSITION_HOOK 2
#endif

#ifndef LOCALEDIR
#define LOCALEDIR "/usr/local/share/locale"
#endif
// The name the program is installed under, which the short usage shows whatever it was
// invoked as.
#ifndef VERSYN_PROGRAM_NAME
#define VERSYN_PROGRAM_NAME "iconv"
#endif

// 0: -c not given; 1: -c given, discarding not yet switched on in the converter; 2: switched
// on (it happens at the first unconvertible input of the run and stays on).
static int discard_unconvertible = 0;

// -s: no reports of conversion problems (read, open and output errors are still reported).
static int silent = 0;

// Canonical name of the encoding whose East Asian width rule applies to column counting: the
// output encoding when it is a CJK one, else the input encoding. Owned by the library.
static const char *cjkcode = NULL;

// Position in the current input: line from 1, display column from 0. The hook moves them.
static unsigned int line;
static unsigned int column;

// Whether any converted output has been written. Output that goes on after the first input
// carries no second byte-order mark.
static bool output_started = false;

// -o: the file that the output replaces at the end of the run; null for standard output.
static const char *output_name = NULL;

// The error of the first write of standard output that failed, 0 while none has.
static int output_errno = 0;

// Whether some input was not converted to its end: abandoned at a conversion problem (also
// one that -s keeps quiet), ending inside a character, cut off by a read or write error, or
// not opened at all. Characters that -c drops do not count: with them the input is still
// converted to its end. -o keeps a FILE that is one of the inputs then.
static bool input_left_incomplete = false;

// Bytes read at a time; also the size of the area that carries an incomplete character over.
enum { CHUNK = 4096 };

// Standard output's buffer when it is not a terminal: what one read's conversion produces
// (up to 16 KiB for UTF-32, often more with substitutions) leaves in one write at the flush
// before the next read, instead of one write per 4096 bytes.
static char stdout_buffer[65536];

/* ---- Help, usage, version and the encoding list ---- */

// Bad usage (EXITCODE non-zero): the short usage on standard error. Help (0): the full help
// on standard output.
[[noreturn]] static void usage(int exitcode) {
  if (exitcode != 0) {
    // The first two lines name the utility by its installed name, whatever it was invoked as.
    fprintf(stderr, _("Usage: %s [-c] [-s] [-f fromcode] [-t tocode] [file ...]"),
            VERSYN_PROGRAM_NAME);
    fputs("\n", stderr);
    fprintf(stderr, _("or:    %s -l"), VERSYN_PROGRAM_NAME);
    fputs("\n", stderr);
    fprintf(stderr, _("Try `%s --help' for more information.\n"), program_name);
  } else {
    // Descriptions start in column 30; an option too long for that gets a line of its own.
    printf(_("Usage: %s [OPTION...] [-f ENCODING] [-t ENCODING] [INPUTFILE...]\n"),
           program_name);
    printf(_("or:    %s -l\n"), program_name);
    fputs("\n", stdout);
    fputs(_("Converts text from one encoding to another encoding.\n"), stdout);
    fputs("\n", stdout);
    fputs(_("Options controlling the input and output format:\n"), stdout);
    fputs(_("  -f ENCODING, --from-code=ENCODING\n"
            "                              the encoding of the input\n"),
          stdout);
    fputs(_("  -t ENCODING, --to-code=ENCODING\n"
            "                              the encoding of the output\n"),
          stdout);
    fputs(_("  -o FILE, --output=FILE      write the output to FILE, replaced when done\n"),
          stdout);
    fputs("\n", stdout);
    fputs(_("Options controlling conversion problems:\n"), stdout);
    fputs(_("  -c                          discard unconvertible characters\n"), stdout);
    fputs(_("  --unicode-subst=FORMATSTRING\n"
            "                              substitution for unconvertible Unicode characters\n"),
          stdout);
    fputs(_("  --byte-subst=FORMATSTRING   substitution for unconvertible bytes\n"), stdout);
    fputs(_("  --widechar-subst=FORMATSTRING\n"
            "                              substitution for unconvertible wide characters\n"),
          stdout);
    fputs("\n", stdout);
    fputs(_("Options controlling error output:\n"), stdout);
    fputs(_("  -s, --silent                suppress error messages about conversion problems\n"),
          stdout);
    fputs("\n", stdout);
    fputs(_("Informative output:\n"), stdout);
    fputs(_("  -l, --list                  list the supported encodings\n"), stdout);
    fputs(_("  --help                      display this help and exit\n"), stdout);
    fputs(_("  --version                   output version information and exit\n"), stdout);
    fputs("\n", stdout);
    fputs(_("Report bugs to <bug-versyn@omnel.example>.\n"), stdout);
  }
  exit(exitcode);
}

[[noreturn]] static void print_version(void) {
  // The version is read at run time, so it is the version of the library in use.
  printf("iconv (Omnel versyn %d.%d)\n", _versyn_version >> 8, _versyn_version & 255);
  printf("Copyright (C) %s Omnel versyn developers\n", "2026");
  fputs(_("License: MIT <https://opensource.org/licenses/MIT>.\n"
          "This is free software: you are free to change and redistribute it.\n"
          "There is NO WARRANTY, to the extent permitted by law.\n"),
        stdout);
  // A bare name, which reads the same in every language.
  printf(_("Written by %s.\n"), "Omnel");
  exit(0);
}

// One line of the encoding list: the encoding's names, separated by single spaces.
static int print_one(unsigned int namescount, const char *const *names, void *data) {
  (void)data;
  for (unsigned int i = 0; i < namescount; i++) {
    if (i > 0) putc(' ', stdout);
    fputs(names[i], stdout);
  }
  putc('\n', stdout);
  return 0;
}

/* ---- Position tracking and problem reports ---- */

// The characters of update_line_column other than line feeds and those of known width.
[[gnu::noinline]] static void update_line_column_slow(unsigned int uc) {
  int width = column_width(uc);
  if (width >= 0)
    column += width;
  else if (uc == 0x0009)
    column += 8 - (column % 8);
  // Other control characters (carriage return among them) take no column.
}

// Called by the library for every character it converts, in input order. One table lookup
// for ASCII and the rest alike: a separate test for ASCII is mispredicted all along text that
// mixes it with other characters. Line feeds, next in number, need no call either.
[[maybe_unused]] static void update_line_column(unsigned int uc, void *data) {
  (void)data;
  const int width = column_width_known(uc);
  if (width >= 0) {
    column += width;
    return;
  }
  if (uc == 0x000A) {
    line++;
    column = 0;
    return;
  }
  update_line_column_slow(uc);
}

// The library's vector kernels for the machine (versyn::kernels::active(), fetched once in
// main): the line feeds of converted text are counted a register at a time.
static const versyn::kernels::Kernels *kernels;

// Characters after the last line feed so far, whose columns are not yet added to `column`:
// most lines end before anyone asks where they are, and the line feed that ends one makes
// its columns moot. They are counted in when a report needs the column, or when a line
// outgrows the area.
enum { PENDING_MAX = 8192 };
static unsigned int pending[PENDING_MAX];
static size_t pending_count = 0;

// Moves the column over UCS[0, N), none of them a line feed.
static void advance_column(const unsigned int *ucs, size_t n) {
  for (size_t i = 0; i < n;) {
    // Printable ASCII takes a column each under every encoding's rule: a register at a time
    // from the first of them.
    if (ucs[i] - 0x20 < 0x5F) {
      const size_t run = kernels->printable_ascii(ucs + i, n - i);
      column += (unsigned int)run;
      i += run;
      if (run > 0) continue;
    }
    const unsigned int uc = ucs[i++];
    const int width = column_width_known(uc);
    if (width >= 0)
      column += width;
    else
      update_line_column_slow(uc);
  }
}

// `column` with the pending characters counted in.
static void settle_column(void) {
  advance_column(pending, pending_count);
  pending_count = 0;
}

// Adds UCS[0, N), none of them a line feed, to the pending characters; a line that outgrows
// the area has its columns counted in. Short runs are copied without a call.
static void keep_pending(const unsigned int *ucs, size_t n) {
  if (n > PENDING_MAX - pending_count) {
    settle_column();
    if (n > PENDING_MAX) {
      advance_column(ucs, n);
      return;
    }
  }
  unsigned int *to = pending + pending_count;
  pending_count += n;
  if (n >= 64) {
    memcpy(to, ucs, n * sizeof *ucs);
    return;
  }
  size_t j = 0;
  // Four at a time: a copy of a fixed size is a move of a register or two, not a call.
  for (; n - j >= 4; j += 4) memcpy(to + j, ucs + j, 4 * sizeof *ucs);
  for (; j < n; j++) to[j] = ucs[j];
}

// update_line_column_run for runs of fewer than 64 characters (the words between two
// substitutions): the line feeds counted and the last of them found in one pass, a register
// at a time, with few branches that depend on the text.
static void update_line_column_short(const unsigned int *ucs, size_t n) {
  size_t tail = 0;
#if VERSYN_SSE2
  // Inlined in the registers of the baseline: for runs this short a call through the table
  // costs more than the run.
  const size_t feeds =
      versyn::kernels::sse2::short_line_feeds<versyn::kernels::V128>(ucs, n, &tail);
#else
  const size_t feeds = kernels->short_line_feeds(ucs, n, &tail);
#endif
  if (feeds > 0) {
    line += (unsigned int)feeds;
    column = 0;
    pending_count = 0;
  }
  keep_pending(ucs + tail, n - tail);
}

// The same as update_line_column for a run of characters: line feeds are counted in bulk,
// and the characters after the last of them wait in `pending`.
[[maybe_unused]] static void update_line_column_run(const unsigned int *ucs, size_t n,
                                                    void *data) {
  (void)data;
  if (n < 64) {
    update_line_column_short(ucs, n);
    return;
  }
  const size_t tail = kernels->through_last_line_feed(ucs, n);
  if (tail > 0) {
    line += (unsigned int)kernels->line_feeds(ucs, tail);
    column = 0;
    pending_count = 0;
  }
  keep_pending(ucs + tail, n - tail);
}

// Converted text comes out first, and a report starts on a line of its own.
static void prepare_report(void) {
  fflush(stdout);
  settle_column();
  if (column != 0) putc('\n', stderr);
}

static void conversion_error_EILSEQ(const char *infilename) {
  prepare_report();
  error(0, 0, _("%s:%u:%u: cannot convert"), infilename, line, column);
}

static void conversion_error_EINVAL(const char *infilename) {
  prepare_report();
  error(0, 0, _("%s:%u:%u: incomplete character or shift sequence"), infilename, line, column);
}

static void conversion_error_other(int errnum, const char *infilename) {
  prepare_report();
  error(0, errnum, _("%s:%u:%u"), infilename, line, column);
}

/* ---- The conversion loop ---- */

// Writes the N bytes that a conversion call produced. errno is kept as the conversion left
// it, since the caller decides by it afterwards. Returns false on a short write.
static bool write_output(const char *buf, size_t n) {
  int saved_errno = errno;
  if (fwrite(buf, 1, n, stdout) < n) {
    if (output_errno == 0) output_errno = errno;
    return false;
  }
  output_started = true;
  errno = saved_errno;
  return true;
}

// Before an input is abandoned: the output returns to its initial shift state, so that what
// follows it (substitutions, the next input's text) is read in the state it was written in.
static void leave_shift_state(iconv_t cd, char *outbuf, size_t outbufsize) {
  char *outptr = outbuf;
  size_t outsize = outbufsize;
  iconv(cd, NULL, NULL, &outptr, &outsize);
  // A failed write shows in the end-of-run check of standard output.
  if (outptr != outbuf) write_output(outbuf, outptr - outbuf);
}

// Replaces the output buffer by one twice as large. The old contents are never pending: they
// were written before this is called.
static void grow_outbuf(char **outbuf, size_t *outbufsize, char *initial_outbuf) {
  if (*outbuf != initial_outbuf) free(*outbuf);
  *outbufsize *= 2;
  if (*outbufsize == 0) xalloc_die();
  *outbuf = static_cast<char *>(xmalloc(*outbufsize));
}

// Switches the shared converter to skipping unconvertible input, for the rest of the run.
static void start_discarding(iconv_t cd) {
  int one = 1;
  versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &one);
  discard_unconvertible = 2;
}

// Converts everything readable from INFILE to standard output. Returns 0 when the whole input
// was read, converted and written without any problem, else 1; sets input_left_incomplete
// unless the only problems were characters dropped under -c.
static int convert(iconv_t cd, int infile, const char *infilename) {
  // Carried bytes sit right before the read area, so that they and the new bytes are one run.
  char inbuf[CHUNK + CHUNK];
  size_t inbufrest = 0;
  int infile_error = 0;
  // Room for what a read converts to, as a rule (four bytes a byte: ASCII into UTF-32), so
  // that a read goes through in one call, in whole batches, rather than in pieces that end
  // where the output fills.
  char initial_outbuf[4 * CHUNK];
  char *outbuf = initial_outbuf;
  size_t outbufsize = sizeof initial_outbuf;
  int status = 0;
  char *inptr;
  size_t insize;
  char *outptr;
  size_t outsize;
  size_t res;

  line = 1;
  column = 0;
  pending_count = 0;
  iconv(cd, NULL, NULL, NULL, NULL);

  for (;;) {
    // What is converted so far leaves the process before the next read may block.
    if (fflush(stdout) != 0 && output_errno == 0) output_errno = errno;
    size_t inbufsize = safe_read(infile, inbuf + CHUNK, CHUNK);
    if (inbufsize == 0 || inbufsize == SAFE_READ_ERROR) {
      infile_error = (inbufsize == SAFE_READ_ERROR ? errno : 0);
      break;
    }
    inptr = inbuf + CHUNK - inbufrest;
    insize = inbufrest + inbufsize;
    inbufrest = 0;
    while (insize > 0) {
      outptr = outbuf;
      outsize = outbufsize;
      // A substitution that fails ends the program inside iconv; it writes this call's
      // output up to the cursor first, so that nothing converted is lost.
      subst_set_pending_output(outbuf, &outptr);
      res = iconv(cd, &inptr, &insize, &outptr, &outsize);
      subst_set_pending_output(NULL, NULL);
      if (outptr != outbuf && !write_output(outbuf, outptr - outbuf)) {
        status = 1;
        goto incomplete;
      }
      if (res != (size_t)-1) continue;
      if (errno == EILSEQ) {
        status = 1;
        if (discard_unconvertible == 1) {
          start_discarding(cd);
        } else {
          leave_shift_state(cd, outbuf, outbufsize);
          if (!silent) conversion_error_EILSEQ(infilename);
          goto incomplete;
        }
      } else if (errno == EINVAL) {
        if (insize > CHUNK) {
          leave_shift_state(cd, outbuf, outbufsize);
          if (!silent) conversion_error_EINVAL(infilename);
          status = 1;
          goto incomplete;
        }
        // The incomplete character goes right before the read area; the areas may overlap.
        inbufrest = insize;
        memmove(inbuf + CHUNK - insize, inptr, insize);
        break;
      } else if (errno == E2BIG) {
        // Grow only when not even the first piece fitted; otherwise just go on in pieces.
        if (outptr == outbuf) grow_outbuf(&outbuf, &outbufsize, initial_outbuf);
      } else {
        int errnum = errno;
        leave_shift_state(cd, outbuf, outbufsize);
        if (!silent) conversion_error_other(errnum, infilename);
        status = 1;
        goto incomplete;
      }
    }
  }

  if (inbufrest > 0) {
    // The input ends inside a character. The converter holds none of it, so the output can
    // return to its initial state before the substitutions, which start from there.
    leave_shift_state(cd, outbuf, outbufsize);
    if (ilseq_byte_subst != NULL &&
        subst_mb_to_mb_fallback(inbuf + CHUNK - inbufrest, inbufrest, !output_started))
      output_started = true;
    if (!silent) conversion_error_EINVAL(infilename);
    status = 1;
    goto incomplete;
  }

  // Return the converter to its initial shift state.
  for (;;) {
    outptr = outbuf;
    outsize = outbufsize;
    res = iconv(cd, NULL, NULL, &outptr, &outsize);
    if (outptr != outbuf && !write_output(outbuf, outptr - outbuf)) {
      status = 1;
      goto incomplete;
    }
    if (res != (size_t)-1) break;
    if (errno == EILSEQ) {
      status = 1;
      if (discard_unconvertible == 1) {
        start_discarding(cd);
      } else {
        if (!silent) conversion_error_EILSEQ(infilename);
        goto incomplete;
      }
    } else if (errno == EINVAL) {
      if (!silent) conversion_error_EINVAL(infilename);
      status = 1;
      goto incomplete;
    } else if (errno == E2BIG) {
      if (outptr == outbuf) grow_outbuf(&outbuf, &outbufsize, initial_outbuf);
    } else {
      if (!silent) conversion_error_other(errno, infilename);
      status = 1;
      goto incomplete;
    }
  }

  if (infile_error != 0) {
    prepare_report();
    error(0, infile_error, _("%s: I/O error"), infilename);
    status = 1;
    goto incomplete;
  }
  // Converted to its end; the status is 1 only when -c dropped characters.
  if (outbuf != initial_outbuf) free(outbuf);
  return status;

incomplete:
  input_left_incomplete = true;
  if (outbuf != initial_outbuf) free(outbuf);
  return status;
}

/* ---- Entry and option parsing ---- */

// Whether ARG, LEN bytes long, is OPTION cut to a length of at least MINLEN.
static bool abbreviates(const char *arg, size_t len, const char *option, size_t minlen) {
  return len >= minlen && len <= strlen(option) && memcmp(arg, option, len) == 0;
}

// Whether ARG is OPTION followed by "=" and a value, possibly empty.
static bool attaches(const char *arg, const char *option) {
  size_t n = strlen(option);
  return strncmp(arg, option, n) == 0 && arg[n] == '=';
}

// The value of the option at argv[*I], whose full name is OPTION: after the "=" of the
// attached form, else the next argument, whatever it looks like. Advances *I past it.
static const char *option_value(int argc, char **argv, int *i, const char *option) {
  const char *arg = argv[*i];
  if (attaches(arg, option)) {
    *i += 1;
    return arg + strlen(option) + 1;
  }
  if (*i + 1 >= argc) usage(1);
  *i += 2;
  return argv[*i - 1];
}

// Finds out which side of an unsupported pair is at fault, says so and ends the program.
[[noreturn]] static void unsupported(const char *fromcode, const char *tocode) {
  iconv_t probe = iconv_open("UCS-4", fromcode);
  if (probe == (iconv_t)(-1)) {
    error(0, 0, _("conversion from %s unsupported"), fromcode);
  } else {
    iconv_close(probe);
    probe = iconv_open(tocode, "UCS-4");
    if (probe == (iconv_t)(-1)) {
      error(0, 0, _("conversion to %s unsupported"), tocode);
    } else {
      iconv_close(probe);
      error(0, 0, _("conversion from %s to %s unsupported"), fromcode, tocode);
    }
  }
  error(1, 0, _("try '%s -l' to get the list of supported encodings"), program_name);
  abort();  // not reached: error with status 1 exits
}

int main(int argc, char **argv) {
  const char *fromcode = NULL;
  const char *tocode = NULL;
  int do_list = 0;
  int status;
  int i;

  set_program_name(argv[0]);
  setlocale(LC_CTYPE, "");
  setlocale(LC_MESSAGES, "");
  bindtextdomain("versyn", LOCALEDIR);
  textdomain("versyn");

  // One pass; each option acts when it is met, so --help or a bad format ends the run there.
  for (i = 1; i < argc;) {
    const char *arg = argv[i];
    size_t len = strlen(arg);
    if (strcmp(arg, "--") == 0) {
      i++;
      break;
    }
    if (strcmp(arg, "-f") == 0 || abbreviates(arg, len, "--from-code", 3) ||
        attaches(arg, "--from-code")) {
      if (fromcode != NULL) usage(1);
      fromcode = option_value(argc, argv, &i, "--from-code");
      continue;
    }
    if (strcmp(arg, "-t") == 0 || abbreviates(arg, len, "--to-code", 3) ||
        attaches(arg, "--to-code")) {
      if (tocode != NULL) usage(1);
      tocode = option_value(argc, argv, &i, "--to-code");
      continue;
    }
    if (strcmp(arg, "-l") == 0 || abbreviates(arg, len, "--list", 3)) {
      do_list = 1;
      i++;
      continue;
    }
    // "--b" is too short to be taken for --byte-subst.
    if (abbreviates(arg, len, "--byte-subst", 4) || attaches(arg, "--byte-subst")) {
      ilseq_byte_subst = option_value(argc, argv, &i, "--byte-subst");
      ilseq_byte_subst_size = check_subst_formatstring(ilseq_byte_subst, "--byte-subst");
      continue;
    }
    if (abbreviates(arg, len, "--widechar-subst", 3) || attaches(arg, "--widechar-subst")) {
      ilseq_wchar_subst = option_value(argc, argv, &i, "--widechar-subst");
      ilseq_wchar_subst_size = check_subst_formatstring(ilseq_wchar_subst, "--widechar-subst");
      continue;
    }
    if (abbreviates(arg, len, "--unicode-subst", 3) || attaches(arg, "--unicode-subst")) {
      ilseq_unicode_subst = option_value(argc, argv, &i, "--unicode-subst");
      ilseq_unicode_subst_size =
          check_subst_formatstring(ilseq_unicode_subst, "--unicode-subst");
      continue;
    }
    if (strcmp(arg, "-o") == 0 || abbreviates(arg, len, "--output", 3) ||
        attaches(arg, "--output")) {
      if (output_name != NULL) usage(1);
      output_name = option_value(argc, argv, &i, "--output");
      continue;
    }
    if (abbreviates(arg, len, "--silent", 3)) {
      silent = 1;
      i++;
      continue;
    }
    if (abbreviates(arg, len, "--help", 3)) usage(0);
    if (abbreviates(arg, len, "--version", 3)) print_version();
    if (arg[0] != '-') break;  // the first operand; options end here
    // A cluster of short flags.
    if (arg[1] == '\0') usage(1);
    for (const char *p = arg + 1; *p != '\0'; p++) {
      if (*p == 'c')
        discard_unconvertible = 1;
      else if (*p == 's')
        silent = 1;
      else
        usage(1);
    }
    i++;
  }

  if (do_list) {
    // The list option must be the one and only argument.
    if (i != 2 || i != argc) usage(1);
    versynlist(print_one, NULL);
    status = 0;
  } else {
    if (fromcode == NULL) fromcode = "char";
    if (tocode == NULL) tocode = "char";

    iconv_t cd = iconv_open(tocode, fromcode);
    if (cd == (iconv_t)(-1)) unsupported(fromcode, tocode);

    kernels = &versyn::kernels::active();
    cjkcode = iconv_canonicalize(tocode);
    if (!is_cjk_encoding(cjkcode)) cjkcode = iconv_canonicalize(fromcode);
    column_width_setup(cjkcode);

    subst_setup(tocode, discard_unconvertible);
    // Installed even without substitution options; under -c there are no fallbacks at all.
    struct iconv_fallbacks fallbacks;
    if (discard_unconvertible == 0) {
      subst_fill_fallbacks(&fallbacks);
      versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fallbacks);
    }
#if ICONV_POSITION_HOOK == 1
    struct iconv_hooks hooks;
    hooks.uc_hook = update_line_column;
    hooks.wc_hook = NULL;
    hooks.data = NULL;
    versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks);
#elif ICONV_POSITION_HOOK == 2
    struct iconv_run_hooks run_hooks;
    run_hooks.uc_run_hook = update_line_column_run;
    run_hooks.data = NULL;
    versynctl(cd, VERSYNCTL_SET_RUN_HOOKS, &run_hooks);
#endif
    // Only now, when nothing but the conversion can fail any more.
    if (output_name != NULL) output_file_open(output_name, argc - i, argv + i);
    if (!isatty(STDOUT_FILENO)) setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);

    if (i == argc) {
      status = convert(cd, fileno(stdin), _("(stdin)"));
    } else {
      status = 0;
      for (; i < argc; i++) {
        const char *infilename = argv[i];
        FILE *infile = fopen(infilename, "r");
        if (infile == NULL) {
          int saved_errno = errno;
          error(0, saved_errno, _("%s"), infilename);
          status = 1;
          input_left_incomplete = true;
          continue;
        }
        if (output_started) {
          // The output is one stream: its byte-order mark, if any, came with the first input.
          int one = 1;
          versynctl(cd, VERSYNCTL_SET_OMIT_BOM, &one);
        }
        status |= convert(cd, fileno(infile), infilename);
        fclose(infile);
      }
    }
    iconv_close(cd);
  }

  // Output errors show up here, also those of the encoding list.
  if (output_name != NULL) {
    status = output_file_finish(status, !input_left_incomplete, output_errno);
  } else if (ferror(stdout) || fclose(stdout) != 0) {
    error(0, 0, _("I/O error"));
    status = 1;
  }
  exit(status);
}
