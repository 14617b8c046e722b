// SPDX-License-Identifier: MIT
// Bulk helpers for runs of ASCII, which dominate most text: every codec whose ASCII range is
// the identity uses them so that such runs cost a word-wise scan and a widening copy.
#ifndef VERSYN_CODECS_ASCII_H
#define VERSYN_CODECS_ASCII_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/sse2.h"

namespace versyn::ascii {

// Length of the leading run of bytes below 0x80 in in[0, n).
inline size_t run_length(const unsigned char* in, size_t n) {
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    uint64_t high = w & 0x8080808080808080ull;
    if (high != 0) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return i + static_cast<size_t>(__builtin_ctzll(high) >> 3);
#else
      return i + static_cast<size_t>(__builtin_clzll(high) >> 3);
#endif
    }
    i += 8;
  }
  while (i < n && in[i] < 0x80) ++i;
  return i;
}

// Widens in[0, n) (all ASCII) to scalars, with ends[i] = base + i + 1. With ENDS false the
// offsets are not wanted (ends may be null); so for the block steps below.
template <bool Ends = true>
inline void widen(const unsigned char* in, size_t n, char32_t* out, size_t* ends, size_t base) {
  for (size_t i = 0; i < n; ++i) out[i] = in[i];
  if constexpr (Ends)
    for (size_t i = 0; i < n; ++i) ends[i] = base + i + 1;
}

// Length of the leading run of scalars below 0x80 in in[0, n).
inline size_t scalar_run_length(const char32_t* in, size_t n) {
  size_t i = 0;
  while (i < n && in[i] < 0x80) ++i;
  return i;
}

// Narrows in[0, n) (all below 0x80) to bytes.
inline void narrow(const char32_t* in, size_t n, unsigned char* out) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(in[i]);
}

// Block steps: each handles a fixed number of units when they qualify and says whether it
// did. They are inlined into the codecs' loops, a block at a time, where a call through the
// kernels' table (kernels/kernels.h) would cost more than the block: SSE2, which is part of
// every x86-64, with the kernels' tail that stores where characters end; elsewhere plain
// loops do the same.

// Eight bytes widened into out[0, 8) and, with ENDS, ends[0, 8) (ends[i] = base + i + 1), of
// which the leading ASCII ones count: their number (0 to 8). Entries past them are scratch for
// the caller to overwrite. For short runs among other scripts, where 16 at a time costs more.
template <bool Ends = true>
inline size_t widen8_prefix(const unsigned char* in, char32_t* out, size_t* ends, size_t base) {
  uint64_t w;
  std::memcpy(&w, in, 8);
#if VERSYN_SSE2
  const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(b, z);
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, z));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, z));
  if constexpr (Ends) kernels::sse2::store_ends<kernels::V128>(ends, base + 1, 1, 8);
#else
  for (size_t i = 0; i < 8; ++i) out[i] = in[i];
  if constexpr (Ends)
    for (size_t i = 0; i < 8; ++i) ends[i] = base + i + 1;
#endif
  const uint64_t high = w & 0x8080808080808080ull;
  if (high == 0) return 8;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<size_t>(__builtin_ctzll(high) >> 3);
#else
  return static_cast<size_t>(__builtin_clzll(high) >> 3);
#endif
}

// 16 bytes, all ASCII: widened to scalars with ends[i] = base + i + 1.
template <bool Ends = true>
inline bool widen16(const unsigned char* in, char32_t* out, size_t* ends, size_t base) {
#if VERSYN_SSE2
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  if (_mm_movemask_epi8(b) != 0) return false;
  const __m128i z = _mm_setzero_si128();
  __m128i lo = _mm_unpacklo_epi8(b, z), hi = _mm_unpackhi_epi8(b, z);
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, z));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, z));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, z));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, z));
  if constexpr (Ends) kernels::sse2::store_ends<kernels::V128>(ends, base + 1, 1, 16);
  return true;
#else
  if (run_length(in, 16) != 16) return false;
  widen<Ends>(in, 16, out, ends, base);
  return true;
#endif
}

// 16 bytes, of which the leading ASCII ones count: all 16 are widened into out[0, 16) and
// ends[0, 16) (ends[i] = base + i + 1), and the length of the leading ASCII run is returned
// (0 to 16). Entries past the run are scratch for the caller to overwrite.
template <bool Ends = true>
inline size_t widen16_prefix(const unsigned char* in, char32_t* out, size_t* ends,
                             size_t base) {
#if VERSYN_SSE2
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(b));
  const size_t run = mask ? static_cast<size_t>(__builtin_ctz(mask)) : 16;
  if (run == 0) return 0;
  const __m128i z = _mm_setzero_si128();
  __m128i lo = _mm_unpacklo_epi8(b, z), hi = _mm_unpackhi_epi8(b, z);
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, z));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, z));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, z));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, z));
  if constexpr (Ends) kernels::sse2::store_ends<kernels::V128>(ends, base + 1, 1, 16);
  return run;
#else
  const size_t run = run_length(in, 16);
  widen<Ends>(in, run, out, ends, base);
  return run;
#endif
}

// 16 scalars, of which the leading ones below 0x80 count: bytes for all 16 go to out[0, 16)
// and the length of the leading run below 0x80 is returned (0 to 16).
inline size_t narrow16_prefix(const char32_t* in, unsigned char* out) {
#if VERSYN_SSE2
  const auto* v = reinterpret_cast<const __m128i*>(in);
  const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1);
  const __m128i c = _mm_loadu_si128(v + 2), d = _mm_loadu_si128(v + 3);
  // Unsigned compare through the sign bit: any value at all may stand in the pivot.
  const __m128i bias = _mm_set1_epi32(INT32_MIN);
  const __m128i limit = _mm_set1_epi32(static_cast<int>(0x7Fu ^ 0x80000000u));
  auto over = [&](__m128i x) { return _mm_cmpgt_epi32(_mm_xor_si128(x, bias), limit); };
  const __m128i flags = _mm_packs_epi16(_mm_packs_epi32(over(a), over(b)),
                                        _mm_packs_epi32(over(c), over(d)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(flags));
  return mask ? static_cast<size_t>(__builtin_ctz(mask)) : 16;
#else
  const size_t run = scalar_run_length(in, 16);
  narrow(in, run, out);
  return run;
#endif
}

// 8 scalars, all below 0x80: narrowed to bytes.
inline bool narrow8(const char32_t* in, unsigned char* out) {
#if VERSYN_SSE2
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + 1);
  __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi32(~0x7F));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) != 0xFFFF) return false;
  __m128i w = _mm_packs_epi32(a, b);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
  return true;
#else
  if (scalar_run_length(in, 8) != 8) return false;
  narrow(in, 8, out);
  return true;
#endif
}

}  // namespace versyn::ascii

#endif
