// SPDX-License-Identifier: MIT
// Fuzzes the command line: runs the utility's main, built into this fuzzer, with an argument
// vector taken from the input (arguments separated by NUL bytes; after a byte 0xFF, if any,
// the text on standard input and in the file "in") and checks that it either runs or prints
// the short usage: exit status 0 or 1, never a signal (the sanitizers abort on
// a finding), never a hang. Arguments cannot name paths outside a scratch folder ('/' becomes
// '_'), so operands reach only the few small files made there; since -o writes files there
// too, the folder is laid anew before each run.
//
// Each run is a fork of the fuzzer that calls main as a function, so the utility's file-scope
// state, its exit, its signal handlers and its standard streams are the child's alone. Its
// coverage comes back: the child's counters of the instrumented code go to shared memory at
// its exit and are merged into the fuzzer's, so that libFuzzer sees the branches of the
// utility and the library. (The utility's calls of exit reach __wrap_exit, which keeps the
// status for the child's last exit handler.)
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "counters.h"

// src/iconv.cc's main, renamed in this build.
int iconv_main(int argc, char **argv);

// The sanitizers' leak check and a coverage build's profile, where they are linked in.
extern "C" void __lsan_do_leak_check(void) __attribute__((weak));
extern "C" size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));
extern "C" void __llvm_profile_reset_counters(void) __attribute__((weak));

extern "C" [[noreturn]] void __real_exit(int status);

namespace {

uint8_t *counters;         // libFuzzer's
uint8_t *shared_counters;  // the child's at its exit
size_t counter_count;
int exit_status;  // of the child's last call of exit

// Output read from a run: a substitution of a large width writes gigabytes, which are the
// utility's to write but not the fuzzer's to wait for. Past this much standard output the
// reader leaves (the program then ends by SIGPIPE, as it should), and a file written with -o
// may not grow past it (the program then reports a write error).
const size_t kOutputLimit = size_t{1} << 20;

// Where the child's leak check reports, inside the scratch folder's folder "d", which no
// operand can name a file in.
const char kLeakReport[] = "d/.leaks";
const int kLeakStatus = 23;  // LeakSanitizer's exit status

// The child's last exit handler: the utility's own have run; what they wrote goes out, the
// coverage goes back, the leak check that the process would do at its end runs now. It goes
// to a file of its own, since a fork of a threaded fuzzer always brings a warning about the
// threads that did not come along. A run that holds much memory (the room for a large
// substitution format, reserved but untouched) is not checked: the check reads all of it.
void hand_back(void) {
  fflush(nullptr);
  const rlimit file_size = {RLIM_INFINITY, RLIM_INFINITY};  // the utility's limit, not ours
  setrlimit(RLIMIT_FSIZE, &file_size);
  if (__llvm_profile_write_file) __llvm_profile_write_file();
  memcpy(shared_counters, counters, counter_count);
  const size_t held =
      __sanitizer_get_current_allocated_bytes ? __sanitizer_get_current_allocated_bytes() : 0;
  if (__lsan_do_leak_check && held < (size_t{256} << 20)) {
    const int fd = open(kLeakReport, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 2);
    __lsan_do_leak_check();
  }
  _exit(exit_status);
}

}  // namespace

extern "C" [[noreturn]] void __wrap_exit(int status) {
  exit_status = status;
  __real_exit(status);
}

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

// The scratch folder as LLVMFuzzerInitialize made it, with INPUT on standard input and in
// "in": what a run wrote with -o goes.
void reset_scratch(const std::string &input) {
  DIR *d = opendir(scratch.c_str());
  if (!d) abort();
  std::vector<std::string> names;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && name != "d") names.push_back(name);
  }
  closedir(d);
  for (const auto &name : names) unlink((scratch + "/" + name).c_str());
  put_file("stdin.txt", input);
  put_file("in", input);
  put_file("a", "plain ASCII\n");
  put_file("b", "bad \xff byte, cut \xe6\x97");
  put_file("c", "");
}

// Removes the scratch folder DIR.
void remove_folder(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") {
      unlink((dir + "/" + name).c_str());
      rmdir((dir + "/" + name).c_str());
    }
  }
  closedir(d);
  unlink((dir + "/" + kLeakReport).c_str());
  rmdir((dir + "/d").c_str());
  rmdir(dir.c_str());
}

// The scratch folder goes when the fuzzer ends, or fails (a child never gets here: its last
// exit handler ends it first).
void remove_scratch() {
  if (scratch.empty()) return;
  remove_folder(scratch);
  scratch.clear();
}

// A fuzzer killed by a signal (libFuzzer's handlers end it at once) leaves its folder; the
// next one removes the folders of processes that are gone. Folders are named
// fuzz-cli-PID-XXXXXX.
void remove_stale_folders(const std::string &tmp) {
  DIR *d = opendir(tmp.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent *e = readdir(d)) {
    long pid = 0;
    char rest;
    if (sscanf(e->d_name, "fuzz-cli-%ld-%c", &pid, &rest) == 2 && pid > 0 &&
        kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      stale.push_back(tmp + "/" + e->d_name);
  }
  closedir(d);
  for (const std::string &dir : stale) remove_folder(dir);
}

[[noreturn]] void fail(const std::vector<std::string> &args, const std::string &what,
                       const std::string &err) {
  fprintf(stderr, "fuzz_cli: %s\n  arguments:", what.c_str());
  for (const auto &a : args) fprintf(stderr, " '%s'", a.c_str());
  fprintf(stderr, "\n  standard error:\n%s\n", err.c_str());
  remove_scratch();
  abort();
}

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  bool timed_out = false;
  bool left_early = false;  // standard output had enough and was closed
};

Outcome run(const std::vector<std::string> &args) {
  Outcome o;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) abort();
  fflush(nullptr);  // nothing buffered to be written twice
  pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    if (chdir(scratch.c_str()) != 0) _exit(125);
    int in = open("stdin.txt", O_RDONLY);
    if (in < 0) _exit(125);
    dup2(in, 0);
    close(in);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    signal(SIGPIPE, SIG_DFL);
    const rlimit file_size = {kOutputLimit, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &file_size);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char *> argv{const_cast<char *>("iconv")};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    atexit(hand_back);
    // A coverage build's profile (merged across children, "%m" in LLVM_PROFILE_FILE) counts
    // the child's run alone.
    if (__llvm_profile_reset_counters) __llvm_profile_reset_counters();
    exit(iconv_main(static_cast<int>(argv.size() - 1), argv.data()));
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
    if (now.tv_sec - start.tv_sec > 50) {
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
        if (sinks[idx]->size() < kOutputLimit) sinks[idx]->append(buf, static_cast<size_t>(got));
        if (idx == 0 && o.out.size() >= kOutputLimit) {
          o.left_early = true;
          close(fds[0]);
          fds[0] = -1;
          --open_fds;
        }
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
  // The child's coverage, where it got to its exit.
  for (size_t k = 0; k < counter_count; ++k) {
    counters[k] = std::max(counters[k], shared_counters[k]);
    shared_counters[k] = 0;
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  // libFuzzer's limit on a single allocation (by default its limit on the resident size)
  // would end a child that reserves room for a large substitution format, which the utility
  // does as a process of its own may (the room is reserved, not used); children have no
  // limit of their own then, unless one is given.
  static std::vector<char *> args(*argv, *argv + *argc);
  bool limit_given = false;
  for (char *a : args) limit_given |= strncmp(a, "-malloc_limit_mb=", 17) == 0;
  if (!limit_given) {
    static char unlimited[] = "-malloc_limit_mb=1048576";
    args.push_back(unlimited);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size() - 1);
    *argv = args.data();
  }
  const char *tmp_env = getenv("TMPDIR");
  const std::string tmp = tmp_env && *tmp_env ? tmp_env : "/tmp";
  remove_stale_folders(tmp);
  std::string tmpl = tmp + "/fuzz-cli-" + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) abort();
  scratch = tmpl;
  atexit(remove_scratch);
  mkdir((scratch + "/d").c_str(), 0755);
  counters = coverage_counters(&counter_count);
  shared_counters = static_cast<uint8_t *>(mmap(nullptr, counter_count ? counter_count : 1,
                                                PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                                                -1, 0));
  if (shared_counters == MAP_FAILED) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  std::vector<std::string> args(1);
  std::string input = "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n";
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      input.assign(reinterpret_cast<const char *>(data) + i + 1, size - i - 1);
      break;
    }
    if (data[i] == 0) {
      if (args.size() == 16) break;
      args.emplace_back();
    } else {
      args.back() += data[i] == '/' ? '_' : static_cast<char>(data[i]);
    }
  }
  if (size == 0) args.clear();
  // A number of six digits or more (a substitution's width or precision) makes a run that
  // writes or converts that much for each substitution: minutes, not a hang, and not for the
  // fuzzer to wait for (fuzz_format checks such formats, tests/faults runs one).
  for (const std::string &a : args)
    for (size_t i = 0, digits = 0; i < a.size(); ++i)
      if ((digits = a[i] >= '0' && a[i] <= '9' ? digits + 1 : 0) >= 6) return 0;
  reset_scratch(input);
  const Outcome o = run(args);
  if (o.timed_out) fail(args, "no end within 50 seconds", o.err);
  if (o.left_early && o.status == 128 + SIGPIPE) return 0;
  if (o.status == kLeakStatus) {
    FILE *f = fopen((scratch + "/" + kLeakReport).c_str(), "r");
    std::string report;
    char buf[4096];
    for (size_t n; f && (n = fread(buf, 1, sizeof buf, f)) > 0;) report.append(buf, n);
    if (f) fclose(f);
    fail(args, "a leak", o.err + report);
  }
  if (o.status > 1) fail(args, "exit status " + std::to_string(o.status), o.err);
  if (o.err.compare(0, 6, "Usage:") == 0) {
    if (o.err != kShortUsage || o.status != 1 || !o.out.empty())
      fail(args, "usage text differs from the short usage, or status not 1", o.err);
  }
  if (o.status == 0 && !o.err.empty()) fail(args, "a report on standard error with status 0", o.err);
  return 0;
}
