// SPDX-License-Identifier: MIT
// -o FILE when the run is cut short: a signal during the conversion leaves FILE as it was and
// removes the new file beside it; a signal ignored from the start (nohup) stays ignored.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "child.h"
#include "run_iconv.h"

namespace {

using testing_support::names_in;

// Makes F hold "old\n", runs the program with -o F on standard input that stays open, waits
// until the new file beside F appears, sends SIG and closes standard input. Returns the exit
// status. The program inherits DISPOSITION for SIG.
int run_and_signal(const std::string& dir, const std::string& f, int sig,
                   void (*disposition)(int)) {
  FILE* out = fopen(f.c_str(), "w");
  EXPECT_NE(out, nullptr);
  if (!out) return -1;
  fputs("old\n", out);
  fclose(out);
  // A test run in the background by a shell starts with SIGINT and SIGQUIT ignored.
  void (*saved)(int) = signal(sig, disposition);
  faults::Child child({"-f", "UTF-8", "-t", "UTF-16LE", "-o", f});
  signal(sig, saved);
  EXPECT_TRUE(child.write_stdin("some text\n"));
  // The new file appears once the program has set up its output.
  bool seen = false;
  for (int k = 0; k < 6000 && !seen; k++) {
    seen = names_in(dir).size() == 2;
    if (!seen) {
      struct timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  EXPECT_TRUE(seen) << "no new file beside " << f;
  if (!seen) return -1;
  EXPECT_EQ(kill(child.pid(), sig), 0);
  return child.finish();
}

TEST(OutputFileSignals, TerminatedRunLeavesTheFileAndNoNewOne) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
  for (int sig : signals) {
    SCOPED_TRACE(sig);
    char tmpl[] = "/tmp/iconv-output-signal-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string f = dir + "/f.txt";
    EXPECT_EQ(run_and_signal(dir, f, sig, SIG_DFL), 128 + sig);
    EXPECT_EQ(testing_support::read_file(f), "old\n");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"f.txt"});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

TEST(OutputFileSignals, IgnoredSignalStaysIgnored) {
  char tmpl[] = "/tmp/iconv-output-signal-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string f = dir + "/f.txt";
  // As under nohup: the hang-up changes nothing, and the run ends as usual.
  EXPECT_EQ(run_and_signal(dir, f, SIGHUP, SIG_IGN), 0);
  EXPECT_EQ(testing_support::read_file(f), std::string("s\0o\0m\0e\0 \0t\0e\0x\0t\0\n\0", 20));
  EXPECT_EQ(names_in(dir), std::set<std::string>{"f.txt"});
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
