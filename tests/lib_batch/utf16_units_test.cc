// SPDX-License-Identifier: MIT
// UTF-16 written sixteen or thirty-two units a step where all those scalars lie in the BMP
// outside the surrogates: every scalar, in both byte orders, in one call and in rooms that cut
// the steps, against units made here; under each set of kernels (see main.cc).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "kernels/kernels.h"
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

// A scalar outside the BMP, or a value that is no scalar, at every place of a few steps of BMP
// text: the units around it are those of the plain way, and a value that is no scalar stops
// the conversion exactly there.
TEST(Utf16Units, EveryPlaceInASpanOfSteps) {
  struct Case {
    char32_t c;
    std::u16string units;  // its units; empty when it cannot be written
  };
  const Case cases[] = {{0x10000, u"\xD800\xDC00"}, {0x1F600, u"\xD83D\xDE00"},
                        {0xFFFF, u"\xFFFF"},         {0xD800, u""},
                        {0xDFFF, u""},                {0x110000, u""}};
  for (const Case& k : cases) {
    for (size_t at = 0; at < 72; ++at) {
      std::u32string text(72, U'\x4E2D');
      text[at] = k.c;
      std::u16string units(at, u'\x4E2D');
      if (!k.units.empty()) units += k.units + std::u16string(71 - at, u'\x4E2D');
      const std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 4);
      for (const bool big : {false, true}) {
        SCOPED_TRACE(std::to_string(k.c) + " at " + std::to_string(at) + (big ? " BE" : " LE"));
        std::string want;
        for (const char16_t u : units) {
          const char hi = char(u >> 8), lo = char(u & 0xFF);
          want += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        const lib_batch::Outcome got =
            lib_batch::convert(big ? "UTF-16BE" : "UTF-16LE", "WCHAR_T", in, {200});
        if (!k.units.empty()) {
          EXPECT_EQ(got.stops, "");
          EXPECT_TRUE(got.out == want);
        } else {
          // Stopped at the value (and then stepped over it a byte at a time).
          EXPECT_EQ(got.stops.substr(0, got.stops.find(' ')),
                    std::to_string(EILSEQ) + "@" + std::to_string(4 * at));
          EXPECT_TRUE(got.out.substr(0, want.size()) == want);
        }
      }
    }
  }
}

// The step itself, where no decoder stands before it to turn such values away: it takes only
// whole steps before the first value that is not a BMP scalar, and writes them exactly.
TEST(Utf16Units, StepsStopBeforeAnythingElse) {
  for (const char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x10000},
                             char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    for (size_t at = 0; at < 72; ++at) {
      std::u32string text(72, U'\x4E2D');
      for (size_t i = 0; i < text.size(); ++i) text[i] = char32_t(0xE000 + 37 * i);
      text[at] = bad;
      for (const bool swap : {false, true}) {
        unsigned char out[2 * 72 + 64];
        const versyn::kernels::Kernels& k = versyn::kernels::active();
        const size_t n = k.bmp_units(text.data(), text.size(), out, swap);
        SCOPED_TRACE(std::to_string(bad) + " at " + std::to_string(at) + " took " + std::to_string(n));
        EXPECT_EQ(n % 16, 0u);
        EXPECT_LE(n, at);
        // Every whole step before the value: of 32 with AVX2, else of 16.
        EXPECT_GT(n + (k.set == versyn::kernels::Set::Avx2 ? 32 : 16), at);
        for (size_t i = 0; i < n; ++i) {
          const unsigned u = swap ? out[2 * i] << 8 | out[2 * i + 1] : out[2 * i + 1] << 8 | out[2 * i];
          ASSERT_EQ(u, text[i]) << "unit " << i;
        }
      }
    }
  }
}

// Text with a scalar outside the BMP every few characters (emoji among words), where block
// steps fail and the characters after them go one by one for a while: every spacing, in one
// call and in rooms that cut anywhere, gives the units of the plain way.
TEST(Utf16Units, ScalarsOutsideTheBmpAtEverySpacing) {
  for (size_t every = 1; every <= 40; ++every) {
    std::u32string text;
    std::u16string units;
    for (size_t i = 0; i < 300; ++i) {
      if (i % every == every - 1) {
        const char32_t c = char32_t(0x1F600 + i % 64);
        text += c;
        units += char16_t(0xD800 + ((c - 0x10000) >> 10));
        units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        text += char32_t(0x41 + i % 26);
        units += char16_t(0x41 + i % 26);
      }
    }
    std::string want;
    for (const char16_t u : units) want += std::string{char(u & 0xFF), char(u >> 8)};
    const std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 4);
    for (const size_t room : {want.size(), size_t{37}, size_t{6}, size_t{4}}) {
      SCOPED_TRACE("every " + std::to_string(every) + ", room " + std::to_string(room));
      const lib_batch::Outcome got = lib_batch::convert("UTF-16LE", "UCS-4-INTERNAL", in, {room});
      EXPECT_EQ(got.stops, "");
      EXPECT_TRUE(got.out == want);
    }
  }
}

}  // namespace
