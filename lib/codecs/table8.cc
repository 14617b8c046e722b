// SPDX-License-Identifier: MIT
// Single-byte codecs over a generated table: one lookup per byte, two per scalar.
#include "codecs/table8.h"

#include <algorithm>

#include "registry.h"

namespace versyn {

namespace {

// Holds no state between calls: each byte maps through the 256-entry table by itself, so decoding
// can resume at any byte and reset() has nothing to do.
class Table8Decoder final : public Decoder {
 public:
  explicit Table8Decoder(const Table8& t) : t_(t) {}

  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    // One byte gives one scalar, so a single bound covers input and output, and the consumed and
    // produced counts are always equal.
    const size_t n = std::min(len, cap);
    for (size_t i = 0; i < n; ++i) {
      const char32_t c = t_.to_unicode[in[i]];
      // The i scalars before the bad byte are already stored and count as produced; the bad byte
      // is reported as length 1 and not consumed.
      if (c == kUnmapped) return {Stop::Malformed, i, i, 1};
      out[i] = c;
      if (ends) ends[i] = i + 1;
    }
    // When len equals cap the result is InputEmpty, although the output is full too.
    return {n == len ? Stop::InputEmpty : Stop::OutputFull, n, n};
  }
  bool offsets_on_request() const override { return true; }

  void reset() override {}
  bool byte_table(uint32_t* table) const override {
    for (unsigned b = 0; b < 256; ++b) {
      const char32_t c = t_.to_unicode[b];
      table[b] = c == kUnmapped ? kNotOneScalar : c;
    }
    return true;
  }

 private:
  // A reference, not a copy: the table must outlive the decoder.
  const Table8& t_;
};

// The table's pairs turned around at open: a page of 256 entries for each block of the BMP that
// has characters (a few per table), 0x100 | byte for a mapped character, 0 otherwise.
class Table8Encoder final : public Encoder {
 public:
  explicit Table8Encoder(const Table8& t) : seqs_(t.seqs), seq_count_(t.seq_count) {
    unsigned pages = 0;
    for (size_t i = 0; i < t.from_count; ++i) {
      const char32_t c = t.from_unicode[i].uc;
      // Pages are numbered from 1 as blocks first appear: with U+0041, U+00E9 and U+0152, block 0
      // gets page 1 and block 1 gets page 2.
      if (c < 0x10000 && !page_of_[c >> 8]) page_of_[c >> 8] = static_cast<uint8_t>(++pages);
    }
    // Page 0 stays empty, for every block without characters.
    entries_ = std::make_unique<uint16_t[]>((pages + 1) * 256);
    for (size_t i = 0; i < t.from_count; ++i) {
      const Table8Pair& p = t.from_unicode[i];
      // The 0x100 flag keeps a character mapped to byte 0x00 apart from an unmapped one. U+0152 on
      // page 2 lands at 2 * 256 + 0x52 = 594.
      if (p.uc < 0x10000) entries_[page_of_[p.uc >> 8] * 256 + (p.uc & 0xFF)] = 0x100 | p.byte;
    }
  }

  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    if (seq_count_) return encode_with_seqs(in, n, out, cap);
    const size_t m = std::min(n, cap);
    for (size_t i = 0; i < m; ++i) {
      const unsigned e = entry(in[i]);
      if (!e) return {Stop::Unmappable, i, i};
      // The cast drops the 0x100 flag and leaves the byte.
      out[i] = static_cast<unsigned char>(e);
    }
    return {m == n ? Stop::InputEmpty : Stop::OutputFull, m, m};
  }

  bool finish(unsigned char*, size_t, size_t* written) override {
    *written = 0;
    return true;
  }

  void reset() override {}
  bool context_free() const override { return true; }
  size_t max_bytes_per_scalar() const override { return seq_count_ ? 2 : 1; }

 private:
  unsigned entry(char32_t c) const {
    // The range check comes first because page_of_ covers only the BMP.
    return c < 0x10000 ? entries_[page_of_[c >> 8] * 256 + (c & 0xFF)] : 0;
  }

  EncodeResult encode_with_seqs(const char32_t* in, size_t n, unsigned char* out, size_t cap) {
    size_t i = 0, o = 0;
    for (; i < n; ++i) {
      if (const unsigned e = entry(in[i])) {
        if (o == cap) return {Stop::OutputFull, i, o};
        out[o++] = static_cast<unsigned char>(e);
        continue;
      }
      const Table8Seq* end = seqs_ + seq_count_;
      // The binary search relies on seqs being sorted by character.
      const Table8Seq* s = std::lower_bound(
          seqs_, end, in[i], [](const Table8Seq& q, char32_t c) { return q.uc < c; });
      if (s == end || s->uc != in[i]) return {Stop::Unmappable, i, o};
      // Both bytes go out or neither, so a retry with more room starts again at the whole
      // character.
      if (cap - o < 2) return {Stop::OutputFull, i, o};
      out[o++] = s->bytes[0];
      out[o++] = s->bytes[1];
    }
    return {Stop::InputEmpty, i, o};
  }

  uint8_t page_of_[256] = {};
  std::unique_ptr<uint16_t[]> entries_;
  const Table8Seq* seqs_;
  uint16_t seq_count_;
};

}  // namespace

std::unique_ptr<Decoder> make_table8_decoder(const Encoding& e) {
  // The cast is unchecked: the entry's data must point to a Table8.
  return std::make_unique<Table8Decoder>(*static_cast<const Table8*>(e.data));
}

std::unique_ptr<Encoder> make_table8_encoder(const Encoding& e) {
  return std::make_unique<Table8Encoder>(*static_cast<const Table8*>(e.data));
}

}  // namespace versyn
