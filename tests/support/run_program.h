// SPDX-License-Identifier: MIT
// Runs a program as a child process with its standard streams under the test's control:
// standard input from a file or a pipe, standard output to a pipe, a file or closed, standard
// error to a pipe. Shared by the runs of the utility (run_iconv.h), the runs a test drives
// piece by piece (faults/child.h), and the runs of other programs (the generators).
#ifndef TESTS_RUN_PROGRAM_H
#define TESTS_RUN_PROGRAM_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"

namespace testing_support {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number when killed by a signal
};

// What a child runs: EXE (found through PATH when SEARCH_PATH) with ARGV, argv[0] first, and
// ENV as its whole environment.
struct Command {
  std::string exe;
  bool search_path = false;
  std::vector<std::string> argv;
  std::vector<std::string> env;
};

// Where the child's standard input and output go; standard error is always a pipe.
struct Streams {
  std::string stdin_path;   // when set, standard input comes from this file, else a pipe
  std::string stdout_path;  // when set, standard output goes to this file, else a pipe
  bool close_stdout = false;  // standard output closed
  size_t stdin_piece = 0;     // see finish(); the test keeps the read end of the input's pipe
};

// A started child and the test's ends of its pipes (-1 where there is none).
struct Spawned {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
  int in_read = -1;  // the read end of the input's pipe, kept with Streams::stdin_piece
};

// Starts CMD. A child that cannot open its files exits 126, one that cannot be executed 127.
inline Spawned spawn(const Command& cmd, const Streams& io) {
  // A child that stops reading its input early must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  Spawned s;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return s;
  s.pid = fork();
  if (s.pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (!io.stdin_path.empty()) {
      int fd = open(io.stdin_path.c_str(), O_RDONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 0);
    } else {
      dup2(in[0], 0);
    }
    if (io.close_stdout) {
      close(1);
    } else if (!io.stdout_path.empty()) {
      int fd = open(io.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    std::vector<char*> argv, envp;
    for (auto& a : cmd.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : cmd.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (cmd.search_path) execvpe(cmd.exe.c_str(), argv.data(), envp.data());
    else execve(cmd.exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (io.stdin_piece > 0 && io.stdin_path.empty()) s.in_read = in[0];
  else close(in[0]);
  close(out[1]);
  close(err[1]);
  s.in = in[1];
  s.out = out[0];
  s.err = err[0];
  if (!io.stdin_path.empty()) {
    close(s.in);
    s.in = -1;
  }
  if (io.close_stdout || !io.stdout_path.empty()) {
    close(s.out);
    s.out = -1;
  }
  return s;
}

// Waits for PID: its exit status, or 128 + the number of the signal that ended it.
inline int wait_status(pid_t pid) {
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : -1;
}

// Writes STDIN_DATA to the child (then closes its input), reads its outputs to their end and
// waits for it. With PIECE, the input goes in pieces of that many bytes, each written only once
// the child has read all of the one before (S.in_read kept), so that every read returns one.
inline RunResult finish(Spawned s, const std::string& stdin_data, size_t piece = 0) {
  RunResult r;
  if (s.pid < 0) return r;
  size_t written = 0;
  if (s.in >= 0 && stdin_data.empty()) {
    close(s.in);
    s.in = -1;
  }
  char buf[65536];
  while (s.in >= 0 || s.out >= 0 || s.err >= 0) {
    struct pollfd fds[3];
    int n = 0;
    int timeout = -1;
    bool may_write = s.in >= 0;
    if (s.in >= 0 && s.in_read >= 0) {
      int unread = 0;
      if (s.out < 0 && s.err < 0) {
        // The program is gone: the rest would never be read.
        close(s.in);
        s.in = -1;
        continue;
      }
      if (ioctl(s.in_read, FIONREAD, &unread) == 0 && unread > 0) {
        may_write = false;
        timeout = 1;
      }
    }
    if (may_write) fds[n++] = {s.in, POLLOUT, 0};
    if (s.out >= 0) fds[n++] = {s.out, POLLIN, 0};
    if (s.err >= 0) fds[n++] = {s.err, POLLIN, 0};
    if (poll(fds, n, timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < n; ++k) {
      if (!fds[k].revents) continue;
      int fd = fds[k].fd;
      if (fd == s.in) {
        const size_t most = piece > 0 ? piece : 65536;
        ssize_t w = write(s.in, stdin_data.data() + written,
                          std::min<size_t>(stdin_data.size() - written, most));
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == stdin_data.size()) {
          close(s.in);
          s.in = -1;
        }
      } else {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got > 0) {
          (fd == s.out ? r.out : r.err).append(buf, static_cast<size_t>(got));
        } else {
          close(fd);
          (fd == s.out ? s.out : s.err) = -1;
        }
      }
    }
  }
  if (s.in_read >= 0) close(s.in_read);
  r.status = wait_status(s.pid);
  return r;
}

// PROGRAM's path through PATH, or empty when it is not there.
inline std::string find_program(const std::string& program) {
  std::istringstream dirs(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && access((d + "/" + program).c_str(), X_OK) == 0) return d + "/" + program;
  return "";
}

// Runs EXE with ARGS, no input, in a C.UTF-8 locale.
inline RunResult run_program(const std::string& exe, const std::vector<std::string>& args) {
  Command cmd;
  cmd.exe = exe;
  cmd.argv.push_back(exe);
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  cmd.env = {"LC_ALL=C.UTF-8"};
  return finish(spawn(cmd, Streams{}), "");
}

}  // namespace testing_support

#endif
