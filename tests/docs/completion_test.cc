// SPDX-License-Identifier: MIT
// The bash completion: sourced into bash, it completes options, and encoding names after -f
// and -t from what "iconv -l" prints, in the forms bash hands to it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "docs_support.h"

namespace {

using docs_support::run_program;
using docs_support::TempDir;

// The script as the build filled it in for the installed name.
const char kScript[] = COMPLETION_SCRIPT;

// Completes the last of WORDS (WORDS[0] is the command) with PATH as the only search path,
// and returns the candidates, one per line.
std::string complete(const std::vector<std::string>& words, const std::string& path,
                     const std::string& cwd = "/") {
  std::string script = "cd '" + cwd + "' || exit 9\nsource '" + std::string(kScript) +
                       "' || exit 9\nCOMP_WORDS=(";
  for (const auto& w : words) {
    std::string q = w;
    for (size_t p = 0; (p = q.find('\'', p)) != std::string::npos; p += 4) q.replace(p, 1, "'\\''");
    script += "'" + q + "' ";
  }
  script += ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
            "_versyn_iconv \"${COMP_WORDS[0]}\" \"${COMP_WORDS[COMP_CWORD]}\" "
            "\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  auto r = run_program(BASH_EXECUTABLE, {"--norc", "--noprofile", "-c", script},
                       {"LC_ALL=C.UTF-8", "PATH=" + path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // printf with an empty array still prints one empty line.
  return r.out == "\n" ? "" : r.out;
}

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in for the program that lists a few encodings the way "iconv -l" does.
    fake_ = dir_.path() + "/iconv";
    std::ofstream f(fake_);
    f << "#!/bin/sh\n"
         "[ \"$1\" = -l ] || exit 1\n"
         "echo 'UTF-8 UTF8'\n"
         "echo 'UTF-16 UTF16'\n"
         "echo 'ISO-8859-1 LATIN1 L1'\n"
         "echo 'SHIFT_JIS SJIS'\n";
    f.close();
    chmod(fake_.c_str(), 0755);
    files_ = dir_.path() + "/files";
    mkdir(files_.c_str(), 0755);
    std::ofstream(files_ + "/notes.txt") << "x";
    std::ofstream(files_ + "/-odd name.txt") << "x";
  }
  TempDir dir_;
  std::string fake_, files_;
};

TEST_F(Completion, CompletesOptionsEncodingsAndFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string expected;
  } cases[] = {
      {"long option prefix", {"iconv", "--fr"}, "--from-code=\n"},
      {"several long options", {"iconv", "--s"}, "--silent\n"},
      {"options after other options", {"iconv", "-c", "-s", "--ver"}, "--version\n"},
      {"encoding after -f", {"iconv", "-f", "UTF"}, "UTF-8\nUTF8\nUTF-16\nUTF16\n"},
      {"encoding prefix in lower case", {"iconv", "-t", "lat"}, "LATIN1\n"},
      {"encoding after an abbreviation", {"iconv", "--fro", "S"}, "SHIFT_JIS\nSJIS\n"},
      {"every encoding for an empty word", {"iconv", "-t", ""},
       "UTF-8\nUTF8\nUTF-16\nUTF16\nISO-8859-1\nLATIN1\nL1\nSHIFT_JIS\nSJIS\n"},
      {"attached value split at '='", {"iconv", "--to-code", "=", "UTF-1"}, "UTF-16\n"},
      {"attached value right after '='", {"iconv", "--from-code", "="},
       "UTF-8\nUTF8\nUTF-16\nUTF16\nISO-8859-1\nLATIN1\nL1\nSHIFT_JIS\nSJIS\n"},
      {"attached value in one word", {"iconv", "--from-code=iso"}, "--from-code=ISO-8859-1\n"},
      {"suffixes on the target", {"iconv", "-t", "ASCII//"},
       "ASCII//TRANSLIT\nASCII//IGNORE\nASCII//TRANSLIT//IGNORE\n"},
      {"suffix prefix", {"iconv", "-t", "ascii//i"}, "ascii//IGNORE\n"},
      {"no suffixes on the source", {"iconv", "-f", "ASCII//"}, ""},
      {"-t as the value of -f", {"iconv", "-f", "-t", "-c"}, "-c\n"},
      {"no completion of a format", {"iconv", "--byte-subst", "<"}, ""},
      {"a file name", {"iconv", "no"}, "notes.txt\n"},
      {"only files after a file", {"iconv", "notes.txt", "--h"}, ""},
      {"only files after --", {"iconv", "--", "-o"}, "-odd name.txt\n"},
      {"a file after -o", {"iconv", "-o", "no"}, "notes.txt\n"},
      {"a file after an abbreviation of --output", {"iconv", "--ou", "no"}, "notes.txt\n"},
      {"a file after --output=, split at '='", {"iconv", "--output", "=", "no"}, "notes.txt\n"},
      {"a file after --output= in one word", {"iconv", "--output=no"}, "--output=notes.txt\n"},
      {"-o takes the next word, options go on", {"iconv", "-o", "-c", "--s"}, "--silent\n"},
      {"--output among the long options", {"iconv", "--o"}, "--output=\n"},
      {"nothing after -l", {"iconv", "-l", ""}, ""},
      {"nothing after -l, not even options", {"iconv", "-l", "-"}, ""},
      {"nothing after --list", {"iconv", "--list", "no"}, ""},
      {"nothing after --li", {"iconv", "--li", ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(complete(c.words, dir_.path(), files_), c.expected);
  }
}

TEST_F(Completion, AsksTheProgramBeingCompleted) {
  // Completing a command typed with its path runs that program's list, here the built one.
  std::string out = complete({ICONV_BINARY, "-f", "UTF-1"}, dir_.path());
  EXPECT_NE(out.find("UTF-16\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("UTF-8\n"), std::string::npos) << out;
}

TEST(CompletionScript, RegistersForTheInstalledName) {
  const std::string name = PROGRAM_NAME;
  auto r = run_program(BASH_EXECUTABLE, {"--norc", "--noprofile", "-c",
                                         "source '" + std::string(kScript) + "' && complete -p " + name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "complete -o filenames -F _versyn_iconv " + name + "\n");
}

}  // namespace
