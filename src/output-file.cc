// SPDX-License-Identifier: MIT
// -o FILE: output into a new file in FILE's folder, renamed over FILE when the run is done.
#include "output-file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "gettext.h"
#include "xmalloc.h"

// FILE as given, for the messages.
static const char *output_name = NULL;

// FILE with the symbolic links of its last component followed: the file that is replaced.
static char *target = NULL;

// The new file. A signal handler removes it, so it is set before any handler is installed
// and only read afterwards.
static char *temp_path = NULL;
static volatile sig_atomic_t temp_exists = 0;

// FILE is neither a regular file nor missing (a terminal, a pipe, /dev/null): written directly.
static bool direct = false;

// Whether the target existed when the run began, and which file it was then.
static bool target_existed = false;
static dev_t target_dev;
static ino_t target_ino;

// Whether one of the inputs is the target.
static bool target_is_input = false;

static bool finished = false;

// A NUL-terminated copy of the N bytes at A followed by B.
static char *concat(const char *a, size_t n, const char *b) {
  size_t m = strlen(b);
  char *s = static_cast<char *>(xmalloc(n + m + 1));
  memcpy(s, a, n);
  memcpy(s + n, b, m + 1);
  return s;
}

// NAME with the symbolic links of its last component followed, as open would follow them;
// the file at the end need not exist. Links in the folders before it need no following: the
// new file is made in the same folder, whichever way it is reached.
static char *follow_links(const char *name) {
  char *path = concat(name, strlen(name), "");
  for (int hops = 0;; hops++) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (hops == 40) error(1, ELOOP, _("%s"), output_name);
    // The size that lstat gives may be 0 (in /proc) or stale: read until the text fits.
    size_t size = (size_t)st.st_size + 64;
    char *link;
    ssize_t n;
    for (;;) {
      link = static_cast<char *>(xmalloc(size));
      n = readlink(path, link, size);
      if (n < 0) error(1, errno, _("%s"), output_name);
      if ((size_t)n < size) break;
      free(link);
      size *= 2;
    }
    link[n] = '\0';
    char *next;
    const char *slash = strrchr(path, '/');
    if (link[0] == '/' || slash == NULL)
      next = concat(link, (size_t)n, "");
    else
      next = concat(path, (size_t)(slash + 1 - path), link);
    free(link);
    free(path);
    path = next;
  }
}

// An interrupted run leaves no new file behind.
static void remove_on_signal(int sig) {
  if (temp_exists) unlink(temp_path);
  signal(sig, SIG_DFL);
  raise(sig);
}

static void remove_temp(void) {
  if (temp_exists) {
    unlink(temp_path);
    temp_exists = 0;
  }
}

// A run that ends inside the conversion (a substitution that cannot be converted, memory
// exhausted) ends with status 1.
static void finish_at_exit(void) {
  if (!finished) output_file_finish(1, 0);
}

// The output cannot be set up: no new file stays, and nothing is left to finish at exit.
[[noreturn]] static void fail_setup(int errnum) {
  finished = true;
  remove_temp();
  error(1, errnum, _("cannot create a temporary file beside %s"), output_name);
  abort();  // not reached: error with status 1 exits
}

// Makes FD standard output.
static void make_stdout(int fd) {
  if (fd != STDOUT_FILENO) {
    if (dup2(fd, STDOUT_FILENO) < 0) fail_setup(errno);
    close(fd);
  }
}

// Whether one of the NINPUTS names at INPUTS (none: standard input) is the target. By name, so
// that an input that cannot be opened counts as well.
static bool is_input(int ninputs, char *const *inputs) {
  struct stat st;
  if (ninputs == 0)
    return fstat(STDIN_FILENO, &st) == 0 && st.st_dev == target_dev && st.st_ino == target_ino;
  for (int k = 0; k < ninputs; k++)
    if (stat(inputs[k], &st) == 0 && st.st_dev == target_dev && st.st_ino == target_ino)
      return true;
  return false;
}

void output_file_open(const char *name, int ninputs, char *const *inputs) {
  output_name = name;
  struct stat st;
  if (stat(name, &st) == 0) {
    if (S_ISDIR(st.st_mode)) error(1, EISDIR, _("%s"), name);
    if (!S_ISREG(st.st_mode)) {
      int fd = open(name, O_WRONLY);
      if (fd < 0) error(1, errno, _("%s"), name);
      direct = true;
      make_stdout(fd);
      return;
    }
    // The file's own permission decides, as it would for a redirection.
    if (access(name, W_OK) != 0) error(1, errno, _("%s"), name);
  } else if (errno != ENOENT) {
    error(1, errno, _("%s"), name);
  }

  target = follow_links(name);
  mode_t mode;
  if (stat(target, &st) == 0) {
    target_existed = true;
    target_dev = st.st_dev;
    target_ino = st.st_ino;
    mode = st.st_mode & 07777;
    target_is_input = is_input(ninputs, inputs);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  // ".NAME.XXXXXX" beside the target; a name too long for that gets ".versyn.XXXXXX".
  const char *slash = strrchr(target, '/');
  size_t dirlen = slash == NULL ? 0 : (size_t)(slash + 1 - target);
  const char *base = target + dirlen;
  char *pattern;
  if (strlen(base) <= 200) {
    char *dot = concat(target, dirlen, ".");
    char *named = concat(dot, strlen(dot), base);
    pattern = concat(named, strlen(named), ".XXXXXX");
    free(dot);
    free(named);
  } else {
    pattern = concat(target, dirlen, ".versyn.XXXXXX");
  }
  temp_path = pattern;
  // The handlers come first, and the signals wait while the file is made, so that no moment
  // leaves it behind.
  static const int signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
  sigset_t blocked, saved;
  sigemptyset(&blocked);
  for (int sig : signals) {
    struct sigaction old;
    // A signal that was ignored when the program started stays ignored.
    if (sigaction(sig, NULL, &old) == 0 && old.sa_handler != SIG_IGN) signal(sig, remove_on_signal);
    sigaddset(&blocked, sig);
  }
  sigprocmask(SIG_BLOCK, &blocked, &saved);
  int fd = mkostemp(temp_path, O_CLOEXEC);
  int errnum = errno;
  if (fd >= 0) temp_exists = 1;
  sigprocmask(SIG_SETMASK, &saved, NULL);
  if (fd < 0) fail_setup(errnum);
  atexit(finish_at_exit);

  // The owner first: changing it may clear the set-user-ID and set-group-ID bits. Where the
  // process may not give the file away, it keeps at least the group if it can.
  if (target_existed && fchown(fd, st.st_uid, st.st_gid) != 0) {
    if (fchown(fd, (uid_t)-1, st.st_gid) != 0) {
      // The new file keeps the process's owner and group.
    }
  }
  if (fchmod(fd, mode) != 0) fail_setup(errno);
  make_stdout(fd);
}

// The output failed: the new file goes, and one message says so, with KEPT_FORMAT (a format
// for FILE's name) when FILE existed. Returns the status of the run, 1.
static int give_up(int errnum, const char *kept_format) {
  remove_temp();
  if (target_existed)
    error(0, errnum, kept_format, output_name);
  else
    error(0, errnum, _("cannot write %s"), output_name);
  return 1;
}

int output_file_finish(int status, int write_errno) {
  finished = true;
  // Everything reaches the file before it is judged, and the disk before it replaces FILE.
  int errnum = 0;
  if (fflush(stdout) != 0) errnum = errno;
  if (ferror(stdout) && errnum == 0) errnum = write_errno != 0 ? write_errno : EIO;
  if (errnum == 0 && !direct && fsync(STDOUT_FILENO) != 0) errnum = errno;
  if (close(STDOUT_FILENO) != 0 && errnum == 0) errnum = errno;

  if (direct) {
    if (errnum != 0) {
      error(0, errnum, _("cannot write %s"), output_name);
      status = 1;
    }
    return status;
  }
  if (errnum != 0) return give_up(errnum, _("cannot write %s; it is left as it was"));
  if (status != 0 && target_is_input) {
    remove_temp();
    error(0, 0, _("%s is left as it was: it is one of the inputs, and the conversion had problems"),
          output_name);
    return status;
  }
  if (rename(temp_path, target) != 0)
    return give_up(errno, _("cannot replace %s; it is left as it was"));
  temp_exists = 0;
  return status;
}
