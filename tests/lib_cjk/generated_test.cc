// SPDX-License-Identifier: MIT
// The checked-in CJK tables are exactly what their generator makes of Python's codecs and
// ICU's tables here: nobody edited them by hand, and nobody changed the generator without
// running it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(GeneratedTables, MatchTheirGenerator) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string dir = std::string(PROJECT_SOURCE_DIR) + "/lib/codecs/cjk";
  FILE* p = popen(("python3 " + dir + "/gen.py 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string made;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) made.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  std::ifstream f(dir + "/tables.cc", std::ios::binary);
  std::stringstream checked_in;
  checked_in << f.rdbuf();
  ASSERT_GT(made.size(), 100000u);
  EXPECT_TRUE(made == checked_in.str()) << "lib/codecs/cjk/tables.cc differs from gen.py's output";
}

}  // namespace
