// Fuzzes the conversion library: every input is one case of iconv_invariants.h (an encoding
// pair, settings, cut points and text); a broken invariant aborts with its description.
#include <stdio.h>
#include <stdlib.h>

#include "iconv_invariants.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Pairs with an encoding the registry lacks are skipped; say which, once.
  for (const char *name : iconv_fuzz::kEncodings) {
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
      fprintf(stderr, "fuzz_iconv: %s is not supported, its pairs are skipped\n", name);
    else
      iconv_close(cd);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  std::string problem = iconv_fuzz::check_iconv_case(data, size);
  if (!problem.empty()) {
    fprintf(stderr, "fuzz_iconv: %s\n", problem.c_str());
    abort();
  }
  return 0;
}
