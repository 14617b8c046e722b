// SPDX-License-Identifier: MIT
// check_subst_formatstring: the bound it returns for accepted formats and the message with
// which it refuses the others.
#include <gtest/gtest.h>

#include <string>

#include "progname.h"
#include "subst.h"

namespace {

class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_program_name("test-subst");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

struct SizeCase {
  const char *format;
  size_t expected;
};

TEST_F(FormatTest, ReturnsTheMaximumExpansion) {
  const SizeCase cases[] = {
      {"", 0},
      {"?", 1},
      {"%%u", 2},
      {"[%u]", 23},
      {"%o", 12},
      {"%x", 11},
      {"%X", 11},
      {"<0x%02X>", 15},
      {"<U+%04X>", 15},
      {"%.12u", 25},
      {"%.20x", 22},
      {"%30u", 30},
      {"%5%", 5},
      {"%.u", 21},
      {"%u", 21},
      {"%.o", 12},
      {"%.10o", 12},  // precision below the digit bound changes nothing
      {"%.11o", 12},
      {"%.12o", 13},
      {"%.9x", 11},
      {"%.8x", 11},
      {"%.10u", 21},
      {"%.11u", 23},
      {"%08x", 11},   // '0' is a flag: width 8 is below the bound
      {"%012x", 12},
      {"%#o", 12},
      {"%#x", 11},
      {"% +-#0'u", 21},  // all six flags, repeated flags too
      {"%--++u", 21},
      {"%21u", 21},
      {"%22u", 22},
      {"%.5%", 1},    // precision ignored for '%'
      {"%%%%", 2},
      {"%.3%%u", 22},
      {"%0000000000000000000000000005%", 5},  // leading zeros are flags, not digits
      {"%.0000000000000000000012u", 25},      // leading zeros of a precision do not overflow
      {"\xC3\xA9%u", 23},                     // a non-ASCII literal counts its bytes
      {"%2147483647u", 2147483647},           // the largest width
      {"%.1073741823u", 2147483647},          // the largest precision for 'u'
      {"%.2147483645x", 2147483647},          // ... and for 'x'
      {"%.2147483646o", 2147483647},          // ... and for 'o'
      {"a%2147483646u", 2147483647},          // the largest total
  };
  for (const SizeCase &c : cases)
    EXPECT_EQ(check_subst_formatstring(c.format, "--byte-subst"), c.expected)
        << "format '" << c.format << "'";
}

TEST_F(FormatTest, IsPureAndKeepsNoState) {
  EXPECT_EQ(check_subst_formatstring("%u", "--unicode-subst"), 21u);
  EXPECT_EQ(check_subst_formatstring("%u", "--widechar-subst"), 21u);
  EXPECT_EQ(check_subst_formatstring("%x", "--byte-subst"), 11u);
}

struct RefusalCase {
  const char *format;
  const char *param_name;
  std::string message;  // the whole diagnostic line after "test-subst: "
};

TEST_F(FormatTest, RefusesWithTheMessageThatWinsFirst) {
  const RefusalCase cases[] = {
      {"%u%u", "--byte-subst",
       "--byte-subst argument: The format string consumes more than one argument: 2 arguments."},
      {"%u%x%o", "--unicode-subst",
       "--unicode-subst argument: The format string consumes more than one argument: 3 "
       "arguments."},
      {"%d", "--byte-subst",
       "--byte-subst argument: The character 'd' is not a valid conversion specifier."},
      {"%c", "--widechar-subst",
       "--widechar-subst argument: The character 'c' is not a valid conversion specifier."},
      {"%s", "--byte-subst",
       "--byte-subst argument: The character 's' is not a valid conversion specifier."},
      {"%..u", "--byte-subst",
       "--byte-subst argument: The character '.' is not a valid conversion specifier."},
      {"%5*u", "--byte-subst",
       "--byte-subst argument: The character '*' is not a valid conversion specifier."},
      {"%", "--byte-subst", "--byte-subst argument: The string ends in the middle of a directive."},
      {"abc%", "--unicode-subst",
       "--unicode-subst argument: The string ends in the middle of a directive."},
      {"%5", "--byte-subst",
       "--byte-subst argument: The string ends in the middle of a directive."},
      {"%.", "--byte-subst",
       "--byte-subst argument: The string ends in the middle of a directive."},
      {"%-#", "--byte-subst",
       "--byte-subst argument: The string ends in the middle of a directive."},
      {"%lu", "--byte-subst",
       "--byte-subst argument: A format directive with a size is not allowed here."},
      {"%hhx", "--byte-subst",
       "--byte-subst argument: A format directive with a size is not allowed here."},
      {"%5.3zu", "--byte-subst",
       "--byte-subst argument: A format directive with a size is not allowed here."},
      {"%*u", "--byte-subst",
       "--byte-subst argument: A format directive with a variable width is not allowed here."},
      {"%*lu", "--byte-subst",  // the width is looked at before the size
       "--byte-subst argument: A format directive with a variable width is not allowed here."},
      {"%.*u", "--byte-subst",
       "--byte-subst argument: A format directive with a variable precision is not allowed "
       "here."},
      {"%.*lu", "--byte-subst",
       "--byte-subst argument: A format directive with a variable precision is not allowed "
       "here."},
      {"%\xC3", "--byte-subst",
       "--byte-subst argument: The character that terminates the format directive is not a "
       "valid conversion specifier."},
      {"%\x80", "--byte-subst",
       "--byte-subst argument: The character that terminates the format directive is not a "
       "valid conversion specifier."},
      {"%\x1F", "--byte-subst",
       "--byte-subst argument: The character that terminates the format directive is not a "
       "valid conversion specifier."},
      {"%\x7F", "--byte-subst",
       "--byte-subst argument: The character that terminates the format directive is not a "
       "valid conversion specifier."},
      {"%\n", "--byte-subst",
       "--byte-subst argument: The character that terminates the format directive is not a "
       "valid conversion specifier."},
      {"%~", "--byte-subst",
       "--byte-subst argument: The character '~' is not a valid conversion specifier."},
      // A bad conversion anywhere wins over the count of arguments.
      {"%u%u%d", "--byte-subst",
       "--byte-subst argument: The character 'd' is not a valid conversion specifier."},
      {"%u%u%", "--byte-subst",
       "--byte-subst argument: The string ends in the middle of a directive."},
      // Widths, precisions and totals that sprintf could not honour or the buffers not hold.
      {"%2147483648u", "--byte-subst",
       "--byte-subst argument: The width of a format directive is too large."},
      {"%4294967296u", "--byte-subst",  // would wrap to 0 in 32 bits
       "--byte-subst argument: The width of a format directive is too large."},
      {"%99999999999999999999999%", "--byte-subst",
       "--byte-subst argument: The width of a format directive is too large."},
      {"%4294967296d", "--byte-subst",  // found before the bad conversion character
       "--byte-subst argument: The width of a format directive is too large."},
      {"%.2147483648x", "--byte-subst",
       "--byte-subst argument: The precision of a format directive is too large."},
      {"%.4294967296u", "--byte-subst",
       "--byte-subst argument: The precision of a format directive is too large."},
      {"%.2147483647u", "--byte-subst",  // 2 * P + 1 no longer fits an int
       "--byte-subst argument: The format string's expansion is too large."},
      {"%.1073741824u", "--byte-subst",
       "--byte-subst argument: The format string's expansion is too large."},
      {"%.2147483646x", "--byte-subst",
       "--byte-subst argument: The format string's expansion is too large."},
      {"ab%2147483646u", "--byte-subst",
       "--byte-subst argument: The format string's expansion is too large."},
      {"%2147483647%%2147483647%%2147483647%%2147483647%%2147483647%", "--unicode-subst",
       "--unicode-subst argument: The format string's expansion is too large."},
      // A later bad directive still wins over a total that is too large...
      {"%2147483647u%2147483647%%d", "--byte-subst",
       "--byte-subst argument: The character 'd' is not a valid conversion specifier."},
      // ... and so does the count of arguments.
      {"%2147483647u%2147483647u", "--byte-subst",
       "--byte-subst argument: The format string consumes more than one argument: 2 arguments."},
  };
  for (const RefusalCase &c : cases) {
    // An explicit matcher compares the whole of standard error; a plain string would be a regex.
    EXPECT_EXIT(check_subst_formatstring(c.format, c.param_name), ::testing::ExitedWithCode(1),
                ::testing::Matcher<const std::string &>("test-subst: " + c.message + "\n"))
        << "format '" << c.format << "'";
  }
}

}  // namespace
