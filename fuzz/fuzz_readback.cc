// SPDX-License-Identifier: MIT
// Fuzzes read-back: every input is one case of readback_property.h (a target, a mode, the
// substitutions' text, the cuts, the inputs and the text); output that does not read back as
// the text that went in aborts with a description.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "readback_property.h"

static std::vector<std::string> encodings;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  encodings = readback::fuzzed_encodings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 512) return 0;
  const readback::Case c = readback::case_from_bytes(data, size, encodings);
  if (c.to.empty()) return 0;
  const readback::Result r = readback::run_case(c);
  if (!r.failure.empty()) {
    fprintf(stderr, "fuzz_readback: %s %s: %s\n", c.to.c_str(), readback::kModeNames[c.mode],
            r.failure.c_str());
    abort();
  }
  return 0;
}
