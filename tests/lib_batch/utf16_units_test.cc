// SPDX-License-Identifier: MIT
// UTF-16 written sixteen units a step where all sixteen scalars lie in the BMP outside the
// surrogates: every scalar, in both byte orders, in one call and in rooms that cut the steps,
// against units made here.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "iconv.h"

namespace {

TEST(Utf16Units, EveryScalarInBothOrders) {
  std::u32string all;
  std::u16string units;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    all += c;
    if (c < 0x10000) {
      units += char16_t(c);
    } else {
      units += char16_t(0xD800 + ((c - 0x10000) >> 10));
      units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  for (const bool big : {false, true}) {
    std::string want;
    for (const char16_t u : units) {
      const char hi = char(u >> 8), lo = char(u & 0xFF);
      want += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    for (const size_t room : {want.size(), size_t{4099}, size_t{33}, size_t{6}}) {
      SCOPED_TRACE(std::string(big ? "UTF-16BE" : "UTF-16LE") + ", room " + std::to_string(room));
      iconv_t cd = iconv_open(big ? "UTF-16BE" : "UTF-16LE", "UCS-4-INTERNAL");
      ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
      std::string in(reinterpret_cast<const char*>(all.data()), all.size() * 4), got,
          buf(room, '\0');
      char* ip = in.data();
      size_t il = in.size();
      while (il > 0) {
        char* op = buf.data();
        size_t ol = room;
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        got.append(buf.data(), room - ol);
        if (r != static_cast<size_t>(-1)) break;
        ASSERT_EQ(errno, E2BIG);
      }
      iconv_close(cd);
      ASSERT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
    }
  }
}

}  // namespace
