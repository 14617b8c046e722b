// SPDX-License-Identifier: MIT
// Random conversions replayed against what an earlier engine did with them (the fixture and its
// maker, tools/make_cases.cc): every call's result, errno, input consumed and output, what the
// hooks and fallbacks saw and when, through all the engine's paths and chunk sizes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "differential.h"

namespace {

TEST(Differential, EveryCaseGivesTheTraceOfTheFixture) {
  std::ifstream f(TEST_SOURCE_DIR "/lib_engine/differential_cases.txt");
  ASSERT_TRUE(f) << "the fixture is missing";
  std::string line, expected;
  size_t index = 0, declared = 0;
  while (std::getline(f, line)) {
    if (line.rfind("# cases ", 0) == 0) declared = std::stoul(line.substr(8));
    if (line.empty() || line[0] == '#') continue;
    differential::Case c;
    ASSERT_TRUE(differential::from_line(line, &c)) << "line of case " << index;
    ASSERT_TRUE(std::getline(f, expected) && expected.rfind("= ", 0) == 0) << "case " << index;
    const std::string trace = differential::run(c);
    EXPECT_EQ(differential::digest(trace), expected.substr(2))
        << "case " << index << ": " << c.from << " to " << c.to << " flags " << c.flags
        << "\ntrace now: " << trace.substr(0, 4000);
    ++index;
  }
  // A fixture cut short would check less than it says.
  EXPECT_EQ(index, declared);
}

}  // namespace
