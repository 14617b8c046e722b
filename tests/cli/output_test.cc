// SPDX-License-Identifier: MIT
// -o FILE: the output replaces FILE only when the run is done, so that a file converted into
// itself survives; a run with problems leaves an input FILE as it was; errors leave FILE and
// no new file; FILE's permissions, owner and symbolic link stay.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli_cases.h"

namespace cli_test {
namespace {

using testing_support::read_file;

// Ends the message "iconv: FILE" and comes after the reports of the problems themselves. It is
// expected under -s too, since the user must learn that FILE was not replaced.
const std::string kLeft =
    " is left as it was: it is one of the inputs, and the conversion had problems\n";

// A fresh folder that other users may enter, removed at the end of the test.
class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/iconv-output-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_ + "/ro", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string put(const std::string& name, const std::string& content, mode_t mode = 0644) {
    std::string path = dir_ + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
      fwrite(content.data(), 1, content.size(), f);
      fclose(f);
    }
    chmod(path.c_str(), mode);
    return path;
  }
  // The names in the folder DIR (the test's own when empty).
  std::set<std::string> names(const std::string& dir = "") {
    return testing_support::names_in(dir.empty() ? dir_ : dir);
  }
  std::string dir_;
};

// Replaces every "@F" in TEXT by PATH.
std::string fill(std::string text, const std::string& path) {
  // The search restarts at the beginning after each replacement, so PATH must not itself contain
  // "@F" or the loop would not end.
  for (size_t p; (p = text.find("@F")) != std::string::npos;) text.replace(p, 2, path);
  return text;
}

TEST_F(OutputFile, ConvertsAFileIntoItself) {
  struct Row {
    const char* name;
    std::vector<std::string> args;  // "@F" is the file
    std::string content;
    std::string after;  // the file's contents after the run
    std::string err;
    int status;
  } rows[] = {
      {"converted", {"-f", "UTF-8", "-t", "ISO-8859-1", "-o", "@F", "@F"},
       "Gr\xC3\xBC\xC3\x9F" "e\n", "Gr\xFC\xDF" "e\n", "", 0},
      {"bigger than a read", {"-f", "UTF-8", "-t", "UTF-16LE", "-o", "@F", "@F"},
       repeat("ab\n", 20000), repeat(std::string("a\0b\0\n\0", 6), 20000), "", 0},
      {"with substitutions",
       {"-f", "UTF-8", "-t", "ASCII", "--unicode-subst=<U+%04X>", "-o", "@F", "@F"},
       "ab\xE2\x82\xAC\n", "ab<U+20AC>\n", "", 0},
      {"with byte substitutions",
       {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<%02X>", "-o", "@F", "@F"}, "a\xFF" "b\n",
       "a<FF>b\n", "", 0},
      {"a problem leaves it", {"-f", "UTF-8", "-t", "ASCII", "-o", "@F", "@F"},
       "ab\xE2\x82\xAC" "cd\n", "ab\xE2\x82\xAC" "cd\n",
       "\niconv: @F:1:2: cannot convert\niconv: @F" + kLeft, 1},
      // What -c drops, the user asked to drop: the conversion is whole, the status still 1.
      {"-c drops, and the file is replaced",
       {"-c", "-f", "UTF-8", "-t", "ASCII", "-o", "@F", "@F"}, "ab\xE2\x82\xAC" "cd\xFF\n",
       "abcd\n", "", 1},
      {"-c drops in a file bigger than a read",
       {"-c", "-f", "UTF-8", "-t", "ISO-8859-1", "-o", "@F", "@F"},
       repeat("\xC3\xA4\xE2\x82\xAC\n", 2000), repeat("\xE4\n", 2000), "", 1},
      {"//IGNORE drops with status 0", {"-f", "UTF-8", "-t", "ASCII//IGNORE", "-o", "@F", "@F"},
       "ab\xE2\x82\xAC" "cd\xFF\n", "abcd\n", "", 0},
      {"-s does not hide it", {"-s", "-f", "UTF-8", "-t", "ASCII", "-o", "@F", "@F"},
       "\xE2\x82\xAC\n", "\xE2\x82\xAC\n", "iconv: @F" + kLeft, 1},
      {"an incomplete character at the end", {"-f", "UTF-8", "-t", "UTF-16LE", "-o", "@F", "@F"},
       "ab\xE2\x82", "ab\xE2\x82",
       "\niconv: @F:1:2: incomplete character or shift sequence\niconv: @F" + kLeft, 1},
      {"-c and an incomplete character at the end",
       {"-c", "-f", "UTF-8", "-t", "ASCII", "-o", "@F", "@F"}, "a\xE2\x82\xAC" "b\xE2\x82",
       "a\xE2\x82\xAC" "b\xE2\x82",
       "\niconv: @F:1:3: incomplete character or shift sequence\niconv: @F" + kLeft, 1},
      {"-c -s and an incomplete character at the end",
       {"-c", "-s", "-f", "UTF-8", "-t", "ASCII", "-o", "@F", "@F"}, "ab\xE2\x82",
       "ab\xE2\x82", "iconv: @F" + kLeft, 1},
      {"a substitution that cannot be converted ends the run",
       {"-f", "UTF-8", "-t", "ASCII", "--unicode-subst=\xC3\xA9%x", "-o", "@F", "@F"},
       "ab\xE2\x82\xAC\n", "ab\xE2\x82\xAC\n",
       "iconv: cannot convert unicode substitution to target encoding: \xC3\xA9" "20ac\n"
       "iconv: @F" + kLeft,
       1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string f = put("f.txt", r.content);
    std::vector<std::string> args;
    for (const auto& a : r.args) args.push_back(fill(a, f));
    RunResult res = run_iconv(args);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, fill(r.err, f));
    EXPECT_EQ(res.status, r.status);
    EXPECT_TRUE(read_file(f) == r.after) << read_file(f);
    EXPECT_EQ(names(), std::set<std::string>{"f.txt"}) << "a new file was left behind";
  }
}

// No operand names the file here, so the program has to find out that its open standard input and
// the -o file are the same one.
TEST_F(OutputFile, StandardInputThatIsTheFile) {
  std::string f = put("f.txt", "\xC3\xA4\n");
  RunOptions opt;
  opt.stdin_path = f;
  RunResult r = run_iconv({"-f", "UTF-8", "-t", "ISO-8859-1", "-o", f}, opt);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(f), "\xE4\n");

  put("f.txt", "\xFF\n");
  r = run_iconv({"-f", "UTF-8", "-t", "ISO-8859-1", "-o", f}, opt);
  // The bad byte is the first on its line, hence column 0 and no newline in front of the report.
  EXPECT_EQ(r.err, "iconv: (stdin):1:0: cannot convert\niconv: " + f + kLeft);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(f), "\xFF\n");
  EXPECT_EQ(names(), std::set<std::string>{"f.txt"});
}

TEST_F(OutputFile, SeveralInputs) {
  struct Row {
    const char* name;
    std::vector<std::string> inputs;  // names in the folder ("." is the folder itself);
                                      // "f.txt" is the output file; "-c" is the option
    std::string after;                // f.txt after the run
    std::string err;                  // "@D/" is the folder
    int status;
  } rows[] = {
      {"the file among the inputs", {"a.txt", "f.txt", "c.txt"}, "\xE4\n\xF6\n\xFC\n", "", 0},
      {"the file twice", {"f.txt", "f.txt"}, "\xF6\n\xF6\n", "", 0},
      {"a problem in another input", {"a.txt", "f.txt", "bad.txt"}, "\xC3\xB6\n",
       "\niconv: @D/bad.txt:1:1: cannot convert\niconv: @D/f.txt" + kLeft, 1},
      {"an input that cannot be opened", {"f.txt", "missing.txt"}, "\xC3\xB6\n",
       "iconv: @D/missing.txt: No such file or directory\niconv: @D/f.txt" + kLeft, 1},
      // Not an input: replaced all the same, so that what was converted is kept.
      {"a problem, the file not an input", {"a.txt", "bad.txt", "c.txt"}, "\xE4\nx\xFC\n",
       "\niconv: @D/bad.txt:1:1: cannot convert\n", 1},
      {"missing input, the file not an input", {"missing.txt", "c.txt"}, "\xFC\n",
       "iconv: @D/missing.txt: No such file or directory\n", 1},
      // Under -c, only inputs that were not converted to their end keep the file.
      {"-c drops in another input", {"-c", "a.txt", "f.txt", "bad.txt"}, "\xE4\n\xF6\nx\n", "",
       1},
      {"-c and an input that cannot be opened", {"-c", "bad.txt", "f.txt", "missing.txt"},
       "\xC3\xB6\n",
       "iconv: @D/missing.txt: No such file or directory\niconv: @D/f.txt" + kLeft, 1},
      {"-c and an input that cannot be read", {"-c", "bad.txt", "f.txt", "."}, "\xC3\xB6\n",
       "iconv: @D/.: I/O error: Is a directory\niconv: @D/f.txt" + kLeft, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    put("a.txt", "\xC3\xA4\n");
    std::string f = put("f.txt", "\xC3\xB6\n");
    put("c.txt", "\xC3\xBC\n");
    put("bad.txt", "x\xE2\x82\xAC\n");
    std::vector<std::string> args = {"-f", "UTF-8", "-t", "ISO-8859-1", "-o", f};
    for (const auto& in : r.inputs)
      args.insert(in == "-c" ? args.begin() : args.end(), in == "-c" ? in : dir_ + "/" + in);
    RunResult res = run_iconv(args);
    std::string err = r.err;
    for (size_t p; (p = err.find("@D")) != std::string::npos;) err.replace(p, 2, dir_);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, err);
    EXPECT_EQ(res.status, r.status);
    EXPECT_EQ(read_file(f), r.after);
    EXPECT_EQ(names(), (std::set<std::string>{"a.txt", "bad.txt", "c.txt", "f.txt"}));
  }
}

TEST_F(OutputFile, ErrorsLeaveTheFileAndNoNewOne) {
  std::string in = put("in.txt", repeat("\xC3\xA4", 50000));
  std::string f = put("f.txt", "old\n");
  mkdir((dir_ + "/sub").c_str(), 0755);
  std::set<std::string> before = names();
  struct Row {
    const char* name;
    std::string file;
    std::string err;
    RunOptions opt;
  };
  RunOptions fsize_limit, fsize_ignored;
  // Files of at most one block: the write fails with EFBIG, as on a full disk.
  fsize_limit.prefix = {"sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\""};
  fsize_ignored.prefix = {"sh", "-c", "trap '' XFSZ; ulimit -f 1 && exec \"$0\" \"$@\""};
  const Row rows[] = {
      {"the file is a folder", dir_ + "/sub", "iconv: " + dir_ + "/sub: Is a directory\n", {}},
      {"no such folder", dir_ + "/none/f.txt",
       "iconv: cannot create a temporary file beside " + dir_ +
           "/none/f.txt: No such file or directory\n",
       {}},
      {"a folder on the way is a file", f + "/x",
       "iconv: " + f + "/x: Not a directory\n", {}},
      {"the write fails, SIGXFSZ ignored from the start", f,
       "iconv: cannot write " + f + "; it is left as it was: File too large\n", fsize_ignored},
      {"the write of a new file fails, SIGXFSZ ignored from the start", dir_ + "/new.txt",
       "iconv: cannot write " + dir_ + "/new.txt: File too large\n", fsize_ignored},
      // SIGXFSZ would end the program silently, and leave the new file.
      {"the write fails", f, "iconv: cannot write " + f + "; it is left as it was: File too large\n",
       fsize_limit},
      {"the write of a new file fails", dir_ + "/new.txt",
       "iconv: cannot write " + dir_ + "/new.txt: File too large\n", fsize_limit},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RunResult res = run_iconv({"-f", "UTF-8", "-t", "UTF-32", "-o", r.file, in}, r.opt);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, r.err);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(read_file(f), "old\n");
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(names(dir_ + "/sub").empty());
  }
}

TEST_F(OutputFile, PermissionsOfFolderAndFile) {
  std::string in = put("in.txt", "x\n");
  mkdir((dir_ + "/ro").c_str(), 0755);
  // The file has to be created while the folder is still writable. Its mode 0666 lets anyone write
  // to it, so the refusal expected below can only come from the folder.
  std::string inside = put("ro/f.txt", "old\n", 0666);
  chmod((dir_ + "/ro").c_str(), 0555);
  std::string readonly = put("readonly.txt", "old\n", 0444);
  // Anyone may now create files in this folder, which leaves the mode of readonly.txt as the only
  // reason to refuse it.
  chmod(dir_.c_str(), 0777);
  RunOptions opt;
  if (geteuid() == 0) {
    // Permissions do not stop root: run the program as nobody.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to drop it";
    // User, group and supplementary groups are all dropped, so that no remaining group of root
    // grants access.
    opt.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  std::set<std::string> before = names();
  RunResult r = run_iconv({"-f", "UTF-8", "-t", "UTF-16LE", "-o", inside, in}, opt);
  EXPECT_EQ(r.err, "iconv: cannot create a temporary file beside " + inside + ": Permission denied\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(inside), "old\n");
  EXPECT_EQ(names(dir_ + "/ro"), std::set<std::string>{"f.txt"});

  // A file without write permission is not replaced, though its folder would allow it.
  r = run_iconv({"-f", "UTF-8", "-t", "UTF-16LE", "-o", readonly, in}, opt);
  EXPECT_EQ(r.err, "iconv: " + readonly + ": Permission denied\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(readonly), "old\n");
  EXPECT_EQ(names(), before);
}

// /dev/null accepts the output, while /dev/full fails every write with ENOSPC, which must reach
// both the error text and the exit status.
TEST_F(OutputFile, Devices) {
  std::string in = put("in.txt", "x\n");
  RunResult r = run_iconv({"-o", "/dev/null", in});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  r = run_iconv({"-o", "/dev/full", in});
  EXPECT_EQ(r.err, "iconv: cannot write /dev/full: No space left on device\n");
  EXPECT_EQ(r.status, 1);
}

// FILE that names a descriptor the program has open is written through it: the run gives
// what the shell's redirection alone gives, and no file is replaced or made.
TEST_F(OutputFile, DescriptorsAreWrittenThrough) {
  put("in", "d\xE9\n");
  put("bad", "d\xC3\xA9\xFF\n");
  ASSERT_EQ(symlink("/dev/stdout", (dir_ + "/to-stdout").c_str()), 0);
  ASSERT_EQ(symlink("/dev/fd", (dir_ + "/fds").c_str()), 0);
  struct Row {
    const char* name;
    std::vector<std::string> args;
    // Shell commands run in the folder, with "$0" "$@" running the program with ARGS; "@N" is
    // a descriptor to a file that is deleted before the run.
    std::string with_o, redirection;
    std::string file;   // the file both leave: a name in the folder; empty: the deleted one
    std::string after;  // its contents
    std::string out, err;
    int status = 0;
  } rows[] = {
      {"standard output, appending", {"-f", "ISO-8859-1", "-t", "UTF-8"},
       "echo keep > log; \"$0\" \"$@\" -o /dev/stdout in >> log",
       "echo keep > log; \"$0\" \"$@\" in >> log", "log", "keep\nd\xC3\xA9\n", "", ""},
      {"standard output, at its offset", {"-f", "ISO-8859-1", "-t", "UTF-8"},
       "{ echo header; \"$0\" \"$@\" -o /dev/stdout in; echo footer; } > grp",
       "{ echo header; \"$0\" \"$@\" in; echo footer; } > grp", "grp",
       "header\nd\xC3\xA9\nfooter\n", "", ""},
      {"standard error, appending", {"-f", "ISO-8859-1", "-t", "UTF-8"},
       "echo old > err.log; \"$0\" \"$@\" -o /dev/stderr in 2>> err.log",
       "echo old > err.log; \"$0\" \"$@\" in 2>> err.log >&2", "err.log",
       "old\nd\xC3\xA9\n", "", ""},
      {"a deleted file", {"-f", "ISO-8859-1", "-t", "UTF-8"},
       "\"$0\" \"$@\" -o /dev/stdout in >&@N", "\"$0\" \"$@\" in >&@N", "", "d\xC3\xA9\n", "",
       ""},
      // A report goes between the output, in order.
      {"standard error, with a report", {"-f", "UTF-8", "-t", "ISO-8859-1"},
       "echo old > err.log; \"$0\" \"$@\" -o /dev/stderr bad 2>> err.log",
       "echo old > err.log; \"$0\" \"$@\" bad 2>> err.log >&2", "err.log",
       "old\nd\xE9\niconv: bad:1:2: cannot convert\n", "", "", 1},
      {"/dev/fd/N", {"-f", "ISO-8859-1", "-t", "UTF-8"},
       "exec 3> fd3; echo header >&3; \"$0\" \"$@\" -o /dev/fd/3 in; echo footer >&3",
       "exec 3> fd3; echo header >&3; \"$0\" \"$@\" in >&3; echo footer >&3", "fd3",
       "header\nd\xC3\xA9\nfooter\n", "", ""},
      {"/proc/self/fd/N", {"-f", "ISO-8859-1", "-t", "UTF-8"},
       "exec 4>> fd4; \"$0\" \"$@\" -o /proc/self/fd/4 in; echo footer >&4",
       "exec 4>> fd4; \"$0\" \"$@\" in >&4; echo footer >&4", "fd4", "d\xC3\xA9\nfooter\n", "",
       ""},
      {"links that lead to one", {"-f", "ISO-8859-1", "-t", "UTF-8"},
       "{ echo header; \"$0\" \"$@\" -o to-stdout in; \"$0\" \"$@\" -o fds/1 in; } > links",
       "{ echo header; \"$0\" \"$@\" in; \"$0\" \"$@\" in; } > links", "links",
       "header\nd\xC3\xA9\nd\xC3\xA9\n", "", ""},
      // Standard output is a pipe here: what the test reads.
      {"a pipe", {"-f", "ISO-8859-1", "-t", "UTF-8"}, "\"$0\" \"$@\" -o /dev/stdout in",
       "\"$0\" \"$@\" in", "in", "d\xE9\n", "d\xC3\xA9\n", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string results[2];
    for (int with_o = 1; with_o >= 0; with_o--) {
      int deleted = -1;
      std::string script = with_o ? r.with_o : r.redirection;
      if (r.file.empty()) {
        // As after "exec 3> gone; rm gone".
        deleted = open((dir_ + "/gone").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(deleted, 0);
        ASSERT_EQ(unlink((dir_ + "/gone").c_str()), 0);
        script.replace(script.find("@N"), 2, std::to_string(deleted));
      }
      std::set<std::string> before = names();
      RunOptions opt;
      opt.prefix = {"sh", "-c", "cd \"$D\" && " + script};
      opt.env.push_back("D=" + dir_);
      RunResult res = run_iconv(r.args, opt);
      EXPECT_EQ(res.out, r.out) << script;
      EXPECT_EQ(res.err, r.err) << script;
      EXPECT_EQ(res.status, r.status) << script;
      if (deleted >= 0) {
        char buf[256];
        ssize_t n = pread(deleted, buf, sizeof buf, 0);
        close(deleted);
        results[with_o] = std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
        EXPECT_EQ(names(), before) << "a file appeared";
      } else {
        results[with_o] = read_file(dir_ + "/" + r.file);
        before.insert(r.file);
        EXPECT_EQ(names(), before) << "another file appeared";
        if (r.file != "in") unlink((dir_ + "/" + r.file).c_str());
      }
    }
    EXPECT_EQ(results[1], r.after) << "with -o";
    EXPECT_EQ(results[0], r.after) << "with the redirection alone";
  }

  // A descriptor that is not open, or open only for reading, is not written, and nothing
  // else is: a redirection to /dev/stdin would empty the input.
  const Case cases[] = {
      {"not open", {"-o", "/dev/fd/9", "in"}, "", "", "iconv: /dev/fd/9: Bad file descriptor\n",
       1},
      {"open for reading", {"-o", "/dev/stdin", "in"}, "", "",
       "iconv: /dev/stdin: Bad file descriptor\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions opt;
    opt.prefix = {"sh", "-c", "cd \"$D\" && exec \"$0\" \"$@\" 9>&- < in"};
    opt.env.push_back("D=" + dir_);
    RunResult res = run_iconv(c.args, opt);
    EXPECT_EQ(res.out, c.out);
    EXPECT_EQ(res.err, c.err);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(read_file(dir_ + "/in"), "d\xE9\n");
    EXPECT_EQ(names(), (std::set<std::string>{"bad", "fds", "in", "to-stdout"}));
  }
}

TEST_F(OutputFile, KeepsModeOwnerAndLinks) {
  // 0640 differs from the 0644 that a new file gets under the common umask 022, so a lost mode
  // would be noticed.
  std::string f = put("f.txt", "\xC3\xA4\n", 0640);
  RunResult r = run_iconv({"-f", "UTF-8", "-t", "ISO-8859-1", "-o", f, f});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  // The mask removes the file type from st_mode and keeps the permission, set-ID and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Changing the owner normally needs root. The file holds ISO-8859-1 after the first run, so this
  // one converts it back to UTF-8.
  if (geteuid() == 0) {
    // The owner and group stay too, where the process may give the file away.
    ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
    chmod(f.c_str(), 0604);
    r = run_iconv({"-f", "ISO-8859-1", "-t", "UTF-8", "-o", f, f});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(read_file(f), "\xC3\xA4\n");
  }

  // A symbolic link is followed and stays a link.
  put("f.txt", "\xC3\xB6\n");
  // The targets are relative and resolve from the folder of the link. The next run reads f.txt
  // through "link" and writes it through "link2", two different paths to one file.
  ASSERT_EQ(symlink("f.txt", (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(symlink("link", (dir_ + "/link2").c_str()), 0);
  r = run_iconv({"-f", "UTF-8", "-t", "ISO-8859-1", "-o", dir_ + "/link2", dir_ + "/link"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(f), "\xF6\n");
  // lstat examines the link itself; stat would follow it and report the regular file.
  ASSERT_EQ(lstat((dir_ + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((dir_ + "/link2").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // A link to a file that is not there yet: the file is made where it points.
  ASSERT_EQ(symlink("made.txt", (dir_ + "/dangling").c_str()), 0);
  // f.txt holds the single byte 0xF6 and a newline from the run before, which is why ISO-8859-1 is
  // now the input encoding.
  r = run_iconv({"-f", "ISO-8859-1", "-t", "UTF-8", "-o", dir_ + "/dangling", f});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir_ + "/made.txt"), "\xC3\xB6\n");
  ASSERT_EQ(lstat((dir_ + "/dangling").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(names(), (std::set<std::string>{"dangling", "f.txt", "link", "link2", "made.txt"}));
}

// The expected mode is 0666 with the bits of the umask removed: 0666 & ~027 = 0640.
TEST_F(OutputFile, NewFileTakesTheUmask) {
  std::string in = put("in.txt", "x\n");
  struct Row {
    mode_t umask;
    mode_t mode;
  } rows[] = {{022, 0644}, {027, 0640}, {077, 0600}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.umask);
    std::string f = dir_ + "/new.txt";
    // An existing file would keep its own mode, so each round has to start without one.
    unlink(f.c_str());
    mode_t old = umask(row.umask);  // the child inherits it
    RunResult r = run_iconv({"-o", f, in});
    // The umask belongs to the whole process. It is restored before the first ASSERT, which could
    // leave the function early.
    umask(old);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.mode);
    EXPECT_EQ(read_file(f), "x\n");
  }
}

TEST_F(OutputFile, OptionForms) {
  std::string in = put("in.txt", "\xC3\xA4\n");
  std::string f = dir_ + "/f.txt";
  // The last form carries option and value in a single word, which is why a form is a list of
  // words and is inserted whole.
  const std::vector<std::vector<std::string>> forms = {
      {"-o", f}, {"--o", f}, {"--ou", f}, {"--outp", f}, {"--output", f}, {"--output=" + f},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form[0]);
    // Old content that differs from the result proves that this form really replaced the file.
    put("f.txt", "old\n");
    std::vector<std::string> args = {"-f", "UTF-8", "-t", "ISO-8859-1"};
    args.insert(args.end(), form.begin(), form.end());
    args.push_back(in);
    RunResult r = run_iconv(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(f), "\xE4\n");
  }
  put("f.txt", "old\n");
  run_cases({
      {"-o without a value", {"-o"}, "", "", kUsage, 1},
      {"--output without a value", {"--output"}, "", "", kUsage, 1},
      {"-o twice", {"-o", f, "--output=" + f, in}, "", "", kUsage, 1},
      {"-o with -l", {"-l", "-o", f}, "", "", kUsage, 1},
      {"an attached value only for the full name", {"--out=" + f, in}, "", "", kUsage, 1},
  });
  // Usage errors must be found before the output file is touched, also in the rows that name a
  // valid input.
  EXPECT_EQ(read_file(f), "old\n");

  // -o takes the next word whatever it looks like, as -f does.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The program inherits the working directory, so "in.txt" and the output name "-c" resolve
  // inside the test folder.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  RunResult r = run_iconv({"-f", "UTF-8", "-t", "ISO-8859-1", "-o", "-c", "in.txt"});
  // Restored before the results are checked, since the working directory is shared by all tests in
  // this process.
  EXPECT_EQ(chdir(cwd), 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // The converted text in a file called "-c" shows that the word was taken as the output name and
  // not as the discard option.
  EXPECT_EQ(read_file(dir_ + "/-c"), "\xE4\n");
}

}  // namespace
}  // namespace cli_test
