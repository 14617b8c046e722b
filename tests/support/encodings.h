// SPDX-License-Identifier: MIT
// The encodings that the library lists, and text written in one of them, for tests that go
// over every encoding.
#ifndef TESTS_ENCODINGS_H
#define TESTS_ENCODINGS_H

#include <string>
#include <vector>

#include "cd.h"
#include "iconv.h"

namespace testing_support {

// The first name of every encoding that -l lists.
inline std::vector<std::string> listed_encodings() {
  std::vector<std::string> names;
  versynlist(
      [](unsigned int count, const char* const* n, void* data) {
        if (count > 0) static_cast<std::vector<std::string>*>(data)->push_back(n[0]);
        return 0;
      },
      &names);
  return names;
}

// UTF8 written in ENCODING by the library, with what the encoding lacks left out; empty where
// no conversion into ENCODING opens.
inline std::string written_in(const std::string& encoding, const std::string& utf8) {
  Cd cd(encoding.c_str(), "UTF-8");
  if (!cd.ok()) return "";
  int on = 1;
  versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on);
  std::string in = utf8, out(in.size() * 8 + 64, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv(cd, nullptr, nullptr, &op, &ol);
  out.resize(out.size() - ol);
  return out;
}

}  // namespace testing_support

#endif
