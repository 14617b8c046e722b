// SPDX-License-Identifier: MIT
// The encoder kinds of the ICU converter types that need one: HZ, ISO-2022, ISCII, SCSU,
// BOCU-1 and LMBCS. Tests: tests/lib_icu (stateful_test for HZ and ISO-2022, iscii_scsu_test,
// icu_more_test for BOCU-1 and LMBCS).
#include "codecs/icu_kinds.h"

#include <algorithm>
#include <cstring>
#include <new>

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

// ICU's ISCII:
// - writes U+00AD, U+0A71 and U+200C as nothing, or as no more than announcements of a
//   script; U+200C and U+200D after a halant and anything else as a halant's second byte
//   (only right after the halant's byte are they that), and U+200D elsewhere as INV, which a
//   reader holds for the byte after it, so that at the end of the output it reads as
//   nothing. Those are characters it does not have;
// - takes on the script of a character it cannot write;
// - announces the script again after a line feed, where its reader returns to the default
//   script; the reader does so after a carriage return as well, so the converter is told of
//   a line feed after one too (its byte dropped).
class IsciiKind final : public IcuEncoderKind {
 public:
  bool writes_each() const override { return true; }
  bool refused(UChar u, const unsigned char* bytes, size_t n, int previous) const override {
    const int before = previous >= 0 ? previous : last_;
    if (u == 0x200C || u == 0x200D) return !(n == 1 && before == 0xE8);
    return announcements_only(bytes, n);
  }
  static bool announcements_only(const unsigned char* bytes, size_t n) {
    size_t i = 0;
    while (i + 2 <= n && bytes[i] == 0xEF) i += 2;
    return i == n;
  }
  bool refuses() const override { return true; }
  // After a carriage return ICU is told of a line feed, and the joiners are refused by the
  // byte before them: those go alone. In a chunk, a character is refused only when its bytes
  // are announcements alone, which start with 0xEF: only the characters of such bytes are
  // looked at.
  std::span<const UChar> going_alone() const override {
    static constexpr UChar kAlone[] = {u'\r', 0x200C, 0x200D};
    return kAlone;
  }
  size_t first_refused(const UChar*, const int32_t* offsets, const unsigned char* bytes,
                       size_t n, int) const override {
    for (size_t p = 0; p < n; ++p) {
      const void* hit = std::memchr(bytes + p, 0xEF, n - p);
      if (!hit) return n;
      p = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
      if (offsets[p] < 0) continue;
      size_t b = p, e = p + 1;
      while (b > 0 && offsets[b - 1] == offsets[p]) --b;
      while (e < n && offsets[e] == offsets[p]) ++e;
      if (announcements_only(bytes + b, e - b)) return b;
      p = e - 1;
    }
    return n;
  }
  bool keeps_state(UChar u) const override { return u != '\n' && u != '\r'; }
  void after_character(UConverter* cnv, UChar u, char* start, char** t, char* limit,
                       UErrorCode* err) override {
    if (u == '\r' && U_SUCCESS(*err)) {
      char tmp[8];
      char* s = tmp;
      icu_write_unit(cnv, '\n', &s, tmp + sizeof tmp);
    } else if ((u == 0x0964 || u == 0x0965) &&
               announcements_only(reinterpret_cast<unsigned char*>(start),
                                  static_cast<size_t>(*t - start))) {
      // (A refusal stays one unless the dandas go out below; an announcement alone goes.)
      *t = start;
      // ICU has the dandas in Devanagari's script only, and writes nothing for them in
      // another: Devanagari is announced for them (what ICU writes before a Devanagari letter,
      // the letter itself left out of the way) and they go out there.
      char tmp[16];
      char* s = tmp;
      if (!icu_write_unit(cnv, 0x0915, &s, tmp + sizeof tmp) || s - tmp < 3) return;
      const size_t announce = static_cast<size_t>(s - tmp) - 1;
      if (static_cast<size_t>(limit - *t) < announce + 2) {
        *err = U_BUFFER_OVERFLOW_ERROR;
        return;
      }
      for (size_t k = 0; k < announce; ++k) *(*t)++ = tmp[k];
      *err = icu_write_unit(cnv, u, t, limit) ? U_ZERO_ERROR : U_INVALID_CHAR_FOUND;
    }
  }
  bool unmappable_keeps_state() const override { return false; }
  void wrote(const unsigned char* b, size_t n) override {
    if (n) last_ = b[n - 1];
  }
  void closed() override { last_ = -1; }
  void reset() override { last_ = -1; }
  void save() override { saved_ = last_; }
  void restore() override { last_ = saved_; }

 private:
  int last_ = -1, saved_ = -1;  // the last byte written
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
  void save() override { saved_ = windows_; }
  void restore() override { windows_ = saved_; }

 private:
  ScsuWindows windows_, saved_;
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

// ICU's ISCII
// - keeps an ATR, EXT or INV byte for the byte after it, which completes it;
// - holds each character until the next byte, which may combine with it (a nukta, or a second
//   halant), and gives the last one out only when the conversion is flushed, which also puts
//   it back to the default script. Here the character goes out with its own byte unless the
//   byte after it, when it is there, is one that combines; a flush on a copy gives it, and the
//   copy, with the script of the last ATR sequence set again, goes on. (A nukta or halant in
//   the next call's input no longer combines: the pair comes out decomposed.)
// - goes back to the default script at the end of a line.
class IsciiDecoderKind final : public IcuDecoderKind {
 public:
  bool chunks() const override { return false; }
  bool holds(const unsigned char* in, size_t p, size_t, bool) override {
    return in[p] == 0xEF || in[p] == 0xF0 || in[p] == 0xD9;
  }

  size_t after_byte(UConverter** cnv, const unsigned char* in, size_t p, size_t len,
                    const UChar* units, UChar** t, UChar* limit, bool ok) override {
    // A character held at the byte before that comes out unchanged here (from ICU, or from the
    // flush when ICU gives nothing) ended there.
    const bool had = holding_;
    const UChar before = held_;
    holding_ = false;
    const bool gave = *t > units;
    UErrorCode err = U_ZERO_ERROR;
    if (ok && ucnv_toUCountPending(*cnv, &err) <= 0) flush(cnv, in, p, len, t, limit);
    return had && *t > units && units[0] == before && (gave || *t > units + 1) ? p : p + 1;
  }
  bool holds_character() const override { return holding_; }

  void at_stop(UConverter* cnv, const unsigned char* in, size_t at) override {
    track(in, at);
    // What ICU still holds there went out already.
    UChar units[16];
    UChar* t = units;
    const char* s = nullptr;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &t, units + 16, &s, s, nullptr, true, &err);
    set_script(cnv);
  }
  bool reset_when_initial() const override { return true; }

  void reset() override {
    script_ = {};
    holding_ = false;
  }
  void save() override { saved_ = script_; }
  void restore() override { script_ = saved_; }
  void mark() override { mark_ = script_; }
  void back_to_mark() override { script_ = mark_; }

 private:
  void flush(UConverter** cnv, const unsigned char* in, size_t p, size_t len, UChar** t,
             UChar* limit) {
    track(in + p, 1);
    if (holds(in, p, 0, true)) return;  // it is read with the byte after it
    const bool may_combine = p + 1 < len && (in[p + 1] == 0xE8 || in[p + 1] == 0xE9);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* probe = ucnv_clone(*cnv, &err);
    if (U_FAILURE(err)) throw std::bad_alloc();
    UChar* before = *t;
    const char* s = nullptr;
    if (!may_combine && !flush_after_space(probe, t, limit)) {
      ucnv_close(probe);
      probe = ucnv_clone(*cnv, &err);
      if (U_FAILURE(err)) throw std::bad_alloc();
      *t = before;
    }
    ucnv_toUnicode(probe, t, limit, &s, s, nullptr, true, &err);
    if (may_combine && U_SUCCESS(err) && *t == before + 1) {
      // Held for the next byte, which gives it out as it is unless they combine.
      held_ = *before;
      holding_ = true;
      *t = before;
      ucnv_close(probe);
      return;
    }
    if (U_FAILURE(err) || *t == before) {
      *t = before;
      ucnv_close(probe);
      return;
    }
    ucnv_close(*cnv);
    *cnv = probe;
    set_script(*cnv);
  }

  // ICU's flush drops a Gurmukhi consonant before a halant, which any byte that does not
  // combine gives out: a space first gives what ICU holds, and the flush then the space, which
  // is taken out again. False, with *t anywhere, when that is not what came out.
  static bool flush_after_space(UConverter* probe, UChar** t, UChar* limit) {
    static const char space = ' ';
    const char* s = &space;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(probe, t, limit, &s, s + 1, nullptr, false, &err);
    if (U_SUCCESS(err)) ucnv_toUnicode(probe, t, limit, &s, s, nullptr, true, &err);
    if (U_FAILURE(err) || (*t)[-1] != u' ') return false;
    --*t;
    return true;
  }

  // The script of the last ATR sequence after IN[0, n).
  void track(const unsigned char* in, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (script_.after_atr && in[i] >= 0x40 && in[i] <= 0x4B) script_.script = in[i];
      if (in[i] == '\n' || in[i] == '\r') script_.script = 0;
      script_.after_atr = in[i] == 0xEF;
    }
  }

  void set_script(UConverter* cnv) const {
    if (!script_.script) return;
    const unsigned char atr[2] = {0xEF, script_.script};
    icu_replay(cnv, atr, 2);
  }

  struct Script {
    unsigned char script = 0;
    bool after_atr = false;
  };
  Script script_, saved_, mark_;
  // What ICU holds for a byte that may combine with it (U+0000 too, so it has a flag).
  UChar held_ = 0;
  bool holding_ = false;
};

}  // namespace

size_t IcuEncoderKind::first_refused(const UChar* u, const int32_t* offsets,
                                     const unsigned char* bytes, size_t n, int previous) const {
  for (size_t b = 0, e; b < n; b = e) {
    for (e = b + 1; e < n && offsets[e] == offsets[b];) ++e;
    if (offsets[b] >= 0 && refused(u[offsets[b]], bytes + b, e - b, b ? bytes[b - 1] : previous))
      return b;
  }
  return n;
}

std::unique_ptr<IcuEncoderKind> make_icu_encoder_kind(int type) {
  switch (type) {
    case UCNV_HZ:
      return std::make_unique<HzKind>();
    case UCNV_ISO_2022:
      return std::make_unique<Iso2022Kind>();
    case UCNV_ISCII:
      return std::make_unique<IsciiKind>();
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
    case UCNV_ISCII:
      return std::make_unique<IsciiDecoderKind>();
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
