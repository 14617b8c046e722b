// SPDX-License-Identifier: MIT
// The encoder kinds of the ICU converter types that need one: HZ, ISO-2022, SCSU, BOCU-1 and
// LMBCS; the decoder kinds of HZ and SCSU. Tests: tests/lib_icu (stateful_test for HZ and
// ISO-2022, iscii_scsu_test for SCSU, icu_more_test for BOCU-1 and LMBCS, bad_sequence_test
// for SCSU's decoder).
#include "codecs/icu_kinds.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "codecs/scsu_windows.h"
#include "simd.h"

namespace versyn {

namespace {

// ICU's HZ encoder starts in neither mode and opens its output with a needless "~}": one
// character encoded into the void puts it in ASCII mode, where HZ text starts. Its flush does
// not leave GB mode: a space takes it back to ASCII with "~}" when needed, and the space
// itself is dropped.
class HzKind final : public IcuEncoderKind {
 public:
  bool writes_each() const override { return true; }
  bool prime(UConverter* cnv) override {
    char tmp[8];
    char* t = tmp;
    icu_write_unit(cnv, 0x20, &t, tmp + sizeof tmp);
    return true;
  }
  void before_flush(UConverter* cnv, char** t, char* limit) override {
    char* before = *t;
    icu_write_unit(cnv, 0x20, t, limit);
    if (*t > before) --*t;
  }
};

// ICU's ISO-2022 tables map a few characters to nothing (ISO-2022-KR's U+00AD). A character
// that none of its sets has is refused before any designation or shift is written for it.
class Iso2022Kind final : public IcuEncoderKind {
 public:
  bool writes_each() const override { return true; }
  bool refuses_cleanly() const override { return true; }
};

// ICU's SCSU encoder starts again from SCSU's initial state at each new conversion: a reader of
// the whole output is taken there too.
class ScsuKind final : public IcuEncoderKind {
 public:
  static_assert(ScsuWindows::kMaxClosing <= kMaxClosing);
  bool refuses_cleanly() const override { return true; }  // it refuses no scalar
  size_t closing(const unsigned char* flushed, size_t n, unsigned char* out) const override {
    ScsuWindows w = windows_;
    w.feed(flushed, n);
    return w.closing_sequence(out);
  }
  bool closing_due() const override { return !windows_.initial(); }
  void closed() override { windows_.reset(); }
  void wrote(const unsigned char* b, size_t n) override { windows_.feed(b, n); }
  void reset() override { windows_.reset(); }
  IcuEncoderKindState snapshot() const override { return IcuEncoderKindState::of(windows_); }
  void restore(const IcuEncoderKindState& s) override { windows_ = s.as<ScsuWindows>(); }

 private:
  ScsuWindows windows_;
};

// The flush puts ICU's BOCU-1 encoder back at its initial difference base, which a reader of
// the output does not know: BOCU-1's reset byte takes the reader there too.
class Bocu1Kind final : public IcuEncoderKind {
 public:
  bool refuses_cleanly() const override { return true; }  // it refuses no scalar
  size_t closing(const unsigned char*, size_t, unsigned char* out) const override {
    out[0] = 0xFF;
    return 1;
  }
};

// ICU's LMBCS writes U+FFFE and U+FFFF in its Unicode group, which its decoder then rejects:
// they are unmappable there. The group it tries first for a character is the one of the
// character before in the same call; between calls it keeps nothing.
class LmbcsKind final : public IcuEncoderKind {
 public:
  bool encodable(char32_t c) const override { return (c | 1) != 0xFFFF; }
  bool refuses_cleanly() const override { return true; }  // it refuses no other scalar
  bool stays_initial() const override { return true; }
};

// ICU's HZ keeps a "~" that may begin an escape in its state, and a GB lead byte too: a byte in
// GB mode that is not "~" and gives nothing is one. A "~" after a character starts an escape.
class HzDecoderKind final : public IcuDecoderKind {
 public:
  bool chunks() const override { return false; }
  void begin() override { tilde_ = gb_lead_ = false; }
  bool holds(const unsigned char* in, size_t p, size_t nu, bool) override {
    if (nu > 0 || tilde_)
      tilde_ = gb_lead_ = false;
    else if (!gb_lead_)
      (in[p] == '~' ? tilde_ : gb_lead_) = true;
    return tilde_ || gb_lead_;
  }

 private:
  bool tilde_ = false, gb_lead_ = false;
};

// ICU's SCSU decoder takes a window definition (SDn, UDn) whose offset byte is reserved (0x00,
// 0xA8 to 0xF8) without an error, and reads the bytes after it as the offset again, until one
// is not reserved: text vanishes without a word. The tag and the reserved byte are a bad
// sequence; the kind follows SCSU's modes and the arguments of its tags to tell where a tag
// starts.
class ScsuDecoderKind final : public IcuDecoderKind {
 public:
  IcuDecoderKindState snapshot() const override { return IcuDecoderKindState::of(state_); }
  void restore(const IcuDecoderKindState& s) override { state_ = s.as<Reader>(); }
  void reset() override { state_ = Reader(); }
  bool scans() const override { return true; }

  size_t scan(IcuDecoderKindState& s, const unsigned char* in, size_t len) const override {
    Reader r = s.as<Reader>();
    size_t i = 0;
    for (;;) {
      // The arguments of the last tag (or the second byte of a unit).
      for (; r.args > 0; ++i) {
        if (i == len) {
          s = IcuDecoderKindState::of(r);
          return len;
        }
        if (r.define && reserved_offset(in[i])) return i;
        if (--r.args == 0 && r.define) r.unicode = false;
        r.define = false;
      }
#if VERSYN_SSE2
      if (!r.unicode) {
        i = single_blocks(in, i, len, &r.unicode);
        if (i >= len + 1) return i - len - 1;  // a reserved offset at i - len - 1
        if (r.unicode) continue;
      }
#endif
      // Characters go by fast, to the next tag: one of the windows' characters in
      // single-byte mode, whole units in Unicode mode.
      if (!r.unicode) {
        i = ScsuWindows::next_single_tag(in, i, len);
      } else {
        i = ScsuWindows::next_unicode_tag<0xF2>(in, i, len);
        if (i + 1 == len && !unit_tag(in[i])) i = len + 1;
      }
      if (i >= len) {
        // An odd byte left in Unicode mode is the first of a unit.
        if (i > len) r.args = 1;
        s = IcuDecoderKindState::of(r);
        return len;
      }
      const Step e = (r.unicode ? kUnicodeSteps : kSingleSteps)[in[i] & 0x1F];
      ++i;
      r.args = e.args;
      r.define = e.define;
      r.unicode = e.unicode_after;
    }
  }

 private:
  // What a tag does: the argument bytes that follow it, whether the first is a window's
  // offset, and the mode after the tag (UDn's single-byte mode comes after its argument).
  struct Step {
    uint8_t args;
    bool define;
    bool unicode_after;
  };
  // Single-byte mode's tags, by their value (0x01 to 0x1F but 0x09, 0x0A, 0x0C and 0x0D, the
  // text's own, which change nothing): SQn, SDX, SQU, SCU, SCn, SDn.
  static constexpr Step kSingleSteps[32] = {
      {0, false, false}, {1, false, false}, {1, false, false}, {1, false, false},
      {1, false, false}, {1, false, false}, {1, false, false}, {1, false, false},
      {1, false, false}, {0, false, false}, {0, false, false}, {2, false, false},
      {0, false, false}, {0, false, false}, {2, false, false}, {0, false, true},
      {0, false, false}, {0, false, false}, {0, false, false}, {0, false, false},
      {0, false, false}, {0, false, false}, {0, false, false}, {0, false, false},
      {1, true, false},  {1, true, false},  {1, true, false},  {1, true, false},
      {1, true, false},  {1, true, false},  {1, true, false},  {1, true, false},
  };
  // Unicode mode's tags, 0xE0 to 0xF2 by their low five bits: UCn, UDn, UQU, UDX and the
  // reserved 0xF2.
  static constexpr Step kUnicodeSteps[32] = {
      {0, false, false}, {0, false, false}, {0, false, false}, {0, false, false},
      {0, false, false}, {0, false, false}, {0, false, false}, {0, false, false},
      {1, true, true},   {1, true, true},   {1, true, true},   {1, true, true},
      {1, true, true},   {1, true, true},   {1, true, true},   {1, true, true},
      {2, false, true},  {2, false, false}, {0, false, true},
  };

  static bool reserved_offset(unsigned char b) { return b == 0 || (b >= 0xA8 && b <= 0xF8); }

#if VERSYN_SSE2
  // Single-byte mode from I (no argument due), sixteen bytes at a time, every tag of a block
  // taken from its bits: where the blocks end, before a tag whose arguments go past LEN, or
  // after SCU (*UNICODE set then). LEN + 1 + the offset of a reserved offset byte.
  static size_t single_blocks(const unsigned char* in, size_t i, size_t len, bool* unicode) {
    const __m128i below = _mm_set1_epi8(0x1F);
    while (i + 16 <= len) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      auto is = [&](int b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))); };
      // Bytes below 0x20 but the text's own: NUL, tab, line feed, form feed, return.
      const __m128i plain = _mm_or_si128(_mm_or_si128(is(0x00), is(0x09)),
                                         _mm_or_si128(_mm_or_si128(is(0x0A), is(0x0C)), is(0x0D)));
      unsigned m = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_andnot_si128(plain, _mm_cmpeq_epi8(_mm_min_epu8(v, below), v))));
      size_t next = i;  // the first byte that is no argument of a tag before
      for (; m; m &= m - 1) {
        const size_t pos = i + static_cast<size_t>(std::countr_zero(m));
        if (pos < next) continue;  // an argument
        const Step e = kSingleSteps[in[pos]];
        next = pos + 1 + e.args;
        if (next > len) return pos;  // the rest, one byte at a time
        if (e.define && reserved_offset(in[pos + 1])) return len + 1 + pos + 1;
        if (e.unicode_after) {
          *unicode = true;
          return next;
        }
      }
      i = std::max(i + 16, next);
    }
    return i;
  }
#endif
  static bool unit_tag(unsigned char b) { return b >= 0xE0 && b <= 0xF2; }


  struct Reader {
    bool unicode = false;  // Unicode mode
    bool define = false;   // the argument due is a window's offset
    uint8_t args = 0;      // argument bytes still due
  };
  Reader state_;
};

}  // namespace

std::unique_ptr<IcuEncoderKind> make_icu_encoder_kind(int type) {
  switch (type) {
    case UCNV_HZ:
      return std::make_unique<HzKind>();
    case UCNV_ISO_2022:
      return std::make_unique<Iso2022Kind>();
    case UCNV_SCSU:
      return std::make_unique<ScsuKind>();
    case UCNV_BOCU1:
      return std::make_unique<Bocu1Kind>();
    default:
      if (type >= UCNV_LMBCS_1 && type <= UCNV_LMBCS_LAST) return std::make_unique<LmbcsKind>();
      return std::make_unique<IcuEncoderKind>();
  }
}

}  // namespace versyn

namespace versyn {

std::unique_ptr<IcuDecoderKind> make_icu_decoder_kind(int type) {
  switch (type) {
    case UCNV_HZ:
      return std::make_unique<HzDecoderKind>();
    case UCNV_SCSU:
      return std::make_unique<ScsuDecoderKind>();
    default:
      return std::make_unique<IcuDecoderKind>();
  }
}

}  // namespace versyn

namespace versyn {

void icu_replay(UConverter* cnv, const unsigned char* in, size_t n) {
  const char* s = reinterpret_cast<const char*>(in);
  const char* limit = s + n;
  UChar units[256];
  for (;;) {
    UChar* t = units;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &t, units + 256, &s, limit, nullptr, false, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
  }
}

}  // namespace versyn
