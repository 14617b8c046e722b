// SPDX-License-Identifier: MIT
// The manual page: renders without warnings, and documents every option that the program's
// help lists, with the sections a reader looks for.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "docs_support.h"

namespace {

using docs_support::run_program;

// The page as the build filled it in for the installed name and paths.
const char kManPage[] = MAN_PAGE;

TEST(ManPage, RendersWithoutWarnings) {
  auto r = run_program(GROFF_EXECUTABLE, {"-man", "-ww", "-Tutf8", "-z", kManPage});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// mandoc's checks are stricter than groff's: the date format, empty blocks, long lines.
TEST(ManPage, LintsClean) {
  if (std::string(MANDOC_EXECUTABLE).empty()) GTEST_SKIP() << "mandoc is not installed";
  auto r = run_program(MANDOC_EXECUTABLE, {"-Tlint", kManPage});
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The page as plain text, without overstriking or hyphenation at line ends.
std::string rendered() {
  auto r = run_program(GROFF_EXECUTABLE,
                       {"-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-rHY=0", kManPage});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST(ManPage, DocumentsEveryOptionOfTheHelp) {
  testing_support::RunOptions opt;
  auto help = testing_support::run_iconv({"--help"}, opt);
  ASSERT_EQ(help.status, 0);

  // Every "-x" and "--name" that begins a help row.
  std::set<std::string> options;
  std::regex option_re("(^|[ ,])(--?[a-z][a-z-]*)");
  size_t start = 0;
  for (size_t nl; (nl = help.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = help.out.substr(start, nl - start);
    if (line.compare(0, 3, "  -") != 0) continue;
    std::string head = line.substr(0, 30);
    for (std::sregex_iterator it(head.begin(), head.end(), option_re), end; it != end; ++it)
      options.insert((*it)[2]);
  }
  // -f, --from-code, -t, --to-code, -o, --output, -c, the three substitutions, -s, --silent,
  // -l, --list, --help and --version.
  EXPECT_EQ(options.size(), 16u);

  std::string page = rendered();
  for (const auto& o : options) EXPECT_NE(page.find(o), std::string::npos) << o;
}

TEST(ManPage, HasTheSectionsAndTopicsReadersLookFor) {
  std::string page = rendered();
  const char* wanted[] = {
      "SYNOPSIS", "OPTIONS", "SUBSTITUTION FORMATS", "POSITIONS", "EXIT STATUS", "ENVIRONMENT",
      "EXAMPLES",
      // The environment variables that decide the encoding and the language.
      "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE",
      // Suffixes of the target encoding.
      "//TRANSLIT", "//IGNORE",
      // The common tasks.
      "iconv -l", "iconv -c -f UTF-8 -t ASCII", "--byte-subst='<0x%02X>'",
      // How columns are counted.
      "tab", "two", "combining",
      // What the list leaves out.
      "neither char nor wchar_t",
      "SEE ALSO", "uconv(1)", "locale(1)", "charsets(7)",
      // How names match, and the web labels that keep their standard's meaning.
      "ENCODING NAMES", "iso88591", "ks_c_5601-1987", "not windows-1252", "not GBK",
  };
  for (const char* w : wanted) EXPECT_NE(page.find(w), std::string::npos) << w;
}

// The page speaks of the program by its installed name, and its FILES section names the
// folder that this build's program reads its catalogues from.
TEST(ManPage, FollowsTheConfiguredNameAndPaths) {
  const std::string name = PROGRAM_NAME;
  std::string page = rendered();
  std::string upper;
  for (char c : name) upper += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(page.rfind(upper + "(1)", 0), 0u) << page.substr(0, 80);
  EXPECT_NE(page.find("       " + name + " - convert text"), std::string::npos);
  EXPECT_NE(page.find(name + " -l"), std::string::npos);
  EXPECT_NE(page.find(std::string(LOCALEDIR_PATH) + "/*/LC_MESSAGES/versyn.mo"), std::string::npos);
  // No placeholder is left unfilled, nor a path of another build.
  std::string source = testing_support::read_file(kManPage);
  EXPECT_EQ(source.find("@VERSYN"), std::string::npos);
  EXPECT_EQ(source.find("@LOCALEDIR"), std::string::npos);
  if (std::string(LOCALEDIR_PATH) != "/usr/local/share/locale") {
    EXPECT_EQ(page.find("/usr/local/share/locale"), std::string::npos);
  }
}

}  // namespace
