// SPDX-License-Identifier: MIT
// The kernels of kernels/generic.inc for the baseline of x86-64 (SSE2), which every such
// machine has: for steps that codecs inline (codecs/ascii.h) as well as for the tables.
#ifndef VERSYN_KERNELS_SSE2_H
#define VERSYN_KERNELS_SSE2_H

#include "kernels/vec.h"

#if VERSYN_SSE2
#include <algorithm>
#include <cstring>

#include "kernels/kernels.h"

namespace versyn::kernels::sse2 {
#include "kernels/generic.inc"
}  // namespace versyn::kernels::sse2

#endif
#endif
