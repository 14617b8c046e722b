// SPDX-License-Identifier: MIT
// The tables of the vector sets on x86-64: SSE2, the baseline, for the steps that need no
// more; SSSE3 (with POPCNT) adds the UTF-8 and UTF-16 blocks, whose byte shuffles need it;
// AVX2 runs the kernels that gain from 32-byte registers in them. One binary carries all:
// each set's code is compiled for its set (the regions below, in GCC's pragmas or clang's),
// and the machine is asked once which it can run.
#include "kernels/x86.h"

#include "kernels/sse2.h"
#include "kernels/utf8_utf16.h"

#if VERSYN_SSE2
#include <algorithm>

namespace versyn::kernels {
namespace {

// Byte shuffles, one per mask of eight lanes.
struct Shuffles {
  alignas(16) uint8_t m[256][16];
};

// By the mask of lanes where a character starts: the 16-bit lanes of those, packed.
constexpr Shuffles pack_starts() {
  Shuffles t{};
  for (unsigned s = 0; s < 256; ++s) {
    unsigned n = 0;
    for (unsigned j = 0; j < 8; ++j) {
      if ((s >> j & 1) == 0) continue;
      t.m[s][n++] = static_cast<uint8_t>(2 * j);
      t.m[s][n++] = static_cast<uint8_t>(2 * j + 1);
    }
    while (n < 16) t.m[s][n++] = 0x80;
  }
  return t;
}

// By the mask of lanes that hold a one-byte form: every lane's first byte, and its second
// where it has one, packed.
constexpr Shuffles pack_forms() {
  Shuffles t{};
  for (unsigned a = 0; a < 256; ++a) {
    unsigned n = 0;
    for (unsigned j = 0; j < 8; ++j) {
      t.m[a][n++] = static_cast<uint8_t>(2 * j);
      if ((a >> j & 1) == 0) t.m[a][n++] = static_cast<uint8_t>(2 * j + 1);
    }
    while (n < 16) t.m[a][n++] = 0x80;
  }
  return t;
}

// Encoding four scalars of forms of any length mixed. Each lane holds its value's groups of
// six bits, last byte lowest; by the lanes' lengths, the bits that make them the bytes of
// their forms (PREFIX), and the order that packs each lane's bytes, lead byte first (M).
struct Mixed {
  alignas(16) uint8_t m[256][16];
  alignas(16) uint8_t prefix[256][16];
  uint8_t len[256];
};

// Indexed by the lengths less one, two bits a lane; BY_MASKS: instead by the lanes of two or
// more bytes (bits 0-3) and of three (bits 4-7), for blocks without four-byte forms, whose
// index costs two masks.
constexpr Mixed pack_mixed(bool by_masks) {
  Mixed t{};
  constexpr uint8_t lead[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  for (unsigned a = 0; a < 256; ++a) {
    unsigned n = 0;
    for (unsigned j = 0; j < 4; ++j) {
      const unsigned size =
          by_masks ? 1 + (a >> j & 1) + (a >> (j + 4) & 1) : 1 + (a >> (2 * j) & 3);
      for (unsigned b = 0; b < size; ++b) {
        t.m[a][n++] = static_cast<uint8_t>(4 * j + size - 1 - b);
        t.prefix[a][4 * j + b] = b == size - 1 ? lead[size] : 0x80;
      }
    }
    t.len[a] = static_cast<uint8_t>(n);
    while (n < 16) t.m[a][n++] = 0x80;
  }
  return t;
}

// Decoding forms of every length mixed, four characters at a time: by where characters start
// among bytes 1 to 12 (byte 0 starts one), the first four whole characters, stopping before
// one longer than four bytes or not ending within those bytes. Each character's bytes go to a
// lane of its own, last byte lowest, so that one sum of shifted bits makes every length's
// value; each byte has the bits that carry its value (MASK) and the bits that must match its
// place (the rest, against FIXED). Sequences of lengths are few (341), so the 4,096 masks
// index them.
struct MixedStarts {
  struct Entry {
    alignas(16) uint8_t lanes[16];
    alignas(16) uint8_t mask[16];
    alignas(16) uint8_t fixed[16];
    alignas(16) uint32_t least[4];  // the least value of each lane's length (no overlong form)
    uint8_t ends[8];                // where each character ends, from byte 0
    uint8_t chars, bytes;
  };
  uint16_t index[4096];
  Entry entry[341];
};

constexpr MixedStarts pack_mixed_starts() {
  MixedStarts t{};
  constexpr uint8_t lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  constexpr uint8_t lead_fixed[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  for (unsigned a = 0; a < 4096; ++a) {
    const unsigned starts = a << 1 | 1;
    unsigned at = 0, n = 0, id = 0, place = 1, lens[4] = {};
    while (n < 4) {
      unsigned next = at + 1;
      while (next <= 12 && !(starts >> next & 1)) ++next;
      if (next > 12 || next - at > 4) break;
      lens[n++] = next - at;
      id += (next - at - 1) * place;
      place *= 4;
      at = next;
    }
    const unsigned offset[] = {0, 1, 5, 21, 85};
    id += offset[n];
    t.index[a] = static_cast<uint16_t>(id);
    MixedStarts::Entry& e = t.entry[id];
    e.chars = static_cast<uint8_t>(n);
    e.bytes = static_cast<uint8_t>(at);
    for (unsigned j = 0, from = 0; j < 4; ++j) {
      const unsigned len = j < n ? lens[j] : 0;
      for (unsigned b = 0; b < 4; ++b) {
        uint8_t& lane = e.lanes[4 * j + b];
        if (b >= len) {
          lane = 0x80;  // zero, and nothing to match
          continue;
        }
        lane = static_cast<uint8_t>(from + len - 1 - b);
        const bool lead = b == len - 1;
        e.mask[4 * j + b] = lead ? lead_mask[len] : 0x3F;
        e.fixed[4 * j + b] = lead ? lead_fixed[len] : 0x80;
      }
      e.least[j] = least[len];
      if (j < n) {
        from += len;
        e.ends[j] = static_cast<uint8_t>(from);
      }
    }
  }
  return t;
}

// UTF-16 of four scalars, each lane holding its unit, or its two units of a pair, in machine
// order: by the lanes with pairs, their units packed (bytes swapped in the second half of the
// table), and how many bytes.
struct Pairs {
  alignas(16) uint8_t m[2][16][16];
  uint8_t len[16];
};

constexpr Pairs pack_pairs() {
  Pairs t{};
  for (unsigned a = 0; a < 16; ++a) {
    for (unsigned swap = 0; swap < 2; ++swap) {
      unsigned n = 0;
      for (unsigned j = 0; j < 4; ++j) {
        for (unsigned u = 0; u < (a >> j & 1 ? 2u : 1u); ++u) {
          t.m[swap][a][n++] = static_cast<uint8_t>(4 * j + 2 * u + swap);
          t.m[swap][a][n++] = static_cast<uint8_t>(4 * j + 2 * u + 1 - swap);
        }
      }
      t.len[a] = static_cast<uint8_t>(n);
      while (n < 16) t.m[swap][a][n++] = 0x80;
    }
  }
  return t;
}

// UTF-8 to UTF-16 (kernels/utf8_utf16.inc). By the mask of a byte's places where characters
// start, those places in order (zero after them); by how many places come before, the shuffle
// that moves the next byte's places up behind them.
struct StartsAt {
  alignas(16) uint8_t up[9][16];
  alignas(8) uint8_t at[256][8];
};

constexpr StartsAt pack_starts_at() {
  StartsAt t{};
  for (unsigned c = 0; c < 9; ++c)
    for (unsigned i = 0; i < 16; ++i) t.up[c][i] = static_cast<uint8_t>(i >= c ? i - c : 0x80);
  for (unsigned m = 0; m < 256; ++m) {
    unsigned n = 0;
    for (unsigned j = 0; j < 8; ++j)
      if (m >> j & 1) t.at[m][n++] = static_cast<uint8_t>(j);
  }
  return t;
}

// A character's bytes in a lane, last byte lowest, by (length - 1) * 4 + place: the bits of
// each that must match (FIXED, against those outside BITS), the bits that carry the value
// (BITS), and the least value of the length, as the bytes of the lane (LEAST). SPREAD takes a
// byte per character to the four of its lane; PACK the low half of each lane, packed, in
// machine order or byte-swapped.
// The rest are the 32-bit lanes of the steps' constants, eight of each for any register.
struct Forms16 {
  alignas(32) uint8_t fixed[32];
  alignas(32) uint8_t bits[32];
  alignas(32) uint8_t least[32];
  alignas(32) uint8_t spread[32];
  alignas(32) uint8_t pack[2][32];
  struct Lanes {
    alignas(32) uint32_t v[8];
  };
  Lanes place, place_less4, place_past, high, four, weights8, weights16, most_pairs, most_bmp,
      f800, d800, x10000, x3ff, dc00, below_cont, eight;
};

constexpr Forms16 pack_forms16() {
  Forms16 t{};
  constexpr uint8_t lead_fixed[] = {0x00, 0xC0, 0xE0, 0xF0}, lead_bits[] = {0x7F, 0x1F, 0x0F, 0x07};
  constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  for (unsigned h = 0; h < 32; h += 16)
    for (unsigned len = 1; len <= 4; ++len)
      for (unsigned j = 0; j < 4; ++j) {
        const unsigned i = h + (len - 1) * 4 + j;
        t.fixed[i] = j + 1 < len ? 0x80 : j + 1 == len ? lead_fixed[len - 1] : 0;
        t.bits[i] = j + 1 < len ? 0x3F : j + 1 == len ? lead_bits[len - 1] : 0;
        t.least[i] = static_cast<uint8_t>(least[len - 1] >> (8 * j));
      }
  auto fill = [](Forms16::Lanes& l, uint32_t v) {
    for (uint32_t& x : l.v) x = v;
  };
  fill(t.place, 0x03020100);
  fill(t.place_less4, 0xFFFEFDFC);
  fill(t.place_past, 0x04030201);
  fill(t.high, 0x80808080);
  fill(t.four, 0x04040404);
  fill(t.weights8, 0x40014001);
  fill(t.weights16, 0x10000001);
  fill(t.most_pairs, 0x10FFFF);
  fill(t.most_bmp, 0xFFFF);
  fill(t.f800, 0xFFFFF800);
  fill(t.d800, 0xD800);
  fill(t.x10000, 0x10000);
  fill(t.x3ff, 0x3FF);
  fill(t.dc00, 0xDC00);
  fill(t.below_cont, 0xC0C0C0C0);
  fill(t.eight, 0x08080808);
  for (unsigned i = 0; i < 32; ++i) t.spread[i] = static_cast<uint8_t>(i / 4);
  for (unsigned swap = 0; swap < 2; ++swap)
    for (unsigned h = 0; h < 2; ++h)
      for (unsigned i = 0; i < 16; ++i)
        t.pack[swap][16 * h + i] =
            i < 8 ? static_cast<uint8_t>(4 * (i / 2) + ((i & 1) ^ swap)) : 0x80;
  return t;
}

constexpr Pairs kPairs = pack_pairs();
constexpr StartsAt kStartsAt = pack_starts_at();
constexpr Forms16 kForm = pack_forms16();
constexpr Shuffles kStarts = pack_starts();
constexpr Shuffles kForms = pack_forms();
constexpr Mixed kMixed = pack_mixed(false);
constexpr Mixed kMixedByMasks = pack_mixed(true);
constexpr MixedStarts kMixedStarts = pack_mixed_starts();

}  // namespace

namespace sse2 {
using VSet = V128;
#include "kernels/entries.inc"
#include "kernels/utf8_utf16.inc"
}  // namespace sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif
namespace avx2 {
using VSet = V256;
#include "kernels/generic.inc"
#include "kernels/entries.inc"
#include "kernels/utf8_utf16.inc"

// The steps in 32-byte registers that UTF-8 decoding (kernels/utf8.inc) takes out of line:
// its own loop keeps to SSSE3, which serves the forms of every length as well.
struct Wide {
  static constexpr bool on = true;
  template <bool Ends>
  [[gnu::noinline]] static size_t ascii(const unsigned char* p, size_t n, char32_t* o, size_t* e,
                                        size_t base) {
    return ascii_run<V256, Ends>(p, n, o, e, base);
  }
  // Up to eight three-byte forms from p[0, 32).
  [[gnu::noinline]] static unsigned forms(const unsigned char* p, char32_t* out) {
    return three_byte_forms<V256>(p, out);
  }
  // Whole steps of eight three-byte forms from p while every form of one is good (32 bytes
  // readable at each step's start before end, room for 8 before out_end): how many. Each
  // step's place is known before its forms are checked, so that steps overlap rather than
  // wait for the one before them.
  [[gnu::noinline]] static size_t steps(const unsigned char* p, const unsigned char* end,
                                        char32_t* out, const char32_t* out_end) {
    size_t steps = 0;
    while (end - p >= 32 && out_end - out >= 8 && three_byte_forms<V256>(p, out) == 8) {
      p += 24;
      out += 8;
      ++steps;
    }
    return steps;
  }
};
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3,popcnt")
#endif
namespace ssse3 {
using VSet = V128;
#include "kernels/generic.inc"
#include "kernels/utf8.inc"
#include "kernels/utf8_utf16.inc"


// Four scalars of forms of any length mixed (kana between spaces, a CJK word in markup, emoji
// among words) from A at Q, FOUR the lanes above U+FFFF: each lane's form made in place, then
// packed by their lengths. The bytes written, or 0 (nothing written) where a lane is no scalar.
template <bool Four>
inline unsigned mixed_scalars4_of(__m128i a, unsigned char* q,
                                                                  __m128i four) {
  auto splat = [](int k) { return _mm_set1_epi32(k); };
  const __m128i bad = _mm_or_si128(
      above(a, 0x10FFFF),
      _mm_cmpeq_epi32(_mm_and_si128(a, splat(static_cast<int>(0xFFFFF800u))), splat(0xD800)));
  if (_mm_movemask_epi8(bad) != 0) return 0;
  const __m128i two = above(a, 0x7F), three = above(a, 0x7FF);
  // Groups of six bits, last lowest; a one-byte form's lane is its value.
  const __m128i groups = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(a, splat(0x3F)),
                   _mm_and_si128(_mm_slli_epi32(a, 2), splat(0x3F00))),
      _mm_or_si128(_mm_and_si128(_mm_slli_epi32(a, 4), splat(0x3F0000)),
                   _mm_and_si128(_mm_slli_epi32(a, 6), splat(0x07000000))));
  const __m128i lanes = _mm_or_si128(_mm_and_si128(two, groups), _mm_andnot_si128(two, a));
  unsigned k;
  const Mixed* t;
  if constexpr (!Four) {
    (void)four;
    k = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(two))) |
        static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(three))) << 4;
    t = &kMixedByMasks;
  } else {
    // Each lane's length less one in its low byte, then two bits a lane.
    const __m128i len =
        _mm_sub_epi32(_mm_setzero_si128(), _mm_add_epi32(_mm_add_epi32(two, three), four));
    const uint32_t x = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(
        len, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1))));
    k = (x | x >> 6 | x >> 12 | x >> 18) & 0xFF;
    t = &kMixed;
  }
  store(q, _mm_shuffle_epi8(_mm_or_si128(lanes, load(t->prefix[k])), load(t->m[k])));
  return t->len[k];
}

// The same, the steps for four-byte forms left out where no lane needs them.
inline unsigned mixed_scalars4(__m128i a, unsigned char* q) {
  const __m128i four = above(a, 0xFFFF);
  return _mm_movemask_epi8(four) ? mixed_scalars4_of<true>(a, q, four)
                                 : mixed_scalars4_of<false>(a, q, four);
}

void encode_ssse3(const char32_t** inp, const char32_t* end,
                                                  unsigned char** outp,
                                                  const unsigned char* out_end) {
  const char32_t* p = *inp;
  unsigned char* q = *outp;
  while (end - p >= 8 && out_end - q >= 16) {
    const __m128i a = load(p);
    if (p[0] < 0x800) {
      // Up to eight one- and two-byte forms.
      const __m128i b = load(p + 4);
      const unsigned over = bits(_mm_packs_epi16(_mm_packs_epi32(above(a, 0x7FF), above(b, 0x7FF)),
                                                 _mm_setzero_si128())) & 0xFF;
      const unsigned n = over ? static_cast<unsigned>(__builtin_ctz(over)) : 8;
      if (n < 4) {
        if (const unsigned wrote = mixed_scalars4(a, q)) {
          q += wrote;
          p += 4;
          continue;
        }
      }
      const __m128i u = _mm_packs_epi32(a, b);  // exact in the lanes that count
      const __m128i one = _mm_cmplt_epi16(u, _mm_set1_epi16(0x80));
      const __m128i two = _mm_or_si128(
          _mm_or_si128(_mm_srli_epi16(u, 6), _mm_set1_epi16(0xC0)),
          _mm_slli_epi16(_mm_or_si128(_mm_and_si128(u, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80)), 8));
      const __m128i val = _mm_or_si128(_mm_and_si128(one, u), _mm_andnot_si128(one, two));
      const unsigned ones = bits(_mm_packs_epi16(one, _mm_setzero_si128())) & 0xFF;
      store(q, _mm_shuffle_epi8(val, load(kForms.m[ones])));
      q += n + __builtin_popcount(~ones & ((1u << n) - 1));
      p += n;
      continue;
    }
    // Up to four three-byte forms: U+0800 to U+FFFF but the surrogates.
    const __m128i bad = _mm_or_si128(
        _mm_or_si128(above(a, 0xFFFF), _mm_cmplt_epi32(a, _mm_set1_epi32(0x800))),
        _mm_cmpeq_epi32(_mm_and_si128(a, _mm_set1_epi32(0xF800)), _mm_set1_epi32(0xD800)));
    const unsigned lanes = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(bad)));
    const unsigned n = lanes ? static_cast<unsigned>(__builtin_ctz(lanes)) : 4;
    if (n < 4) {
      if (const unsigned wrote = mixed_scalars4(a, q)) {
        q += wrote;
        p += 4;
        continue;
      }
    }
    if (n == 0) break;
    const __m128i lead = _mm_or_si128(_mm_srli_epi32(a, 12), _mm_set1_epi32(0xE0));
    const __m128i mid = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(a, 6), _mm_set1_epi32(0x3F)),
                                     _mm_set1_epi32(0x80));
    const __m128i last = _mm_or_si128(_mm_and_si128(a, _mm_set1_epi32(0x3F)), _mm_set1_epi32(0x80));
    const __m128i x =
        _mm_or_si128(_mm_or_si128(lead, _mm_slli_epi32(mid, 8)), _mm_slli_epi32(last, 16));
    store(q, _mm_shuffle_epi8(
                 x, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)));
    q += 3 * n;
    p += n;
  }
  *inp = p;
  *outp = q;
}


void utf16_ssse3(const char32_t** inp, const char32_t* end,
                                                 unsigned char** outp,
                                                 const unsigned char* out_end, bool swap) {
  const char32_t* p = *inp;
  unsigned char* q = *outp;
  const uint8_t(*const shuffles)[16] = kPairs.m[swap ? 1 : 0];
  while (end - p >= 4 && out_end - q >= 16) {
    const __m128i a = load(p);
    const __m128i bad = _mm_or_si128(
        above(a, 0x10FFFF),
        _mm_cmpeq_epi32(_mm_and_si128(a, _mm_set1_epi32(static_cast<int>(0xFFFFF800u))),
                        _mm_set1_epi32(0xD800)));
    if (_mm_movemask_epi8(bad) != 0) break;
    const __m128i pair = above(a, 0xFFFF);
    // A pair's lane: the high surrogate in its low half, the low surrogate above it.
    const __m128i v = _mm_sub_epi32(a, _mm_set1_epi32(0x10000));
    const __m128i units = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi32(v, 10), _mm_set1_epi32(0xD800)),
        _mm_slli_epi32(
            _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(0x3FF)), _mm_set1_epi32(0xDC00)), 16));
    const __m128i lanes = _mm_or_si128(_mm_and_si128(pair, units), _mm_andnot_si128(pair, a));
    const unsigned k = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(pair)));
    store(q, _mm_shuffle_epi8(lanes, load(shuffles[k])));
    q += kPairs.len[k];
    p += 4;
  }
  *inp = p;
  *outp = q;
}


#include "kernels/utf16.inc"

void utf8_decode_narrow(const unsigned char** in, const unsigned char* end, char32_t** out,
                        const char32_t* out_end, size_t** ends, const unsigned char* origin) {
  utf8_decode<NoWide>(in, end, out, out_end, ends, origin);
}

void utf8_decode_wide(const unsigned char** in, const unsigned char* end, char32_t** out,
                      const char32_t* out_end, size_t** ends, const unsigned char* origin) {
  utf8_decode<avx2::Wide>(in, end, out, out_end, ends, origin);
}

}  // namespace ssse3
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace {

constexpr Kernels kSse2 = {
    Set::Sse2, "sse2", nullptr, nullptr, nullptr, sse2::bmp_units_entry,
    sse2::line_feeds_entry, sse2::through_last_line_feed_entry, sse2::short_line_feeds_entry,
    sse2::printable_ascii_entry, sse2::direct_steps_entry, sse2::direct_ascii_steps_entry,
    utf8_utf16_entry<sse2::to16::Steps<V128, false>>,
    nullptr,
};

// The SSE2 kernels beside the blocks: they need no more.
constexpr Kernels kSsse3 = {
    Set::Ssse3, "ssse3", ssse3::utf8_decode_narrow, ssse3::encode_ssse3, ssse3::utf16_ssse3,
    sse2::bmp_units_entry, sse2::line_feeds_entry, sse2::through_last_line_feed_entry,
    sse2::short_line_feeds_entry, sse2::printable_ascii_entry, sse2::direct_steps_entry,
    sse2::direct_ascii_steps_entry, utf8_utf16_entry<ssse3::to16::Steps<V128, true>>,
    ssse3::utf16_utf8,
};

// UTF-8 decoding with the wider steps; encoding to UTF-8 and UTF-16 and decoding UTF-16 to
// UTF-8 have no steps of 32 bytes.
constexpr Kernels kAvx2 = {
    Set::Avx2, "avx2", ssse3::utf8_decode_wide, ssse3::encode_ssse3, ssse3::utf16_ssse3,
    avx2::bmp_units_entry, avx2::line_feeds_entry, avx2::through_last_line_feed_entry,
    avx2::short_line_feeds_entry, avx2::printable_ascii_entry, avx2::direct_steps_entry,
    sse2::direct_ascii_steps_entry, utf8_utf16_entry<avx2::to16::Steps<V256, true>>,
    ssse3::utf16_utf8,
};

}  // namespace

const Kernels* x86_table(Set set) {
  static const bool ssse3 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  static const bool avx2 = ssse3 && __builtin_cpu_supports("avx2");
  switch (set) {
    case Set::Sse2:
      return &kSse2;
    case Set::Ssse3:
      return ssse3 ? &kSsse3 : nullptr;
    case Set::Avx2:
      return avx2 ? &kAvx2 : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace versyn::kernels

#else

namespace versyn::kernels {

const Kernels* x86_table(Set) { return nullptr; }

}  // namespace versyn::kernels

#endif
