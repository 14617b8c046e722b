// Single-byte encodings from our own tables, for those that ICU's data lacks (ISO-8859-16 and
// a few Macintosh code pages). The tables are generated (tables/gen.py).
#ifndef VERSYN_CODECS_TABLE8_H
#define VERSYN_CODECS_TABLE8_H

#include <cstdint>
#include <memory>

#include "codec.h"

namespace versyn {

struct Encoding;

struct Table8Pair {
  char32_t uc;
  unsigned char byte;
};

struct Table8 {
  char32_t to_unicode[256];  // kUnmapped where the byte has no character
  // Every mapped character with its byte, sorted by character, for encoding.
  const Table8Pair* from_unicode;
  uint16_t from_count;
};

inline constexpr char32_t kUnmapped = 0xFFFFFFFF;

extern const Table8 table8_iso8859_16;
extern const Table8 table8_mac_iceland;
extern const Table8 table8_mac_croatian;
extern const Table8 table8_mac_romania;

// The entry's data is its Table8.
std::unique_ptr<Decoder> make_table8_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_table8_encoder(const Encoding& e);

}  // namespace versyn

#endif
