// SPDX-License-Identifier: MIT
// The coverage counters that libFuzzer reads, for a fuzzer whose runs happen in child processes
// and hand their counts back.
#ifndef FUZZ_COUNTERS_H
#define FUZZ_COUNTERS_H

#include <stddef.h>
#include <stdint.h>

// The first counter; their number in *COUNT.
uint8_t *coverage_counters(size_t *count);

#endif
