// SPDX-License-Identifier: MIT
// Diagnostics: one line on standard error, optionally ending the process.
#include "error.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gettext.h"
#include "progname.h"

unsigned int error_message_count = 0;
void (*error_print_progname)(void) = nullptr;

#if defined __GLIBC__
// With _GNU_SOURCE (always on under g++) <string.h> gives the strerror_r that returns a
// char * and never fails; we want the XSI one, which reports unknown values. glibc exports
// it under this name.
extern "C" int __xpg_strerror_r(int errnum, char *buf, size_t buflen);
static int xsi_strerror_r(int errnum, char *buf, size_t buflen) {
  return __xpg_strerror_r(errnum, buf, buflen);
}
#else
static int xsi_strerror_r(int errnum, char *buf, size_t buflen) {
  return strerror_r(errnum, buf, buflen);
}
#endif

static bool is_open(int fd) { return fcntl(fd, F_GETFL) >= 0; }

// Earlier output reaches its destination before the diagnostic; flushing a stream whose
// descriptor was closed would only provoke a second failure.
static void flush_stdout(void) {
  int fd = fileno(stdout);
  if (fd >= 0 && is_open(fd)) fflush(stdout);
}

static void print_errno_message(int errnum) {
  char buf[1024];
  const char *text;
  if (xsi_strerror_r(errnum, buf, sizeof buf) == 0)
    text = buf;
  else
    text = _("Unknown system error");
  fprintf(stderr, ": %s", text);
}

static void error_tail(int status, int errnum, const char *message, va_list args) {
  vfprintf(stderr, message, args);
  ++error_message_count;
  if (errnum != 0) print_errno_message(errnum);
  putc_unlocked('\n', stderr);
  fflush(stderr);
  if (status != 0) exit(status);
}

void error(int status, int errnum, const char *message, ...) {
  flush_stdout();
  if (error_print_progname != nullptr)
    error_print_progname();
  else
    fprintf(stderr, "%s: ", program_name);

  va_list args;
  va_start(args, message);
  error_tail(status, errnum, message, args);
  va_end(args);
}
