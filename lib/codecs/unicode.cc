// The native Unicode-family codecs. Each decode/encode call is one flat loop per codec (the
// byte order is chosen once per call, not per unit); ASCII runs go through ascii.h.
#include "codecs/unicode.h"

#include <algorithm>

#include "codecs/ascii.h"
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
    size_t i = 0, k = 0;
    while (i < len && k < cap) {
      unsigned c = in[i];
      if (c < 0x80) {
        while (len - i >= 16 && cap - k >= 16 && ascii::widen16(in + i, out + k, ends + k, i)) {
          i += 16;
          k += 16;
        }
        size_t run = ascii::run_length(in + i, std::min(len - i, cap - k));
        ascii::widen(in + i, run, out + k, ends + k, i);
        i += run;
        k += run;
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
      ends[k++] = i;
    }
    return stopped(i, k, len, cap);
  }
  void reset() override {}
};

class Utf8Encoder final : public Encoder {
 public:
  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    size_t i = 0, o = 0;
    while (i < n) {
      char32_t c = in[i];
      if (c < 0x80) {
        while (n - i >= 8 && cap - o >= 8 && ascii::narrow8(in + i, out + o)) {
          i += 8;
          o += 8;
        }
        if (i == n || in[i] >= 0x80) continue;
        size_t run = ascii::scalar_run_length(in + i, std::min(n - i, cap - o));
        if (run == 0) return {Stop::OutputFull, i, o};
        ascii::narrow(in + i, run, out + o);
        i += run;
        o += run;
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
    if (at_start_) {
      if (len < W) return {Stop::Incomplete, 0, 0};
      uint32_t big = W == 4 ? load32<true>(in) : load16<true>(in);
      uint32_t little = W == 4 ? load32<false>(in) : load16<false>(in);
      if (big == kBomBig) {
        i = W;
        big_ = true;
      } else if (spec_.bom == BomMode::Sniff && little == kBomBig) {
        i = W;
        big_ = false;
      }
      at_start_ = false;
    }
    DecodeResult r = big_ ? run<true>(in, i, len, out, ends, cap)
                          : run<false>(in, i, len, out, ends, cap);
    // Nothing consumed (bad or cut first unit): still at the start, a mark may yet come.
    if (r.consumed == 0 && was_at_start) reset();
    return r;
  }

  void reset() override {
    at_start_ = spec_.bom != BomMode::None;
    big_ = spec_.order == ByteOrder::Big;
  }
  bool stateful() const override { return spec_.bom != BomMode::None; }
  void save() override {
    saved_at_start_ = at_start_;
    saved_big_ = big_;
  }
  void restore() override {
    at_start_ = saved_at_start_;
    big_ = saved_big_;
  }

 private:
  template <bool Big>
  static DecodeResult run(const unsigned char* in, size_t i, size_t len, char32_t* out,
                          size_t* ends, size_t cap) {
    size_t k = 0;
    while (len - i >= W && k < cap) {
      if constexpr (W == 4) {
        uint32_t u = load32<Big>(in + i);
        if (!is_scalar(u)) return malformed(i, k, 4);
        out[k] = u;
        i += 4;
        ends[k++] = i;
      } else {
        uint32_t u = load16<Big>(in + i);
        if (u < 0xD800 || u >= 0xE000) {
          out[k] = u;
          i += 2;
          ends[k++] = i;
          continue;
        }
        if (Form == UnicodeForm::Ucs2 || u >= 0xDC00) return malformed(i, k, 2);
        if (len - i < 4) return {Stop::Incomplete, i, k};
        uint32_t u2 = load16<Big>(in + i + 2);
        if (u2 < 0xDC00 || u2 >= 0xE000) return malformed(i, k, 2);
        out[k] = 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00);
        i += 4;
        ends[k++] = i;
      }
    }
    if (i < len && k < cap) return {Stop::Incomplete, i, k};
    return stopped(i, k, len, cap);
  }

  UnicodeSpec spec_;
  bool at_start_, big_;
  bool saved_at_start_ = false, saved_big_ = true;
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
  void reset() override { bom_due_ = spec_.bom == BomMode::Sniff && !omit_bom_; }
  void set_omit_bom(bool omit) override {
    omit_bom_ = omit;
    if (omit) bom_due_ = false;
  }
  void save() override { saved_bom_due_ = bom_due_; }
  void restore() override { bom_due_ = saved_bom_due_; }

 private:
  static constexpr bool encodable(char32_t c) {
    return Form == UnicodeForm::Ucs2 ? c < 0x10000 && is_scalar(c) : is_scalar(c);
  }
  static constexpr size_t size_of(char32_t c) { return W == 2 && c >= 0x10000 ? 4 : W; }

  template <bool Big>
  EncodeResult run(const char32_t* in, size_t n, unsigned char* out, size_t cap) {
    size_t i = 0, o = 0;
    if (bom_due_ && n > 0) {
      // The mark goes out together with the first character or not at all.
      if (!encodable(in[0])) return {Stop::Unmappable, 0, 0};
      if (cap < W + size_of(in[0])) return {Stop::OutputFull, 0, 0};
      if constexpr (W == 4)
        store32<Big>(out, 0xFEFF);
      else
        store16<Big>(out, 0xFEFF);
      o = W;
      bom_due_ = false;
    }
    for (; i < n; ++i) {
      if constexpr (W == 2) {
        const bool swap = Big != (machine_order == ByteOrder::Big);
        while (n - i >= 8 && cap - o >= 16 && ascii::narrow16_8(in + i, out + o, swap)) {
          i += 8;
          o += 16;
        }
        if (i == n) break;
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
  bool bom_due_ = false, saved_bom_due_ = false;
};

// ---------------------------------------------------------------------------------------------
// One byte per character: ASCII (0x00..0x7F) and ISO-8859-1 (0x00..0xFF).

template <unsigned Limit>
class ByteDecoder final : public Decoder {
 public:
  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    size_t n = std::min(len, cap);
    size_t k = 0;
    while (n - k >= 16 && ascii::widen16(in + k, out + k, ends + k, k)) k += 16;
    size_t run = ascii::run_length(in + k, n - k);
    ascii::widen(in + k, run, out + k, ends + k, k);
    k += run;
    for (; k < n; ++k) {
      if constexpr (Limit < 0x100) {
        if (in[k] >= Limit) return malformed(k, k, 1);
      }
      out[k] = in[k];
      ends[k] = k + 1;
    }
    return stopped(k, k, len, cap);
  }
  void reset() override {}
};

template <unsigned Limit>
class ByteEncoder final : public Encoder {
 public:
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
    case UnicodeForm::Utf8: return std::make_unique<Utf8Decoder>();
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
    case UnicodeForm::Utf8: return std::make_unique<Utf8Encoder>();
    case UnicodeForm::Utf16: return std::make_unique<UnitEncoder<UnicodeForm::Utf16>>(s);
    case UnicodeForm::Ucs2: return std::make_unique<UnitEncoder<UnicodeForm::Ucs2>>(s);
    case UnicodeForm::Utf32: return std::make_unique<UnitEncoder<UnicodeForm::Utf32>>(s);
    case UnicodeForm::Ascii: return std::make_unique<ByteEncoder<0x80>>();
    case UnicodeForm::Latin1: return std::make_unique<ByteEncoder<0x100>>();
  }
  return nullptr;
}

}  // namespace versyn
