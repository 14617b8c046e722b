// SPDX-License-Identifier: MIT
// X11 compound text as ICU 72 has it, on tables generated from ICU's converter (ctext_gen.py):
// ICU's converter shares its sub-converters with its clones, so the adapter (codecs/icu.cc),
// which clones stateful converters to save their state, cannot use it. ICU treats each set as
// a whole state: after another set, ASCII too comes only after the Latin-1 set's escape
// sequence, and it reads text so; so do we.
#include "codecs/ctext.h"

#include <cstring>

#include "codecs/ctext_tables.h"

namespace versyn {
namespace {

using ctext::kSetCount;
using ctext::kSets;

// The scalar of CODE in SET, or 0xFFFF.
uint16_t scalar_of(const ctext::Set& set, unsigned first, unsigned last) {
  if (first < set.lo1 || first > set.hi1 || last < set.lo2 || last > set.hi2) return 0xFFFF;
  return set.scalars[(first - set.lo1) * (set.hi2 - set.lo2 + 1u) + last - set.lo2];
}

// Set << 16 | bytes for scalar C, or kNone.
uint32_t mapping_of(char32_t c) {
  if (c >= 0x10000) return ctext::kNone;
  const unsigned page = ctext::kFromPage[c >> 8];
  return page ? ctext::kFromPages[page - 1][c & 0xFF] : ctext::kNone;
}

class CtextDecoder final : public Decoder {
 public:
  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    size_t i = 0, n = 0;
    while (i < len) {
      if (in[i] == 0x1b) {
        // Escape sequences: ESC, intermediates 0x20-0x2F, a final 0x30-0x7E.
        size_t k = i + 1;
        while (k < len && in[k] >= 0x20 && in[k] <= 0x2f) ++k;
        if (k == len) return {Stop::Incomplete, i, n};
        if (in[k] < 0x30 || in[k] > 0x7e) return {Stop::Malformed, i, n, k - i};
        const size_t esc_len = k + 1 - i;
        size_t found = kSetCount;
        for (size_t s = 0; s < kSetCount; ++s)
          if (kSets[s].esc_len == esc_len && std::memcmp(kSets[s].esc, in + i, esc_len) == 0)
            found = s;
        if (found == kSetCount) return {Stop::Malformed, i, n, esc_len};
        set_ = found;
        i = k + 1;
        continue;
      }
      const ctext::Set& set = kSets[set_];
      if (len - i < set.width) return {Stop::Incomplete, i, n};
      const uint16_t c = set.width == 2 ? scalar_of(set, in[i], in[i + 1]) : scalar_of(set, 0, in[i]);
      if (c == 0xFFFF) {
        // A second byte outside the set's range starts what follows.
        const size_t bad = set.width == 2 && in[i + 1] < 0xa1 ? 1 : set.width;
        return {Stop::Malformed, i, n, bad};
      }
      if (n == cap) return {Stop::OutputFull, i, n};
      out[n] = c;
      i += set.width;
      if (ends) ends[n] = i;
      ++n;
    }
    return {Stop::InputEmpty, i, n};
  }
  void reset() override { set_ = 0; }
  bool stateful() const override { return true; }
  CodecState snapshot() override { return CodecState::of(set_); }
  void restore(CodecState s) override { set_ = s.as<size_t>(); }

 private:
  size_t set_ = 0;
};

class CtextEncoder final : public Encoder {
 public:
  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    size_t i = 0, w = 0;
    for (; i < n; ++i) {
      const uint32_t m = mapping_of(in[i]);
      if (m == ctext::kNone) return {Stop::Unmappable, i, w};
      const size_t s = m >> 16;
      const ctext::Set& set = kSets[s];
      const size_t esc = s != set_ ? set.esc_len : 0;
      if (cap - w < esc + set.width) return {Stop::OutputFull, i, w};
      std::memcpy(out + w, set.esc, esc);
      w += esc;
      if (set.width == 2) out[w++] = static_cast<unsigned char>(m >> 8);
      out[w++] = static_cast<unsigned char>(m);
      set_ = s;
    }
    return {Stop::InputEmpty, i, w};
  }
  // ICU writes nothing at the end; the return to the initial set is written all the same,
  // so that more output after this one reads as it was written.
  bool finish(unsigned char* out, size_t cap, size_t* written) override {
    const size_t esc = set_ ? kSets[0].esc_len : 0;
    if (cap < esc) return false;
    std::memcpy(out, kSets[0].esc, esc);
    *written = esc;
    set_ = 0;
    return true;
  }
  void reset() override { set_ = 0; }
  bool stateful() const override { return true; }
  CodecState snapshot() override { return CodecState::of(set_); }
  void restore(CodecState s) override { set_ = s.as<size_t>(); }

 private:
  size_t set_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> make_ctext_decoder(const Encoding&) {
  return std::make_unique<CtextDecoder>();
}
std::unique_ptr<Encoder> make_ctext_encoder(const Encoding&) {
  return std::make_unique<CtextEncoder>();
}

}  // namespace versyn
