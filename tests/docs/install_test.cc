// SPDX-License-Identifier: MIT
// Installation: "cmake --install" puts the program, its manual page, the compiled catalogues,
// the bash completion and the licence in place, under another prefix or below DESTDIR, under
// the configured name and folders; the uninstall target takes them away again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "docs_support.h"

namespace {

using docs_support::run_program;
using docs_support::TempDir;
using testing_support::read_file;

struct Installed {
  std::string file;    // below the prefix
  std::string source;  // what it must be a copy of; empty for the program, whose run-time
                       // search path the installation may rewrite
};

const std::string kName = PROGRAM_NAME;
// Where this build installs the catalogues: relative to the prefix when LOCALEDIR lies below
// it, else LOCALEDIR itself.
const std::string kLocaleDestination = LOCALE_DESTINATION;

const std::vector<Installed> kInstalled = {
    {BINDIR "/" + kName, ""},
    {MANDIR "/man1/" + kName + ".1", MAN_PAGE},
    {DATADIR "/bash-completion/completions/" + kName, COMPLETION_SCRIPT},
    {DOCDIR "/LICENSE", PROJECT_SOURCE_DIR "/LICENSE"},
};

const std::vector<Installed> kCatalogues = {
    {"de/LC_MESSAGES/versyn.mo", PROJECT_BINARY_DIR "/locale/de/LC_MESSAGES/versyn.mo"},
    {"ja/LC_MESSAGES/versyn.mo", PROJECT_BINARY_DIR "/locale/ja/LC_MESSAGES/versyn.mo"},
};

// ROOT is the prefix the files went to; DESTDIR, when set, is the staging folder in front of
// every absolute destination.
void expect_installed(const std::string& root, const std::string& destdir = "") {
  std::vector<Installed> files;  // full paths this time
  for (const auto& f : kInstalled) files.push_back({root + "/" + f.file, f.source});
  const std::string locale_dir = kLocaleDestination[0] == '/' ? destdir + kLocaleDestination
                                                              : root + "/" + kLocaleDestination;
  for (const auto& c : kCatalogues) files.push_back({locale_dir + "/" + c.file, c.source});
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const std::string& path = f.file;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path << " is missing";
    if (f.source.empty()) continue;
    std::string want = read_file(f.source);
    ASSERT_FALSE(want.empty()) << f.source;
    EXPECT_TRUE(read_file(path) == want) << path << " differs from " << f.source;
  }
  // The installed program runs.
  auto r = run_program(root + "/" BINDIR "/" + kName, {"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("iconv (Omnel versyn ", 0), 0u) << r.out;
}

// Every file that the manifest of the last installation names is below ROOT and exists.
std::vector<std::string> manifest(const std::string& root) {
  std::vector<std::string> files;
  std::string text = read_file(PROJECT_BINARY_DIR "/install_manifest.txt");
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    files.push_back(text.substr(start, nl - start));
  if (start < text.size()) files.push_back(text.substr(start));
  for (const auto& f : files) EXPECT_EQ(f.rfind(root + "/", 0), 0u) << f;
  return files;
}

// One test for both ways, since each run of "cmake --install" rewrites the build tree's
// install manifest.
TEST(Install, UnderAnotherPrefixAndBelowDestdir) {
  // A LOCALEDIR outside the prefix is an absolute destination, which only DESTDIR moves: the
  // install under another prefix would write there for real.
  if (kLocaleDestination[0] != '/') {
    SCOPED_TRACE("--prefix");
    TempDir dir;
    auto r = run_program(CMAKE_EXECUTABLE,
                         {"--install", PROJECT_BINARY_DIR, "--prefix", dir.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    {
      expect_installed(dir.path());
      // The manifest names what was installed (the library's files too), and the uninstall
      // target removes all of it.
      std::vector<std::string> files = manifest(dir.path());
      std::set<std::string> listed(files.begin(), files.end());
      for (const auto& f : kInstalled)
        EXPECT_EQ(listed.count(dir.path() + "/" + f.file), 1u) << f.file << " is not listed";
      for (const auto& c : kCatalogues)
        EXPECT_EQ(listed.count(dir.path() + "/" + kLocaleDestination + "/" + c.file), 1u)
            << c.file << " is not listed";
      // What the uninstall target runs; the target itself would first check the build system,
      // which other tests are using.
      r = run_program(CMAKE_EXECUTABLE, {"-P", PROJECT_BINARY_DIR "/uninstall.cmake"});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      struct stat st;
      for (const auto& f : files) EXPECT_NE(stat(f.c_str(), &st), 0) << f << " is still there";
    }
  }
  {
    SCOPED_TRACE("DESTDIR");
    TempDir dir;
    std::vector<std::string> env = docs_support::kToolEnv;
    env.push_back("DESTDIR=" + dir.path());
    auto r = run_program(CMAKE_EXECUTABLE, {"--install", PROJECT_BINARY_DIR}, env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_installed(dir.path() + CMAKE_INSTALL_PREFIX_PATH, dir.path());
  }
}

}  // namespace
