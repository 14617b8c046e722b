// SPDX-License-Identifier: MIT
// GB18030, our own codec: every code against Python's gb18030 both ways; every byte sequence
// of one to four bytes, every scalar, and long texts, decoded and encoded exactly as ICU's
// converter (which this library converted GB18030 with before, through its adapter) does,
// stops and the length of bad sequences included (text cut at every byte: pieces_test.cc).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../lib/codecs/icu.h"
#include "../../lib/registry.h"

namespace versyn {
namespace {

const Encoding kIcuGb18030{"GB18030", make_icu_decoder, make_icu_encoder, "gb18030", nullptr};

const Encoding& ours() {
  const Encoding* e = find_encoding("GB18030");
  EXPECT_NE(e, nullptr);
  EXPECT_EQ(e->icu_name, nullptr) << "GB18030 is converted by ICU, not by its own codec";
  return *e;
}

std::string hex(const unsigned char* b, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", b[i]);
    s += buf;
  }
  return s;
}

// Everything one decode call says: the stop, what it consumed and produced, the length of a
// bad sequence, each scalar with its end.
std::string decoded(Decoder& d, const std::vector<unsigned char>& in, size_t cap = 8) {
  std::vector<char32_t> out(cap);
  std::vector<size_t> ends(cap);
  d.reset();
  const DecodeResult r = d.decode(in.data(), in.size(), out.data(), ends.data(), cap);
  std::string s = std::to_string(static_cast<int>(r.stop)) + " " + std::to_string(r.consumed) +
                  " " + std::to_string(r.produced) + " " + std::to_string(r.bad_len);
  char buf[32];
  for (size_t i = 0; i < r.produced; ++i) {
    std::snprintf(buf, sizeof buf, " %X@%zu", static_cast<unsigned>(out[i]), ends[i]);
    s += buf;
  }
  return s;
}

// The bytes of one encode call with room CAP, and its stop.
std::string encoded(Encoder& e, const std::u32string& in, size_t cap) {
  std::vector<unsigned char> out(cap + 1);
  e.reset();
  const EncodeResult r = e.encode(in.data(), in.size(), out.data(), cap);
  return std::to_string(static_cast<int>(r.stop)) + " " + std::to_string(r.consumed) + " " +
         hex(out.data(), r.written);
}

std::vector<unsigned char> four(unsigned pointer) {
  const unsigned char b4 = 0x30 + pointer % 10;
  pointer /= 10;
  const unsigned char b3 = 0x81 + pointer % 126;
  pointer /= 126;
  return {static_cast<unsigned char>(0x81 + pointer / 10),
          static_cast<unsigned char>(0x30 + pointer % 10), b3, b4};
}

// Every sequence of one or two bytes, every lead and digit with every third byte, every
// four-byte code, and leads of the BMP's, the gap's and the planes' codes with every fourth
// byte: alone (cut short or whole) and followed by more, as ICU's converter reads them.
TEST(Gb18030, DecodesEverySequenceAsIcusConverter) {
  auto d = ours().make_decoder(ours());
  auto icu = make_icu_decoder(kIcuGb18030);
  ASSERT_TRUE(d && icu);
  size_t differ = 0;
  auto check = [&](std::vector<unsigned char> in, const std::vector<unsigned char>& more) {
    for (int with_more = 0; with_more < 2; ++with_more) {
      if (with_more) in.insert(in.end(), more.begin(), more.end());
      const std::string a = decoded(*d, in), b = decoded(*icu, in);
      if (a != b && differ++ < 20)
        ADD_FAILURE() << hex(in.data(), in.size()) << ": ours " << a << ", ICU " << b;
    }
  };
  for (unsigned b = 0; b < 0x100; ++b) {
    check({static_cast<unsigned char>(b)}, {'A'});
    for (unsigned t = 0; t < 0x100; ++t)
      if (b >= 0x80) check({static_cast<unsigned char>(b), static_cast<unsigned char>(t)}, {'A'});
  }
  for (unsigned l = 0x81; l <= 0xFE; ++l)
    for (unsigned d2 = 0x30; d2 <= 0x39; ++d2)
      for (unsigned u = 0; u < 0x100; ++u)
        check({static_cast<unsigned char>(l), static_cast<unsigned char>(d2),
               static_cast<unsigned char>(u)},
              {'0', 'A'});
  for (unsigned p = 0; p < 126 * 10 * 126 * 10; ++p) check(four(p), {'A'});
  for (unsigned p : {0u, 39419u, 39420u, 188999u, 189000u, 1237575u, 1237576u, 1587599u})
    for (unsigned v = 0; v < 0x100; ++v) {
      std::vector<unsigned char> in = four(p);
      in[3] = static_cast<unsigned char>(v);
      check(in, {'A'});
    }
  EXPECT_EQ(differ, 0u);
}

// Long texts through both, with every room: ASCII runs, two- and four-byte codes, bad bytes.
TEST(Gb18030, DecodesTextsAsIcusConverter) {
  auto d = ours().make_decoder(ours());
  auto icu = make_icu_decoder(kIcuGb18030);
  ASSERT_TRUE(d && icu);
  std::vector<unsigned char> text;
  for (unsigned i = 0; i < 3000; ++i) {
    const unsigned k = i * 7919u;
    switch (i % 7) {
      case 0: text.insert(text.end(), {'a', 'b', ' '}); break;
      case 1: text.insert(text.end(), {static_cast<unsigned char>(0xB0 + k % 0x40),
                                       static_cast<unsigned char>(0xA1 + k % 0x5E)}); break;
      case 2: text.insert(text.end(), {static_cast<unsigned char>(0x81 + k % 0x7E),
                                       static_cast<unsigned char>(0x40 + k % 0x3F)}); break;
      case 3: { auto f = four(k % 39420); text.insert(text.end(), f.begin(), f.end()); break; }
      case 4: { auto f = four(189000 + k % 0x100000); text.insert(text.end(), f.begin(), f.end()); break; }
      case 5: for (int j = 0; j < 20; ++j) text.push_back(static_cast<unsigned char>('a' + j)); break;
      default: text.push_back(static_cast<unsigned char>(0xD6)); text.push_back(0xD0); break;
    }
  }
  for (size_t cap : {1, 2, 3, 7, 16, 100, 20000}) {
    SCOPED_TRACE(cap);
    EXPECT_EQ(decoded(*d, text, cap), decoded(*icu, text, cap));
  }
  // A bad sequence in the middle, of each kind: the stop falls where it starts.
  for (const std::vector<unsigned char>& bad :
       std::vector<std::vector<unsigned char>>{{0x80}, {0xFF}, {0x81, 0xFF}, {0x81, 0x30, 0x41},
                                               {0x84, 0x31, 0xA5, 0x30}, {0x81, 0x7F}}) {
    std::vector<unsigned char> in(text.begin(), text.begin() + 1001);
    in.insert(in.end(), bad.begin(), bad.end());
    in.insert(in.end(), text.begin(), text.begin() + 100);
    EXPECT_EQ(decoded(*d, in, 20000), decoded(*icu, in, 20000)) << hex(bad.data(), bad.size());
  }
}

// Every scalar alone, and all of them in a row with room for everything and with less.
TEST(Gb18030, EncodesEveryScalarAsIcusConverter) {
  auto e = ours().make_encoder(ours());
  auto icu = make_icu_encoder(kIcuGb18030);
  ASSERT_TRUE(e && icu);
  EXPECT_EQ(e->max_bytes_per_scalar(), 4u);
  size_t differ = 0;
  std::u32string all;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    all += c;
    const std::u32string one(1, c);
    for (size_t cap : {3, 4}) {
      const std::string a = encoded(*e, one, cap), b = encoded(*icu, one, cap);
      if (a != b && differ++ < 20)
        ADD_FAILURE() << std::hex << static_cast<unsigned>(c) << ": ours " << a << ", ICU " << b;
    }
  }
  EXPECT_EQ(differ, 0u);
  const std::string a = encoded(*e, all, all.size() * 4), b = encoded(*icu, all, all.size() * 4);
  EXPECT_TRUE(a == b);
  // Room for part of the text: both stop before the same scalar.
  for (size_t cap : {1001, 50001, 70003, 250002}) {
    const std::u32string part = all.substr(60000 + cap % 1000);
    EXPECT_EQ(encoded(*e, part, cap), encoded(*icu, part, cap)) << cap;
  }
}

// Two codes read otherwise than Python reads them: its codec has the 2000 edition's, where
// ICU's converter, and we, have the 2005 edition's.
struct Known {
  const char* bytes;
  char32_t ours, python;
};
const Known kKnown[] = {{"A8BC", 0x1E3F, 0xE7C7}, {"8135F437", 0xE7C7, 0x1E3F}};

TEST(Gb18030, EveryCodeBothWaysAsPython) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string cmd = std::string("python3 ") + TEST_SOURCE_DIR + "/lib_cjk/gb18030_ref.py";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  auto d = ours().make_decoder(ours());
  auto e = ours().make_encoder(ours());
  size_t lines = 0, differ = 0, known = 0;
  char bytes_hex[16], char_hex[16];
  while (std::fscanf(p, "%15s %15s", bytes_hex, char_hex) == 2) {
    ++lines;
    std::vector<unsigned char> bytes;
    for (size_t i = 0; bytes_hex[i] && bytes_hex[i + 1]; i += 2)
      bytes.push_back(static_cast<unsigned char>(std::stoul(std::string(bytes_hex + i, 2), nullptr, 16)));
    const bool none = std::string(char_hex) == "-";
    char32_t python = none ? 0 : static_cast<char32_t>(std::stoul(char_hex, nullptr, 16));
    for (const Known& k : kKnown)
      if (k.bytes == std::string(bytes_hex)) {
        EXPECT_EQ(python, k.python) << bytes_hex;
        python = k.ours;
        ++known;
      }
    char want[32];
    std::snprintf(want, sizeof want, " %X@%zu", static_cast<unsigned>(python), bytes.size());
    const std::string expected =
        none ? "3 0 0 " + std::to_string(bytes.size() == 4 ? 4 : 1)
             : "0 " + std::to_string(bytes.size()) + " 1 0" + want;
    const std::string got = decoded(*d, bytes);
    std::string back;
    if (!none) back = encoded(*e, std::u32string(1, python), 4);
    const std::string back_expected = "0 1 " + std::string(bytes_hex);
    if ((got != expected || (!none && back != back_expected)) && differ++ < 20)
      ADD_FAILURE() << bytes_hex << " (Python " << char_hex << "): decoded " << got
                    << ", written " << back;
  }
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(known, std::size(kKnown));
  EXPECT_GT(lines, 23940u + 39420u);  // the reference ran to its end
}

}  // namespace
}  // namespace versyn
