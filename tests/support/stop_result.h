// SPDX-License-Identifier: MIT
// How a whole conversion ended, for tests that compare conversions done in different pieces.
#ifndef TESTS_STOP_RESULT_H
#define TESTS_STOP_RESULT_H

#include <cstdio>
#include <ostream>
#include <string>

namespace testing_support {

struct Result {
  int err = 0;      // 0, EILSEQ or EINVAL: why the conversion stopped
  size_t stop = 0;  // input offset where it stopped, or the input's length
  std::string out;
  bool operator==(const Result&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Result& r) {
  os << "{err " << r.err << ", stop " << r.stop << ", out";
  for (unsigned char c : r.out) {
    char b[4];
    std::snprintf(b, sizeof b, " %02x", c);
    os << b;
  }
  return os << "}";
}

}  // namespace testing_support

#endif
