// SPDX-License-Identifier: MIT
// read() that retries when interrupted by a signal.
#ifndef SRCLIB_SAFE_READ_H
#define SRCLIB_SAFE_READ_H

#include <stddef.h>

// Result of a failed safe_read.
#define SAFE_READ_ERROR ((size_t)-1)

// Reads at most COUNT bytes from FD into BUF. Returns the count read, 0 at end of file, or
// SAFE_READ_ERROR with errno set.
size_t safe_read(int fd, void *buf, size_t count);

#endif
