// SPDX-License-Identifier: MIT
// The checked-in single-byte tables are exactly what their generator makes of its sources:
// nobody edited them by hand, and nobody changed the generator without running it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

TEST(GeneratedTable8, MatchesItsGenerator) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string dir = std::string(PROJECT_SOURCE_DIR) + "/lib/codecs/tables";
  FILE* p = popen(("python3 " + dir + "/gen.py 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string made;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) made.append(buf, n);
  const int status = pclose(p);
  // 3: a source is missing (X.Org's font encoding files, Debian's xfonts-encodings).
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
    GTEST_SKIP() << "X.Org's font encoding files are not installed (xfonts-encodings)";
  ASSERT_EQ(status, 0);
  std::ifstream f(dir + "/table8_tables.cc", std::ios::binary);
  std::stringstream checked_in;
  checked_in << f.rdbuf();
  ASSERT_GT(made.size(), 100000u);
  EXPECT_TRUE(made == checked_in.str())
      << "lib/codecs/tables/table8_tables.cc differs from gen.py's output";
}

}  // namespace
