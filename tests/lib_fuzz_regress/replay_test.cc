// SPDX-License-Identifier: MIT
// Replays the library fuzzer's seed corpus and the reproducers of faults it found through the
// same invariant checks (fuzz/iconv_invariants.h), so that a fixed fault stays fixed.
// Reproducers of faults not fixed yet wait in fuzz/regress/fuzz_iconv_open/; once one
// passes, it moves to fuzz/regress/fuzz_iconv/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../fuzz/iconv_invariants.h"
#include "files.h"

namespace {

using testing_support::files_in;

void replay(const std::string& dir) {
  const std::vector<std::string> files = files_in(dir);
  for (const std::string& path : files) {
    const std::string data = testing_support::read_file(path);
    EXPECT_EQ(iconv_fuzz::check_iconv_case(reinterpret_cast<const uint8_t*>(data.data()),
                                           data.size()),
              "")
        << path;
  }
}

TEST(FuzzRegress, SeedsAndFixedFaultsHoldTheInvariants) {
  const std::string root = PROJECT_SOURCE_DIR "/fuzz";
  ASSERT_FALSE(files_in(root + "/corpus/fuzz_iconv").empty());
  replay(root + "/corpus/fuzz_iconv");
  replay(root + "/regress/fuzz_iconv");
}

// Enabled with --gtest_also_run_disabled_tests; fails while the faults are open.
TEST(FuzzRegress, DISABLED_OpenFaults) { replay(PROJECT_SOURCE_DIR "/fuzz/regress/fuzz_iconv_open"); }

}  // namespace
