// SPDX-License-Identifier: MIT
// The generated single-byte tables: every BMP character and a few beyond encode exactly as
// the table's pairs (and two-code sequences) say, alone and in one run with little room, and
// every byte decodes as the table says.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "../../lib/codecs/table8.h"
#include "../../lib/registry.h"

namespace versyn {
namespace {

TEST(Table8, EncodesAndDecodesAsTheTableSays) {
  size_t tables = 0;
  for (size_t i = 0; i < icu_encodings_count; ++i) {
    const Encoding& e = icu_encodings[i];
    if (e.make_encoder != make_table8_encoder) continue;
    SCOPED_TRACE(e.name);
    ++tables;
    const Table8& t = *static_cast<const Table8*>(e.data);
    // What each character is written as: its byte, or the two codes of a letter and a tone
    // mark.
    std::map<char32_t, std::string> pairs;
    for (size_t k = 0; k < t.from_count; ++k)
      pairs.emplace(t.from_unicode[k].uc, std::string(1, static_cast<char>(t.from_unicode[k].byte)));
    for (size_t k = 0; k < t.seq_count; ++k) {
      const auto [at, fresh] = pairs.emplace(
          t.seqs[k].uc, std::string(reinterpret_cast<const char*>(t.seqs[k].bytes), 2));
      EXPECT_TRUE(fresh) << "a character with a byte of its own and two codes";
    }
    std::unique_ptr<Encoder> enc = make_table8_encoder(e);
    std::u32string all;
    std::string want;
    for (char32_t c = 0; c < 0x10100; ++c) {
      all += c;
      unsigned char b[2] = {};
      const EncodeResult r = enc->encode(&c, 1, b, 2);
      const auto p = pairs.find(c);
      if (p == pairs.end()) {
        ASSERT_EQ(r.stop, Stop::Unmappable) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(r.consumed, 0u);
        want += "|";
      } else {
        ASSERT_EQ(r.stop, Stop::InputEmpty) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(b), r.written), p->second)
            << std::hex << static_cast<unsigned>(c);
        want += p->second;
        if (p->second.size() == 2) {
          // Two codes go out whole or not at all.
          const EncodeResult cut = enc->encode(&c, 1, b, 1);
          ASSERT_EQ(cut.stop, Stop::OutputFull);
          ASSERT_EQ(cut.consumed + cut.written, 0u);
        }
      }
    }
    // One run, three bytes of room at a time, an unmappable character skipped.
    std::string got;
    for (size_t pos = 0; pos < all.size();) {
      unsigned char out[3];
      const EncodeResult r = enc->encode(all.data() + pos, all.size() - pos, out, sizeof out);
      got.append(reinterpret_cast<const char*>(out), r.written);
      pos += r.consumed;
      if (r.stop == Stop::Unmappable) {
        got += "|";
        ++pos;
      }
    }
    EXPECT_EQ(got, want);

    std::unique_ptr<Decoder> dec = make_table8_decoder(e);
    for (unsigned b = 0; b < 256; ++b) {
      const unsigned char byte = static_cast<unsigned char>(b);
      char32_t c = 0;
      size_t end = 0;
      const DecodeResult r = dec->decode(&byte, 1, &c, &end, 1);
      if (t.to_unicode[b] == kUnmapped) {
        EXPECT_EQ(r.stop, Stop::Malformed) << b;
        EXPECT_EQ(r.bad_len, 1u);
      } else {
        EXPECT_EQ(r.stop, Stop::InputEmpty) << b;
        EXPECT_EQ(c, t.to_unicode[b]) << b;
      }
    }
  }
  EXPECT_GT(tables, 0u);
}

}  // namespace
}  // namespace versyn
