// SPDX-License-Identifier: MIT
// The substitution options end to end: the built utility, run as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "iconv.h"
#include "run_iconv.h"
#include "text.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::run_iconv;
using testing_support::write_temp_file;

// Runs the iconv utility with given arguments and compares its output bytes, its messages and its
// exit status exactly. Most tests are tables of this struct handed to run_cases; those that need
// several input files, or that read the output back, have loops of their own around run_iconv. The
// expectations fix how the outcomes combine: a substituted problem inside the input leaves status
// 0, but an incomplete character at the end gives status 1 even when its bytes were substituted. A
// message with a position starts with a line feed when its column is not 0.
struct Case {
  const char *name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

// Runs each case with the input on standard input, or from a file when FROM_FILE (a file is
// read in whole chunks, so a case can place bytes at a read boundary).
void run_cases(const std::vector<Case> &cases, bool from_file = false) {
  // The three results are checked separately and without stopping, so a failing case shows its
  // output, message and status together, and the cases after it still run.
  for (const Case &c : cases) {
    RunOptions opt;
    if (from_file) opt.stdin_path = write_temp_file(std::string(c.name) + ".in", c.input);
    else opt.stdin_data = c.input;
    RunResult r = run_iconv(c.args, opt);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// Native-order wide characters, as "wchar_t" reads them.
std::string wide(const std::u32string &s) {
  // Four bytes are taken per character in the machine's own order, so this matches "wchar_t" input
  // where wchar_t is a 32-bit type. On a little-endian machine U"a" becomes 61 00 00 00.
  return std::string(reinterpret_cast<const char *>(s.data()), s.size() * 4);
}

// The common end of the message. The tables put the program name, the input name, the line and the
// column in front of it.
const std::string kIncomplete = "incomplete character or shift sequence\n";

TEST(SubstEndToEnd, Substitutions) {
  run_cases({
      {"byte between ASCII", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<0x%02X>"},
       "A\xFF" "B", "A<0xFF>B", "", 0},
      {"byte run, one per malformed byte",
       {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<0x%02X>"}, "A\xC3\x28\xFE\xFF" "B",
       "A<0xC3>(<0xFE><0xFF>B", "", 0},
      {"unicode to ASCII", {"-f", "UTF-8", "-t", "ASCII", "--unicode-subst=<U+%04X>"},
       "caf\xC3\xA9!", "caf<U+00E9>!", "", 0},
      {"unicode beyond the BMP", {"-f", "UTF-8", "-t", "ISO-8859-1", "--unicode-subst=&#%u;"},
       "\xF0\x9F\x98\x80\xC3\xA9", "&#128512;\xE9", "", 0},
      {"byte as %u", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=%u"}, "\xFF", "255", "", 0},
      {"byte as %o", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=%o"}, "\xFF", "377", "", 0},
      {"byte as %x", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=%x"}, "\xFF", "ff", "", 0},
      {"byte with flags", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=[%#06x|%%]"},
       "\x80", "[0x0080|%]", "", 0},
      // A percent sign with flags, a width or a precision is the sign alone, beside plain
      // ones and the directive that takes the value.
      {"percent signs with flags and widths",
       {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=%%%-3%x%05%<%.4%%02X%%%%>%+' %"}, "\xFF",
       "%%x%<%FF%%>%", "", 0},
      {"percent signs in the unicode format",
       {"-f", "UTF-8", "-t", "ASCII", "--unicode-subst=%08%U+%04X%%"}, "\xC3\xA9",
       "%U+00E9%", "", 0},
      {"byte into another encoding", {"-f", "UTF-8", "-t", "ISO-8859-1", "--byte-subst=<%02X>"},
       "\xC3\xA9\xFF", "\xE9<FF>", "", 0},
      {"empty byte format", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst="}, "A\xFF\xFE" "B",
       "AB", "", 0},
      {"empty unicode format", {"-f", "UTF-8", "-t", "ASCII", "--unicode-subst="},
       "a\xC3\xA9" "b\xE2\x82\xAC", "ab", "", 0},
      {"empty format on an incomplete end", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst="},
       "A\xE2\x82", "A", "\niconv: (stdin):1:1: " + kIncomplete, 1},
      {"the last of two byte formats wins",
       {"--byte-subst=<%u>", "-f", "UTF-8", "-t", "UTF-8", "--byte-subst", "[%x]"}, "\xFF",
       "[ff]", "", 0},
      {"both options, each for its own kind",
       {"-f", "UTF-8", "-t", "ASCII", "--byte-subst=<%02X>", "--unicode-subst=<U+%04X>"},
       "\xFF\xC3\xA9\xC3", "<FF><U+00E9><C3>", "\niconv: (stdin):1:1: " + kIncomplete, 1},
      {"no option and no -c: the problem is reported", {"-f", "UTF-8", "-t", "UTF-8"},
       "A\xFF" "B", "A", "\niconv: (stdin):1:1: cannot convert\n", 1},
      {"no option: an unencodable character is reported", {"-f", "UTF-8", "-t", "ASCII"},
       "A\xC3\xA9", "A", "\niconv: (stdin):1:1: cannot convert\n", 1},
  });
}

TEST(SubstEndToEnd, IncompleteCharacterAtTheEnd) {
  // Both leftover bytes are substituted one by one and the message still follows, at the column
  // after "ab". Option -s silences the message but leaves status 1. In the case at the very start
  // the column is 0, so no line feed comes before the message.
  run_cases({
      {"substituted, then reported", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "ab\xE2\x82", "ab<E2><82>", "\niconv: (stdin):1:2: " + kIncomplete, 1},
      {"with -c as without", {"-c", "-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "ab\xE2\x82", "ab<E2><82>", "\niconv: (stdin):1:2: " + kIncomplete, 1},
      {"with -c and -s", {"-cs", "-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "ab\xE2\x82", "ab<E2><82>", "", 1},
      {"at the very start", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<%02X>"}, "\xF0\x9F",
       "<F0><9F>", "iconv: (stdin):1:0: " + kIncomplete, 1},
      {"without the option", {"-f", "UTF-8", "-t", "UTF-8"}, "ab\xE2\x82", "ab",
       "\niconv: (stdin):1:2: " + kIncomplete, 1},
  });
}

TEST(SubstEndToEnd, DiscardLeavesOnlyTheEndOfInputSubstitution) {
  // A character dropped by -c gives status 1 without a message. The last case shows that formats
  // are checked before any conversion: "a" could be converted, yet the output is empty. The
  // message there names the option, so each option has to pass its own name to the check.
  run_cases({
      {"-c drops an invalid byte despite --byte-subst",
       {"-c", "-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<%02X>"}, "A\xFF" "B", "AB", "", 1},
      {"-c makes --unicode-subst inert",
       {"-c", "-f", "UTF-8", "-t", "ASCII", "--unicode-subst=<%04X>"},
       "a\xC3\xA9" "b", "ab", "", 1},
      {"-c makes --widechar-subst inert",
       {"-c", "-f", "wchar_t", "-t", "ASCII", "--widechar-subst=<%X>"}, wide(U"a\u00E9b"), "ab",
       "", 1},
      {"-c still refuses a bad format",
       {"-c", "-f", "UTF-8", "-t", "ASCII", "--unicode-subst=%d"}, "a",
       "", "iconv: --unicode-subst argument: The character 'd' is not a valid conversion "
       "specifier.\n", 1},
  });
}

TEST(SubstEndToEnd, WideCharacters) {
  // Which option applies depends on the source: from wchar_t an unencodable character goes to
  // --widechar-subst, and --unicode-subst alone leaves it to be reported after the "a". U+1F600 is
  // one unit of input and prints as 128512 in decimal.
  run_cases({
      {"from wchar_t", {"-f", "wchar_t", "-t", "ASCII", "--widechar-subst=<%X>"},
       wide(U"a\u00E9b\u20AC"), "a<E9>b<20AC>", "", 0},
      {"from wchar_t as decimal", {"-f", "wchar_t", "-t", "ISO-8859-1", "--widechar-subst=&#%u;"},
       wide(U"\u00E9\U0001F600"), "\xE9&#128512;", "", 0},
      {"from wchar_t --unicode-subst does not apply",
       {"-f", "wchar_t", "-t", "ASCII", "--unicode-subst=<%X>"}, wide(U"a\u00E9b"), "a",
       "\niconv: (stdin):1:1: cannot convert\n", 1},
  });
}

// A format whose text the target cannot take ends the run at the first substitution, after
// what came before it.
TEST(SubstEndToEnd, UnconvertibleSubstitutionIsFatal) {
  // Exactly one read long, so the é in the last case is the first character of the second read.
  const std::string many(4096, 'a');
  // The formats hold characters outside ASCII, such as the C2 AB and C2 BB around %u, so the
  // formatted text itself cannot be encoded. The message quotes that text with the number filled
  // in (é is 233, C3 is 195) and has neither a position nor a line feed in front. The wording
  // tells the routes apart: a bad byte met during conversion fails on the way to Unicode or to a
  // wide string, one at the end of input on the way to the target. Two formats fail earlier still,
  // as they are not valid UTF-8.
  run_cases({
      {"unicode format to ASCII",
       {"-f", "UTF-8", "-t", "ASCII", "--unicode-subst=\xC2\xAB%u\xC2\xBB"},
       "\xC3\xA9xyz", "",
       "iconv: cannot convert unicode substitution to target encoding: \xC2\xAB" "233\xC2\xBB\n",
       1},
      {"widechar format to ASCII",
       {"-f", "wchar_t", "-t", "ASCII", "--widechar-subst=\xE2\x80\xB9%x\xE2\x80\xBA"},
       wide(U"\u00E9"), "",
       "iconv: cannot convert widechar substitution to target encoding: \xE2\x80\xB9"
       "e9\xE2\x80\xBA\n",
       1},
      {"byte format at the end to ASCII",
       {"-f", "UTF-8", "-t", "ASCII", "--byte-subst=\xC2\xAB%u\xC2\xBB"}, "ab\xC3", "ab",
       "iconv: cannot convert byte substitution to target encoding: \xC2\xAB" "195\xC2\xBB\n",
       1},
      {"byte format that is not valid in the locale",
       {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=%u\xC3"}, "\xFF", "",
       "iconv: cannot convert byte substitution to Unicode: 255\xC3\n", 1},
      {"to wchar_t, a byte format that is not valid in the locale",
       {"-f", "UTF-8", "-t", "wchar_t", "--byte-subst=\xFF%u"}, "\xFE", "",
       "iconv: cannot convert byte substitution to wide string: \xFF" "254\n", 1},
      // The earlier read was written before the substitution failed.
      {"after a whole read", {"-f", "UTF-8", "-t", "ASCII", "--unicode-subst=\xC2\xAB%u\xC2\xBB"},
       many + "\xC3\xA9", many,
       "iconv: cannot convert unicode substitution to target encoding: \xC2\xAB" "233\xC2\xBB\n",
       1},
  }, true);
}

// Substitution text sits inside the main output: the one byte-order mark is the main
// converter's, at the start.
TEST(SubstEndToEnd, OneByteOrderMark) {
  // Expected outputs hold zero bytes, so their lengths are given: "A<FF>" in UTF-16 is 2 bytes of
  // mark and 5 characters of 2 bytes, 12 in all, and "A<E2><82>" in UTF-32 is 4 + 9 * 4 = 40.
  // Where a digit follows \0 the literal is split, since "\03" would be one octal escape. In the
  // UCS-2 cases FE FF stands twice at the start, once as the mark and once as the character, but
  // once after a substitution.
  run_cases({
      {"invalid byte into UTF-16", {"-f", "UTF-8", "-t", "UTF-16", "--byte-subst=<%02X>"},
       "A\xFF", std::string("\xFE\xFF\0A\0<\0F\0F\0>", 12), "", 0},
      {"incomplete end into UTF-16", {"-f", "UTF-8", "-t", "UTF-16", "--byte-subst=<%02X>"},
       "A\xC3", std::string("\xFE\xFF\0A\0<\0C\0" "3\0>", 12),
       "\niconv: (stdin):1:1: " + kIncomplete, 1},
      {"incomplete end into UTF-16 under -c",
       {"-c", "-f", "UTF-8", "-t", "UTF-16", "--byte-subst=%X"}, "A\xC3",
       std::string("\xFE\xFF\0A\0C\0" "3", 8), "\niconv: (stdin):1:1: " + kIncomplete, 1},
      {"incomplete end into UTF-32", {"-f", "UTF-8", "-t", "UTF-32", "--byte-subst=<%02X>"},
       "A\xE2\x82",
       std::string("\0\0\xFE\xFF\0\0\0A\0\0\0<\0\0\0E\0\0\0" "2\0\0\0>\0\0\0<\0\0\0" "8\0\0\0"
                   "2\0\0\0>", 40),
       "\niconv: (stdin):1:1: " + kIncomplete, 1},
      // One byte of text may become 4 bytes, no more: '?' fits UTF-32 only without a mark.
      {"'?' into UTF-32", {"-f", "UTF-8", "-t", "UTF-32", "--byte-subst=?"}, "A\xC3",
       std::string("\0\0\xFE\xFF\0\0\0A\0\0\0?", 12), "\niconv: (stdin):1:1: " + kIncomplete, 1},
      {"'?' into UTF-32 under -c", {"-c", "-f", "UTF-8", "-t", "UTF-32", "--byte-subst=?"},
       "\nA\xC3", std::string("\0\0\xFE\xFF\0\0\0\n\0\0\0A\0\0\0?", 16),
       "\niconv: (stdin):2:1: " + kIncomplete, 1},
      // UCS-2 has a mark only before a leading U+FEFF, which a reader would drop as the mark;
      // not before one that follows a substitution.
      {"leading U+FEFF into UCS-2", {"-f", "UTF-8", "-t", "UCS-2"}, "\xEF\xBB\xBF" "A",
       std::string("\xFE\xFF\xFE\xFF\0A", 6), "", 0},
      {"U+FEFF after a substitution into UCS-2",
       {"-f", "UTF-8", "-t", "UCS-2", "--unicode-subst=<%X>"}, "\xF0\x9F\x98\x80\xEF\xBB\xBF",
       std::string("\0<\0" "1\0F\0" "6\0" "0\0" "0\0>\xFE\xFF", 16), "", 0},
      {"U+FEFF as a byte substitution into UCS-2",
       {"-f", "ASCII", "-t", "UCS-2", "--byte-subst=\xEF\xBB\xBF"}, "A\x80",
       std::string("\0A\xFE\xFF", 4), "", 0},
  });
}

// The output's byte-order mark (or ISO-2022-KR's announcement) comes before its first byte,
// also when a byte substitution at the end of the first input writes that byte, and only once.
TEST(SubstEndToEnd, OutputStartBeforeAnEndOfInputSubstitution) {
  // The first byte of a three-byte character and nothing else, so converting this input produces
  // no output of its own before the end-of-input substitution.
  const std::string cut = write_temp_file("cut.in", "\xE6");
  const std::string a = write_temp_file("a.in", "a");
  const std::string empty = write_temp_file("empty.in", "");
  // No character comes before the cut one, so the column is 0 and the message has no line feed in
  // front.
  const std::string err = "iconv: " + cut + ":1:0: " + kIncomplete;
  // Holds no status, because every case includes the cut input and so must exit with 1.
  struct FileCase {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  // In the first case the mark takes 2 bytes, "<E6>" takes 8 and the "a" of the second input 2,
  // which makes 12. An empty substitution writes nothing, and the mark must then still come before
  // that "a". An empty input in front must not use up the mark or cause a second one. With the cut
  // input given twice there are two messages but one mark. For ISO-2022-KR the announcement is the
  // four bytes ESC $ ) C.
  const FileCase cases[] = {
      {"UTF-16", {"-f", "UTF-8", "-t", "UTF-16", "--byte-subst=<%02X>", cut, a},
       std::string("\xFE\xFF\0<\0E\0" "6\0>\0a", 12), err},
      {"UTF-16 under -c", {"-c", "-f", "UTF-8", "-t", "UTF-16", "--byte-subst=%X", cut, a},
       std::string("\xFE\xFF\0E\0" "6\0a", 8), err},
      {"UTF-32, after an empty input", {"-f", "UTF-8", "-t", "UTF-32", "--byte-subst=?", empty, cut, a},
       std::string("\0\0\xFE\xFF\0\0\0?\0\0\0a", 12), err},
      {"UTF-16, empty substitution", {"-f", "UTF-8", "-t", "UTF-16", "--byte-subst=", cut, a},
       std::string("\xFE\xFF\0a", 4), err},
      {"UTF-16, twice", {"-f", "UTF-8", "-t", "UTF-16", "--byte-subst=?", cut, cut},
       std::string("\xFE\xFF\0?\0?", 6), err + err},
      {"ISO-2022-KR", {"-f", "UTF-8", "-t", "ISO-2022-KR", "--byte-subst=<%02X>", cut, a},
       "\x1B$)C<E6>a", err},
  };
  for (const FileCase &c : cases) {
    // The inputs are named as arguments, so the options stay at their defaults and nothing is put
    // on standard input.
    RunResult r = run_iconv(c.args, RunOptions{});
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }
}

// A substitution goes out in the stateful encoder's current state: it shifts only when its
// characters need it, and an empty one writes nothing, so that no empty segment (which
// decoders reject) is written; the same for the characters that -c, //IGNORE and //TRANSLIT
// drop or replace. Each output reads back to the text with the replacement in place.
TEST(SubstEndToEnd, StatefulTargetStaysWellFormed) {
  // The target is kept apart from the arguments because those may carry a suffix such as //IGNORE,
  // which has no place in the name used for reading back.
  struct StateCase {
    const char *name;
    std::vector<std::string> args;
    const char *target;  // read back from
    std::string out;
    std::string read_back;
    int status;
  };
  // 日本€語 and a line feed; € is in no target, 語 not in GB 2312.
  const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x82\xAC\xE8\xAA\x9E\n";
  const std::string geta = "\xE3\x80\x93";  // 〓
  // In ISO-2022-JP, ESC $ B enters two-byte mode, "F|" and "K\" are the first two characters, "8l"
  // is the last, and ESC ( B returns to ASCII before the line feed. A dropped € leaves one
  // unbroken segment, a kanji replacement adds its two bytes to it, and "<20AC>" closes and
  // reopens it. HZ shows the same with ~{ and ~}; there two characters have no form, so the
  // replacement "!~" appears twice. Dropping with -c gives status 1, with //IGNORE status 0.
  const StateCase cases[] = {
      {"empty unicode substitution", {"-f", "UTF-8", "-t", "ISO-2022-JP", "--unicode-subst="},
       "ISO-2022-JP", "\x1B$BF|K\\8l\x1B(B\n",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n", 0},
      {"kanji substitution", {"-f", "UTF-8", "-t", "ISO-2022-JP", "--unicode-subst=" + geta},
       "ISO-2022-JP", "\x1B$BF|K\\\".8l\x1B(B\n",
       "\xE6\x97\xA5\xE6\x9C\xAC" + geta + "\xE8\xAA\x9E\n", 0},
      {"ASCII substitution", {"-f", "UTF-8", "-t", "ISO-2022-JP", "--unicode-subst=<%X>"},
       "ISO-2022-JP", "\x1B$BF|K\\\x1B(B<20AC>\x1B$B8l\x1B(B\n",
       "\xE6\x97\xA5\xE6\x9C\xAC<20AC>\xE8\xAA\x9E\n", 0},
      {"-c", {"-c", "-f", "UTF-8", "-t", "ISO-2022-JP"}, "ISO-2022-JP",
       "\x1B$BF|K\\8l\x1B(B\n", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n", 1},
      {"//IGNORE", {"-f", "UTF-8", "-t", "ISO-2022-JP//IGNORE"}, "ISO-2022-JP",
       "\x1B$BF|K\\8l\x1B(B\n", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n", 0},
      {"//TRANSLIT", {"-f", "UTF-8", "-t", "ISO-2022-JP//TRANSLIT"}, "ISO-2022-JP",
       "\x1B$BF|K\\\x1B(BEUR\x1B$B8l\x1B(B\n",
       "\xE6\x97\xA5\xE6\x9C\xAC" "EUR\xE8\xAA\x9E\n", 0},
      {"HZ, GB substitution", {"-f", "UTF-8", "-t", "HZ", "--unicode-subst=" + geta}, "HZ",
       "~{HU1>!~!~~}\n", "\xE6\x97\xA5\xE6\x9C\xAC" + geta + geta + "\n", 0},
      {"HZ, empty substitution", {"-f", "UTF-8", "-t", "HZ", "--unicode-subst="}, "HZ",
       "~{HU1>~}\n", "\xE6\x97\xA5\xE6\x9C\xAC\n", 0},
      {"ISO-2022-KR, empty substitution",
       {"-f", "UTF-8", "-t", "ISO-2022-KR", "--unicode-subst="}, "ISO-2022-KR",
       "\x1B$)C\x0E\\b\x0F\n", "\xE6\x9C\xAC\n", 0},
  };
  for (const StateCase &c : cases) {
    RunOptions opt;
    // This target gets an input of its own, with an unencodable character on both sides of the one
    // it can take. An encoder that shifted for a dropped character would leave an empty segment
    // before or after the real one.
    opt.stdin_data = c.target == std::string("ISO-2022-KR")
                         ? "\xE0\xB8\x81\xE6\x9C\xAC\xE0\xB8\x81\n"  // ก本ก
                         : text;
    RunResult r = run_iconv(c.args, opt);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    RunOptions back_opt;
    back_opt.stdin_data = r.out;
    // The bytes actually written are decoded, not the expected ones, so the round trip is checked
    // even when the comparison above has failed.
    RunResult back = run_iconv({"-f", c.target, "-t", "UTF-8"}, back_opt);
    EXPECT_EQ(back.out, c.read_back) << c.name;
    // The text alone is not enough: a decoder that complained about an empty segment could still
    // have written all the characters.
    EXPECT_EQ(back.err, "") << c.name;
  }
}

// Several inputs into one output, with each option that writes or drops something: the
// whole output reads back (with our decoder, and with Python's where it has the encoding) as
// the outputs of the inputs converted one by one read back.
TEST(SubstEndToEnd, SeveralInputsReadBackAsEachAlone) {
  const std::string first = write_temp_file(
      "first.in", "a~\xE6\x97\xA5\xE2\x82\xAC\xE4\xB8\xAD~\xFF\xED\x95\x9C\n");
  const std::string second = write_temp_file(
      "second.in", "\xE4\xB8\xAD\xE2\x82\xAC\xC3\xA9\xE6\x97\xA5\xEF\xBB\xBF\\x\n");
  struct Target {
    const char *ours, *python;
  };
  const Target targets[] = {{"ISO-2022-JP", "iso2022_jp"}, {"ISO-2022-JP-2", "iso2022_jp_2"},
                            {"ISO-2022-KR", "iso2022_kr"}, {"HZ", "hz"},
                            {"ISO-2022-CN", nullptr},      {"UTF-7", "utf_7"},
                            {"UTF-16", "utf_16"},          {"UCS-2", nullptr},
                            {"SHIFT_JIS", "shift_jis"},    {"GB18030", "gb18030"}};
  const std::vector<std::vector<std::string>> options = {
      {"-c"},
      {"//TRANSLIT", "-c"},
      {"--unicode-subst=<U+%04X>", "--byte-subst=<%02X>"},
      {"--unicode-subst=", "--byte-subst="},
      {"--unicode-subst=\xE3\x80\x93", "--byte-subst=\xE3\x80\x93"},
  };
  // Reads BYTES of ENCODING with the library; "!" when they do not read.
  auto read_back = [](const char *encoding, const std::string &bytes) {
    iconv_t cd = iconv_open("UTF-8", encoding);
    std::string out(bytes.size() * 4 + 16, '\0');
    char *ip = const_cast<char *>(bytes.data());
    size_t il = bytes.size();
    char *op = out.data();
    size_t ol = out.size();
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    return ok ? std::string(out.data(), op) : std::string("!");
  };
  auto hex = [](const std::string &s) {
    return s.empty() ? std::string("-") : testing_support::hex(s);
  };
  std::string python_lines;
  for (const Target &t : targets)
    for (const auto &opts : options) {
      const std::string what = std::string(t.ours) + " " + opts[0];
      std::vector<std::string> args = {"-f", "UTF-8", "-t", t.ours};
      for (const std::string &o : opts) {
        if (o == "//TRANSLIT") args[3] += o;
        else args.push_back(o);
      }
      std::vector<std::string> both = args, one = args, two = args;
      both.push_back(first);
      both.push_back(second);
      one.push_back(first);
      two.push_back(second);
      RunOptions opt;
      const RunResult whole = run_iconv(both, opt), a = run_iconv(one, opt),
                      b = run_iconv(two, opt);
      EXPECT_NE(whole.out, "") << what;
      const std::string back = read_back(t.ours, whole.out), back_a = read_back(t.ours, a.out),
                        back_b = read_back(t.ours, b.out);
      EXPECT_NE(back, "!") << what << ": " << hex(whole.out);
      EXPECT_EQ(back, back_a + back_b) << what << ": " << hex(whole.out);
      if (t.python)
        python_lines += std::string(t.python) + " " + hex(whole.out) + " " + hex(a.out) + " " +
                        hex(b.out) + "\n";
    }
  if (std::system("python3 -c '' 2>/dev/null") != 0) return;
  // Python reads the whole as the two, where it reads the two.
  const std::string list = write_temp_file("python.lines", python_lines);
  const std::string script = write_temp_file(
      "python.py",
      "import sys\n"
      "for line in open(sys.argv[1]):\n"
      "    codec, *parts = line.split()\n"
      "    whole, a, b = (bytes.fromhex(p) if p != '-' else b'' for p in parts)\n"
      "    try:\n"
      "        alone = a.decode(codec) + b.decode(codec)\n"
      "    except UnicodeDecodeError:\n"
      "        continue\n"
      "    try:\n"
      "        ok = whole.decode(codec) == alone\n"
      "    except UnicodeDecodeError:\n"
      "        ok = False\n"
      "    if not ok:\n"
      "        print(codec, whole.hex())\n");
  FILE *p = popen(("python3 " + script + " " + list).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string report;
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) report.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(report, "");
}

// In a stateful target each substitution is ASCII and the text reads back as it was meant.
TEST(SubstEndToEnd, StatefulTarget) {
  // Kept in a named array because the outputs are needed again for reading back. In the first case
  // é has no form in the target, so ESC ( B leaves two-byte mode for "<U+00E9>" and ESC $ B enters
  // it again for the next kanji. There is no line feed at the end here, yet the output must still
  // close with ESC ( B.
  const Case cases[] = {
      {"unicode between kanji", {"-f", "UTF-8", "-t", "ISO-2022-JP", "--unicode-subst=<U+%04X>"},
       "\xE6\x97\xA5\xC3\xA9\xE6\x9C\xAC",
       "\x1B$BF|\x1B(B<U+00E9>\x1B$BK\\\x1B(B", "", 0},
      {"byte between kanji", {"-f", "UTF-8", "-t", "ISO-2022-JP", "--byte-subst=<%02X>"},
       "\xE6\x97\xA5\xFF\xE6\x9C\xAC", "\x1B$BF|\x1B(B<FF>\x1B$BK\\\x1B(B", "", 0},
      {"widechar between kanji",
       {"-f", "wchar_t", "-t", "ISO-2022-JP", "--widechar-subst=<%x>"}, wide(U"\u65E5\u00E9\u672C"),
       "\x1B$BF|\x1B(B<e9>\x1B$BK\\\x1B(B", "", 0},
  };
  // Matched to the cases by position, so a case added above needs its text at the same place here.
  const char *read_back[] = {"\xE6\x97\xA5<U+00E9>\xE6\x9C\xAC", "\xE6\x97\xA5<FF>\xE6\x9C\xAC",
                             "\xE6\x97\xA5<e9>\xE6\x9C\xAC"};
  run_cases(std::vector<Case>(std::begin(cases), std::end(cases)));
  for (size_t k = 0; k < std::size(cases); ++k) {
    RunOptions opt;
    // The expected bytes go in here, which proves that the expectations themselves are well formed
    // and not merely equal to what the program writes.
    opt.stdin_data = cases[k].out;
    RunResult back = run_iconv({"-f", "ISO-2022-JP", "-t", "UTF-8"}, opt);
    EXPECT_EQ(back.out, read_back[k]) << cases[k].name;
    EXPECT_EQ(back.status, 0) << cases[k].name;
  }
}

// A character whose bytes lie on both sides of the first read boundary (offsets 4095 and
// 4096) converts whole, and the substitution after it lands where it belongs.
TEST(SubstEndToEnd, ReadBoundary) {
  // One byte short of a read, so the next byte in the input is the last of the first read.
  const std::string a4095(4095, 'a');
  // In the first case C3 is at offset 4095 and A9 at 4096, so the converter has to keep C3 until
  // the second read brings the rest; taking it for malformed would print <C3>. In the second the
  // bad byte closes the first read and the good character opens the next. In the third the input
  // ends within the straddling character, so both its bytes are substituted and the column is
  // 4095.
  run_cases({
      {"straddling character, then a bad byte",
       {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<%02X>"}, a4095 + "\xC3\xA9\xFFz",
       a4095 + "\xC3\xA9<FF>z", "", 0},
      {"bad byte at 4095, character at 4096",
       {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<%02X>"}, a4095 + "\xFF\xC3\xA9",
       a4095 + "<FF>\xC3\xA9", "", 0},
      {"straddling incomplete end", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<%02X>"},
       a4095 + "\xE2\x82", a4095 + "<E2><82>", "\niconv: (stdin):1:4095: " + kIncomplete, 1},
  }, true);
}

// The column of a report counts the input's characters on the line; substitutions replace
// input and add nothing to it.
TEST(SubstEndToEnd, PositionAfterSubstitutions) {
  run_cases({
      {"bad bytes, then an unencodable character",
       {"-f", "UTF-8", "-t", "ASCII", "--byte-subst=<%02X>"}, "a\xFF" "b\xFE\xC3\xA9",
       "a<FF>b<FE>", "\niconv: (stdin):1:2: cannot convert\n", 1},
      {"substituted characters count as one column each",
       {"-f", "UTF-8", "-t", "ASCII", "--unicode-subst=<U+%04X>"},
       "\xC3\xA9\xC3\xA9z\xC3", "<U+00E9><U+00E9>z", "\niconv: (stdin):1:3: " + kIncomplete, 1},
      {"wide substituted character", {"-f", "UTF-8", "-t", "ASCII", "--unicode-subst=?"},
       "x\ny\xE6\x97\xA5z\xE2\x82", "x\ny?z", "\niconv: (stdin):2:4: " + kIncomplete, 1},
  });
}

}  // namespace
