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

const char kManPage[] = PROJECT_SOURCE_DIR "/doc/iconv.1";

TEST(ManPage, RendersWithoutWarnings) {
  auto r = run_program(GROFF_EXECUTABLE, {"-man", "-ww", "-Tutf8", "-z", kManPage});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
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
  // -f, --from-code, -t, --to-code, -c, the three substitutions, -s, --silent, -l, --list,
  // --help and --version.
  EXPECT_EQ(options.size(), 14u);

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
      // How names match, and the web labels that keep their standard's meaning.
      "ENCODING NAMES", "iso88591", "ks_c_5601-1987", "not windows-1252", "not GBK",
  };
  for (const char* w : wanted) EXPECT_NE(page.find(w), std::string::npos) << w;
}

}  // namespace
