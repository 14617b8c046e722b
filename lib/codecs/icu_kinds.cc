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

// ICU's ISO-2022 tables map a few characters to nothing (ISO-2022-KR's U+00AD).
class Iso2022Kind final : public IcuEncoderKind {
 public:
  bool writes_each() const override { return true; }
};

// ICU's SCSU encoder starts again from SCSU's initial state at each new conversion: a reader of
// the whole output is taken there too.
class ScsuKind final : public IcuEncoderKind {
 public:
  static_assert(ScsuWindows::kMaxClosing <= kMaxClosing);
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
  size_t closing(const unsigned char*, size_t, unsigned char* out) const override {
    out[0] = 0xFF;
    return 1;
  }
};

// ICU's LMBCS writes U+FFFE and U+FFFF in its Unicode group, which its decoder then rejects:
// they are unmappable there.
class LmbcsKind final : public IcuEncoderKind {
 public:
  bool encodable(char32_t c) const override { return (c | 1) != 0xFFFF; }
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
    for (size_t i = 0; i < len; ++i) {
      if (r.args == 0) {
        // Characters go by fast: those of the windows in single-byte mode (from 0x20 on),
        // whole units in Unicode mode (a first byte but a tag's).
        if (!r.unicode) {
          while (i + 8 <= len && !has_control(load(in + i))) i += 8;
          while (i < len && in[i] >= 0x20) ++i;
        } else {
          while (i + 8 <= len && !has_tag_unit(load(in + i))) i += 8;
          while (i + 1 < len && (in[i] < 0xE0 || in[i] > 0xF2)) i += 2;
        }
        if (i == len) break;
      }
      const unsigned char b = in[i];
      if (r.args > 0) {
        if (r.define && (b == 0 || (b >= 0xA8 && b <= 0xF8))) return i;
        if (--r.args == 0 && r.define) r.unicode = false;
        r.define = false;
        continue;
      }
      if (!r.unicode) {
        if (b >= 0x01 && b <= 0x08) r.args = 1;           // SQn: a quoted byte
        else if (b == 0x0B || b == 0x0E) r.args = 2;      // SDX, SQU
        else if (b == 0x0F) r.unicode = true;             // SCU
        else if (b >= 0x18) r.args = 1, r.define = true;  // SDn
      } else if (b >= 0xE0 && b <= 0xE7) {
        r.unicode = false;  // UCn
      } else if (b >= 0xE8 && b <= 0xEF) {
        r.args = 1, r.define = true;  // UDn
      } else if (b == 0xF1) {
        r.args = 2, r.unicode = false;  // UDX (in single-byte mode after its arguments)
      } else if (b != 0xF2) {
        r.args = 1;  // UQU's first argument, or the second byte of a unit
        if (b == 0xF0) r.args = 2;
      }
    }
    s = IcuDecoderKindState::of(r);
    return len;
  }

 private:
  // Eight bytes at a time: whether one is below 0x20 (a tag in single-byte mode); whether
  // one of the four units they hold starts with a tag's byte in Unicode mode, 0xE0 to 0xF2
  // (read as little-endian, so that the first byte of each unit is the low one of a lane).
  static uint64_t load(const unsigned char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
  }
  static bool has_control(uint64_t x) {
    return ((x - 0x2020202020202020u) & ~x & 0x8080808080808080u) != 0;
  }
  static bool has_tag_unit(uint64_t x) {
    if constexpr (std::endian::native != std::endian::little) return true;
    const uint64_t first = x & 0x00FF00FF00FF00FFu;
    const uint64_t from_e0 = first + 0x0020002000200020u, from_f3 = first + 0x000D000D000D000Du;
    return (from_e0 & ~from_f3 & 0x0100010001000100u) != 0;
  }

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
