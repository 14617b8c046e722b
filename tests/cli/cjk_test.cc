// SPDX-License-Identifier: MIT
// The CJK code pages from outside: one mapping per family, so that members convert into each
// other, the other vendors' characters are written, and a stray lead byte costs only itself.
#include "cli_cases.h"

namespace cli_test {
namespace {

TEST(Cjk, MembersOfAFamilyAgree) {
  run_cases({
      {"EUC-JP to SHIFT_JIS, split symbols", {"-f", "EUC-JP", "-t", "SHIFT_JIS"},
       "x\xA1\xC1\xA1\xBD\xA1\xC2\xA1\xDD\n", "x\x81\x60\x81\x5C\x81\x61\x81\x7C\n", "", 0},
      {"SHIFT_JIS to EUC-JP, the wave dash", {"-f", "SHIFT_JIS", "-t", "EUC-JP"}, "\x81\x60",
       "\xA1\xC1", "", 0},
      {"CP932 to EUC-JP and its 0212 kana", {"-f", "CP932", "-t", "EUC-JP"}, "\x81\x60\xB1",
       "\xA1\xC1\x8E\xB1", "", 0},
      {"GB2312 middle dot", {"-f", "GB2312", "-t", "UTF-8"}, "\xA1\xA4\xA1\xAA",
       "\xC2\xB7\xE2\x80\x94", "", 0},
      {"GBK middle dot", {"-f", "GBK", "-t", "UTF-8"}, "\xA1\xA4\xA1\xAA", "\xC2\xB7\xE2\x80\x94",
       "", 0},
      {"GB2312 fullwidth apostrophe", {"-f", "UTF-8", "-t", "GB2312"}, "\xEF\xBC\x87", "\xA3\xA7",
       "", 0},
      {"EUC-KR euro and registered", {"-f", "EUC-KR", "-t", "UTF-8"}, "\xA2\xE6\xA2\xE7",
       "\xE2\x82\xAC\xC2\xAE", "", 0},
      {"BIG5 to CP950 to BIG5-HKSCS", {"-f", "BIG5", "-t", "BIG5-HKSCS"}, "\xA1\x45\xA4\x40",
       "\xA1\x45\xA4\x40", "", 0},
      // A kana with a mark, a plane 2 code and the wave dash of JIS X 0208.
      {"EUC-JIS-2004 to SHIFT_JIS-2004", {"-f", "EUC-JIS-2004", "-t", "SHIFT_JIS-2004"},
       "a\xA4\xF7\x8F\xA1\xA1\xA1\xC1", "a\x82\xF5\xF0\x40\x81\x60", "", 0},
      {"EUC-JIS-2004 to ISO-2022-JP-3", {"-f", "EUC-JIS-2004", "-t", "ISO-2022-JP-3"},
       "a\xA4\xF7\x8F\xA1\xA1\xA1\xC1", "a\x1B$(O$w\x1B$(P!!\x1B$B!A\x1B(B", "", 0},
      {"EUC-JIS-2004 to ISO-2022-JP-2004", {"-f", "EUC-JIS-2004", "-t", "ISO-2022-JP-2004"},
       "a\xA4\xF7\x8F\xA1\xA1\xA1\xC1", "a\x1B$(Q$w\x1B$(P!!\x1B$B!A\x1B(B", "", 0},
      // EUC-JP reads 0xA1C1 as CP932 does (U+FF5E), which JIS X 0213 has at 1-2-18; its own
      // 1-1-33 (U+301C) goes to EUC-JP's one code for both.
      {"EUC-JP to EUC-JISX0213", {"-f", "EUC-JP", "-t", "EUC-JISX0213"}, "\xA1\xC1\xB0\xA1",
       "\xA2\xB2\xB0\xA1", "", 0},
      {"EUC-JISX0213 to EUC-JP", {"-f", "EUC-JISX0213", "-t", "EUC-JP"}, "\xA1\xC1\xA2\xB2",
       "\xA1\xC1\xA1\xC1", "", 0},
      {"EUC-JISX0213 keeps its two codes", {"-f", "EUC-JISX0213", "-t", "UTF-8"},
       "\xA1\xC1\xA2\xB2\xA1\xC2\xA2\xD4\xA1\xDD\xA2\xB1",
       "\xE3\x80\x9C\xEF\xBD\x9E\xE2\x80\x96\xE2\x88\xA5\xE2\x88\x92\xEF\xBC\x8D", "", 0},
      {"a kana with a mark into SHIFT_JIS", {"-f", "EUC-JISX0213", "-t", "SHIFT_JIS"},
       "a\xA4\xF7" "b", "a\x82\xA9", "\niconv: (stdin):1:3: cannot convert\n", 1},
  });
}

// A code for a letter and a mark, into a target with the letter only: the mark alone is
// dropped, replaced or approximated, as from the two characters in UTF-8.
TEST(Cjk, TwoCharacterCodeKeepsItsLetter) {
  run_cases({
      {"dropped", {"-f", "EUC-JISX0213", "-t", "EUC-JP", "-c"}, "x\xA4\xF7y",
       "x\xA4\xAB" "y", "", 1},
      {"replaced", {"-f", "EUC-JISX0213", "-t", "ISO-8859-1", "--unicode-subst=<U+%04X>"},
       "x\xAB\xC4y", "x\xE6<U+0300>y", "", 0},
      {"approximated", {"-f", "EUC-JISX0213", "-t", "ISO-8859-1//TRANSLIT"}, "x\xAB\xC4y",
       "x\xE6y", "", 0},
      {"approximated, HKSCS", {"-f", "BIG5-HKSCS", "-t", "ISO-8859-1//TRANSLIT"}, "x\x88\x62y",
       "x\xCAy", "", 0},
      {"reported at the mark", {"-f", "BIG5-HKSCS", "-t", "ISO-8859-1"}, "x\x88\x62y",
       "x\xCA", "\niconv: (stdin):1:2: cannot convert\n", 1},
  });
}

TEST(Cjk, OtherVendorsCharactersAreWritten) {
  run_cases({
      {"wave dash to SHIFT_JIS", {"-f", "UTF-8", "-t", "SHIFT_JIS"}, "\xE3\x80\x9C\xEF\xBD\x9E",
       "\x81\x60\x81\x60", "", 0},
      {"minus sign to EUC-JP", {"-f", "UTF-8", "-t", "EUC-JP"}, "\xE2\x88\x92\xEF\xBC\x8D",
       "\xA1\xDD\xA1\xDD", "", 0},
      {"cent sign to CP932", {"-f", "UTF-8", "-t", "CP932"}, "\xC2\xA2\xEF\xBF\xA0",
       "\x81\x91\x81\x91", "", 0},
      {"katakana middle dot to GB2312", {"-f", "UTF-8", "-t", "GB2312"}, "\xE3\x83\xBB\xC2\xB7",
       "\xA1\xA4\xA1\xA4", "", 0},
      {"hyphen to EUC-KR", {"-f", "UTF-8", "-t", "EUC-KR"}, "\xE2\x80\x90\xC2\xAD",
       "\xA1\xA9\xA1\xA9", "", 0},
      // ¥ and ‾ as 0x5C and 0x7E only where readers show those bytes so; elsewhere as the
      // YEN SIGN and OVERLINE of JIS X 0208's row 1.
      {"yen sign to SHIFT_JIS", {"-f", "UTF-8", "-t", "SHIFT_JIS"}, "\xC2\xA5", "\\", "", 0},
      {"yen and overline to CP932", {"-f", "UTF-8", "-t", "CP932"}, "\xC2\xA5\xE2\x80\xBE",
       "\\~", "", 0},
      {"yen and overline to EUC-JP", {"-f", "UTF-8", "-t", "EUC-JP"}, "\xC2\xA5\xE2\x80\xBE",
       "\xA1\xEF\xA1\xB1", "", 0},
      {"yen and overline to SHIFT_JISX0213", {"-f", "UTF-8", "-t", "SHIFT_JISX0213"},
       "\xC2\xA5\xE2\x80\xBE", "\x81\x8F\x81\x50", "", 0},
      {"yen and overline to ISO-2022-JP-3", {"-f", "UTF-8", "-t", "ISO-2022-JP-3"},
       "a\xC2\xA5\xE2\x80\xBE" "b", "a\x1B$B!o!1\x1B(Bb", "", 0},
      {"yen to ISO-2022-JP", {"-f", "UTF-8", "-t", "ISO-2022-JP"}, "a\xC2\xA5", "a\x1B(J\\\x1B(B",
       "", 0},
      // Microsoft's fullwidth cent: JIS X 0213 has no code of its own for it.
      {"fullwidth cent to EUC-JISX0213", {"-f", "CP932", "-t", "EUC-JISX0213"}, "\x81\x91",
       "\xA1\xF1", "", 0},
  });
}

// ISO-2022-JP-3 writes what JIS X 0213:2000 readers read; ISO-2022-JP-2004 the 2004 edition's
// designation of plane 1. Each reads both.
TEST(Cjk, Iso2022Jp3AndJp2004) {
  run_cases({
      {"a 2004 character into ISO-2022-JP-3", {"-f", "UTF-8", "-t", "ISO-2022-JP-3"},
       "a\xE4\xBF\xB1", "a", "\niconv: (stdin):1:1: cannot convert\n", 1},
      {"a 2004 character into ISO-2022-JP-2004", {"-f", "UTF-8", "-t", "ISO-2022-JP-2004"},
       "a\xE4\xBF\xB1", "a\x1B$(Q.!\x1B(B", "", 0},
      {"ISO-2022-JP-3 reads the 2004 designation", {"-f", "ISO-2022-JP-3", "-t", "UTF-8"},
       "\x1B$(Q.!$w\x1B(B", "\xE4\xBF\xB1\xE3\x81\x8B\xE3\x82\x9A", "", 0},
      {"ISO-2022-JP-2004 reads the 2000 designation", {"-f", "ISO-2022-JP-2004", "-t", "UTF-8"},
       "\x1B$(O\"T\x1B(B", "\xE2\x88\xA5", "", 0},
  });
}

// Files in the standards' names often carry the vendor's codes: the strict encodings read them
// one way, and write only their own set.
TEST(Cjk, StrictEncodingsReadTheirVendorsCodes) {
  run_cases({
      {"NEC's circled one in SHIFT_JIS", {"-f", "SHIFT_JIS", "-t", "UTF-8"}, "\x87\x40",
       "\xE2\x91\xA0", "", 0},
      {"NEC's circled one in EUC-JP", {"-f", "EUC-JP", "-t", "UTF-8"}, "\xAD\xA1",
       "\xE2\x91\xA0", "", 0},
      {"an added syllable in EUC-KR", {"-f", "EUC-KR", "-t", "UTF-8"}, "\x81\x41",
       "\xEA\xB0\x82", "", 0},
      {"a GBK code in GB2312", {"-f", "GB2312", "-t", "UTF-8"}, "\x81\x40", "\xE4\xB8\x82",
       "", 0},
      {"CP950's euro sign in BIG5", {"-f", "BIG5", "-t", "UTF-8"}, "\xA3\xE1", "\xE2\x82\xAC",
       "", 0},
      {"a letter and a mark of BIG5-HKSCS in BIG5", {"-f", "BIG5", "-t", "UTF-16BE"}, "\x88\x62",
       std::string("\x00\xCA\x03\x04", 4), "", 0},
      {"NEC's duplicate goes to JIS X 0208's code", {"-f", "SHIFT_JIS", "-t", "SHIFT_JIS"},
       "a\x87\x90" "b", "a\x81\xE0" "b", "", 0},
      {"SHIFT_JIS does not write NEC's codes", {"-f", "UTF-8", "-t", "SHIFT_JIS"},
       "a\xE2\x91\xA0" "b", "a", "\niconv: (stdin):1:1: cannot convert\n", 1},
      {"EUC-JP does not write them", {"-f", "SHIFT_JIS", "-t", "EUC-JP"}, "\xA1\x87\x40",
       "\x8E\xA1", "\niconv: (stdin):1:1: cannot convert\n", 1},
      {"EUC-KR does not write the added syllables", {"-f", "CP949", "-t", "EUC-KR"},
       "\xB0\xA1\x81\x41", "\xB0\xA1", "\niconv: (stdin):1:2: cannot convert\n", 1},
      {"GB2312 does not write GBK's codes", {"-f", "GBK", "-t", "GB2312"}, "\x81\x40", "",
       "iconv: (stdin):1:0: cannot convert\n", 1},
      {"BIG5 does not write the euro sign", {"-f", "UTF-8", "-t", "BIG5"}, "\xE2\x82\xAC", "",
       "iconv: (stdin):1:0: cannot convert\n", 1},
  });
}

// The byte after a bad lead is decoded afresh: 82 40 is no character, so 82 is dropped and "@"
// survives. In 8F A2 41 both 8F and A2 fail in turn, giving <8F><A2>A. Both -c and //IGNORE give
// the same output, but -c exits with 1 and //IGNORE with 0. A lead byte that ends the input is
// reported as incomplete, not as unconvertible.
TEST(Cjk, StrayLeadByteLosesOnlyItself) {
  run_cases({
      {"discarding", {"-c", "-f", "SHIFT_JIS", "-t", "UTF-8"}, "a\x82@b", "a@b", "", 1},
      {"//IGNORE", {"-f", "SHIFT_JIS", "-t", "UTF-8//IGNORE"}, "a\x82@b", "a@b", "", 0},
      {"reported", {"-f", "SHIFT_JIS", "-t", "UTF-8"}, "a\x82@b", "a",
       "\niconv: (stdin):1:1: cannot convert\n", 1},
      {"byte substitution", {"-f", "CP949", "-t", "UTF-8", "--byte-subst=<%02X>"}, "x\x81\\y",
       "x<81>\\y", "", 0},
      {"EUC-JP three-byte prefix", {"-f", "EUC-JP", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "\x8F\xA2" "A", "<8F><A2>A", "", 0},
      {"BIG5", {"-c", "-f", "BIG5", "-t", "UTF-8"}, "\xA4\x30z", "0z", "", 1},
      {"SHIFT_JISX0213 plane 2 lead",
       {"-f", "SHIFT_JISX0213", "-t", "UTF-8", "--byte-subst=<%02X>"}, "x\xF0 y", "x<F0> y", "", 0},
      {"GBK at the end", {"-f", "GBK", "-t", "UTF-8"}, "ab\x81",
       "ab", "\niconv: (stdin):1:2: incomplete character or shift sequence\n", 1},
  });
}

}  // namespace
}  // namespace cli_test
