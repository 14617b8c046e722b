// SPDX-License-Identifier: MIT
// The strict code pages read their vendor superset's further codes one way: over every code,
// a strict code page reads its own set as before, reads each code of the superset's extension
// that its set leaves unassigned as the superset reads it (and lists it as read one way), and
// rejects everything else as the superset rejects it; its encoder never writes a code it reads
// one way.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../lib/codecs/cjk/charsets.h"
#include "../../lib/codecs/cjk/codepages.h"
#include "../../lib/codecs/cjk/tables.h"
#include "../../lib/registry.h"
#include "text.h"

namespace versyn {
namespace {

using testing_support::hex;

// The 94x94 code of a Shift_JIS code of JIS X 0208's rows, or 0.
unsigned jis_of_sjis(unsigned s) {
  const unsigned s1 = s >> 8, s2 = s & 0xFF;
  if (s1 < 0x81 || s1 > 0xEF || (s1 > 0x9F && s1 < 0xE0)) return 0;
  if (s2 < 0x40 || s2 == 0x7F || s2 > 0xFC) return 0;
  const unsigned pair = s1 - (s1 >= 0xE0 ? 0xC1 : 0x81);
  if (s2 >= 0x9F) return (0x22 + 2 * pair) << 8 | (s2 - 0x7E);
  return (0x21 + 2 * pair) << 8 | (s2 - 0x1F - (s2 >= 0x80));
}

unsigned sjis_of_jis(unsigned code) {
  const unsigned b1 = code >> 8, b2 = code & 0xFF;
  unsigned s1 = ((b1 - 0x21) >> 1) + 0x81;
  if (s1 > 0x9F) s1 += 0x40;
  return s1 << 8 | ((b1 & 1) ? b2 + 0x1F + (b2 >= 0x60) : b2 + 0x7E);
}

bool in_big5_set(unsigned code) {
  const unsigned l = code >> 8, t = code & 0xFF;
  if (l < 0xA1 || l >= 0xA1 + cjk::kBig5Leads) return false;
  if (t >= 0x40 && t <= 0x7E) return cjk::kBig5[(l - 0xA1) * cjk::kBig5Trails + (t - 0x40)] != 0;
  if (t >= 0xA1 && t <= 0xFE)
    return cjk::kBig5[(l - 0xA1) * cjk::kBig5Trails + 0x3F + (t - 0xA1)] != 0;
  return false;
}

// A strict code page: its own set (two-byte codes), and for a code outside it, the superset
// code page that reads it and that code page's bytes for it (0: none reads it).
struct Strict {
  const char* name;
  bool (*own)(unsigned code);
  // The superset's (name, code) for CODE in the extension read one way, or a null name.
  std::pair<const char*, unsigned> (*superset)(unsigned code);
};

bool lead_in(unsigned code, std::initializer_list<unsigned> leads) {
  for (unsigned l : leads)
    if (code >> 8 == l) return true;
  return false;
}

const Strict kStrict[] = {
    {"SHIFT_JIS",
     [](unsigned c) { return jis_of_sjis(c) && cjk::jisx0208_decode(jis_of_sjis(c)); },
     // NEC row 13, NEC's selection of IBM's extensions, IBM's extensions; not the user area.
     [](unsigned c) -> std::pair<const char*, unsigned> {
       if (lead_in(c, {0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC})) return {"CP932", c};
       return {nullptr, 0};
     }},
    {"EUC-JP",
     [](unsigned c) {
       if (c >> 8 == 0x8E) return (c & 0xFF) >= 0xA1 && (c & 0xFF) <= 0xDF;  // JIS X 0201 kana
       return (c & 0x8080) == 0x8080 && cjk::jisx0208_decode(c & 0x7F7F) != 0;
     },
     // Rows 13 and 89-92, read as CP932 reads the same JIS code.
     [](unsigned c) -> std::pair<const char*, unsigned> {
       const unsigned row = (c >> 8) - 0xA0;
       if ((c & 0xFF) < 0xA1 || (c & 0xFF) > 0xFE) return {nullptr, 0};
       if (row == 13 || (row >= 89 && row <= 92)) return {"CP932", sjis_of_jis(c & 0x7F7F)};
       return {nullptr, 0};
     }},
    {"EUC-KR",
     [](unsigned c) { return (c & 0x8080) == 0x8080 && cjk::ksx1001_decode(c & 0x7F7F) != 0; },
     [](unsigned c) -> std::pair<const char*, unsigned> { return {"CP949", c}; }},
    {"GB2312",
     [](unsigned c) { return (c & 0x8080) == 0x8080 && cjk::gb2312_decode(c & 0x7F7F) != 0; },
     [](unsigned c) -> std::pair<const char*, unsigned> { return {"GBK", c}; }},
    // CP950 first; BIG5-HKSCS where CP950 has nothing (told apart in the test).
    {"BIG5", in_big5_set,
     [](unsigned c) -> std::pair<const char*, unsigned> { return {"CP950", c}; }},
};

std::unique_ptr<Decoder> decoder(const char* name) {
  const Encoding* e = find_encoding(name);
  return e ? e->make_decoder(*e) : nullptr;
}

std::unique_ptr<Encoder> encoder(const char* name) {
  const Encoding* e = find_encoding(name);
  return e ? e->make_encoder(*e) : nullptr;
}

std::string bytes_of(unsigned code) {
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

struct Read {
  Stop stop;
  size_t consumed, bad_len;
  std::u32string chars;
  bool one_code;  // everything read ends at the input's end: one code gave it
  bool operator==(const Read&) const = default;
};

Read decode(Decoder& d, const std::string& in) {
  char32_t out[8];
  size_t ends[8];
  d.reset();
  const DecodeResult r =
      d.decode(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out, ends, 8);
  bool one = r.produced > 0;
  for (size_t i = 0; i < r.produced; ++i) one = one && ends[i] == in.size();
  return {r.stop, r.consumed, r.bad_len, std::u32string(out, r.produced), one};
}

// The bytes of TEXT, or "" when the encoder refuses some of it.
std::string encode(Encoder& e, const std::u32string& text) {
  unsigned char out[32];
  e.reset();
  const EncodeResult r = e.encode(text.data(), text.size(), out, sizeof out);
  size_t end = 0;
  if (r.stop != Stop::InputEmpty || !e.finish(out + r.written, sizeof out - r.written, &end))
    return "";
  return std::string(reinterpret_cast<const char*>(out), r.written + end);
}

std::string chars(const std::u32string& s) {
  std::string out;
  char buf[16];
  for (char32_t c : s) {
    std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += buf;
  }
  return out.empty() ? "(nothing)" : out;
}

// Whether BYTES are one code of S's own set: an ASCII byte, a JIS X 0201 kana (SHIFT_JIS), a
// JIS X 0212 code (EUC-JP), a two-byte code of the set.
bool own_bytes(const Strict& s, const std::string& bytes) {
  const std::string name = s.name;
  auto at = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  if (bytes.size() == 1)
    return at(0) < 0x80 || (name == "SHIFT_JIS" && at(0) >= 0xA1 && at(0) <= 0xDF);
  if (bytes.size() == 2) return s.own(at(0) << 8 | at(1));
  return bytes.size() == 3 && name == "EUC-JP" && at(0) == 0x8F &&
         cjk::jisx0212_decode(static_cast<uint16_t>((at(1) << 8 | at(2)) & 0x7F7F)) != 0;
}

// Whether the family writes TEXT (one character) one way as BYTES, another vendor's
// character for that code of its set (GB2312 writes U+2015 as 0xA1AA, read as U+2014).
bool alternate(const Strict& s, const std::u32string& text, const std::string& bytes) {
  if (text.size() != 1 || bytes.size() != 2) return false;
  const std::string name = s.name;
  const unsigned code =
      static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]);
  const cjk::CjkPair* list = name == "EUC-KR" ? cjk::kKsc1001Alt
                             : name == "GB2312" ? cjk::kGb2312Alt
                             : name == "BIG5"   ? cjk::kBig5Alt
                                                : cjk::kJis0208Alt;
  for (const cjk::CjkPair* a = list; a->code; ++a) {
    const unsigned form = name == "SHIFT_JIS" ? sjis_of_jis(a->code)
                          : name == "BIG5"    ? a->code
                                              : a->code | 0x8080u;
    if (a->ch == text[0] && form == code) return true;
  }
  return false;
}

// Whether R read all N bytes as one code.
bool whole(const Read& r, size_t n) {
  return r.stop == Stop::InputEmpty && r.consumed == n && r.one_code;
}

TEST(OneWay, EveryVendorCodeReadsAsItsSupersetAndIsNeverWritten) {
  auto hkscs = decoder("BIG5-HKSCS");
  ASSERT_TRUE(hkscs);
  for (const Strict& s : kStrict) {
    SCOPED_TRACE(s.name);
    const Encoding* e = find_encoding(s.name);
    ASSERT_TRUE(e);
    auto d = decoder(s.name);
    auto enc = encoder(s.name);
    const std::vector<uint32_t>& listed = cjk_one_way_reads(*e);
    std::vector<uint32_t> found;
    int wrong = 0;
    auto fail = [&](const std::string& what) {
      if (wrong++ < 12) ADD_FAILURE() << what;
    };
    for (unsigned code = 0x8100; code <= 0xFEFE; ++code) {
      if ((code & 0xFF) < 0x40 || (code & 0xFF) == 0xFF) continue;
      const std::string in = bytes_of(code);
      const Read got = decode(*d, in);
      if (s.own(code)) {
        EXPECT_FALSE(cjk_reads_one_way(*e, code)) << hex(in) << " is of the set itself";
        continue;
      }
      // The superset's reading, as that code page reads its own bytes.
      auto [sup, sup_code] = s.superset(code);
      Read want{Stop::Malformed, 0, 0, U"", false};
      if (sup) {
        auto sd = decoder(sup);
        want = decode(*sd, bytes_of(sup_code));
        if (!whole(want, 2) && std::string(s.name) == "BIG5") want = decode(*hkscs, in);
      }
      if (!whole(want, 2)) {
        if (whole(got, 2))
          fail(hex(in) + " reads as " + chars(got.chars) + ", its superset has none");
        continue;
      }
      found.push_back(code);
      if (got != want) {
        fail(hex(in) + " reads as " + chars(got.chars) + ", its superset reads " +
             chars(want.chars));
        continue;
      }
      // Never written: the character is refused, or written as a code of the set itself.
      const std::string back = encode(*enc, got.chars);
      if (back.empty()) continue;
      const bool same = decode(*d, back).chars == got.chars;
      if (back == in || !own_bytes(s, back) || !(same || alternate(s, got.chars, back)))
        fail(hex(in) + " " + chars(got.chars) + " is written as " + hex(back));
    }
    EXPECT_EQ(wrong, 0);
    // The list says exactly which codes are read one way.
    EXPECT_EQ(found, listed);
    EXPECT_FALSE(found.empty());
  }
}

// Outside the codes of both, a strict code page takes its superset's lead and trail bytes: it
// rejects a pair of bytes as the superset does, stopping at the same byte with as many bad.
TEST(OneWay, BadBytesAsInTheSuperset) {
  const std::pair<const char*, const char*> pages[] = {
      {"SHIFT_JIS", "CP932"}, {"EUC-KR", "CP949"}, {"GB2312", "GBK"}, {"BIG5", "CP950"}};
  for (const auto& [strict, superset] : pages) {
    SCOPED_TRACE(strict);
    auto d = decoder(strict);
    auto sd = decoder(superset);
    int differ = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead)
      for (unsigned trail = 0; trail <= 0xFF; ++trail) {
        const std::string in = bytes_of(lead << 8 | trail);
        const Read want = decode(*sd, in), got = decode(*d, in);
        // (The superset's single bytes of its own, such as GBK's euro sign, aside.)
        if (whole(want, 2) || whole(decode(*sd, in.substr(0, 1)), 1) || got == want) continue;
        if (whole(got, 2) && std::string(strict) == "BIG5") continue;  // BIG5-HKSCS's code
        if (differ++ < 12)
          ADD_FAILURE() << hex(in) << ": stop " << static_cast<int>(got.stop) << " at "
                        << got.consumed << ", " << got.bad_len << " bad; " << superset << ": stop "
                        << static_cast<int>(want.stop) << " at " << want.consumed << ", "
                        << want.bad_len << " bad";
      }
    EXPECT_EQ(differ, 0);
  }
}

// The code pages that are not strict read nothing one way.
TEST(OneWay, OnlyTheStrictCodePagesList) {
  for (const char* name : {"CP932", "CP949", "GBK", "CP950", "BIG5-HKSCS", "JOHAB",
                           "EUC-JISX0213", "SHIFT_JISX0213", "UTF-8", "ISO-2022-JP", "GB18030"}) {
    const Encoding* e = find_encoding(name);
    ASSERT_TRUE(e) << name;
    EXPECT_TRUE(cjk_one_way_reads(*e).empty()) << name;
  }
}

}  // namespace
}  // namespace versyn
