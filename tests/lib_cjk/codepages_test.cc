// SPDX-License-Identifier: MIT
// The native CJK code pages, code by code: every code written back to itself unless it is a
// listed duplicate or a strict code page's one-way read of its vendor's codes (one_way_test.cc;
// the codes against Python's codecs: lib_icu/crosscheck_test.cc).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../lib/codecs/cjk/charsets.h"
#include "../../lib/codecs/cjk/codepages.h"
#include "../../lib/registry.h"
#include "text.h"

namespace versyn {
namespace {

using testing_support::hex;

const char* const kPages[] = {"SHIFT_JIS", "CP932", "EUC-JP", "EUC-KR", "CP949",     "JOHAB",
                              "GB2312",    "GBK",   "GB18030", "BIG5",  "CP950",
                              "BIG5-HKSCS", "KPS9566"};

// Codes are their bytes read as one big-endian number.
struct Listed {
  // The name must equal one in kPages, and both ends of the range are included. One read-only code
  // within a range is enough to keep its entry in use, so a range may also span codes that write
  // back to themselves.
  const char* name;
  uint32_t first, last;
  const char* reason;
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
    {"JOHAB", 0x8441, 0x8441, "U+3000 as a jamo of fillers: the symbol 0xD931 writes it"},
    {"JOHAB", 0x8442, 0x845D, "initial consonants without medial: the final-less forms 0x8841.. "
                              "write them, as Python's johab does"},
    {"BIG5", 0xA2CC, 0xA2CE, "U+5341 and U+5345 again: 0xA451 and 0xA4CA write them"},
    {"CP950", 0xA2CC, 0xA2CE, "U+5341 and U+5345 again: 0xA451 and 0xA4CA write them"},
    {"CP950", 0xF9E9, 0xF9FD, "box drawings again: Big5's row A2 writes them"},
    {"BIG5-HKSCS", 0xA2CC, 0xA2CE, "U+5341 and U+5345 again: 0xA451 and 0xA4CA write them"},
    {"BIG5-HKSCS", 0xF9E9, 0xF9FD, "box drawings again: Big5's row A2 writes them"},
};

// Returns the address of the first matching entry in the list itself, which lets the caller use
// the pointer as the entry's identity.
const Listed* listed(const Listed* list, size_t n, const std::string& name, uint32_t code) {
  for (size_t i = 0; i < n; ++i)
    if (name == list[i].name && code >= list[i].first && code <= list[i].last) return &list[i];
  return nullptr;
}

// The bytes 8F A2 B7 become 0x8FA2B7, the form used in kReadOnly. Four bytes fit; the candidates
// have at most three.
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

// An unknown name gives a null pointer, which the tests catch with an assertion before using it.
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
  // An invalid or cut-off sequence gives "". Two bytes that are each a character of their own
  // still come back as two characters, so the caller has to check for a size of one.
  if (r.stop != Stop::InputEmpty || r.consumed != bytes.size()) return U"";
  return std::u32string(out, r.produced);
}

// The bytes of C alone (with what ends the text), or "" when the encoding has none.
std::string encode_char(Encoder& e, char32_t c) {
  unsigned char out[16];
  e.reset();
  const EncodeResult r = e.encode(&c, 1, out, sizeof out);
  // The closing bytes go straight after the encoded ones, in the space left over, so the result's
  // length is the sum of both counts.
  size_t end = 0;
  if (r.stop != Stop::InputEmpty || !e.finish(out + r.written, sizeof out - r.written, &end))
    return "";
  return std::string(reinterpret_cast<const char*>(out), r.written + end);
}

// Casts a net wider than any one page: 128 single bytes and 126 x 191 = 24066 pairs, plus 94 x 94
// = 8836 three-byte codes for EUC-JP. Sequences that a page does not know drop out when decoded.
// Single bytes below 0x80 are not tried.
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

TEST(CodePages, EveryCodeWritesBackUnlessListed) {
  std::set<const Listed*> seen;
  for (const char* name : kPages) {
    SCOPED_TRACE(name);
    auto d = decoder(name);
    auto e = encoder(name);
    ASSERT_TRUE(d && e);
    const Encoding& page = *find_encoding(name);
    std::string unexpected;
    int count = 0;
    for (const std::string& code : candidate_codes(name)) {
      const std::u32string s = decode_code(*d, code);
      if (s.size() != 1 || cjk_reads_one_way(page, number(code))) continue;
      const std::string back = encode_char(*e, s[0]);
      if (back == code) continue;
      // A duplicate: its character is written with a code that decodes to it too.
      EXPECT_EQ(decode_code(*d, back), s) << hex(code) << " written as " << hex(back);
      if (const Listed* l = listed(kReadOnly, std::size(kReadOnly), name, number(code))) {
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

// Whatever GB2312 writes is ASCII or a code of GB 2312's rows (GBK's further codes never).
TEST(CodePages, Gb2312WritesOnlyGb2312Codes) {
  auto e = encoder("GB2312");
  ASSERT_TRUE(e);
  int written = 0;
  // Characters that the encoding cannot write come back as "" and are passed over.
  for (char32_t c = 0x80; c < 0x30000; ++c) {
    const std::string b = encode_char(*e, c);
    if (b.empty()) continue;
    ++written;
    ASSERT_EQ(b.size(), 2u) << std::hex << static_cast<uint32_t>(c);
    // Clearing the high bits turns EUC bytes into a row and cell code: B0 A1 becomes 0x3021.
    const auto code = static_cast<uint16_t>((static_cast<unsigned char>(b[0]) << 8 |
                                             static_cast<unsigned char>(b[1])) & 0x7F7F);
    EXPECT_NE(cjk::gb2312_decode(code), 0u) << std::hex << static_cast<uint32_t>(c) << " " << hex(b);
    // The mask alone would let a GBK code through: B0 50 becomes 0x3050, which looks like a GB
    // 2312 code. Both bytes must therefore be at least 0xA1.
    EXPECT_GE(static_cast<unsigned char>(b[0]), 0xA1);
    EXPECT_GE(static_cast<unsigned char>(b[1]), 0xA1);
  }
  // Keeps the test from passing when the encoder writes little or nothing.
  EXPECT_GT(written, 7000);
}

}  // namespace
}  // namespace versyn
