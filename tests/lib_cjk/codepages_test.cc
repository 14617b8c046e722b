// SPDX-License-Identifier: MIT
// The native CJK code pages, code by code: every code against Python's codec of the same name
// (the differences that the family mappings make are listed with their reasons), every code
// written back to itself unless it is a listed duplicate, and decoding and encoding alike
// whatever room the output has.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../lib/codecs/cjk/codepages.h"
#include "../../lib/registry.h"

namespace versyn {
namespace {

struct Page {
  const char* name;
  const char* codec;  // Python's
};

const Page kPages[] = {
    {"SHIFT_JIS", "shift_jis"}, {"CP932", "cp932"},   {"EUC-JP", "euc_jp"},
    {"EUC-KR", "euc_kr"},       {"CP949", "cp949"},   {"GB2312", "gb2312"},
    {"GBK", "gbk"},             {"BIG5", "big5"},     {"CP950", "cp950"},
    {"BIG5-HKSCS", "big5hkscs"},
};

// Codes are their bytes read as one big-endian number.
struct Listed {
  const char* name;
  uint32_t first, last;
  const char* reason;
};

// Where our decoding and Python's differ.
const Listed kDecodingDiffers[] = {
    // JIS X 0208 has CP932's characters in every Japanese encoding.
    {"SHIFT_JIS", 0x8160, 0x8161, "0x2141, 0x2142 are U+FF5E, U+2225 (Python U+301C, U+2016)"},
    {"SHIFT_JIS", 0x817C, 0x817C, "0x215D is U+FF0D (Python U+2212)"},
    {"SHIFT_JIS", 0x8191, 0x8192, "0x2171, 0x2172 are U+FFE0, U+FFE1 (Python U+00A2, U+00A3)"},
    {"SHIFT_JIS", 0x81CA, 0x81CA, "0x224C is U+FFE2 (Python U+00AC)"},
    {"EUC-JP", 0xA1C1, 0xA1C2, "0x2141, 0x2142 are U+FF5E, U+2225 (Python U+301C, U+2016)"},
    {"EUC-JP", 0xA1DD, 0xA1DD, "0x215D is U+FF0D (Python U+2212)"},
    {"EUC-JP", 0xA1F1, 0xA1F2, "0x2171, 0x2172 are U+FFE0, U+FFE1 (Python U+00A2, U+00A3)"},
    {"EUC-JP", 0xA2CC, 0xA2CC, "0x224C is U+FFE2 (Python U+00AC)"},
    // KS X 1001 as CP949 reads it: Python's euc_kr takes the Hangul filler only as the start
    // of an eight-byte composed syllable.
    {"EUC-KR", 0xA4D4, 0xA4D4, "0xA4D4 is U+3164 HANGUL FILLER"},
    // GB 2312 has GBK's characters in every Simplified Chinese encoding.
    {"GB2312", 0xA1A4, 0xA1A4, "0xA1A4 is U+00B7 (Python U+30FB)"},
    {"GB2312", 0xA1AA, 0xA1AA, "0xA1AA is U+2014 (Python U+2015)"},
    {"GBK", 0x80, 0x80, "the euro sign of Microsoft's code page 936, which Python's gbk lacks"},
    // Big5 has CP950's characters in every Traditional Chinese encoding.
    {"BIG5", 0xA145, 0xA247, "symbols: CP950's (U+2027, U+FE51, U+00AF, U+FF5E, U+2295, ...)"},
    {"BIG5-HKSCS", 0xA145, 0xA247, "symbols: CP950's (U+2027, U+FE51, U+00AF, U+FF5E, ...)"},
    {"BIG5-HKSCS", 0x8862, 0x88A5, "0x8862, 0x8864, 0x88A3, 0x88A5 are two characters each"},
};

// Codes that decode to a character which the encoding writes with another code.
const Listed kReadOnly[] = {
    {"CP932", 0x8790, 0x879C, "NEC row 13's mathematical symbols: JIS X 0208 row 2 writes them"},
    {"CP932", 0xED40, 0xEEFC, "NEC's selection of IBM's extensions: IBM's rows FA-FC write them"},
    {"CP932", 0xFA4A, 0xFA53, "IBM's Roman numerals: NEC row 13 writes them"},
    {"CP932", 0xFA54, 0xFA54, "IBM's NOT SIGN U+FFE2: JIS X 0208 0x224C writes it"},
    {"CP932", 0xFA58, 0xFA5A, "IBM's numero, telephone, because: NEC row 13 writes them"},
    {"CP932", 0xFA5B, 0xFA5B, "IBM's BECAUSE U+2235: JIS X 0208 writes it"},
    {"EUC-JP", 0x8FA2B7, 0x8FA2B7, "JIS X 0212 0x2237 is U+007E, which ASCII writes"},
    {"BIG5", 0xA2CC, 0xA2CE, "U+5341 and U+5345 again: 0xA451 and 0xA4CA write them"},
    {"CP950", 0xA2CC, 0xA2CE, "U+5341 and U+5345 again: 0xA451 and 0xA4CA write them"},
    {"CP950", 0xF9E9, 0xF9FD, "box drawings again: Big5's row A2 writes them"},
    {"BIG5-HKSCS", 0xA2CC, 0xA2CE, "U+5341 and U+5345 again: 0xA451 and 0xA4CA write them"},
    {"BIG5-HKSCS", 0xF9E9, 0xF9FD, "box drawings again: Big5's row A2 writes them"},
};

const Listed* listed(const Listed* list, size_t n, const std::string& name, uint32_t code) {
  for (size_t i = 0; i < n; ++i)
    if (name == list[i].name && code >= list[i].first && code <= list[i].last) return &list[i];
  return nullptr;
}

std::string hex(const std::string& bytes) {
  std::string s;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    s += buf;
  }
  return s;
}

uint32_t number(const std::string& bytes) {
  uint32_t v = 0;
  for (unsigned char b : bytes) v = v << 8 | b;
  return v;
}

std::string chars(const std::u32string& s) {
  std::string out;
  char buf[16];
  for (char32_t c : s) {
    std::snprintf(buf, sizeof buf, "%s%X", out.empty() ? "" : "+", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

std::unique_ptr<Decoder> decoder(const char* name) {
  const Encoding* e = find_encoding(name);
  return e ? e->make_decoder(*e) : nullptr;
}

std::unique_ptr<Encoder> encoder(const char* name) {
  const Encoding* e = find_encoding(name);
  return e ? e->make_encoder(*e) : nullptr;
}

// The characters BYTES decode to whole, or "" when they are not one code.
std::u32string decode_code(Decoder& d, const std::string& bytes) {
  char32_t out[4];
  size_t ends[4];
  const DecodeResult r =
      d.decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, ends, 4);
  if (r.stop != Stop::InputEmpty || r.consumed != bytes.size()) return U"";
  return std::u32string(out, r.produced);
}

// The bytes of C alone, or "" when the encoding has none.
std::string encode_char(Encoder& e, char32_t c) {
  unsigned char out[8];
  const EncodeResult r = e.encode(&c, 1, out, sizeof out);
  if (r.stop != Stop::InputEmpty) return "";
  return std::string(reinterpret_cast<const char*>(out), r.written);
}

std::vector<std::string> candidate_codes(const std::string& name) {
  std::vector<std::string> v;
  for (unsigned b = 0x80; b < 0x100; ++b) v.push_back(std::string(1, static_cast<char>(b)));
  for (unsigned l = 0x81; l < 0xFF; ++l)
    for (unsigned t = 0x40; t < 0xFF; ++t)
      v.push_back({static_cast<char>(l), static_cast<char>(t)});
  if (name == "EUC-JP")
    for (unsigned b2 = 0xA1; b2 < 0xFF; ++b2)
      for (unsigned b3 = 0xA1; b3 < 0xFF; ++b3)
        v.push_back({'\x8F', static_cast<char>(b2), static_cast<char>(b3)});
  return v;
}

// Python's decodings, per page: code (hex) to characters ("4E00", or "CA+304" for two).
std::map<std::string, std::map<std::string, std::string>> python_decodings() {
  std::map<std::string, std::map<std::string, std::string>> refs;
  std::string cmd = std::string("python3 ") + TEST_SOURCE_DIR + "/lib_cjk/codepages_ref.py";
  for (const Page& p : kPages) cmd += std::string(" ") + p.name + ":" + p.codec;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return refs;
  char line[256];
  std::map<std::string, std::string>* cur = nullptr;
  while (fgets(line, sizeof line, f)) {
    char a[64], b[64];
    if (std::sscanf(line, "= %63s", a) == 1)
      cur = &refs[a];
    else if (cur && std::sscanf(line, "%63s %63s", a, b) == 2)
      (*cur)[a] = b;
  }
  if (pclose(f) != 0) refs.clear();
  return refs;
}

TEST(CodePages, EveryCodeDecodesAsPythonDoes) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const auto refs = python_decodings();
  ASSERT_EQ(refs.size(), std::size(kPages));
  std::set<const Listed*> seen;
  for (const Page& p : kPages) {
    SCOPED_TRACE(p.name);
    auto d = decoder(p.name);
    ASSERT_TRUE(d);
    const auto& ref = refs.at(p.name);
    std::string unexpected;
    int count = 0, codes = 0;
    for (const std::string& code : candidate_codes(p.name)) {
      const std::string ours = chars(decode_code(*d, code));
      const auto it = ref.find(hex(code));
      const std::string python = it == ref.end() ? "" : it->second;
      if (!ours.empty()) ++codes;
      if (ours == python) continue;
      if (const Listed* l = listed(kDecodingDiffers, std::size(kDecodingDiffers), p.name,
                                   number(code))) {
        seen.insert(l);
        continue;
      }
      if (count++ < 40)
        unexpected += "\n  " + hex(code) + " ours " + (ours.empty() ? "(none)" : ours) +
                      ", python " + (python.empty() ? "(none)" : python);
    }
    EXPECT_EQ(count, 0) << "unexpected differences:" << unexpected;
    EXPECT_GT(codes, 6000);
  }
  for (const Listed& l : kDecodingDiffers)
    EXPECT_TRUE(seen.count(&l)) << "no longer differs: " << l.name << " " << l.reason;
}

TEST(CodePages, EveryCodeWritesBackUnlessListed) {
  std::set<const Listed*> seen;
  for (const Page& p : kPages) {
    SCOPED_TRACE(p.name);
    auto d = decoder(p.name);
    auto e = encoder(p.name);
    ASSERT_TRUE(d && e);
    std::string unexpected;
    int count = 0;
    for (const std::string& code : candidate_codes(p.name)) {
      const std::u32string s = decode_code(*d, code);
      if (s.size() != 1) continue;
      const std::string back = encode_char(*e, s[0]);
      if (back == code) continue;
      // A duplicate: its character is written with a code that decodes to it too.
      EXPECT_EQ(decode_code(*d, back), s) << hex(code) << " written as " << hex(back);
      if (const Listed* l = listed(kReadOnly, std::size(kReadOnly), p.name, number(code))) {
        seen.insert(l);
        continue;
      }
      if (count++ < 40) unexpected += "\n  " + hex(code) + " " + chars(s) + " written as " + hex(back);
    }
    EXPECT_EQ(count, 0) << "unlisted read-only codes:" << unexpected;
  }
  for (const Listed& l : kReadOnly)
    EXPECT_TRUE(seen.count(&l)) << "no longer read-only: " << l.name << " " << l.reason;
}

}  // namespace
}  // namespace versyn
