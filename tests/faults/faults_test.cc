// SPDX-License-Identifier: MIT
// Fault injection, end to end: the utility with standard output full, closed or cut off, with
// inputs that cannot be read or vanish, with input trickling in, and with too little memory.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child.h"
#include "run_iconv.h"

using faults::Child;
using testing_support::RunOptions;
using testing_support::run_iconv;

namespace {

// A scratch folder that other users may enter (one case runs the program as "nobody").
const std::string& scratch() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/iconv-faults-XXXXXX";
    std::string d = mkdtemp(tmpl);
    chmod(d.c_str(), 0755);
    return d;
  }();
  return dir;
}

std::string put(const std::string& name, const std::string& content, mode_t mode = 0644) {
  std::string path = scratch() + "/" + name;
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  chmod(path.c_str(), mode);
  return path;
}

bool wrapped() { return !testing_support::test_prefix().empty(); }

// "héllo wörld\n" in UTF-8 and UTF-16LE.
const std::string kUtf8 = "h\xc3\xa9llo w\xc3\xb6rld\n";
const std::string kUtf16 = std::string("h\0\xe9\0l\0l\0o\0 \0w\0\xf6\0r\0l\0d\0\n\0", 24);

TEST(StandardOutput, FullDeviceIsAnIoError) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"conversion", {"-f", "UTF-8", "-t", "UTF-16LE"}},
      {"list", {"-l"}},
  };
  for (const Case& c : cases) {
    RunOptions opt;
    opt.stdin_data = kUtf8;
    opt.stdout_path = "/dev/full";
    auto r = run_iconv(c.args, opt);
    EXPECT_EQ(r.err, "iconv: I/O error\n") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }
}

TEST(StandardOutput, ClosedIsAnIoError) {
  const std::string file = put("closed-input.txt", kUtf8);
  struct Case {
    const char* name;
    std::string stdin_data;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"standard input", kUtf8, {"-f", "UTF-8", "-t", "UTF-16LE"}},
      // Nothing is written, but closing the stream fails.
      {"empty input", "", {"-f", "UTF-8", "-t", "UTF-16LE"}},
      // The file takes descriptor 1: output must not land in it.
      {"named file", "", {"-f", "UTF-8", "-t", "UTF-16LE", file}},
      {"list", "", {"-l"}},
  };
  for (const Case& c : cases) {
    RunOptions opt;
    opt.stdin_data = c.stdin_data;
    opt.close_stdout = true;
    auto r = run_iconv(c.args, opt);
    EXPECT_EQ(r.err, "iconv: I/O error\n") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }
  EXPECT_EQ(testing_support::read_file(file), kUtf8);
}

TEST(StandardOutput, ReaderThatLeavesEarlyEndsTheProgramBySigpipe) {
  std::string big;
  while (big.size() < (4 << 20)) big += kUtf8;
  RunOptions opt;
  opt.stdin_path = put("big.txt", big);
  Child child({"-f", "UTF-8", "-t", "UTF-16LE"}, opt);
  ASSERT_TRUE(child.read_stdout_until(100, 60));
  EXPECT_EQ(child.out.substr(0, 24), kUtf16);
  child.close_stdout();
  EXPECT_EQ(child.finish(), 128 + SIGPIPE);
  EXPECT_EQ(child.err, "");
}

TEST(Inputs, DirectoryIsAReadError) {
  const std::string a = put("a.txt", "a\xc3\xa9\n"), c = put("c.txt", "c\n");
  const std::string dir = scratch() + "/folder";
  mkdir(dir.c_str(), 0755);

  auto r = run_iconv({"-f", "UTF-8", "-t", "ISO-8859-1", a, dir, c});
  EXPECT_EQ(r.out, "a\xe9\nc\n");
  EXPECT_EQ(r.err, "iconv: " + dir + ": I/O error: Is a directory\n");
  EXPECT_EQ(r.status, 1);

  RunOptions opt;
  opt.stdin_path = dir;
  r = run_iconv({"-f", "UTF-8", "-t", "ISO-8859-1"}, opt);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "iconv: (stdin): I/O error: Is a directory\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Inputs, UnreadableFileIsSkipped) {
  const std::string a = put("ra.txt", "one\n"), c = put("rc.txt", "three\n");
  const std::string b = put("rb.txt", "two\n", 0);
  RunOptions opt;
  if (geteuid() == 0) {
    // Permissions do not stop root: run the program as nobody.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to drop it";
    opt.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  auto r = run_iconv({"-f", "UTF-8", "-t", "UTF-16LE", a, b, c}, opt);
  EXPECT_EQ(r.out, std::string("o\0n\0e\0\n\0t\0h\0r\0e\0e\0\n\0", 20));
  EXPECT_EQ(r.err, "iconv: " + b + ": Permission denied\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Inputs, FileThatDisappearsBetweenOperandsIsReported) {
  const std::string fifo = scratch() + "/first";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string b = put("gone.txt", "never read\n"), c = put("last.txt", "last\n");

  Child child({"-f", "UTF-8", "-t", "UTF-8", fifo, b, c});
  int w = open(fifo.c_str(), O_WRONLY);  // waits until the program opens its first operand
  ASSERT_GE(w, 0);
  ASSERT_EQ(write(w, "first\n", 6), 6);
  // Its output shows the program is busy with the first operand; the second goes now.
  ASSERT_TRUE(child.read_stdout_until(6, 60));
  unlink(b.c_str());
  close(w);
  EXPECT_EQ(child.finish(), 1);
  EXPECT_EQ(child.out, "first\nlast\n");
  EXPECT_EQ(child.err, "iconv: " + b + ": No such file or directory\n");
}

TEST(Inputs, ShortReadsAreConvertedBeforeTheNextOneArrives) {
  // Each piece is written only once the output of the one before it has arrived, so the
  // program must have written it without waiting for more input. The cuts fall inside
  // characters; their bytes wait for the rest.
  struct Piece {
    std::string in;
    std::string out_so_far;  // UTF-16LE
  };
  const Piece pieces[] = {
      {"h\xc3", std::string("h\0", 2)},
      {"\xa9l", std::string("h\0\xe9\0l\0", 6)},
      {"lo w\xc3", std::string("h\0\xe9\0l\0l\0o\0 \0w\0", 14)},
      {"\xb6rld\n", kUtf16},
  };
  Child child({"-f", "UTF-8", "-t", "UTF-16LE"});
  bool stopped = false;
  for (const Piece& p : pieces) {
    ASSERT_TRUE(child.write_stdin(p.in));
    ASSERT_TRUE(child.read_stdout_until(p.out_so_far.size(), 60))
        << "after " << testing::PrintToString(p.in) << " only "
        << testing::PrintToString(child.out);
    EXPECT_EQ(child.out, p.out_so_far);
    if (!stopped) {
      // Stopped and continued while it waits in read: the read goes on, nothing is lost.
      kill(child.pid(), SIGSTOP);
      kill(child.pid(), SIGCONT);
      stopped = true;
    }
  }
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(child.out, kUtf16);
  EXPECT_EQ(child.err, "");
}

TEST(Memory, HugeSubstitutionBoundUnderAddressSpaceLimitIsMemoryExhausted) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
#endif
  if (wrapped()) GTEST_SKIP() << "a checker's own memory does not fit an address-space limit";
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  RunOptions opt;
  opt.prefix = {"/usr/bin/prlimit", "--as=536870912"};
  opt.stdin_data = "a\xff" "b\n";

  // The limit leaves room for an ordinary run...
  auto r = run_iconv({"--byte-subst=<%02X>", "-f", "UTF-8", "-t", "UTF-8"}, opt);
  EXPECT_EQ(r.out, "a<FF>b\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // ...but not for buffers sized for a 2000000000-byte expansion.
  r = run_iconv({"--byte-subst=%2000000000u", "-f", "UTF-8", "-t", "UTF-8"}, opt);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "iconv: memory exhausted\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
