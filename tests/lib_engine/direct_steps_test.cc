// SPDX-License-Identifier: MIT
// Single-byte input through the byte table without a hook per character: with no hook or with
// the run hook alone, ASCII goes sixteen bytes a step and the rest four a step. Text of ASCII
// runs of every length between bytes of the upper half must come out as in output rooms of
// three bytes, where every byte takes the general way: the same bytes, the same stops, and
// the same characters for the run hook.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "iconv.h"

namespace {

struct Outcome {
  std::string out;
  std::string stops;  // "errno@offset " for every stop but E2BIG
  std::u32string runs;
};

void gather(const unsigned int* s, size_t n, void* data) {
  static_cast<Outcome*>(data)->runs.append(reinterpret_cast<const char32_t*>(s), n);
}

// Converts IN in output rooms taken in turn from ROOMS; a byte that stops the conversion is
// stepped over.
Outcome convert(const char* to, const char* from, const std::string& in,
                const std::vector<size_t>& rooms, bool run_hook) {
  Outcome o;
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
  if (cd == reinterpret_cast<iconv_t>(-1)) return o;
  iconv_run_hooks hooks{gather, &o};
  if (run_hook) {
    EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_RUN_HOOKS, &hooks), 0);
  }
  std::string input = in;
  char* ip = input.data();
  size_t il = input.size();
  for (size_t k = 0; il > 0; ++k) {
    const size_t room = rooms[k % rooms.size()];
    std::string buf(room + 16, '\x5A');
    char* op = buf.data();
    size_t ol = room;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    const int err = errno;
    EXPECT_EQ(buf.substr(room), std::string(16, '\x5A')) << "wrote past the room";
    o.out.append(buf.data(), room - ol);
    if (r != static_cast<size_t>(-1)) break;
    if (err == E2BIG) continue;
    o.stops += std::to_string(err) + "@" + std::to_string(input.size() - il) + " ";
    if (err != EILSEQ && err != EINVAL) break;
    ++ip;
    --il;
  }
  iconv_close(cd);
  return o;
}

TEST(DirectSteps, AsciiRunsOfEveryLengthAgreeWithTheGeneralWay) {
  // KOI8-R and CP437 have no invalid bytes; WINDOWS-1252 has five; ISO-8859-1 as a target
  // lacks most of the others' upper halves.
  const char* const sources[] = {"WINDOWS-1252", "ISO-8859-1", "KOI8-R", "CP437"};
  const char* const targets[] = {"UTF-8", "UTF-16LE", "ISO-8859-1//IGNORE", "ISO-8859-1"};
  std::mt19937 rng(20270102);
  std::string text;
  for (size_t run = 0; run <= 70; ++run) {
    for (size_t i = 0; i < run; ++i) text += static_cast<char>(0x20 + rng() % 0x5F);
    for (unsigned i = 1 + rng() % 3; i > 0; --i) text += static_cast<char>(0x80 + rng() % 0x80);
  }
  text += std::string(300, 'a');  // ends in ASCII longer than a step
  for (const char* from : sources) {
    for (const char* to : targets) {
      SCOPED_TRACE(std::string(from) + " to " + to);
      for (const bool run_hook : {false, true}) {
        SCOPED_TRACE(run_hook ? "run hook" : "no hook");
        const Outcome want = convert(to, from, text, {3}, run_hook);
        ASSERT_FALSE(want.out.empty());
        for (const std::vector<size_t>& rooms :
             std::vector<std::vector<size_t>>{{1 << 16}, {64, 100, 17}, {4096, 70}}) {
          SCOPED_TRACE("first room " + std::to_string(rooms[0]));
          const Outcome got = convert(to, from, text, rooms, run_hook);
          EXPECT_EQ(got.out, want.out);
          EXPECT_EQ(got.stops, want.stops);
          EXPECT_EQ(got.runs, want.runs);
        }
      }
    }
  }
}

}  // namespace
