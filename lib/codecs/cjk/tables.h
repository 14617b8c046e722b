// SPDX-License-Identifier: MIT
// The generated CJK tables (tables.cc, made by gen.py): the four 94x94 character sets and
// Big5 under one mapping per family, their one-way alternates, and the further codes of the
// vendor code pages. Only charsets.cc and the code pages' builder read them.
#ifndef VERSYN_CODECS_CJK_TABLES_H
#define VERSYN_CODECS_CJK_TABLES_H

#include <cstdint>

namespace versyn::cjk {

// A code and a character; lists end with {0, 0}. In the alternates the character encodes to
// the code one way. In the extras a code of one byte is below 0x100, of two bytes (b1 << 8) | b2,
// and kReadOnly marks a code that decodes while its character is written otherwise.
struct CjkPair {
  uint16_t code;
  uint32_t ch;
};
constexpr uint32_t kReadOnly = 0x80000000;

// 94x94 sets, indexed by (b1 - 0x21) * 94 + (b2 - 0x21); 0 where a code has no character.
extern const uint16_t kJis0208[94 * 94];
extern const uint16_t kJis0212[94 * 94];
extern const uint16_t kKsc1001[94 * 94];
extern const uint16_t kGb2312[94 * 94];
extern const CjkPair kJis0208Alt[], kJis0212Alt[], kKsc1001Alt[], kGb2312Alt[];
extern const uint16_t kJis0212ReadOnly[];  // ends with 0
extern const CjkPair kJapaneseAsciiAlt[];  // Shift_JIS and CP932: to ASCII bytes (code < 0x80)
extern const CjkPair kJisYenOverline[];    // EUC-JP and JIS X 0213: U+00A5, U+203E one way

// Big5, indexed by (lead - 0xA1) * 157 + the trail's place among 40-7E, A1-FE.
constexpr unsigned kBig5Leads = 0xFA - 0xA1, kBig5Trails = 157;
extern const uint16_t kBig5[kBig5Leads * kBig5Trails];
extern const CjkPair kBig5Alt[];
extern const uint16_t kBig5ReadOnly[];    // ends with 0
extern const uint16_t kBig5NotInHkscs[];  // ends with 0

extern const CjkPair kCp932Extra[], kCp949Extra[], kGbkExtra[], kCp950Extra[], kHkscsExtra[];
extern const CjkPair kGbkExtraAlt[];

// A code that stands for two characters.
struct CjkTwo {
  uint16_t code;
  uint32_t first, second;
};
constexpr unsigned kHkscsTwoCount = 4;
extern const CjkTwo kHkscsTwo[kHkscsTwoCount];
extern const CjkPair kHkscsTwoAlt[];
// JIS X 0213's codes beyond JIS X 0208, 94x94 like the sets above: plane 1 (its two-character
// codes left out) and plane 2 (its 26 rows; 0 elsewhere). Plane 2 codes in the lists below
// are kJis0213Plane2Code | code.
constexpr uint16_t kJis0213Plane2Code = 0x8000;
extern const uint32_t kJis0213Plane1[94 * 94];
extern const uint32_t kJis0213Plane2[94 * 94];
extern const uint16_t kJis0213ReadOnly[];  // ends with 0
extern const CjkPair kJis0213Alt[];  // to JIS X 0208 codes too
// The JIS X 0208 codes that JIS X 0213 reads as other characters than the family does.
extern const CjkPair kJis0213Over0208[];
// The codes of plane 1 that ISO-2022-JP-3 and -JP-2004 read otherwise (0x2232 as U+007E).
extern const CjkPair kJis0213Iso2022[];
extern const uint16_t kJis0213Added2004[];  // plane 1 codes of the 2004 edition; ends with 0
constexpr unsigned kJis0213TwoCount = 25;
extern const CjkTwo kJis0213Two[kJis0213TwoCount];
// GB18030: its two-byte codes, every one, indexed by (lead - 0x81) * kGb18030Trails + the
// trail's place among 40-7E, 80-FE; its four-byte codes of the BMP by pointer (the count of
// four-byte codes before it), each range from its pointer to the next one's the consecutive
// characters from ch on; and the pointers of the four-byte codes: the BMP's below
// kGb18030BmpFour, the supplementary planes' linear from kGb18030Supplementary (0x90308130,
// U+10000).
constexpr unsigned kGb18030Leads = 0xFE - 0x80, kGb18030Trails = 190;
extern const uint16_t kGb18030Two[kGb18030Leads * kGb18030Trails];
struct Gb18030Range {
  uint16_t pointer;
  uint16_t ch;
};
extern const Gb18030Range kGb18030Ranges[];
extern const unsigned kGb18030RangeCount;
constexpr unsigned kGb18030BmpFour = 39420, kGb18030Supplementary = 189000;
// KPS 9566-2003: the 94x94 set, and the edition's codes beyond its EUC form.
extern const uint16_t kKps9566[94 * 94];
extern const CjkPair kKps9566Extra[];
// Apple's Mac OS tables, each code (one byte below 0x100) with its character.
extern const CjkPair kMacJapanese[], kMacKorean[], kMacChineseSimp[], kMacChineseTrad[];
// JOHAB's codes other than Hangul syllables, each with the KS X 1001 code of its character.
extern const CjkPair kJohabKsc[];

}  // namespace versyn::cjk

#endif
