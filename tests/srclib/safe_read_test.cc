// SPDX-License-Identifier: MIT
// safe_read: data, end of file, errors, retry after a signal, and the over-large count rule.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "safe-read.h"

// This binary's read(): passes through to the kernel, except while a test scripts the
// answers the kernel would give to an over-large count.
namespace {
std::atomic<bool> scripted_reads{false};
std::vector<size_t> scripted_counts;
}  // namespace

extern "C" ssize_t read(int fd, void *buf, size_t count) {
  if (!scripted_reads.load()) return syscall(SYS_read, fd, buf, count);
  scripted_counts.push_back(count);
  if (count > 0x7FFFE000) {
    errno = EINVAL;
    return -1;
  }
  memcpy(buf, "abc", 3);
  return 3;
}

namespace {

constexpr size_t kBuggyReadMaximum = 2147475456;

struct Pipe {
  int fds[2];
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
};

TEST(SafeRead, DataThenEndOfFile) {
  Pipe p;
  ASSERT_EQ(write(p.fds[1], "hello", 5), 5);
  close(p.fds[1]);
  p.fds[1] = -1;
  char buf[16];
  EXPECT_EQ(safe_read(p.fds[0], buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "hel");
  EXPECT_EQ(safe_read(p.fds[0], buf, sizeof buf), 2u);
  EXPECT_EQ(std::string(buf, 2), "lo");
  EXPECT_EQ(safe_read(p.fds[0], buf, sizeof buf), 0u);
}

TEST(SafeRead, FailureReturnsMinusOneWithErrno) {
  char buf[16];
  errno = 0;
  EXPECT_EQ(safe_read(-1, buf, sizeof buf), SAFE_READ_ERROR);
  EXPECT_EQ(errno, EBADF);

  int dir = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  errno = 0;
  EXPECT_EQ(safe_read(dir, buf, sizeof buf), SAFE_READ_ERROR);
  EXPECT_EQ(errno, EISDIR);
  close(dir);
}

// An eventfd refuses reads shorter than 8 bytes with EINVAL: with a small count that is a
// real error and is handed back, not retried.
TEST(SafeRead, EinvalWithSmallCountIsAnError) {
  int fd = eventfd(1, 0);
  ASSERT_GE(fd, 0);
  char buf[4];
  errno = 0;
  EXPECT_EQ(safe_read(fd, buf, sizeof buf), SAFE_READ_ERROR);
  EXPECT_EQ(errno, EINVAL);
  close(fd);
}

TEST(SafeRead, EinvalWithOverLargeCountRetriesAtTheMaximum) {
  char buf[8];
  scripted_counts.clear();
  scripted_reads = true;
  size_t got = safe_read(0, buf, SIZE_MAX / 2);
  scripted_reads = false;
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(scripted_counts, (std::vector<size_t>{SIZE_MAX / 2, kBuggyReadMaximum}));
}

volatile sig_atomic_t signals_caught = 0;
void on_signal(int) { signals_caught = signals_caught + 1; }

// True while thread TID sleeps inside read(); falls back to "sleeping" where the kernel
// does not show the current system call.
bool blocked_in_read(pid_t tid) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream sys(task + "/syscall");
  long number;
  if (sys >> number) return number == SYS_read;
  std::ifstream stat(task + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S';
}

bool wait_until(const std::function<bool()> &done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A signal handler installed without SA_RESTART makes a blocking read on a pipe fail with
// EINTR. A second thread waits until the reader blocks, signals it, waits until it blocks
// again, and only then writes the data.
class InterruptedRead : public testing::Test {
 protected:
  void SetUp() override {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &saved_), 0);
    signals_caught = 0;
  }
  void TearDown() override { sigaction(SIGUSR1, &saved_, nullptr); }

  std::thread interrupt_then_write(int wfd) {
    pid_t reader = static_cast<pid_t>(syscall(SYS_gettid));
    pthread_t reader_thread = pthread_self();
    return std::thread([=, this] {
      wait_until([&] { return blocked_in_read(reader); });
      pthread_kill(reader_thread, SIGUSR1);
      wait_until([] { return signals_caught > 0; });
      // A reader that retries is back in read(); one that gave up has returned.
      wait_until([&] { return reader_returned_ || blocked_in_read(reader); });
      (void)!write(wfd, "data", 4);
    });
  }

  struct sigaction saved_;
  std::atomic<bool> reader_returned_{false};
};

TEST_F(InterruptedRead, PlainReadFailsWithEintr) {
  Pipe p;
  std::thread writer = interrupt_then_write(p.fds[1]);
  char buf[16];
  ssize_t n = read(p.fds[0], buf, sizeof buf);
  int saved_errno = errno;
  reader_returned_ = true;
  writer.join();
  EXPECT_EQ(n, -1);
  EXPECT_EQ(saved_errno, EINTR);
  EXPECT_EQ(signals_caught, 1);
}

TEST_F(InterruptedRead, SafeReadRepeatsTheRead) {
  Pipe p;
  std::thread writer = interrupt_then_write(p.fds[1]);
  char buf[16];
  size_t n = safe_read(p.fds[0], buf, sizeof buf);
  reader_returned_ = true;
  writer.join();
  EXPECT_EQ(signals_caught, 1);
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "data");
}

}  // namespace
