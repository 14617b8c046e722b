// SPDX-License-Identifier: MIT
// set_program_name: the libtool wrapper rule, everything else kept as given, null aborts.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include "progname.h"

namespace {

// The whole of standard error, compared exactly (a plain string would be a regex).
testing::Matcher<const std::string &> exactly(const std::string &text) {
  return testing::Matcher<const std::string &>(text);
}

struct NameCase {
  const char *name;
  // String literals, so they outlive the loop; program_name still points into the last one after
  // the test ends.
  const char *argv0;
  // An empty result is the argument's own terminator: "/a/.libs/" gives offset 9, its full length,
  // so the range check below includes its upper end.
  const char *expected;
};

// The folder part is dropped only when it ends in "/.libs/" right before the last component, and
// only then is one "lt-" removed: "/a/.libs/lt-lt-iconv" becomes "lt-lt-iconv", then "lt-iconv".
TEST(SetProgramName, DerivesTheNameShown) {
  const NameCase cases[] = {
      {"bare name", "iconv", "iconv"},
      {"absolute path kept whole", "/opt/versyn/bin/iconv", "/opt/versyn/bin/iconv"},
      {"relative path kept whole", "bin/iconv", "bin/iconv"},
      {"libtool folder", "/build/src/.libs/iconv", "iconv"},
      {"libtool folder and lt- prefix", "/build/src/.libs/lt-iconv", "iconv"},
      {"relative libtool folder", "src/.libs/lt-iconv", "iconv"},
      {"libtool folder at the very start", "/.libs/lt-iconv", "iconv"},
      {"no slash before .libs", ".libs/lt-iconv", ".libs/lt-iconv"},
      {"lt- outside a libtool folder", "/usr/bin/lt-iconv", "/usr/bin/lt-iconv"},
      {"lt- alone", "lt-iconv", "lt-iconv"},
      {"libtool folder not the last", "/a/.libs/b/iconv", "/a/.libs/b/iconv"},
      {"folder merely ending in .libs", "/a/x.libs/iconv", "/a/x.libs/iconv"},
      {"lt- only once", "/a/.libs/lt-lt-iconv", "lt-iconv"},
      {"nothing after the libtool folder", "/a/.libs/", ""},
      {"nothing after lt-", "/a/.libs/lt-", ""},
      {"trailing slash", "/usr/bin/", "/usr/bin/"},
      {"empty", "", ""},
  };
  for (const NameCase &c : cases) {
    set_program_name(c.argv0);
    // Stops the test on null, before the pointer is used in the range check.
    ASSERT_NE(program_name, nullptr) << c.name;
    EXPECT_STREQ(program_name, c.expected) << c.name;
    // The name points into the argument, never at a copy.
    EXPECT_TRUE(program_name >= c.argv0 && program_name <= c.argv0 + strlen(c.argv0)) << c.name;
  }
}

TEST(SetProgramNameDeathTest, NullArgumentAbortsWithItsText) {
  // The call runs in a child process, so the abort leaves the test binary running. Read as a
  // regex, "[0]" would match a bare "0" and the text would not match itself.
  EXPECT_EXIT(set_program_name(nullptr), testing::KilledBySignal(SIGABRT),
              exactly("A NULL argv[0] was passed through an exec system call.\n"));
}

}  // namespace
