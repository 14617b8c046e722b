// SPDX-License-Identifier: MIT
// Single-byte input into a target whose bytes depend on each character alone goes a byte at a
// time through a table of the target's bytes, built when the converter is opened, while
// the output has room for four bytes a byte. With less room than that every byte takes the
// general way, so a conversion in pieces of three bytes is the reference: output, every stop
// with its errno and input offset, and the characters the hook saw must be the same for any
// room, with invalid bytes, unmappable characters and //IGNORE at every place.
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
using lib_batch::record;

TEST(DirectTables, AgreeWithTheGeneralWayAtAnyRoom) {
  // Native and ICU-backed single-byte decoders, into native targets of 1, 2 and 4 bytes a
  // character and into single-byte tables that lack some characters.
  const char* const sources[] = {"WINDOWS-1252", "ISO-8859-1", "ASCII", "CP437", "KOI8-R",
                                 "ISO-8859-16", "TIS-620", "MACINTOSH"};
  const char* const targets[] = {"UTF-8",  "UTF-16LE", "UCS-2BE",     "UTF-32BE", "ISO-8859-1",
                                 "ASCII",  "CP850",    "UTF-8//IGNORE", "CP437//IGNORE"};
  // Every byte value, mostly among ASCII as text has them, with runs of the upper half.
  std::mt19937 rng(20261221);
  std::string text;
  for (unsigned b = 0; b < 256; ++b) text += static_cast<char>(b);
  while (text.size() < 3000) {
    const unsigned r = rng() % 100;
    text += static_cast<char>(r < 70 ? 0x20 + rng() % 0x5F : r < 95 ? 0x80 + rng() % 0x80
                                                                     : rng() % 0x20);
  }
  for (const char* from : sources) {
    for (const char* to : targets) {
      SCOPED_TRACE(std::string(from) + " to " + to);
      const bool wide = std::string(to) == "UTF-32BE";
      // Four bytes a character do not fit three: UTF-32's reference goes through UTF-16.
      const Outcome want = wide ? convert(to, "UTF-16BE", convert("UTF-16BE", from, text, {3}).out,
                                      {3, 5})
                            : convert(to, from, text, {3});
      ASSERT_FALSE(want.out.empty());
      for (const std::vector<size_t>& rooms :
           std::vector<std::vector<size_t>>{{1 << 16}, {4}, {5, 7, 9, 64}, {4096}}) {
        SCOPED_TRACE("first room " + std::to_string(rooms[0]));
        const Outcome got = convert(to, from, text, rooms);
        EXPECT_EQ(got.out, want.out);
        if (!wide) {
          EXPECT_EQ(got.stops, want.stops);
          EXPECT_EQ(got.seen, want.seen);
        }
      }
    }
  }
}

// The table is built from the encoder's answers once: a reset, a change of hooks, and
// discarding switched on later must work with it as with the general way.
TEST(DirectTables, SettingsChangedBetweenCalls) {
  iconv_t cd = iconv_open("ASCII", "WINDOWS-1252");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  auto call = [&](std::string in) {
    std::string out(64, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    errno = 0;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.resize(out.size() - ol);
    return out + "|" + std::to_string(r == static_cast<size_t>(-1) ? errno : 0) + "|" +
           std::to_string(il);
  };
  EXPECT_EQ(call("abc\xE9z"), "abc|" + std::to_string(EILSEQ) + "|2");
  Outcome seen;
  iconv_hooks hooks{record, nullptr, &seen};
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks), 0);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(call("xy"), "xy|0|0");
  EXPECT_EQ(seen.seen, U"xy");
  int one = 1;
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &one), 0);
  EXPECT_EQ(call("d\xE9\x80" "e"), "de|0|0");
  // Discarded characters are seen too: they were converted, to nothing.
  EXPECT_EQ(seen.seen, U"xyd\u00E9\u20ACe");
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, nullptr), 0);
  EXPECT_EQ(call("fg"), "fg|0|0");
  EXPECT_EQ(seen.seen, U"xyd\u00E9\u20ACe");
  iconv_close(cd);
}

}  // namespace
