// SPDX-License-Identifier: MIT
// Shared pieces of the end-to-end tests of the utility: a case table row, the runner that
// compares one row, and the texts the utility prints verbatim.
#ifndef TESTS_CLI_CLI_CASES_H
#define TESTS_CLI_CLI_CASES_H

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "run_iconv.h"

namespace cli_test {

using testing_support::run_iconv;
using testing_support::RunOptions;
using testing_support::RunResult;

// The utility may stop reading its input early (an abandoned input, a failed write); feeding
// it must then fail with EPIPE rather than kill the test.
inline const bool kSigpipeIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::string in;   // standard input
  std::string out;  // expected standard output, byte for byte
  std::string err;  // expected standard error
  int status;
};

// Runs every row with the given options (standard input taken from the row) and compares
// stdout bytes, stderr text and the exit status exactly.
inline void run_cases(const std::vector<Case>& cases, RunOptions opt = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opt.stdin_data = c.in;
    RunResult r = run_iconv(c.args, opt);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

// Standard output and standard error in one stream, in the order they were written, with
// argv[0] still "iconv".
inline RunOptions merged_output() {
  RunOptions opt;
  opt.prefix = {"bash", "-c", "exec -a iconv \"$0\" \"$@\" 2>&1"};
  return opt;
}

inline std::string repeat(const std::string& s, size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

inline const std::string kUsage =
    "Usage: " PROGRAM_NAME " [-c] [-s] [-f fromcode] [-t tocode] [file ...]\n"
    "or:    " PROGRAM_NAME " -l\n"
    "Try `iconv --help' for more information.\n";

// The help as invoked under the name NAME.
inline std::string help_text(const std::string& name) {
  return "Usage: " + name +
         " [OPTION...] [-f ENCODING] [-t ENCODING] [INPUTFILE...]\n"
         "or:    " + name + " -l\n"
         "\n"
         "Converts text from one encoding to another encoding.\n"
         "\n"
         "Options controlling the input and output format:\n"
         "  -f ENCODING, --from-code=ENCODING\n"
         "                              the encoding of the input\n"
         "  -t ENCODING, --to-code=ENCODING\n"
         "                              the encoding of the output\n"
         "  -o FILE, --output=FILE      write the output to FILE, replaced when done\n"
         "\n"
         "Options controlling conversion problems:\n"
         "  -c                          discard unconvertible characters\n"
         "  --unicode-subst=FORMATSTRING\n"
         "                              substitution for unconvertible Unicode characters\n"
         "  --byte-subst=FORMATSTRING   substitution for unconvertible bytes\n"
         "  --widechar-subst=FORMATSTRING\n"
         "                              substitution for unconvertible wide characters\n"
         "\n"
         "Options controlling error output:\n"
         "  -s, --silent                suppress error messages about conversion problems\n"
         "\n"
         "Informative output:\n"
         "  -l, --list                  list the supported encodings\n"
         "  --help                      display this help and exit\n"
         "  --version                   output version information and exit\n"
         "\n"
         "Report bugs to <bug-versyn@omnel.example>.\n";
}

inline const std::string kHelp = help_text("iconv");

}  // namespace cli_test

#endif
