// SPDX-License-Identifier: MIT
// Whether the library's SSE2 steps are built: where the compiler targets SSE2 (every x86-64
// machine) and the build does not leave vector code out (-DVERSYN_SIMD=OFF).
#ifndef VERSYN_SIMD_H
#define VERSYN_SIMD_H

#if defined(__SSE2__) && defined(__x86_64__) && !defined(VERSYN_NO_SIMD)
#define VERSYN_SSE2 1
#include <emmintrin.h>
#else
#define VERSYN_SSE2 0
#endif

#endif
