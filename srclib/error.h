// SPDX-License-Identifier: MIT
// The one routine through which diagnostics reach standard error.
#ifndef SRCLIB_ERROR_H
#define SRCLIB_ERROR_H

// Writes "program_name: MESSAGE[: system text for ERRNUM]\n" to standard error, after
// flushing standard output when it is open. Ends the process with STATUS when it is non-zero.
void error(int status, int errnum, const char *message, ...)
    __attribute__((format(printf, 3, 4)));

// Number of reports written so far.
extern unsigned int error_message_count;

// When set, called instead of writing the program-name prefix.
extern void (*error_print_progname)(void);

#endif
