// SPDX-License-Identifier: MIT
// The CJK national character sets, each with the one mapping its whole family uses (see
// gen.py): JIS X 0208 and JIS X 0212 (Japanese), KS X 1001 (Korean), GB 2312 (Simplified
// Chinese). A code is the set's 94x94 code, two bytes 0x21..0x7E as (b1 << 8) | b2, the form
// ISO-2022 writes and EUC writes with the high bits set.
#ifndef VERSYN_CODECS_CJK_CHARSETS_H
#define VERSYN_CODECS_CJK_CHARSETS_H

#include <cstdint>

namespace versyn::cjk {

// The character of CODE, or 0 when CODE has none (or is not a 94x94 code).
char32_t jisx0208_decode(uint16_t code);
char32_t jisx0212_decode(uint16_t code);
char32_t ksx1001_decode(uint16_t code);
char32_t gb2312_decode(uint16_t code);

// The code that writes C, or 0 when the set has none. The family's one-way alternates are
// included (U+301C writes JIS X 0208 0x2141, whose character is U+FF5E). A JIS X 0212 code
// whose character is ASCII or in JIS X 0208 is read-only: jisx0212_encode does not return it
// (U+007E is ASCII; JIS X 0212 0x2237 only decodes to it), so an encoder tries ASCII and
// JIS X 0208 first and JIS X 0212 after them.
uint16_t jisx0208_encode(char32_t c);
uint16_t jisx0212_encode(char32_t c);
uint16_t ksx1001_encode(char32_t c);
uint16_t gb2312_encode(char32_t c);

// JIS X 0213. Its plane 1 holds JIS X 0208's codes, which it reads as the family does but
// for six (jisx0213_read208: 0x2141 is U+301C, not U+FF5E, since JIS X 0213 has a code of its
// own for U+FF5E); jisx0213_write208 is the JIS X 0208 code that reads as C so (0: none).
// Beyond them, a code is the 94x94 code, with 0x8000 set for plane 2 (kJis0213Plane2Code).
// jisx0213_decode gives 0 for a code of two characters, which jisx0213_pair gives (false for
// other codes). jisx0213_encode has JIS X 0213's own codes only (0 for the characters of
// JIS X 0208); a letter that also starts a code of two (jisx0213_starts_pair) is written by
// it only alone. jisx0213_alternate is the code (of JIS X 0208 or of its own) that C is
// written to one way: Microsoft's characters that JIS X 0213 lacks (U+FFE0 as 0x2171, read as
// U+00A2), and U+00A5 and U+203E as the YEN SIGN and OVERLINE of row 1.
char32_t jisx0213_read208(uint16_t code);
uint16_t jisx0213_write208(char32_t c);
char32_t jisx0213_decode(uint16_t code);
bool jisx0213_pair(uint16_t code, char32_t* first, char32_t* second);
uint16_t jisx0213_encode(char32_t c);
uint16_t jisx0213_alternate(char32_t c);
// What ISO-2022's designations of plane 1 read for CODE where they read it otherwise than EUC
// and Shift_JIS do (0x2232, FULLWIDTH TILDE there, is TILDE), else 0; as Python's codecs read.
char32_t jisx0213_iso2022(uint16_t code);
bool jisx0213_starts_pair(char32_t c);
uint16_t jisx0213_encode_pair(char32_t first, char32_t second);  // 0: none
bool jisx0213_added_2004(uint16_t code);  // a plane 1 code of the 2004 edition

// The characters that Shift_JIS and CP932, whose readers show 0x5C and 0x7E as ¥ and ‾,
// write as an ASCII byte one way (U+00A5 as 0x5C, U+203E as 0x7E), as the byte, or 0.
unsigned char japanese_ascii_alternate(char32_t c);

}  // namespace versyn::cjk

#endif
