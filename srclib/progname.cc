// SPDX-License-Identifier: MIT
// The program's name for diagnostics, taken from argv[0].
#include "progname.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char *program_name = nullptr;

void set_program_name(const char *argv0) {
  if (argv0 == nullptr) {
    // Not through error(): there is no program name to prefix it with yet.
    fputs("A NULL argv[0] was passed through an exec system call.\n", stderr);
    abort();
  }

  // A libtool wrapper runs the real binary as DIR/.libs/NAME or DIR/.libs/lt-NAME; show
  // the name the user typed. Any other path is kept whole.
  const char *slash = strrchr(argv0, '/');
  const char *base = slash != nullptr ? slash + 1 : argv0;
  if (base - argv0 >= 7 && strncmp(base - 7, "/.libs/", 7) == 0) {
    argv0 = base;
    if (strncmp(base, "lt-", 3) == 0) argv0 = base + 3;
  }
  program_name = argv0;
}
