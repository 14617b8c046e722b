// SPDX-License-Identifier: MIT
// An open conversion for tests, closed at the end of its scope.
#ifndef TESTS_CD_H
#define TESTS_CD_H

#include "iconv.h"

namespace testing_support {

class Cd {
 public:
  Cd(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Cd() {
    if (ok()) iconv_close(cd_);
  }
  Cd(const Cd&) = delete;
  Cd& operator=(const Cd&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  operator iconv_t() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace testing_support

#endif
