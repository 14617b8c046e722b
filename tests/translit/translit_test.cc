// SPDX-License-Identifier: MIT
// "//TRANSLIT" and "//IGNORE" on the utility's command line: output, reports and status as a
// user sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_iconv.h"

namespace {

using testing_support::run_iconv;
using testing_support::RunResult;

// One row of a table: a command line with its input, and what the run must give back. Rows are
// brace-initialised by position, so the member order here must match every table below.
struct Case {
  std::string name;
  std::vector<std::string> args;
  std::string in;   // standard input
  std::string out;  // standard output, byte for byte
  // Standard error, compared whole. Where output stops in mid-line, the expected report starts
  // with a newline; where nothing was written, it doesn't.
  std::string err;
  int status;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the row's name to any failure, since the checks below are shared by all rows.
    SCOPED_TRACE(c.name);
    testing_support::RunOptions opt;
    opt.stdin_data = c.in;
    RunResult r = run_iconv(c.args, opt);
    // EXPECT rather than ASSERT, so one mismatch still lets the other fields and the later rows be
    // checked.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

// Text with approximations for everything, one character with none, and the ways around it.
const std::string kMixed = "ab\nc\xC3\xA9\xF0\x9F\x98\x80z\n";  // "ab", "cé😀z"

// Positions are line:column, with columns counted from 0: in kMixed the emoji follows "c" and "é"
// on the second line, hence 2:2. Dropping the emoji gives status 0 with //IGNORE but 1 with -c,
// though the output is the same. An approximation wins over --unicode-subst, so the euro sign
// becomes EUR while U+2603, which has none, becomes <2603>. Some literals are split because a hex
// escape would otherwise swallow a following hex digit, as in "\xFF" "b".
TEST(TranslitCli, Conversions) {
  run_cases({
      {"to ASCII", {"-f", "UTF-8", "-t", "ASCII//TRANSLIT"},
       "Caf\xC3\xA9 \xE2\x80\x9C" "na\xC3\xAFve\xE2\x80\x9D \xC2\xBD \xE2\x82\xAC" "5 Stra\xC3\x9F" "e\n",
       "Cafe \"naive\"  1/2 EUR5 Strasse\n", "", 0},
      {"to ISO-8859-1", {"-f", "UTF-8", "-t", "ISO-8859-1//TRANSLIT"},
       "Caf\xC3\xA9 \xE2\x82\xAC \xC5\x91 \xC2\xBD\n", "Caf\xE9 EUR o \xBD\n", "", 0},
      {"romanised", {"-f", "UTF-8", "-t", "ASCII//TRANSLIT"},
       "\xD0\xB4\xD0\xB0 \xCE\xB1 \xE4\xB8\xAD\n", "da a zhong\n", "", 0},
      {"no approximation", {"-f", "UTF-8", "-t", "ASCII//TRANSLIT"}, kMixed, "ab\nce",
       "\niconv: (stdin):2:2: cannot convert\n", 1},
      {"no approximation, silent", {"-s", "-f", "UTF-8", "-t", "ASCII//TRANSLIT"}, kMixed,
       "ab\nce", "", 1},
      {"ignore", {"-f", "UTF-8", "-t", "ASCII//IGNORE"}, kMixed, "ab\ncz\n", "", 0},
      {"ignore invalid input", {"-f", "UTF-8", "-t", "ASCII//IGNORE"}, "a\xFF" "b\n", "ab\n", "",
       0},
      {"translit and ignore", {"-f", "UTF-8", "-t", "ASCII//TRANSLIT//IGNORE"}, kMixed,
       "ab\ncez\n", "", 0},
      {"translit with -c", {"-c", "-f", "UTF-8", "-t", "ASCII//TRANSLIT"}, kMixed, "ab\ncez\n",
       "", 1},
      {"translit with --unicode-subst", {"-f", "UTF-8", "-t", "ASCII//TRANSLIT",
                                         "--unicode-subst=<U+%04X>"},
       kMixed, "ab\nce<U+1F600>z\n", "", 0},
      {"translit before --unicode-subst", {"-f", "UTF-8", "-t", "ISO-8859-1//TRANSLIT",
                                           "--unicode-subst=<%x>"},
       "\xE2\x82\xAC\xE2\x98\x83\n", "EUR<2603>\n", "", 0},
  });
}

TEST(TranslitCli, SuffixSpellings) {
  // "é" can be approximated and the emoji can't, so the stopping point shows which suffixes took
  // effect: 1:1 after "e" with transliteration alone, 1:0 with no output when the suffixes sit on
  // the source.
  const std::string in = "\xC3\xA9\xF0\x9F\x98\x80x\n";
  run_cases({
      {"lower case", {"-f", "utf-8", "-t", "ascii//translit"}, in, "e",
       "\niconv: (stdin):1:1: cannot convert\n", 1},
      {"mixed case, both", {"-f", "UTF-8", "-t", "ASCII//Ignore//Translit"}, in, "ex\n", "", 0},
      {"both, other order", {"-f", "UTF-8", "-t", "ASCII//TRANSLIT//IGNORE"}, in, "ex\n", "", 0},
      {"on the source, ignored", {"-f", "UTF-8//TRANSLIT//IGNORE", "-t", "ASCII"}, in, "",
       "iconv: (stdin):1:0: cannot convert\n", 1},
      {"unknown base", {"-f", "UTF-8", "-t", "NO-SUCH//TRANSLIT"}, in, "",
       "iconv: conversion to NO-SUCH//TRANSLIT unsupported\n"
       "iconv: try 'iconv -l' to get the list of supported encodings\n",
       1},
  });
}

// The display width rules follow the target's name without its suffixes: "±" is two columns
// wide for a CJK target, one otherwise.
TEST(TranslitCli, PositionsUseTheBaseName) {
  // The emoji stops every run just after "±", so the reported column is the width given to "±".
  const std::string in = "\xC2\xB1\xF0\x9F\x98\x80";
  run_cases({
      {"CJK target", {"-f", "UTF-8", "-t", "EUC-JP//TRANSLIT"}, in, "\xA1\xDE",
       "\niconv: (stdin):1:2: cannot convert\n", 1},
      {"CJK target, lower case", {"-f", "UTF-8", "-t", "euc-jp//translit"}, in, "\xA1\xDE",
       "\niconv: (stdin):1:2: cannot convert\n", 1},
      {"other target", {"-f", "UTF-8", "-t", "ISO-8859-1//TRANSLIT"}, in, "\xB1",
       "\niconv: (stdin):1:1: cannot convert\n", 1},
  });
}

}  // namespace
