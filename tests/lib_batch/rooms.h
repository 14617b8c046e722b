// SPDX-License-Identifier: MIT
// Conversions in output rooms taken in turn from a list, with everything a call shows
// recorded: the tests of this folder compare the engine's paths by them.
#ifndef LIB_BATCH_ROOMS_H
#define LIB_BATCH_ROOMS_H

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "iconv.h"

namespace lib_batch {

struct Outcome {
  std::string out;
  std::string stops;  // "errno@offset " for every stop but E2BIG
  std::u32string seen;
};

inline void record(unsigned int uc, void* data) { static_cast<Outcome*>(data)->seen += char32_t(uc); }

// Converts IN with output rooms taken in turn from ROOMS; after an EILSEQ or EINVAL the byte
// at the stop is stepped over, as a caller that goes on would.
inline Outcome convert(const char* to, const char* from, const std::string& in,
                       const std::vector<size_t>& rooms) {
  Outcome run;
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
  if (cd == reinterpret_cast<iconv_t>(-1)) return run;
  iconv_hooks hooks{record, nullptr, &run};
  EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks), 0);
  std::string input = in;
  char* ip = input.data();
  size_t il = input.size();
  for (size_t k = 0; il > 0; ++k) {
    const size_t room = rooms[k % rooms.size()];
    std::string buf(room + 4, '\x5A');
    char* op = buf.data();
    size_t ol = room;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    const int err = errno;
    EXPECT_EQ(buf.substr(room), std::string(4, '\x5A')) << "wrote past the room";
    run.out.append(buf.data(), room - ol);
    if (r != static_cast<size_t>(-1)) break;
    if (err == E2BIG) continue;
    run.stops += std::to_string(err) + "@" + std::to_string(input.size() - il) + " ";
    if (err != EILSEQ && err != EINVAL) break;
    ++ip;
    --il;
  }
  iconv_close(cd);
  return run;
}

}  // namespace lib_batch

#endif
