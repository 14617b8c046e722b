// SPDX-License-Identifier: MIT
// Installation: "cmake --install" puts the program, its manual page, the compiled catalogues
// and the bash completion in place, under another prefix or below DESTDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

const std::vector<Installed> kInstalled = {
    {"bin/iconv", ""},
    {"share/man/man1/iconv.1", PROJECT_SOURCE_DIR "/doc/iconv.1"},
    {"share/locale/de/LC_MESSAGES/versyn.mo", PROJECT_BINARY_DIR "/locale/de/LC_MESSAGES/versyn.mo"},
    {"share/locale/ja/LC_MESSAGES/versyn.mo", PROJECT_BINARY_DIR "/locale/ja/LC_MESSAGES/versyn.mo"},
    {"share/bash-completion/completions/iconv", PROJECT_SOURCE_DIR "/doc/bash-completion/iconv"},
};

void expect_installed(const std::string& root) {
  for (const auto& f : kInstalled) {
    SCOPED_TRACE(f.file);
    std::string path = root + "/" + f.file;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path << " is missing";
    if (f.source.empty()) continue;
    std::string want = read_file(f.source);
    ASSERT_FALSE(want.empty()) << f.source;
    EXPECT_TRUE(read_file(path) == want) << path << " differs from " << f.source;
  }
  // The installed program runs.
  auto r = run_program(root + "/bin/iconv", {"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("iconv (Omnel versyn ", 0), 0u) << r.out;
}

// One test for both ways, since each run of "cmake --install" rewrites the build tree's
// install manifest.
TEST(Install, UnderAnotherPrefixAndBelowDestdir) {
  {
    SCOPED_TRACE("--prefix");
    TempDir dir;
    auto r = run_program(CMAKE_EXECUTABLE,
                         {"--install", PROJECT_BINARY_DIR, "--prefix", dir.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_installed(dir.path());
  }
  {
    SCOPED_TRACE("DESTDIR");
    TempDir dir;
    std::vector<std::string> env = docs_support::kToolEnv;
    env.push_back("DESTDIR=" + dir.path());
    auto r = run_program(CMAKE_EXECUTABLE, {"--install", PROJECT_BINARY_DIR}, env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_installed(dir.path() + CMAKE_INSTALL_PREFIX_PATH);
  }
}

}  // namespace
