// SPDX-License-Identifier: MIT
// The program's name, as diagnostics and usage texts show it.
#ifndef SRCLIB_PROGNAME_H
#define SRCLIB_PROGNAME_H

// Points into the argument vector; null until set_program_name.
extern const char *program_name;

// Derives program_name from argv[0]; aborts when ARGV0 is null.
void set_program_name(const char *argv0);

#endif
