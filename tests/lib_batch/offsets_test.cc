// SPDX-License-Identifier: MIT
// Decoders that record where each character ends only when asked: the engine asks where the
// encoder may stop inside a batch (little room left), and cuts a batch to the room instead
// where that keeps it from stopping. Conversions in large rooms, in rooms that cut batches,
// and in rooms too small for either must agree on the output, every stop and its offset, and
// the characters the hook saw, with errors, cut characters and characters the target lacks
// among the text.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "iconv.h"
#include "rooms.h"

namespace {

using lib_batch::convert;
using lib_batch::Outcome;

std::string from_utf8(const char* to, const std::string& utf8) {
  return convert(to, "UTF-8", utf8, {1 << 16}).out;
}

TEST(Offsets, OnRequestAgreeWithAlwaysAtAnyRoom) {
  std::mt19937 rng(4242);
  const char* const pieces[] = {"plain ascii text ", "\xC3\xA9t\xC3\xA9 ", "\xD0\x96\xD0\xB7",
                                "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80", "\n", "\t",
                                // Letters with a mark that some code pages write as one code.
                                "\xC3\x8A\xCC\x84", "\xE3\x81\x8B\xE3\x82\x9A"};
  std::string utf8;
  while (utf8.size() < 7000) utf8 += pieces[rng() % std::size(pieces)];
  const char* const sources[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "ISO-8859-1"};
  // The code pages lack some of the characters: stops inside batches that were cut to fit.
  const char* const targets[] = {"UTF-8",  "UTF-16LE",  "UTF-32BE",   "UTF-16",      "UCS-2LE",
                                 "EUC-JP", "SHIFT_JIS", "BIG5-HKSCS", "EUC-JISX0213",
                                 "ASCII",  "KOI8-R",    "WINDOWS-1252", "IBM037"};
  for (const char* from : sources) {
    std::string in = from_utf8((std::string(from) + "//IGNORE").c_str(), utf8);
    ASSERT_GT(in.size(), 3000u) << from;
    // An invalid sequence (not for ISO-8859-1, where every byte is a character), a surrogate
    // alone for the 16-bit forms, and a cut character at the end.
    in.insert(in.size() / 2, std::string(from).find("UTF-16") == 0 ? std::string("\x00\xDC", 2)
                                                                    : "\xFF\xFF\xFF\xFF");
    in.push_back('\xC3');
    for (const char* to : targets) {
      SCOPED_TRACE(std::string(from) + " to " + to);
      // Rooms too small for a batch cut to fit: offsets always.
      const Outcome want = convert(to, from, in, {7, 8, 9, 13});
      ASSERT_FALSE(want.out.empty());
      for (const std::vector<size_t>& rooms : std::vector<std::vector<size_t>>{
               {1 << 16}, {4096}, {127, 128, 129, 130, 131}, {2048, 100, 300}, {2053, 4, 1000}}) {
        SCOPED_TRACE("first room " + std::to_string(rooms[0]));
        const Outcome got = convert(to, from, in, rooms);
        EXPECT_EQ(got.out, want.out);
        EXPECT_EQ(got.stops, want.stops);
        EXPECT_EQ(got.seen, want.seen);
      }
    }
  }
}

}  // namespace
