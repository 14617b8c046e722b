// SPDX-License-Identifier: MIT
// For every accepted format and every unsigned int, the expansion fits the bound that
// check_subst_formatstring returns: random formats from the accepted grammar with a fixed seed,
// plus the boundary cases around each digit bound.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "progname.h"
#include "subst.h"

namespace {

const unsigned int kValues[] = {0,          1,          7,          8,          9,
                                10,         15,         16,         99,         100,
                                255,        256,        511,        512,        999,
                                1000,       4095,       4096,       65535,      65536,
                                0x10FFFF,   999999999u, 1000000000u, 0x7FFFFFFFu, 0x80000000u,
                                0xFFFFFFFEu, 0xFFFFFFFFu};

// Formats FORMAT with each value into a buffer of the returned size plus 1 (plus a guard) and
// checks that nothing was cut and nothing written beyond.
void expect_fits(const std::string &format, const std::vector<unsigned int> &values) {
  size_t bound = check_subst_formatstring(format.c_str(), "--byte-subst");
  std::vector<char> buf(bound + 1 + 16, '#');
  for (unsigned int v : values) {
    int needed = std::snprintf(nullptr, 0, format.c_str(), v);
    ASSERT_GE(needed, 0) << "format '" << format << "'";
    ASSERT_LE(static_cast<size_t>(needed), bound)
        << "format '" << format << "' value " << v << " bound " << bound;
    std::fill(buf.begin(), buf.end(), '#');
    int written = std::snprintf(buf.data(), bound + 1, format.c_str(), v);
    ASSERT_EQ(written, needed);
    ASSERT_EQ(buf[static_cast<size_t>(written)], '\0');
    for (size_t k = bound + 1; k < buf.size(); ++k) ASSERT_EQ(buf[k], '#');
  }
}

std::vector<unsigned int> values_with_random(std::mt19937 &rng, int extra) {
  std::vector<unsigned int> values(std::begin(kValues), std::end(kValues));
  std::uniform_int_distribution<unsigned int> any;
  for (int k = 0; k < extra; ++k) values.push_back(any(rng));
  return values;
}

// One random format of the accepted form: literal bytes, '%' directives, and at most one
// directive that takes the argument.
std::string random_format(std::mt19937 &rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto number = [&]() {
    switch (pick(4)) {
      case 0: return pick(4);
      case 1: return pick(30);
      case 2: return pick(300);
      default: return pick(3000);
    }
  };
  static const char flags[] = " +-#0'";
  static const char convs[] = "uoxX";
  std::string f;
  bool argument_used = false;
  int items = pick(6);
  for (int k = 0; k < items; ++k) {
    int kind = pick(4);
    if (kind == 0) {
      int n = 1 + pick(4);
      for (int j = 0; j < n; ++j) {
        char c = static_cast<char>(1 + pick(255));
        if (c == '%') c = '!';
        f += c;
      }
      continue;
    }
    bool is_arg = kind != 1 && !argument_used;
    f += '%';
    for (int n = pick(4); n > 0; --n) f += flags[pick(6)];
    if (pick(2)) {
      int w = number();
      if (w == 0) f += '0';  // a flag, and no width
      else f += std::to_string(w);
    }
    if (pick(2)) {
      f += '.';
      if (pick(4)) f += std::to_string(number());
    }
    if (is_arg) {
      f += convs[pick(4)];
      argument_used = true;
    } else {
      f += '%';
    }
  }
  return f;
}

class PropertyTest : public ::testing::Test {
 protected:
  void SetUp() override { set_program_name("test-subst"); }
};

TEST_F(PropertyTest, RandomAcceptedFormatsFitTheirBound) {
  std::mt19937 rng(20240611);
  for (int k = 0; k < 3000; ++k) {
    std::string format = random_format(rng);
    expect_fits(format, values_with_random(rng, 8));
    if (HasFatalFailure()) return;
  }
}

// Every flag combination, conversion, and widths and precisions just around each digit bound.
TEST_F(PropertyTest, BoundaryFormatsFitTheirBound) {
  std::mt19937 rng(7);
  std::vector<unsigned int> values = values_with_random(rng, 16);
  const char *flag_sets[] = {"", "#", "0", "-", "'", "+", " ", "#0", "#'", "-#", "#0' +-"};
  const char *widths[] = {"", "1", "8", "9", "10", "11", "12", "13", "20", "21", "22", "23"};
  const char *precisions[] = {"",    ".",   ".0",  ".1",  ".7",  ".8",  ".9",  ".10",
                              ".11", ".12", ".13", ".20", ".21", ".22", ".40"};
  const char *convs[] = {"u", "o", "x", "X", "%"};
  for (const char *fl : flag_sets)
    for (const char *w : widths)
      for (const char *p : precisions)
        for (const char *c : convs) {
          expect_fits(std::string("%") + fl + w + p + c, values);
          expect_fits(std::string("<") + "%" + fl + w + p + c + ">%%", values);
          if (HasFatalFailure()) return;
        }
}

// The utility leaves LC_NUMERIC at "C", so the apostrophe flag groups nothing there; the bound
// for 'u' still leaves room for grouping separators, as a locale with them shows.
TEST_F(PropertyTest, GroupingSeparatorsFitTheBound) {
  const char *old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
    GTEST_SKIP() << "no locale with thousands separators installed";
  std::mt19937 rng(11);
  std::vector<unsigned int> values = values_with_random(rng, 16);
  const char *formats[] = {"%'u", "%'.10u", "%'.11u", "%'.12u", "%'.30u", "%'#u", "%'021u",
                           "%'-22u", "[%'u]"};
  for (const char *f : formats) expect_fits(f, values);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
