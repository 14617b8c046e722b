// SPDX-License-Identifier: MIT
// Command-line parsing, observed from outside: what each argument vector leads to (help,
// version, list, short usage, or a conversion whose output shows what was parsed).
#include <string>
#include <vector>

#include "cli_cases.h"
#include "iconv.h"

namespace cli_test {
namespace {

// Callback for versynlist, run by list_text() with DATA pointing at its std::string. One call
// appends one line: the names of one encoding joined by single spaces and closed by a newline, so
// two names "A" and "B" add "A B\n". The -l rows compare this text with the program's output, so
// the spacing and the order of names count.
int collect_one(unsigned int namescount, const char* const* names, void* data) {
  std::string& s = *static_cast<std::string*>(data);
  for (unsigned int i = 0; i < namescount; ++i) {
    // The space goes before every name but the first, which leaves no blank at the end of a line.
    if (i > 0) s += ' ';
    s += names[i];
  }
  s += '\n';
  return 0;
}

// The list as the library enumerates it, one line per encoding.
std::string list_text() {
  std::string s;
  // The enumeration fills s through collect_one, so s must outlive this call, and its lines stand
  // in the order in which the library reports the encodings.
  versynlist(collect_one, &s);
  return s;
}

std::string version_text() {
  // The version number packs the major part above the low eight bits and the minor part in them:
  // 0x0112 gives 0x0112 >> 8 = 1 and 0x0112 & 255 = 18, printed as "1.18". Reading it from the
  // library's variable keeps this line right when the number changes; the rest of the text must
  // match the program's letter for letter.
  return "iconv (Omnel versyn " + std::to_string(_versyn_version >> 8) + "." +
         std::to_string(_versyn_version & 255) +
         ")\n"
         "Copyright (C) 2026 Omnel versyn developers\n"
         "License: MIT <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n"
         "Written by Omnel.\n";
}

// This and kUtf8E are the same character in two encodings, so the output bytes of a row show which
// side an option has set. Rows that name only one side expect UTF-8 on the other, which the "char"
// default gives only when the program runs in a UTF-8 locale.
const std::string kLatin1E = "\xE9";     // é in ISO-8859-1
const std::string kUtf8E = "\xC3\xA9";   // é in UTF-8
// The valid character before the bad byte matters: it reaches the output as "a" before the
// conversion stops, and it moves the problem to column 1.
const std::string kBad = "a\xFF";        // invalid UTF-8 after one character
// Line numbers start at 1 and columns at 0, so 1:1 is the place after the "a" of kBad. The newline
// in front separates the report from the characters already met on that line.
const std::string kBadReport = "\niconv: (stdin):1:1: cannot convert\n";
// Follows the report of an unsupported encoding on standard error, for the input side as well as
// the output side.
const std::string kTry = "iconv: try 'iconv -l' to get the list of supported encodings\n";

// The refusal names the option in full, whatever abbreviation was typed: "--by %d" must report
// "--byte-subst". C is the conversion letter of the format, without its percent sign.
std::string subst_refusal(const std::string& option, char c) {
  return "iconv: " + option + " argument: The character '" + c +
         "' is not a valid conversion specifier.\n";
}

// Each row gives a name, the arguments, standard input, and the expected output, error text and
// exit status. An option is recognised by its effect. With {"-f", "-t"} the report about encoding
// "-t" proves that -f took the next word as its value. A refused format proves that the option was
// accepted and its value examined, whereas kUsage means that the word itself was not understood.
// Of the formats "[%u]" and "<%x>", the byte 0xFF must come out as "<ff>"; the first would have
// given "[255]".
TEST(Options, EveryParsingRule) {
  // Computed once, because several spellings of the option must print exactly the same text.
  const std::string list = list_text();
  const std::string version = version_text();
  // The end of the message for an operand that cannot be opened. Rows using it need names such as
  // "nofile", "-c" and "X" to be absent from the directory where the program runs. An empty
  // operand gives "iconv: " followed directly by this text, as there is no name to print.
  const std::string missing = ": No such file or directory\n";
  // A real input with known content. With {file, "-c"} the output "first\n" and a complaint about
  // a missing file "-c" together show that parsing stopped at the first operand.
  const std::string file = testing_support::write_temp_file("options-first.txt", "first\n");
  // The string literals in the rows are split after some hex escapes, as in "a\xFF" "b", because a
  // following hex digit would otherwise become part of the escape. Strings holding NUL bytes are
  // built with an explicit length for a similar reason: a plain literal would end at the first
  // one. The wchar_t row spells U+00E9 as E9 00 00 00 and so assumes a four-byte, little-endian
  // wchar_t. Dropping bytes with -c still counts as a problem, hence status 1 beside an empty
  // error text.
  const std::vector<Case> cases = {
      // No arguments: "char" to "char" from standard input.
      {"no arguments", {}, "hello\n", "hello\n", "", 0},

      // Input encoding: every form, and the forms that are not one.
      {"-f X", {"-f", "ISO-8859-1"}, kLatin1E, kUtf8E, "", 0},
      {"--f X", {"--f", "ISO-8859-1"}, kLatin1E, kUtf8E, "", 0},
      {"--from X", {"--from", "ISO-8859-1"}, kLatin1E, kUtf8E, "", 0},
      {"--from-code X", {"--from-code", "ISO-8859-1"}, kLatin1E, kUtf8E, "", 0},
      {"--from-code=X", {"--from-code=ISO-8859-1"}, kLatin1E, kUtf8E, "", 0},
      {"value may begin with -", {"-f", "-t"}, "", "", "iconv: conversion from -t unsupported\n" + kTry, 1},
      {"--from=X is no attached form", {"--from=ISO-8859-1"}, "", "", kUsage, 1},
      {"--from-codeX", {"--from-codeX", "ISO-8859-1"}, "", "", kUsage, 1},
      {"--from-code= is an empty name", {"--from-code="}, "abc", "abc", "", 0},
      {"-f without value", {"-f"}, "", "", kUsage, 1},
      {"--from-code without value", {"--from-code"}, "", "", kUsage, 1},
      {"-f twice", {"-f", "UTF-8", "-f", "UTF-8"}, "", "", kUsage, 1},
      {"-f then --from-code=", {"-f", "UTF-8", "--from-code=UTF-8"}, "", "", kUsage, 1},
      {"--from-code= then --fr", {"--from-code=UTF-8", "--fr", "UTF-8"}, "", "", kUsage, 1},

      // Output encoding.
      {"-t X", {"-t", "ISO-8859-1"}, kUtf8E, kLatin1E, "", 0},
      {"--t X", {"--t", "ISO-8859-1"}, kUtf8E, kLatin1E, "", 0},
      {"--to X", {"--to", "ISO-8859-1"}, kUtf8E, kLatin1E, "", 0},
      {"--to-code X", {"--to-code", "ISO-8859-1"}, kUtf8E, kLatin1E, "", 0},
      {"--to-code=X", {"--to-code=ISO-8859-1"}, kUtf8E, kLatin1E, "", 0},
      {"both sides", {"-f", "ISO-8859-1", "-t", "UTF-16LE"}, kLatin1E, std::string("\xE9\0", 2), "", 0},
      {"--to=X", {"--to=ISO-8859-1"}, "", "", kUsage, 1},
      {"-t without value", {"-t"}, "", "", kUsage, 1},
      {"-t twice", {"--to-code=UTF-8", "-t", "UTF-8"}, "", "", kUsage, 1},
      {"unsupported input", {"-f", "NO-SUCH-CODE", "-t", "UTF-8"}, "", "",
       "iconv: conversion from NO-SUCH-CODE unsupported\n" + kTry, 1},
      {"unsupported output", {"-f", "UTF-8", "-t", "NO-SUCH-CODE"}, "", "",
       "iconv: conversion to NO-SUCH-CODE unsupported\n" + kTry, 1},

      // List: alone only, checked after parsing; options still act as they are met.
      {"-l", {"-l"}, "", list, "", 0},
      {"--l", {"--l"}, "", list, "", 0},
      {"--li", {"--li"}, "", list, "", 0},
      {"--lis", {"--lis"}, "", list, "", 0},
      {"--list", {"--list"}, "", list, "", 0},
      {"--lists", {"--lists"}, "", "", kUsage, 1},
      {"-l twice", {"-l", "-l"}, "", "", kUsage, 1},
      {"-c then -l", {"-c", "-l"}, "", "", kUsage, 1},
      {"-l then a file", {"-l", "somefile"}, "", "", kUsage, 1},
      {"-l then --", {"-l", "--"}, "", "", kUsage, 1},
      {"-l then --help", {"-l", "--help"}, "", kHelp, "", 0},

      // Substitution options: abbreviations from --by, attached and separate values, each
      // occurrence validated at once in command-line order.
      {"--by", {"--by", "%d"}, "", "", subst_refusal("--byte-subst", 'd'), 1},
      {"--byte-subst X", {"--byte-subst", "%d"}, "", "", subst_refusal("--byte-subst", 'd'), 1},
      {"--byte-subst=X", {"--byte-subst=%d"}, "", "", subst_refusal("--byte-subst", 'd'), 1},
      {"--b is too short", {"--b", "%d"}, "", "", kUsage, 1},
      {"--by=X", {"--by=%d"}, "", "", kUsage, 1},
      {"--byte-subst without value", {"--byte-subst"}, "", "", kUsage, 1},
      {"first of two formats refused", {"--byte-subst=%d", "--byte-subst=%u"}, "", "",
       subst_refusal("--byte-subst", 'd'), 1},
      {"second of two formats refused", {"--byte-subst=%u", "--byte-subst=%s"}, "", "",
       subst_refusal("--byte-subst", 's'), 1},
      {"refusal before --help", {"--byte-subst=%c", "--help"}, "", "", subst_refusal("--byte-subst", 'c'), 1},
      {"--w", {"--w", "%d"}, "", "", subst_refusal("--widechar-subst", 'd'), 1},
      {"--widechar-subst=X", {"--widechar-subst=%c"}, "", "", subst_refusal("--widechar-subst", 'c'), 1},
      {"--u", {"--u", "%d"}, "", "", subst_refusal("--unicode-subst", 'd'), 1},
      {"--unicode-subst X", {"--unicode-subst", "%s"}, "", "", subst_refusal("--unicode-subst", 's'), 1},
      {"validated under -c", {"-c", "--unicode-subst=%d"}, "", "", subst_refusal("--unicode-subst", 'd'), 1},
      {"accepted format", {"--unicode-subst=<U+%04X>"}, "abc", "abc", "", 0},
      {"--by takes a format", {"--by", "<%x>"}, "a\xFF", "a<ff>", "", 0},
      {"the second format is used", {"--byte-subst=[%u]", "--byte", "<%x>"}, "a\xFF", "a<ff>", "", 0},
      {"--u takes a format", {"--u", "<%X>", "-t", "ASCII"}, kUtf8E, "<E9>", "", 0},
      {"--widechar-subst= takes a format", {"--widechar-subst=<%x>", "-f", "wchar_t", "-t", "ASCII"},
       std::string("\xE9\0\0\0", 4), "<e9>", "", 0},
      {"no Unicode fallback under -c", {"-c", "--unicode-subst=<%X>", "-t", "ASCII"}, "a" + kUtf8E, "a", "", 1},
      {"no byte fallback under -c", {"-c", "--byte-subst=<%x>"}, "a\xFF" "b", "ab", "", 1},

      // Silent.
      {"not silent", {}, kBad, "a", kBadReport, 1},
      {"-s", {"-s"}, kBad, "a", "", 1},
      {"--s", {"--s"}, kBad, "a", "", 1},
      {"--silent", {"--silent"}, kBad, "a", "", 1},
      {"--silently", {"--silently"}, kBad, "", kUsage, 1},

      // Help and version, acted on at once.
      {"--h", {"--h"}, "", kHelp, "", 0},
      {"--help", {"--help"}, "", kHelp, "", 0},
      {"--helpme", {"--helpme"}, "", "", kUsage, 1},
      {"--help first", {"--help", "--version"}, "", kHelp, "", 0},
      {"--v", {"--v"}, "", version, "", 0},
      {"--version", {"--version"}, "", version, "", 0},
      {"--version first", {"--version", "--help"}, "", version, "", 0},
      {"--versions", {"--versions"}, "", "", kUsage, 1},
      {"--help after a bad option", {"-x", "--help"}, "", "", kUsage, 1},

      // Clusters of short flags.
      {"-c", {"-c"}, "a\xFF" "b", "ab", "", 1},
      {"-cs", {"-cs"}, "a\xFF" "b", "ab", "", 1},
      {"-sc", {"-sc"}, "a\xFF" "b", "ab", "", 1},
      {"-ccs", {"-ccs"}, "a\xFF" "b", "ab", "", 1},
      {"-c -c", {"-c", "-c"}, "a\xFF" "b", "ab", "", 1},
      {"- alone", {"-"}, "", "", kUsage, 1},
      {"-x", {"-x"}, "", "", kUsage, 1},
      {"-cl", {"-cl"}, "", "", kUsage, 1},
      {"-cf", {"-cf", "UTF-8"}, "", "", kUsage, 1},
      {"-st", {"-st", "UTF-8"}, "", "", kUsage, 1},
      {"--x", {"--x"}, "", "", kUsage, 1},
      {"-C", {"-C"}, "", "", kUsage, 1},

      // Operands: options end at the first operand or after "--".
      {"-- then -c", {"--", "-c"}, "", "", "iconv: -c" + missing, 1},
      {"-- then -", {"--", "-"}, "", "", "iconv: -" + missing, 1},
      {"-- then --", {"--", "--"}, "", "", "iconv: --" + missing, 1},
      {"empty operand", {""}, "", "", "iconv: " + missing, 1},
      {"file then options", {"nofile", "-c", "-f", "X"}, "", "",
       "iconv: nofile" + missing + "iconv: -c" + missing + "iconv: -f" + missing + "iconv: X" + missing, 1},
      {"file then -c", {file, "-c"}, "", "first\n", "iconv: -c" + missing, 1},
      {"-- then a file", {"--", file}, "", "first\n", "", 0},
      {"-c -- file", {"-c", "--", file, file}, "", "first\nfirst\n", "", 0},
  };
  run_cases(cases);
}

}  // namespace
}  // namespace cli_test
