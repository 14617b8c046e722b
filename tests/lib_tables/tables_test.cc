// SPDX-License-Identifier: MIT
// The table-driven fast paths against the ICU adapter alone, for every stateless ICU-backed
// encoding: every byte, every lead/trail pair in several contexts, every BMP character and a
// sample beyond, with ample and with scarce output room. Results, positions and error
// lengths must be the adapter's exactly.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "../../lib/codecs/icu.h"
#include "../../lib/codecs/icu_tables.h"
#include "../../lib/registry.h"

namespace versyn {
namespace {

std::vector<const Encoding*> tabled_encodings() {
  std::vector<const Encoding*> v;
  for (size_t i = 0; i < icu_encodings_count; ++i) {
    const Encoding& e = icu_encodings[i];
    if (!e.icu_name || e.make_decoder != make_icu_decoder) continue;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(e.icu_name, &err);
    if (U_FAILURE(err)) continue;
    if (icu_tables_apply(ucnv_getType(cnv))) v.push_back(&e);
    ucnv_close(cnv);
  }
  return v;
}

// Decodes all of IN the way the engine does, skipping malformed sequences, and writes down
// everything the decoder said: scalars with their end offsets, and each stop but InputEmpty.
std::string decode_all(Decoder& d, const std::string& in, size_t cap) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  std::vector<char32_t> out(cap);
  std::vector<size_t> ends(cap);
  std::string log;
  char buf[64];
  size_t pos = 0;
  while (pos < in.size()) {
    const DecodeResult r = d.decode(p + pos, in.size() - pos, out.data(), ends.data(), cap);
    for (size_t i = 0; i < r.produced; ++i) {
      std::snprintf(buf, sizeof buf, "%X@%zu ", static_cast<unsigned>(out[i]), pos + ends[i]);
      log += buf;
    }
    pos += r.consumed;
    if (r.stop == Stop::Malformed) {
      std::snprintf(buf, sizeof buf, "bad%zu@%zu ", r.bad_len, pos);
      log += buf;
      pos += r.bad_len;
    } else if (r.stop == Stop::Incomplete) {
      std::snprintf(buf, sizeof buf, "incomplete@%zu", pos);
      return log + buf;
    } else if (r.stop == Stop::OutputFull && r.consumed == 0 && r.produced == 0) {
      return log + "stuck";
    }
  }
  return log;
}

// Encodes all of IN, skipping unmappable scalars, writing down the bytes and each stop.
// Bytes after the room must stay as they were.
std::string encode_all(Encoder& e, const std::u32string& in, size_t cap) {
  std::vector<unsigned char> out(cap + 4, 0xA5);
  std::string log;
  char buf[32];
  size_t pos = 0;
  while (pos < in.size()) {
    const EncodeResult r = e.encode(in.data() + pos, in.size() - pos, out.data(), cap);
    for (size_t k = cap; k < cap + 4; ++k)
      if (out[k] != 0xA5) return log + "|past the room|";
    log.append(reinterpret_cast<const char*>(out.data()), r.written);
    pos += r.consumed;
    if (r.stop == Stop::Unmappable) {
      std::snprintf(buf, sizeof buf, "|U%X|", static_cast<unsigned>(in[pos]));
      log += buf;
      ++pos;
    } else if (r.stop == Stop::OutputFull && r.consumed == 0) {
      return log + "|stuck|";
    }
  }
  return log;
}

class Tables : public testing::TestWithParam<const Encoding*> {};

TEST_P(Tables, DecodingAgreesWithTheAdapter) {
  const Encoding& e = *GetParam();
  std::unique_ptr<Decoder> fast = make_icu_decoder(e), pure = make_icu_adapter_decoder(e);
  ASSERT_TRUE(fast && pure);
  auto check = [&](const std::string& in, size_t cap, const char* what, unsigned lead) {
    const std::string want = decode_all(*pure, in, cap);
    ASSERT_EQ(decode_all(*fast, in, cap), want) << what << " lead " << std::hex << lead;
  };
  std::string all;
  for (unsigned b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    check(one, 512, "byte alone", b);
    all += one;
  }
  check(all, 512, "every byte", 0);
  // ASCII runs of every length up to 40 (taken in bulk where long enough), each ended by
  // another byte, with room that ends inside and right at the end of a 16-byte step.
  std::string runs;
  for (unsigned n = 0; n <= 40; ++n) {
    for (unsigned j = 0; j < n; ++j) runs += static_cast<char>('a' + j % 26);
    runs += static_cast<char>(0x80 + (n * 37) % 128);
  }
  for (size_t cap : {512, 16, 17, 31, 5})
    check(runs, cap, "ASCII runs", static_cast<unsigned>(cap));
  // Each byte at every place of the eight-byte steps of single-byte decoding, among bytes of
  // the upper half, with room that ends inside a step.
  std::string placed;
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned k = 0; k < 9; ++k) {
      for (unsigned j = 0; j < k; ++j) placed += static_cast<char>(0xE0 + j);
      placed += static_cast<char>(b);
      placed += "abcdefgh";
    }
  }
  for (size_t cap : {512, 7, 9, 12})
    check(placed, cap, "each byte at each place of a step", static_cast<unsigned>(cap));
  // Each lead with every trail: pairs side by side, then followed by bytes that may continue
  // a longer form or begin the next character, and with little room for the output.
  for (unsigned lead = 0x80; lead < 256; ++lead) {
    std::string side_by_side;
    for (unsigned t = 0; t < 256; ++t) {
      side_by_side += static_cast<char>(lead);
      side_by_side += static_cast<char>(t);
    }
    check(side_by_side, 512, "pairs side by side", lead);
    check(side_by_side.substr(0, side_by_side.size() - 1), 3, "pairs, cut, small room", lead);
    for (unsigned char next : {'A', '0', '\x81', '\xA1', '\x8F'}) {
      std::string s;
      for (unsigned t = 0; t < 256; ++t) {
        s += static_cast<char>(lead);
        s += static_cast<char>(t);
        s += static_cast<char>(next);
      }
      check(s, 512, "pairs then a byte", lead);
    }
  }
}

TEST_P(Tables, EncodingAgreesWithTheAdapter) {
  const Encoding& e = *GetParam();
  std::unique_ptr<Encoder> fast = make_icu_encoder(e), pure = make_icu_adapter_encoder(e);
  ASSERT_TRUE(fast && pure);
  std::u32string bmp;
  for (char32_t c = 0; c < 0x10000; ++c) bmp += c;
  std::u32string beyond;
  for (char32_t c = 0x10000; c < 0x110000; c += 0x3F) beyond += c;
  for (char32_t c = 0x20000; c < 0x20400; ++c) beyond += c;
  beyond += {0x110000, 0xFFFFFFFF};
  // Each character alone tells exactly where one differs.
  for (char32_t c : bmp) {
    const std::u32string one(1, c);
    ASSERT_EQ(encode_all(*fast, one, 16), encode_all(*pure, one, 16)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(encode_all(*fast, bmp, 4096), encode_all(*pure, bmp, 4096));
  EXPECT_EQ(encode_all(*fast, bmp, 5), encode_all(*pure, bmp, 5));
  EXPECT_EQ(encode_all(*fast, beyond, 4096), encode_all(*pure, beyond, 4096));
}

INSTANTIATE_TEST_SUITE_P(IcuStateless, Tables, testing::ValuesIn(tabled_encodings()),
                         [](const testing::TestParamInfo<const Encoding*>& info) {
                           std::string n;
                           for (const char* p = info.param->name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

}  // namespace
}  // namespace versyn
