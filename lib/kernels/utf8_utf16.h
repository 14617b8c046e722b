// SPDX-License-Identifier: MIT
// UTF-8 straight to UTF-16 (Kernels::utf8_utf16), its plain form: a character at a time, the
// reference of the vector steps (kernels/utf8_utf16.inc), which also take every character
// their blocks leave.
#ifndef VERSYN_KERNELS_UTF8_UTF16_H
#define VERSYN_KERNELS_UTF8_UTF16_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace versyn::kernels {

// The character of UTF-8 at p (AVAIL bytes readable, at least one): its length with its
// scalar in *c, or 0 where it is not whole and well-formed (an overlong form, a surrogate,
// past U+10FFFF, cut by the end) or, without PAIRS, lies outside the BMP.
template <bool Pairs>
inline unsigned utf8_char(const unsigned char* p, size_t avail, char32_t* c) {
  const unsigned b0 = p[0];
  if (b0 < 0x80) {
    *c = b0;
    return 1;
  }
  auto cont = [&](size_t j) { return j < avail && (p[j] & 0xC0) == 0x80; };
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) {
    if (!cont(1)) return 0;
    *c = (b0 & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  if (b0 < 0xF0) {
    if (!cont(1) || !cont(2)) return 0;
    const char32_t v = (b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    if (v < 0x800 || (v >= 0xD800 && v < 0xE000)) return 0;
    *c = v;
    return 3;
  }
  if (!Pairs || b0 > 0xF4 || !cont(1) || !cont(2) || !cont(3)) return 0;
  const char32_t v = (b0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
  if (v < 0x10000 || v > 0x10FFFF) return 0;
  *c = v;
  return 4;
}

// A 16-bit unit at q, in machine order or byte-swapped.
template <bool Swap>
inline void put_unit(unsigned char* q, uint32_t u) {
  uint16_t v = static_cast<uint16_t>(u);
  if constexpr (Swap) v = static_cast<uint16_t>(v << 8 | v >> 8);
  std::memcpy(q, &v, 2);
}

// Characters from *in one at a time while one is whole before END, room for four bytes is
// left before OUT_END and, with RUNS, room for a scalar before RUN_END.
template <bool Swap, bool Pairs, bool Runs>
inline void utf8_utf16_chars(const unsigned char** inp, const unsigned char* end,
                             unsigned char** outp, const unsigned char* out_end,
                             char32_t** runp, const char32_t* run_end) {
  const unsigned char* p = *inp;
  unsigned char* q = *outp;
  char32_t* r = Runs ? *runp : nullptr;
  while (p < end && out_end - q >= 4 && (!Runs || r < run_end)) {
    char32_t c;
    const unsigned n = utf8_char<Pairs>(p, static_cast<size_t>(end - p), &c);
    if (n == 0) break;
    if (c < 0x10000) {
      put_unit<Swap>(q, c);
      q += 2;
    } else {
      put_unit<Swap>(q, 0xD800 + ((c - 0x10000) >> 10));
      put_unit<Swap>(q + 2, 0xDC00 + (c & 0x3FF));
      q += 4;
    }
    if constexpr (Runs) *r++ = c;
    p += n;
  }
  *inp = p;
  *outp = q;
  if constexpr (Runs) *runp = r;
}

// The table's entry (Kernels::utf8_utf16) over STEPS::run<Swap, Pairs, Runs>, which takes
// the same arguments less the flags.
template <class Steps>
inline void utf8_utf16_entry(const unsigned char** in, const unsigned char* end,
                             unsigned char** out, const unsigned char* out_end, char32_t** run,
                             const char32_t* run_end, bool swap, bool pairs) {
  using F = void (*)(const unsigned char**, const unsigned char*, unsigned char**,
                     const unsigned char*, char32_t**, const char32_t*);
  static constexpr F table[8] = {
      Steps::template run<false, false, false>, Steps::template run<false, false, true>,
      Steps::template run<false, true, false>,  Steps::template run<false, true, true>,
      Steps::template run<true, false, false>,  Steps::template run<true, false, true>,
      Steps::template run<true, true, false>,   Steps::template run<true, true, true>};
  table[(swap ? 4 : 0) | (pairs ? 2 : 0) | (run ? 1 : 0)](in, end, out, out_end, run, run_end);
}

}  // namespace versyn::kernels

#endif
