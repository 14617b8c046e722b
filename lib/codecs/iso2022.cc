// SPDX-License-Identifier: MIT
// ISO-2022-JP (RFC 1468), -JP-1 (RFC 2237), -JP-2 (RFC 1554), -JP-3 and -JP-2004 (JIS X 0213's
// editions of 2000 and 2004), ISO-2022-KR (RFC 1557) and HZ (RFC 1843). The state is a few plain
// fields, so a snapshot is a copy of them. JIS X 0213 has codes for a letter and a mark: the
// encoder looks one character past the letter, holding it (in the state) while the input ends
// there, as the CJK code pages do. ISO-2022-JP-3 and -JP-2004 read both editions' designations
// of plane 1 and write only their own: -JP-3 never the characters the 2004 edition added.
//
// Decoders consume a designation or shift together with what follows it, or alone, and stop
// only where the state is the one after the bytes consumed. Encoders switch only when a
// character needs another set, leave a two-byte set before every ASCII character (a line ends
// in ASCII) and go back to ASCII in finish(). The escape character itself is never written as
// text into ISO-2022, nor SO and SI: read back, they would start a sequence or a shift.
#include "codecs/iso2022.h"

#include <cstring>

#include "codecs/cjk/charsets.h"
#include "codecs/cjk/tables.h"
#include "registry.h"

namespace versyn {
namespace {

constexpr unsigned char ESC = 0x1B, SO = 0x0E, SI = 0x0F;

// The sets an ISO-2022 text designates to G0 (JP) or G1 (KR): one byte, or two bytes per
// character from a 94x94 set. Katakana (JIS X 0201's right half) is only read: the encodings
// do not have it, but other writers use it. JIS X 0213's plane 1 has two designations, of
// its 2000 and 2004 editions (ESC $ ( O, Q).
enum class Set : uint8_t {
  Ascii, Roman, Katakana, Jis0208, Jis0212, Gb2312, Ksc1001, Jis0213, Jis2004, Jis0213Plane2
};
// What ISO-2022-JP-2 designates to G2, for single shifts.
enum class High : uint8_t { None, Latin1, Greek };

uint16_t encode94(Set s, char32_t c) {
  switch (s) {
    case Set::Jis0208: return cjk::jisx0208_encode(c);
    case Set::Jis0212: return cjk::jisx0212_encode(c);
    case Set::Gb2312: return cjk::gb2312_encode(c);
    case Set::Ksc1001: return cjk::ksx1001_encode(c);
    default: return 0;
  }
}

// Row 13 of JIS X 0208 as CP932 fills it (NEC's circled numbers, units, ...), which the
// converter used before wrote into ISO-2022-JP: read, never written (strict readers reject
// it), so that such files still read. Made on first use from CP932's table.
struct NecRow13 {
  char32_t ch[94] = {};
  NecRow13() {
    // Shift_JIS 0x8740..0x879E is row 13: the trail byte skips 0x7F.
    for (const cjk::CjkPair* p = cjk::kCp932Extra; p->code; ++p) {
      const unsigned lead = p->code >> 8, trail = p->code & 0xFF;
      if (lead != 0x87 || trail < 0x40 || trail > 0x9E || trail == 0x7F) continue;
      ch[trail - 0x40 - (trail > 0x7F)] = p->ch & ~cjk::kReadOnly;
    }
  }
};
char32_t nec_row13(uint16_t code) {
  static const NecRow13 row;
  const unsigned b2 = code & 0xFF;
  return code >> 8 == 0x2D && b2 >= 0x21 && b2 <= 0x7E ? row.ch[b2 - 0x21] : 0;
}

// X0213: the set is read as JIS X 0213 reads it (ISO-2022-JP-3, -JP-2004).
char32_t decode94(Set s, uint16_t code, bool x0213) {
  switch (s) {
    case Set::Jis0208:
      if (const char32_t c = x0213 ? cjk::jisx0213_read208(code) : cjk::jisx0208_decode(code))
        return c;
      return nec_row13(code);
    case Set::Jis0212: return cjk::jisx0212_decode(code);
    case Set::Gb2312: return cjk::gb2312_decode(code);
    case Set::Ksc1001: return cjk::ksx1001_decode(code);
    case Set::Jis0213:
    case Set::Jis2004:
      if (const char32_t c = cjk::jisx0213_read208(code)) return c;
      if (const char32_t c = cjk::jisx0213_iso2022(code)) return c;
      return cjk::jisx0213_decode(code);
    case Set::Jis0213Plane2: return cjk::jisx0213_decode(code | cjk::kJis0213Plane2Code);
    default: return 0;
  }
}

// Reads a character of the 94x94 set S at P, LEFT bytes, whose first byte is printable ASCII:
// 2 with *C set; 0 when the input ends after the first byte; else minus the length of the bad
// sequence (a byte that cannot be a second byte is read again on its own).
int read94(Set s, const unsigned char* p, size_t left, char32_t* c, bool x0213 = false) {
  if (p[0] == 0x20 || p[0] == 0x7F) return -1;
  if (left < 2) return 0;
  const unsigned char b2 = p[1];
  if (b2 < 0x21 || b2 > 0x7E) return b2 >= 0x80 ? -2 : -1;
  *c = decode94(s, static_cast<uint16_t>(p[0] << 8 | b2), x0213);
  return *c ? 2 : -2;
}

// The high half of ISO-8859-7 (0xA0..0xFF) as our ISO-8859-7 decodes it: one mapping of it in
// the library. Made on first use.
struct GreekHigh {
  char32_t ch[96] = {};
  GreekHigh() {
    const Encoding* e = find_encoding("ISO-8859-7");
    std::unique_ptr<Decoder> d = e ? e->make_decoder(*e) : nullptr;
    if (!d) return;
    for (unsigned b = 0; b < 96; ++b) {
      const unsigned char byte = static_cast<unsigned char>(0xA0 + b);
      char32_t c;
      size_t end;
      d->reset();
      const DecodeResult r = d->decode(&byte, 1, &c, &end, 1);
      if (r.produced == 1) ch[b] = c;
    }
  }
};
const GreekHigh& greek_high() {
  static const GreekHigh g;
  return g;
}

char32_t decode_high(High h, unsigned char b) {
  if (b < 0x20 || b > 0x7F) return 0;
  if (h == High::Latin1) return 0x80 | b;
  if (h == High::Greek) return greek_high().ch[b - 0x20];
  return 0;
}

// The 7-bit byte after ESC N that writes C from G2 holding H, or 0.
unsigned char encode_high(High h, char32_t c) {
  if (h == High::Latin1) return c >= 0xA0 && c <= 0xFF ? static_cast<unsigned char>(c & 0x7F) : 0;
  if (c < 0xA0) return 0;
  const GreekHigh& g = greek_high();
  for (unsigned b = 0; b < 96; ++b)
    if (g.ch[b] == c) return static_cast<unsigned char>(0x20 + b);
  return 0;
}

DecodeResult malformed(size_t i, size_t k, size_t n) { return {Stop::Malformed, i, k, n}; }

// ISO-2022-JP-3 and -JP-2004, which read and write as JIS X 0213 does.
bool x0213(Iso2022Variant v) { return v == Iso2022Variant::Jp3 || v == Iso2022Variant::Jp2004; }

// Writes the two bytes of a 94x94 CODE at out[o]; returns the offset after them.
size_t put_code(unsigned char* out, size_t o, uint16_t code) {
  out[o] = static_cast<unsigned char>(code >> 8);
  out[o + 1] = static_cast<unsigned char>(code);
  return o + 2;
}

// ---------------------------------------------------------------------------------------------
// ISO-2022-JP, -JP-1, -JP-2 and ISO-2022-KR: escape sequences, shifts, one- and two-byte sets.

struct Iso2022State {
  Set g0 = Set::Ascii;     // JP: the set in use; KR: ASCII
  High g2 = High::None;    // JP-2: the set a single shift takes its character from
  bool shifted = false;    // KR: SO is in effect (KS X 1001)
  char32_t pending = 0;    // JP-3 encoding: a letter whose code waits for the next character
};
// The ISO-2022-JP decoder is also kept inside the detecting decoder's state.
static_assert(sizeof(Iso2022State) <= CodecState::kInner);

// What an escape sequence at the start of a buffer is.
enum class Escape : uint8_t {
  Incomplete,  // the buffer ends inside it
  Invalid,     // `len` bytes that are no sequence, or not one of this encoding's
  G0,          // designates `set` to G0
  G2,          // designates `high` to G2
  Announce,    // ESC $ ) C: KS X 1001 to G1
  SingleShift  // ESC N: the next byte is from G2
};
struct EscapeInfo {
  Escape kind;
  size_t len;
  Set set = Set::Ascii;
  High high = High::None;
};

EscapeInfo parse_escape(Iso2022Variant v, const unsigned char* p, size_t n) {
  // ESC, intermediate bytes 0x20..0x2F (none of ours has more than two), a final byte
  // 0x30..0x7E.
  size_t i = 1;
  while (i < n && i < 4 && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
  if (i == n) return {Escape::Incomplete, 0};
  if (p[i] < 0x30 || p[i] > 0x7E) return {Escape::Invalid, i};
  const size_t len = i + 1;
  const unsigned char f = p[i];
  const bool jp = v != Iso2022Variant::Kr;
  const bool jp1 = v == Iso2022Variant::Jp1 || v == Iso2022Variant::Jp2;
  const bool jp2 = v == Iso2022Variant::Jp2;
  const bool jp3 = v == Iso2022Variant::Jp3 || v == Iso2022Variant::Jp2004;
  auto g0 = [&](Set s) { return EscapeInfo{Escape::G0, len, s}; };
  if (len == 2) {
    if (jp2 && f == 'N') return {Escape::SingleShift, 2};
  } else if (len == 3) {
    const unsigned char m = p[1];
    if (jp && m == '(' && f == 'B') return g0(Set::Ascii);
    if (jp && m == '(' && f == 'J') return g0(Set::Roman);
    if (jp && m == '(' && f == 'I') return g0(Set::Katakana);
    if (jp && m == '$' && (f == 'B' || f == '@')) return g0(Set::Jis0208);
    if (jp2 && m == '$' && f == 'A') return g0(Set::Gb2312);
    if (jp2 && m == '.' && f == 'A') return {Escape::G2, 3, Set::Ascii, High::Latin1};
    if (jp2 && m == '.' && f == 'F') return {Escape::G2, 3, Set::Ascii, High::Greek};
    // JIS X 0208's 1990 edition announced before its designation: nothing to do.
    if (jp && m == '&' && f == '@') return {Escape::Announce, 3};
  } else if (len == 4 && p[1] == '$') {
    const unsigned char m = p[2];
    // The long forms of the designations with ESC $.
    if (jp && m == '(' && (f == 'B' || f == '@')) return g0(Set::Jis0208);
    if (jp2 && m == '(' && f == 'A') return g0(Set::Gb2312);
    if (jp1 && m == '(' && f == 'D') return g0(Set::Jis0212);
    if (jp2 && m == '(' && f == 'C') return g0(Set::Ksc1001);
    if (jp3 && m == '(' && f == 'O') return g0(Set::Jis0213);
    if (jp3 && m == '(' && f == 'Q') return g0(Set::Jis2004);
    if (jp3 && m == '(' && f == 'P') return g0(Set::Jis0213Plane2);
    if (!jp && m == ')' && f == 'C') return {Escape::Announce, 4};
  }
  return {Escape::Invalid, len};
}

class Iso2022Decoder final : public Decoder {
 public:
  explicit Iso2022Decoder(Iso2022Variant v) : v_(v) {}

  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    two_ = false;
    DecodeResult r = decode_some(in, len, out, ends, cap);
    r.grouped = two_;
    return r;
  }

  void reset() override { st_ = {}; }
  bool stateful() const override { return true; }
  CodecState snapshot() override { return CodecState::of(st_); }
  void restore(CodecState s) override { st_ = s.as<Iso2022State>(); }

 private:
  DecodeResult decode_some(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                           size_t cap) {
    const bool kr = v_ == Iso2022Variant::Kr;
    size_t i = 0, k = 0;
    while (i < len) {
      const unsigned char b = in[i];
      if (b == ESC) {
        const EscapeInfo e = parse_escape(v_, in + i, len - i);
        switch (e.kind) {
          case Escape::Incomplete: return {Stop::Incomplete, i, k};
          case Escape::Invalid: return malformed(i, k, e.len);
          case Escape::G0: st_.g0 = e.set; i += e.len; continue;
          case Escape::G2: st_.g2 = e.high; i += e.len; continue;
          case Escape::Announce: i += e.len; continue;
          case Escape::SingleShift: {
            if (len - i < 3) return {Stop::Incomplete, i, k};
            const char32_t c = decode_high(st_.g2, in[i + 2]);
            // A byte that G2 cannot have is read again on its own, a control or escape too.
            if (!c) return malformed(i, k, in[i + 2] >= 0x20 && in[i + 2] < 0x80 ? 3 : 2);
            if (k == cap) return {Stop::OutputFull, i, k};
            out[k] = c;
            i += 3;
            ends[k++] = i;
            continue;
          }
        }
      }
      if (b == SO || b == SI) {
        // ISO-2022-JP has no shifts: where other writers use them for katakana, they are
        // not text to pass on.
        if (!kr) return malformed(i, k, 1);
        st_.shifted = b == SO;
        ++i;
        continue;
      }
      if (k == cap) return {Stop::OutputFull, i, k};
      if (b >= 0x80) return malformed(i, k, 1);
      if (st_.g0 == Set::Katakana && b >= 0x20) {
        if (b > 0x5F) return malformed(i, k, 1);
        out[k] = b == 0x20 ? 0x20 : 0xFF61 + (b - 0x21);
        ends[k++] = ++i;
        continue;
      }
      const Set set = kr ? (st_.shifted ? Set::Ksc1001 : Set::Ascii) : st_.g0;
      if (set == Set::Ascii || set == Set::Roman || b < 0x20) {
        // Controls are themselves in every set; a line of ISO-2022-KR starts unshifted.
        char32_t c = b;
        if (set == Set::Roman) c = b == 0x5C ? 0xA5 : b == 0x7E ? 0x203E : b;
        if (kr && b == '\n') st_.shifted = false;
        out[k] = c;
        ends[k++] = ++i;
        continue;
      }
      char32_t c, mark;
      if ((set == Set::Jis0213 || set == Set::Jis2004) && len - i >= 2 &&
          cjk::jisx0213_pair(static_cast<uint16_t>(b << 8 | in[i + 1]), &c, &mark)) {
        // Two characters, both ending after the code: they go out whole or not at all.
        if (cap - k < 2) return {Stop::OutputFull, i, k};
        out[k] = c;
        out[k + 1] = mark;
        i += 2;
        ends[k++] = i;
        ends[k++] = i;
        two_ = true;
        continue;
      }
      const int n = read94(set, in + i, len - i, &c, x0213(v_));
      if (n == 0) return {Stop::Incomplete, i, k};
      if (n < 0) return malformed(i, k, static_cast<size_t>(-n));
      out[k] = c;
      i += 2;
      ends[k++] = i;
    }
    return {Stop::InputEmpty, i, k};
  }

  Iso2022Variant v_;
  Iso2022State st_;
  bool two_ = false;  // this call produced a code's two characters
};

// The escape sequence that designates S to G0 (JP).
const char* designation(Set s) {
  switch (s) {
    case Set::Ascii: return "\x1B(B";
    case Set::Roman: return "\x1B(J";
    case Set::Katakana: return "\x1B(I";
    case Set::Jis0208: return "\x1B$B";
    case Set::Jis0212: return "\x1B$(D";
    case Set::Gb2312: return "\x1B$A";
    case Set::Ksc1001: return "\x1B$(C";
    case Set::Jis0213: return "\x1B$(O";
    case Set::Jis2004: return "\x1B$(Q";
    case Set::Jis0213Plane2: return "\x1B$(P";
  }
  return "";
}

class JpEncoder final : public Encoder {
 public:
  explicit JpEncoder(Iso2022Variant v) : v_(v) {}

  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    size_t o = 0, start = 0;
    if (st_.pending) {
      // A letter held back at the end of the last call: what follows decides its code.
      if (n == 0) return {Stop::InputEmpty, 0, 0};
      const uint16_t pair = cjk::jisx0213_encode_pair(st_.pending, in[0]);
      if (!(pair ? put94(plane1(), pair, out, cap, &o) : put_alone(st_.pending, out, cap, &o)))
        return {Stop::OutputFull, 0, 0};
      st_.pending = 0;
      start = pair ? 1 : 0;
    }
    for (size_t i = start; i < n; ++i) {
      const char32_t c = in[i];
      if (x0213(v_) && cjk::jisx0213_starts_pair(c)) {
        if (i + 1 == n) {
          // Consumed, and written when the next character or the end says how.
          st_.pending = c;
          return {Stop::InputEmpty, n, o};
        }
        if (const uint16_t pair = cjk::jisx0213_encode_pair(c, in[i + 1])) {
          if (!put94(plane1(), pair, out, cap, &o)) return {Stop::OutputFull, i, o};
          ++i;
          continue;
        }
      }
      // The common case first: the character is in the set in use and needs no switch.
      if (st_.g0 == Set::Ascii && c < 0x80 && c != ESC && c != SO && c != SI) {
        if (o == cap) return {Stop::OutputFull, i, o};
        out[o++] = static_cast<unsigned char>(c);
        // G2 is designated again on each line, for readers that forget it at a line's end.
        if (c == '\n') st_.g2 = High::None;
        continue;
      }
      if (st_.g0 == Set::Jis0208 && c >= 0x100 && c != 0x203E) {
        const uint16_t x = x0213(v_) ? cjk::jisx0213_write208(c) : cjk::jisx0208_encode(c);
        const bool exact_only = v_ == Iso2022Variant::Jp1 || v_ == Iso2022Variant::Jp2;
        if (x && (!exact_only || cjk::jisx0208_decode(x) == c)) {
          if (cap - o < 2) return {Stop::OutputFull, i, o};
          o = put_code(out, o, x);
          continue;
        }
      }
      unsigned char bytes[8];
      size_t m = 0;
      Set set = Set::Ascii;
      uint16_t code = 0;
      High high = High::None;
      if (c < 0x80) {
        if (c == ESC || c == SO || c == SI) return {Stop::Unmappable, i, o};
        // JIS X 0201 Roman differs from ASCII only at 0x5C and 0x7E.
        set = st_.g0 == Set::Roman && c != 0x5C && c != 0x7E ? Set::Roman : Set::Ascii;
        code = static_cast<uint16_t>(c);
      } else if ((c == 0xA5 || c == 0x203E) && !x0213(v_)) {
        // JIS X 0201 Roman; ISO-2022-JP-3 and -JP-2004 do not have it.
        set = Set::Roman;
        code = c == 0xA5 ? 0x5C : 0x7E;
      } else if (!choose(c, &set, &code, &high)) {
        return {Stop::Unmappable, i, o};
      }
      if (high != High::None) {
        if (st_.g2 != high) {
          std::memcpy(bytes, high == High::Latin1 ? "\x1B.A" : "\x1B.F", 3);
          m = 3;
        }
        bytes[m++] = ESC;
        bytes[m++] = 'N';
        bytes[m++] = static_cast<unsigned char>(code);
      } else {
        if (st_.g0 != set) {
          const char* d = designation(set);
          const size_t dl = std::strlen(d);
          std::memcpy(bytes, d, dl);
          m = dl;
        }
        if (code > 0xFF) bytes[m++] = static_cast<unsigned char>(code >> 8);
        bytes[m++] = static_cast<unsigned char>(code);
      }
      if (cap - o < m) return {Stop::OutputFull, i, o};
      std::memcpy(out + o, bytes, m);
      o += m;
      if (high != High::None)
        st_.g2 = high;
      else
        st_.g0 = set;
      if (c == '\n') st_.g2 = High::None;
    }
    return {Stop::InputEmpty, n, o};
  }

  bool finish(unsigned char* out, size_t cap, size_t* written) override {
    *written = 0;
    // A held letter alone, then back to ASCII: all of it or nothing.
    unsigned char bytes[16];
    size_t m = 0;
    const Iso2022State before = st_;
    if (st_.pending && !put_alone(st_.pending, bytes, sizeof bytes, &m)) return false;
    if (st_.g0 != Set::Ascii) {
      std::memcpy(bytes + m, "\x1B(B", 3);
      m += 3;
    }
    if (cap < m) {
      st_ = before;
      return false;
    }
    std::memcpy(out, bytes, m);
    *written = m;
    st_ = {};
    return true;
  }

  void reset() override { st_ = {}; }
  bool stateful() const override { return true; }
  CodecState snapshot() override { return CodecState::of(st_); }
  void restore(CodecState s) override { st_ = s.as<Iso2022State>(); }

 private:
  // The set and code that write C (not ASCII), or the G2 set and byte after ESC N; false when
  // none does. A character that one set writes one way (another vendor's character for a
  // code) and another set has as its own goes to the one that reads back as it.
  bool choose(char32_t c, Set* set, uint16_t* code, High* high) const {
    if (x0213(v_)) return choose0213(c, set, code);
    static constexpr Set kOrder[] = {Set::Jis0208, Set::Jis0212, Set::Ksc1001, Set::Gb2312};
    const size_t sets = v_ == Iso2022Variant::Jp ? 1 : v_ == Iso2022Variant::Jp1 ? 2 : 4;
    for (bool exact : {true, false}) {
      for (size_t k = 0; k < sets; ++k) {
        const uint16_t x = encode94(kOrder[k], c);
        if (x && (!exact || sets == 1 || decode94(kOrder[k], x, false) == c)) {
          *set = kOrder[k];
          *code = x;
          return true;
        }
      }
      if (v_ != Iso2022Variant::Jp2 || !exact) continue;
      for (High h : {High::Latin1, High::Greek}) {
        if (const unsigned char x = encode_high(h, c)) {
          *high = h;
          *code = x;
          return true;
        }
      }
    }
    return false;
  }

  // JIS X 0208 for its own characters (as Python's codecs write them), then JIS X 0213's codes
  // (ISO-2022-JP-3 not those of the 2004 edition; not 0x2232, which reads as U+007E here), then
  // the one-way writes, in JIS X 0208 where their code is one of its: JIS X 0213's, then the
  // family's (U+FF5E to 0x2141, where Microsoft has it).
  bool choose0213(char32_t c, Set* set, uint16_t* code) const {
    if (const uint16_t x = cjk::jisx0213_write208(c)) {
      *set = Set::Jis0208;
      *code = x;
      return true;
    }
    uint16_t y = cjk::jisx0213_encode(c);
    if (y && cjk::jisx0213_iso2022(y)) y = 0;
    if (!y) {
      y = cjk::jisx0213_alternate(c);
      if (!y) y = cjk::jisx0208_encode(c);
      if (y && cjk::jisx0208_decode(y)) {
        *set = Set::Jis0208;
        *code = y;
        return true;
      }
    }
    if (!y) return false;
    *code = static_cast<uint16_t>(y & ~cjk::kJis0213Plane2Code);
    if (y & cjk::kJis0213Plane2Code) {
      *set = Set::Jis0213Plane2;
      return true;
    }
    if (v_ == Iso2022Variant::Jp3 && cjk::jisx0213_added_2004(*code)) return false;
    *set = plane1();
    return true;
  }

  // The designation of plane 1: each encoding its own edition's.
  Set plane1() const { return v_ == Iso2022Variant::Jp2004 ? Set::Jis2004 : Set::Jis0213; }

  // Writes CODE of SET at out[*o], after its designation when it is not in use; false, with
  // nothing written, when the bytes do not fit.
  bool put94(Set set, uint16_t code, unsigned char* out, size_t cap, size_t* o) {
    const char* d = st_.g0 == set ? "" : designation(set);
    const size_t dl = std::strlen(d);
    if (cap - *o < dl + 2) return false;
    std::memcpy(out + *o, d, dl);
    *o = put_code(out, *o + dl, code);
    st_.g0 = set;
    return true;
  }

  // A letter that may start a code of two, written alone (JIS X 0208 or JIS X 0213 has it).
  bool put_alone(char32_t c, unsigned char* out, size_t cap, size_t* o) {
    Set set;
    uint16_t code;
    return choose0213(c, &set, &code) && put94(set, code, out, cap, o);
  }

  Iso2022Variant v_;
  Iso2022State st_;
};

// ---------------------------------------------------------------------------------------------
// HZ: "~{" enters GB mode, "~}" leaves it, "~~" is a tilde and "~" before a line feed joins
// two lines (both in ASCII mode). In GB mode a tilde can only start an escape: no GB 2312
// code begins with 0x7E.

class HzDecoder final : public Decoder {
 public:
  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    size_t i = 0, k = 0;
    while (i < len) {
      const unsigned char b = in[i];
      if (b == '~') {
        if (len - i < 2) return {Stop::Incomplete, i, k};
        const unsigned char b2 = in[i + 1];
        if (!gb_ && b2 == '~') {
          if (k == cap) return {Stop::OutputFull, i, k};
          out[k] = '~';
          i += 2;
          ends[k++] = i;
          continue;
        }
        if (!gb_ && b2 == '\n') {
          i += 2;
          continue;
        }
        if (b2 == (gb_ ? '}' : '{')) {
          gb_ = !gb_;
          i += 2;
          continue;
        }
        return malformed(i, k, b2 >= 0x21 && b2 <= 0x7E ? 2 : 1);
      }
      if (k == cap) return {Stop::OutputFull, i, k};
      if (b >= 0x80) return malformed(i, k, 1);
      if (!gb_ || b < 0x20) {
        out[k] = b;
        ends[k++] = ++i;
        continue;
      }
      char32_t c;
      const int n = read94(Set::Gb2312, in + i, len - i, &c);
      if (n == 0) return {Stop::Incomplete, i, k};
      if (n < 0) return malformed(i, k, static_cast<size_t>(-n));
      out[k] = c;
      i += 2;
      ends[k++] = i;
    }
    return {Stop::InputEmpty, i, k};
  }

  void reset() override { gb_ = false; }
  bool stateful() const override { return true; }
  CodecState snapshot() override { return CodecState::of(gb_); }
  void restore(CodecState s) override { gb_ = s.as<bool>(); }

 private:
  bool gb_ = false;
};

// ISO-2022-KR and HZ alike: ASCII, and one 94x94 set between two shift sequences.
struct TwoModes {
  const char* enter;  // into the two-byte set
  const char* leave;  // back to ASCII
  uint16_t (*encode94)(char32_t);
  const char* announcement;  // written once at the start of the output, or null
};
constexpr TwoModes kKrModes{"\x0E", "\x0F", cjk::ksx1001_encode, "\x1B$)C"};
constexpr TwoModes kHzModes{"~{", "~}", cjk::gb2312_encode, nullptr};

class TwoModeEncoder final : public Encoder {
 public:
  explicit TwoModeEncoder(const TwoModes& m) : m_(m), hz_(m.enter[0] == '~') { reset(); }

  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
      const char32_t c = in[i];
      // The common case first: no switch, no announcement.
      if (!announce_due_) {
        if (!wide_ && c < 0x80 && (hz_ ? c != '~' : c != ESC && c != SO && c != SI)) {
          if (o == cap) return {Stop::OutputFull, i, o};
          out[o++] = static_cast<unsigned char>(c);
          continue;
        }
        if (wide_ && c >= 0x80) {
          if (const uint16_t code = m_.encode94(c)) {
            if (cap - o < 2) return {Stop::OutputFull, i, o};
            o = put_code(out, o, code);
            continue;
          }
        }
      }
      unsigned char bytes[12];
      size_t m = 0;
      auto put = [&](const char* s) {
        for (; *s; ++s) bytes[m++] = static_cast<unsigned char>(*s);
      };
      // The announcement goes out with the first character, or not at all.
      if (announce_due_) put(m_.announcement);
      bool wide;
      if (c < 0x80) {
        if (!hz_ && (c == ESC || c == SO || c == SI)) return {Stop::Unmappable, i, o};
        // The two-byte set is left before any ASCII character; in HZ the tilde too, since
        // "~~" belongs to ASCII mode.
        if (wide_) put(m_.leave);
        if (hz_ && c == '~') bytes[m++] = '~';
        bytes[m++] = static_cast<unsigned char>(c);
        wide = false;
      } else if (const uint16_t code = m_.encode94(c)) {
        if (!wide_) put(m_.enter);
        bytes[m++] = static_cast<unsigned char>(code >> 8);
        bytes[m++] = static_cast<unsigned char>(code);
        wide = true;
      } else {
        return {Stop::Unmappable, i, o};
      }
      if (cap - o < m) return {Stop::OutputFull, i, o};
      std::memcpy(out + o, bytes, m);
      o += m;
      wide_ = wide;
      announce_due_ = false;
    }
    return {Stop::InputEmpty, n, o};
  }

  bool finish(unsigned char* out, size_t cap, size_t* written) override {
    *written = 0;
    if (wide_) {
      const size_t n = std::strlen(m_.leave);
      if (cap < n) return false;
      std::memcpy(out, m_.leave, n);
      *written = n;
      wide_ = false;
    }
    return true;
  }

  void reset() override {
    wide_ = false;
    announce_due_ = m_.announcement && !omit_;
  }
  void set_omit_bom(bool omit) override {
    omit_ = omit;
    if (omit) announce_due_ = false;
  }
  bool begin(unsigned char* out, size_t cap, size_t* written) override {
    *written = 0;
    if (!announce_due_) return true;
    const size_t n = std::strlen(m_.announcement);
    if (cap < n) return false;
    std::memcpy(out, m_.announcement, n);
    *written = n;
    announce_due_ = false;
    return true;
  }
  bool stateful() const override { return true; }
  CodecState snapshot() override { return CodecState::of(Modes{wide_, announce_due_}); }
  void restore(CodecState s) override {
    const Modes m = s.as<Modes>();
    wide_ = m.wide;
    announce_due_ = m.announce_due;
  }

 private:
  const TwoModes& m_;
  bool hz_;
  bool omit_ = false;
  struct Modes {
    bool wide, announce_due;
  };
  bool wide_ = false;
  bool announce_due_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_iso2022_decoder(const Encoding& e) {
  const auto v = static_cast<const Iso2022Spec*>(e.data)->variant;
  if (v == Iso2022Variant::Hz) return std::make_unique<HzDecoder>();
  return std::make_unique<Iso2022Decoder>(v);
}

std::unique_ptr<Encoder> make_iso2022_encoder(const Encoding& e) {
  const auto v = static_cast<const Iso2022Spec*>(e.data)->variant;
  if (v == Iso2022Variant::Hz) return std::make_unique<TwoModeEncoder>(kHzModes);
  if (v == Iso2022Variant::Kr) return std::make_unique<TwoModeEncoder>(kKrModes);
  return std::make_unique<JpEncoder>(v);
}

}  // namespace versyn
