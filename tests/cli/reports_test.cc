// SPDX-License-Identifier: MIT
// Problem reports: the line and display column where the problem starts, and a report that
// always begins on a line of its own.
#include <string>
#include <vector>

#include "cli_cases.h"

namespace cli_test {
namespace {

using testing_support::write_temp_file;

// The report of an unconvertible character at LINE:COLUMN of standard input.
std::string eilseq(unsigned line, unsigned column) {
  return std::string(column != 0 ? "\n" : "") + "iconv: (stdin):" + std::to_string(line) + ":" +
         std::to_string(column) + ": cannot convert\n";
}

TEST(Reports, LineAndDisplayColumn) {
  const std::string bad = "\xFF";  // never valid UTF-8
  run_cases({
      {"at the very start", {}, bad, "", eilseq(1, 0), 1},
      {"third line, two columns in", {}, "a\nb\nxy" + bad, "a\nb\nxy", eilseq(3, 2), 1},
      {"right after a line feed", {}, "abc\n" + bad, "abc\n", eilseq(2, 0), 1},
      {"tab at column 0", {}, "\t" + bad, "\t", eilseq(1, 8), 1},
      {"tab at column 5", {}, "abcde\t" + bad, "abcde\t", eilseq(1, 8), 1},
      {"tab at column 8", {}, "abcdefgh\t" + bad, "abcdefgh\t", eilseq(1, 16), 1},
      {"two tabs", {}, "a\t\t" + bad, "a\t\t", eilseq(1, 16), 1},
      {"carriage return takes none", {}, "ab\r" + bad, "ab\r", eilseq(1, 2), 1},
      {"carriage return alone", {}, "\r" + bad, "\r", eilseq(1, 0), 1},
      {"other control characters", {}, "\x01\x1B\x7F" + bad, "\x01\x1B\x7F", eilseq(1, 0), 1},
      {"wide CJK characters", {}, "\xE4\xB8\xAD\xE6\x96\x87" + bad, "\xE4\xB8\xAD\xE6\x96\x87", eilseq(1, 4), 1},
      {"wide then narrow", {}, "\xE4\xB8\xAD" "a" + bad, "\xE4\xB8\xAD" "a", eilseq(1, 3), 1},
      {"combining mark takes none", {}, "e\xCC\x81" + bad, "e\xCC\x81", eilseq(1, 1), 1},
      {"halfwidth katakana is narrow", {}, "\xEF\xBD\xB1" + bad, "\xEF\xBD\xB1", eilseq(1, 1), 1},
      {"ambiguous width outside CJK", {}, "\xC2\xA7" + bad, "\xC2\xA7", eilseq(1, 1), 1},
      {"unencodable character", {"-t", "ASCII"}, "ab\xC3\xA9", "ab", eilseq(1, 2), 1},
      {"incomplete character", {}, "x\ty\xE4\xB8", "x\ty",
       "\niconv: (stdin):1:9: incomplete character or shift sequence\n", 1},
  });
}

// Under a CJK encoding on either side, the East Asian ambiguous characters take two columns;
// the output side wins when both are CJK.
TEST(Reports, AmbiguousWidthUnderCjkEncodings) {
  const std::string section_utf8 = "\xC2\xA7";  // U+00A7, in JIS X 0208
  const std::string section_eucjp = "\xA1\xF8";
  const std::string thai_utf8 = "\xE0\xB8\x81";  // U+0E01, not in EUC-JP
  run_cases({
      {"CJK output", {"-f", "UTF-8", "-t", "EUC-JP"}, section_utf8 + "a" + thai_utf8,
       section_eucjp + "a", eilseq(1, 3), 1},
      {"CJK input", {"-f", "EUC-JP", "-t", "UTF-8"}, section_eucjp + "a\xFF",
       section_utf8 + "a", eilseq(1, 3), 1},
      {"non-CJK both sides", {"-f", "UTF-8", "-t", "UTF-16LE"}, section_utf8 + "\xFF",
       std::string("\xA7\0", 2), eilseq(1, 1), 1},
      {"wide stays 2 under CJK", {"-f", "UTF-8", "-t", "EUC-JP"}, "\xE4\xB8\xAD" + thai_utf8,
       "\xC3\xE6", eilseq(1, 2), 1},
  });
}

// UTF-8 read straight into the 2-byte forms, a block of mixed scripts at a time: a problem
// after lines of them is reported where it starts, after the text before it.
TEST(Reports, AfterMixedScriptsIntoTwoByteUnits) {
  // U+0416 U+0437, U+4E2D U+6587, U+1F600 and U+00E9 between spaces, and a line feed.
  const std::string line = "\xD0\x96\xD0\xB7 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xC3\xA9\n";
  const std::string line_le("\x16\x04\x37\x04 \0\x2D\x4E\x87\x65 \0\x3D\xD8\x00\xDE \0\xE9\0\n\0", 22);
  const std::string line_be("\x04\x16\x04\x37\0 \x4E\x2D\x65\x87\0 \xD8\x3D\xDE\x00\0 \0\xE9\0\n", 22);
  const std::string bmp_line = "\xD0\x96 \xE4\xB8\xAD\n", bmp_le("\x16\x04 \0\x2D\x4E\n\0", 8);
  run_cases({
      {"invalid byte, UTF-16LE", {"-f", "UTF-8", "-t", "UTF-16LE"}, repeat(line, 5) + "ab\xFF",
       repeat(line_le, 5) + std::string("a\0b\0", 4), eilseq(6, 2), 1},
      {"invalid byte, UTF-16BE", {"-f", "UTF-8", "-t", "UTF-16BE"}, repeat(line, 5) + "\xC0\x80",
       repeat(line_be, 5), eilseq(6, 0), 1},
      {"after the mark, UTF-16", {"-f", "UTF-8", "-t", "UTF-16"}, repeat(line, 3) + "\xED\xA0\x80",
       "\xFE\xFF" + repeat(line_be, 3), eilseq(4, 0), 1},
      {"incomplete character", {"-f", "UTF-8", "-t", "UTF-16LE"}, repeat(line, 4) + "\xF0\x9F\x98",
       repeat(line_le, 4), "iconv: (stdin):5:0: incomplete character or shift sequence\n", 1},
      {"outside the BMP, UCS-2LE", {"-f", "UTF-8", "-t", "UCS-2LE"},
       repeat(bmp_line, 4) + "x\xF0\x9F\x98\x80", repeat(bmp_le, 4) + std::string("x\0", 2),
       eilseq(5, 1), 1},
  });
}

// Every input starts again at line 1, column 0; the name is the operand as given.
TEST(Reports, PositionRestartsWithEveryInput) {
  std::string first = write_temp_file("pos-first.txt", "one\ntwo\nth\xFF");
  std::string second = write_temp_file("pos-second.txt", "\xFF");
  std::string as_given = first.substr(0, first.rfind('/')) + "//pos-second.txt";
  run_cases({
      {"two inputs", {first, second}, "", "one\ntwo\nth",
       "\niconv: " + first + ":3:2: cannot convert\niconv: " + second + ":1:0: cannot convert\n", 1},
      {"name unchanged", {as_given}, "", "", "iconv: " + as_given + ":1:0: cannot convert\n", 1},
  });
}

}  // namespace
}  // namespace cli_test
