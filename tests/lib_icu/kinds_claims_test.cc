// SPDX-License-Identifier: MIT
// What the encoder kinds (codecs/icu_kinds) say of ICU's converters, on which the adapter's
// chunks rely to keep no copy of the state before them, checked against ICU itself for every
// stateful ICU encoding the library lists: from random states reached by random text, a
// converter whose kind refuses cleanly holds back no unit of a call and writes nothing for a
// character it refuses, whose state stays as it was; a converter whose kind stays initial
// writes for each call what a fresh converter writes for it.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codecs/icu.h"
#include "codecs/icu_kinds.h"
#include "codecs/iso2022_cn.h"
#include "encodings.h"
#include "registry.h"

namespace {

using versyn::Encoding;

struct Close {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, Close>;

Converter open_stopping(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter cnv(ucnv_open(name, &err));
  if (U_FAILURE(err)) return nullptr;
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFallback(cnv.get(), false);
  return U_SUCCESS(err) ? std::move(cnv) : nullptr;
}

Converter copy_of(UConverter* cnv) {
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_clone(cnv, &err));
  return U_SUCCESS(err) ? std::move(c) : nullptr;
}

// The stateful encodings whose encoder is the ICU adapter (as chunks_test finds them) and
// whose kind claims something.
std::vector<const Encoding*> claiming_entries() {
  std::vector<const Encoding*> found;
  std::set<const Encoding*> seen;
  for (const std::string& name : testing_support::listed_encodings()) {
    const Encoding* e = versyn::find_encoding(name.c_str());
    if (!e || !e->icu_name || !seen.insert(e).second) continue;
    if (e->make_encoder != &versyn::make_icu_encoder &&
        e->make_encoder != &versyn::make_iso2022_cn_encoder)
      continue;
    std::unique_ptr<versyn::Encoder> enc = e->make_encoder(*e);
    Converter cnv = open_stopping(e->icu_name);
    if (!enc || !enc->stateful() || !cnv) continue;
    const auto kind = versyn::make_icu_encoder_kind(ucnv_getType(cnv.get()));
    if (kind->refuses_cleanly() || kind->stays_initial()) found.push_back(e);
  }
  return found;
}

// Random UTF-16 text of whole scalars: runs of characters the converter has, ASCII with line
// ends, and characters from anywhere in Unicode (supplementary ones, noncharacters, ones the
// target lacks), but no lone surrogate, which the adapter never hands ICU.
std::u16string random_units(std::mt19937& rng, const std::vector<UChar32>& has, size_t len) {
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  std::u16string s;
  auto put = [&](UChar32 c) {
    if (c >= 0x10000) {
      s += static_cast<char16_t>(0xD7C0 + (c >> 10));
      s += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      s += static_cast<char16_t>(c);
    }
  };
  while (s.size() < len) {
    switch (pick(6)) {
      case 0:
      case 1:
        if (!has.empty()) {
          const size_t from = pick(has.size());
          for (size_t i = 0, n = 1 + pick(30); i < n; ++i)
            put(has[std::min(has.size() - 1, from + pick(100))]);
          break;
        }
        [[fallthrough]];
      case 2:
        for (size_t i = 0, n = 1 + pick(20); i < n; ++i) put(0x20 + static_cast<UChar32>(pick(0x5F)));
        break;
      case 3:
        put(pick(2) ? '\n' : '\r');
        break;
      default: {
        UChar32 c = static_cast<UChar32>(pick(0x110000));
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFE + (c & 1);
        put(c);
      }
    }
  }
  if (!s.empty() && (s.back() & 0xFC00) == 0xD800) s.pop_back();
  return s;
}

std::vector<UChar32> characters_of(UConverter* cnv) {
  std::vector<UChar32> chars;
  UErrorCode err = U_ZERO_ERROR;
  USet* set = uset_openEmpty();
  ucnv_getUnicodeSet(cnv, set, UCNV_ROUNDTRIP_SET, &err);
  for (int32_t i = 0; U_SUCCESS(err) && i < uset_getItemCount(set); ++i) {
    UChar32 a, b;
    UErrorCode e2 = U_ZERO_ERROR;
    if (uset_getItem(set, i, &a, &b, nullptr, 0, &e2) != 0 || U_FAILURE(e2)) continue;
    for (UChar32 c = a; c <= b; ++c)
      if (c >= 0x80 && (c < 0xD800 || c > 0xDFFF)) chars.push_back(c);
  }
  uset_close(set);
  return chars;
}

struct Call {
  std::string bytes;
  UErrorCode err;
  size_t used;     // units consumed, the refused one among them
  size_t refused;  // its units (0 when none was)
  int32_t pending;
};

// Units U given to CNV in one call, with room to spare.
Call convert(UConverter* cnv, const char16_t* u, size_t n) {
  std::string out(UCNV_GET_MAX_BYTES_FOR_STRING(n, ucnv_getMaxCharSize(cnv)) + 16, '\0');
  char* t = out.data();
  const UChar* s = reinterpret_cast<const UChar*>(u);
  Call c{};
  c.err = U_ZERO_ERROR;
  ucnv_fromUnicode(cnv, &t, out.data() + out.size(), &s, s + n, nullptr, false, &c.err);
  c.bytes.assign(out.data(), t);
  c.used = static_cast<size_t>(s - reinterpret_cast<const UChar*>(u));
  if (U_FAILURE(c.err)) {
    UChar bad[4];
    int8_t bl = 4;
    UErrorCode e2 = U_ZERO_ERROR;
    ucnv_getInvalidUChars(cnv, bad, &bl, &e2);
    c.refused = U_SUCCESS(e2) && bl > 0 ? static_cast<size_t>(bl) : 0;
  }
  UErrorCode e3 = U_ZERO_ERROR;
  c.pending = ucnv_fromUCountPending(cnv, &e3);
  return c;
}

// What a converter writes from its state for a probe of text it has, flushed: two converters
// in the same state write the same.
std::string probe(UConverter* cnv, const std::u16string& text) {
  Converter c = copy_of(cnv);
  if (!c) return "(no copy)";
  std::string out(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(cnv)) + 16, '\0');
  char* t = out.data();
  const UChar* s = reinterpret_cast<const UChar*>(text.data());
  UErrorCode err = U_ZERO_ERROR;
  ucnv_fromUnicode(c.get(), &t, out.data() + out.size(), &s, s + text.size(), nullptr, true, &err);
  if (U_FAILURE(err)) return std::string("(") + u_errorName(err) + ")";
  return std::string(out.data(), t);
}

class KindsClaims : public testing::TestWithParam<const Encoding*> {};

TEST_P(KindsClaims, HoldForIcusConverter) {
  const Encoding& e = *GetParam();
  Converter cnv = open_stopping(e.icu_name);
  ASSERT_TRUE(cnv) << e.name;
  const auto kind = versyn::make_icu_encoder_kind(ucnv_getType(cnv.get()));
  const bool clean = kind->refuses_cleanly(), initial = kind->stays_initial();
  const std::vector<UChar32> has = characters_of(cnv.get());
  std::u16string probe_text = u"a";
  for (size_t i = 0; i < has.size() && probe_text.size() < 24; i += 1 + has.size() / 16)
    if (has[i] < 0x10000) probe_text += static_cast<char16_t>(has[i]);
  probe_text += u"z\n";
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(e.name)));
  size_t refusals = 0;
  for (int trial = 0; trial < 60; ++trial) {
    ucnv_resetFromUnicode(cnv.get());
    const std::u16string text = random_units(rng, has, 1 + rng() % 2000);
    size_t pos = 0;
    for (int step = 0; pos < text.size(); ++step) {
      const std::string where = std::string(e.name) + " trial " + std::to_string(trial) +
                                " step " + std::to_string(step);
      // A call of a random count of units, never ending inside a pair.
      size_t n = std::min(text.size() - pos, size_t{1} + rng() % 300);
      if (pos + n < text.size() && (text[pos + n - 1] & 0xFC00) == 0xD800) ++n;
      Converter before = copy_of(cnv.get());
      ASSERT_TRUE(before) << where;
      const Call c = convert(cnv.get(), text.data() + pos, n);
      if (clean) {
        ASSERT_EQ(c.pending, 0) << where << ": ICU holds units back";
        if (U_FAILURE(c.err)) {
          ASSERT_TRUE(c.err == U_INVALID_CHAR_FOUND || c.err == U_ILLEGAL_CHAR_FOUND)
              << where << ": " << u_errorName(c.err);
          ASSERT_GT(c.refused, 0u) << where;
          ASSERT_LE(c.refused, c.used) << where;
          // What it wrote is the text before the refused character's, and its state is the
          // one that text alone leaves.
          const size_t good = c.used - c.refused;
          const Call alone = convert(before.get(), text.data() + pos, good);
          ASSERT_TRUE(U_SUCCESS(alone.err)) << where;
          EXPECT_EQ(c.bytes, alone.bytes) << where << ": bytes written for a refused character";
          EXPECT_EQ(probe(cnv.get(), probe_text), probe(before.get(), probe_text))
              << where << ": a refused character changed the state";
          ++refusals;
          pos += c.used;  // on after it, as the engine does
          continue;
        }
      }
      if (initial && U_SUCCESS(c.err)) {
        Converter fresh = open_stopping(e.icu_name);
        const Call f = convert(fresh.get(), text.data() + pos, n);
        EXPECT_EQ(c.bytes, f.bytes) << where << ": the call's bytes depend on the calls before";
        EXPECT_EQ(probe(cnv.get(), probe_text), probe(fresh.get(), probe_text))
            << where << ": a state kept from one call to the next";
      }
      if (::testing::Test::HasFailure()) return;
      pos += U_SUCCESS(c.err) ? n : c.used;
    }
  }
  // Where the target lacks characters, random text from anywhere in Unicode meets them.
  if (clean && !has.empty() && has.size() < 0x20000) {
    EXPECT_GT(refusals, 0u) << e.name;
  }
}

// The kinds of the encodings whose chunks go without copies claim it.
TEST(KindsClaimsCover, TheEncodingsWhoseChunksKeepNoCopy) {
  std::set<std::string> names;
  for (const Encoding* e : claiming_entries()) names.insert(e->name);
  for (const char* want : {"ISO-2022-CN", "ISO-2022-CN-EXT", "SCSU", "BOCU-1", "LMBCS-1"}) {
    const Encoding* e = versyn::find_encoding(want);
    ASSERT_NE(e, nullptr) << want;
    EXPECT_EQ(names.count(e->name), 1u) << want;
  }
}

INSTANTIATE_TEST_SUITE_P(StatefulIcu, KindsClaims, testing::ValuesIn(claiming_entries()),
                         [](const testing::TestParamInfo<const Encoding*>& p) {
                           std::string s = p.param->name;
                           for (char& c : s)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });

}  // namespace
