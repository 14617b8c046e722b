// SPDX-License-Identifier: MIT
// Single-byte encodings from our own tables, for those that ICU's data lacks (ISO-8859-16, a
// few Macintosh code pages, TIS-620, KOI8-T, PT154, RK1048, VISCII, TCVN 5712, ARMSCII-8, ...)
// or has only in another vendor's variant (the DOS code pages, CP1006, HP Roman-8). The tables
// are generated (tables/gen.py).
#ifndef VERSYN_CODECS_TABLE8_H
#define VERSYN_CODECS_TABLE8_H

#include <cstdint>
#include <memory>

#include "../codec.h"  // relative, so that tests can include this header too

namespace versyn {

struct Encoding;

struct Table8Pair {
  char32_t uc;
  unsigned char byte;
};

// A character without a code of its own, written as two codes (TCVN 5712: a letter and a
// combining tone mark, which read back as the character's canonical decomposition).
struct Table8Seq {
  char32_t uc;
  unsigned char bytes[2];
};

struct Table8 {
  char32_t to_unicode[256];  // kUnmapped where the byte has no character
  // Every mapped character with its byte, sorted by character, for encoding.
  const Table8Pair* from_unicode;
  uint16_t from_count;
  // The characters written as two codes, sorted by character; may be none.
  const Table8Seq* seqs;
  uint16_t seq_count;
};

inline constexpr char32_t kUnmapped = 0xFFFFFFFF;

extern const Table8 table8_iso8859_16;
extern const Table8 table8_mac_iceland;
extern const Table8 table8_mac_croatian;
extern const Table8 table8_mac_romania;
extern const Table8 table8_tis620;
extern const Table8 table8_cp1006, table8_koi8_t, table8_kz1048, table8_ptcp154,
    table8_mac_arabic, table8_mac_farsi, table8_hp_roman8, table8_palmos;
extern const Table8 table8_cp437, table8_cp720, table8_cp737, table8_cp775, table8_cp850,
    table8_cp852, table8_cp855, table8_cp856, table8_cp857, table8_cp858, table8_cp860,
    table8_cp861, table8_cp862, table8_cp863, table8_cp864, table8_cp865, table8_cp866,
    table8_cp869, table8_cp1125;
extern const Table8 table8_viscii, table8_tcvn, table8_armscii8, table8_mulelao,
    table8_mac_hebrew, table8_mac_thai, table8_mac_celtic, table8_mac_gaelic, table8_mac_inuit,
    table8_mac_symbol, table8_mac_dingbats, table8_atarist;

// The entry's data is its Table8.
std::unique_ptr<Decoder> make_table8_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_table8_encoder(const Encoding& e);

}  // namespace versyn

#endif
