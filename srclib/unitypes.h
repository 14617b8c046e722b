// SPDX-License-Identifier: MIT
// Basic Unicode types.
#ifndef SRCLIB_UNITYPES_H
#define SRCLIB_UNITYPES_H

#include <stdint.h>

// One Unicode code point (any 32-bit value is accepted where it is taken).
typedef uint32_t ucs4_t;

#endif
