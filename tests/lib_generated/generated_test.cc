// SPDX-License-Identifier: MIT
// The names table and the entries of the ICU-only converters are exactly what their
// generator makes of names.txt, the WHATWG labels, Python's codecs and the alias table of the
// ICU this build links, and the X11 compound text tables of ICU's converter (the single-byte
// and CJK tables have tests of their own, in lib_tables and lib_cjk): nobody edited them by hand, nobody changed the generator or its data without
// running it, and a row added to names.txt is covered by itself. Where the generator finds a
// source missing here (status 3: no such ICU, a Python without a codec) the case skips with
// its message.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/uversion.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testing_support::find_program;
using testing_support::read_file;
using testing_support::run_program;

// Where MADE first differs from the checked-in file NAME, with both lines; empty when equal.
std::string first_difference(const std::string& name, const std::string& checked_in,
                             const std::string& made) {
  if (checked_in == made) return "";
  size_t line = 1, start = 0;
  size_t i = 0;
  for (; i < checked_in.size() && i < made.size() && checked_in[i] == made[i]; ++i)
    if (checked_in[i] == '\n') {
      ++line;
      start = i + 1;
    }
  auto line_at = [&](const std::string& s) {
    const size_t end = s.find('\n', start);
    return start >= s.size() ? std::string("(end of file)") : s.substr(start, end - start);
  };
  return name + " differs from its generator's output from line " + std::to_string(line) +
         ":\n  checked in: " + line_at(checked_in) + "\n  generated:  " + line_at(made);
}

// Runs python3 with ARGS into *R; false, with the reason in *SKIP, where python3 or (the
// generator's status 3) a source is missing.
bool generate(const std::vector<std::string>& args, testing_support::RunResult* r,
              std::string* skip) {
  const std::string python = find_program("python3");
  if (python.empty()) {
    *skip = "python3 is not installed";
    return false;
  }
  *r = run_program(python, args);
  if (r->status == 3) *skip = r->err;
  return r->status != 3;
}

TEST(GeneratedSources, NamesTableAndIcuEntriesMatchTheirGenerator) {
  char tmpl[] = "/tmp/versyn-names-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string src = PROJECT_SOURCE_DIR "/lib/names/";
  testing_support::RunResult r;
  std::string skip;
  if (!generate({src + "gen.py", "--out", dir, "--icu", std::to_string(U_ICU_VERSION_MAJOR_NUM)},
                &r, &skip)) {
    rmdir(tmpl);
    GTEST_SKIP() << skip;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"names_table.cc", "icu_more.cc"}) {
    const std::string made = read_file(dir + "/" + name);
    EXPECT_GT(made.size(), 1000u) << name;
    EXPECT_EQ(first_difference(std::string("lib/names/") + name, read_file(src + name), made), "");
    unlink((dir + "/" + name).c_str());
  }
  rmdir(tmpl);
}

TEST(GeneratedSources, CompoundTextTablesMatchTheirGenerator) {
  const std::string src = PROJECT_SOURCE_DIR "/lib/codecs/";
  testing_support::RunResult r;
  std::string skip;
  if (!generate({src + "ctext_gen.py"}, &r, &skip)) GTEST_SKIP() << skip;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(r.out.size(), 10000u);
  EXPECT_EQ(first_difference("lib/codecs/ctext_tables.cc", read_file(src + "ctext_tables.cc"), r.out),
            "");
}

}  // namespace
