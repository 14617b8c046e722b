// SPDX-License-Identifier: MIT
// read() that survives signals and over-large counts.
#include "safe-read.h"

#include <errno.h>
#include <unistd.h>

// Some kernels refuse reads of 2 GiB or more with EINVAL instead of shortening them.
enum { BUGGY_READ_MAXIMUM = 0x7FFFE000 };  // 2^31 - 8192

size_t safe_read(int fd, void *buf, size_t count) {
  for (;;) {
    ssize_t result = read(fd, buf, count);
    if (result >= 0) return static_cast<size_t>(result);
    if (errno == EINTR) continue;
    if (errno == EINVAL && count > BUGGY_READ_MAXIMUM) {
      count = BUGGY_READ_MAXIMUM;
      continue;
    }
    return static_cast<size_t>(result);
  }
}
