// SPDX-License-Identifier: MIT
// Width-generic wrappers over 16-byte (SSE2, a few SSSE3 shuffles) and 32-byte (AVX2)
// registers, so that a kernel is written once as a template over V and instantiated per
// instruction set (kernels/generic.inc). x86-64 with vector code built (lib/simd.h) only.
#ifndef VERSYN_KERNELS_VEC_H
#define VERSYN_KERNELS_VEC_H

#include "simd.h"

#if VERSYN_SSE2
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace versyn::kernels {

// Gives 16-byte and 32-byte registers one set of static operations under the same names, so a
// kernel template takes V128 or V256 as its parameter and never names an intrinsic. A kernel
// typically loads, compares lanes into all-ones or zero, and turns the result into an integer with
// mask8 or mask32, to be held against all8 or all32. Neither struct has state. The two differ
// where 32-byte instructions work on each 16-byte half apart, which pack_low16, halves and
// load_forms take into account.
#define VERSYN_V128 [[gnu::always_inline]] static inline
// The target attribute lets these bodies use AVX2 intrinsics although the including file is built
// for the baseline. Being always_inline, they can only be called from functions that are compiled
// for AVX2 too.
#define VERSYN_V256 [[gnu::target("avx2"), gnu::always_inline]] static inline

struct V128 {
  using reg = __m128i;
  static constexpr size_t bytes = 16;
  // Unaligned, like store below: kernels step through text at any byte address.
  VERSYN_V128 reg load(const void* p) { return _mm_loadu_si128(static_cast<const reg*>(p)); }
  VERSYN_V128 void store(void* p, reg v) { _mm_storeu_si128(static_cast<reg*>(p), v); }
  VERSYN_V128 reg zero() { return _mm_setzero_si128(); }
  VERSYN_V128 reg splat8(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
  VERSYN_V128 reg splat16(int u) { return _mm_set1_epi16(static_cast<short>(u)); }
  VERSYN_V128 reg splat32(uint32_t u) { return _mm_set1_epi32(static_cast<int>(u)); }
  VERSYN_V128 reg splat64(uint64_t u) { return _mm_set1_epi64x(static_cast<long long>(u)); }
  // 64-bit lanes FIRST, FIRST + STEP, ...
  VERSYN_V128 reg seq64(uint64_t first, uint64_t step) {
    // The intrinsic takes the high lane first, so seq64(5, 8) has 5 in lane 0 and 13 in lane 1.
    return _mm_set_epi64x(static_cast<long long>(first + step), static_cast<long long>(first));
  }
  VERSYN_V128 reg and_(reg a, reg b) { return _mm_and_si128(a, b); }
  VERSYN_V128 reg or_(reg a, reg b) { return _mm_or_si128(a, b); }
  VERSYN_V128 reg andnot(reg a, reg b) { return _mm_andnot_si128(a, b); }  // ~a & b
  VERSYN_V128 reg cmpeq8(reg a, reg b) { return _mm_cmpeq_epi8(a, b); }
  VERSYN_V128 reg cmpeq16(reg a, reg b) { return _mm_cmpeq_epi16(a, b); }
  VERSYN_V128 reg cmpeq32(reg a, reg b) { return _mm_cmpeq_epi32(a, b); }
  // The comparison is signed, here and in cmplt32: a lane with its top bit set counts as negative,
  // so it is not found greater than 0x10FFFF.
  VERSYN_V128 reg cmpgt32(reg a, reg b) { return _mm_cmpgt_epi32(a, b); }
  VERSYN_V128 reg cmplt32(reg a, reg b) { return _mm_cmplt_epi32(a, b); }
  VERSYN_V128 reg sub8(reg a, reg b) { return _mm_sub_epi8(a, b); }
  VERSYN_V128 reg add64(reg a, reg b) { return _mm_add_epi64(a, b); }
  template <int K>
  VERSYN_V128 reg srli32(reg a) { return _mm_srli_epi32(a, K); }
  VERSYN_V128 reg swap16(reg a) { return _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8)); }
  // Signed saturating packs; in 32-byte registers they work within halves.
  VERSYN_V128 reg packs32(reg a, reg b) { return _mm_packs_epi32(a, b); }
  VERSYN_V128 reg packs16(reg a, reg b) { return _mm_packs_epi16(a, b); }
  // Whether every 32-bit lane of A is below 0x10000.
  VERSYN_V128 bool below_10000(reg a) {
    // SSE2 has no single test for zero bits, so the high halves are shifted down and compared with
    // zero; all 16 mask bits are set only if every lane passed.
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(a, 16), _mm_setzero_si128())) == 0xFFFF;
  }
  // The low 16 bits of each 32-bit lane of A then B, in order: exact where all are below
  // 0x10000.
  VERSYN_V128 reg pack_low16(reg a, reg b) {
    // Sign-extends the low 16 bits so that the signed pack keeps them as they are. Without it a
    // lane of 0x8000 (32768) would saturate to 0x7FFF; as 0xFFFF8000 (-32768) it packs to 0x8000.
    auto low = [](reg x) { return _mm_srai_epi32(_mm_slli_epi32(x, 16), 16); };
    return _mm_packs_epi32(low(a), low(b));
  }
  VERSYN_V128 uint32_t mask8(reg a) { return static_cast<uint32_t>(_mm_movemask_epi8(a)); }
  // One bit per lane, its sign bit, with lane 0 in bit 0.
  VERSYN_V128 uint32_t mask32(reg a) {
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(a)));
  }
  static constexpr uint32_t all8 = 0xFFFF, all32 = 0xF;
  // The sum of all bytes of A.
  VERSYN_V128 size_t sum8(reg a) {
    // Adds each eight bytes into a 64-bit lane. A lane is at most 8 * 255 = 2040, so reading its
    // low 32 bits loses nothing.
    const reg s = _mm_sad_epu8(a, _mm_setzero_si128());
    return static_cast<size_t>(_mm_cvtsi128_si32(s)) +
           static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
  }
  template <int K>
  VERSYN_V128 reg slli32(reg a) { return _mm_slli_epi32(a, K); }
  // Needs SSSE3, beyond the baseline of the rest of this struct, so only code compiled for that
  // set may call it. An index byte with its top bit set gives zero.
  [[gnu::target("ssse3"), gnu::always_inline]] static inline reg shuffle8(reg a, reg m) {
    return _mm_shuffle_epi8(a, m);
  }
  VERSYN_V128 reg halves(reg a) { return a; }
  // Twelve bytes of forms from P (16 readable), for a step of four three-byte forms.
  VERSYN_V128 reg load_forms(const unsigned char* p) { return load(p); }
  // The 16 bytes of A (all below 0x80) widened to scalars at O.
  VERSYN_V128 void widen_bytes(reg a, char32_t* o) {
    // Interleaving with zeros twice takes bytes to 16 bits and then to 32. All 16 scalars (64
    // bytes) are written, so O needs room for them all.
    const reg z = _mm_setzero_si128();
    const reg lo = _mm_unpacklo_epi8(a, z), hi = _mm_unpackhi_epi8(a, z);
    store(o, _mm_unpacklo_epi16(lo, z));
    store(o + 4, _mm_unpackhi_epi16(lo, z));
    store(o + 8, _mm_unpacklo_epi16(hi, z));
    store(o + 12, _mm_unpackhi_epi16(hi, z));
  }
};

struct V256 {
  using reg = __m256i;
  static constexpr size_t bytes = 32;
  VERSYN_V256 reg load(const void* p) { return _mm256_loadu_si256(static_cast<const reg*>(p)); }
  VERSYN_V256 void store(void* p, reg v) { _mm256_storeu_si256(static_cast<reg*>(p), v); }
  VERSYN_V256 reg zero() { return _mm256_setzero_si256(); }
  VERSYN_V256 reg splat8(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  VERSYN_V256 reg splat16(int u) { return _mm256_set1_epi16(static_cast<short>(u)); }
  VERSYN_V256 reg splat32(uint32_t u) { return _mm256_set1_epi32(static_cast<int>(u)); }
  VERSYN_V256 reg splat64(uint64_t u) { return _mm256_set1_epi64x(static_cast<long long>(u)); }
  VERSYN_V256 reg seq64(uint64_t first, uint64_t step) {
    return _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(first)),
                            _mm256_setr_epi64x(0, static_cast<long long>(step),
                                               static_cast<long long>(2 * step),
                                               static_cast<long long>(3 * step)));
  }
  VERSYN_V256 reg and_(reg a, reg b) { return _mm256_and_si256(a, b); }
  VERSYN_V256 reg or_(reg a, reg b) { return _mm256_or_si256(a, b); }
  VERSYN_V256 reg andnot(reg a, reg b) { return _mm256_andnot_si256(a, b); }
  VERSYN_V256 reg cmpeq8(reg a, reg b) { return _mm256_cmpeq_epi8(a, b); }
  VERSYN_V256 reg cmpeq16(reg a, reg b) { return _mm256_cmpeq_epi16(a, b); }
  VERSYN_V256 reg cmpeq32(reg a, reg b) { return _mm256_cmpeq_epi32(a, b); }
  VERSYN_V256 reg cmpgt32(reg a, reg b) { return _mm256_cmpgt_epi32(a, b); }
  // AVX2 has only the greater-than comparison, hence the swapped operands.
  VERSYN_V256 reg cmplt32(reg a, reg b) { return _mm256_cmpgt_epi32(b, a); }
  VERSYN_V256 reg sub8(reg a, reg b) { return _mm256_sub_epi8(a, b); }
  VERSYN_V256 reg add64(reg a, reg b) { return _mm256_add_epi64(a, b); }
  template <int K>
  VERSYN_V256 reg srli32(reg a) { return _mm256_srli_epi32(a, K); }
  VERSYN_V256 reg swap16(reg a) {
    return _mm256_or_si256(_mm256_slli_epi16(a, 8), _mm256_srli_epi16(a, 8));
  }
  // With 64-bit groups a0, a1 from the halves of A and b0, b1 from those of B, the result is a0,
  // b0, a1, b1. A caller that relies on lane order has to permute it; a count does not care.
  VERSYN_V256 reg packs32(reg a, reg b) { return _mm256_packs_epi32(a, b); }
  VERSYN_V256 reg packs16(reg a, reg b) { return _mm256_packs_epi16(a, b); }
  VERSYN_V256 bool below_10000(reg a) {
    // True when no lane has any of its high 16 bits set.
    return _mm256_testz_si256(a, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u)));
  }
  // The pack works within halves; the permutation puts the units in order.
  VERSYN_V256 reg pack_low16(reg a, reg b) {
    // 0xD8 picks the 64-bit groups 0, 2, 1, 3, turning a0, b0, a1, b1 into a0, a1, b0, b1. Unlike
    // V128's, this pack saturates: a lane of 0x10041 gives 0xFFFF here but 0x0041 there, so
    // results agree only below 0x10000.
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
  }
  VERSYN_V256 uint32_t mask8(reg a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a)); }
  VERSYN_V256 uint32_t mask32(reg a) {
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(a)));
  }
  static constexpr uint32_t all8 = 0xFFFFFFFF, all32 = 0xFF;
  VERSYN_V256 size_t sum8(reg a) {
    const reg s = _mm256_sad_epu8(a, _mm256_setzero_si256());
    return static_cast<size_t>(_mm256_extract_epi64(s, 0)) +
           static_cast<size_t>(_mm256_extract_epi64(s, 1)) +
           static_cast<size_t>(_mm256_extract_epi64(s, 2)) +
           static_cast<size_t>(_mm256_extract_epi64(s, 3));
  }
  template <int K>
  VERSYN_V256 reg slli32(reg a) { return _mm256_slli_epi32(a, K); }
  // Each half is shuffled by itself: indexes 0 to 15 reach only bytes of their own half, which is
  // why a 16-byte pattern goes through halves first.
  VERSYN_V256 reg shuffle8(reg a, reg m) { return _mm256_shuffle_epi8(a, m); }
  // Twice twelve bytes from P (32 readable), one in each half.
  VERSYN_V256 reg load_forms(const unsigned char* p) {
    // The high half's address comes first. Starting it at p + 12 puts four three-byte forms at the
    // same offsets in both halves, so one pattern serves both.
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12),
                               reinterpret_cast<const __m128i*>(p));
  }
  // A 16-byte pattern in both halves.
  VERSYN_V256 reg halves(__m128i a) { return _mm256_broadcastsi128_si256(a); }
  VERSYN_V256 void widen_bytes(reg a, char32_t* o) {
    // Each conversion widens the low eight bytes of its argument, so the shifts by 8 bring down
    // the rest of each half. It writes 32 scalars, twice as many as V128's.
    const __m128i lo = _mm256_castsi256_si128(a), hi = _mm256_extracti128_si256(a, 1);
    store(o, _mm256_cvtepu8_epi32(lo));
    store(o + 8, _mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8)));
    store(o + 16, _mm256_cvtepu8_epi32(hi));
    store(o + 24, _mm256_cvtepu8_epi32(_mm_srli_si128(hi, 8)));
  }
};

#undef VERSYN_V128
#undef VERSYN_V256

}  // namespace versyn::kernels

#endif
#endif
