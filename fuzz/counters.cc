// SPDX-License-Identifier: MIT
// The bounds of the inline 8-bit coverage counters of every instrumented object, as the linker
// sets them for their section. Built without instrumentation: an instrumented file that names
// these symbols itself gets a module constructor that cannot find them, and the linker may
// keep that constructor for all (libFuzzer then sees no counters at all).
#include <stddef.h>
#include <stdint.h>

#include "counters.h"

extern "C" uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern "C" uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));

uint8_t *coverage_counters(size_t *count) {
  *count = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
  return __start___sancov_cntrs;
}
