// SPDX-License-Identifier: MIT
// The tables of the vector sets on x86-64 (kernels/x86.cc).
#ifndef VERSYN_KERNELS_X86_H
#define VERSYN_KERNELS_X86_H

#include "kernels/kernels.h"

namespace versyn::kernels {

// The table of SET (not Plain), or null where the build has no vector code or the machine
// lacks what the set needs (asked once).
const Kernels* x86_table(Set set);

}  // namespace versyn::kernels

#endif
