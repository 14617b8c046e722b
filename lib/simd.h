// SPDX-License-Identifier: MIT
// Whether the vector code is built (the kernels of lib/kernels and the SSE2 steps that codecs
// inline): on x86-64, whose every machine has SSE2, unless the build leaves vector code out
// (-DVERSYN_SIMD=OFF).
#ifndef VERSYN_SIMD_H
#define VERSYN_SIMD_H

#if defined(__SSE2__) && defined(__x86_64__) && !defined(VERSYN_NO_SIMD)
#define VERSYN_SSE2 1
#include <emmintrin.h>
#else
#define VERSYN_SSE2 0
#endif

#endif
