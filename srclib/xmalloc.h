// SPDX-License-Identifier: MIT
// Allocation that never yields null: exhaustion reports "memory exhausted" and exits.
#ifndef SRCLIB_XMALLOC_H
#define SRCLIB_XMALLOC_H

#include <stddef.h>

// Exit status of xalloc_die; 1.
extern int xmalloc_exit_failure;

// A block of N bytes (N may be 0) from malloc, never null.
void *xmalloc(size_t n);

// Reports memory exhaustion and ends the process.
[[noreturn]] void xalloc_die(void);

#endif
