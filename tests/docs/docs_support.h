// SPDX-License-Identifier: MIT
// Helpers shared by the tests of the documentation, catalogues, completion and installation.
#ifndef TESTS_DOCS_DOCS_SUPPORT_H
#define TESTS_DOCS_DOCS_SUPPORT_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_iconv.h"

namespace docs_support {

using testing_support::RunOptions;
using testing_support::RunResult;

inline const std::vector<std::string> kToolEnv = {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};

// Runs PROGRAM with ARGS (argv[0] is PROGRAM itself) in ENV.
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env = kToolEnv,
                             const std::string& stdin_data = "") {
  RunOptions opt;
  opt.program = program;
  opt.argv0 = program;
  opt.env = env;
  opt.stdin_data = stdin_data;
  return testing_support::run_iconv(args, opt);
}

// A fresh directory under /tmp, removed when the object goes.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/versyn-docs-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace docs_support

#endif
