// SPDX-License-Identifier: MIT
// The block steps of utf8_blocks.h. Each step looks at one block, takes the leading part of it
// that qualifies and leaves the rest: any doubt (an error, a four-byte form, a byte out of
// pattern) ends the steps, and the codec's own loop goes on from there.
#include "codecs/utf8_blocks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#if defined(__x86_64__) && !defined(VERSYN_NO_SIMD)
#define VERSYN_UTF8_BLOCKS 1
#include <immintrin.h>
#else
#define VERSYN_UTF8_BLOCKS 0
#endif

namespace versyn::utf8_blocks {
namespace {

#if VERSYN_UTF8_BLOCKS

bool machine_has_them() {
  static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  return has;
}

std::atomic<bool> allowed{true}, wide_allowed{true};

// Long runs of ASCII and of three-byte forms (CJK text) go in wider steps where the machine
// has AVX2.
bool machine_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool wide_steps() {
  return machine_has_avx2() && wide_allowed.load(std::memory_order_relaxed);
}

// Leading ASCII of p[0, n), 32 bytes a step, widened to o[0, n) with, when ENDS, e[j] =
// base + j + 1: how many bytes, a multiple of 32.
template <bool Ends>
[[gnu::target("avx2")]] size_t ascii_avx2(const unsigned char* p, size_t n, char32_t* o,
                                          size_t* e, size_t base) {
  size_t k = 0;
  __m256i at = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(base)),
                                _mm256_setr_epi64x(1, 2, 3, 4));
  for (; n - k >= 32; k += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    if (_mm256_movemask_epi8(v) != 0) break;
    auto* q = reinterpret_cast<__m256i*>(o + k);
    const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    _mm256_storeu_si256(q, _mm256_cvtepu8_epi32(lo));
    _mm256_storeu_si256(q + 1, _mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8)));
    _mm256_storeu_si256(q + 2, _mm256_cvtepu8_epi32(hi));
    _mm256_storeu_si256(q + 3, _mm256_cvtepu8_epi32(_mm_srli_si128(hi, 8)));
    if constexpr (Ends) {
      auto* eq = reinterpret_cast<__m256i*>(e + k);
      for (int j = 0; j < 8; ++j, at = _mm256_add_epi64(at, _mm256_set1_epi64x(4)))
        _mm256_storeu_si256(eq + j, at);
    }
  }
  return k;
}

// Up to eight three-byte forms from p[0, 32) to out[0, 8): how many lead the bytes (0 to 8);
// the same tests as the four-form step of decode_ssse3, one in each half of the registers.
[[gnu::target("avx2")]] inline unsigned three_byte_forms8(const unsigned char* p, char32_t* out) {
  const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12),
                                        reinterpret_cast<const __m128i*>(p));
  const __m256i x = _mm256_shuffle_epi8(
      v, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3,
                          4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
  const __m256i form = _mm256_cmpeq_epi32(_mm256_and_si256(x, _mm256_set1_epi32(0x00C0C0F0)),
                                          _mm256_set1_epi32(0x008080E0));
  const __m256i val = _mm256_or_si256(
      _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(x, _mm256_set1_epi32(0x0F)), 12),
                      _mm256_and_si256(_mm256_srli_epi32(x, 2), _mm256_set1_epi32(0xFC0))),
      _mm256_and_si256(_mm256_srli_epi32(x, 16), _mm256_set1_epi32(0x3F)));
  const __m256i wide = _mm256_cmpgt_epi32(val, _mm256_set1_epi32(0x7FF));
  const __m256i surrogate = _mm256_cmpeq_epi32(_mm256_and_si256(val, _mm256_set1_epi32(0xF800)),
                                               _mm256_set1_epi32(0xD800));
  const __m256i good = _mm256_andnot_si256(surrogate, _mm256_and_si256(form, wide));
  const unsigned lanes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(good)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), val);
  return static_cast<unsigned>(__builtin_ctz(~lanes));
}

// Runs of three-byte forms from p, whole steps of eight while every form of the step is good
// (p[0, 32) readable at each step's start before end, room for 8 before out_end): how many
// steps. Each step's place is known before its forms are checked, so that steps overlap
// rather than wait for the step before them.
[[gnu::target("avx2")]] size_t three_byte_steps(const unsigned char* p, const unsigned char* end,
                                                char32_t* out, const char32_t* out_end) {
  size_t steps = 0;
  while (end - p >= 32 && out_end - out >= 8) {
    char32_t* const o = out;
    if (three_byte_forms8(p, o) != 8) break;
    p += 24;
    out += 8;
    ++steps;
  }
  return steps;
}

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

constexpr Pairs kPairs = pack_pairs();
constexpr Shuffles kStarts = pack_starts();
constexpr Shuffles kForms = pack_forms();
constexpr Mixed kMixed = pack_mixed(false);
constexpr Mixed kMixedByMasks = pack_mixed(true);
constexpr MixedStarts kMixedStarts = pack_mixed_starts();

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i splat8(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
inline unsigned bits(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// The lanes of X above LIMIT, compared without sign: the pivot may hold any value at all.
inline __m128i above(__m128i x, uint32_t limit) {
  return _mm_cmpgt_epi32(_mm_xor_si128(x, _mm_set1_epi32(INT32_MIN)),
                         _mm_set1_epi32(static_cast<int>(limit ^ 0x80000000u)));
}

// ends[0, N) = BASE + POS[j] for the N lowest 16-bit lanes of POS (N at most 8), as 64-bit
// offsets; all eight are stored.
inline void store_ends(size_t* ends, size_t base, __m128i pos) {
  const __m128i z = _mm_setzero_si128(), b = _mm_set1_epi64x(static_cast<long long>(base));
  const __m128i lo = _mm_unpacklo_epi16(pos, z), hi = _mm_unpackhi_epi16(pos, z);
  auto* e = reinterpret_cast<__m128i*>(ends);
  _mm_storeu_si128(e, _mm_add_epi64(_mm_unpacklo_epi32(lo, z), b));
  _mm_storeu_si128(e + 1, _mm_add_epi64(_mm_unpackhi_epi32(lo, z), b));
  _mm_storeu_si128(e + 2, _mm_add_epi64(_mm_unpacklo_epi32(hi, z), b));
  _mm_storeu_si128(e + 3, _mm_add_epi64(_mm_unpackhi_epi32(hi, z), b));
}

// Four characters of one to four bytes mixed (kana between spaces, CJK words in markup,
// emoji among words) from the 16 bytes V at P, each gathered into a lane and checked there:
// the bytes they take and (shifted by 8) how many, or 0 (nothing stored) where the first four
// are not such well-formed characters.
template <bool Ends>
[[gnu::target("ssse3,popcnt")]] inline unsigned mixed_forms4(__m128i v, unsigned cont,
                                                             char32_t* o, size_t* e,
                                                             size_t base) {
  const unsigned starts = ~cont & 0x1FFF;
  if (!(starts & 1)) return 0;
  const MixedStarts::Entry& m = kMixedStarts.entry[kMixedStarts.index[starts >> 1]];
  if (m.chars == 0) return 0;
  const __m128i x = _mm_shuffle_epi8(v, load(m.lanes));
  const __m128i mask = load(m.mask);
  // Lead bytes that say their form's length, continuation bytes where they belong.
  const unsigned placed = bits(_mm_cmpeq_epi8(_mm_andnot_si128(mask, x), load(m.fixed)));
  const __m128i y = _mm_and_si128(x, mask);
  const __m128i val = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(y, _mm_set1_epi32(0x7F)),
                   _mm_and_si128(_mm_srli_epi32(y, 2), _mm_set1_epi32(0xFC0))),
      _mm_or_si128(_mm_and_si128(_mm_srli_epi32(y, 4), _mm_set1_epi32(0x3F000)),
                   _mm_and_si128(_mm_srli_epi32(y, 6), _mm_set1_epi32(0x1C0000))));
  // No overlong form, no surrogate, nothing above U+10FFFF.
  const __m128i bad = _mm_or_si128(
      _mm_or_si128(_mm_cmpgt_epi32(load(m.least), val),
                   _mm_cmpgt_epi32(val, _mm_set1_epi32(0x10FFFF))),
      _mm_cmpeq_epi32(_mm_and_si128(val, _mm_set1_epi32(static_cast<int>(0xFFFFF800u))),
                      _mm_set1_epi32(0xD800)));
  if (placed != 0xFFFF || bits(bad) != 0) return 0;
  store(o, val);
  if constexpr (Ends)
    store_ends(e, base, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m.ends)),
                                          _mm_setzero_si128()));
  return m.bytes | static_cast<unsigned>(m.chars) << 8;
}

// The same step at P, advancing P, O and E past what it took: whether it took anything.
template <bool Ends>
[[gnu::target("ssse3,popcnt"), gnu::always_inline]] inline bool take_mixed_forms4(
    __m128i v, unsigned cont, const unsigned char*& p, char32_t*& o, size_t*& e,
    const unsigned char* origin) {
  const unsigned took = mixed_forms4<Ends>(v, cont, o, e, static_cast<size_t>(p - origin));
  if (took == 0) return false;
  p += took & 0xFF;
  o += took >> 8;
  if constexpr (Ends) e += took >> 8;
  return true;
}

template <bool Ends>
[[gnu::target("ssse3,popcnt")]] void decode_ssse3(const unsigned char** inp,
                                                  const unsigned char* end, char32_t** outp,
                                                  const char32_t* out_end, size_t** endsp,
                                                  const unsigned char* origin) {
  static_assert(!Ends || sizeof(size_t) == 8);
  const unsigned char* p = *inp;
  char32_t* o = *outp;
  size_t* e = Ends ? *endsp : nullptr;
  const __m128i z = _mm_setzero_si128();
  const bool wide8 = wide_steps();
  while (end - p >= 16 && out_end - o >= 8) {
    const __m128i v = load(p);
    const unsigned high = bits(v);
    if (high == 0 && out_end - o >= 16) {
      if (wide8) {
        const size_t room = static_cast<size_t>(out_end - o), left = static_cast<size_t>(end - p);
        const size_t k = ascii_avx2<Ends>(p, std::min(room, left), o, e,
                                          static_cast<size_t>(p - origin));
        if (k > 0) {
          p += k;
          o += k;
          if constexpr (Ends) e += k;
          continue;
        }
      }
      // Sixteen ASCII bytes.
      const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
      store(o, _mm_unpacklo_epi16(lo, z));
      store(o + 4, _mm_unpackhi_epi16(lo, z));
      store(o + 8, _mm_unpacklo_epi16(hi, z));
      store(o + 12, _mm_unpackhi_epi16(hi, z));
      if constexpr (Ends) {
        const size_t base = static_cast<size_t>(p - origin);
        store_ends(e, base, _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8));
        store_ends(e + 8, base, _mm_setr_epi16(9, 10, 11, 12, 13, 14, 15, 16));
        e += 16;
      }
      p += 16;
      o += 16;
      continue;
    }
    if (p[0] >= 0xE0) {
      // Fewer than four three-byte forms before another kind, or a four-byte form: four
      // characters of any lengths in one step.
      if (p[0] >= 0xF0 || ((p[3] & p[6] & p[9]) & 0xF0) != 0xE0 ||
          ((p[3] | p[6] | p[9]) & 0x10) != 0) {
        const unsigned cont = bits(_mm_cmpeq_epi8(_mm_and_si128(v, splat8(0xC0)), splat8(0x80)));
        if (take_mixed_forms4<Ends>(v, cont, p, o, e, origin)) continue;
        if (p[0] >= 0xF0) break;
      }
      if (wide8 && end - p >= 32) {
        if constexpr (!Ends) {
          const size_t steps = three_byte_steps(p, end, o, out_end);
          if (steps > 0) {
            p += 24 * steps;
            o += 8 * steps;
            continue;
          }
        }
        const unsigned n = three_byte_forms8(p, o);
        if (n == 0) break;
        if constexpr (Ends) {
          const long long base = static_cast<long long>(p - origin);
          auto* ends = reinterpret_cast<__m128i*>(e);
          for (int j = 0; j < 4; ++j)
            _mm_storeu_si128(ends + j, _mm_set_epi64x(base + 6 * j + 6, base + 6 * j + 3));
          e += n;
        }
        p += 3 * n;
        o += n;
        continue;
      }
      // Up to four three-byte forms: E0..EF and two continuation bytes each, the value
      // neither overlong nor a surrogate.
      const __m128i x =
          _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
      const __m128i form = _mm_cmpeq_epi32(_mm_and_si128(x, _mm_set1_epi32(0x00C0C0F0)),
                                           _mm_set1_epi32(0x008080E0));
      const __m128i val = _mm_or_si128(
          _mm_or_si128(_mm_slli_epi32(_mm_and_si128(x, _mm_set1_epi32(0x0F)), 12),
                       _mm_and_si128(_mm_srli_epi32(x, 2), _mm_set1_epi32(0xFC0))),
          _mm_and_si128(_mm_srli_epi32(x, 16), _mm_set1_epi32(0x3F)));
      const __m128i wide = _mm_cmpgt_epi32(val, _mm_set1_epi32(0x7FF));
      const __m128i surrogate = _mm_cmpeq_epi32(_mm_and_si128(val, _mm_set1_epi32(0xF800)),
                                                _mm_set1_epi32(0xD800));
      const __m128i good = _mm_andnot_si128(surrogate, _mm_and_si128(form, wide));
      const unsigned lanes = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(good)));
      const unsigned n = static_cast<unsigned>(__builtin_ctz(~lanes));
      if (n == 0) break;
      store(o, val);
      if constexpr (Ends) {
        const long long base = static_cast<long long>(p - origin);
        auto* ends = reinterpret_cast<__m128i*>(e);
        _mm_storeu_si128(ends, _mm_set_epi64x(base + 6, base + 3));
        _mm_storeu_si128(ends + 1, _mm_set_epi64x(base + 12, base + 9));
        e += n;
      }
      p += 3 * n;
      o += n;
      continue;
    }
    // One- and two-byte forms starting among the first eight bytes, up to the first byte of
    // a longer form. Every continuation byte follows a lead byte C2..DF and every such lead
    // byte is followed by one; a continuation byte first, or C0 or C1, ends the steps.
    const unsigned cont = bits(_mm_cmpeq_epi8(_mm_and_si128(v, splat8(0xC0)), splat8(0x80)));
    const unsigned longer = bits(_mm_cmpeq_epi8(_mm_max_epu8(v, splat8(0xE0)), v));
    const unsigned overlong = bits(_mm_cmpeq_epi8(_mm_and_si128(v, splat8(0xFE)), splat8(0xC0)));
    const unsigned lead = high & ~cont & ~longer;
    const unsigned len = (longer & 0xFF) ? static_cast<unsigned>(__builtin_ctz(longer)) : 8;
    const unsigned m = (1u << len) - 1;
    if ((overlong & m) != 0 || (cont & (m << 1 | 1)) != (lead & m) << 1) break;
    const unsigned starts = ~cont & m;
    // A longer form after fewer than four characters: four characters of any lengths in one
    // step.
    if (len < 8 && __builtin_popcount(starts) < 4 &&
        take_mixed_forms4<Ends>(v, cont, p, o, e, origin))
      continue;
    const __m128i b = _mm_unpacklo_epi8(v, z);                        // bytes 0..7
    const __m128i next = _mm_unpacklo_epi8(_mm_srli_si128(v, 1), z);  // bytes 1..8
    const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x1F)), 6),
                                     _mm_and_si128(next, _mm_set1_epi16(0x3F)));
    const __m128i one = _mm_cmplt_epi16(b, _mm_set1_epi16(0x80));
    const __m128i val = _mm_or_si128(_mm_and_si128(one, b), _mm_andnot_si128(one, two));
    const __m128i packed = _mm_shuffle_epi8(val, load(kStarts.m[starts]));
    store(o, _mm_unpacklo_epi16(packed, z));
    store(o + 4, _mm_unpackhi_epi16(packed, z));
    if constexpr (Ends) {
      // Where each character ends in the block: one byte past its start, two for a two-byte
      // form (its lead byte's lane of `one` is 0).
      const __m128i at = _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8);
      const __m128i ends = _mm_add_epi16(at, _mm_andnot_si128(one, _mm_set1_epi16(1)));
      store_ends(e, static_cast<size_t>(p - origin),
                 _mm_shuffle_epi8(ends, load(kStarts.m[starts])));
      e += __builtin_popcount(starts);
    }
    // A two-byte form at the last place takes the ninth byte along.
    p += len + (len == 8 ? (lead >> 7 & 1) : 0);
    o += __builtin_popcount(starts);
  }
  *inp = p;
  *outp = o;
  if constexpr (Ends) *endsp = e;
}

// Four scalars of forms of any length mixed (kana between spaces, a CJK word in markup, emoji
// among words) from A at Q: each lane's form made in place, then packed by their lengths. The
// bytes written, or 0 (nothing written) where a lane is no scalar.
// Four scalars of forms of any length mixed (kana between spaces, a CJK word in markup, emoji
// among words) from A at Q, FOUR the lanes above U+FFFF: each lane's form made in place, then
// packed by their lengths. The bytes written, or 0 (nothing written) where a lane is no scalar.
template <bool Four>
[[gnu::target("ssse3,popcnt")]] inline unsigned mixed_scalars4_of(__m128i a, unsigned char* q,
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
[[gnu::target("ssse3,popcnt")]] inline unsigned mixed_scalars4(__m128i a, unsigned char* q) {
  const __m128i four = above(a, 0xFFFF);
  return _mm_movemask_epi8(four) ? mixed_scalars4_of<true>(a, q, four)
                                 : mixed_scalars4_of<false>(a, q, four);
}

[[gnu::target("ssse3,popcnt")]] void encode_ssse3(const char32_t** inp, const char32_t* end,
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

// Sixteen scalars from in as 16-bit units, exact where all are below 0x10000 (the pack works
// within halves, the permutation puts them in order).
[[gnu::target("avx2")]] inline __m256i units16(const char32_t* in) {
  const auto* v = reinterpret_cast<const __m256i*>(in);
  return _mm256_permute4x64_epi64(
      _mm256_packus_epi32(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1)), 0xD8);
}

// Whether the sixteen scalars from in are all below 0x10000 (32 when WIDE).
template <bool Wide>
[[gnu::target("avx2")]] inline bool below_10000(const char32_t* in) {
  const auto* v = reinterpret_cast<const __m256i*>(in);
  __m256i any = _mm256_or_si256(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1));
  if constexpr (Wide)
    any = _mm256_or_si256(any, _mm256_or_si256(_mm256_loadu_si256(v + 2), _mm256_loadu_si256(v + 3)));
  return _mm256_testz_si256(any, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u)));
}

[[gnu::target("avx2")]] inline __m256i surrogate_units(__m256i u) {
  return _mm256_cmpeq_epi16(_mm256_and_si256(u, _mm256_set1_epi16(static_cast<short>(0xF800))),
                            _mm256_set1_epi16(static_cast<short>(0xD800)));
}

template <bool Swap>
[[gnu::target("avx2")]] inline void store_units(unsigned char* out, __m256i u) {
  if constexpr (Swap)
    u = _mm256_shuffle_epi8(u, _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15,
                                                14, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12,
                                                15, 14));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), u);
}

// Leading scalars of in[0, n) that are in the BMP and not surrogates, 32 and then 16 a step,
// stored as 16-bit units (byte-swapped when SWAP) at out: how many, a multiple of 16.
template <bool Swap>
[[gnu::target("avx2")]] size_t bmp_units_avx2(const char32_t* in, size_t n, unsigned char* out) {
  size_t i = 0;
  for (const size_t n32 = n & ~size_t{31}; i < n32; i += 32) {
    if (!below_10000<true>(in + i)) break;
    const __m256i u = units16(in + i), v = units16(in + i + 16);
    if (_mm256_movemask_epi8(_mm256_or_si256(surrogate_units(u), surrogate_units(v))) != 0) break;
    store_units<Swap>(out + 2 * i, u);
    store_units<Swap>(out + 2 * i + 32, v);
  }
  for (const size_t n16 = n & ~size_t{15}; i < n16; i += 16) {
    if (!below_10000<false>(in + i)) break;
    const __m256i u = units16(in + i);
    if (_mm256_movemask_epi8(surrogate_units(u)) != 0) break;
    store_units<Swap>(out + 2 * i, u);
  }
  return i;
}

[[gnu::target("ssse3,popcnt")]] void utf16_ssse3(const char32_t** inp, const char32_t* end,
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

#endif

}  // namespace

void utf16_units(const char32_t** in, const char32_t* end, unsigned char** out,
                 const unsigned char* out_end, bool swap) {
#if VERSYN_UTF8_BLOCKS
  if (enabled()) utf16_ssse3(in, end, out, out_end, swap);
#else
  (void)in, (void)end, (void)out, (void)out_end, (void)swap;
#endif
}

size_t bmp_units(const char32_t* in, size_t n, unsigned char* out, bool swap) {
#if VERSYN_UTF8_BLOCKS
  if (!enabled() || !wide_steps()) return 0;
  return swap ? bmp_units_avx2<true>(in, n, out) : bmp_units_avx2<false>(in, n, out);
#else
  (void)in, (void)n, (void)out, (void)swap;
  return 0;
#endif
}

bool enabled() {
#if VERSYN_UTF8_BLOCKS
  return allowed.load(std::memory_order_relaxed) && machine_has_them();
#else
  return false;
#endif
}

void allow(bool on) {
#if VERSYN_UTF8_BLOCKS
  allowed.store(on, std::memory_order_relaxed);
#else
  (void)on;
#endif
}

bool wide_enabled() {
#if VERSYN_UTF8_BLOCKS
  return enabled() && wide_steps();
#else
  return false;
#endif
}

void allow_wide(bool on) {
#if VERSYN_UTF8_BLOCKS
  wide_allowed.store(on, std::memory_order_relaxed);
#else
  (void)on;
#endif
}

void decode(const unsigned char** in, const unsigned char* end, char32_t** out,
            const char32_t* out_end, size_t** ends, const unsigned char* origin) {
#if VERSYN_UTF8_BLOCKS
  if (!enabled()) return;
  if (ends)
    decode_ssse3<true>(in, end, out, out_end, ends, origin);
  else
    decode_ssse3<false>(in, end, out, out_end, nullptr, origin);
#else
  (void)in, (void)end, (void)out, (void)out_end, (void)ends, (void)origin;
#endif
}

void encode(const char32_t** in, const char32_t* end, unsigned char** out,
            const unsigned char* out_end) {
#if VERSYN_UTF8_BLOCKS
  if (enabled()) encode_ssse3(in, end, out, out_end);
#else
  (void)in, (void)end, (void)out, (void)out_end;
#endif
}

}  // namespace versyn::utf8_blocks
