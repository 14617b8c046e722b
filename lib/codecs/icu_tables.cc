// SPDX-License-Identifier: MIT
// The tables are asked of a second converter of the same name, set like the adapter's
// (fallbacks off) but skipping what it cannot convert, so that one call converts a whole row
// or page. The offsets ICU reports tell which input each output came from:
// - decoding: a byte b is a character alone when "b LF" gives one character at b and LF at
//   the LF; a pair "L t" when "L t LF" gives one character at L, nothing at t and LF at the
//   LF. Whatever ICU does otherwise (an error, a longer form that swallows the LF, several
//   characters) leaves the entry to the adapter.
// - encoding: each BMP character of a block of 32 with one to three bytes of its own.
// Rows and blocks are made on first use and belong to one converter, so nothing is shared
// between threads.
#include "codecs/icu_tables.h"

#include "codecs/ascii.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace versyn {

namespace {

constexpr uint32_t kSlow = 0xFFFFFFFF;  // the adapter decides
constexpr uint32_t kLead = 0xFFFFFFFE;  // the first byte of a pair: see its row
constexpr uint32_t kNone = 0xFFFFFFFD;  // (while building) nothing came from this byte
constexpr unsigned char kSeparator = 0x0A;

UConverter* open_skipping(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  if (U_FAILURE(err)) return nullptr;
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
  ucnv_setFallback(cnv, false);
  if (U_FAILURE(err)) {
    ucnv_close(cnv);
    return nullptr;
  }
  return cnv;
}

// What ICU made of each byte of SRC[0, n) when decoding it whole, into AT: the one scalar that
// starts there, kNone when nothing starts there, kSlow when several characters or a stray
// surrogate do.
constexpr size_t kMaxProbe = 768;
void decode_each(UConverter* cnv, const unsigned char* src, size_t n, uint32_t* at) {
  UChar units[4 * kMaxProbe];
  int32_t offsets[4 * kMaxProbe];
  ucnv_resetToUnicode(cnv);
  const char* s = reinterpret_cast<const char*>(src);
  UChar* t = units;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_toUnicode(cnv, &t, units + 4 * n, &s, s + n, offsets, true, &err);
  ucnv_resetToUnicode(cnv);
  std::fill(at, at + n, U_FAILURE(err) ? kSlow : kNone);
  if (U_FAILURE(err)) return;
  const size_t nu = static_cast<size_t>(t - units);
  for (size_t i = 0; i < nu;) {
    size_t j = i + 1;
    while (j < nu && offsets[j] == offsets[i]) ++j;
    const int32_t o = offsets[i];
    if (o >= 0 && static_cast<size_t>(o) < n) {
      uint32_t c = kSlow;
      const UChar a = units[i];
      if (j - i == 1 && !U16_IS_SURROGATE(a)) {
        c = a;
      } else if (j - i == 2 && U16_IS_LEAD(a) && U16_IS_TRAIL(units[i + 1])) {
        c = U16_GET_SUPPLEMENTARY(a, units[i + 1]);
      }
      at[o] = at[o] == kNone ? c : kSlow;
    }
    i = j;
  }
}

class TableDecoder final : public Decoder {
 public:
  TableDecoder(UConverter* cnv, bool sbcs, std::unique_ptr<Decoder> adapter)
      : cnv_(cnv), adapter_(std::move(adapter)), sbcs_(sbcs) {
    if (sbcs) {
      unsigned char bytes[256];
      for (unsigned b = 0; b < 256; ++b) bytes[b] = static_cast<unsigned char>(b);
      uint32_t at[256];
      decode_each(cnv_, bytes, 256, at);
      for (unsigned b = 0; b < 256; ++b) single_[b] = scalar(at[b]);
      // Nothing more will be asked.
      ucnv_close(cnv_);
      cnv_ = nullptr;
    } else {
      // Lead bytes get a row on first use; each other byte is decoded followed by LF.
      UBool starters[256];
      UErrorCode err = U_ZERO_ERROR;
      ucnv_getStarters(cnv_, starters, &err);
      if (U_FAILURE(err)) std::fill(starters, starters + 256, UBool{false});
      unsigned char bytes[512];
      unsigned char byte_at[256];
      size_t n = 0;
      for (unsigned b = 0; b < 256; ++b) {
        single_[b] = kLead;
        if (starters[b]) continue;
        byte_at[n / 2] = static_cast<unsigned char>(b);
        bytes[n++] = static_cast<unsigned char>(b);
        bytes[n++] = kSeparator;
      }
      uint32_t at[512];
      decode_each(cnv_, bytes, n, at);
      for (size_t i = 0; i < n; i += 2) {
        const uint32_t c = at[i];
        if (c != kNone && c != kSlow && at[i + 1] == kSeparator)
          single_[byte_at[i / 2]] = scalar(c);
        else
          single_[byte_at[i / 2]] = c == kSlow ? kSlow : kLead;  // or invalid: its row says so
      }
    }
    ascii_ = true;
    for (unsigned b = 0; b < 0x80; ++b)
      if (single_[b] != b) ascii_ = false;
  }
  ~TableDecoder() override {
    if (cnv_) ucnv_close(cnv_);
  }

  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    size_t pos = 0, produced = 0;
    if (sbcs_) {
      // A lookup per byte, eight at a time, and one test per eight: text that mixes ASCII
      // with the upper half (accents, quotes) would mispredict any test for ASCII runs.
      const size_t n = std::min(len, cap);
      const uint32_t* const single = single_;
      while (pos + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, in + pos, 8);
        uint32_t c[8], any = 0;
        for (size_t j = 0; j < 8; ++j) {
          c[j] = single[(w >> (8 * j)) & 0xFF];
          any |= c[j];
        }
        if (any >= kNone) break;  // a byte for the adapter among them: byte by byte below
        for (size_t j = 0; j < 8; ++j) out[pos + j] = c[j];
        for (size_t j = 0; j < 8; ++j) ends[pos + j] = pos + j + 1;
        pos += 8;
      }
      produced = pos;
    }
    while (pos < len) {
      if (produced == cap) return {Stop::OutputFull, pos, produced};
      {
        // What the tables cover, with everything in locals.
        const uint32_t* single = single_;
        const bool ascii = ascii_;
        const size_t room = cap - produced;
        char32_t* const o = out + produced;
        size_t* const e = ends + produced;
        size_t p = pos, k = 0;
        while (p < len && k < room) {
          const unsigned char b = in[p];
          // Runs of two or more ASCII bytes go 16 at a time where the table is the identity
          // there; a lone one (a space between words of another script) is cheaper alone.
          if (b < 0x80 && ascii && len - p >= 16 && room - k >= 16 && in[p + 1] < 0x80) {
            size_t run;
            do {
              run = ascii::widen16_prefix(in + p, o + k, e + k, p);
              p += run;
              k += run;
            } while (run == 16 && len - p >= 16 && room - k >= 16);
            continue;
          }
          const uint32_t c = single[b];
          if (c < kNone) {
            o[k] = c;
            e[k++] = ++p;
            continue;
          }
          if (c != kLead || p + 1 == len) break;
          const uint32_t* const r = rows_[b].get();
          if (!r) break;
          const uint32_t d = r[in[p + 1]];
          if (d >= kNone) break;
          p += 2;
          o[k] = d;
          e[k++] = p;
        }
        pos = p;
        produced += k;
        if (pos == len) break;
        if (produced == cap) continue;
      }
      const unsigned char b = in[pos];
      if (single_[b] == kLead && pos + 1 < len && !rows_[b]) {
        row(b);
        continue;
      }
      // The adapter takes this character, and a few after it.
      size_t span = std::min<size_t>(len - pos, 16);
      for (;;) {
        const DecodeResult r =
            adapter_->decode(in + pos, span, out + produced, ends + produced, cap - produced);
        for (size_t i = 0; i < r.produced; ++i) ends[produced + i] += pos;
        const bool whole = pos + span == len;
        // A stop at the end of the span may be the span's doing: look further.
        const bool cut = !whole && ((r.stop == Stop::Incomplete) ||
                                    (r.stop == Stop::Malformed &&
                                     r.consumed + r.bad_len >= span));
        if (cut && r.consumed == 0) {
          span = std::min(len - pos, span * 4);
          continue;
        }
        produced += r.produced;
        pos += r.consumed;
        if (cut || r.stop == Stop::InputEmpty) break;
        if (r.stop == Stop::Malformed) return {Stop::Malformed, pos, produced, r.bad_len};
        return {r.stop, pos, produced};
      }
    }
    return {Stop::InputEmpty, pos, produced};
  }

  void reset() override { adapter_->reset(); }

  // Bytes the table does not cover go to the adapter, which is not one lookup.
  bool byte_table(uint32_t* table) const override {
    if (!sbcs_) return false;
    for (unsigned b = 0; b < 256; ++b) table[b] = single_[b] >= kNone ? kNotOneScalar : single_[b];
    return true;
  }

 private:
  uint32_t scalar(uint32_t c) const {
    if (c == kNone || c == kSlow) return kSlow;
    return c;
  }

  const uint32_t* row(unsigned lead) {
    auto r = std::make_unique<uint32_t[]>(256);
    unsigned char bytes[768];
    for (unsigned t = 0; t < 256; ++t) {
      bytes[3 * t] = static_cast<unsigned char>(lead);
      bytes[3 * t + 1] = static_cast<unsigned char>(t);
      bytes[3 * t + 2] = kSeparator;
    }
    uint32_t at[768];
    decode_each(cnv_, bytes, 768, at);
    for (unsigned t = 0; t < 256; ++t)
      r[t] = at[3 * t + 1] == kNone && at[3 * t + 2] == kSeparator ? scalar(at[3 * t]) : kSlow;
    rows_[lead] = std::move(r);
    return rows_[lead].get();
  }

  UConverter* cnv_;
  std::unique_ptr<Decoder> adapter_;
  bool sbcs_;
  bool ascii_ = false;  // single_ is the identity on bytes below 0x80
  uint32_t single_[256];
  std::unique_ptr<uint32_t[]> rows_[256];
};

class TableEncoder final : public Encoder {
 public:
  TableEncoder(UConverter* cnv, std::unique_ptr<Encoder> adapter)
      : cnv_(cnv),
        adapter_(std::move(adapter)),
        max_char_(static_cast<size_t>(ucnv_getMaxCharSize(cnv))) {
    std::fill(pages_, pages_ + 256, kNoPage);
  }
  ~TableEncoder() override { ucnv_close(cnv_); }

  // A stateless table: no code of one scalar is longer than ICU's longest.
  size_t max_bytes_per_scalar() const override { return max_char_; }

  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    size_t w = 0;
    for (size_t i = 0; i < n;) {
      {
        // A stretch with room for every scalar at four bytes needs no room check: an entry
        // goes out in one four-byte store of which its length counts. It ends at the first
        // scalar the pages do not hold yet.
        uint32_t* const* const pages = pages_;
        const size_t m = std::min(n - i, (cap - w) / 4);
        const char32_t* p = in + i;
        const char32_t* const pe = p + m;
        unsigned char* q = out + w;
        // Where the table writes ASCII as itself, eight at a time.
        if (pe - p >= 8 && ascii_same())
          for (; pe - p >= 8 && ascii::narrow8(p, q); p += 8) q += 8;
        for (; p < pe; ++p) {
          const char32_t c = *p;
          if (c >= 0x10000) break;
          const uint32_t e = pages[c >> 8][c & 0xFF];
          if (e < kOneByte) break;
          store_entry(q, e);
          q += e >> 24;
        }
        i = static_cast<size_t>(p - in);
        w = static_cast<size_t>(q - out);
        if (i == n) break;
      }
      const char32_t c = in[i];
      if (c < 0x10000) {
        const uint32_t e = entry_of(c);
        if (e >= kOneByte) {
          const size_t k = e >> 24;
          if (cap - w < k) return {Stop::OutputFull, i, w};
          for (size_t j = 0; j < k; ++j) out[w++] = static_cast<unsigned char>(e >> (8 * j));
          ++i;
          continue;
        }
      }
      const EncodeResult r = adapter_->encode(in + i, 1, out + w, cap - w);
      w += r.written;
      if (r.consumed == 0) return {r.stop, i, w};
      ++i;
    }
    return {Stop::InputEmpty, n, w};
  }

  bool finish(unsigned char* out, size_t cap, size_t* written) override {
    return adapter_->finish(out, cap, written);
  }

  void reset() override { adapter_->reset(); }

 private:
  // Entries: the byte count in the top 8 bits and the bytes below (first byte lowest), or one
  // of these. Pages are filled a block of characters at a time, so that a short text asks
  // ICU little.
  static constexpr uint32_t kUnbuilt = 0, kAdapter = 1, kOneByte = 1u << 24;
  static constexpr unsigned kBlock = 32;

  // The entry's bytes in order, and the byte count after them (in the room, not counted).
  static void store_entry(unsigned char* q, uint32_t e) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    e = __builtin_bswap32(e);
#endif
    std::memcpy(q, &e, 4);
  }

  // Where no page is made yet: every entry unbuilt, never written.
  static inline const uint32_t kNoPageEntries[256] = {};
  static inline uint32_t* const kNoPage = const_cast<uint32_t*>(kNoPageEntries);

  // Whether every ASCII character is one byte, itself (found once, from the table).
  bool ascii_same() {
    if (ascii_same_ < 0) {
      ascii_same_ = 1;
      for (char32_t c = 0; c < 0x80 && ascii_same_; ++c)
        ascii_same_ = entry_of(c) == (kOneByte | c);
    }
    return ascii_same_ > 0;
  }

  // C's entry (C in the BMP), its page and block made first where they are not yet.
  uint32_t entry_of(char32_t c) {
    uint32_t* p = pages_[c >> 8];
    if (p == kNoPage) p = new_page(c >> 8);
    const uint32_t e = p[c & 0xFF];
    return e == kUnbuilt ? build_block(c, p) : e;
  }

  uint32_t* new_page(unsigned hi) {
    owned_[hi] = std::make_unique<uint32_t[]>(256);  // all kUnbuilt
    pages_[hi] = owned_[hi].get();
    return pages_[hi];
  }

  // Fills the block of P that holds C and returns C's entry.
  uint32_t build_block(char32_t c, uint32_t* p) {
    const char32_t first = c & ~char32_t{kBlock - 1};
    uint32_t* block = p + (first & 0xFF);
    for (unsigned k = 0; k < kBlock; ++k) block[k] = kAdapter;
    if (first < 0xD800 || first > 0xDFFF) {
      UChar units[kBlock];
      for (unsigned k = 0; k < kBlock; ++k)
        units[k] = static_cast<UChar>(first + k);
      char bytes[UCNV_GET_MAX_BYTES_FOR_STRING(kBlock, 8)];
      int32_t offsets[sizeof bytes];
      const size_t room =
          std::min<size_t>(sizeof bytes, UCNV_GET_MAX_BYTES_FOR_STRING(kBlock, max_char_));
      ucnv_resetFromUnicode(cnv_);
      const UChar* s = units;
      char* t = bytes;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_fromUnicode(cnv_, &t, bytes + room, &s, units + kBlock, offsets, true, &err);
      ucnv_resetFromUnicode(cnv_);
      const size_t nb = U_SUCCESS(err) ? static_cast<size_t>(t - bytes) : 0;
      bool seen[kBlock] = {};
      for (size_t i = 0; i < nb;) {
        size_t j = i + 1;
        while (j < nb && offsets[j] == offsets[i]) ++j;
        const int32_t o = offsets[i];
        if (o >= 0 && static_cast<unsigned>(o) < kBlock) {
          // Bytes in two places, or more than an entry holds: the adapter's.
          if (!seen[o] && j - i <= 3) {
            uint32_t e = static_cast<uint32_t>(j - i) << 24;
            for (size_t k = i; k < j; ++k)
              e |= uint32_t{static_cast<unsigned char>(bytes[k])} << (8 * (k - i));
            block[o] = e;
          } else {
            block[o] = kAdapter;
          }
          seen[o] = true;
        }
        i = j;
      }
    }
    return p[c & 0xFF];
  }

  UConverter* cnv_;
  std::unique_ptr<Encoder> adapter_;
  size_t max_char_;
  int ascii_same_ = -1;  // unknown yet
  std::unique_ptr<uint32_t[]> owned_[256];
  uint32_t* pages_[256];
};

}  // namespace

bool icu_tables_apply(int ucnv_type) {
  return ucnv_type == UCNV_SBCS || ucnv_type == UCNV_DBCS || ucnv_type == UCNV_MBCS;
}

std::unique_ptr<Decoder> make_icu_table_decoder(const char* name,
                                                std::unique_ptr<Decoder> adapter) {
  UConverter* cnv = open_skipping(name);
  if (!cnv) return adapter;
  const bool sbcs = ucnv_getType(cnv) == UCNV_SBCS;
  return std::make_unique<TableDecoder>(cnv, sbcs, std::move(adapter));
}

std::unique_ptr<Encoder> make_icu_table_encoder(const char* name,
                                                std::unique_ptr<Encoder> adapter) {
  UConverter* cnv = open_skipping(name);
  if (!cnv) return adapter;
  return std::make_unique<TableEncoder>(cnv, std::move(adapter));
}

}  // namespace versyn
