// SPDX-License-Identifier: MIT
// Small helpers for driving conversions through include/iconv.h in tests.
#ifndef LIB_CORE_SUPPORT_H
#define LIB_CORE_SUPPORT_H

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cd.h"
#include "iconv.h"

namespace lib_core {

using testing_support::Cd;

// What one iconv call did.
struct Step {
  size_t result;     // iconv's return value
  int err;           // errno when result is (size_t)-1, else 0
  size_t consumed;   // input bytes consumed
  std::string out;   // bytes written
};

inline constexpr size_t kFail = static_cast<size_t>(-1);

// One call of iconv on IN with an output buffer of CAP bytes.
inline Step step(iconv_t cd, std::string_view in, size_t cap = 4096) {
  std::string inbuf(in);
  std::string outbuf(cap, '\0');
  char* ip = inbuf.data();
  size_t il = inbuf.size();
  char* op = outbuf.data();
  size_t ol = cap;
  errno = 0;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  int err = r == kFail ? errno : 0;
  return {r, err, inbuf.size() - il, outbuf.substr(0, cap - ol)};
}

// The closing call: null input with an output buffer of CAP bytes.
inline Step finish(iconv_t cd, size_t cap = 64) {
  std::string outbuf(cap, '\0');
  char* op = outbuf.data();
  size_t ol = cap;
  errno = 0;
  size_t r = iconv(cd, nullptr, nullptr, &op, &ol);
  return {r, r == kFail ? errno : 0, 0, outbuf.substr(0, cap - ol)};
}

inline void reset(iconv_t cd) { iconv(cd, nullptr, nullptr, nullptr, nullptr); }

// Converts IN whole in one call plus the closing call; "!" and errno appended on failure.
inline std::string convert(const char* to, const char* from, std::string_view in) {
  Cd cd(to, from);
  if (!cd.ok()) return "<open failed>";
  Step s = step(cd, in, in.size() * 8 + 16);
  if (s.result == kFail) return s.out + "!" + std::to_string(s.err);
  Step f = finish(cd);
  return s.out + f.out;
}

// Converts IN like a stream reader: the input arrives in pieces ending at CUTS (ascending
// offsets; the rest follows), unconsumed bytes are carried to the next call, the output
// buffer holds OUTCAP bytes and doubles only when a call cannot produce anything. Ends with
// the closing call. "!" and errno are appended on failure.
inline std::string convert_pieces(iconv_t cd, std::string_view in, std::vector<size_t> cuts,
                                  size_t outcap) {
  std::string result, pending;
  cuts.push_back(in.size());
  size_t pos = 0;
  for (size_t cut : cuts) {
    pending.append(in.substr(pos, cut - pos));
    pos = cut;
    const bool last = pos == in.size();
    size_t cap = outcap;
    for (;;) {
      Step s = step(cd, pending, cap);
      result += s.out;
      pending.erase(0, s.consumed);
      if (s.result != kFail) break;
      if (s.err == E2BIG) {
        cap = s.consumed == 0 && s.out.empty() ? cap * 2 + 1 : outcap;
        continue;
      }
      if (s.err == EINVAL && !last) break;
      return result + "!" + std::to_string(s.err);
    }
    if (last) break;
  }
  if (!pending.empty()) return result + "!" + std::to_string(EINVAL);
  for (size_t cap = outcap;; cap = cap * 2 + 1) {
    Step f = finish(cd, cap);
    result += f.out;
    if (f.result != kFail) return result;
    if (f.err != E2BIG) return result + "!" + std::to_string(f.err);
  }
}

}  // namespace lib_core

#endif
