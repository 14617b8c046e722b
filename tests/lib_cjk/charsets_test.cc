// SPDX-License-Identifier: MIT
// The 94x94 character sets under the family mappings: every code against Python's reference
// codec, every code written back to itself (read-only codes aside), and the vendors' other
// characters for the split codes written to them one way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "../../lib/codecs/cjk/charsets.h"

namespace {

using namespace versyn::cjk;

// Checks four 94x94 tables, each held as a pair of functions: one takes a 16-bit code to a
// character, the other takes it back, and 0 means "none" both ways. Three of the tests loop over
// the same list of pairs, the first of them looking up each set's reference by its name. The last
// test uses its own list of single codes and the characters expected for them.
struct Set {
  const char* name;
  char32_t (*decode)(uint16_t);
  uint16_t (*encode)(char32_t);
};

const Set kSets[] = {
    {"JIS0208", jisx0208_decode, jisx0208_encode},
    {"JIS0212", jisx0212_decode, jisx0212_encode},
    {"KSC1001", ksx1001_decode, ksx1001_encode},
    {"GB2312", gb2312_decode, gb2312_encode},
};

// Per set, Python's character for each code it knows.
std::map<std::string, std::map<uint16_t, char32_t>> reference() {
  std::map<std::string, std::map<uint16_t, char32_t>> refs;
  const std::string cmd = std::string("python3 ") + TEST_SOURCE_DIR + "/lib_cjk/charsets_ref.py";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return refs;
  char line[128];
  // Points at the map of the section being read and stays valid as further sections are added,
  // since std::map nodes do not move. While it is null, data lines are ignored.
  std::map<uint16_t, char32_t>* cur = nullptr;
  while (fgets(line, sizeof line, p)) {
    char name[32];
    unsigned code, c;
    // A line such as "= JIS0208" opens a section, and the hex pairs after it belong to that set.
    // The width 31 leaves room for the terminator in name.
    if (std::sscanf(line, "= %31s", name) == 1)
      cur = &refs[name];
    else if (cur && std::sscanf(line, "%x %x", &code, &c) == 2)
      (*cur)[static_cast<uint16_t>(code)] = c;
  }
  // A script that fails part way gives an empty map, as a failed popen does, so the caller's count
  // of four sets stops the test instead of comparing with a partial listing.
  if (pclose(p) != 0) refs.clear();
  return refs;
}

TEST(Charsets, EveryCodeAgreesWithPython) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const auto refs = reference();
  ASSERT_EQ(refs.size(), 4u);
  for (const Set& s : kSets) {
    SCOPED_TRACE(s.name);
    const auto& ref = refs.at(s.name);
    ASSERT_GT(ref.size(), 6000u);
    int wrong = 0;
    for (unsigned b1 = 0x21; b1 <= 0x7E; ++b1)
      for (unsigned b2 = 0x21; b2 <= 0x7E; ++b2) {
        const uint16_t code = static_cast<uint16_t>(b1 << 8 | b2);
        const auto it = ref.find(code);
        // A code that Python lacks must decode to 0, so an extra code counts as wrong just as a
        // differing one does.
        const char32_t want = it == ref.end() ? 0 : it->second;
        // The counter moves only on a mismatch, and only the first ten are reported, which is
        // enough to fail the test.
        if (s.decode(code) != want && wrong++ < 10)
          ADD_FAILURE() << std::hex << code << ": " << uint32_t{s.decode(code)} << ", Python "
                        << uint32_t{want};
      }
  }
}

TEST(Charsets, EveryCodeWritesBackToItself) {
  for (const Set& s : kSets) {
    SCOPED_TRACE(s.name);
    int codes = 0;
    for (unsigned b1 = 0x21; b1 <= 0x7E; ++b1)
      for (unsigned b2 = 0x21; b2 <= 0x7E; ++b2) {
        const uint16_t code = static_cast<uint16_t>(b1 << 8 | b2);
        const char32_t c = s.decode(code);
        if (!c) continue;
        ++codes;
        // JIS X 0212's read-only codes: the character is ASCII or JIS X 0208's.
        if (s.decode == jisx0212_decode && s.encode(c) == 0) {
          EXPECT_TRUE(c < 0x80 || jisx0208_encode(c) != 0) << std::hex << code;
          continue;
        }
        EXPECT_EQ(s.encode(c), code) << std::hex << code << " U+" << uint32_t{c};
      }
    // Without this floor, a decode that returned 0 for everything would skip each code and pass.
    EXPECT_GT(codes, 6000);
  }
}

TEST(Charsets, OutsideTheSetIsNothing) {
  for (const Set& s : kSets) {
    // Here 0x217F and 0x7F21 lie one past the last trail and lead byte, and 0x2121 | 0x8080 is
    // 0xA1A1, a code with its high bits set, which must not be masked into a valid one.
    for (uint16_t code : {0x0000, 0x2020, 0x217F, 0x7F21, 0x2121 | 0x8080, 0xFFFF})
      EXPECT_EQ(uint32_t{s.decode(code)}, 0u) << s.name << " " << std::hex << code;
    for (uint32_t c : {0x41u, 0x0u, 0x10000u, 0x20B9Fu, 0x110000u, 0xFFFFFFFFu})
      EXPECT_EQ(s.encode(c), 0) << s.name << " " << std::hex << c;
  }
  // One code that reads but is not written: 0x2237 gives U+007E, yet encoding U+007E gives 0.
  EXPECT_EQ(uint32_t{jisx0212_decode(0x2237)}, 0x7Eu);
  EXPECT_EQ(jisx0212_encode(0x7E), 0);
}

// The characters every vendor agrees to write to a split code, whichever it reads there.
TEST(Charsets, OtherVendorsCharactersWriteTheSplitCodes) {
  // Code must decode to ours, and both ours and other must encode to code; other is 0 when there
  // is no second character. For example, 0x2141 reads as U+FF5E, while U+FF5E and U+301C are both
  // written as 0x2141.
  struct Case {
    uint16_t (*encode)(char32_t);
    char32_t (*decode)(uint16_t);
    uint16_t code;
    char32_t ours, other;
  };
  const Case cases[] = {
      {jisx0208_encode, jisx0208_decode, 0x2141, 0xFF5E, 0x301C},
      {jisx0208_encode, jisx0208_decode, 0x2142, 0x2225, 0x2016},
      {jisx0208_encode, jisx0208_decode, 0x215D, 0xFF0D, 0x2212},
      {jisx0208_encode, jisx0208_decode, 0x213D, 0x2015, 0x2014},
      {jisx0208_encode, jisx0208_decode, 0x2171, 0xFFE0, 0x00A2},
      {jisx0208_encode, jisx0208_decode, 0x2172, 0xFFE1, 0x00A3},
      {jisx0208_encode, jisx0208_decode, 0x224C, 0xFFE2, 0x00AC},
      {jisx0208_encode, jisx0208_decode, 0x2140, 0xFF3C, 0},
      {ksx1001_encode, ksx1001_decode, 0x2124, 0x00B7, 0x30FB},
      {ksx1001_encode, ksx1001_decode, 0x2129, 0x00AD, 0x2010},
      {ksx1001_encode, ksx1001_decode, 0x2266, 0x20AC, 0},
      {ksx1001_encode, ksx1001_decode, 0x2267, 0x00AE, 0},
      {gb2312_encode, gb2312_decode, 0x2124, 0x00B7, 0x30FB},
      {gb2312_encode, gb2312_decode, 0x212A, 0x2014, 0x2015},
      {gb2312_encode, gb2312_decode, 0x2327, 0xFF07, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uint32_t{c.decode(c.code)}, uint32_t{c.ours}) << std::hex << c.code;
    EXPECT_EQ(c.encode(c.ours), c.code) << std::hex << c.code;
    if (c.other) {
      EXPECT_EQ(c.encode(c.other), c.code) << std::hex << c.code;
    }
  }
  EXPECT_EQ(japanese_ascii_alternate(0xA5), 0x5C);
  EXPECT_EQ(japanese_ascii_alternate(0x203E), 0x7E);
  EXPECT_EQ(japanese_ascii_alternate(0x5C), 0);
}

}  // namespace

namespace {

using namespace versyn::cjk;

// JIS X 0213 reads JIS X 0208's codes as the family does but for six, which have JIS X 0213's
// (and Python's) characters; every one of them writes back to itself, and the characters that
// only Microsoft reads there go one way.
TEST(Charsets, Jisx0213ReadsJisx0208AsJisx0213Does) {
  struct Code {
    uint16_t code;
    char32_t jis0213, family;
  };
  const Code six[] = {{0x2141, 0x301C, 0xFF5E}, {0x2142, 0x2016, 0x2225},
                      {0x215D, 0x2212, 0xFF0D}, {0x2171, 0x00A2, 0xFFE0},
                      {0x2172, 0x00A3, 0xFFE1}, {0x224C, 0x00AC, 0xFFE2}};
  int codes = 0;
  for (unsigned b1 = 0x21; b1 <= 0x7E; ++b1)
    for (unsigned b2 = 0x21; b2 <= 0x7E; ++b2) {
      const uint16_t code = static_cast<uint16_t>(b1 << 8 | b2);
      const char32_t c = jisx0213_read208(code);
      char32_t want = jisx0208_decode(code);
      for (const Code& s : six)
        if (s.code == code) want = s.jis0213;
      EXPECT_EQ(uint32_t{c}, uint32_t{want}) << std::hex << code;
      if (!c) continue;
      ++codes;
      EXPECT_EQ(jisx0213_write208(c), code) << std::hex << code;
      EXPECT_EQ(jisx0213_encode(c), 0) << std::hex << code;  // not its own code too
    }
  EXPECT_GT(codes, 6800);
  // JIS X 0213's own codes for three of Microsoft's characters; the other three one way.
  EXPECT_EQ(jisx0213_encode(0xFF5E), 0x2232);
  EXPECT_EQ(jisx0213_encode(0x2225), 0x2254);
  EXPECT_EQ(jisx0213_encode(0xFF0D), 0x2231);
  for (const Code& s : six) {
    EXPECT_EQ(jisx0213_write208(s.family), 0) << std::hex << s.code;
    if (s.code >= 0x2171) {
      EXPECT_EQ(jisx0213_alternate(s.family), s.code) << std::hex << s.code;
    }
  }
  // ¥ and ‾ to row 1's YEN SIGN and OVERLINE, one way; 0x2232 is TILDE in ISO-2022.
  EXPECT_EQ(jisx0213_alternate(0xA5), 0x216F);
  EXPECT_EQ(jisx0213_alternate(0x203E), 0x2131);
  EXPECT_EQ(jisx0213_alternate(0x5C), 0);
  EXPECT_EQ(uint32_t{jisx0213_iso2022(0x2232)}, 0x7Eu);
  EXPECT_EQ(uint32_t{jisx0213_iso2022(0x2231)}, 0u);
}

}  // namespace
