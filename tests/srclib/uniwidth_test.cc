// SPDX-License-Identifier: MIT
// Display width: the edge cases of every rule, the East Asian encoding names, and the
// non-spacing tables checked against the member list they are built from.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "uniwidth.h"
#include "uniwidth/nonspacing.h"

namespace {

// Checks uc_width and the tables behind it in three ways that do not lean on one another: a table
// of edge code points, a bit by bit comparison of the non-spacing tables with a member list kept
// here as text, and a slow model of the rules run over long spans. The text list flows through
// member_ranges into the set made by members, which the table tests and the model test each build
// afresh, so no state passes between tests. Results are expected to differ between two groups of
// encoding names, so name recognition has a test of its own.
const char *const kCjkNames[] = {"EUC-JP", "GB2312", "GBK",   "EUC-TW",
                                 "BIG5",   "EUC-KR", "CP949", "JOHAB"};
// The empty name is a case too and must give the plain widths. SHIFT_JIS and ISO-2022-JP encode
// Japanese but still belong to the plain group.
const char *const kOtherNames[] = {"UTF-8", "ISO-8859-1", "SHIFT_JIS", "ISO-2022-JP", ""};

// A width is -1 for a control character, 0 for no column, else 1 or 2. Where the two expectations
// differ, plain is 1 and cjk is 2, as for U+00A1.
struct WidthCase {
  ucs4_t uc;
  int plain;  // under any other encoding
  int cjk;    // under each of the eight East Asian encodings
};

// Most rows sit on either side of a boundary: U+115F ends a wide range and is 2 under both groups,
// while U+1160 just after it is 1 and 2. The last rows lie beyond U+10FFFF and must give 1, so a
// lookup has to bound the value before using it as an index.
const WidthCase kWidthCases[] = {
    {0x0000, 0, 0},       {0x0009, -1, -1},     {0x000A, -1, -1},     {0x001F, -1, -1},
    {0x0020, 1, 1},       {0x0041, 1, 1},       {0x007E, 1, 1},       {0x007F, -1, -1},
    {0x0080, -1, -1},     {0x009F, -1, -1},     {0x00A0, 1, 1},       {0x00A1, 1, 2},
    {0x00FF, 1, 2},       {0x00AD, 0, 0},       {0x0300, 0, 0},       {0x036F, 0, 0},
    {0x0370, 1, 2},       {0x1100, 2, 2},       {0x115F, 2, 2},       {0x1160, 1, 2},
    {0x2329, 2, 2},       {0x232A, 2, 2},       {0x232B, 1, 2},       {0x2E7F, 1, 2},
    {0x2E80, 2, 2},       {0x3000, 2, 2},       {0x302A, 0, 0},       {0x302F, 0, 0},
    {0x3099, 0, 0},       {0x303F, 1, 2},       {0x4DBF, 2, 2},       {0x4DC0, 1, 2},
    {0x4DFF, 1, 2},       {0x4E00, 2, 2},       {0xA4CF, 2, 2},       {0xA4D0, 1, 2},
    {0xABFF, 1, 2},       {0xAC00, 2, 2},       {0xD7A3, 2, 2},       {0xD7A4, 1, 2},
    {0xF8FF, 1, 2},       {0xF900, 2, 2},       {0xFAFF, 2, 2},       {0xFB1E, 0, 0},
    {0xFE00, 0, 0},       {0xFE0F, 0, 0},       {0xFE10, 2, 2},       {0xFE1F, 2, 2},
    {0xFE20, 0, 0},       {0xFE26, 0, 0},       {0xFE27, 1, 2},       {0xFE30, 2, 2},
    {0xFE6F, 2, 2},       {0xFE70, 1, 2},       {0xFEFF, 0, 0},       {0xFF00, 2, 2},
    {0xFF60, 2, 2},       {0xFF61, 1, 1},       {0xFF9F, 1, 1},       {0xFFE0, 2, 2},
    {0xFFE6, 2, 2},       {0xFFE7, 1, 1},       {0xFFF9, 0, 0},       {0xFFFD, 1, 1},
    {0x20A9, 1, 1},       {0x20AC, 1, 2},       {0x200B, 0, 0},       {0x101FD, 0, 0},
    {0x1D167, 0, 0},      {0x1D244, 0, 0},      {0x1DFFF, 1, 1},      {0x1E000, 1, 1},
    {0x1FFFF, 1, 1},      {0x20000, 2, 2},      {0x3FFFF, 2, 2},      {0x40000, 1, 1},
    {0xE0000, 1, 1},      {0xE0001, 0, 0},      {0xE0002, 1, 1},      {0xE001F, 1, 1},
    {0xE0020, 0, 0},      {0xE007F, 0, 0},      {0xE0080, 1, 1},      {0xE00FF, 1, 1},
    {0xE0100, 0, 0},      {0xE01EF, 0, 0},      {0xE01F0, 1, 1},      {0xE01FF, 1, 1},
    {0xE0200, 1, 1},      {0x10FFFF, 1, 1},     {0x110000, 1, 1},     {0x7FFFFFFF, 1, 1},
    {0x80000000, 1, 1},   {0xFFFFFFFF, 1, 1},
};

// A row costs 13 calls, five plain names and eight East Asian ones. The checks do not stop the
// loop, so one run lists all the rows that disagree.
TEST(UcWidth, EdgeCasesUnderEveryEncoding) {
  for (const WidthCase &c : kWidthCases) {
    for (const char *enc : kOtherNames)
      EXPECT_EQ(uc_width(c.uc, enc), c.plain) << std::hex << "U+" << c.uc << " under \"" << enc << "\"";
    for (const char *enc : kCjkNames)
      EXPECT_EQ(uc_width(c.uc, enc), c.cjk) << std::hex << "U+" << c.uc << " under " << enc;
  }
}

// Both ends are inclusive: the neighbours U+001F and U+007F are controls with width -1. One name
// from each group is tried.
TEST(UcWidth, PrintableAsciiIsOneColumnEverywhere) {
  for (ucs4_t uc = 0x20; uc <= 0x7E; ++uc) {
    EXPECT_EQ(uc_width(uc, "UTF-8"), 1) << uc;
    EXPECT_EQ(uc_width(uc, "EUC-JP"), 1) << uc;
  }
}

struct CjkCase {
  const char *name;
  // Compared exactly, so a match has to return 1 and not just some nonzero value.
  int expected;
};

// The refused names cover the ways a comparison can be too loose: lower case, a bare prefix such
// as "EUC", a longer name such as "GBK2", and "EUC-JP " with a trailing blank. The empty name and
// "E" end before a later character could be looked at.
TEST(IsCjkEncoding, ExactCaseSensitiveNames) {
  const CjkCase cases[] = {
      {"EUC-JP", 1},  {"GB2312", 1},    {"GBK", 1},     {"EUC-TW", 1},      {"BIG5", 1},
      {"EUC-KR", 1},  {"CP949", 1},     {"JOHAB", 1},   {"euc-jp", 0},      {"gb2312", 0},
      {"gbk", 0},     {"euc-tw", 0},    {"big5", 0},    {"euc-kr", 0},      {"cp949", 0},
      {"johab", 0},   {"", 0},          {"E", 0},       {"EUC", 0},         {"EUC-JP ", 0},
      {"EUC-JPX", 0}, {"EUC-CN", 0},    {"GB", 0},      {"GBK2", 0},        {"GB18030", 0},
      {"BIG5-HKSCS", 0}, {"BIG", 0},    {"CP9490", 0},  {"CP932", 0},       {"JOHABX", 0},
      {"J", 0},       {"UTF-8", 0},     {"SHIFT_JIS", 0}, {"ISO-2022-KR", 0},
  };
  for (const CjkCase &c : cases) EXPECT_EQ(is_cjk_encoding(c.name), c.expected) << '"' << c.name << '"';
}

// The member list, one line per 512-code-point page, kept apart from the generator's copy.
const char kMembers[] = R"(
0000..001F 007F..009F 00AD
0300..036F
0483..0489 0591..05BD 05BF 05C1..05C2 05C4..05C5 05C7
0600..0603 0610..061A 064B..065F 0670 06D6..06DD 06DF..06E4 06E7..06E8 06EA..06ED 070F 0711 0730..074A 07A6..07B0 07EB..07F3
0816..0819 081B..0823 0825..0827 0829..082D 0859..085B 0900..0902 093A 093C 0941..0948 094D 0951..0957 0962..0963 0981 09BC 09C1..09C4 09CD 09E2..09E3
0A01..0A02 0A3C 0A41..0A42 0A47..0A48 0A4B..0A4D 0A51 0A70..0A71 0A75 0A81..0A82 0ABC 0AC1..0AC5 0AC7..0AC8 0ACD 0AE2..0AE3 0B01 0B3C 0B3F 0B41..0B44 0B4D 0B56 0B62..0B63 0B82 0BC0 0BCD
0C3E..0C40 0C46..0C48 0C4A..0C4D 0C55..0C56 0C62..0C63 0CBC 0CCC..0CCD 0CE2..0CE3 0D41..0D44 0D4D 0D62..0D63 0DCA 0DD2..0DD4 0DD6
0E31 0E34..0E3A 0E47..0E4E 0EB1 0EB4..0EB9 0EBB..0EBC 0EC8..0ECD 0F18..0F19 0F35 0F37 0F39 0F71..0F7E 0F80..0F84 0F86..0F87 0F8D..0F97 0F99..0FBC 0FC6
102D..1030 1032..1037 1039..103A 103D..103E 1058..1059 105E..1060 1071..1074 1082 1085..1086 108D 109D
135D..135F
1712..1714 1732..1734 1752..1753 1772..1773 17B4..17B5 17B7..17BD 17C6 17C9..17D3 17DD
180B..180D 18A9 1920..1922 1927..1928 1932 1939..193B
1A17..1A18 1A56 1A58..1A5E 1A60 1A62 1A65..1A6C 1A73..1A7C 1A7F 1B00..1B03 1B34 1B36..1B3A 1B3C 1B42 1B6B..1B73 1B80..1B81 1BA2..1BA5 1BA8..1BA9 1BE6 1BE8..1BE9 1BED 1BEF..1BF1
1C2C..1C33 1C36..1C37 1CD0..1CD2 1CD4..1CE0 1CE2..1CE8 1CED 1DC0..1DE6 1DFC..1DFF
200B..200F 202A..202E 2060..2064 206A..206F 20D0..20F0
2CEF..2CF1 2D7F 2DE0..2DFF
302A..302F 3099..309A
A66F..A672 A67C..A67D A6F0..A6F1
A802 A806 A80B A825..A826 A8C4 A8E0..A8F1 A926..A92D A947..A951 A980..A982 A9B3 A9B6..A9B9 A9BC
AA29..AA2E AA31..AA32 AA35..AA36 AA43 AA4C AAB0 AAB2..AAB4 AAB7..AAB8 AABE..AABF AAC1 ABE5 ABE8 ABED
FB1E
FE00..FE0F FE20..FE26 FEFF FFF9..FFFB
101FD
10A01..10A03 10A05..10A06 10A0C..10A0F 10A38..10A3A 10A3F
11001 11038..11046 11080..11081 110B3..110B6 110B9..110BA 110BD
1D167..1D169 1D173..1D182 1D185..1D18B 1D1AA..1D1AD
1D242..1D244
)";

// Splits on white space, so the line layout of the list is for readers alone. "0300..036F" gives
// the pair (0x300, 0x36F) and "00AD" gives (0xAD, 0xAD). A word that does not start as a
// hexadecimal number makes stoul throw, which fails the test.
std::vector<std::pair<ucs4_t, ucs4_t>> member_ranges() {
  std::vector<std::pair<ucs4_t, ucs4_t>> ranges;
  std::istringstream in(kMembers);
  std::string word;
  while (in >> word) {
    // Without dots this is npos, and substr(0, npos) below then takes the whole word.
    size_t dots = word.find("..");
    ucs4_t lo = std::stoul(word.substr(0, dots), nullptr, 16);
    ucs4_t hi = dots == std::string::npos ? lo : std::stoul(word.substr(dots + 2), nullptr, 16);
    ranges.emplace_back(lo, hi);
  }
  return ranges;
}

// Both ends of a range belong to it. The set swallows code points listed twice, so overlapping
// ranges show up as a total that is too small.
std::set<ucs4_t> members() {
  std::set<ucs4_t> set;
  for (auto [lo, hi] : member_ranges())
    for (ucs4_t uc = lo; uc <= hi; ++uc) set.insert(uc);
  return set;
}

// The counts guard different slips: 211 is the number of words in the list, 1077 the number of
// distinct code points. A mistyped end of a range leaves the first alone but changes the second.
TEST(NonspacingTables, MemberListHasItsPublishedSize) {
  EXPECT_EQ(member_ranges().size(), 211u);
  EXPECT_EQ(members().size(), 1077u);
}

TEST(NonspacingTables, LayoutFollowsTheMemberList) {
  const std::set<ucs4_t> set = members();
  std::set<unsigned> pages;
  for (ucs4_t uc : set) pages.insert(uc >> 9);
  // These are assertions because the loops below index by these sizes and would read outside the
  // arrays otherwise. A block is 64 bytes of 8 bits, one bit for each of the 512 code points of a
  // page, and 240 pages reach up to U+1E000.
  ASSERT_EQ(pages.size(), 27u);
  ASSERT_EQ(sizeof nonspacing_table_ind, 240u);
  ASSERT_EQ(sizeof nonspacing_table_data, 27u * 64u);

  // Blocks are numbered upwards in page order, one per page with members.
  int next_block = 0;
  for (unsigned page = 0; page < 240; ++page) {
    if (pages.count(page))
      EXPECT_EQ(nonspacing_table_ind[page], next_block++) << "page " << page;
    else
      EXPECT_EQ(nonspacing_table_ind[page], -1) << "page " << page;
  }

  // Every bit of every block is set exactly for the members.
  for (unsigned page : pages) {
    // The block number read here was checked by the loop above. Only pages with members are
    // visited, since -1 marks a page that has no block.
    int block = nonspacing_table_ind[page];
    for (unsigned j = 0; j < 64; ++j)
      for (unsigned k = 0; k < 8; ++k) {
        // The lookup in reverse: U+00AD is page 0, byte 21, bit 5, as 21 * 8 + 5 = 173. Bit 0 is
        // the lowest code point of a byte.
        ucs4_t uc = page * 512 + j * 8 + k;
        bool bit = (nonspacing_table_data[block * 64 + j] >> k) & 1;
        EXPECT_EQ(bit, set.count(uc) == 1) << std::hex << "U+" << uc;
      }
  }
}

// Members take no column (controls -1); every other code point below U+1E000, the
// neighbours of each range included, takes at least one.
TEST(NonspacingTables, LookupMatchesMembersAndTheirNeighbours) {
  const std::set<ucs4_t> set = members();
  for (const char *enc : {"UTF-8", "EUC-KR"}) {
    for (ucs4_t uc = 0; uc < 0x1E000; ++uc) {
      int w = uc_width(uc, enc);
      // U+0000 is a member with width 0, while the other members below U+00A0 are controls. The
      // rest may be 1 or 2 depending on the encoding, so only a lower bound is checked for them.
      if (set.count(uc))
        EXPECT_EQ(w, (uc > 0 && uc < 0xA0) ? -1 : 0) << std::hex << "U+" << uc << " " << enc;
      else
        EXPECT_GE(w, 1) << std::hex << "U+" << uc << " " << enc;
    }
  }
}

// The rules written out plainly, in their order, as a model for the tuned implementation.
int model_width(ucs4_t uc, bool cjk, const std::vector<bool> &member) {
  // The bound is tested first because the vector has exactly 0x1E000 entries.
  if (uc < 0x1E000 && member[uc]) return (uc > 0 && uc < 0xA0) ? -1 : 0;
  // Page 0x700 is U+E0000..U+E01FF. Its zero-width characters lie above the reach of the tables,
  // so they are spelled out here; U+E0002 falls through and ends as 1.
  if ((uc >> 9) == 0x700 &&
      (uc == 0xE0001 || (uc >= 0xE0020 && uc <= 0xE007F) || (uc >= 0xE0100 && uc <= 0xE01EF)))
    return 0;
  const std::pair<ucs4_t, ucs4_t> wide[] = {
      {0x1100, 0x115F}, {0x2329, 0x232A}, {0x2E80, 0xA4CF}, {0xAC00, 0xD7A3},
      {0xF900, 0xFAFF}, {0xFE10, 0xFE1F}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFF}};
  // U+303F and U+4DC0..U+4DFF lie inside 2E80..A4CF but are not wide. They fall through to the
  // next rule, which gives 2 under an East Asian encoding and 1 elsewhere.
  for (auto [lo, hi] : wide)
    if (uc >= lo && uc <= hi && uc != 0x303F && !(uc >= 0x4DC0 && uc <= 0x4DFF)) return 2;
  // The upper bound keeps the halfwidth forms from U+FF61 on at one column, and U+20A9 is excepted
  // in the same way.
  if (uc >= 0xA1 && uc < 0xFF61 && uc != 0x20A9 && cjk) return 2;
  return 1;
}

TEST(UcWidth, AgreesWithTheRulesOverAllAssignedPlanesOfInterest) {
  std::vector<bool> member(0x1E000);
  for (ucs4_t uc : members()) member[uc] = true;
  // The ends are exclusive. The spans run past the last changes of rule: the end of the wide
  // planes at U+3FFFF, the page at U+E0000, and U+10FFFF.
  const std::pair<ucs4_t, ucs4_t> spans[] = {{0, 0x40100}, {0xDFF00, 0xE0300}, {0x10FF00, 0x110100}};
  for (auto [from, to] : spans)
    for (ucs4_t uc = from; uc < to; ++uc) {
      // An assertion, so the first mismatch ends the test instead of printing one line for each of
      // some 260,000 code points.
      ASSERT_EQ(uc_width(uc, "UTF-8"), model_width(uc, false, member)) << std::hex << "U+" << uc;
      ASSERT_EQ(uc_width(uc, "BIG5"), model_width(uc, true, member)) << std::hex << "U+" << uc;
    }
}

}  // namespace
