// SPDX-License-Identifier: MIT
// The conversion loop seen from outside: read boundaries, carried incomplete characters,
// output larger than one buffer, and converted text coming out before any report.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli_cases.h"
#include "text.h"

namespace cli_test {
namespace {

using testing_support::ucs4be;
using testing_support::utf8;
using testing_support::write_temp_file;

TEST(Convert, EmptyInputWritesNothing) {
  run_cases({
      {"char to char", {}, "", "", "", 0},
      {"into UTF-16", {"-t", "UTF-16"}, "", "", "", 0},
  });
}

// Reads are 4096 bytes; a character cut by the boundary converts as if it were not cut,
// whether it arrives from a file or through a pipe.
TEST(Convert, CharacterStraddlingAReadBoundary) {
  struct Straddle {
    std::string name;
    char32_t c;
    size_t lead;  // ASCII bytes before the character
  };
  const std::vector<Straddle> straddles = {
      {"2 bytes at 4095/4096", U'\u00E9', 4095},
      {"3 bytes at 4095..4097", U'\u20AC', 4095},
      {"3 bytes at 4094..4096", U'\u20AC', 4094},
      {"4 bytes at 4093..4096", U'\U0001F600', 4093},
      {"4 bytes at 4095..4098", U'\U0001F600', 4095},
      {"second boundary at 8191/8192", U'\u00E9', 8191},
  };
  for (const Straddle& s : straddles) {
    SCOPED_TRACE(s.name);
    std::string in = std::string(s.lead, 'x') + utf8(s.c) + "yz\n";
    std::u32string text = std::u32string(s.lead, U'x') + s.c + U"yz\n";
    std::string file = write_temp_file("straddle.txt", in);
    run_cases({{"file", {"-f", "UTF-8", "-t", "UCS-4", file}, "", ucs4be(text), "", 0},
               {"pipe", {"-f", "UTF-8", "-t", "UCS-4"}, in, ucs4be(text), "", 0}});
  }
}

// An input ending inside a character: everything before it, then the report at the column
// where the character starts; no closing call for that input.
TEST(Convert, IncompleteCharacterAtTheEnd) {
  std::string lead(4095, 'x');
  std::string file = write_temp_file("incomplete.txt", lead + "\xC3");
  run_cases({
      {"after a boundary", {file}, "", lead,
       "\niconv: " + file + ":1:4095: incomplete character or shift sequence\n", 1},
      {"at the start", {}, "\xE4\xB8", "", "iconv: (stdin):1:0: incomplete character or shift sequence\n", 1},
      {"mid line", {}, "ab\xE4\xB8", "ab", "\niconv: (stdin):1:2: incomplete character or shift sequence\n", 1},
      {"silent", {"-s"}, "ab\xE4\xB8", "ab", "", 1},
      {"discarding", {"-c"}, "a\xFF" "b\xE4", "ab",
       "\niconv: (stdin):1:2: incomplete character or shift sequence\n", 1},
      {"byte substitution first", {"--byte-subst=<%02X>"}, "ab\xE2\x82", "ab<E2><82>",
       "\niconv: (stdin):1:2: incomplete character or shift sequence\n", 1},
      {"byte substitution under -c", {"-c", "--byte-subst=<%02X>"}, "ab\xE2\x82", "ab<E2><82>",
       "\niconv: (stdin):1:2: incomplete character or shift sequence\n", 1},
      {"byte substitution under -cs", {"-cs", "--byte-subst=<%02X>"}, "ab\xE2\x82", "ab<E2><82>", "", 1},
  });
}

// Output that does not fit 4096 bytes comes out in pieces, and a single piece larger than
// the buffer makes it grow; either way every byte arrives, in order.
// ISCII's truncated ATR, EXT and INV bytes are unfinished shift sequences; a character it
// cannot write leaves its script untaken, so the next one is announced; SCSU's output of
// several inputs goes back to SCSU's initial state after each, so that it reads as one text.
TEST(Convert, IsciiAndScsuEdges) {
  const std::string first = write_temp_file("scsu1.txt", "a\u65e5");
  const std::string second = write_temp_file("scsu2.txt", "\u672c");
  const std::string scsu = "a\x0f\x65\xe5\xe0\x0f\x67\x2c\xe0";
  const std::string joined = write_temp_file("joined.scsu", scsu);
  run_cases({
      {"ISCII truncated ATR", {"-f", "ISCII-DEV", "-t", "UTF-8"}, "a\xef", "a",
       "\niconv: (stdin):1:1: incomplete character or shift sequence\n", 1},
      {"ISCII truncated INV", {"-f", "ISCII-DEV", "-t", "UTF-8"}, "ab\xd9", "ab",
       "\niconv: (stdin):1:2: incomplete character or shift sequence\n", 1},
      {"ISCII script after an unconvertible character", {"-c", "-f", "UTF-8", "-t", "ISCII-DEV"},
       "\u0c58\u0c15", "\xef\x45\xb3", "", 1},
      {"SCSU of two inputs", {"-f", "UTF-8", "-t", "SCSU", first, second}, "", scsu, "", 0},
      {"read back", {"-f", "SCSU", "-t", "UTF-8", joined}, "", "a\u65e5\u672c", "", 0},
  });
}

TEST(Convert, OutputLargerThanTheBuffer) {
  std::u32string text;
  std::string in;
  for (int i = 0; i < 5000; ++i) {
    char32_t c = (i % 3 == 0) ? U'\u00E9' : (i % 3 == 1) ? U'\u4E2D' : U'q';
    text += c;
    in += utf8(c);
  }
  // A substitution of 5000 (or 9000) bytes for one character is the one output piece that
  // cannot be cut: the buffer must double once (twice) before that character converts.
  const std::string pad5000 = std::string(4997, ' ') + "233";
  const std::string pad9000 = std::string(8997, ' ') + "233";
  run_cases({
      {"many characters into UCS-4", {"-f", "UTF-8", "-t", "UCS-4"}, in, ucs4be(text), "", 0},
      {"one piece of 5000 bytes", {"-t", "ASCII", "--unicode-subst=%5000u"}, "a\xC3\xA9z",
       "a" + pad5000 + "z", "", 0},
      {"one piece of 9000 bytes", {"-t", "ASCII", "--unicode-subst=%9000u"}, "\xC3\xA9\xC3\xA9",
       pad9000 + pad9000, "", 0},
      {"byte pieces of 6000 bytes", {"--byte-subst=%6000x"}, "\xFF\xFE",
       std::string(5998, ' ') + "ff" + std::string(5998, ' ') + "fe", "", 0},
  });
  // The grown buffer is per input: the next input starts small and grows again.
  std::string f1 = write_temp_file("grow1.txt", "\xC3\xA9");
  std::string f2 = write_temp_file("grow2.txt", "b\xC3\xA9");
  run_cases({{"two inputs", {"-t", "ASCII", "--unicode-subst=%5000u", f1, f2}, "",
              pad5000 + "b" + pad5000, "", 0}});
}

// Everything converted before a problem is written before the report about it.
TEST(Convert, OutputPrecedesReports) {
  std::string big(10000, 'x');
  std::string dir = write_temp_file("a-directory", "");
  std::remove(dir.c_str());
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string good = write_temp_file("before-dir.txt", "text\n");
  std::string partial = write_temp_file("partial.txt", "abc");
  run_cases(
      {
          {"cannot convert", {}, big + "\xFF" "tail", big + "\niconv: (stdin):1:10000: cannot convert\n", "", 1},
          {"incomplete", {}, big + "\xC3", big + "\niconv: (stdin):1:10000: incomplete character or shift sequence\n", "", 1},
          {"missing file between", {good, "/nonexistent/x", good}, "",
           "text\niconv: /nonexistent/x: No such file or directory\ntext\n", "", 1},
          {"read error after a file", {good, dir}, "",
           "text\niconv: " + dir + ": I/O error: Is a directory\n", "", 1},
          {"substitution the target lacks", {"-t", "ASCII", "--byte-subst=\xC2\xAB%x\xC2\xBB"}, "ab\xFF",
           "ab\niconv: (stdin):1:2: cannot convert\n", "", 1},
          {"line without newline then a report", {partial, partial, "-"}, "",
           "abcabciconv: -: No such file or directory\n", "", 1},
      },
      merged_output());
}

// A substitution the target cannot take ends the program inside the conversion call; what
// that call converted before it is written all the same.
TEST(Convert, FatalSubstitutionKeepsConvertedOutput) {
  const std::string fatal =
      "iconv: cannot convert unicode substitution to target encoding: \xC2\xAB" "233\xC2\xBB\n";
  run_cases(
      {
          {"at the start", {"-t", "ASCII", "--unicode-subst=\xC2\xAB%u\xC2\xBB"}, "\xC3\xA9", fatal, "", 1},
          {"after some text", {"-t", "ASCII", "--unicode-subst=\xC2\xAB%u\xC2\xBB"}, "abc\xC3\xA9",
           "abc" + fatal, "", 1},
          {"after a full buffer", {"-t", "ASCII", "--unicode-subst=\xC2\xAB%u\xC2\xBB"},
           std::string(5000, 'x') + "\xC3\xA9", std::string(5000, 'x') + fatal, "", 1},
          // Here the output is already written when the substitution fails: once only.
          {"at the end of an input", {"-t", "ASCII", "--byte-subst=\xC2\xAB%x\xC2\xBB"}, "ab\xE2\x82",
           "abiconv: cannot convert byte substitution to target encoding: \xC2\xAB" "e2\xC2\xBB\n", "", 1},
      },
      merged_output());
}

}  // namespace
// Regional tables, as a user meets them: a word each way, the tone marks of TCVN 5712 kept
// on reading and composed letters written as letter and mark, and a right-to-left digit of
// Mac OS Hebrew read as the digit.
TEST(Convert, RegionalTables) {
  run_cases({
      {"VISCII", {"-f", "UTF-8", "-t", "VISCII"}, "Vi\xE1\xBB\x87t", "Vi\xAEt", "", 0},
      {"from VISCII", {"-f", "viscii", "-t", "UTF-8"}, "\x84", "\xE1\xBA\xA4", "", 0},
      {"TCVN, composed", {"-f", "UTF-8", "-t", "TCVN"}, "\xE1\xBA\xA4", "\xA2\xB3", "", 0},
      {"from TCVN", {"-f", "VN3", "-t", "UTF-8"}, "\xA2\xB3", "\xC3\x82\xCC\x81", "", 0},
      {"ARMSCII-8", {"-f", "UTF-8", "-t", "ARMSCII-8"},
       "\xD5\xA2\xD5\xA1\xD6\x80\xD5\xA5\xD6\x82", "\xB5\xB3\xF1\xBB\xF5", "", 0},
      {"MULELAO-1", {"-f", "MULELAO-1", "-t", "UTF-8"}, "\xA1\xD2", "\xE0\xBA\x81\xE0\xBA\xB2",
       "", 0},
      {"Mac OS Hebrew", {"-f", "x-mac-hebrew", "-t", "UTF-8"}, "\xF9\xEC\xE5\xED\xB3",
       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D" "3", "", 0},
      {"Atari ST", {"-f", "UTF-8", "-t", "ATARIST"}, "\xC3\xA4\xC3\x9F", "\x84\x9E", "", 0},
      {"ARMSCII-8 has no eternity sign", {"-f", "ARMSCII-8", "-t", "UTF-8"}, "a\xA1", "a",
       "\niconv: (stdin):1:1: cannot convert\n", 1},
  });
}

}  // namespace cli_test
