// SPDX-License-Identifier: MIT
// Every multibyte decoder, native or ICU's, reads a lead byte that an ASCII byte does not
// complete as bad alone, and the ASCII byte after it as itself: every lead byte against every
// ASCII byte, and the longer forms' prefixes before an ASCII byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../lib/registry.h"

namespace versyn {
namespace {

const char* const kMultibyte[] = {
    "SHIFT_JIS", "CP932", "EUC-JP", "EUC-KR", "CP949",   "JOHAB", "GB2312",
    "GBK",       "BIG5",  "CP950",  "BIG5-HKSCS", "GB18030", "EUC-TW",
    // Not Mac OS Japanese, whose 0x5C is the yen sign.
    "EUC-JISX0213", "SHIFT_JISX0213", "KPS9566", "MACKOREAN", "MACCHINESESIMP",
    "MACCHINESETRAD",
};

// What the decoder makes of IN, as the engine drives it past bad bytes: "U+XXXX@end" per
// character and "bad N@pos" per bad sequence, or "incomplete@pos".
std::string decode_all(Decoder& d, const std::string& in) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  char32_t out[16];
  size_t ends[16];
  std::string log;
  char buf[48];
  size_t pos = 0;
  d.reset();
  while (pos < in.size()) {
    const DecodeResult r = d.decode(p + pos, in.size() - pos, out, ends, 16);
    for (size_t i = 0; i < r.produced; ++i) {
      std::snprintf(buf, sizeof buf, "U+%04X@%zu ", static_cast<unsigned>(out[i]), pos + ends[i]);
      log += buf;
    }
    pos += r.consumed;
    if (r.stop == Stop::Malformed) {
      std::snprintf(buf, sizeof buf, "bad %zu@%zu ", r.bad_len, pos);
      log += buf;
      d.skip_malformed();
      pos += r.bad_len;
    } else if (r.stop == Stop::Incomplete) {
      std::snprintf(buf, sizeof buf, "incomplete@%zu", pos);
      return log + buf;
    }
  }
  return log;
}

std::string ascii_at(unsigned a, size_t end) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "U+%04X@%zu ", a, end);
  return buf;
}

std::unique_ptr<Decoder> decoder(const char* name) {
  const Encoding* e = find_encoding(name);
  return e ? e->make_decoder(*e) : nullptr;
}

TEST(StrayBytes, LeadBeforeAnAsciiByteIsBadAlone) {
  for (const char* name : kMultibyte) {
    SCOPED_TRACE(name);
    auto d = decoder(name);
    ASSERT_TRUE(d);
    int wrong = 0;
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
      // What the lead is alone, before a byte that is never its trail: a character or bad.
      const std::string alone = decode_all(*d, std::string(1, static_cast<char>(lead)));
      const bool single = alone.rfind("U+", 0) == 0;
      for (unsigned a = 0; a < 0x80; ++a) {
        // A "!" after them, which no form takes as the third byte that GB18030's digits await.
        const std::string in = {static_cast<char>(lead), static_cast<char>(a), '!'};
        const std::string got = decode_all(*d, in);
        // One code of both bytes (a character, or two), or the lead (a character, else bad
        // alone) and then the ASCII byte as itself.
        const std::string tail = ascii_at('!', 3);
        const std::string head = got.substr(0, got.size() >= tail.size() ? got.size() - tail.size() : 0);
        bool one_code = !head.empty() && got.compare(head.size(), std::string::npos, tail) == 0;
        for (size_t at = 0; one_code && at < head.size(); at = head.find(' ', at) + 1)
          one_code = head.compare(at, 2, "U+") == 0 && head.compare(head.find('@', at), 3, "@2 ") == 0;
        if (one_code) continue;
        const std::string want = (single ? alone.substr(0, alone.find('@')) + "@1 " : "bad 1@0 ") +
                                 ascii_at(a, 2) + ascii_at('!', 3);
        if (got != want && wrong++ < 10)
          ADD_FAILURE() << std::hex << lead << " " << a << ": " << got << ", want " << want;
      }
    }
  }
}

// The prefixes of three- and four-byte forms, then an ASCII byte: the bad bytes end before the
// ASCII byte.
TEST(StrayBytes, LongerFormsStopBeforeTheAsciiByte) {
  struct Case {
    const char* name;
    std::string prefix;
  };
  std::vector<Case> cases;
  for (const char* euc : {"EUC-JP", "EUC-JISX0213"})
    for (unsigned b = 0xA1; b < 0xFF; ++b) cases.push_back({euc, {'\x8F', static_cast<char>(b)}});
  for (unsigned b = 0xA1; b <= 0xB0; ++b)
    cases.push_back({"EUC-TW", {'\x8E', static_cast<char>(b)}});
  for (unsigned b = 0xA1; b <= 0xB0; ++b)
    cases.push_back({"EUC-TW", {'\x8E', '\xA2', static_cast<char>(b)}});
  for (unsigned b = 0x81; b < 0xFF; b += 7)
    cases.push_back({"GB18030", {'\x81', '\x30', static_cast<char>(b)}});
  for (const Case& c : cases) {
    auto d = decoder(c.name);
    ASSERT_TRUE(d);
    for (unsigned a : {0x00u, 0x0Au, 0x30u, 0x41u, 0x7Eu}) {
      // After GB18030's "81 30 xx" a digit would end a four-byte form.
      if (a == 0x30 && std::string(c.name) == "GB18030") continue;
      const std::string in = c.prefix + static_cast<char>(a);
      const std::string got = decode_all(*d, in);
      // No bad sequence holds an ASCII byte after its first byte.
      size_t at = 0;
      while ((at = got.find("bad ", at)) != std::string::npos) {
        unsigned n, pos;
        ASSERT_EQ(std::sscanf(got.c_str() + at, "bad %u@%u", &n, &pos), 2);
        for (unsigned i = pos + 1; i < pos + n && i < in.size(); ++i)
          EXPECT_GE(static_cast<unsigned char>(in[i]), 0x80u) << c.name << ": " << got;
        ++at;
      }
      // The ASCII byte is itself unless a trail byte before it makes a character with it.
      if (got.find(ascii_at(a, in.size())) == std::string::npos) {
        EXPECT_NE(got.find("@" + std::to_string(in.size()) + " "), std::string::npos)
            << c.name << ": " << got;
      }
      EXPECT_EQ(got.find("incomplete"), std::string::npos) << got;
    }
  }
}

}  // namespace
}  // namespace versyn
