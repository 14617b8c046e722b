// SPDX-License-Identifier: MIT
// The batch tests run under one set of vector kernels (lib/kernels), named by --kernels=SET
// (plain, sse2, ssse3, avx2; the machine's best without it) and chosen before anything
// converts: ctest runs the whole binary once under each set, and a set that the machine lacks
// skips every test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kernels/kernels.h"

namespace {

class Unavailable : public testing::Environment {
 public:
  explicit Unavailable(std::string name) : name_(std::move(name)) {}
  void SetUp() override { GTEST_SKIP() << "this machine cannot run the " << name_ << " kernels"; }

 private:
  std::string name_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const char* const name = std::strncmp(argv[i], "--kernels=", 10) == 0 ? argv[i] + 10 : nullptr;
    versyn::kernels::Set set;
    if (!name || !versyn::kernels::parse(name, &set)) {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
      return 2;
    }
    if (!versyn::kernels::of(set)) {
      testing::AddGlobalTestEnvironment(new Unavailable(name));
    } else if (!versyn::kernels::choose(set) || versyn::kernels::active().set != set) {
      std::fprintf(stderr, "%s: the %s kernels could not be chosen\n", argv[0], name);
      return 2;
    }
  }
  std::printf("kernels: %s\n", versyn::kernels::active().name);
  return RUN_ALL_TESTS();
}
