// SPDX-License-Identifier: MIT
// Several inputs, unreadable inputs, an unwritable standard output, and how -c and -s change
// what happens at a problem.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli_cases.h"

namespace cli_test {
namespace {

using testing_support::write_temp_file;

std::string make_dir(const std::string& name) {
  std::string dir = write_temp_file(name, "");
  std::remove(dir.c_str());
  mkdir(dir.c_str(), 0755);
  return dir;
}

TEST(Inputs, FilesInTurnWithOneMissing) {
  std::string one = write_temp_file("one.txt", "one\n");
  std::string three = write_temp_file("three.txt", "three\n");
  std::string missing = one + ".missing";
  run_cases({
      {"second missing", {one, missing, three}, "", "one\nthree\n",
       "iconv: " + missing + ": No such file or directory\n", 1},
      {"all present", {one, three, one}, "", "one\nthree\none\n", "", 0},
      {"silent does not hide it", {"-s", one, missing, three}, "", "one\nthree\n",
       "iconv: " + missing + ": No such file or directory\n", 1},
  });
}

// fopen succeeds on a directory and the read fails with EISDIR.
TEST(Inputs, DirectoryIsAReadError) {
  std::string dir = make_dir("dir-input");
  std::string one = write_temp_file("around-dir.txt", "one\n");
  const std::string report = "iconv: " + dir + ": I/O error: Is a directory\n";
  run_cases({
      {"alone", {dir}, "", "", report, 1},
      {"silent", {"-s", dir}, "", "", report, 1},
      {"between files", {one, dir, one}, "", "one\none\n", report, 1},
      {"under -c", {"-c", dir}, "", "", report, 1},
  });
}

TEST(Inputs, UnwritableStandardOutput) {
  const std::string io = "iconv: I/O error\n";
  RunOptions full;
  full.stdout_path = "/dev/full";
  run_cases(
      {
          {"small conversion", {}, "abc\n", "", io, 1},
          {"large conversion", {}, std::string(100000, 'x'), "", io, 1},
          {"list", {"-l"}, "", "", io, 1},
          {"report too", {}, "a\xFF", "", "\niconv: (stdin):1:1: cannot convert\n" + io, 1},
      },
      full);
  RunOptions closed;
  closed.close_stdout = true;
  run_cases(
      {
          {"closed, conversion", {}, "abc\n", "", io, 1},
          {"closed, nothing to write", {}, "", "", io, 1},
          {"closed, list", {"-l"}, "", "", io, 1},
      },
      closed);
}

TEST(Inputs, DiscardAndSilent) {
  const std::string in = "a\xFF" "b\n";
  const std::string unconvertible = "x\xC3\xA9y\n";  // é has no ASCII form
  run_cases({
      {"neither", {}, in, "a", "\niconv: (stdin):1:1: cannot convert\n", 1},
      {"-c", {"-c"}, in, "ab\n", "", 1},
      {"-s", {"-s"}, in, "a", "", 1},
      {"-c -s", {"-c", "-s"}, in, "ab\n", "", 1},
      {"-cs", {"-cs"}, in, "ab\n", "", 1},
      {"clean input under -c", {"-c"}, "ab\n", "ab\n", "", 0},
      {"clean input under -s", {"-s"}, "ab\n", "ab\n", "", 0},
      {"several bad bytes under -c", {"-c"}, "\xFF" "a\xFE\xFD" "b\xC3\x28", "a" "b(", "", 1},
      {"unencodable under -t ASCII", {"-t", "ASCII"}, unconvertible, "x",
       "\niconv: (stdin):1:1: cannot convert\n", 1},
      {"unencodable under -c", {"-c", "-t", "ASCII"}, unconvertible, "xy\n", "", 1},
      {"unencodable under -s", {"-s", "-t", "ASCII"}, unconvertible, "x", "", 1},
  });
}

// One converter serves every input: each starts from a reset state, and discarding, once
// switched on, stays on for the rest of the run.
TEST(Inputs, OneConverterForAllInputs) {
  std::string bad = write_temp_file("bad.txt", "p\xFFq\n");
  std::string good = write_temp_file("good.txt", "ok\n");
  std::string empty = write_temp_file("empty.txt", "");
  std::string cut = write_temp_file("cut.txt", "r\xE2\x82");
  run_cases({
      {"bad then good", {bad, good}, "", "p" "ok\n",
       "\niconv: " + bad + ":1:1: cannot convert\n", 1},
      {"good then bad", {good, bad}, "", "ok\np",
       "\niconv: " + bad + ":1:1: cannot convert\n", 1},
      {"cut then good", {cut, good}, "", "r" "ok\n",
       "\niconv: " + cut + ":1:1: incomplete character or shift sequence\n", 1},
      {"-c, bad twice", {"-c", bad, good, bad}, "", "pq\nok\npq\n", "", 1},
      {"-c, good then bad", {"-c", good, bad}, "", "ok\npq\n", "", 1},
      // The output is one stream: a second byte-order mark would read as U+FEFF text.
      {"UTF-16 output has one BOM", {"-t", "UTF-16", good, good}, "",
       std::string("\xFE\xFF\0o\0k\0\n\0o\0k\0\n", 14), "", 0},
      {"UTF-16 BOM comes with the first output", {"-t", "UTF-16", empty, good, good}, "",
       std::string("\xFE\xFF\0o\0k\0\n\0o\0k\0\n", 14), "", 0},
  });
}

// X-JISAUTODETECT reads each input in the encoding its bytes show; nothing is written in it.
TEST(Inputs, JapaneseDetectedForEachInput) {
  std::string euc = write_temp_file("euc.txt", "EUC \xC6\xFC\xCB\xDC\n");      // 日本
  std::string sjis = write_temp_file("sjis.txt", "SJIS \x93\xFA\x96\x7B\n");   // 日本
  std::string jis = write_temp_file("jis.txt", "JIS \x1B$BF|K\\\x1B(B\n");    // 日本
  run_cases({
      {"three encodings in one run", {"-f", "x-JISAutoDetect", "-t", "UTF-8", euc, sjis, jis},
       "", "EUC \xE6\x97\xA5\xE6\x9C\xAC\nSJIS \xE6\x97\xA5\xE6\x9C\xAC\n"
       "JIS \xE6\x97\xA5\xE6\x9C\xAC\n", "", 0},
      {"not written", {"-f", "UTF-8", "-t", "X-JISAUTODETECT"}, "a", "",
       "iconv: conversion to X-JISAUTODETECT unsupported\n"
       "iconv: try 'iconv -l' to get the list of supported encodings\n", 1},
  });
}

// UTF-8 with a signature, as spreadsheets write and want it: one signature before the whole
// output, and one dropped at the start of each input (a file written so starts with its own).
TEST(Inputs, Utf8SignatureOnceOutAndOncePerInputIn) {
  std::string good = write_temp_file("good.txt", "ok\n");
  std::string empty = write_temp_file("empty.txt", "");
  std::string signed_ = write_temp_file("signed.csv", "\xEF\xBB\xBF" "a;b\n");
  std::string twice = write_temp_file("twice.csv", "\xEF\xBB\xBF\xEF\xBB\xBF" "c\n");
  std::string bad = write_temp_file("bad.csv", "\xEF\xBB\xBF" "x\xFF\n");
  run_cases({
      {"written once for all inputs", {"-t", "UTF-8-SIG", empty, good, good}, "",
       "\xEF\xBB\xBF" "ok\nok\n", "", 0},
      {"Python's spelling", {"-t", "utf_8_sig", good}, "", "\xEF\xBB\xBF" "ok\n", "", 0},
      {"no input, no signature", {"-t", "UTF-8-BOM", empty}, "", "", "", 0},
      {"dropped from each input", {"-f", "UTF-8-SIG", signed_, good, signed_}, "",
       "a;b\nok\na;b\n", "", 0},
      {"a second one is text", {"-f", "UTF-8-SIG", twice}, "", "\xEF\xBB\xBF" "c\n", "", 0},
      {"signed to signed keeps one", {"-f", "UTF-8-SIG", "-t", "UTF-8-SIG", signed_, signed_},
       "", "\xEF\xBB\xBF" "a;b\na;b\n", "", 0},
      {"position after the signature", {"-f", "UTF-8-SIG", "-t", "UTF-16LE", bad}, "",
       std::string("x\0", 2), "\niconv: " + bad + ":1:1: cannot convert\n", 1},
      {"a cut signature is a cut character", {"-f", "UTF-8-SIG"}, "\xEF\xBB", "",
       "iconv: (stdin):1:0: incomplete character or shift sequence\n", 1},
  });
}

}  // namespace
}  // namespace cli_test

namespace cli_test {
namespace {

using testing_support::write_temp_file;

// An input abandoned in the middle of a stateful output returns the output to its initial
// state first, so that what follows (substitutions, the next input) is read as ASCII again.
TEST(Inputs, AbandonedInputLeavesTheShiftState) {
  const std::string kanji = "\xE6\x97\xA5";  // U+65E5, ESC $ B 0x46 0x7C in ISO-2022-JP
  const std::string jis = "\x1B$BF|";
  const std::string ascii = "\x1B(B";
  std::string cut = write_temp_file("shift-cut.txt", kanji + "\xE6");
  std::string bad = write_temp_file("shift-bad.txt", kanji + "\xFF" "x");
  std::string good = write_temp_file("shift-good.txt", "ok\n");
  run_cases({
      {"incomplete at the end", {"-f", "UTF-8", "-t", "ISO-2022-JP", cut}, "", jis + ascii,
       "\niconv: " + cut + ":1:2: incomplete character or shift sequence\n", 1},
      {"byte substitution after it",
       {"-f", "UTF-8", "-t", "ISO-2022-JP", "--byte-subst=<%02X>", cut}, "",
       jis + ascii + "<E6>",
       "\niconv: " + cut + ":1:2: incomplete character or shift sequence\n", 1},
      {"invalid byte, then the next input", {"-f", "UTF-8", "-t", "ISO-2022-JP", bad, good},
       "", jis + ascii + "ok\n", "\niconv: " + bad + ":1:2: cannot convert\n", 1},
      {"stateless output is unchanged", {"-f", "UTF-8", "-t", "UTF-16LE", bad}, "",
       std::string("\xE5\x65", 2), "\niconv: " + bad + ":1:2: cannot convert\n", 1},
  });
}

}  // namespace
}  // namespace cli_test
