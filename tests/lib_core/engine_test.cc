// SPDX-License-Identifier: MIT
// What one iconv call does: where the pointers stop on EILSEQ, EINVAL and E2BIG, the closing
// call and reset, discarding, and input cut anywhere.
#include <gtest/gtest.h>

#include <random>

#include "support.h"

using namespace lib_core;
using namespace std::string_literals;

namespace {

std::string utf16le(std::u16string s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

struct PointerCase {
  const char* name;
  const char* to;
  const char* from;
  std::string input;
  size_t outcap;
  int err;             // expected errno
  size_t consumed;     // expected input consumed
  std::string output;  // expected output
};

TEST(Pointers, StopExactlyAtTheProblem) {
  const std::string ascii600(600, 'a');  // longer than one batch
  const PointerCase cases[] = {
      {"invalid byte", "UTF-16LE", "UTF-8", "ab\xFF" "cd", 64, EILSEQ, 2, utf16le(u"ab")},
      {"unencodable character", "ASCII", "UTF-8", "ab\xC3\xA9" "cd", 64, EILSEQ, 2, "ab"},
      {"unencodable after a batch", "ASCII", "UTF-8", ascii600 + "\xE2\x82\xAC", 4096, EILSEQ,
       600, ascii600},
      {"invalid after a batch", "ISO-8859-1", "UTF-8", ascii600 + "\xC3", 4096, EINVAL, 600,
       ascii600},
      {"unencodable after a mark", "ASCII", "UTF-16", "\xFE\xFF\x00" "a\x00\xE9"s, 64, EILSEQ, 4,
       "a"},
      {"incomplete character", "UTF-16LE", "UTF-8", "ab\xE2\x82", 64, EINVAL, 2,
       utf16le(u"ab")},
      {"incomplete surrogate pair", "UTF-8", "UTF-16LE", utf16le(u"a") + "\x3D\xD8\x00"s, 64,
       EINVAL, 2, "a"},
      {"output full mid-text", "UTF-16LE", "UTF-8", "a\xE2\x82\xAC" "b", 3, E2BIG, 1,
       utf16le(u"a")},
      {"no room at all", "UTF-16LE", "UTF-8", "ab", 1, E2BIG, 0, ""},
      {"no half surrogate pair", "UTF-16LE", "UTF-8", "a\xF0\x9F\x98\x80", 5, E2BIG, 1,
       utf16le(u"a")},
      {"no half UTF-8 sequence", "UTF-8", "UTF-16BE", "\x00" "a\xD8\x3D\xDE\x00"s, 4, E2BIG, 2,
       "a"},
      {"mark and character go together", "UTF-16", "UTF-8", "a", 3, E2BIG, 0, ""},
      {"output full after a batch", "UTF-8", "ISO-8859-1", std::string(1000, 'x'), 700, E2BIG,
       700, std::string(700, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cd cd(c.to, c.from);
    ASSERT_TRUE(cd.ok());
    Step s = step(cd, c.input, c.outcap);
    EXPECT_EQ(s.result, kFail);
    EXPECT_EQ(s.err, c.err);
    EXPECT_EQ(s.consumed, c.consumed);
    EXPECT_EQ(s.out, c.output);
  }
}

// EINVAL keeps nothing inside: the caller's carried bytes plus the rest convert as one text.
TEST(Pointers, IncompleteInputIsNotKept) {
  Cd cd("UTF-16LE", "UTF-8");
  Step a = step(cd, "x\xE2\x82");
  EXPECT_EQ(a.err, EINVAL);
  EXPECT_EQ(a.consumed, 1u);
  Step b = step(cd, "\xE2\x82\xAC" "y");
  EXPECT_NE(b.result, kFail);
  EXPECT_EQ(b.out, utf16le(u"\u20ACy"));
}

// After E2BIG the rest continues where it stopped, BOM state included.
TEST(Pointers, ContinuesAfterOutputFull) {
  Cd cd("UTF-16", "UTF-8");
  Step a = step(cd, "ab", 4);
  EXPECT_EQ(a.err, E2BIG);
  EXPECT_EQ(a.consumed, 1u);
  Step b = step(cd, "b", 4);
  EXPECT_EQ(b.result, 0u);
  EXPECT_EQ(a.out + b.out, "\xFE\xFF\x00" "a\x00" "b"s);
}

TEST(ClosingCall, NativeEncodersWriteNothing) {
  Cd cd("UTF-16", "UTF-8");
  Step s = finish(cd, 0);
  EXPECT_EQ(s.result, 0u);
  EXPECT_EQ(s.out, "");
}

TEST(Reset, BackToTheInitialStateKeepingSettings) {
  Cd cd("UTF-16", "UTF-16");
  int on = 1;
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on), 0);
  // A little-endian mark chooses the order for the rest of the text...
  EXPECT_EQ(step(cd, "\xFF\xFE" "a\x00"s).out, "\xFE\xFF\x00" "a"s);
  EXPECT_EQ(step(cd, "b\x00"s).out, "\x00" "b"s);
  // ...until reset: big-endian again, and a mark is due on output again.
  reset(cd);
  EXPECT_EQ(step(cd, "\x00" "c"s).out, "\xFE\xFF\x00" "c"s);
  // Discarding survived the reset.
  Step s = step(cd, "\xDC\x00\x00" "d"s);
  EXPECT_EQ(s.result, 1u);
  EXPECT_EQ(s.out, "\x00" "d"s);
}

TEST(Reset, OmittedMarkStaysOmitted) {
  Cd bom("UTF-32", "UTF-8");
  int on = 1;
  ASSERT_EQ(versynctl(bom, VERSYNCTL_SET_OMIT_BOM, &on), 0);
  EXPECT_EQ(step(bom, "a").out, "\x00\x00\x00" "a"s);
  reset(bom);
  EXPECT_EQ(step(bom, "b").out, "\x00\x00\x00" "b"s);
}

TEST(Control, UnknownRequestsFail) {
  Cd cd("UTF-8", "UTF-8");
  errno = 0;
  EXPECT_EQ(versynctl(cd, 99, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(versynctl(cd, 0, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(Discard, SkipsInvalidAndUnencodableAndCountsThem) {
  Cd cd("ASCII", "UTF-8");
  int on = 1, off = 0;
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on), 0);
  Step s = step(cd, "a\xFF" "b\xC3\xA9" "c\xE0\x80" "d");
  EXPECT_EQ(s.result, 4u);  // FF, U+00E9, E0, 80
  EXPECT_EQ(s.out, "abcd");
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &off), 0);
  Step t = step(cd, "a\xC3\xA9");
  EXPECT_EQ(t.err, EILSEQ);
  EXPECT_EQ(t.consumed, 1u);
}

// Skipping the first character must not forget the byte order its mark chose.
TEST(Discard, SkippedFirstCharacterKeepsTheByteOrder) {
  Cd cd("ASCII//IGNORE", "UTF-16");
  Step s = step(cd, "\xFF\xFE\xE9\x00" "A\x00"s);
  EXPECT_EQ(s.result, 1u);
  EXPECT_EQ(s.out, "A");
}

// A failure at the very first unit consumes nothing, so the start (where a mark may come)
// is still ahead.
TEST(Pointers, FailureAtTheStartKeepsTheStart) {
  Cd cd("UTF-8", "UTF-16");
  Step bad = step(cd, "\xDC\x00"s);
  EXPECT_EQ(bad.err, EILSEQ);
  EXPECT_EQ(bad.consumed, 0u);
  EXPECT_EQ(step(cd, "\xFF\xFE" "A\x00"s).out, "A");
  // Later, a call that fails at its first unit keeps the order the mark chose.
  EXPECT_EQ(step(cd, "\x00\xDC"s).err, EILSEQ);
  EXPECT_EQ(step(cd, "B\x00"s).out, "B");
}

TEST(Discard, IncompleteInputIsStillReported) {
  Cd cd("ASCII//IGNORE", "UTF-8");
  Step s = step(cd, "a\xC3\xA9" "b\xE2\x82");
  EXPECT_EQ(s.err, EINVAL);
  EXPECT_EQ(s.consumed, 4u);
  EXPECT_EQ(s.out, "ab");
}

TEST(Discard, IgnoreSuffixDiscardsFromTheStart) {
  for (const char* to : {"ASCII//IGNORE", "ascii//ignore//translit", "ASCII//TRANSLIT//IGNORE"}) {
    SCOPED_TRACE(to);
    Cd cd(to, "UTF-8");
    ASSERT_TRUE(cd.ok());
    // A character without an approximation, so that "//TRANSLIT" leaves it to discarding.
    Step s = step(cd, "x\xF0\x9F\x98\x80y");
    EXPECT_EQ(s.result, 1u);
    EXPECT_EQ(s.out, "xy");
  }
}

// Text mixing every UTF-8 length, as scalars.
std::u32string random_text(std::mt19937& rng, size_t n, char32_t max) {
  std::u32string s;
  std::uniform_int_distribution<int> kind(0, 3);
  while (s.size() < n) {
    char32_t c;
    switch (kind(rng)) {
      case 0: c = std::uniform_int_distribution<char32_t>(0x20, 0x7E)(rng); break;
      case 1: c = std::uniform_int_distribution<char32_t>(0x80, 0x7FF)(rng); break;
      case 2: c = std::uniform_int_distribution<char32_t>(0x800, 0xFFFD)(rng); break;
      default: c = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(rng); break;
    }
    if (c > max || (c >= 0xD800 && c < 0xE000)) continue;
    s += c;
  }
  return s;
}

std::string as_ucs4_internal(const std::u32string& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 4);
}

// The same conversion in one piece and in pieces (any cut, small output buffers) agrees.
TEST(Pieces, CutAnywhereGivesTheSameOutput) {
  struct Pair {
    const char* to;
    const char* from;
    char32_t max;
  };
  const Pair pairs[] = {
      {"UTF-16", "UTF-8", 0x10FFFF},       {"UTF-8", "UTF-16", 0x10FFFF},
      {"UTF-32LE", "UTF-16LE", 0x10FFFF},  {"UTF-8", "UTF-32", 0x10FFFF},
      {"UCS-2", "UCS-4", 0xFFFF},          {"wchar_t", "UCS-2LE", 0xFFFF},
      {"ISO-8859-1", "UTF-8", 0xFF},       {"UTF-16BE", "ISO-8859-1", 0xFF},
      {"UTF-8", "UTF-8", 0x10FFFF},        {"ASCII", "wchar_t", 0x7F},
  };
  std::mt19937 rng(12345);
  for (const auto& p : pairs) {
    SCOPED_TRACE(std::string(p.from) + " -> " + p.to);
    std::u32string text = random_text(rng, 700, p.max);
    Cd prepare(p.from, "UCS-4-INTERNAL");
    std::string input = step(prepare, as_ucs4_internal(text), 1 << 16).out;
    Cd cd(p.to, p.from);
    ASSERT_TRUE(cd.ok());
    Step one = step(cd, input, 1 << 16);
    ASSERT_EQ(one.result, 0u);
    const std::string whole = one.out + finish(cd).out;
    for (int round = 0; round < 30; ++round) {
      std::vector<size_t> cuts(std::uniform_int_distribution<int>(1, 6)(rng));
      for (auto& c : cuts) c = std::uniform_int_distribution<size_t>(0, input.size())(rng);
      std::sort(cuts.begin(), cuts.end());
      size_t outcap = std::uniform_int_distribution<size_t>(1, 16)(rng);
      reset(cd);
      ASSERT_EQ(convert_pieces(cd, input, cuts, outcap), whole) << "outcap " << outcap;
    }
  }
}

// UTF-16 with a mark and a surrogate pair, cut at every offset across two calls, and with a
// 1-byte output buffer.
TEST(Pieces, Utf16CutAtEveryOffset) {
  const std::string input = "\xFF\xFE" + utf16le(u"a\u00E9\U0001F600\u20ACz");
  const std::string expected = "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xACz";
  Cd cd("UTF-8", "UTF-16");
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    SCOPED_TRACE(cut);
    reset(cd);
    EXPECT_EQ(convert_pieces(cd, input, {cut}, 64), expected);
    reset(cd);
    EXPECT_EQ(convert_pieces(cd, input, {cut}, 1), expected);
  }
  Cd latin("ISO-8859-1", "UTF-16");
  EXPECT_EQ(convert_pieces(latin, "\xFF\xFE" + utf16le(u"ab\u00E9"), {}, 1), "ab\xE9");
}

}  // namespace
