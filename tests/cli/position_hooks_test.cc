// SPDX-License-Identifier: MIT
// The utility follows positions a run of characters at a time; iconv-charhook, built from the
// same sources, one character at a time. Both must print the same reports for any input:
// the same texts run through both, with problems at places across lines, reads and batches,
// and standard output, standard error and the exit status compared.
#include <random>
#include <string>
#include <vector>

#include "cd.h"
#include "cli_cases.h"

namespace cli_test {
namespace {

using testing_support::Cd;
using testing_support::write_temp_file;

// Text in UTF-32 with every kind of character the column rules tell apart: lines longer than
// a batch and empty ones, tabs at every column, carriage returns, control characters, wide,
// combining, ambiguous (two columns under CJK encodings), halfwidth and astral characters.
std::u32string sample_text(unsigned seed, size_t length) {
  const std::u32string pieces[] = {
      U"word ",   U"longer words ", U"\t",         U"\n",       U"\n\n",   U"\r\n",
      U"\r",      U"\x01\x1B",      U"\u00E9t\u00E9 ", U"\u4E2D\u6587", U"\u30AB\u30CA",
      U"\u0416\u0437 ", U"e\u0301",  U"\u00A7",   U"\u00B1",  U"\uFF71", U"\U0001F600",
      U"\u3000", U"\u2010"};
  std::mt19937 rng(seed);
  std::u32string text;
  while (text.size() < length) {
    const unsigned r = rng() % 100;
    if (r < 3) {
      text += std::u32string(600 + rng() % 400, U'x');  // a line over many batches
      continue;
    }
    text += pieces[rng() % std::size(pieces)];
  }
  return text;
}

// TEXT in encoding TO, closed (a stateful encoding back in its initial state); what TO lacks
// is left out.
std::string encode(const std::string& to, const std::u32string& text) {
  if (text.empty()) return "";
  Cd cd((to + "//IGNORE").c_str(), "UCS-4-INTERNAL");
  EXPECT_TRUE(cd.ok()) << to;
  std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 4);
  std::string out(text.size() * 8 + 64, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv(cd, nullptr, nullptr, &op, &ol);
  out.resize(out.size() - ol);
  return out;
}

struct Diff {
  std::string name;
  std::vector<std::string> args;  // before the operands
  std::string first, rest;        // encodings of the text before and after the problem
  std::string bad_bytes;          // inserted between the two
  std::u32string bad_char;        // or inserted into the text
  bool cut = false;               // the input also ends inside a character
  bool two_inputs = false;        // the text after the problem is a second operand
};

// Runs every case with the problem at each of PLACES (characters into TEXT) through the
// utility and through iconv-charhook, and compares what they print.
void compare_reports(const std::vector<Diff>& diffs, const std::u32string& text,
                     const std::vector<size_t>& places) {
  const std::string bom_le = "\xFF\xFE";
  for (const Diff& d : diffs) {
    for (const size_t place : places) {
      SCOPED_TRACE(d.name + ", at character " + std::to_string(place));
      const std::u32string before = text.substr(0, place) + d.bad_char;
      const std::u32string after = text.substr(place);
      std::string head = encode(d.first, before) + d.bad_bytes;
      std::string tail = encode(d.rest, after);
      if (d.first == "UTF-16LE") head = bom_le + head;
      if (d.cut)
        tail += d.rest == "UTF-16LE" ? "\x3D" : d.rest == "ISO-2022-JP" ? "\x1B$" : "\xE4\xB8";
      std::vector<std::string> args = d.args;
      RunOptions opt;
      if (d.two_inputs) {
        args.push_back(write_temp_file("hooks-1", head));
        args.push_back(write_temp_file("hooks-2", tail));
      } else {
        opt.stdin_data = head + tail;
      }
      const RunResult runs = run_iconv(args, opt);
      opt.program = ICONV_CHARHOOK_BINARY;
      const RunResult chars = run_iconv(args, opt);
      EXPECT_EQ(runs.out, chars.out);
      EXPECT_EQ(runs.err, chars.err);
      EXPECT_EQ(runs.status, chars.status);
      // A case that reports nothing would compare nothing.
      EXPECT_NE(chars.err, "");
    }
  }
}

TEST(PositionHooks, RunsAndCharactersGiveTheSameReports) {
  const std::vector<Diff> diffs = {
      {"UTF-8 to UTF-16LE, invalid byte", {"-f", "UTF-8", "-t", "UTF-16LE"}, "UTF-8", "UTF-8",
       "\xFF", U""},
      {"-c, invalid bytes", {"-c", "-f", "UTF-8", "-t", "UTF-16LE"}, "UTF-8", "UTF-8", "\xC3\x28",
       U"", true},
      {"cut at the end", {"-f", "UTF-8", "-t", "UTF-32BE"}, "UTF-8", "UTF-8", "", U"", true},
      {"to ASCII, --unicode-subst", {"-f", "UTF-8", "-t", "ASCII", "--unicode-subst=<U+%04X>"},
       "UTF-8", "UTF-8", "", U"", true},
      {"to ASCII, -c", {"-c", "-f", "UTF-8", "-t", "ASCII"}, "UTF-8", "UTF-8", "\xFE", U"", true},
      {"to ISO-2022-JP, unencodable", {"-f", "UTF-8", "-t", "ISO-2022-JP"}, "UTF-8", "UTF-8", "",
       U"\u0E01"},
      {"to ISO-2022-JP, --unicode-subst",
       {"-f", "UTF-8", "-t", "ISO-2022-JP", "--unicode-subst=[%X]"}, "UTF-8", "UTF-8", "\xFF",
       U"\u0E01", true},
      {"from ISO-2022-JP, --byte-subst", {"-f", "ISO-2022-JP", "-t", "UTF-8", "--byte-subst=<%02x>"},
       "ISO-2022-JP", "ISO-2022-JP", "\x1B$B\x7F\x21\x1B(B", U"", true},
      {"from ISO-2022-JP, invalid", {"-f", "ISO-2022-JP", "-t", "UTF-16LE"}, "ISO-2022-JP",
       "ISO-2022-JP", "\x80", U""},
      {"UTF-16 with a mark, lone surrogate", {"-f", "UTF-16", "-t", "UTF-8"}, "UTF-16LE",
       "UTF-16LE", std::string("\x00\xDC", 2), U""},
      {"UTF-16 with a mark, --byte-subst", {"-f", "UTF-16", "-t", "UTF-8", "--byte-subst=%02X"},
       "UTF-16LE", "UTF-16LE", std::string("\x00\xDC", 2), U"", true},
      {"two inputs into UTF-16", {"-f", "UTF-8", "-t", "UTF-16"}, "UTF-8", "UTF-8", "\xFF", U"",
       false, true},
      {"two inputs, -c", {"-c", "-f", "UTF-8", "-t", "UTF-8"}, "UTF-8", "UTF-8", "\xE0\x80",
       U"", true, true},
      {"single-byte table, undefined byte", {"-f", "ISO-8859-3", "-t", "UTF-8"}, "ISO-8859-3",
       "ISO-8859-3", "\xA5", U""},
      {"single-byte table, --byte-subst", {"-f", "ISO-8859-3", "-t", "ASCII", "--byte-subst=?"},
       "ISO-8859-3", "ISO-8859-3", "\xA5\xAE", U""},
      {"SHIFT_JIS to EUC-JP, invalid", {"-f", "SHIFT_JIS", "-t", "EUC-JP"}, "SHIFT_JIS",
       "SHIFT_JIS", "\xA0", U"", true},
      {"to EUC-JP, unencodable", {"-f", "UTF-8", "-t", "EUC-JP"}, "UTF-8", "UTF-8", "",
       U"\U0001F600"},
      {"GB18030, invalid", {"-f", "GB18030", "-t", "UTF-8"}, "GB18030", "GB18030", "\x81\x20", U""},
      {"UTF-7, invalid", {"-f", "UTF-7", "-t", "UTF-8"}, "UTF-7", "UTF-7", "\x80", U""},
      {"wchar_t, --widechar-subst", {"-f", "wchar_t", "-t", "ISO-8859-1", "--widechar-subst=<%x>"},
       "wchar_t", "wchar_t", std::string("\x00\x00\x11\x00", 4), U"\u4E2D"},
      {"to wchar_t, --unicode-subst", {"-f", "UTF-8", "-t", "wchar_t", "--unicode-subst=%04X"},
       "UTF-8", "UTF-8", "\xFF", U""},
      {"to ISO-8859-1//TRANSLIT", {"-f", "UTF-8", "-t", "ISO-8859-1//TRANSLIT"}, "UTF-8",
       "UTF-8", "", U"\U0001F600"},
  };
  // Problems at the start, across the first reads and batches, and late.
  compare_reports(diffs, sample_text(7, 12000), {0, 3, 511, 1500, 4095, 9000});
}

// A line far longer than anything the utility keeps of one, in one input and across two.
TEST(PositionHooks, OneLongLine) {
  std::u32string text = sample_text(8, 30000);
  std::erase(text, U'\n');
  const std::vector<Diff> diffs = {
      {"UTF-8, invalid byte", {"-f", "UTF-8", "-t", "UTF-16LE"}, "UTF-8", "UTF-8", "\xFF", U""},
      {"to EUC-JP, unencodable", {"-f", "UTF-8", "-t", "EUC-JP"}, "UTF-8", "UTF-8", "",
       U"\U0001F600"},
      {"two inputs, cut", {"-f", "UTF-8", "-t", "UTF-8"}, "UTF-8", "UTF-8", "\xFF", U"", true,
       true},
  };
  compare_reports(diffs, text, {100, 8191, 8193, 20000, 29000});
}

}  // namespace
}  // namespace cli_test
