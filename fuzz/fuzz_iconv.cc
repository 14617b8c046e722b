// SPDX-License-Identifier: MIT
// Fuzzes the conversion library: every input is one case of iconv_invariants.h (an encoding
// pair, settings, cut points and text); a broken invariant aborts with its description.
// FUZZ_ICONV_SKIP=NAME,NAME,... leaves out pairs with those encodings, so that a run can look
// past a fault that is already known.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "iconv_invariants.h"

static std::vector<std::string> skipped;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *s = getenv("FUZZ_ICONV_SKIP")) {
    std::string list = s;
    for (size_t pos = 0; pos <= list.size();) {
      size_t comma = list.find(',', pos);
      if (comma == std::string::npos) comma = list.size();
      if (comma > pos) skipped.push_back(list.substr(pos, comma - pos));
      pos = comma + 1;
    }
  }
  return 0;
}

static bool is_skipped(const char *name) {
  for (const auto &s : skipped)
    if (s == name) return true;
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  iconv_fuzz::Case c{};
  if (!skipped.empty() && iconv_fuzz::case_from_bytes(data, size, &c) &&
      (is_skipped(c.from) || is_skipped(c.to)))
    return 0;
  std::string problem = iconv_fuzz::check_iconv_case(data, size);
  if (!problem.empty()) {
    fprintf(stderr, "fuzz_iconv: %s\n", problem.c_str());
    abort();
  }
  return 0;
}
