// Bulk helpers for runs of ASCII, which dominate most text: every codec whose ASCII range is
// the identity uses them so that such runs cost a word-wise scan and a widening copy.
#ifndef VERSYN_CODECS_ASCII_H
#define VERSYN_CODECS_ASCII_H

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Widens in[0, n) (all ASCII) to scalars, with ends[i] = base + i + 1.
inline void widen(const unsigned char* in, size_t n, char32_t* out, size_t* ends, size_t base) {
  for (size_t i = 0; i < n; ++i) out[i] = in[i];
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

}  // namespace versyn::ascii

#endif
