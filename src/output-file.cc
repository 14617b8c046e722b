// SPDX-License-Identifier: MIT
// -o FILE: output into a new file in FILE's folder, renamed over FILE when the run is done,
// or through the descriptor that FILE names.
#include "output-file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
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
  // (Sizes that no object can have, which the compiler cannot rule out on its own.)
  if (n >= PTRDIFF_MAX || m >= PTRDIFF_MAX - n) xalloc_die();
  char *s = static_cast<char *>(xmalloc(n + m + 1));
  memcpy(s, a, n);
  memcpy(s + n, b, m + 1);
  return s;
}

// Whether FOLDER is this process's folder of descriptor links, which /dev/fd, /dev/stdout and
// /proc/self/fd lead to.
static bool is_descriptor_folder(const char *folder) {
  char *real = realpath(folder, NULL);
  if (real == NULL) return false;
  char own[64], thread[96];
  long pid = (long)getpid();
  snprintf(own, sizeof own, "/proc/%ld/fd", pid);
  // The single thread's own folder (/proc/thread-self/fd) lists the same descriptors.
  snprintf(thread, sizeof thread, "/proc/%ld/task/%ld/fd", pid, pid);
  bool yes = strcmp(real, own) == 0 || strcmp(real, thread) == 0;
  free(real);
  return yes;
}

// The descriptor that PATH names when it is an entry of the process's folder of descriptor
// links, else -1.
static int descriptor_number(const char *path) {
  const char *slash = strrchr(path, '/');
  const char *digits = slash == NULL ? path : slash + 1;
  // The folder's entries are the numbers in decimal, without leading zeros.
  size_t n = strspn(digits, "0123456789");
  if (n == 0 || n > 9 || digits[n] != '\0' || (digits[0] == '0' && n > 1)) return -1;
  // The folder that holds the last component: what comes before the last slash.
  char *folder = concat(path, strlen(path), "");
  char *end = strrchr(folder, '/');
  if (end != NULL) end[end == folder ? 1 : 0] = '\0';
  bool descriptors = is_descriptor_folder(end == NULL ? "." : folder);
  free(folder);
  return descriptors ? atoi(digits) : -1;
}

// NAME with the symbolic links of its last component followed, as open would follow them;
// the file at the end need not exist. Links in the folders before it need no following: the
// new file is made in the same folder, whichever way it is reached. A link that stands for
// one of the process's open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N, and links
// that lead to them) is not followed: *FD gets its number, else -1. Following it would
// reach the file behind the descriptor, which the shell may have opened to append, or at
// an offset, or which may be deleted.
static char *follow_links(const char *name, int *fd) {
  *fd = -1;
  char *path = concat(name, strlen(name), "");
  for (int hops = 0;; hops++) {
    struct stat st;
    int found = lstat(path, &st);
    bool is_link = found == 0 && S_ISLNK(st.st_mode);
    if (!is_link && (found == 0 || errno != ENOENT)) return path;
    int number = descriptor_number(path);
    if (number >= 0) {
      // A descriptor that is not open has no link there.
      if (!is_link) error(1, EBADF, _("%s"), output_name);
      *fd = number;
      return path;
    }
    if (!is_link) return path;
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

// Whether SIG's default action ends the process and a handler may take it instead: all but
// the signals that stop or are ignored by default, and the two that cannot be caught.
// SIGXFSZ is not handled either: it is ignored while the new file is written, so that a
// write beyond the file-size limit fails with EFBIG and is reported as any failed write.
static bool ends_the_process(int sig) {
  switch (sig) {
    case SIGKILL: case SIGSTOP:
    case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:
    case SIGTSTP: case SIGTTIN: case SIGTTOU:
    case SIGXFSZ:
      return false;
    default:
      return true;
  }
}

// A run cut short by a signal leaves no new file behind, and ends as the signal would have
// ended it. Every other signal waits meanwhile (the handler's mask).
static void remove_on_signal(int sig) {
  if (temp_exists) unlink(temp_path);
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, NULL);
  raise(sig);
  // Not reached, unless something (a checker the program runs under) lets the process live:
  // it must not go on without its new file.
  _exit(128 + sig);
}

// Installs remove_on_signal for every signal that would end the process, except those that
// were ignored when the program started (nohup), which stay ignored; ignores SIGXFSZ.
static void handle_signals(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = remove_on_signal;
  sigfillset(&action.sa_mask);
  for (int sig = 1; sig < NSIG; sig++) {
    struct sigaction old;
    // Numbers that the system keeps for itself fail here, and stay as they are.
    if (!ends_the_process(sig) || sigaction(sig, NULL, &old) != 0 || old.sa_handler == SIG_IGN)
      continue;
    sigaction(sig, &action, NULL);
  }
  signal(SIGXFSZ, SIG_IGN);
}

// Blocks every signal that may be blocked, saving the mask in *SAVED: a step that makes or
// renames the new file and records it is never cut in two.
static void hold_signals(sigset_t *saved) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, saved);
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
  if (!finished) output_file_finish(1, false, 0);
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
  int named_fd;
  target = follow_links(name, &named_fd);
  if (named_fd >= 0) {
    // Written through the descriptor, as a redirection to it would write: where it was
    // opened to append, at the end; otherwise at its offset, shared with whoever else holds
    // it.
    int flags = fcntl(named_fd, F_GETFL);
    if (flags < 0) error(1, errno, _("%s"), name);
    if ((flags & O_ACCMODE) == O_RDONLY) error(1, EBADF, _("%s"), name);
    direct = true;
    if (named_fd != STDOUT_FILENO && dup2(named_fd, STDOUT_FILENO) < 0)
      error(1, errno, _("%s"), name);
    return;
  }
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
  handle_signals();
  sigset_t saved;
  hold_signals(&saved);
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

int output_file_finish(int status, bool converted_to_end, int write_errno) {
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
  // Characters that -c dropped leave the conversion whole: the user asked for that.
  if (!converted_to_end && target_is_input) {
    remove_temp();
    error(0, 0, _("%s is left as it was: it is one of the inputs, and the conversion had problems"),
          output_name);
    return status;
  }
  sigset_t saved;
  hold_signals(&saved);
  int renamed = rename(temp_path, target);
  int rename_errno = errno;
  if (renamed == 0) temp_exists = 0;
  sigprocmask(SIG_SETMASK, &saved, NULL);
  if (renamed != 0) return give_up(rename_errno, _("cannot replace %s; it is left as it was"));
  return status;
}
