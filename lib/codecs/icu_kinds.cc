// SPDX-License-Identifier: MIT
// The encoder kinds of the ICU converter types that need one: HZ, ISO-2022, SCSU, BOCU-1 and
// LMBCS. Tests: tests/lib_icu (stateful_test for HZ and ISO-2022, iscii_scsu_test for SCSU,
// icu_more_test for BOCU-1 and LMBCS).
#include "codecs/icu_kinds.h"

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
