// SPDX-License-Identifier: MIT
// The manual page: renders without warnings, and documents every option that the program's
// help lists, with the sections a reader looks for.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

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

// The examples as the page's source gives them, between .EX and .EE.
std::vector<std::vector<std::string>> example_blocks(const std::string& source) {
  std::vector<std::vector<std::string>> blocks;
  bool inside = false;
  size_t start = 0;
  for (size_t nl; (nl = source.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = source.substr(start, nl - start);
    if (line == ".EX") {
      inside = true;
      blocks.emplace_back();
    } else if (line == ".EE") {
      inside = false;
    } else if (inside) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

// Rendered text without the overstriking of bold and underlined letters, split into lines.
std::vector<std::string> plain_lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c == '\b') {
      std::string& l = lines.back();
      while (!l.empty() && (static_cast<unsigned char>(l.back()) & 0xC0) == 0x80) l.pop_back();
      if (!l.empty()) l.pop_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

size_t columns(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// How man renders the page on an 80-column terminal: lines of 78 columns.
struct Renderer {
  const char* name;
  std::string program;
  std::vector<std::string> args;  // the page follows, or standard input
};

std::vector<Renderer> renderers() {
  std::vector<Renderer> r = {
      {"groff", GROFF_EXECUTABLE, {"-man", "-Tutf8", "-P-c", "-P-b", "-P-u", "-rLL=78n"}}};
  if (!std::string(MANDOC_EXECUTABLE).empty())
    r.push_back({"mandoc", MANDOC_EXECUTABLE, {"-Tutf8", "-Owidth=78"}});
  return r;
}

// A reader copies an example from the rendered page and runs it: each must be a single line
// there, within the width of the terminal, or the copy runs two wrong commands.
TEST(ManPage, EveryExampleIsOneLineAtEightyColumns) {
  std::string source = testing_support::read_file(kManPage);
  auto blocks = example_blocks(source);
  ASSERT_FALSE(blocks.empty());
  for (const auto& b : blocks) {
    EXPECT_EQ(b.size(), 1u) << "an example over several lines: " << testing::PrintToString(b);
  }
  for (const auto& r : renderers()) {
    auto page = run_program(r.program, [&] {
      auto a = r.args;
      a.push_back(kManPage);
      return a;
    }());
    ASSERT_EQ(page.status, 0) << r.name << ": " << page.err;
    auto lines = plain_lines(page.out);
    for (const auto& b : blocks) {
      if (b.size() != 1) continue;
      // The example alone, after a marker line, as this renderer writes it.
      auto alone = run_program(r.program, r.args, docs_support::kToolEnv,
                               ".TH X 1\n.SH E\n.EX\nEXAMPLE-FOLLOWS\n" + b[0] + "\n.EE\n");
      ASSERT_EQ(alone.status, 0) << r.name << ": " << alone.err;
      auto alone_lines = plain_lines(alone.out);
      std::string want;
      for (size_t i = 0; i + 1 < alone_lines.size(); ++i) {
        if (trimmed(alone_lines[i]) == "EXAMPLE-FOLLOWS") want = trimmed(alone_lines[i + 1]);
      }
      ASSERT_FALSE(want.empty()) << r.name << ": " << alone.out;
      bool found = false;
      for (const auto& l : lines) {
        if (trimmed(l) != want) continue;
        found = true;
        EXPECT_LE(columns(l), 78u) << r.name << ": wider than the page at 80 columns:\n" << l;
      }
      EXPECT_TRUE(found) << r.name << ": not one line of the page: " << want;
    }
  }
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
