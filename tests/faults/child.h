// SPDX-License-Identifier: MIT
// A run of the utility that the test drives while it runs: standard input and output are
// pipes the test writes and reads piece by piece, to see when output appears.
#ifndef TESTS_FAULTS_CHILD_H
#define TESTS_FAULTS_CHILD_H

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "run_iconv.h"

namespace faults {

class Child {
 public:
  // Standard input is a pipe unless OPT.stdin_path is set.
  Child(const std::vector<std::string>& args, const testing_support::RunOptions& opt = {}) {
    testing_support::Streams io;
    io.stdin_path = opt.stdin_path;
    const testing_support::Spawned s =
        testing_support::spawn(testing_support::build_command(args, opt), io);
    pid_ = s.pid;
    in_ = s.in;
    out_ = s.out;
    err_ = s.err;
  }
  ~Child() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      wait();
    }
    for (int fd : {in_, out_, err_})
      if (fd >= 0) close(fd);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  bool write_stdin(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t w = write(in_, data.data() + done, data.size() - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<size_t>(w);
    }
    return true;
  }
  void close_stdin() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  // Stops reading standard output: later writes of the program meet a pipe without reader.
  void close_stdout() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  // Reads standard output until it holds at least N bytes; false after SECONDS without that.
  bool read_stdout_until(size_t n, double seconds) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (out.size() < n) {
      if (out_ < 0) return false;
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      double left = seconds - (now.tv_sec - start.tv_sec) - (now.tv_nsec - start.tv_nsec) / 1e9;
      if (left <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(left * 1000) + 1);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      char buf[65536];
      ssize_t got = read(out_, buf, sizeof buf);
      if (got <= 0) {
        close_stdout();
        return out.size() >= n;
      }
      out.append(buf, static_cast<size_t>(got));
    }
    return true;
  }

  // Closes standard input, reads both outputs to their end and waits for the exit status
  // (128 + signal number when a signal ended the program).
  int finish() {
    close_stdin();
    read_stdout_until(static_cast<size_t>(-1), 120);
    char buf[4096];
    for (ssize_t got; err_ >= 0 && (got = read(err_, buf, sizeof buf)) != 0;) {
      if (got < 0) {
        if (errno == EINTR) continue;
        break;
      }
      err.append(buf, static_cast<size_t>(got));
    }
    return wait();
  }

  std::string out, err;

 private:
  int wait() {
    if (status_ < 0) status_ = testing_support::wait_status(pid_);
    return status_;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  int status_ = -1;
};

}  // namespace faults

#endif
