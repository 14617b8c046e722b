// SPDX-License-Identifier: MIT
// Runs build/iconv as a user would: given argv, environment and standard input, collects
// standard output, standard error and the exit status. Shared by the end-to-end tests.
#ifndef TESTS_RUN_ICONV_H
#define TESTS_RUN_ICONV_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace testing_support {

struct RunOptions {
  std::string stdin_data;                           // fed to standard input, then closed
  std::vector<std::string> env{"LC_ALL=C.UTF-8"};   // the whole environment of the child
  std::string argv0 = "iconv";                      // argv[0] as the program sees it
  std::string program = ICONV_BINARY;               // what is executed
  std::string stdout_path;  // when set, standard output goes to this file (e.g. /dev/full)
  bool close_stdout = false;  // run with standard output closed
  std::string stdin_path;     // when set, standard input comes from this file
  std::vector<std::string> prefix;  // run through this command first (e.g. valgrind, prlimit)
  // When set, standard input comes in pieces of this many bytes, each written only once the
  // program has read all of the one before, so that every read of it returns one piece.
  size_t stdin_piece = 0;
};

// ICONV_TEST_PREFIX, when set, holds a command (words separated by blanks) that every run of
// the utility goes through, such as a valgrind invocation; empty when unset. Other programs,
// and runs with standard output closed, are not wrapped.
inline std::vector<std::string> test_prefix() {
  std::vector<std::string> words;
  const char* p = getenv("ICONV_TEST_PREFIX");
  std::istringstream in(p ? p : "");
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A prefix command (valgrind, prlimit) passes the path it runs on as argv[0], while the tests
// need the program to see ARGV0. So it runs a link named ARGV0 to PROGRAM, found through a PATH that
// holds only that link's folder. Returns the folder; made once per pair.
inline std::string argv0_link_dir(const std::string& program, const std::string& argv0) {
  static std::vector<std::pair<std::string, std::string>> made;  // (program + NUL + argv0, dir)
  const std::string key = program + '\0' + argv0;
  for (auto& m : made)
    if (m.first == key) return m.second;
  char tmpl[] = "/tmp/iconv-argv0-XXXXXX";
  if (!mkdtemp(tmpl)) return "";
  std::string dir = tmpl;
  chmod(tmpl, 0755);  // a test may run the program as another user
  if (symlink(program.c_str(), (dir + "/" + argv0).c_str()) != 0) return "";
  made.emplace_back(key, dir);
  return dir;
}

// What a run of the utility executes: the program, or the prefix commands with the program
// after them.
inline Command build_command(const std::vector<std::string>& args, const RunOptions& opt) {
  Command c;
  c.env = opt.env;
  std::vector<std::string> wrap = test_prefix();
#ifdef ICONV_BINARY
  if (opt.program != ICONV_BINARY) wrap.clear();  // only the utility is checked
#endif
  // The checker's own log would take descriptor 1 and receive the program's output.
  if (opt.close_stdout) wrap.clear();
  // Found through our PATH now: the program's environment may hold another one.
  if (!wrap.empty() && wrap[0].find('/') == std::string::npos) {
    const std::string found = find_program(wrap[0]);
    if (!found.empty()) wrap[0] = found;
  }
  std::string target = opt.program;  // how a prefix command names the program
  if ((!opt.prefix.empty() || !wrap.empty()) && opt.argv0 != opt.program) {
    if (!opt.argv0.empty() && opt.argv0.find('/') == std::string::npos &&
        !argv0_link_dir(opt.program, opt.argv0).empty()) {
      c.env.push_back("PATH=" + argv0_link_dir(opt.program, opt.argv0));
      target = opt.argv0;
    } else {
      wrap.clear();  // an argv[0] that names a path: no checker, the program sees it as is
    }
  }
  if (opt.prefix.empty() && wrap.empty()) {
    c.exe = opt.program;
    c.argv.push_back(opt.argv0);
  } else {
    c.argv = opt.prefix;
    c.argv.insert(c.argv.end(), wrap.begin(), wrap.end());
    c.argv.push_back(target);
    c.exe = c.argv[0];
    c.search_path = true;
  }
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  return c;
}

// What a run of the utility executes: the program, or the prefix commands with the program
// after them.
inline RunResult run_iconv(const std::vector<std::string>& args, const RunOptions& opt = {}) {
  Streams io;
  io.stdin_path = opt.stdin_path;
  io.stdout_path = opt.stdout_path;
  io.close_stdout = opt.close_stdout;
  io.stdin_piece = opt.stdin_piece;
  return finish(spawn(build_command(args, opt), io), opt.stdin_data, opt.stdin_piece);
}

// Writes a file in a fresh temporary directory and returns its path.
inline std::string write_temp_file(const std::string& name, const std::string& content) {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/iconv-test-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  std::string path = dir + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f << content;
  return path;
}

}  // namespace testing_support

#endif
