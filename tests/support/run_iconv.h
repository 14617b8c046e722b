// SPDX-License-Identifier: MIT
// Runs build/iconv as a user would: given argv, environment and standard input, collects
// standard output, standard error and the exit status. Shared by the end-to-end tests.
#ifndef TESTS_RUN_ICONV_H
#define TESTS_RUN_ICONV_H

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number when killed by a signal
};

// What a run executes: the program, or the prefix commands with the program after them.
struct Command {
  std::string exe;
  bool search_path = false;  // exe is found through PATH
  std::vector<std::string> argv;
  std::vector<std::string> env;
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
    std::istringstream dirs(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');)
      if (access((d + "/" + wrap[0]).c_str(), X_OK) == 0) {
        wrap[0] = d + "/" + wrap[0];
        break;
      }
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

inline RunResult run_iconv(const std::vector<std::string>& args, const RunOptions& opt = {}) {
  // A child that stops reading its input early must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  RunResult r;
  const Command cmd = build_command(args, opt);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    return r;
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (!opt.stdin_path.empty()) {
      int fd = open(opt.stdin_path.c_str(), O_RDONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 0);
    } else {
      dup2(in_pipe[0], 0);
    }
    if (opt.close_stdout) {
      close(1);
    } else if (!opt.stdout_path.empty()) {
      int fd = open(opt.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
    } else {
      dup2(out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    std::vector<char*> argv;
    for (auto& a : cmd.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : cmd.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (cmd.search_path) execvpe(cmd.exe.c_str(), argv.data(), envp.data());
    else execve(cmd.exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The read end stays open here in pieces mode, to see when the program has read a piece.
  int in_read = opt.stdin_piece > 0 ? in_pipe[0] : -1;
  if (in_read < 0) close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (!opt.stdin_path.empty() || opt.stdin_data.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  char buf[65536];
  while (in_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
    struct pollfd fds[3];
    int n = 0;
    int timeout = -1;
    bool may_write = in_fd >= 0;
    if (in_fd >= 0 && in_read >= 0) {
      int unread = 0;
      if (out_fd < 0 && err_fd < 0) {
        // The program is gone: the rest would never be read.
        close(in_fd);
        in_fd = -1;
        continue;
      }
      if (ioctl(in_read, FIONREAD, &unread) == 0 && unread > 0) {
        may_write = false;
        timeout = 1;
      }
    }
    if (may_write) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (poll(fds, n, timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < n; ++k) {
      if (!fds[k].revents) continue;
      int fd = fds[k].fd;
      if (fd == in_fd) {
        const size_t most = opt.stdin_piece > 0 ? opt.stdin_piece : 65536;
        ssize_t w = write(in_fd, opt.stdin_data.data() + written,
                          std::min<size_t>(opt.stdin_data.size() - written, most));
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == opt.stdin_data.size()) {
          close(in_fd);
          in_fd = -1;
        }
      } else {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got > 0) {
          (fd == out_fd ? r.out : r.err).append(buf, static_cast<size_t>(got));
        } else {
          close(fd);
          (fd == out_fd ? out_fd : err_fd) = -1;
        }
      }
    }
  }
  if (in_read >= 0) close(in_read);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus)) r.status = 128 + WTERMSIG(wstatus);
  return r;
}

// Reads a whole file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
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
