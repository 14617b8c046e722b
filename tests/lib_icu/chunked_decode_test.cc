// SPDX-License-Identifier: MIT
// The stateful ICU decoders read whole chunks per ICU call when the caller wants no ends, and a
// byte at a time when it does: both ways must agree on everything. Two decoders of each such
// encoding read the same random input in the same random pieces and rooms, one without ends and
// one with them; every result, every scalar and every later call must match. The input is text
// that ICU wrote in the encoding, that text with bytes changed, inserted, dropped or cut, and
// random bytes. The one without ends is also restored at times and asked for the ends of the
// same piece with the same room, as the engine does when an encoder stops inside a batch: it
// must stop where it stopped and give the exact way's ends, in the same state.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../../lib/codec.h"
#include "../../lib/registry.h"

namespace {

using versyn::DecodeResult;
using versyn::Decoder;
using versyn::Encoding;
using versyn::Stop;

// Every ICU entry whose decoder is stateful and takes a null ENDS.
std::vector<const Encoding*> chunked_encodings() {
  std::vector<const Encoding*> list;
  for (size_t t = 0; t < versyn::entry_tables_count; ++t)
    for (size_t i = 0; i < *versyn::entry_tables[t].count; ++i) {
      const Encoding& e = versyn::entry_tables[t].entries[i];
      if (!e.icu_name || !e.make_decoder) continue;
      auto d = e.make_decoder(e);
      if (d && d->stateful() && d->offsets_on_request()) list.push_back(&e);
    }
  return list;
}

// Characters ICU's converter NAME writes and reads back alike.
std::vector<char32_t> repertoire(const char* name) {
  std::vector<char32_t> chars;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  USet* set = uset_openEmpty();
  ucnv_getUnicodeSet(cnv, set, UCNV_ROUNDTRIP_SET, &err);
  if (U_SUCCESS(err))
    for (int32_t i = 0, n = uset_getItemCount(set); i < n; ++i) {
      UChar32 a, b;
      UErrorCode e2 = U_ZERO_ERROR;
      if (uset_getItem(set, i, &a, &b, nullptr, 0, &e2) != 0) continue;  // strings
      for (UChar32 c = a; c <= b; ++c) chars.push_back(static_cast<char32_t>(c));
    }
  uset_close(set);
  ucnv_close(cnv);
  return chars;
}

// Random text in ICU's converter NAME: runs of ASCII (with line ends) and of other characters
// of its repertoire, so that shifts and escapes come and go.
std::string icu_text(const char* name, const std::vector<char32_t>& chars, std::mt19937& rng,
                     size_t n) {
  std::u16string u;
  std::vector<char32_t> other;
  for (char32_t c : chars)
    if (c >= 0x80) other.push_back(c);
  bool ascii = true;
  for (size_t i = 0; i < n; ++i) {
    if (rng() % 6 == 0) ascii = !ascii;
    char32_t c;
    if (ascii || other.empty()) {
      const unsigned r = rng() % 40;
      c = r == 0 ? U'\n' : r == 1 ? U'\r' : static_cast<char32_t>(0x20 + rng() % 0x5F);
    } else {
      c = other[rng() % other.size()];
    }
    if (c >= 0x10000) {
      u += static_cast<char16_t>(0xD7C0 + (c >> 10));
      u += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      u += static_cast<char16_t>(c);
    }
  }
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
  std::string out(u.size() * 8 + 64, '\0');
  const int32_t len = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(u.data()),
                                      static_cast<int32_t>(u.size()), &err);
  ucnv_close(cnv);
  out.resize(U_SUCCESS(err) ? static_cast<size_t>(len) : 0);
  return out;
}

// Bytes that the stateful encodings give a meaning of their own, and some others.
constexpr unsigned char kSpecial[] = {0x1B, 0x0E, 0x0F, '$', ')', '*', '+', 'A', 'G', 'H',
                                      'N', 'O', 0x00, 0x0A, 0x0D, 0x0F, 0x10, 0x19, 0x1C,
                                      0x20, 0x40, 0x7F, 0x80, 0xA0, 0xE9, 0xEF, 0xF0, 0xFF};

unsigned char random_byte(std::mt19937& rng) {
  return rng() % 2 ? kSpecial[rng() % sizeof kSpecial] : static_cast<unsigned char>(rng());
}

void mutate(std::string& s, std::mt19937& rng) {
  const unsigned n = 1 + rng() % 3;
  for (unsigned k = 0; k < n && !s.empty(); ++k) {
    const size_t at = rng() % s.size();
    switch (rng() % 4) {
      case 0:
        s[at] = static_cast<char>(random_byte(rng));
        break;
      case 1:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(random_byte(rng)));
        break;
      case 2:
        s.erase(at, 1 + rng() % 3);
        break;
      default:
        s.resize(at + 1);
    }
  }
}

std::string describe(const DecodeResult& r) {
  return "stop " + std::to_string(static_cast<int>(r.stop)) + " consumed " +
         std::to_string(r.consumed) + " produced " + std::to_string(r.produced) + " bad_len " +
         std::to_string(r.bad_len) + " grouped " + std::to_string(r.grouped);
}

bool same(const DecodeResult& a, const DecodeResult& b) {
  return a.stop == b.stop && a.consumed == b.consumed && a.produced == b.produced &&
         a.bad_len == b.bad_len && a.grouped == b.grouped;
}

// Reads IN with CHUNKED (no ends) and EXACT (ends) in the same random pieces and rooms, calling
// save(), restore(), reset() and skip_malformed() on both alike. Returns false at the first
// difference, which it reports.
bool agree(Decoder& chunked, Decoder& exact, const std::string& text, std::mt19937& rng,
           const std::string& what) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t len = text.size();
  std::vector<char32_t> out_a(len + 64), out_b(len + 64), out_c(len + 64);
  std::vector<size_t> ends_b(len + 64), ends_c(len + 64);
  chunked.reset();
  exact.reset();
  size_t pos = 0, saved_pos = 0;
  bool saved = false;
  versyn::CodecState chunked_saved, exact_saved;
  for (unsigned step = 0; pos < len && step < 400; ++step) {
    const size_t rest = len - pos;
    const size_t piece = rng() % 3 ? rest : rng() % (rest + 1);
    const unsigned r = rng() % 8;
    const size_t cap = r == 0 ? rng() % 3 : r < 3 ? rng() % (piece + 2) : piece + 8;
    if (rng() % 2) {
      chunked_saved = chunked.snapshot();
      exact_saved = exact.snapshot();
      saved = true;
      saved_pos = pos;
    }
    constexpr char32_t kUntouched = 0xFFFFFFFF;
    std::fill(out_a.begin() + static_cast<std::ptrdiff_t>(cap), out_a.end(), kUntouched);
    const DecodeResult a = chunked.decode(in + pos, piece, out_a.data(), nullptr, cap);
    const DecodeResult b = exact.decode(in + pos, piece, out_b.data(), ends_b.data(), cap);
    const std::string where = what + " at " + std::to_string(pos) + " piece " +
                              std::to_string(piece) + " cap " + std::to_string(cap);
    if (!same(a, b)) {
      ADD_FAILURE() << where << ": without ends " << describe(a) << ", with ends " << describe(b);
      return false;
    }
    if (!std::equal(out_a.begin(), out_a.begin() + a.produced, out_b.begin())) {
      ADD_FAILURE() << where << ": the scalars differ";
      return false;
    }
    if (std::any_of(out_a.begin() + static_cast<std::ptrdiff_t>(cap), out_a.end(),
                    [](char32_t c) { return c != kUntouched; })) {
      ADD_FAILURE() << where << ": written beyond the room";
      return false;
    }
    // The engine's way to the ends: from the state saved before the piece, the piece again.
    if (saved && saved_pos == pos && rng() % 3 == 0) {
      chunked.restore(chunked_saved);
      const DecodeResult c = chunked.decode(in + pos, piece, out_c.data(), ends_c.data(), cap);
      if (!same(a, c) || !std::equal(out_c.begin(), out_c.begin() + c.produced, out_b.begin()) ||
          !std::equal(ends_c.begin(), ends_c.begin() + c.produced, ends_b.begin())) {
        ADD_FAILURE() << where << ": decoded again for its ends, " << describe(c) << " for "
                      << describe(a);
        return false;
      }
    }
    pos += a.consumed;
    if (a.stop == Stop::Malformed) {
      pos += a.bad_len;
      chunked.skip_malformed();
      exact.skip_malformed();
    } else if (a.stop == Stop::Incomplete && piece == rest) {
      break;
    }
    const unsigned act = rng() % 16;
    if (act == 0 && saved) {
      chunked.restore(chunked_saved);
      exact.restore(exact_saved);
      pos = saved_pos;
    } else if (act == 1) {
      chunked.reset();
      exact.reset();
      saved = false;  // what was saved is no longer the state before the next piece
    }
  }
  return true;
}

TEST(ChunkedDecode, AgreesWithTheExactWayOnEveryStatefulIcuEncoding) {
  const std::vector<const Encoding*> list = chunked_encodings();
  std::set<std::string> names;
  for (const Encoding* e : list) names.insert(e->name);
  // The encodings this must reach, whatever else ICU lists.
  for (const char* name : {"ISO-2022-CN", "ISO-2022-CN-EXT", "SCSU", "BOCU-1", "LMBCS-1",
                           "IBM-930", "IBM-933", "IBM-935", "IBM-937", "IBM-939"})
    EXPECT_TRUE(names.count(versyn::find_encoding(name) ? versyn::find_encoding(name)->name
                                                        : name))
        << name << " is not decoded in chunks";
  for (const Encoding* e : list) {
    auto chunked = e->make_decoder(*e);
    auto exact = e->make_decoder(*e);
    std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(e->name)));
    const std::vector<char32_t> chars = repertoire(e->icu_name);
    bool ok = true;
    for (unsigned trial = 0; ok && trial < 200; ++trial) {
      const size_t n = trial % 10 == 9 ? 1500 + rng() % 3000 : rng() % 300;
      std::string text;
      const unsigned kind = trial % 4;
      if (kind == 3) {
        text.resize(rng() % 400);
        for (char& c : text) c = static_cast<char>(random_byte(rng));
      } else {
        text = icu_text(e->icu_name, chars, rng, n);
        if (kind == 2) mutate(text, rng);
      }
      ok = agree(*chunked, *exact, text, rng,
                 std::string(e->name) + " trial " + std::to_string(trial));
    }
  }
}

}  // namespace
