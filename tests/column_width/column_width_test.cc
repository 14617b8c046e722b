// SPDX-License-Identifier: MIT
// The utility's remembered widths against uc_width itself, over every code point.
#include <gtest/gtest.h>

#include "column-width.h"
#include "uniwidth.h"

namespace {

constexpr ucs4_t kEnd = 0x110000;

// Visits every code point once, in an order that enters most pages in their middle.
ucs4_t scrambled(ucs4_t i) { return static_cast<ucs4_t>((i * 0x9E3779ull + 0x1234u) % kEnd); }

struct Case {
  const char *name;
  const char *encoding;
  bool scramble;
};

TEST(ColumnWidth, EqualsUcWidthEverywhere) {
  // East Asian and other rules one after another, so that each setup must drop the widths
  // of the one before.
  const Case cases[] = {
      {"non-CJK in order", "UTF-8", false},
      {"CJK in order", "EUC-JP", false},
      {"non-CJK scrambled", "ISO-8859-1", true},
      {"CJK scrambled", "BIG5", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    column_width_setup(c.encoding);
    int mismatches = 0;
    for (ucs4_t i = 0; i < kEnd; i++) {
      const ucs4_t uc = c.scramble ? scrambled(i) : i;
      const int want = uc_width(uc, c.encoding);
      // Unknown until its page is asked for (every page starts unknown after a setup).
      const int before = column_width_known(uc);
      if (before != -2 && before != want && ++mismatches <= 5)
        ADD_FAILURE() << "known early U+" << std::hex << uc;
      if ((column_width(uc) != want || column_width_known(uc) != want) && ++mismatches <= 5)
        ADD_FAILURE() << "U+" << std::hex << uc;
    }
    EXPECT_EQ(mismatches, 0);
    // Past the code space, and again after the whole table is known.
    for (ucs4_t uc : {0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x00A1u, 0x3000u, 0x0009u})
      EXPECT_EQ(column_width(uc), uc_width(uc, c.encoding)) << std::hex << uc;
  }
}

TEST(ColumnWidth, NothingKnownAfterASetup) {
  column_width_setup("UTF-8");
  EXPECT_EQ(column_width(0x4E00), 2);
  EXPECT_EQ(column_width_known(0x4E00), 2);
  column_width_setup("EUC-JP");
  for (ucs4_t uc : {0x0041u, 0x4E00u, 0x10FFFFu, 0x110000u}) EXPECT_EQ(column_width_known(uc), -2);
}

TEST(ColumnWidth, AmbiguousWidthFollowsTheEncoding) {
  // U+00A1 is ambiguous: wide under the East Asian rule only.
  column_width_setup("EUC-KR");
  EXPECT_EQ(column_width(0x00A1), 2);
  column_width_setup("UTF-8");
  EXPECT_EQ(column_width(0x00A1), 1);
}

}  // namespace
