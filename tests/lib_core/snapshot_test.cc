// SPDX-License-Identifier: MIT
// Codec states as values (codec.h): snapshots taken at several points and held at once, each
// restored in any order and more than once, bring the codec back to where it was then, so
// that what it converts from there is what it converted from there the first time. Checked
// for the decoder and the encoder of every listed encoding that keeps state, on a text in
// many scripts written in that encoding.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec.h"
#include "encodings.h"
#include "registry.h"

namespace {

using namespace versyn;
using testing_support::listed_encodings;
using testing_support::written_in;

// Latin, Greek, Cyrillic, Devanagari, kana, Han, Hangul and an emoji, with ASCII between, so
// that a stateful encoding changes its state often.
const std::string kSample =
    "Caf\xC3\xA9 \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xB4\xD0\xB0 \xE0\xA4\xA8\xE0\xA4\xAE"
    "\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 \xE3\x81\x8B\xE3\x81\xAA \xE6\xBC\xA2"
    "\xE5\xAD\x97 \xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80 end\n"
    "x\xC3\xBC\xC3\x9F\xE2\x82\xAC \xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A y\n";

// What decoding in[0, n) from the decoder's state gives: its scalars and where each ends.
struct Decoded {
  std::u32string scalars;
  std::vector<size_t> ends;
};

Decoded decode(Decoder& d, const unsigned char* in, size_t n) {
  Decoded r;
  char32_t out[64];
  size_t ends[64];
  for (size_t p = 0; p < n;) {
    const DecodeResult k = d.decode(in + p, n - p, out, ends, 64);
    for (size_t i = 0; i < k.produced; ++i) {
      r.scalars.push_back(out[i]);
      r.ends.push_back(p + ends[i]);
    }
    p += k.consumed;
    if (k.stop == Stop::Malformed) p += k.bad_len;  // (not in text that the encoder wrote)
    else if (k.stop != Stop::InputEmpty && k.stop != Stop::OutputFull) break;
    else if (k.consumed == 0 && k.produced == 0) break;
  }
  return r;
}

// What encoding in[0, n) from the encoder's state writes, and with FINISH its return to the
// initial state after.
std::string encode(Encoder& e, const char32_t* in, size_t n, bool finish) {
  std::string r;
  unsigned char out[256];
  for (size_t p = 0; p < n;) {
    const EncodeResult k = e.encode(in + p, n - p, out, sizeof out);
    r.append(reinterpret_cast<const char*>(out), k.written);
    p += k.consumed;
    if (k.stop == Stop::Unmappable) ++p;  // (not in text that the decoder read)
    else if (k.stop != Stop::InputEmpty && k.consumed == 0) break;
  }
  size_t w = 0;
  if (finish && e.finish(out, sizeof out, &w)) r.append(reinterpret_cast<const char*>(out), w);
  return r;
}

// Four points of N, the first the start.
std::vector<size_t> points(size_t n) { return {0, n / 4, n / 2, n * 3 / 4}; }

TEST(Snapshots, HeldAtOnceAndRestoredInAnyOrder) {
  size_t decoders = 0, encoders = 0;
  for (const std::string& name : listed_encodings()) {
    SCOPED_TRACE(name);
    const Encoding* e = find_encoding(name.c_str());
    ASSERT_TRUE(e);
    const std::string text = written_in(name, kSample);
    if (text.empty()) continue;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());

    std::unique_ptr<Decoder> dec = e->make_decoder(*e);
    if (dec && dec->stateful()) {
      ++decoders;
      const Decoded whole = decode(*dec, bytes, text.size());
      ASSERT_GT(whole.scalars.size(), 8u);
      // Snapshots after whole characters, taken as the text is decoded piece by piece.
      dec->reset();
      std::vector<size_t> at;
      std::vector<CodecState> states;
      size_t pos = 0;
      for (const size_t k : points(whole.scalars.size())) {
        const size_t to = k ? whole.ends[k - 1] : 0;
        decode(*dec, bytes + pos, to - pos);
        pos = to;
        at.push_back(k);
        states.push_back(dec->snapshot());
      }
      // The rest from each, in an order that is not the one they were taken in, and the last
      // twice; the state restored snapshotted again and restored after a piece more.
      for (const size_t i : {2, 0, 3, 1, 3}) {
        SCOPED_TRACE("decoder snapshot " + std::to_string(i));
        dec->restore(states[i]);
        const size_t k = at[i], from = k ? whole.ends[k - 1] : 0;
        const CodecState again = dec->snapshot();
        decode(*dec, bytes + from, whole.ends[k + 2] - from);
        dec->restore(again);
        const Decoded rest = decode(*dec, bytes + from, text.size() - from);
        EXPECT_EQ(rest.scalars, whole.scalars.substr(k));
      }
    }

    std::unique_ptr<Encoder> enc = e->make_encoder(*e);
    if (enc && enc->stateful()) {
      ++encoders;
      std::unique_ptr<Decoder> reader = e->make_decoder(*e);
      ASSERT_TRUE(reader);
      const std::u32string s = decode(*reader, bytes, text.size()).scalars;
      ASSERT_GT(s.size(), 12u);
      const std::string whole = encode(*enc, s.data(), s.size(), true);
      ASSERT_FALSE(whole.empty());
      enc->reset();
      std::vector<size_t> at;
      std::vector<std::string> before;  // what went out up to each point
      std::vector<CodecState> states;
      std::string so_far;
      size_t pos = 0;
      for (const size_t k : points(s.size())) {
        so_far += encode(*enc, s.data() + pos, k - pos, false);
        pos = k;
        at.push_back(k);
        before.push_back(so_far);
        states.push_back(enc->snapshot());
      }
      for (const size_t i : {2, 0, 3, 1, 3}) {
        SCOPED_TRACE("encoder snapshot " + std::to_string(i));
        enc->restore(states[i]);
        const size_t k = at[i];
        const CodecState again = enc->snapshot();
        encode(*enc, s.data() + k, 3, false);
        enc->restore(again);
        EXPECT_EQ(before[i] + encode(*enc, s.data() + k, s.size() - k, true), whole);
      }
    }
  }
  // It reached them: native ones (ISO-2022, HZ, the Unicode forms with a byte-order mark,
  // the compound text, the CJK code pages that hold a letter back) and ICU's, 48 decoders and
  // 43 encoders as listed now.
  EXPECT_GE(decoders, 40u);
  EXPECT_GE(encoders, 40u);
}

// An ICU converter's state is a copy that the snapshot names by slot and generation: one
// whose slot was taken by later snapshots is told apart and changes nothing, instead of
// putting another state in place.
TEST(Snapshots, StaleOneOfIcuChangesNothing) {
  const Encoding* e = find_encoding("IBM-930");
  ASSERT_TRUE(e && e->icu_name);
  std::unique_ptr<Decoder> dec = e->make_decoder(*e);
  ASSERT_TRUE(dec && dec->stateful());
  // Two Kanji between a shift out and a shift in, then two letters.
  const std::string text = written_in("IBM-930", "\xE6\xBC\xA2\xE5\xAD\x97" "ab");
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const Decoded whole = decode(*dec, b, text.size());
  ASSERT_EQ(whole.scalars, U"\u6F22\u5B57ab");
  const size_t first = whole.ends[0], second = whole.ends[1];
  // After the first Kanji: double-byte codes.
  dec->reset();
  decode(*dec, b, first);
  const CodecState double_byte = dec->snapshot();
  // The slots taken over by the state after the shift in, each time copied anew since
  // something was decoded in between.
  for (size_t i = 0; i < 64; ++i) {
    dec->reset();
    decode(*dec, b, text.size());
    (void)dec->snapshot();
  }
  dec->reset();
  decode(*dec, b, first);
  dec->restore(double_byte);
  // Still double-byte codes: the second Kanji reads as itself.
  EXPECT_EQ(decode(*dec, b + first, second - first).scalars, U"\u5B57");
  // A fresh snapshot of the same state does restore.
  const CodecState fresh = dec->snapshot();
  decode(*dec, b + first, text.size() - first);
  dec->restore(fresh);
  EXPECT_EQ(decode(*dec, b + first, second - first).scalars, U"\u5B57");
}

}  // namespace
