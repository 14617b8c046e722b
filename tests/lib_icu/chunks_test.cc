// SPDX-License-Identifier: MIT
// The stateful encoders over ICU hand it a whole chunk of scalars per call, from whatever state
// the converter is in, and go a scalar at a time only near a stop. They must do exactly what
// the scalar-at-a-time way does (icu_encode_one_by_one): for every stateful ICU encoding the
// library lists, random text (runs of the characters the target has, characters it lacks,
// ASCII with its escape and shift bytes, line ends) is encoded by both in random output rooms
// (no room to large) and random counts of scalars per call, with a replacement encoded
// between a save and a restore at some stops and flushes in between, and every call's result,
// its bytes and those of every flush must agree.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codec.h"
#include "codecs/icu.h"
#include "codecs/iso2022_cn.h"
#include "cd.h"
#include "encodings.h"
#include "iconv.h"
#include "registry.h"

namespace {

using versyn::Encoder;
using versyn::EncodeResult;
using versyn::Encoding;
using versyn::Stop;

// The entries whose encoder is the ICU adapter's over a converter with state between
// characters (not those with a codec of their own that keep an ICU name for reference).
std::vector<const Encoding*> stateful_icu_entries() {
  std::vector<const Encoding*> found;
  std::set<const Encoding*> seen;
  for (const std::string& name : testing_support::listed_encodings()) {
    const Encoding* e = versyn::find_encoding(name.c_str());
    if (!e || !e->icu_name || !seen.insert(e).second) continue;
    if (e->make_encoder != &versyn::make_icu_encoder &&
        e->make_encoder != &versyn::make_iso2022_cn_encoder)
      continue;
    std::unique_ptr<Encoder> enc = e->make_encoder(*e);
    if (enc && enc->stateful()) found.push_back(e);
  }
  return found;
}

// The characters ICU's converter has both ways, sorted; for neighbours in a run.
std::vector<char32_t> characters_of(const char* icu_name) {
  std::vector<char32_t> chars;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(icu_name, &err);
  USet* set = uset_openEmpty();
  if (U_SUCCESS(err)) ucnv_getUnicodeSet(cnv, set, UCNV_ROUNDTRIP_SET, &err);
  if (U_SUCCESS(err)) {
    for (int32_t i = 0; i < uset_getItemCount(set); ++i) {
      UChar32 start, end;
      UErrorCode e2 = U_ZERO_ERROR;
      if (uset_getItem(set, i, &start, &end, nullptr, 0, &e2) != 0 || U_FAILURE(e2)) continue;
      for (UChar32 c = start; c <= end; ++c)
        if (c >= 0x80 && (c < 0xD800 || c > 0xDFFF)) chars.push_back(static_cast<char32_t>(c));
    }
  }
  uset_close(set);
  if (cnv) ucnv_close(cnv);
  return chars;
}

// Characters that some of these encoders treat apart: ISCII's joiners, dandas and signs it
// writes as nothing, a soft hyphen, combining kana marks that tables join to the letter
// before, noncharacters, a byte-order mark, and ASCII's escape and shift bytes.
constexpr char32_t kSpecials[] = {0x200C, 0x200D, 0x0964, 0x0965, 0x094D, 0x093C, 0x00AD,
                                  0x0A71, 0x3099, 0x309A, 0x304B, 0x30AB, 0xFEFF, 0xFFFE,
                                  0xFFFF, 0x1B,   0x0E,   0x0F,   '~',    '+',    '\r',
                                  '\n',   0x1F600, 0x10FFFF, 0xE000, 0x20AC};

std::u32string random_text(std::mt19937& rng, const std::vector<char32_t>& has, size_t len) {
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  std::u32string text;
  while (text.size() < len) {
    const size_t run = 1 + pick(pick(4) == 0 ? 400 : 40);
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
      case 3:  // neighbours among the characters the target has
        if (!has.empty()) {
          const size_t from = pick(has.size());
          const size_t width = std::min<size_t>(has.size() - from, 1 + pick(200));
          for (size_t i = 0; i < run; ++i) text += has[from + pick(width)];
          break;
        }
        [[fallthrough]];
      case 4:
      case 5:  // ASCII text
        for (size_t i = 0; i < run; ++i) text += static_cast<char32_t>(0x20 + pick(0x5F));
        break;
      case 6:  // line ends
        text += pick(3) == 0 ? U"\r\n" : U"\n";
        break;
      case 7:  // characters the target may lack, anywhere in Unicode
        for (size_t i = 0, n = 1 + pick(3); i < n; ++i) {
          char32_t c = static_cast<char32_t>(pick(0x110000));
          if (c >= 0xD800 && c <= 0xDFFF) c = 0x4E00 + (c & 0xFFF);
          text += c;
        }
        break;
      case 8:  // ASCII controls
        for (size_t i = 0, n = 1 + pick(3); i < n; ++i) text += static_cast<char32_t>(pick(0x20));
        break;
      default:
        text += kSpecials[pick(std::size(kSpecials))];
        break;
    }
  }
  return text;
}

// ICU's SCSU and LMBCS encoders choose between equal forms by the characters that follow in
// the same call (a window change or a quote, the group of the character before): their bytes
// depend on how the text comes in calls, and a chunk's are not a scalar at a time's. For them
// the stops must agree, an OutputFull leave no room for a scalar, and the output read back
// give the text consumed.
bool chooses_by_what_follows(const Encoding& e) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(e.icu_name, &err);
  if (U_FAILURE(err)) return false;
  const UConverterType type = ucnv_getType(cnv);
  ucnv_close(cnv);
  return type == UCNV_SCSU || (type >= UCNV_LMBCS_1 && type <= UCNV_LMBCS_LAST);
}

size_t max_char_size(const Encoding& e) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(e.icu_name, &err);
  if (U_FAILURE(err)) return 8;
  const size_t n = static_cast<size_t>(ucnv_getMaxCharSize(cnv));
  ucnv_close(cnv);
  return n;
}

// Both encoders, one of them the reference; every call goes to both and must agree.
class Pair {
 public:
  explicit Pair(const Encoding& e)
      : e_(e),
        chunks_(e.make_encoder(e)),
        exact_(e.make_encoder(e)),
        same_bytes_(!chooses_by_what_follows(e)),
        margin_(UCNV_GET_MAX_BYTES_FOR_STRING(2, max_char_size(e))) {}
  ~Pair() { versyn::icu_encode_one_by_one(false); }

  bool ok() const { return chunks_ && exact_; }

  EncodeResult encode(const char32_t* in, size_t n, size_t room, const std::string& where) {
    std::vector<unsigned char> a(room + 1, 0xA5);
    versyn::icu_encode_one_by_one(false);
    const EncodeResult ra = chunks_->encode(in, n, a.data(), room);
    EXPECT_EQ(a[room], 0xA5) << where << ": wrote past the room";
    EXPECT_LE(ra.consumed, n) << where;
    EXPECT_LE(ra.written, room) << where;
    if (ra.consumed > n || ra.written > room) return fail();
    // Without the same bytes, the reference is given what the chunks consumed and the scalar
    // they stopped at, with all the room it needs.
    const size_t given = same_bytes_ ? n : ra.consumed + (ra.stop == Stop::Unmappable);
    const size_t room_b = same_bytes_ ? room : given * 16 + 64;
    std::vector<unsigned char> b(room_b + 1, 0xA5);
    versyn::icu_encode_one_by_one(true);
    const EncodeResult rb = exact_->encode(in, given, b.data(), room_b);
    versyn::icu_encode_one_by_one(false);
    bool same = ra.consumed == rb.consumed;
    if (same_bytes_) {
      EXPECT_EQ(static_cast<int>(ra.stop), static_cast<int>(rb.stop)) << where;
      EXPECT_EQ(ra.written, rb.written) << where;
      same = same && ra.stop == rb.stop && ra.written == rb.written &&
             std::equal(a.begin(), a.begin() + ra.written, b.begin());
      EXPECT_TRUE(same) << where;
    } else {
      const Stop want = ra.stop == Stop::Unmappable ? Stop::Unmappable : Stop::InputEmpty;
      EXPECT_EQ(static_cast<int>(rb.stop), static_cast<int>(want)) << where;
      same = same && rb.stop == want;
      if (ra.stop == Stop::OutputFull) {
        EXPECT_LT(room - ra.written, margin_) << where << ": full with room left";
        same = same && room - ra.written < margin_;
      }
      if (ra.stop == Stop::InputEmpty) same = same && ra.consumed == n;
      output_.append(a.begin(), a.begin() + ra.written);
      text_.append(in, ra.consumed);
    }
    EXPECT_EQ(ra.consumed, rb.consumed) << where;
    agree_ = agree_ && same;
    return ra;
  }

  bool finish(size_t room, const std::string& where) {
    std::vector<unsigned char> a(room + 1), b(room + 1);
    size_t wa = 0, wb = 0;
    const bool fa = chunks_->finish(a.data(), room, &wa);
    if (!same_bytes_) {
      // The reference only keeps pace.
      std::vector<unsigned char> big(256);
      exact_->finish(big.data(), big.size(), &wb);
      output_.append(a.begin(), a.begin() + wa);
      return fa;
    }
    const bool fb = exact_->finish(b.data(), room, &wb);
    EXPECT_EQ(fa, fb) << where;
    EXPECT_EQ(wa, wb) << where;
    const bool same = fa == fb && wa == wb && std::equal(a.begin(), a.begin() + wa, b.begin());
    EXPECT_TRUE(same) << where;
    agree_ = agree_ && same;
    return fb;
  }

  void save() {
    chunks_saved_ = chunks_->snapshot();
    exact_saved_ = exact_->snapshot();
  }
  void restore() {
    chunks_->restore(chunks_saved_);
    exact_->restore(exact_saved_);
  }
  void reset(const std::string& where) {
    read_back(where);
    chunks_->reset();
    exact_->reset();
  }

  // The output since the last reset, read by ICU, is the text consumed since.
  void read_back(const std::string& where) {
    if (same_bytes_) return;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(e_.icu_name, &err);
    ASSERT_TRUE(U_SUCCESS(err)) << where;
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    std::vector<UChar> units(output_.size() * 2 + 16);
    const char* s = output_.data();
    UChar* t = units.data();
    ucnv_toUnicode(cnv, &t, units.data() + units.size(), &s, output_.data() + output_.size(),
                   nullptr, true, &err);
    ucnv_close(cnv);
    std::u16string want;
    for (char32_t c : text_) {
      if (c >= 0x10000) {
        want += static_cast<char16_t>(0xD7C0 + (c >> 10));
        want += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      } else {
        want += static_cast<char16_t>(c);
      }
    }
    const std::u16string got(units.data(), t);
    EXPECT_TRUE(U_SUCCESS(err)) << where << ": " << u_errorName(err);
    EXPECT_TRUE(got == want) << where << ": the output read back is not the text";
    agree_ = agree_ && U_SUCCESS(err) && got == want;
    output_.clear();
    text_.clear();
  }

  bool agree() const { return agree_; }

 private:
  EncodeResult fail() {
    agree_ = false;
    return {Stop::InputEmpty, 0, 0};
  }

  const Encoding& e_;
  std::unique_ptr<Encoder> chunks_, exact_;
  versyn::CodecState chunks_saved_, exact_saved_;  // the states save() took
  const bool same_bytes_;
  const size_t margin_;
  std::string output_;
  std::u32string text_;
  bool agree_ = true;
};

// Rooms from none to large, most of them small enough to stop calls inside a chunk.
size_t random_room(std::mt19937& rng) {
  auto up_to = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng); };
  switch (up_to(5)) {
    case 0:
      return up_to(4);
    case 1:
      return 1 + up_to(40);
    case 2:
      return 40 + up_to(400);
    case 3:
      return 400 + up_to(4000);
    default:
      return 16 + up_to(20000);
  }
}

size_t random_count(std::mt19937& rng, size_t left) {
  auto up_to = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng); };
  const size_t n = up_to(3) == 0 ? up_to(8) : up_to(4) == 0 ? up_to(300) : up_to(5000);
  return std::min(n, left);
}

class Chunks : public testing::TestWithParam<const Encoding*> {};

TEST_P(Chunks, AgreeWithTheScalarAtATimeWay) {
  const Encoding& e = *GetParam();
  const std::vector<char32_t> has = characters_of(e.icu_name);
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(e.name)));
  const char32_t question = '?';
  for (int trial = 0; trial < 40; ++trial) {
    Pair pair(e);
    ASSERT_TRUE(pair.ok()) << e.name;
    const std::u32string text =
        random_text(rng, has, std::uniform_int_distribution<size_t>(1, 12000)(rng));
    size_t pos = 0;
    for (int step = 0; pos < text.size() && pair.agree(); ++step) {
      const std::string where = std::string(e.name) + " trial " + std::to_string(trial) +
                                " step " + std::to_string(step) + " at " + std::to_string(pos);
      const size_t n = random_count(rng, text.size() - pos);
      const EncodeResult r = pair.encode(text.data() + pos, n, random_room(rng), where);
      pos += r.consumed;
      if (r.stop == Stop::Unmappable) {
        // At some stops a replacement goes out between a save and a restore, as the engine
        // writes a fallback's; then the character is skipped.
        if (rng() % 3 == 0) {
          pair.save();
          const EncodeResult q = pair.encode(&question, 1, random_room(rng), where + " '?'");
          if (q.stop != Stop::InputEmpty) pair.restore();
        }
        ++pos;
      }
      if (rng() % 40 == 0) pair.finish(random_room(rng) % 32, where + " finish");
      if (rng() % 400 == 0) pair.reset(where + " reset");
    }
    for (size_t room = 0; pair.agree() && !pair.finish(room, std::string(e.name) + " end");)
      room = room * 2 + 1;
    pair.read_back(std::string(e.name) + " trial " + std::to_string(trial));
    if (!pair.agree()) return;
  }
}

// A chunk that starts where an earlier call left the converter out of its initial state, and
// that must go back there (a character the target lacks or ICU drops, first or inside, a
// supplementary one), agrees with the scalar-at-a-time way at every small room and a large
// one, through to the flushed end.
TEST_P(Chunks, GoBackFromAShiftedStateAtEveryRoom) {
  const Encoding& e = *GetParam();
  const std::vector<char32_t> has = characters_of(e.icu_name);
  if (has.size() < 2) GTEST_SKIP() << e.name << " has too few characters to shift to";
  // A character the target lacks, as its encoder says one at a time.
  char32_t lacked = 0;
  for (const char32_t c : {char32_t{0x0E01}, char32_t{0x0378}, char32_t{0x10FFFF},
                           char32_t{0xFFFE}}) {
    std::unique_ptr<Encoder> probe = e.make_encoder(e);
    unsigned char buf[64];
    versyn::icu_encode_one_by_one(true);
    const bool refused = probe->encode(&c, 1, buf, sizeof buf).stop == Stop::Unmappable;
    versyn::icu_encode_one_by_one(false);
    if (refused) {
      lacked = c;
      break;
    }
  }
  const char32_t a = has[has.size() / 3], b = has[has.size() / 2];
  std::vector<std::u32string> cases = {
      {0x00AD, a, b},
      {a, 0x00AD, b},
      {0x200B, 0xFEFF, a},
      {0x1F600, a},
      {a, 0x1F600, b, 0x00AD},
  };
  if (lacked) {
    cases.push_back({lacked, a});
    cases.push_back({a, b, lacked, a});
    cases.push_back({lacked, 0x00AD, lacked, 0x1F600});
  }
  const std::u32string first = {'x', a, b};
  for (size_t k = 0; k < cases.size(); ++k) {
    // A tail long enough for chunks of their own after the stop.
    std::u32string text = cases[k];
    for (size_t i = 0; i < 300; ++i) text += has[(i * 7919) % has.size()];
    for (size_t room = 0; room <= 66; room += room < 40 ? 1 : 13) {
      const size_t big = 1 << 16, r = room == 66 ? big : room;
      const std::string where = std::string(e.name) + " case " + std::to_string(k) +
                                " room " + std::to_string(r);
      Pair pair(e);
      ASSERT_TRUE(pair.ok());
      pair.encode(first.data(), first.size(), big, where + " first");
      size_t pos = 0;
      for (int stuck = 0; pos < text.size() && stuck < 2 && pair.agree();) {
        const EncodeResult res = pair.encode(text.data() + pos, text.size() - pos, r, where);
        pos += res.consumed;
        if (res.stop == Stop::Unmappable) ++pos;
        stuck = res.consumed == 0 && res.stop == Stop::OutputFull ? stuck + 1 : 0;
      }
      for (size_t f = 0; pair.agree() && !pair.finish(f, where + " end");) f = f * 2 + 1;
      pair.read_back(where);
      if (!pair.agree()) return;
    }
  }
}

// Every stateful ICU encoding named below must be among the entries tested. (ISCII has a
// codec of its own: codecs/iscii, tested in iscii_native_test.)
TEST(ChunksCover, TheStatefulIcuEncodings) {
  std::set<std::string> names;
  for (const Encoding* e : stateful_icu_entries()) names.insert(e->name);
  for (const char* want : {"ISO-2022-CN", "ISO-2022-CN-EXT", "SCSU", "BOCU-1", "LMBCS-1",
                           "IBM-930", "IBM-933", "IBM-935", "IBM-937", "IBM-939"})
  {
    const Encoding* e = versyn::find_encoding(want);
    ASSERT_NE(e, nullptr) << want;
    EXPECT_EQ(names.count(e->name), 1u) << want;
  }
}

std::string read_back(const char* from, const std::string& bytes) {
  testing_support::Cd cd("UTF-8", from);
  if (!cd.ok()) return "(no conversion)";
  std::string in = bytes, out(bytes.size() * 4 + 16, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return "(failed)";
  out.resize(out.size() - ol);
  return out;
}

// ICU holds a kana of IBM-1390 for the semi-voiced mark that may follow; a character that the
// target lacks after it lets it out, and it is not lost, either way.
TEST(ChunksHeld, CharacterBeforeOneTheTargetLacksIsKept) {
  for (const bool one_by_one : {false, true})
    for (const char* name : {"IBM-1390", "IBM-1399"}) {
      versyn::icu_encode_one_by_one(one_by_one);
      // x KA (THAI KO KAI, which the target lacks) y; and KA alone first.
      const std::string bytes = testing_support::written_in(name, "x\xE3\x81\x8B\xE0\xB8\x81y");
      const std::string first = testing_support::written_in(name, "\xE3\x81\x8B\xE0\xB8\x81");
      versyn::icu_encode_one_by_one(false);
      const char* how = one_by_one ? " one by one" : " in chunks";
      EXPECT_EQ(read_back(name, bytes), "x\xE3\x81\x8By") << name << how;
      EXPECT_EQ(read_back(name, first), "\xE3\x81\x8B") << name << how;
    }
}

INSTANTIATE_TEST_SUITE_P(StatefulIcu, Chunks, testing::ValuesIn(stateful_icu_entries()),
                         [](const testing::TestParamInfo<const Encoding*>& p) {
                           std::string s = p.param->name;
                           for (char& c : s)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });

}  // namespace

// The chunks need no offsets where no character is one that ICU may write nothing for: that
// holds only while ICU's converters drop nothing but default-ignorable code points. Every
// scalar of the BMP, after an ASCII letter and after a character of the double-byte set.
TEST(ChunksDropped, OnlyDefaultIgnorableCodePointsVanish) {
  const char* const names[] = {
      "ISO_2022,locale=zh,version=0", "ISO_2022,locale=zh,version=1",
      "ISO_2022,locale=zh,version=2", "ISO_2022,locale=ko,version=0",
      "ISO_2022,locale=ko,version=1", "ISO_2022,locale=ja,version=0",
      "ISO_2022,locale=ja,version=2", "ISO_2022,locale=ja,version=4",
      "HZ"};
  UErrorCode err = U_ZERO_ERROR;
  const USet* ignorable = u_getBinaryPropertySet(UCHAR_DEFAULT_IGNORABLE_CODE_POINT, &err);
  ASSERT_TRUE(U_SUCCESS(err));
  for (const char* name : names) {
    SCOPED_TRACE(name);
    err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name, &err);
    if (U_FAILURE(err)) continue;  // not in this ICU's data
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    size_t vanished = 0;
    for (const UChar before : {UChar{'A'}, UChar{0x4E2D}}) {
      for (UChar32 c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        ucnv_resetFromUnicode(cnv);
        char out[64];
        char* t = out;
        const UChar* s = &before;
        err = U_ZERO_ERROR;
        ucnv_fromUnicode(cnv, &t, out + sizeof out, &s, &before + 1, nullptr, false, &err);
        char* const mid = t;
        const UChar u = static_cast<UChar>(c);
        s = &u;
        err = U_ZERO_ERROR;
        ucnv_fromUnicode(cnv, &t, out + sizeof out, &s, &u + 1, nullptr, false, &err);
        if (U_SUCCESS(err) && t == mid) {
          ++vanished;
          EXPECT_TRUE(uset_contains(ignorable, c)) << std::hex << "U+" << c;
        }
      }
    }
    EXPECT_GT(vanished, 0u);  // U+00AD, for one, goes without a trace
    ucnv_close(cnv);
  }
}
