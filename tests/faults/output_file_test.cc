// SPDX-License-Identifier: MIT
// -o FILE when the run is cut short: a signal during the conversion leaves FILE as it was and
// removes the new file beside it.
#include <dirent.h>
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

std::set<std::string> names(const std::string& dir) {
  std::set<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
  closedir(d);
  return out;
}

TEST(OutputFileSignals, TerminatedRunLeavesTheFileAndNoNewOne) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int sig : signals) {
    SCOPED_TRACE(sig);
    char tmpl[] = "/tmp/iconv-output-signal-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string f = dir + "/f.txt";
    FILE* out = fopen(f.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("old\n", out);
    fclose(out);

    // Standard input stays open, so the program waits for more after its first read.
    faults::Child child({"-f", "UTF-8", "-t", "UTF-16LE", "-o", f});
    ASSERT_TRUE(child.write_stdin("some text\n"));
    // The new file appears once the program has set up its output.
    bool seen = false;
    for (int k = 0; k < 6000 && !seen; k++) {
      seen = names(dir).size() == 2;
      if (!seen) {
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
    ASSERT_TRUE(seen) << "no new file beside " << f;
    ASSERT_EQ(kill(child.pid(), sig), 0);
    EXPECT_EQ(child.finish(), 128 + sig);
    EXPECT_EQ(testing_support::read_file(f), "old\n");
    EXPECT_EQ(names(dir), std::set<std::string>{"f.txt"});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

}  // namespace
