// SPDX-License-Identifier: MIT
// Fuzzes the command line: runs the built utility with an argument vector taken from the
// input (arguments separated by NUL bytes) and checks that it either runs or prints the short
// usage: exit status 0 or 1, never a signal (the sanitizers abort on a finding), never a
// hang. Arguments cannot name paths outside a scratch folder ('/' becomes '_'), so operands
// reach only the few small files made there; since -o writes files there too, the folder is
// laid anew before each run.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::string scratch;  // the child's working folder

const char kShortUsage[] =
    "Usage: " PROGRAM_NAME " [-c] [-s] [-f fromcode] [-t tocode] [file ...]\n"
    "or:    " PROGRAM_NAME " -l\n"
    "Try `iconv --help' for more information.\n";

void put_file(const std::string &name, const std::string &content) {
  FILE *f = fopen((scratch + "/" + name).c_str(), "wb");
  if (!f) abort();
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

// The scratch folder as LLVMFuzzerInitialize made it: what a run wrote with -o goes.
void reset_scratch() {
  DIR *d = opendir(scratch.c_str());
  if (!d) abort();
  std::vector<std::string> names;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && name != "d") names.push_back(name);
  }
  closedir(d);
  for (const auto &name : names) unlink((scratch + "/" + name).c_str());
  put_file("stdin.txt", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n");
  put_file("a", "plain ASCII\n");
  put_file("b", "bad \xff byte, cut \xe6\x97");
  put_file("c", "");
}

[[noreturn]] void fail(const std::vector<std::string> &args, const std::string &what,
                       const std::string &err) {
  fprintf(stderr, "fuzz_cli: %s\n  arguments:", what.c_str());
  for (const auto &a : args) fprintf(stderr, " '%s'", a.c_str());
  fprintf(stderr, "\n  standard error:\n%s\n", err.c_str());
  abort();
}

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  bool timed_out = false;
};

Outcome run(const std::vector<std::string> &args) {
  Outcome o;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) abort();
  pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    if (chdir(scratch.c_str()) != 0) _exit(125);
    int in = open("stdin.txt", O_RDONLY);
    if (in < 0) _exit(125);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    signal(SIGPIPE, SIG_DFL);
    std::vector<char *> argv{const_cast<char *>("iconv")};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    char env0[] = "LC_ALL=C.UTF-8";
    char env1[] = "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1";
    char env2[] = "UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1";
    char *envp[] = {env0, env1, env2, nullptr};
    execve(ICONV_BINARY, argv.data(), envp);
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string *sinks[2] = {&o.out, &o.err};
  int open_fds = 2;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  char buf[65536];
  while (open_fds > 0) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > 20) {
      o.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p[2];
    int n = 0;
    for (int fd : fds)
      if (fd >= 0) p[n++] = {fd, POLLIN, 0};
    if (poll(p, n, 1000) < 0) continue;
    for (int k = 0; k < n; ++k) {
      if (!p[k].revents) continue;
      int idx = p[k].fd == fds[0] ? 0 : 1;
      ssize_t got = read(fds[idx], buf, sizeof buf);
      if (got > 0) {
        if (sinks[idx]->size() < (1 << 20)) sinks[idx]->append(buf, static_cast<size_t>(got));
      } else {
        close(fds[idx]);
        fds[idx] = -1;
        --open_fds;
      }
    }
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0) {
  }
  o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char tmpl[] = "/tmp/fuzz-cli-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  scratch = tmpl;
  mkdir((scratch + "/d").c_str(), 0755);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 512) return 0;
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (args.size() == 16) break;
      args.emplace_back();
    } else {
      args.back() += data[i] == '/' ? '_' : static_cast<char>(data[i]);
    }
  }
  if (size == 0) args.clear();
  reset_scratch();
  const Outcome o = run(args);
  if (o.timed_out) fail(args, "no end within 20 seconds", o.err);
  if (o.status > 1) fail(args, "exit status " + std::to_string(o.status), o.err);
  if (o.err.compare(0, 6, "Usage:") == 0) {
    if (o.err != kShortUsage || o.status != 1 || !o.out.empty())
      fail(args, "usage text differs from the short usage, or status not 1", o.err);
  }
  if (o.status == 0 && !o.err.empty()) fail(args, "a report on standard error with status 0", o.err);
  return 0;
}
