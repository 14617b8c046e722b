// SPDX-License-Identifier: MIT
// UTF-16 written sixteen units a step where all sixteen scalars lie in the BMP outside the
// surrogates: every scalar, in both byte orders, in one call and in rooms that cut the steps,
// against units made here.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "iconv.h"
#include "rooms.h"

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
    const std::string in(reinterpret_cast<const char*>(all.data()), all.size() * 4);
    for (const size_t room : {want.size(), size_t{4099}, size_t{33}, size_t{6}}) {
      SCOPED_TRACE(std::string(big ? "UTF-16BE" : "UTF-16LE") + ", room " + std::to_string(room));
      const lib_batch::Outcome got =
          lib_batch::convert(big ? "UTF-16BE" : "UTF-16LE", "UCS-4-INTERNAL", in, {room});
      EXPECT_EQ(got.stops, "");
      ASSERT_EQ(got.out.size(), want.size());
      EXPECT_TRUE(got.out == want);
    }
  }
}

}  // namespace
