// SPDX-License-Identifier: MIT
// Terminal display width of a Unicode character.
#include "uniwidth.h"

#include "uniwidth/nonspacing.h"

static inline bool might_be_cjk(const char *encoding) {
  const char c = encoding[0];
  return c == 'E' || c == 'G' || c == 'B' || c == 'C' || c == 'J';
}

int uc_width(ucs4_t uc, const char *encoding) {
  // Printable ASCII is by far the most common input and none of the rules below touches it.
  if (uc >= 0x20 && uc < 0x7F) return 1;

  // Non-spacing characters (control characters included).
  if ((uc >> 9) < 240) {
    int ind = nonspacing_table_ind[uc >> 9];
    if (ind >= 0 && ((nonspacing_table_data[64 * ind + ((uc >> 3) & 63)] >> (uc & 7)) & 1))
      return (uc > 0 && uc < 0xa0) ? -1 : 0;
  } else if ((uc >> 9) == (0xe0000 >> 9)) {
    // Tag characters and the supplementary variation selectors.
    if (uc == 0xe0001 || (uc >= 0xe0020 && uc <= 0xe007f) || (uc >= 0xe0100 && uc <= 0xe01ef))
      return 0;
  }

  // Wide characters.
  if (uc >= 0x1100 &&
      ((uc < 0x1160)                                                 // Hangul Jamo
       || (uc >= 0x2329 && uc < 0x232b)                              // angle brackets
       || (uc >= 0x2e80 && uc < 0xa4d0 && uc != 0x303f && !(uc >= 0x4dc0 && uc < 0x4e00))
       || (uc >= 0xac00 && uc < 0xd7a4)                              // Hangul syllables
       || (uc >= 0xf900 && uc < 0xfb00)                              // CJK compatibility
       || (uc >= 0xfe10 && uc < 0xfe20)                              // vertical forms
       || (uc >= 0xfe30 && uc < 0xfe70)                              // CJK compatibility forms
       || (uc >= 0xff00 && uc < 0xff61)                              // full-width forms
       || (uc >= 0xffe0 && uc < 0xffe7)                              // full-width signs
       || (uc >= 0x20000 && uc <= 0x3ffff)))                         // planes 2 and 3
    return 2;

  // Ambiguous characters are wide under the East Asian encodings; U+20A9 WON SIGN is a
  // half-width form even there.
  // The East Asian names all start with one of a few capitals: others need no comparison.
  if (uc >= 0x00a1 && uc < 0xff61 && uc != 0x20a9 && might_be_cjk(encoding) &&
      is_cjk_encoding(encoding))
    return 2;

  return 1;
}
