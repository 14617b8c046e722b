// SPDX-License-Identifier: MIT
// UTF-7 and IMAP's modified UTF-7. The state is a few plain fields (in base64 or not, the
// digits read since the shift byte, the bits not yet a unit), so a snapshot is a copy of
// them. Tests: tests/lib_utf7 (against ICU's converters over every scalar and random text,
// and against Python's utf_7 for read-back).
#include "codecs/utf7.h"

#include <array>
#include <cstring>

#include "registry.h"

namespace versyn {
namespace {

// What a byte is to the decoder: a base64 digit's value (0 to 63), the minus sign that ends
// base64, another byte that may stand as itself, or one that may not.
constexpr int8_t kMinus = -2, kOther = -1, kBad = -3;

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

template <Utf7Form F>
struct Form;

template <>
struct Form<Utf7Form::Mail> {
  static constexpr unsigned char kShift = '+', kLast = '/';
  // Bytes that may stand as themselves: printable ASCII but for "\" and "~", and CR LF TAB.
  static constexpr bool legal(unsigned b) {
    return (b >= 0x20 && b < 0x7E && b != '\\') || b == '\r' || b == '\n' || b == '\t';
  }
  // Characters written as themselves: those bytes but for "+".
  static constexpr bool direct(char32_t c) { return c < 0x80 && legal(c) && c != '+'; }
  // A direct character after base64 ends it, with a minus sign first where the reader would
  // take the character for a digit or for the minus sign.
  static constexpr bool closes(char32_t c) { return direct(c); }
};

template <>
struct Form<Utf7Form::Imap> {
  static constexpr unsigned char kShift = '&', kLast = ',';
  static constexpr bool legal(unsigned b) { return b >= 0x20 && b <= 0x7E; }
  static constexpr bool direct(char32_t c) { return legal(c) && c != '&'; }
  // Any printable character ends base64, always with a minus sign; "&" then goes as "&-".
  static constexpr bool closes(char32_t c) { return legal(c); }
};

template <Utf7Form F>
constexpr std::array<int8_t, 256> make_values() {
  std::array<int8_t, 256> v{};
  for (unsigned b = 0; b < 256; ++b) v[b] = Form<F>::legal(b) ? kOther : kBad;
  for (int d = 0; d < 62; ++d) v[static_cast<unsigned char>(kDigits[d])] = static_cast<int8_t>(d);
  v['+'] = 62;
  v[Form<F>::kLast] = 63;
  v['-'] = kMinus;
  return v;
}

template <Utf7Form F>
constexpr std::array<int8_t, 256> kValues = make_values<F>();

template <Utf7Form F>
constexpr unsigned char digit(unsigned v) {
  return v < 62 ? static_cast<unsigned char>(kDigits[v]) : v == 62 ? '+' : Form<F>::kLast;
}

template <Utf7Form F>
constexpr std::array<unsigned char, 64> make_digits() {
  std::array<unsigned char, 64> d{};
  for (unsigned v = 0; v < 64; ++v) d[v] = digit<F>(v);
  return d;
}

template <Utf7Form F>
constexpr std::array<unsigned char, 64> kDigitOf = make_digits<F>();

// Bytes that the decoder in direct mode takes as themselves, with nothing else to do.
template <Utf7Form F>
constexpr std::array<bool, 256> make_plain() {
  std::array<bool, 256> p{};
  for (unsigned b = 0; b < 256; ++b) p[b] = Form<F>::legal(b) && b != Form<F>::kShift;
  return p;
}

template <Utf7Form F>
constexpr std::array<bool, 256> kPlain = make_plain<F>();

constexpr bool is_lead(char32_t u) { return (u & 0xFC00) == 0xD800; }
constexpr bool is_trail(char32_t u) { return (u & 0xFC00) == 0xDC00; }

struct DecodeState {
  bool base64 = false;
  // In base64: -1 right after the shift byte, else the digits read since the last unit that
  // ended on a digit's edge (0 to 7; units end at 2, 5 and 7).
  // Digits are pending for the next unit (or hold bits of the last one) when it is above 0.
  int8_t counter = 0;
  uint16_t bits = 0;  // the bits read that are no unit yet
};

// The decoder reads as ICU's converter does, and stops where the adapter over it stopped:
// - A stop (full output, the end of the input inside a character, bad bytes) falls at the end
//   of the last character, or after a shift byte or a minus sign that ended base64 there.
//   UTF-7's "+" counts as taken only once the byte after it passed ("+" before a byte that is
//   neither a digit nor "-" is bad). IMAP's "&" is taken at once.
// - Bad bytes start there and end with the byte that showed them; a byte that may stand as
//   itself, after base64 bits left over, is left out of them unless nothing else is bad.
//   After them both are back in direct mode, as ICU's converters are after an error.
// - Base64 that spells a surrogate without its partner is bad from the end of the last
//   character through the unit that shows it; after it, the state is the one past that unit.
template <Utf7Form F>
class Utf7Decoder final : public Decoder {
 public:
  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    has_past_bad_ = false;
    reset_past_bad_ = false;
    DecodeState s = st_, qs = st_;  // now, and at `quiet`
    size_t quiet = 0, produced = 0;
    // UTF-7: a "+" from direct mode just before the byte being read.
    bool plus = false;
    char32_t lead = 0;  // a lead surrogate whose trail has not come yet
    auto stop = [&](Stop why, size_t bad_len = 0) {
      st_ = qs;
      return DecodeResult{why, quiet, produced, bad_len};
    };
    // Bad bytes up to BAD_END (at least the byte at quiet).
    auto bad = [&](size_t bad_end) {
      reset_past_bad_ = true;
      const size_t end = bad_end > quiet + 1 ? bad_end : quiet + 1;
      return stop(Stop::Malformed, (end < len ? end : len) - quiet);
    };

    size_t p = 0;
    for (; p < len; ++p) {
      if (!s.base64) {
        if (!lead) {
          // A run of bytes that stand as themselves.
          const size_t room = cap - produced;
          const size_t lim = len - p < room ? len - p : room;
          size_t k = 0;
          while (k < lim && kPlain<F>[in[p + k]]) {
            out[produced + k] = in[p + k];
            ends[produced + k] = p + k + 1;
            ++k;
          }
          if (k) {
            produced += k;
            p += k;
            quiet = p;
            qs = s;
            if (p == len) break;
          }
        }
        const unsigned b = in[p];
        if (!Form<F>::legal(b)) return bad(p + 1);
        if (b == Form<F>::kShift) {
          s.base64 = true;
          s.counter = -1;
          s.bits = 0;
          if (!lead) {
            if constexpr (F == Utf7Form::Imap) {
              quiet = p + 1;
              qs = s;
            } else {
              plus = true;
            }
          }
          continue;
        }
        if (!emit(b, p, s, qs, quiet, lead, out, ends, produced, cap)) return result_;
        continue;
      }

      int v = kValues<F>[in[p]];
      if (s.counter < 0) {
        // The byte right after the shift byte.
        if (v >= 0) {
          s.bits = static_cast<uint16_t>(v);
          s.counter = 1;
          if (plus) {
            plus = false;
            quiet = p;
            qs = DecodeState{true, -1, 0};
          }
          continue;
        }
      } else {
        // A run of digits.
        while (v >= 0) {
          char32_t u;
          switch (s.counter) {
            case 0:
              s.bits = static_cast<uint16_t>(v);
              s.counter = 1;
              goto next;
            case 1:
            case 3:
            case 4:
            case 6:
              s.bits = static_cast<uint16_t>(s.bits << 6 | v);
              ++s.counter;
              goto next;
            case 2:
              u = static_cast<char32_t>((s.bits << 4 | v >> 2) & 0xFFFF);
              s.bits = static_cast<uint16_t>(v & 3);
              s.counter = 3;
              break;
            case 5:
              u = static_cast<char32_t>((s.bits << 2 | v >> 4) & 0xFFFF);
              s.bits = static_cast<uint16_t>(v & 15);
              s.counter = 6;
              break;
            default:
              u = static_cast<char32_t>((s.bits << 6 | v) & 0xFFFF);
              s.bits = 0;
              s.counter = 0;
              break;
          }
          // IMAP writes printable ASCII as itself only.
          if (F == Utf7Form::Imap && Form<F>::legal(u)) return bad(p + 1);
          if (!lead && (u & 0xF800) != 0xD800 && produced < cap) {
            out[produced] = u;
            ends[produced++] = p + 1;
            quiet = p + 1;
            qs = s;
          } else if (!emit(u, p, s, qs, quiet, lead, out, ends, produced, cap)) {
            return result_;
          }
        next:
          if (++p == len) goto end;
          v = kValues<F>[in[p]];
        }
      }
      const unsigned b = in[p];

      // Not a digit: base64 ends here.
      s.base64 = false;
      if (s.counter == -1) {
        // Right after the shift byte: "+-" is "+" ("&-" is "&"); anything else is bad, UTF-7's
        // byte after the "+" left for after it, IMAP's taken along.
        if (v != kMinus) return bad(F == Utf7Form::Imap ? p + 1 : p);
        if (plus) {
          plus = false;
          quiet = p;
          qs = DecodeState{true, -1, 0};
        }
        if (!emit(Form<F>::kShift, p, s, qs, quiet, lead, out, ends, produced, cap)) return result_;
        continue;
      }
      if constexpr (F == Utf7Form::Imap) {
        // Only a minus sign ends it, on a unit's end, the last digit padded with zero bits.
        if (v != kMinus || s.bits != 0 || (s.counter != 0 && s.counter != 3 && s.counter != 6))
          return bad(p + 1);
      } else {
        // Bits left over are bad, up to the byte that ends them (the minus sign with them);
        // without such bits, a byte that may stand as itself does, after any digits of zeros.
        if (s.bits != 0) return bad(v == kMinus ? p + 1 : p);
        if (v == kBad) return bad(p + 1);
      }
      if (v == kMinus) {
        if (!lead) {
          quiet = p + 1;
          qs = s;
        }
        continue;
      }
      if (!emit(b, p, s, qs, quiet, lead, out, ends, produced, cap)) return result_;
    }
  end:
    // The end of the input inside a character, or in a base64 unit, is left for more input
    // (the bits of a unit's last digit go with it, in the state).
    if ((lead || plus || (s.base64 && s.counter > 0)) && quiet < len) return stop(Stop::Incomplete);
    st_ = s;
    return {Stop::InputEmpty, len, produced};
  }

  void reset() override {
    st_ = DecodeState{};
    has_past_bad_ = reset_past_bad_ = false;
  }
  void skip_malformed() override {
    if (has_past_bad_)
      st_ = past_bad_;
    else if (reset_past_bad_)
      st_ = DecodeState{};
    has_past_bad_ = reset_past_bad_ = false;
  }
  bool stateful() const override { return true; }
  CodecState snapshot() override { return CodecState::of(st_); }
  void restore(CodecState s) override {
    st_ = s.as<DecodeState>();
    has_past_bad_ = reset_past_bad_ = false;
  }

 private:
  // Unit U of the byte at P, the state S after it: out as a character, or held as a lead
  // surrogate; false with result_ set at a stop.
  bool emit(char32_t u, size_t p, const DecodeState& s, DecodeState& qs, size_t& quiet,
            char32_t& lead, char32_t* out, size_t* ends, size_t& produced, size_t cap) {
    if (is_lead(u) && !lead) {
      lead = u;
      return true;
    }
    if (!is_lead(u) && produced == cap) {
      st_ = qs;
      result_ = {Stop::OutputFull, quiet, produced};
      return false;
    }
    if (lead ? !is_trail(u) : is_trail(u)) {
      // A surrogate without its partner.
      st_ = qs;
      past_bad_ = s;
      has_past_bad_ = true;
      result_ = {Stop::Malformed, quiet, produced, p + 1 - quiet};
      return false;
    }
    out[produced] = lead ? 0x10000 + ((lead - 0xD800) << 10) + (u - 0xDC00) : u;
    ends[produced++] = p + 1;
    lead = 0;
    quiet = p + 1;
    qs = s;
    return true;
  }

  DecodeState st_, past_bad_;
  // The state to take when the bad bytes of the last stop are skipped: past_bad_, or the
  // initial one.
  bool has_past_bad_ = false, reset_past_bad_ = false;
  DecodeResult result_{Stop::InputEmpty, 0, 0};
};

struct EncodeState {
  bool base64 = false;
  uint8_t counter = 0;  // units written in this base64 run, modulo 3
  uint8_t bits = 0;     // the last unit's bits not yet written, at the top of a digit
};

template <Utf7Form F>
class Utf7Encoder final : public Encoder {
 public:
  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    EncodeState s = st_;
    size_t written = 0;
    for (size_t i = 0; i < n; ++i) {
      // Runs: direct characters as themselves; in base64 from a unit's edge, three characters
      // of the BMP that stay in base64 as eight digits.
      if (!s.base64) {
        size_t k = i;
        const size_t lim = n - i < cap - written ? n : i + (cap - written);
        while (k < lim && Form<F>::direct(in[k]))
          out[written++] = static_cast<unsigned char>(in[k++]);
        i = k;
        if (i == n) break;
      } else if (s.counter == 0) {
        while (n - i >= 3 && cap - written >= 8 && stays_base64(in[i]) && stays_base64(in[i + 1]) &&
               stays_base64(in[i + 2])) {
          const uint64_t w = uint64_t{in[i]} << 32 | uint64_t{in[i + 1]} << 16 | in[i + 2];
          for (int k = 0; k < 8; ++k) out[written + k] = kDigitOf<F>[(w >> (42 - 6 * k)) & 63];
          written += 8;
          i += 3;
        }
        if (i == n) break;
      }
      const char32_t c = in[i];
      if (c >= 0x110000 || (c >= 0xD800 && c < 0xE000)) {
        st_ = s;
        return {Stop::Unmappable, i, written};
      }
      // The most one character takes: IMAP's bits, "-" and "&-"; UTF-7's six digits.
      constexpr size_t kMost = 8;
      unsigned char tmp[kMost];
      unsigned char* const q0 = cap - written >= kMost ? out + written : tmp;
      unsigned char* q = q0;
      EncodeState t = s;
      q = put(c, t, q);
      const size_t k = static_cast<size_t>(q - q0);
      if (k > cap - written) {
        st_ = s;
        return {Stop::OutputFull, i, written};
      }
      if (q0 == tmp) std::memcpy(out + written, tmp, k);
      written += k;
      s = t;
    }
    st_ = s;
    return {Stop::InputEmpty, n, written};
  }

  bool finish(unsigned char* out, size_t cap, size_t* written) override {
    *written = 0;
    if (!st_.base64) return true;
    const size_t k = st_.counter ? 2 : 1;
    if (cap < k) return false;
    if (st_.counter) out[0] = kDigitOf<F>[st_.bits];
    out[k - 1] = '-';
    *written = k;
    st_ = EncodeState{};
    return true;
  }

  void reset() override { st_ = EncodeState{}; }
  bool stateful() const override { return true; }
  CodecState snapshot() override { return CodecState::of(st_); }
  void restore(CodecState s) override { st_ = s.as<EncodeState>(); }

 private:
  // A character of the BMP, no surrogate, that base64 does not end on.
  static constexpr bool stays_base64(char32_t c) {
    return c >= 0x80 && c < 0x10000 && (c & 0xF800) != 0xD800;
  }

  // Writes character C (a scalar) at Q from state S; returns the end.
  static unsigned char* put(char32_t c, EncodeState& s, unsigned char* q) {
    if (s.base64) {
      if (!Form<F>::closes(c)) return put_units(c, s, q);
      if (s.counter) *q++ = kDigitOf<F>[s.bits];
      if (F == Utf7Form::Imap || kValues<F>[c] != kOther) *q++ = '-';
      s.base64 = false;
    }
    if (Form<F>::direct(c)) {
      *q++ = static_cast<unsigned char>(c);
      return q;
    }
    *q++ = Form<F>::kShift;
    if (c == Form<F>::kShift) {
      *q++ = '-';
      return q;
    }
    s.base64 = true;
    s.counter = 0;
    s.bits = 0;
    return put_units(c, s, q);
  }

  static unsigned char* put_units(char32_t c, EncodeState& s, unsigned char* q) {
    if (c >= 0x10000) {
      q = put_unit(static_cast<uint16_t>(0xD7C0 + (c >> 10)), s, q);
      return put_unit(static_cast<uint16_t>(0xDC00 | (c & 0x3FF)), s, q);
    }
    return put_unit(static_cast<uint16_t>(c), s, q);
  }

  static unsigned char* put_unit(uint16_t u, EncodeState& s, unsigned char* q) {
    const auto& d = kDigitOf<F>;
    switch (s.counter) {
      case 0:
        q[0] = d[u >> 10];
        q[1] = d[(u >> 4) & 63];
        s.bits = static_cast<uint8_t>((u & 15) << 2);
        s.counter = 1;
        return q + 2;
      case 1:
        q[0] = d[s.bits | u >> 14];
        q[1] = d[(u >> 8) & 63];
        q[2] = d[(u >> 2) & 63];
        s.bits = static_cast<uint8_t>((u & 3) << 4);
        s.counter = 2;
        return q + 3;
      default:
        q[0] = d[s.bits | u >> 12];
        q[1] = d[(u >> 6) & 63];
        q[2] = d[u & 63];
        s.bits = 0;
        s.counter = 0;
        return q + 3;
    }
  }

  EncodeState st_;
};

}  // namespace

std::unique_ptr<Decoder> make_utf7_decoder(const Encoding& e) {
  if (static_cast<const Utf7Spec*>(e.data)->form == Utf7Form::Imap)
    return std::make_unique<Utf7Decoder<Utf7Form::Imap>>();
  return std::make_unique<Utf7Decoder<Utf7Form::Mail>>();
}

std::unique_ptr<Encoder> make_utf7_encoder(const Encoding& e) {
  if (static_cast<const Utf7Spec*>(e.data)->form == Utf7Form::Imap)
    return std::make_unique<Utf7Encoder<Utf7Form::Imap>>();
  return std::make_unique<Utf7Encoder<Utf7Form::Mail>>();
}

}  // namespace versyn
