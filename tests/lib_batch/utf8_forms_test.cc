// SPDX-License-Identifier: MIT
// UTF-8 against a plain reference of the well-formed byte sequences (Unicode table 3-7): every
// pair of leading bytes with third and fourth bytes from every range boundary, set between
// other characters so that the decoder's fast steps and blocks meet them; and every scalar
// encoded. Under each set of kernels, the plain loops' among them (see main.cc).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "iconv.h"
#include "rooms.h"
#include "text.h"

namespace {

// What decoding IN does up to its first problem: the scalars, the bytes consumed, and errno
// (0 when all of it is well-formed; EINVAL when it ends inside a form).
struct Decoded {
  std::u32string scalars;
  size_t consumed = 0;
  int err = 0;
  bool operator==(const Decoded&) const = default;
};

Decoded reference_decode(const std::string& in) {
  Decoded d;
  size_t i = 0;
  while (i < in.size()) {
    const unsigned c = static_cast<unsigned char>(in[i]);
    size_t need;
    unsigned lo = 0x80, hi = 0xBF;
    char32_t v;
    if (c < 0x80) {
      d.scalars += char32_t(c);
      d.consumed = ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      need = 1, v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2, v = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3, v = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      d.err = EILSEQ;
      return d;
    }
    for (size_t j = 1; j <= need; ++j) {
      if (i + j >= in.size()) {
        d.err = EINVAL;
        return d;
      }
      const unsigned b = static_cast<unsigned char>(in[i + j]);
      if (b < lo || b > hi) {
        d.err = EILSEQ;
        return d;
      }
      lo = 0x80, hi = 0xBF;
      v = v << 6 | (b & 0x3F);
    }
    i += need + 1;
    d.scalars += v;
    d.consumed = i;
  }
  return d;
}

// The library's answer, through UTF-32 in machine order, or through UTF-16 with a byte-order
// mark (its encoder has no bound on its bytes while the mark is due, so the decoder records
// where each character ends).
Decoded library_decode(iconv_t cd, const std::string& input, bool utf16) {
  Decoded d;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = input;
  unsigned char out[1024];
  char* ip = in.data();
  size_t il = in.size();
  char* op = reinterpret_cast<char*>(out);
  size_t ol = sizeof out;
  errno = 0;
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  d.err = r == static_cast<size_t>(-1) ? errno : 0;
  d.consumed = in.size() - il;
  const size_t n = sizeof out - ol;
  if (!utf16) {
    for (size_t i = 0; i + 4 <= n; i += 4) {
      char32_t c;
      std::memcpy(&c, out + i, 4);
      d.scalars += c;
    }
    return d;
  }
  const bool big = n >= 2 && out[0] == 0xFE;
  for (size_t i = 2; i + 2 <= n; i += 2) {
    const char32_t u = big ? out[i] << 8 | out[i + 1] : out[i + 1] << 8 | out[i];
    if (u >= 0xDC00 && u < 0xE000 && !d.scalars.empty())
      d.scalars.back() = 0x10000 + ((d.scalars.back() - 0xD800) << 10) + (u - 0xDC00);
    else
      d.scalars += u;
  }
  return d;
}

TEST(Utf8Forms, DecodingAgreesWithTheReference) {
  // Into UTF-32 the decoder records no offsets; into UTF-16 with its mark due, it does.
  for (const bool utf16 : {false, true}) {
  SCOPED_TRACE(utf16 ? "offsets" : "no offsets");
  iconv_t cd = iconv_open(utf16 ? "UTF-16" : "UCS-4-INTERNAL", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Third and fourth bytes at the edges of every range, where the lead byte reads them.
  const std::vector<unsigned> edges = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0};
  const std::vector<unsigned> some = {0x41, 0x80};
  // Long enough after it for a block; before it, the form of each kind of block.
  const std::string befores[] = {"\xD0\x96", "\xE4\xB8\xAD", "a"};
  const std::string after = "\xE4\xB8\xAD\xC3\xA9" "ab\xD0\x96\xE4\xB8\xAD" "cd\xC3\xA9xyz"
                            "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87";
  size_t checked = 0;
  for (unsigned b0 = 0; b0 < 256; ++b0) {
    for (unsigned b1 = 0; b1 < 256; ++b1) {
      for (const unsigned b2 : b0 >= 0xE0 ? edges : some) {
        for (const unsigned b3 : b0 >= 0xF0 ? edges : some) {
          const std::string seq{char(b0), char(b1), char(b2), char(b3)};
          // Amid other characters (the fast step), and at the very end (a cut form).
          for (const std::string& before : befores)
          for (const std::string& in : {before + seq + after, before + seq}) {
            const Decoded want = reference_decode(in), got = library_decode(cd, in, utf16);
            if (!(got == want)) {
              ADD_FAILURE() << std::hex << "bytes " << b0 << " " << b1 << " " << b2 << " " << b3
                            << (in.size() == before.size() + 4 ? " at the end" : " amid text")
                            << " after " << before.size() << " bytes"
                            << ": consumed " << got.consumed << " want " << want.consumed
                            << ", errno " << got.err << " want " << want.err;
              iconv_close(cd);
              return;
            }
            ++checked;
          }
        }
      }
    }
  }
  iconv_close(cd);
  EXPECT_EQ(checked, 3u * 2 * 256 * (224 * 2 * 2 + 16 * 9 * 2 + 16 * 9 * 9));
  }
}

TEST(Utf8Forms, LongRunsCutAnywhere) {
  // Runs of ASCII and of three-byte forms long enough for several wide steps, with a form, a
  // bad byte or a cut form at every byte of them: decoded as the reference decodes them, with
  // and without offsets.
  const std::string inserts[] = {"\xC3\xA9", "\x80", "\xE4\xB8", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                 "\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\n"};
  struct Run {
    const char* unit;
    size_t max;  // units, so that the output fits the reading buffer
  };
  const Run runs[] = {{"a", 130},
                      {"\xE4\xB8\xAD", 70},
                      {"\xE3\x81\x82\xE6\x97\xA5", 35},
                      {"a\xE4\xB8\xAD ", 35},
                      {"\xC3\xA9\xE4\xB8\xAD" "b", 35},
                      {"ab\xF0\x9F\x98\x80 ", 25}};
  for (const bool utf16 : {false, true}) {
    iconv_t cd = iconv_open(utf16 ? "UTF-16" : "UCS-4-INTERNAL", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (const Run& run : runs) {
      for (const size_t len : {7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 130}) {
        if (len > run.max) continue;
        std::string base;
        for (size_t i = 0; i < len; ++i) base += run.unit;
        for (const std::string& insert : inserts) {
          for (size_t at = 0; at <= base.size(); ++at) {
            std::string in = base;
            in.insert(at, insert);
            const Decoded want = reference_decode(in), got = library_decode(cd, in, utf16);
            if (!(got == want)) {
              ADD_FAILURE() << (utf16 ? "offsets, " : "") << len << " of " << run.unit
                            << ", form of " << insert.size() << " bytes at " << at
                            << ": consumed " << got.consumed << " want " << want.consumed
                            << ", errno " << got.err << " want " << want.err;
              break;
            }
          }
        }
      }
    }
    iconv_close(cd);
  }
}

TEST(Utf8Forms, EveryScalarEncodes) {
  std::u32string all;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    all += c;
  }
  const std::string want = testing_support::utf8(all);
  // From UTF-32 and from UTF-16, in one call and in rooms of a few bytes.
  const std::string utf32(reinterpret_cast<const char*>(all.data()), all.size() * 4);
  for (const char* from : {"UCS-4-INTERNAL", "UTF-16LE"}) {
    const std::string in = std::string(from) == "UTF-16LE"
                               ? lib_batch::convert("UTF-16LE", "UCS-4-INTERNAL", utf32,
                                                    {utf32.size()}).out
                               : utf32;
    for (const size_t room : {want.size(), size_t{4099}, size_t{7}}) {
      SCOPED_TRACE(std::string(from) + ", room " + std::to_string(room));
      const lib_batch::Outcome got = lib_batch::convert("UTF-8", from, in, {room});
      EXPECT_EQ(got.stops, "");
      ASSERT_EQ(got.out.size(), want.size());
      EXPECT_TRUE(got.out == want);
      EXPECT_TRUE(got.seen == all);
    }
  }
}

// Forms of every length next to each other in every order (kana between spaces, a CJK word in
// markup): every run of four from the edges of each length, at every alignment, in one call
// and in rooms that cut anywhere.
TEST(Utf8Forms, MixedLengthsInEveryOrder) {
  const char32_t edges[] = {0x41,   0x7F,    0x80,    0x7FF,   0x800,   0xD7FF,
                            0xE000, 0xFFFF,  0x10000, 0x1D800, 0x10FFFF};
  const size_t n = std::size(edges);
  std::u32string text;
  for (size_t t = 0; t < n * n * n * n; ++t) {
    text.append(t % 5, U' ');
    for (size_t j = 0, v = t; j < 4; ++j, v /= n) text += edges[v % n];
  }
  const std::string want = testing_support::utf8(text);
  const std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 4);
  for (const size_t room : {want.size(), size_t{4099}, size_t{7}}) {
    SCOPED_TRACE("room " + std::to_string(room));
    const lib_batch::Outcome got = lib_batch::convert("UTF-8", "UCS-4-INTERNAL", in, {room});
    EXPECT_EQ(got.stops, "");
    ASSERT_EQ(got.out.size(), want.size());
    EXPECT_TRUE(got.out == want);
  }
  // And back, into UTF-32 (no offsets recorded) and into UTF-16 with its mark due (offsets
  // recorded), in one call and in rooms that cut anywhere.
  const std::string utf16 = lib_batch::convert("UTF-16", "UCS-4-INTERNAL", in, {4 * in.size()}).out;
  for (const size_t room : {4 * want.size(), size_t{4099}, size_t{7}}) {
    SCOPED_TRACE("decoding, room " + std::to_string(room));
    const lib_batch::Outcome back = lib_batch::convert("UCS-4-INTERNAL", "UTF-8", want, {room});
    EXPECT_EQ(back.stops, "");
    EXPECT_TRUE(back.out == in);
    const lib_batch::Outcome marked = lib_batch::convert("UTF-16", "UTF-8", want, {room});
    EXPECT_EQ(marked.stops, "");
    EXPECT_TRUE(marked.out == utf16);
  }
  // A value that is no scalar among mixed forms stops the conversion exactly there, after the
  // forms before it.
  for (const char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    for (size_t at = 0; at < 12; ++at) {
      std::u32string mixed;
      for (size_t i = 0; i < 12; ++i) mixed += i == at ? bad : edges[(i * 5) % 8];
      const std::string raw(reinterpret_cast<const char*>(mixed.data()), mixed.size() * 4);
      const lib_batch::Outcome got = lib_batch::convert("UTF-8", "UCS-4-INTERNAL", raw, {200});
      SCOPED_TRACE(std::to_string(bad) + " at " + std::to_string(at));
      EXPECT_EQ(got.stops.substr(0, got.stops.find(' ')),
                std::to_string(EILSEQ) + "@" + std::to_string(4 * at));
      EXPECT_TRUE(got.out.substr(0, testing_support::utf8(mixed.substr(0, at)).size()) ==
                  testing_support::utf8(mixed.substr(0, at)));
    }
  }
}

}  // namespace
