// SPDX-License-Identifier: MIT
// Each CJK family has one mapping: every code of the shared set goes from each member to each
// other member and back unchanged, and every character that any vendor's table (Python's
// codecs, ICU's converters) reads for a shared code is written to that code by every member.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../lib/codecs/cjk/charsets.h"
#include "../../lib/codecs/cjk/codepages.h"
#include "../../lib/registry.h"
#include "iconv.h"
#include "text.h"

namespace {

using testing_support::hex;
using testing_support::machine32;

using namespace versyn::cjk;

enum Form { kSjis, kEuc, kBytes, kSjisSingle, kEuc8E, kJohab };

struct Member {
  const char* name;
  Form form;
};

struct VendorTable {
  const char* icu;     // ICU converter
  std::string prefix;  // bytes before the code's and after it (ISO-2022, HZ)
  std::string suffix;
  Form form;
};

struct Family {
  const char* name;  // as family_ref.py names it
  std::vector<Member> members;
  std::vector<VendorTable> icu;
};

const std::vector<Family>& families() {
  static const std::vector<Family> f = {
      {"JIS0208",
       {{"SHIFT_JIS", kSjis}, {"CP932", kSjis}, {"EUC-JP", kEuc}, {"EUC-JISX0213", kEuc},
        {"SHIFT_JISX0213", kSjis}},
       {{"ibm-954_P101-2007", "", "", kEuc},
        {"ibm-943_P15A-2003", "", "", kSjis},
        {"ISO_2022,locale=ja,version=2", "\x1b$B", "\x1b(B", kBytes}}},
      {"JIS0201",
       {{"SHIFT_JIS", kSjisSingle}, {"CP932", kSjisSingle}, {"EUC-JP", kEuc8E},
        {"EUC-JISX0213", kEuc8E}, {"SHIFT_JISX0213", kSjisSingle}},
       {}},
      {"KSC1001",
       {{"EUC-KR", kEuc}, {"CP949", kEuc}, {"JOHAB", kJohab}},
       {{"ibm-970_P110_P110-2006_U2", "", "", kEuc},
        {"ISO_2022,locale=ko,version=1", "\x1b$)C\x0e", "\x0f", kBytes}}},
      {"GB2312",
       {{"GB2312", kEuc}, {"GBK", kEuc}, {"GB18030", kEuc}},
       {{"ibm-1383_P110-1999", "", "", kEuc},
        {"windows-936-2000", "", "", kEuc},
        {"HZ", "~{", "~}", kBytes}}},
      {"BIG5",
       {{"BIG5", kBytes}, {"CP950", kBytes}, {"BIG5-HKSCS", kBytes}},
       {{"windows-950-2000", "", "", kBytes}, {"ibm-1375_P100-2008", "", "", kBytes}}},
  };
  return f;
}

// The JOHAB code of a KS X 1001 code: Hangul syllables by the arithmetic of their jamo,
// everything else by the standard's rule for the rows of symbols and hanja (rows 0x21-0x2C,
// 0x4A-0x7D; the modern jamo of row 0x24 go to the Hangul area).
std::string johab(unsigned code) {
  const char32_t c = ksx1001_decode(static_cast<uint16_t>(code));
  if (c >= 0xAC00 && c <= 0xD7A3) {
    static const unsigned medial[21] = {3,  4,  5,  6,  7,  10, 11, 12, 13, 14, 15,
                                        18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
    const unsigned s = c - 0xAC00, i = s / 588, m = s / 28 % 21, f = s % 28;
    const unsigned j = 0x8000 | (i + 2) << 10 | medial[m] << 5 | (f == 0 ? 1 : f <= 16 ? f + 1 : f + 2);
    return {static_cast<char>(j >> 8), static_cast<char>(j)};
  }
  const unsigned c1 = code >> 8, c2 = code & 0xFF;
  if ((c1 >= 0x21 && c1 <= 0x2C && (c1 != 0x24 || c2 >= 0x54)) || (c1 >= 0x4A && c1 <= 0x7D)) {
    const bool first = c1 <= 0x2C ? (c1 & 1) != 0 : (c1 & 1) == 0;
    const unsigned lead = c1 <= 0x2C ? (c1 + 0x191) >> 1 : (c1 + 0x176) >> 1;
    const unsigned trail = first ? c2 + (c2 <= 0x6E ? 0x10 : 0x22) : c2 + 0x80;
    return {static_cast<char>(lead), static_cast<char>(trail)};
  }
  return "";  // the compatibility jamo: JOHAB writes them in the Hangul area, by its table
}

std::string bytes(unsigned code, Form form) {
  const auto b1 = static_cast<unsigned char>(code >> 8), b2 = static_cast<unsigned char>(code);
  switch (form) {
    case kSjis: {
      unsigned s1 = ((b1 - 0x21u) >> 1) + 0x81;
      if (s1 > 0x9F) s1 += 0x40;
      const unsigned s2 = (b1 & 1) ? b2 + 0x1Fu + (b2 >= 0x60) : b2 + 0x7Eu;
      return {static_cast<char>(s1), static_cast<char>(s2)};
    }
    case kEuc:
      return {static_cast<char>(b1 | 0x80), static_cast<char>(b2 | 0x80)};
    case kSjisSingle:
      return std::string(1, static_cast<char>(b2));
    case kEuc8E:
      return {'\x8E', static_cast<char>(b2)};
    case kJohab:
      return johab(code);
    case kBytes:
      break;
  }
  return {static_cast<char>(b1), static_cast<char>(b2)};
}

// IN converted whole by CD, or "!" when the conversion fails.
std::string convert(iconv_t cd, const std::string& in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[64];
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf;
  size_t ol = sizeof buf;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return "!";
  if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return "!";
  return std::string(buf, op);
}

// The one character IN decodes to with ICU converter NAME, or 0.
char32_t icu_decode(UConverter* cnv, const std::string& in) {
  ucnv_resetToUnicode(cnv);
  UChar units[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(cnv, units, 8, in.data(), static_cast<int32_t>(in.size()), &err);
  if (U_FAILURE(err) || n < 1 || n > 2) return 0;
  if (n == 1) return U16_IS_SURROGATE(units[0]) ? 0 : units[0];
  return U16_IS_LEAD(units[0]) && U16_IS_TRAIL(units[1]) ? U16_GET_SUPPLEMENTARY(units[0], units[1])
                                                          : 0;
}

// Python's characters per family and code.
std::map<std::string, std::map<unsigned, std::set<char32_t>>> python_characters() {
  std::map<std::string, std::map<unsigned, std::set<char32_t>>> refs;
  const std::string cmd = std::string("python3 ") + TEST_SOURCE_DIR + "/lib_cjk/family_ref.py";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return refs;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    char fam[16];
    unsigned code;
    int used = 0;
    if (std::sscanf(line, "%15s %x%n", fam, &code, &used) != 2) continue;
    auto& chars = refs[fam][code];
    const char* s = line + used;
    unsigned c;
    int n = 0;
    while (std::sscanf(s, "%x%n", &c, &n) == 1) {
      chars.insert(c);
      s += n;
    }
  }
  if (pclose(p) != 0) refs.clear();
  return refs;
}

uint32_t number(const std::string& bytes) {
  uint32_t v = 0;
  for (unsigned char b : bytes) v = v << 8 | b;
  return v;
}

// A family's shared set: each code that every member decodes, to one character for all, and
// none reads one way only (a strict member's read of its vendor's codes).
std::map<unsigned, char32_t> shared_set(const Family& f) {
  std::vector<unsigned> codes;
  const std::string name = f.name;
  if (name == "JIS0201") {
    for (unsigned k = 0xA1; k <= 0xDF; ++k) codes.push_back(k);
  } else if (name == "BIG5") {
    for (unsigned l = 0x81; l <= 0xFE; ++l)
      for (unsigned t = 0x40; t <= 0xFE; ++t) codes.push_back(l << 8 | t);
  } else {
    for (unsigned b1 = 0x21; b1 <= 0x7E; ++b1)
      for (unsigned b2 = 0x21; b2 <= 0x7E; ++b2) codes.push_back(b1 << 8 | b2);
  }
  std::vector<iconv_t> decoders;
  for (const Member& m : f.members) decoders.push_back(iconv_open("UCS-4-INTERNAL", m.name));
  std::map<unsigned, char32_t> set;
  for (unsigned code : codes) {
    std::string first;
    bool all = true;
    for (size_t i = 0; i < f.members.size() && all; ++i) {
      const std::string b = bytes(code, f.members[i].form);
      if (b.empty()) continue;  // a code this test does not compute for this member
      if (versyn::cjk_reads_one_way(*versyn::find_encoding(f.members[i].name), number(b)))
        all = false;
      const std::string c = convert(decoders[i], b);
      if (c.size() != 4 || (i > 0 && c != first)) all = false;
      if (i == 0) first = c;
    }
    if (all) {
      uint32_t u;
      std::memcpy(&u, first.data(), 4);
      set[code] = u;
    }
  }
  for (iconv_t cd : decoders) iconv_close(cd);
  return set;
}

// Codes of a shared set that go to another code of it: a second code for one character.
struct Duplicate {
  const char* family;
  unsigned code, written;
  const char* reason;
};
const Duplicate kDuplicates[] = {
    {"BIG5", 0xA2CC, 0xA451, "U+5341 twice in Big5; CP950 writes the second"},
    {"BIG5", 0xA2CE, 0xA4CA, "U+5345 twice in Big5; CP950 writes the second"},
};

TEST(Families, EveryCodeGoesToEachMemberAndBack) {
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    const auto set = shared_set(f);
    EXPECT_GT(set.size(), std::string(f.name) == "JIS0201" ? 60u : 6000u);
    int wrong = 0;
    for (const Member& a : f.members)
      for (const Member& b : f.members) {
        if (&a == &b) continue;
        iconv_t there = iconv_open(b.name, a.name), back = iconv_open(a.name, b.name);
        ASSERT_NE(there, reinterpret_cast<iconv_t>(-1));
        for (const auto& [code, c] : set) {
          unsigned want = code;
          for (const Duplicate& d : kDuplicates)
            if (f.name == std::string(d.family) && d.code == code) want = d.written;
          const std::string in = bytes(code, a.form);
          if (in.empty() || bytes(want, b.form).empty()) continue;
          const std::string mid = convert(there, in), out = convert(back, mid);
          if ((mid != bytes(want, b.form) || out != bytes(want, a.form)) && wrong++ < 10)
            ADD_FAILURE() << a.name << " " << hex(in) << " -> " << b.name << " " << hex(mid)
                          << " -> " << hex(out);
        }
        iconv_close(there);
        iconv_close(back);
      }
  }
}

TEST(Families, EveryVendorsCharacterIsWrittenByEveryMember) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const auto python = python_characters();
  ASSERT_FALSE(python.empty());
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    const auto set = shared_set(f);
    std::set<char32_t> family_chars;
    for (const auto& [code, c] : set) family_chars.insert(c);
    std::vector<UConverter*> icu;
    for (const VendorTable& v : f.icu) {
      UErrorCode err = U_ZERO_ERROR;
      UConverter* cnv = ucnv_open(v.icu, &err);
      ASSERT_TRUE(U_SUCCESS(err)) << v.icu;
      ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      ucnv_setFallback(cnv, false);
      icu.push_back(cnv);
    }
    std::vector<iconv_t> encoders, decoders;
    for (const Member& m : f.members) {
      encoders.push_back(iconv_open(m.name, "UCS-4-INTERNAL"));
      decoders.push_back(iconv_open("UCS-4-INTERNAL", m.name));
    }
    const auto pit = python.find(f.name);
    int wrong = 0, others = 0;
    for (const auto& [code, ours] : set) {
      std::set<char32_t> chars;
      if (pit != python.end() && pit->second.count(code)) chars = pit->second.at(code);
      for (size_t i = 0; i < icu.size(); ++i) {
        const VendorTable& v = f.icu[i];
        if (const char32_t c = icu_decode(icu[i], v.prefix + bytes(code, v.form) + v.suffix))
          chars.insert(c);
      }
      for (char32_t c : chars) {
        // The family's character for another code is written there.
        if (c == ours || c < 0x80 || family_chars.count(c)) continue;
        ++others;
        for (size_t m = 0; m < f.members.size(); ++m) {
          if (bytes(code, f.members[m].form).empty()) continue;
          const std::string got = convert(encoders[m], machine32(c));
          if (got == bytes(code, f.members[m].form)) continue;
          // A character that a member has a code of its own for (a vendor extra) goes there.
          if (got != "!" && convert(decoders[m], got) == machine32(c)) continue;
          if (wrong++ < 10) {
            ADD_FAILURE() << f.members[m].name << ": U+" << std::hex << static_cast<uint32_t>(c)
                          << " (read for " << code << ") written as " << hex(got);
          }
        }
      }
    }
    if (std::string(f.name) != "JIS0201") {
      EXPECT_GT(others, 0) << "no vendor differs at all";
    }
    for (UConverter* c : icu) ucnv_close(c);
    for (iconv_t cd : encoders) iconv_close(cd);
    for (iconv_t cd : decoders) iconv_close(cd);
  }
}

}  // namespace

namespace {

// Where JIS X 0213 has two codes for what JIS X 0208's members have one (Microsoft's reading
// of 1-1-33 and JIS X 0213's own code for it), each code goes to the one that reads as its
// character, and back.
TEST(Families, Jisx0213AndTheJapaneseFamily) {
  struct Case {
    const char* from;
    const char* to;
    const char* in;
    const char* out;  // and, converted back, BACK
    const char* back;
  };
  const Case cases[] = {
      // EUC-JP's U+FF5E, U+2225, U+FF0D: JIS X 0213's own codes for them.
      {"EUC-JP", "EUC-JISX0213", "\xA1\xC1", "\xA2\xB2", "\xA1\xC1"},
      {"EUC-JP", "EUC-JISX0213", "\xA1\xC2", "\xA2\xD4", "\xA1\xC2"},
      {"EUC-JP", "EUC-JISX0213", "\xA1\xDD", "\xA2\xB1", "\xA1\xDD"},
      // U+FFE0, U+FFE1, U+FFE2: one way to the same codes, which read as U+00A2, ...
      {"EUC-JP", "EUC-JISX0213", "\xA1\xF1\xA1\xF2\xA2\xCC", "\xA1\xF1\xA1\xF2\xA2\xCC",
       "\xA1\xF1\xA1\xF2\xA2\xCC"},
      {"CP932", "SHIFT_JISX0213", "\x81\x60\x81\x61\x81\x7C", "\x81\xB0\x81\xD2\x81\xAF",
       "\x81\x60\x81\x61\x81\x7C"},
      // JIS X 0213's U+301C, U+2016, U+2212: EUC-JP's one code, which reads back as the other.
      {"EUC-JISX0213", "EUC-JP", "\xA1\xC1\xA1\xC2\xA1\xDD", "\xA1\xC1\xA1\xC2\xA1\xDD",
       "\xA2\xB2\xA2\xD4\xA2\xB1"},
      {"SHIFT_JISX0213", "SHIFT_JIS", "\x81\x60\x81\xB0", "\x81\x60\x81\x60", "\x81\xB0\x81\xB0"},
      // In ISO-2022, 1-2-18 is TILDE: U+FF5E goes to 1-1-33 there.
      {"EUC-JP", "ISO-2022-JP-3", "\xA1\xC1\xA1\xC2", "\x1b$B!A\x1b$(O\"T\x1b(B", "\xA1\xC1\xA1\xC2"},
      {"EUC-JISX0213", "ISO-2022-JP-2004", "\xA2\xB2", "\x1b$B!A\x1b(B", "\xA1\xC1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to + " " + hex(c.in));
    iconv_t there = iconv_open(c.to, c.from), back = iconv_open(c.from, c.to);
    ASSERT_NE(there, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(back, reinterpret_cast<iconv_t>(-1));
    const std::string out = convert(there, c.in);
    EXPECT_EQ(hex(out), hex(c.out));
    EXPECT_EQ(hex(convert(back, out)), hex(c.back));
    iconv_close(there);
    iconv_close(back);
  }
}

}  // namespace
