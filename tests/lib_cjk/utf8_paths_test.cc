// SPDX-License-Identifier: MIT
// The code pages' ways straight to and from UTF-8 (Decoder::decode_utf8, Encoder::encode_utf8)
// against their general ways: every code of every code page, among ASCII runs of every length
// and bad bytes, read in pieces cut at every offset of a code and with little room, gives the
// same stops, scalars and offsets, and the UTF-8 of exactly those scalars; the encoder takes
// only whole well-formed characters and writes what encode() writes for them. Through iconv,
// the conversions give what the same text through UTF-32 gives, room by room.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../lib/codec.h"
#include "../../lib/registry.h"
#include "iconv.h"
#include "text.h"

namespace versyn {
namespace {

using testing_support::hex;
using testing_support::utf8;

const char* const kPages[] = {
    "SHIFT_JIS",    "CP932",          "EUC-JP",      "EUC-KR",     "CP949",          "JOHAB",
    "GB2312",       "GBK",            "GB18030",     "BIG5",       "CP950",          "BIG5-HKSCS",
    "KPS9566",      "EUC-JISX0213",   "SHIFT_JISX0213", "MACJAPANESE", "MACKOREAN",
    "MACCHINESESIMP", "MACCHINESETRAD"};

std::unique_ptr<Decoder> decoder(const char* name) {
  const Encoding* e = find_encoding(name);
  return e ? e->make_decoder(*e) : nullptr;
}

std::unique_ptr<Encoder> encoder(const char* name) {
  const Encoding* e = find_encoding(name);
  return e ? e->make_encoder(*e) : nullptr;
}

// Every code of one to three bytes that decodes whole (and some of GB18030's four-byte ones).
std::vector<std::string> codes(Decoder& d, const std::string& name) {
  std::vector<std::string> v;
  auto keep = [&](const std::string& code) {
    char32_t out[4];
    size_t ends[4];
    const DecodeResult r =
        d.decode(reinterpret_cast<const unsigned char*>(code.data()), code.size(), out, ends, 4);
    if (r.stop == Stop::InputEmpty && r.consumed == code.size() && r.produced > 0)
      v.push_back(code);
  };
  for (unsigned b = 0x80; b < 0x100; ++b) keep(std::string(1, static_cast<char>(b)));
  for (unsigned l = 0x80; l < 0x100; ++l)
    for (unsigned t = 0x21; t < 0x100; ++t) keep({static_cast<char>(l), static_cast<char>(t)});
  if (name == "EUC-JP" || name == "EUC-JISX0213")
    for (unsigned b2 = 0xA1; b2 < 0xFF; ++b2)
      for (unsigned b3 = 0xA1; b3 < 0xFF; ++b3)
        keep({'\x8F', static_cast<char>(b2), static_cast<char>(b3)});
  if (name == "GB18030")
    for (unsigned b1 : {0x81u, 0x84u, 0x90u, 0xE3u, 0xFEu})
      for (unsigned b3 = 0x81; b3 < 0xFF; b3 += 5)
        keep({static_cast<char>(b1), '\x31', static_cast<char>(b3), '\x37'});
  return v;
}

// The codes between ASCII runs of 0 to 17 bytes, with a bad byte or a lead before an ASCII
// byte now and then: every switch between the loops at every alignment.
std::string text_of(const std::vector<std::string>& list) {
  std::string s;
  unsigned n = 0;
  for (const std::string& code : list) {
    s += code;
    ++n;
    const unsigned ascii = n * 7 % 18;
    for (unsigned i = 0; i < ascii; ++i) s += static_cast<char>('a' + (n + i) % 26);
    if (n % 97 == 0) s += '\xFF';
    if (n % 89 == 0) s += std::string(1, code[0]) + "x";
  }
  return s;
}

TEST(Utf8Paths, DecodingStraightToUtf8GivesWhatDecodingGives) {
  for (const char* name : kPages) {
    SCOPED_TRACE(name);
    auto d = decoder(name);
    ASSERT_TRUE(d);
    if (!d->decodes_to_utf8()) continue;
    const std::string text = text_of(codes(*d, name));
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    int faults = 0;
    for (const size_t cap : {size_t{2}, size_t{3}, size_t{9}, size_t{64}, size_t{2048}}) {
      std::vector<char32_t> a(cap), b(cap);
      std::vector<size_t> ea(cap), eb(cap);
      std::vector<unsigned char> u(4 * cap + 16);
      size_t pos = 0, step = 0;
      while (pos < text.size() && faults < 5) {
        // Pieces of 1 to 41 bytes: every code is cut at each of its offsets somewhere.
        const size_t len = std::min(text.size() - pos, 1 + step++ % 41);
        const bool with_ends = step % 3 != 0;
        std::memset(u.data(), 0xAA, u.size());
        size_t written = 0;
        const DecodeResult r =
            d->decode(in + pos, len, a.data(), with_ends ? ea.data() : nullptr, cap);
        const DecodeResult s = d->decode_utf8(in + pos, len, b.data(),
                                              with_ends ? eb.data() : nullptr, cap, u.data(),
                                              &written);
        const std::u32string scalars(a.data(), r.produced);
        const bool same = r.stop == s.stop && r.consumed == s.consumed &&
                          r.produced == s.produced && r.bad_len == s.bad_len &&
                          r.grouped == s.grouped &&
                          scalars == std::u32string(b.data(), s.produced) &&
                          (!with_ends || std::equal(ea.begin(), ea.begin() + r.produced,
                                                    eb.begin())) &&
                          std::string(reinterpret_cast<const char*>(u.data()), written) ==
                              utf8(scalars);
        // Nothing past the room of four bytes a scalar.
        bool kept = true;
        for (size_t i = 4 * cap; i < u.size(); ++i) kept = kept && u[i] == 0xAA;
        if (!same || !kept) {
          ADD_FAILURE() << "cap " << cap << " at " << pos << ": "
                        << hex(text.substr(pos, len)) << (kept ? "" : " (wrote past the room)");
          ++faults;
        }
        size_t next = r.consumed + (r.stop == Stop::Malformed ? r.bad_len : 0);
        if (next == 0) next = r.stop == Stop::Incomplete && len < text.size() - pos ? 0 : 1;
        pos += next;
      }
    }
  }
}

// The scalars of the well-formed UTF-8 in[0, n), or false.
bool read_utf8(const unsigned char* in, size_t n, std::u32string* out) {
  out->clear();
  size_t i = 0;
  while (i < n) {
    const unsigned b = in[i];
    const unsigned len = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3
                                      : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (len == 0 || n - i < len) return false;
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (unsigned j = 1; j < len; ++j) {
      if ((in[i + j] & 0xC0) != 0x80) return false;
      c = c << 6 | (in[i + j] & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    out->push_back(c);
    i += len;
  }
  return true;
}

// The UTF-8 of what the encoder writes (each character of its codes once), among ASCII runs,
// two-byte characters, characters it lacks, four-byte ones and (with BAD) bad UTF-8.
std::string utf8_text_of(Decoder& d, const std::string& name, bool bad = true) {
  static const char* const kOthers[] = {
      "\xC3\xA9",          "\xCE\xB1",         "\xE0\xB8\x81",    "\xF0\x9F\x98\x80",
      "\xC0\x80",          "\xE0\x9F\xBF",     "\xED\xA0\x80",    "\x80",
      "\xE2\x82y",         "\xC3",             "\xF4\x90\x80\x80", "\xEF\xBF\xBD"};
  std::string s;
  unsigned n = 0;
  for (const std::string& code : codes(d, name)) {
    char32_t out[4];
    size_t ends[4];
    const DecodeResult r = d.decode(reinterpret_cast<const unsigned char*>(code.data()),
                                    code.size(), out, ends, 4);
    for (size_t i = 0; i < r.produced; ++i) s += utf8(out[i]);
    ++n;
    const unsigned ascii = n % 5 == 0 ? n * 7 % 18 : 0;
    for (unsigned i = 0; i < ascii; ++i) s += static_cast<char>('0' + (n + i) % 10);
    if (n % 31 == 0) {
      std::u32string one;
      const char* other = kOthers[n / 31 % std::size(kOthers)];
      if (bad || read_utf8(reinterpret_cast<const unsigned char*>(other), std::strlen(other), &one))
        s += other;
    }
  }
  return s;
}

TEST(Utf8Paths, EncodingFromUtf8TakesWholeCharactersAndWritesWhatEncodingWrites) {
  for (const char* name : kPages) {
    SCOPED_TRACE(name);
    auto d = decoder(name);
    auto e = encoder(name);
    ASSERT_TRUE(d && e);
    if (!e->encodes_from_utf8()) continue;
    const std::string text = utf8_text_of(*d, name);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    int faults = 0;
    size_t taken_total = 0;
    // Pieces end anywhere; the count of scalars and the room, each small or large.
    for (const auto& [cap, room] : {std::pair<size_t, size_t>{1, 8192}, {5, 13}, {64, 4},
                                    {2048, 3}, {2048, 61}, {2048, 8192}}) {
      {
        std::vector<char32_t> scalars(cap);
        std::vector<unsigned char> out(room + 16), ref(4 * cap + 16);
        size_t pos = 0, step = 0;
        while (pos < text.size() && faults < 5) {
          const size_t len = std::min(text.size() - pos, 1 + step++ % 43);
          std::memset(out.data(), 0xAA, out.size());
          size_t made = 0, written = 0;
          e->reset();  // (an encoder may leave text of long runs alone for a few calls)
          const size_t took =
              e->encode_utf8(in + pos, len, scalars.data(), cap, out.data(), room, &made, &written);
          std::u32string read;
          const bool whole = took <= len && made <= cap && written <= room &&
                             read_utf8(in + pos, took, &read) &&
                             read == std::u32string(scalars.data(), made);
          const EncodeResult r = e->encode(read.data(), read.size(), ref.data(), ref.size());
          const bool same = whole && r.stop == Stop::InputEmpty && r.consumed == read.size() &&
                            r.written == written &&
                            std::memcmp(ref.data(), out.data(), written) == 0;
          bool kept = true;
          for (size_t i = room; i < out.size(); ++i) kept = kept && out[i] == 0xAA;
          // A character of three bytes or fewer that the code page writes in as few, with
          // room, is taken (GB18030's four-byte codes are left to encode()).
          std::u32string first;
          size_t first_len = 0;
          while (first_len < 3 && !read_utf8(in + pos, ++first_len, &first)) {
          }
          unsigned char probe[8];
          const bool due = first.size() == 1 && len >= 4 && room >= 4 &&
                           e->encode(first.data(), 1, probe, sizeof probe).consumed == 1 &&
                           e->encode(first.data(), 1, probe, sizeof probe).written <= 3;
          if (!same || !kept || (due && took == 0)) {
            ADD_FAILURE() << "cap " << cap << " room " << room << " at " << pos << ": took "
                          << took << " of " << hex(text.substr(pos, len))
                          << (kept ? "" : " (wrote past the room)");
            ++faults;
          }
          taken_total += took;
          // Past what it took, or else one character or bad byte on.
          size_t next = took;
          if (next == 0) {
            next = 1;
            std::u32string one;
            for (size_t k = 4; k >= 2; --k)
              if (pos + k <= text.size() && read_utf8(in + pos, k, &one) && one.size() == 1)
                next = k;
          }
          pos += next;
        }
      }
    }
    EXPECT_GT(taken_total, text.size());  // most of it, over the rooms and caps
  }
}

// Converts all of IN with iconv into pieces of output of at most ROOM bytes; the output and
// the errno of the stop (0 when all went), with *consumed the input taken.
std::string convert(const char* to, const char* from, const std::string& input, size_t room,
                    int* err, size_t* consumed) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = input, result;
  char* ip = in.data();
  size_t il = in.size();
  *err = 0;
  while (il > 0) {
    std::string out(room, '\0');
    char* op = out.data();
    size_t ol = out.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    result.append(out.data(), room - ol);
    if (r != static_cast<size_t>(-1)) break;
    if (errno != E2BIG || ol == room) {  // a stop, or no room for even one character
      *err = errno;
      break;
    }
  }
  *consumed = in.size() - il;
  iconv_close(cd);
  return result;
}

std::string utf32le(const std::string& u8) {
  std::u32string s;
  EXPECT_TRUE(read_utf8(reinterpret_cast<const unsigned char*>(u8.data()), u8.size(), &s));
  std::string r;
  for (char32_t c : s)
    for (int i = 0; i < 4; ++i) r += static_cast<char>(c >> (8 * i));
  return r;
}

std::string utf8_of_utf32le(const std::string& bytes) {
  std::string r;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    char32_t c = 0;
    for (int j = 3; j >= 0; --j) c = c << 8 | static_cast<unsigned char>(bytes[i + j]);
    r += utf8(c);
  }
  return r;
}

// Through iconv, with output rooms from four bytes (any character's) on: a code page to UTF-8 gives what it
// gives to UTF-32, and UTF-8 to a code page what UTF-32 gives, up to the same stop.
TEST(Utf8Paths, ConversionsMatchTheWayThroughUtf32RoomByRoom) {
  for (const char* name : {"SHIFT_JIS", "EUC-JP", "GB18030", "BIG5-HKSCS", "EUC-KR"}) {
    SCOPED_TRACE(name);
    auto d = decoder(name);
    ASSERT_TRUE(d);
    // A slice of the codes with ASCII between them, then a bad byte.
    std::vector<std::string> list = codes(*d, name);
    list.resize(std::min(list.size(), size_t{600}));
    const std::string text = text_of(list).substr(0, 3000) + "\x80" + "tail";
    // Runs of one three-byte character too, short and long, which the encoder may leave to
    // the decoder.
    const std::string all = utf8_text_of(*d, name, false);
    std::string run;
    for (size_t i = 0; i + 3 <= all.size() && run.empty(); ++i)
      if ((all[i] & 0xF0) == 0xE0) run = all.substr(i, 3);
    std::string u8;
    for (size_t i = 0; i < 2000; i += 400) {
      for (size_t k = 0; k < i / 8; ++k) u8 += run;
      size_t end = std::min(all.size(), i + 400);
      while (end < all.size() && (all[end] & 0xC0) == 0x80) ++end;  // whole characters
      u8 += all.substr(i, end - i);
      i = end - 400;
    }
    // The characters the code page writes (its one-way reads left out), then one it may lack.
    std::u32string scalars, kept;
    ASSERT_TRUE(read_utf8(reinterpret_cast<const unsigned char*>(u8.data()), u8.size(), &scalars));
    auto e = encoder(name);
    ASSERT_TRUE(e);
    for (const char32_t c : scalars) {
      unsigned char probe[8];
      if (e->encode(&c, 1, probe, sizeof probe).consumed == 1) kept += c;
    }
    u8 = utf8(kept) + "\xE0\xB8\x81" + utf8(kept.substr(0, 50));
    const size_t good = u8.size();
    for (size_t room : {size_t{4}, size_t{5}, size_t{7}, size_t{8}, size_t{9}, size_t{31},
                        size_t{100}, size_t{4096}}) {
      SCOPED_TRACE(room);
      int e1 = 0, e2 = 0;
      size_t c1 = 0, c2 = 0;
      const std::string direct = convert("UTF-8", name, text, room, &e1, &c1);
      const std::string wide = convert("UTF-32LE", name, text, room * 4, &e2, &c2);
      EXPECT_EQ(e1, EILSEQ);
      EXPECT_EQ(e1, e2);
      EXPECT_EQ(c1, c2);
      EXPECT_EQ(direct, utf8_of_utf32le(wide));
      const std::string from_u8 = convert(name, "UTF-8", u8.substr(0, good), room, &e1, &c1);
      const std::string from_u32 = convert(name, "UTF-32LE", utf32le(u8.substr(0, good)), room,
                                           &e2, &c2);
      EXPECT_EQ(e1, e2);
      EXPECT_EQ(from_u8, from_u32);
      EXPECT_EQ(utf32le(u8.substr(0, c1)).size(), c2);
    }
  }
}

}  // namespace
}  // namespace versyn
