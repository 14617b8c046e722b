// SPDX-License-Identifier: MIT
// Help, short usage, version and the encoding list: exact texts, where they go, and the name
// the program gives itself.
#include <sstream>
#include <string>
#include <vector>

#include "cli_cases.h"

namespace cli_test {
namespace {

TEST(Informative, HelpAndUsageGoWhereTheyBelong) {
  run_cases({
      {"help on stdout", {"--help"}, "", kHelp, "", 0},
      {"usage on stderr", {"--bogus"}, "", "", kUsage, 1},
  });
}

// Option descriptions start in column 30; an option text too long for that stands alone
// and its description follows on a line indented by 30 spaces.
TEST(Informative, HelpOptionRowsLineUpAtColumn30) {
  RunResult r = run_iconv({"--help"});
  std::istringstream lines(r.out);
  std::string l;
  int option_rows = 0;
  bool want_continuation = false;
  while (std::getline(lines, l)) {
    SCOPED_TRACE(l);
    if (want_continuation) {
      ASSERT_GT(l.size(), 30u);
      EXPECT_EQ(l.substr(0, 30), std::string(30, ' '));
      EXPECT_NE(l[30], ' ');
      want_continuation = false;
      continue;
    }
    if (l.rfind("  -", 0) != 0) continue;
    ++option_rows;
    size_t end = l.find("  ", 2);  // two blanks end the option text
    if (end == std::string::npos) {
      EXPECT_GT(l.size() + 1, 30u);  // it would not leave a blank before column 30
      want_continuation = true;
    } else {
      ASSERT_GT(l.size(), 30u);
      EXPECT_LT(end, 30u);
      EXPECT_EQ(l.find_first_not_of(' ', end), 30u);
    }
  }
  EXPECT_FALSE(want_continuation);
  EXPECT_EQ(option_rows, 11);
}

TEST(Informative, ProgramNameAsInvoked) {
  struct NameCase {
    std::string argv0;
    std::string shown;  // the name in diagnostics and in the help
  };
  const std::vector<NameCase> names = {
      {"iconv", "iconv"},
      {"/opt/versyn/bin/iconv", "/opt/versyn/bin/iconv"},
      {"bin/iconv", "bin/iconv"},
      {"/build/.libs/iconv", "iconv"},
      {"/build/.libs/lt-iconv", "iconv"},
  };
  for (const NameCase& n : names) {
    SCOPED_TRACE(n.argv0);
    RunOptions opt;
    opt.argv0 = n.argv0;
    // The short usage names the utility by its installed name in its first two lines,
    // whatever it is called.
    RunResult r = run_iconv({"-x"}, opt);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Usage: " PROGRAM_NAME " [-c] [-s] [-f fromcode] [-t tocode] [file ...]\n"
              "or:    " PROGRAM_NAME " -l\n"
              "Try `" + n.shown + " --help' for more information.\n");
    EXPECT_EQ(r.status, 1);

    r = run_iconv({"--help"}, opt);
    EXPECT_EQ(r.out, help_text(n.shown));
    EXPECT_EQ(r.status, 0);

    r = run_iconv({"-t", "NO-SUCH-CODE"}, opt);
    EXPECT_EQ(r.err, n.shown + ": conversion to NO-SUCH-CODE unsupported\n" + n.shown +
                         ": try '" + n.shown + " -l' to get the list of supported encodings\n");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(Informative, ListHasOneLinePerEncoding) {
  RunResult r = run_iconv({"-l"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  std::istringstream lines(r.out);
  std::string l;
  bool utf8 = false;
  while (std::getline(lines, l)) {
    SCOPED_TRACE(l);
    ASSERT_FALSE(l.empty());
    EXPECT_NE(l.front(), ' ');
    EXPECT_NE(l.back(), ' ');
    EXPECT_EQ(l.find("  "), std::string::npos);
    if (l.rfind("UTF-8", 0) == 0) utf8 = true;
  }
  EXPECT_TRUE(utf8);
}

}  // namespace
}  // namespace cli_test
