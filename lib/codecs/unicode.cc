// SPDX-License-Identifier: MIT
// The native Unicode-family codecs. Each decode/encode call is one flat loop per codec (the
// byte order is chosen once per call, not per unit); ASCII runs go through ascii.h.
#include "codecs/unicode.h"

#include <algorithm>
#include <cstring>

#include "codecs/ascii.h"
#include "kernels/kernels.h"
#include "kernels/sse2.h"
#include "registry.h"

namespace versyn {
namespace {

constexpr bool is_scalar(char32_t c) { return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF); }

template <bool Big>
inline uint32_t load16(const unsigned char* p) {
  return Big ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
}
template <bool Big>
inline uint32_t load32(const unsigned char* p) {
  return Big ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
             : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}
template <bool Big>
inline void store16(unsigned char* p, uint32_t u) {
  p[Big ? 0 : 1] = static_cast<unsigned char>(u >> 8);
  p[Big ? 1 : 0] = static_cast<unsigned char>(u);
}
template <bool Big>
inline void store32(unsigned char* p, uint32_t u) {
  p[Big ? 0 : 3] = static_cast<unsigned char>(u >> 24);
  p[Big ? 1 : 2] = static_cast<unsigned char>(u >> 16);
  p[Big ? 2 : 1] = static_cast<unsigned char>(u >> 8);
  p[Big ? 3 : 0] = static_cast<unsigned char>(u);
}

// Eight 16-bit units in the given order, of which the leading ones outside the surrogate
// range count: all eight are widened into out[0, 8) and ends[0, 8) (ends[j] = base + 2j + 2),
// and the length of the leading run is returned (0 to 8).
template <bool Big, bool Ends>
inline size_t widen_units8_prefix(const unsigned char* in, char32_t* out, size_t* ends,
                                  size_t base) {
#if VERSYN_SSE2
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  if constexpr (Big != (machine_order == ByteOrder::Big))
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
  const __m128i sur = _mm_cmpeq_epi16(_mm_and_si128(x, _mm_set1_epi16(static_cast<short>(0xF800))),
                                      _mm_set1_epi16(static_cast<short>(0xD800)));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(sur));
  const size_t run = mask ? static_cast<size_t>(__builtin_ctz(mask)) / 2 : 8;
  const __m128i z = _mm_setzero_si128();
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm_unpacklo_epi16(x, z));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(x, z));
  if constexpr (Ends) kernels::sse2::store_ends<kernels::V128>(ends, base + 2, 2, 8);
  return run;
#else
  size_t j = 0;
  for (; j < 8; ++j) {
    uint32_t u = load16<Big>(in + 2 * j);
    if (u >= 0xD800 && u < 0xE000) break;
    out[j] = u;
    if constexpr (Ends) ends[j] = base + 2 * j + 2;
  }
  return j;
#endif
}

// The bytes of B in increasing address order from its lowest.
template <typename T>
inline void store_bytes(unsigned char* q, T b) {
  if constexpr (machine_order == ByteOrder::Big) {
    if constexpr (sizeof b == 2)
      b = __builtin_bswap16(b);
    else
      b = __builtin_bswap32(b);
  }
  std::memcpy(q, &b, sizeof b);
}

// Records where scalar K ends, when offsets are wanted.
template <bool Ends>
inline void set_end(size_t* ends, size_t k, size_t end) {
  if constexpr (Ends) ends[k] = end;
}

// The offsets from scalar K on (null when they are not wanted: no arithmetic on it).
template <bool Ends>
inline size_t* ends_at(size_t* ends, size_t k) {
  return Ends ? ends + k : nullptr;
}

inline DecodeResult stopped(size_t i, size_t k, size_t len, size_t cap) {
  return {i < len && k == cap ? Stop::OutputFull : Stop::InputEmpty, i, k};
}
inline DecodeResult malformed(size_t i, size_t k, size_t bad) {
  return {Stop::Malformed, i, k, bad};
}

// ---------------------------------------------------------------------------------------------
// UTF-8

class Utf8Decoder final : public Decoder {
 public:
  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    return ends ? run<true>(in, len, out, ends, cap) : run<false>(in, len, out, ends, cap);
  }
  bool offsets_on_request() const override { return true; }
  void reset() override {}
  // Overlong forms, surrogates and anything else not well-formed stop it as malformed.
  bool consumes_utf8_verbatim() const override { return true; }

 private:
  template <bool Ends>
  static DecodeResult run(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                          size_t cap) {
    size_t i = 0, k = 0;
    // Text of one- and two-byte or of three-byte forms goes in blocks where the machine
    // allows; each character between blocks takes the general steps below.
    const auto blocks = sizeof(size_t) == 8 ? kernels::active().utf8_decode : nullptr;
    while (i < len && k < cap) {
      if (blocks) {
        if (len - i >= 16 && cap - k >= 8) {
          const unsigned char* p = in + i;
          char32_t* o = out + k;
          size_t* e = ends_at<Ends>(ends, k);
          blocks(&p, in + len, &o, out + cap, Ends ? &e : nullptr, in);
          i = static_cast<size_t>(p - in);
          k = static_cast<size_t>(o - out);
          if (i >= len || k >= cap) break;
        }
      } else if (len - i >= 8) {
        // Four bytes readable at every step and room for every scalar: the well-formed
        // non-ASCII forms and lone ASCII bytes go without bounds checks until the first
        // byte that needs more care (a run of ASCII, an error, a cut sequence near the end).
        const size_t kend = cap, iend = len - 4;
        while (i <= iend && k < kend) {
          // The four bytes as one word, the first at the low end: a form's lead byte and
          // continuation bytes are checked in one comparison.
          uint32_t w;
          std::memcpy(&w, in + i, 4);
          if constexpr (machine_order == ByteOrder::Big) w = __builtin_bswap32(w);
          if ((w & 0xC0C0F0) == 0x8080E0) {
            // E0..EF and two continuation bytes; not overlong, not a surrogate.
            const char32_t v = (w & 0x0F) << 12 | ((w >> 2) & 0xFC0) | ((w >> 16) & 0x3F);
            if (v < 0x800 || v - 0xD800 < 0x800) break;
            out[k] = v;
            i += 3;
            set_end<Ends>(ends, k++, i);
          } else if ((w & 0xC0E0) == 0x80C0) {
            // C0..DF and a continuation byte; C0 and C1 would be overlong.
            const char32_t v = (w & 0x1F) << 6 | ((w >> 8) & 0x3F);
            if (v < 0x80) break;
            out[k] = v;
            i += 2;
            set_end<Ends>(ends, k++, i);
          } else if ((w & 0x80) == 0) {
            // A lone ASCII byte; two in a row start a run for the block step below.
            if ((w & 0x8000) == 0) break;
            out[k] = w & 0x7F;
            set_end<Ends>(ends, k++, ++i);
          } else {
            break;
          }
        }
        if (i >= len || k >= cap) break;
      }
      unsigned c = in[i];
      if (c < 0x80) {
        // Runs of two or more go up to 16 at a time; a lone one (a space between words of
        // another script) is cheaper on its own.
        if (len - i >= 16 && cap - k >= 16 && in[i + 1] < 0x80) {
          size_t run;
          do {
            run = ascii::widen16_prefix<Ends>(in + i, out + k, ends_at<Ends>(ends, k), i);
            i += run;
            k += run;
          } while (run == 16 && len - i >= 16 && cap - k >= 16);
        } else {
          out[k] = c;
          set_end<Ends>(ends, k++, ++i);
          // Near the end, where no block of 16 fits, the rest of the run goes here at once
          // rather than a byte per round (a short field of ASCII).
          if (len - i < 16) {
            const size_t stop = std::min(len, i + (cap - k));
            while (stop - i >= 8) {
              uint64_t w;
              std::memcpy(&w, in + i, 8);
              if (w & 0x8080808080808080u) break;
              for (size_t j = 0; j < 8; ++j) {
                out[k + j] = in[i + j];
                set_end<Ends>(ends, k + j, i + j + 1);
              }
              i += 8;
              k += 8;
            }
            while (i < stop && (c = in[i]) < 0x80) {
              out[k] = c;
              set_end<Ends>(ends, k++, ++i);
            }
          }
        }
        continue;
      }
      // Well-formed sequences (Unicode table 3-7): the second byte's range depends on the lead
      // byte; anything outside ends the maximal subpart before that byte.
      size_t need;
      unsigned lo = 0x80, hi = 0xBF;
      char32_t v;
      if (c < 0xC2) {
        return malformed(i, k, 1);
      } else if (c < 0xE0) {
        need = 1;
        v = c & 0x1F;
      } else if (c < 0xF0) {
        need = 2;
        v = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
      } else if (c < 0xF5) {
        need = 3;
        v = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
      } else {
        return malformed(i, k, 1);
      }
      for (size_t j = 1; j <= need; ++j) {
        if (i + j >= len) return {Stop::Incomplete, i, k};
        unsigned b = in[i + j];
        if (b < lo || b > hi) return malformed(i, k, j);
        lo = 0x80;
        hi = 0xBF;
        v = (v << 6) | (b & 0x3F);
      }
      i += need + 1;
      out[k] = v;
      set_end<Ends>(ends, k++, i);
    }
    return stopped(i, k, len, cap);
  }
};

class Utf8Encoder final : public Encoder {
 public:
  bool writes_utf8_verbatim() const override { return true; }
  size_t max_bytes_per_scalar() const override { return 4; }
  bool context_free() const override { return true; }
  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    size_t i = 0, o = 0;
    // Runs of one- and two-byte or of three-byte forms in blocks, where the machine allows.
    const auto blocks = kernels::active().utf8_encode;
    while (i < n) {
      char32_t c = in[i];
      if (c < 0x80) {
        if (n - i >= 16 && cap - o >= 16 && in[i + 1] < 0x80) {
          size_t run;
          do {
            run = ascii::narrow16_prefix(in + i, out + o);
            i += run;
            o += run;
          } while (run == 16 && n - i >= 16 && cap - o >= 16);
          continue;
        }
        if (o == cap) return {Stop::OutputFull, i, o};
        out[o++] = static_cast<unsigned char>(c);
        ++i;
        continue;
      }
      if (cap - o >= 8) {
        // Room for M characters of any length: none of them checks for room. Anything not a
        // scalar leaves for the paths below.
        const size_t m = std::min(n - i, (cap - o) / 4);
        const char32_t* p = in + i;
        const char32_t* const pe = p + m;
        unsigned char* q = out + o;
        for (; p < pe; ++p) {
          const uint32_t u = *p;
          if (blocks && pe - p >= 8 && !(u < 0x80 && p[1] < 0x80)) {
            const char32_t* const from = p;
            blocks(&p, pe, &q, out + cap);
            if (p != from) {
              --p;  // the loop steps past the last one
              continue;
            }
          }
          if (u < 0x80) {
            if (pe - p >= 16 && p[1] < 0x80) {
              size_t run;
              do {
                run = ascii::narrow16_prefix(p, q);
                p += run;
                q += run;
              } while (run == 16 && pe - p >= 16);
              --p;  // the loop steps past the last one
              continue;
            }
            *q++ = static_cast<unsigned char>(u);
          } else if (u < 0x800) {
            const uint16_t b = static_cast<uint16_t>((0xC0 | (u >> 6)) | (0x80 | (u & 0x3F)) << 8);
            store_bytes(q, b);
            q += 2;
          } else if (u < 0x10000) {
            if (u - 0xD800 < 0x800) break;
            // Four bytes stored, three kept: the room is there.
            const uint32_t b = (0xE0 | (u >> 12)) | (0x80 | ((u >> 6) & 0x3F)) << 8 |
                               (0x80 | (u & 0x3F)) << 16;
            store_bytes(q, b);
            q += 3;
          } else {
            if (u > 0x10FFFF) break;
            const uint32_t b = (0xF0 | (u >> 18)) | (0x80 | ((u >> 12) & 0x3F)) << 8 |
                               (0x80 | ((u >> 6) & 0x3F)) << 16 | (0x80 | (u & 0x3F)) << 24;
            store_bytes(q, b);
            q += 4;
          }
        }
        const size_t done = static_cast<size_t>(p - (in + i));
        i += done;
        o = static_cast<size_t>(q - out);
        if (done > 0) continue;
      }
      if (cap - o >= 4) {
        // Room for any character: no room checks per length.
        if (c < 0x800) {
          out[o] = static_cast<unsigned char>(0xC0 | (c >> 6));
          out[o + 1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
          o += 2;
        } else if (c < 0x10000) {
          if (c - 0xD800 < 0x800) return {Stop::Unmappable, i, o};
          out[o] = static_cast<unsigned char>(0xE0 | (c >> 12));
          out[o + 1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
          out[o + 2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
          o += 3;
        } else {
          if (c > 0x10FFFF) return {Stop::Unmappable, i, o};
          out[o] = static_cast<unsigned char>(0xF0 | (c >> 18));
          out[o + 1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
          out[o + 2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
          out[o + 3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
          o += 4;
        }
        ++i;
        continue;
      }
      if (!is_scalar(c)) return {Stop::Unmappable, i, o};
      if (c < 0x800) {
        if (cap - o < 2) return {Stop::OutputFull, i, o};
        out[o] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[o + 1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        o += 2;
      } else if (c < 0x10000) {
        if (cap - o < 3) return {Stop::OutputFull, i, o};
        out[o] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[o + 1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[o + 2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        o += 3;
      } else {
        if (cap - o < 4) return {Stop::OutputFull, i, o};
        out[o] = static_cast<unsigned char>(0xF0 | (c >> 18));
        out[o + 1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        out[o + 2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[o + 3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        o += 4;
      }
      ++i;
    }
    return {Stop::InputEmpty, i, o};
  }
  bool finish(unsigned char*, size_t, size_t* written) override {
    *written = 0;
    return true;
  }
  void reset() override {}
};

// UTF-8 with a signature (EF BB BF): the decoder drops one at the start of its input, the
// encoder writes one before its first output, as the other marks.

constexpr unsigned char kSignature[3] = {0xEF, 0xBB, 0xBF};

class Utf8SigDecoder final : public Decoder {
 public:
  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    size_t skip = 0;
    if (at_start_ && len > 0) {
      const size_t n = std::min<size_t>(len, 3);
      if (std::memcmp(in, kSignature, n) == 0) {
        // A cut signature waits for the rest; at the end of the input it is a cut character.
        if (n < 3) return {Stop::Incomplete, 0, 0};
        skip = 3;
      }
      at_start_ = false;
    }
    DecodeResult r = utf8_.decode(in + skip, len - skip, out, ends, cap);
    r.consumed += skip;
    if (ends)
      for (size_t k = 0; k < r.produced; ++k) ends[k] += skip;
    return r;
  }
  void reset() override { at_start_ = true; }
  bool stateful() const override { return true; }
  // Stateful: the engine passes it ends always (see Decoder::offsets_on_request).
  bool offsets_on_request() const override { return false; }
  CodecState snapshot() override { return CodecState::of(at_start_); }
  void restore(CodecState s) override { at_start_ = s.as<bool>(); }

 private:
  Utf8Decoder utf8_;
  bool at_start_ = true;
};

class Utf8SigEncoder final : public Encoder {
 public:
  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    if (!sig_due_ || n == 0) return utf8_.encode(in, n, out, cap);
    // The signature goes out together with the first character or not at all.
    if (!is_scalar(in[0])) return {Stop::Unmappable, 0, 0};
    const size_t first = in[0] < 0x80 ? 1 : in[0] < 0x800 ? 2 : in[0] < 0x10000 ? 3 : 4;
    if (cap < 3 + first) return {Stop::OutputFull, 0, 0};
    std::memcpy(out, kSignature, 3);
    sig_due_ = false;
    EncodeResult r = utf8_.encode(in, n, out + 3, cap - 3);
    r.written += 3;
    return r;
  }
  bool finish(unsigned char*, size_t, size_t* written) override {
    *written = 0;
    return true;
  }
  void reset() override { sig_due_ = !omit_; }
  void set_omit_bom(bool omit) override {
    omit_ = omit;
    if (omit) sig_due_ = false;
  }
  bool begin(unsigned char* out, size_t cap, size_t* written) override {
    *written = 0;
    if (!sig_due_) return true;
    if (cap < 3) return false;
    std::memcpy(out, kSignature, 3);
    *written = 3;
    sig_due_ = false;
    return true;
  }
  CodecState snapshot() override { return CodecState::of(sig_due_); }
  void restore(CodecState s) override { sig_due_ = s.as<bool>(); }
  bool context_free() const override { return false; }
  size_t max_bytes_per_scalar() const override { return sig_due_ ? 0 : 4; }

 private:
  Utf8Encoder utf8_;
  bool omit_ = false;
  bool sig_due_ = true;
};

// ---------------------------------------------------------------------------------------------
// 2- and 4-byte units. The decoder's only state is whether it is still at the start (a
// byte-order mark may follow) and the byte order in use.

template <UnicodeForm Form>
class UnitDecoder final : public Decoder {
  static constexpr size_t W = Form == UnicodeForm::Utf32 ? 4 : 2;
  static constexpr uint32_t kBomBig = W == 4 ? 0x0000FEFF : 0xFEFF;

 public:
  explicit UnitDecoder(const UnicodeSpec& s) : spec_(s) { reset(); }

  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    size_t i = 0;
    const bool was_at_start = at_start_;
    if (!take_mark(in, len, &i)) return {Stop::Incomplete, 0, 0};
    DecodeResult r = ends ? (big_ ? run<true, true>(in, i, len, out, ends, cap)
                                  : run<false, true>(in, i, len, out, ends, cap))
                          : (big_ ? run<true, false>(in, i, len, out, ends, cap)
                                  : run<false, false>(in, i, len, out, ends, cap));
    // Nothing consumed (bad or cut first unit): still at the start, a mark may yet come.
    if (r.consumed == 0 && was_at_start) reset();
    return r;
  }

  // 2-byte units go to UTF-8 in the same pass where the kernels have the steps (utf16_utf8);
  // 4-byte ones, and the others without them, are decoded first, then written.
  bool decodes_to_utf8() const override { return W == 2 && kernels::active().utf16_utf8; }
  DecodeResult decode_utf8(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                           size_t cap, unsigned char* utf8, size_t* written) override {
    if (W == 4 || !kernels::active().utf16_utf8) {
      return Decoder::decode_utf8(in, len, out, ends, cap, utf8, written);
    } else {
      size_t i = 0;
      const bool was_at_start = at_start_;
      *written = 0;
      if (!take_mark(in, len, &i)) return {Stop::Incomplete, 0, 0};
      DecodeResult r = ends ? (big_ ? run_utf8<true, true>(in, i, len, out, ends, cap, utf8, written)
                                    : run_utf8<false, true>(in, i, len, out, ends, cap, utf8, written))
                            : (big_ ? run_utf8<true, false>(in, i, len, out, ends, cap, utf8, written)
                                    : run_utf8<false, false>(in, i, len, out, ends, cap, utf8, written));
      if (r.consumed == 0 && was_at_start) reset();
      return r;
    }
  }

  void reset() override {
    at_start_ = spec_.bom != BomMode::None;
    big_ = spec_.order == ByteOrder::Big;
  }
  bool stateful() const override { return spec_.bom != BomMode::None; }
  // With a byte-order mark it is stateful, and its only state (at the start, the order) comes
  // back with restore(): the engine may skip the offsets all the same, and decode a batch again
  // from its state before it where it needs them.
  bool offsets_on_request() const override { return true; }
  CodecState snapshot() override { return CodecState::of(Where{at_start_, big_}); }
  void restore(CodecState s) override {
    const Where w = s.as<Where>();
    at_start_ = w.at_start;
    big_ = w.big;
  }

 private:
  // At the start, a leading byte-order mark chooses the order and is stepped over (*I past
  // it); false when the first unit is cut.
  bool take_mark(const unsigned char* in, size_t len, size_t* i) {
    if (!at_start_) return true;
    if (len < W) return false;
    uint32_t big = W == 4 ? load32<true>(in) : load16<true>(in);
    uint32_t little = W == 4 ? load32<false>(in) : load16<false>(in);
    if (big == kBomBig) {
      *i = W;
      big_ = true;
    } else if (little == kBomBig) {
      *i = W;
      big_ = false;
    }
    at_start_ = false;
    return true;
  }

  // The character of the 2-byte units at in[i, len) (two bytes or more), scalar K of the
  // call: its scalar in *C and its length in *N; false with *STOP at a lone surrogate (UCS-2
  // has none but lone ones) or at a pair that the input cuts.
  template <bool Big>
  static bool unit_character(const unsigned char* in, size_t i, size_t len, size_t k,
                             char32_t* c, size_t* n, DecodeResult* stop) {
    const uint32_t u = load16<Big>(in + i);
    if (u < 0xD800 || u >= 0xE000) {
      *c = u;
      *n = 2;
      return true;
    }
    if (Form == UnicodeForm::Ucs2 || u >= 0xDC00) {
      *stop = malformed(i, k, 2);
      return false;
    }
    if (len - i < 4) {
      *stop = {Stop::Incomplete, i, k};
      return false;
    }
    const uint32_t u2 = load16<Big>(in + i + 2);
    if (u2 < 0xDC00 || u2 >= 0xE000) {
      *stop = malformed(i, k, 2);
      return false;
    }
    *c = 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00);
    *n = 4;
    return true;
  }

  // run() for 2-byte units, which also writes the scalars' UTF-8 at UTF8: the kernel's steps,
  // and between them one character at a time, which finds every stop as run() does.
  template <bool Big, bool Ends>
  static DecodeResult run_utf8(const unsigned char* in, size_t i, size_t len, char32_t* out,
                               size_t* ends, size_t cap, unsigned char* utf8, size_t* written) {
    const auto steps = kernels::active().utf16_utf8;
    constexpr bool swap = Big != (machine_order == ByteOrder::Big);
    constexpr bool pairs = Form == UnicodeForm::Utf16;
    size_t k = 0;
    unsigned char* q = utf8;
    DecodeResult r{Stop::InputEmpty, 0, 0};
    for (;;) {
      const unsigned char* p = in + i;
      char32_t* o = out + k;
      size_t* e = ends_at<Ends>(ends, k);
      steps(&p, in + len, &o, out + cap, &q, Ends ? &e : nullptr, in, swap, pairs);
      i = static_cast<size_t>(p - in);
      k = static_cast<size_t>(o - out);
      if (len - i < 2 || k == cap) {
        r = i < len && k < cap ? DecodeResult{Stop::Incomplete, i, k} : stopped(i, k, len, cap);
        break;
      }
      char32_t u;
      size_t n;
      if (!unit_character<Big>(in, i, len, k, &u, &n, &r)) break;
      out[k] = u;
      q = kernels::put_utf8(q, u);
      i += n;
      set_end<Ends>(ends, k++, i);
    }
    *written = static_cast<size_t>(q - utf8);
    return r;
  }

  template <bool Big, bool Ends>
  static DecodeResult run(const unsigned char* in, size_t i, size_t len, char32_t* out,
                          size_t* ends, size_t cap) {
    size_t k = 0;
    while (len - i >= W && k < cap) {
      if constexpr (W == 4) {
        uint32_t u = load32<Big>(in + i);
        if (!is_scalar(u)) return malformed(i, k, 4);
        out[k] = u;
        i += 4;
        set_end<Ends>(ends, k++, i);
      } else {
        if (len - i >= 16 && cap - k >= 8) {
          size_t run = widen_units8_prefix<Big, Ends>(in + i, out + k, ends_at<Ends>(ends, k), i);
          i += 2 * run;
          k += run;
          if (run == 8) continue;
          // Else a surrogate is next, for the steps below.
        }
        char32_t c;
        size_t n;
        DecodeResult stop;
        if (!unit_character<Big>(in, i, len, k, &c, &n, &stop)) return stop;
        out[k] = c;
        i += n;
        set_end<Ends>(ends, k++, i);
      }
    }
    if (i < len && k < cap) return {Stop::Incomplete, i, k};
    return stopped(i, k, len, cap);
  }

  UnicodeSpec spec_;
  struct Where {
    bool at_start, big;
  };
  bool at_start_, big_;
};

template <UnicodeForm Form>
class UnitEncoder final : public Encoder {
  static constexpr size_t W = Form == UnicodeForm::Utf32 ? 4 : 2;

 public:
  explicit UnitEncoder(const UnicodeSpec& s) : spec_(s) { reset(); }

  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    return spec_.order == ByteOrder::Big ? run<true>(in, n, out, cap)
                                         : run<false>(in, n, out, cap);
  }
  bool finish(unsigned char*, size_t, size_t* written) override {
    *written = 0;
    return true;
  }
  void reset() override { bom_due_ = spec_.bom != BomMode::None && !omit_bom_; }
  void set_omit_bom(bool omit) override {
    omit_bom_ = omit;
    if (omit) bom_due_ = false;
  }
  // Bytes made elsewhere start the output: the mark goes before them, or (UCS-2, UCS-4) a
  // later U+FEFF is no longer leading.
  bool begin(unsigned char* out, size_t cap, size_t* written) override {
    *written = 0;
    if (!bom_due_) return true;
    if (spec_.bom == BomMode::Sniff) {
      if (cap < W) return false;
      const bool big = spec_.order == ByteOrder::Big;
      if constexpr (W == 4)
        big ? store32<true>(out, 0xFEFF) : store32<false>(out, 0xFEFF);
      else
        big ? store16<true>(out, 0xFEFF) : store16<false>(out, 0xFEFF);
      *written = W;
    }
    bom_due_ = false;
    return true;
  }
  CodecState snapshot() override { return CodecState::of(bom_due_); }
  void restore(CodecState s) override { bom_due_ = s.as<bool>(); }
  // A mark may be due before the first character (UCS-2 and UCS-4: before a leading U+FEFF).
  bool context_free() const override { return spec_.bom == BomMode::None; }
  size_t max_bytes_per_scalar() const override {
    return Form == UnicodeForm::Ucs2 || bom_due_ ? 0 : 4;
  }

  // UTF-8 straight to 2-byte units: once no mark is due (the general way writes it with the
  // first character), all the text up to the first character that encode() is to take (bad
  // or cut UTF-8, for UCS-2 one outside the BMP) in one pass with its scalars.
  bool encodes_from_utf8() const override { return W == 2; }
  bool scalars_optional() const override { return true; }
  size_t encode_utf8(const unsigned char* in, size_t len, char32_t* scalars, size_t cap,
                     unsigned char* out, size_t room, size_t* made, size_t* written) override {
    *made = *written = 0;
    if (W != 2 || bom_due_) return 0;
    const unsigned char* p = in;
    unsigned char* q = out;
    char32_t* r = scalars;
    const bool swap = spec_.order != machine_order;
    kernels::active().utf8_utf16(&p, in + len, &q, out + room, scalars ? &r : nullptr,
                                 scalars ? scalars + cap : nullptr, swap,
                                 Form == UnicodeForm::Utf16);
    *made = scalars ? static_cast<size_t>(r - scalars) : 0;
    *written = static_cast<size_t>(q - out);
    return static_cast<size_t>(p - in);
  }

 private:
  static constexpr bool encodable(char32_t c) {
    return Form == UnicodeForm::Ucs2 ? c < 0x10000 && is_scalar(c) : is_scalar(c);
  }
  static constexpr size_t size_of(char32_t c) { return W == 2 && c >= 0x10000 ? 4 : W; }

  template <bool Big>
  EncodeResult run(const char32_t* in, size_t n, unsigned char* out, size_t cap) {
    size_t i = 0, o = 0;
    if (bom_due_ && n > 0) {
      // The mark goes out together with the first character or not at all. Without marks
      // (UCS-2, UCS-4) one still goes before a leading U+FEFF or U+FFFE, which a reader would
      // otherwise take for a mark, of either order, and drop.
      if (!encodable(in[0])) return {Stop::Unmappable, 0, 0};
      if (spec_.bom == BomMode::Sniff || in[0] == 0xFEFF || in[0] == 0xFFFE) {
        if (cap < W + size_of(in[0])) return {Stop::OutputFull, 0, 0};
        if constexpr (W == 4)
          store32<Big>(out, 0xFEFF);
        else
          store16<Big>(out, 0xFEFF);
        o = W;
      }
      bom_due_ = false;
    }
    const kernels::Kernels& k = kernels::active();
    constexpr bool swap = Big != (machine_order == ByteOrder::Big);
    // Where a block step failed (a scalar outside the BMP among the next 16), the characters
    // up to that block's end go one by one before the next try, so that text with an emoji
    // every few words does not try, and fail, a block step at every character.
    size_t scalar_until = 0;
    for (; i < n; ++i) {
      if constexpr (W == 2) {
        if (i >= scalar_until && n - i >= 16) {
          const size_t before = i;
          const size_t m = k.bmp_units(in + i, std::min(n - i, (cap - o) / 2), out + o, swap);
          i += m;
          o += 2 * m;
          if (i == n) break;
          if (i == before || n - i >= 16) scalar_until = i + 16;
        }
        if constexpr (Form == UnicodeForm::Utf16) {
          // The characters up to there four a step, pairs and all (emoji among words).
          if (i < scalar_until && k.utf16_units) {
            const char32_t* p = in + i;
            unsigned char* q = out + o;
            k.utf16_units(&p, in + std::min(n, scalar_until), &q, out + cap, swap);
            i = static_cast<size_t>(p - in);
            o = static_cast<size_t>(q - out);
            if (i == n) break;
          }
        }
      }
      char32_t c = in[i];
      if (!encodable(c)) return {Stop::Unmappable, i, o};
      if constexpr (W == 4) {
        if (cap - o < 4) return {Stop::OutputFull, i, o};
        store32<Big>(out + o, c);
        o += 4;
      } else if (c < 0x10000) {
        if (cap - o < 2) return {Stop::OutputFull, i, o};
        store16<Big>(out + o, c);
        o += 2;
      } else {
        if (cap - o < 4) return {Stop::OutputFull, i, o};
        char32_t v = c - 0x10000;
        store16<Big>(out + o, 0xD800 + (v >> 10));
        store16<Big>(out + o + 2, 0xDC00 + (v & 0x3FF));
        o += 4;
      }
    }
    return {Stop::InputEmpty, i, o};
  }

  UnicodeSpec spec_;
  bool omit_bom_ = false;
  bool bom_due_ = false;
};

// ---------------------------------------------------------------------------------------------
// One byte per character: ASCII (0x00..0x7F) and ISO-8859-1 (0x00..0xFF).

template <unsigned Limit>
class ByteDecoder final : public Decoder {
 public:
  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    return ends ? run<true>(in, len, out, ends, cap) : run<false>(in, len, out, ends, cap);
  }
  bool offsets_on_request() const override { return true; }
  void reset() override {}
  bool byte_table(uint32_t* table) const override {
    for (unsigned b = 0; b < 256; ++b) table[b] = b < Limit ? b : kNotOneScalar;
    return true;
  }

 private:
  template <bool Ends>
  static DecodeResult run(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                          size_t cap) {
    size_t n = std::min(len, cap);
    size_t k = 0;
    while (n - k >= 16 && ascii::widen16<Ends>(in + k, out + k, ends_at<Ends>(ends, k), k))
      k += 16;
    size_t run = ascii::run_length(in + k, n - k);
    ascii::widen<Ends>(in + k, run, out + k, ends_at<Ends>(ends, k), k);
    k += run;
    for (; k < n; ++k) {
      if constexpr (Limit < 0x100) {
        if (in[k] >= Limit) return malformed(k, k, 1);
      }
      out[k] = in[k];
      set_end<Ends>(ends, k, k + 1);
    }
    return stopped(k, k, len, cap);
  }
};

template <unsigned Limit>
class ByteEncoder final : public Encoder {
 public:
  bool context_free() const override { return true; }
  size_t max_bytes_per_scalar() const override { return 1; }
  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    size_t m = std::min(n, cap);
    size_t i = 0;
    for (; i < m; ++i) {
      if (in[i] >= Limit) return {Stop::Unmappable, i, i};
      out[i] = static_cast<unsigned char>(in[i]);
    }
    return {i < n ? Stop::OutputFull : Stop::InputEmpty, i, i};
  }
  bool finish(unsigned char*, size_t, size_t* written) override {
    *written = 0;
    return true;
  }
  void reset() override {}
};

}  // namespace

std::unique_ptr<Decoder> make_unicode_decoder(const Encoding& e) {
  const auto& s = *static_cast<const UnicodeSpec*>(e.data);
  switch (s.form) {
    case UnicodeForm::Utf8:
      if (s.bom != BomMode::None) return std::make_unique<Utf8SigDecoder>();
      return std::make_unique<Utf8Decoder>();
    case UnicodeForm::Utf16: return std::make_unique<UnitDecoder<UnicodeForm::Utf16>>(s);
    case UnicodeForm::Ucs2: return std::make_unique<UnitDecoder<UnicodeForm::Ucs2>>(s);
    case UnicodeForm::Utf32: return std::make_unique<UnitDecoder<UnicodeForm::Utf32>>(s);
    case UnicodeForm::Ascii: return std::make_unique<ByteDecoder<0x80>>();
    case UnicodeForm::Latin1: return std::make_unique<ByteDecoder<0x100>>();
  }
  return nullptr;
}

std::unique_ptr<Encoder> make_unicode_encoder(const Encoding& e) {
  const auto& s = *static_cast<const UnicodeSpec*>(e.data);
  switch (s.form) {
    case UnicodeForm::Utf8:
      if (s.bom != BomMode::None) return std::make_unique<Utf8SigEncoder>();
      return std::make_unique<Utf8Encoder>();
    case UnicodeForm::Utf16: return std::make_unique<UnitEncoder<UnicodeForm::Utf16>>(s);
    case UnicodeForm::Ucs2: return std::make_unique<UnitEncoder<UnicodeForm::Ucs2>>(s);
    case UnicodeForm::Utf32: return std::make_unique<UnitEncoder<UnicodeForm::Utf32>>(s);
    case UnicodeForm::Ascii: return std::make_unique<ByteEncoder<0x80>>();
    case UnicodeForm::Latin1: return std::make_unique<ByteEncoder<0x100>>();
  }
  return nullptr;
}

}  // namespace versyn
