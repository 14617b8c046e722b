// SPDX-License-Identifier: MIT
// -o FILE when the run is cut short: any signal that ends the program during the conversion
// leaves FILE as it was and removes the new file beside it; a signal ignored from the start
// (nohup) stays ignored, and so does SIGXFSZ while the new file is written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "child.h"
#include "run_iconv.h"

namespace {

using testing_support::names_in;

// The input of a large run, and its conversion: 1 MB of text, 2 MB in UTF-16LE.
std::string line_times(const std::string& line, int n) {
  std::string s;
  for (int k = 0; k < n; k++) s += line;
  return s;
}
const std::string kLarge = line_times("some text\n", 100000);
const std::string kLargeUtf16 =
    line_times(std::string("s\0o\0m\0e\0 \0t\0e\0x\0t\0\n\0", 20), 100000);

// A fresh folder, removed at the end of the test.
class OutputFileSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/iconv-output-signal-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    f_ = dir_ + "/f.txt";
    // The signals that dump core do it into the folder of the test otherwise.
    getrlimit(RLIMIT_CORE, &core_);
    struct rlimit none = {0, core_.rlim_max};
    setrlimit(RLIMIT_CORE, &none);
  }
  void TearDown() override {
    setrlimit(RLIMIT_CORE, &core_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Makes f.txt hold "old\n" and runs the program with -o f.txt on standard input that stays
  // open: writes the large input, waits until the new file beside f.txt holds all of its
  // conversion (the program then waits for more input, certainly in the middle of its run),
  // sends SIG and closes standard input. Returns the exit status. The program inherits
  // DISPOSITION for SIG.
  int run_and_signal(int sig, void (*disposition)(int)) {
    FILE* out = fopen(f_.c_str(), "w");
    EXPECT_NE(out, nullptr);
    if (!out) return -1;
    fputs("old\n", out);
    fclose(out);
    // A test run in the background by a shell starts with SIGINT and SIGQUIT ignored.
    void (*saved)(int) = signal(sig, disposition);
    faults::Child child({"-f", "UTF-8", "-t", "UTF-16LE", "-o", f_});
    signal(sig, saved);
    EXPECT_TRUE(child.write_stdin(kLarge));
    bool seen = false;
    for (int k = 0; k < 12000 && !seen; k++) {
      for (const std::string& name : names_in(dir_)) {
        struct stat st;
        if (name != "f.txt" && stat((dir_ + "/" + name).c_str(), &st) == 0 &&
            st.st_size == static_cast<off_t>(kLargeUtf16.size()))
          seen = true;
      }
      if (!seen) {
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
    EXPECT_TRUE(seen) << "no new file beside " << f_ << " with the converted input";
    if (!seen) return -1;
    EXPECT_EQ(kill(child.pid(), sig), 0);
    int status = child.finish();
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "");
    return status;
  }

  std::string dir_, f_;
  struct rlimit core_;
};

TEST_F(OutputFileSignals, TerminatedRunLeavesTheFileAndNoNewOne) {
  // Every signal whose default action ends the program, but SIGKILL, which cannot be caught.
  const int signals[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                         SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,  SIGSYS,
                         SIGTRAP, SIGSTKFLT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                         SIGRTMIN};
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    EXPECT_EQ(run_and_signal(sig, SIG_DFL), 128 + sig);
    EXPECT_EQ(testing_support::read_file(f_), "old\n");
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"f.txt"});
  }
}

TEST_F(OutputFileSignals, IgnoredSignalsLeaveTheRunGoingOn) {
  struct Row {
    int sig;
    void (*disposition)(int);  // at the program's start
  } rows[] = {
      // As under nohup: the hang-up changes nothing, and the run ends as usual.
      {SIGHUP, SIG_IGN},
      {SIGUSR1, SIG_IGN},
      // Ignored while the new file is written: a write past the file-size limit fails instead.
      {SIGXFSZ, SIG_DFL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(strsignal(r.sig));
    EXPECT_EQ(run_and_signal(r.sig, r.disposition), 0);
    EXPECT_TRUE(testing_support::read_file(f_) == kLargeUtf16);
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"f.txt"});
  }
}

}  // namespace
