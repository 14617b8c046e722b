// Small helpers for driving conversions through include/iconv.h in tests.
#ifndef LIB_CORE_SUPPORT_H
#define LIB_CORE_SUPPORT_H

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "iconv.h"

namespace lib_core {

// An open conversion that closes itself.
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

// Converts IN with an output buffer of OUTCAP bytes and input fed in pieces of at most
// INCAP bytes, carrying unconsumed input like a stream reader; "!" and errno on failure.
inline std::string convert_in_pieces(iconv_t cd, std::string_view in, size_t incap,
                                     size_t outcap) {
  std::string result, pending;
  size_t pos = 0;
  for (;;) {
    size_t take = std::min(incap, in.size() - pos);
    pending.append(in.substr(pos, take));
    pos += take;
    bool last = pos == in.size();
    for (;;) {
      Step s = step(cd, pending, outcap);
      result += s.out;
      pending.erase(0, s.consumed);
      if (s.result != kFail) break;
      if (s.err == E2BIG) {
        // A buffer too small for even one character would never get anywhere.
        if (s.consumed == 0 && s.out.empty()) return result + "!" + std::to_string(E2BIG);
        continue;
      }
      if (s.err == EINVAL && !last) break;
      return result + "!" + std::to_string(s.err);
    }
    if (last && pending.empty()) break;
    if (last) return result + "!" + std::to_string(EINVAL);
  }
  for (;;) {
    Step f = finish(cd, outcap);
    result += f.out;
    if (f.result != kFail) return result;
    if (f.err != E2BIG || outcap == 0) return result + "!" + std::to_string(f.err);
    outcap *= 2;
  }
}

}  // namespace lib_core

#endif
