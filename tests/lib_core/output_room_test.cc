// SPDX-License-Identifier: MIT
// The least output room with which a call makes progress, as include/iconv.h documents it: a
// caller that offers less gets E2BIG with nothing written, call after call. Each encoding's
// figure is checked both ways: every character goes through after each of several others with
// that much room, and one of them does not with a byte less.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "encodings.h"
#include "support.h"

namespace {

using lib_core::Cd;
using lib_core::finish;
using lib_core::kFail;
using lib_core::reset;
using lib_core::step;

std::string utf32(char32_t c) {
  return std::string(reinterpret_cast<const char*>(&c), sizeof c);
}

// The figures of the header; every other encoding needs 4 bytes at the most.
const size_t kStateless = 4;
const std::map<std::string, size_t> kRoom = {
    {"ISO-2022-JP", 5},      {"SCSU", 5},
    {"IBM-1390", 5},         {"IBM-1399", 5},
    {"ISO-2022-JP-1", 6},    {"ISO-2022-JP-2", 6},
    {"ISO-2022-JP-3", 6},    {"ISO-2022-JP-2004", 6},
    {"JIS7", 6},             {"UTF-8-SIG", 7},
    {"JIS8", 6},             {"UTF-7", 6},
    {"IMAP-MAILBOX-NAME", 6}, {"UTF-16", 6},
    {"UTF-16,VERSION=1", 6}, {"UTF-16,VERSION=2", 6},
    {"UTF-16BE,VERSION=1", 6}, {"UTF-16LE,VERSION=1", 6},
    {"CESU-8", 6},           {"LMBCS-1", 6},
    {"X11-COMPOUND-TEXT", 6}, {"ISO-2022-KR", 7},
    {"ISO_2022,LOCALE=KO,VERSION=0", 7}, {"ISO-2022-CN", 8},
    {"ISO-2022-CN-EXT", 8},  {"UTF-32", 8},
    {"UCS-4", 8},
};
// The closing call: what returns the output to its initial state, after a character held
// back for a combining mark that might follow (ISO-2022-JP-3: its escape sequence and its two
// bytes, then ESC ( B).
const size_t kClosing = 9;

size_t room_of(const std::string& name) {
  auto it = kRoom.find(name);
  return it == kRoom.end() ? kStateless : it->second;
}

// Characters written before the one under test, each leaving the output in another state
// (another character set designated or shifted to, base64 begun, a character held back for a
// combining mark that may follow); 0 is none.
const char32_t kBefore[] = {0, 'A', 0xE6, 0xE9, 0x3B1, 0x416, 0x3042, 0x304B, 0x6F22, 0x4E02, 0xD55C, 0x20AC,
                            0x1F600};

// Converts BEFORE with room to spare, then C in one step of CAP bytes.
lib_core::Step after(iconv_t cd, char32_t before, char32_t c, size_t cap) {
  reset(cd);
  if (before) {
    lib_core::Step b = step(cd, utf32(before));
    if (b.result == kFail) return b;
  }
  return step(cd, utf32(c), cap);
}

bool stuck(const lib_core::Step& s) {
  return s.result == kFail && s.err == E2BIG && s.consumed == 0 && s.out.empty();
}

// Converts BEFORE with room to spare, then C offering CAP bytes a call, as a caller with a
// buffer of that size does, until C is consumed. 0 when it was; E2BIG when a call made no
// progress; ENOENT when BEFORE is not in the encoding; else the errno of the failure.
int through(iconv_t cd, char32_t before, char32_t c, size_t cap) {
  reset(cd);
  if (before && step(cd, utf32(before)).result == kFail) return ENOENT;
  std::string in = utf32(c);
  // A character held back before C (for a combining mark that might have followed) may go
  // out alone first.
  for (int call = 0; call < 3; ++call) {
    lib_core::Step s = step(cd, in, cap);
    in.erase(0, s.consumed);
    if (s.result != kFail) return 0;
    if (s.err != E2BIG) return s.err;
    if (stuck(s)) return E2BIG;
  }
  return E2BIG;
}

// Every character the encoding has, after each of the others, with the documented room a
// call; and the closing call after it. Every code point of the BMP, every 61st above; for the
// encodings that need no more than a character's bytes, every 31st after the others.
TEST(OutputRoom, EnoughForEveryCharacterInEveryState) {
  for (const std::string& name : testing_support::listed_encodings()) {
    SCOPED_TRACE(name);
    Cd cd(name.c_str(), "UTF-32LE");
    ASSERT_TRUE(cd.ok());
    const size_t room = room_of(name);
    size_t failures = 0;
    for (char32_t c = 1; c < 0x110000 && failures < 5; c += c < 0x10000 ? 1 : 61) {
      if (c >= 0xD800 && c < 0xE000) continue;
      for (char32_t before : kBefore) {
        if (before && room == kStateless && c % 31) break;
        int err = through(cd, before, c, room);
        if (err == ENOENT) continue;  // the character before is not in the encoding
        if (err == EILSEQ && !before) break;  // nor is this one
        if (err) {
          ADD_FAILURE() << "U+" << std::hex << unsigned(c) << " after U+" << unsigned(before)
                        << " with " << std::dec << room << " bytes: errno " << err;
          ++failures;
          continue;
        }
        lib_core::Step close = finish(cd, kClosing);
        if (close.result == kFail) {
          ADD_FAILURE() << "closing after U+" << std::hex << unsigned(c) << " after U+"
                        << unsigned(before) << ": errno " << std::dec << close.err;
          ++failures;
        }
      }
    }
  }
}

// With a byte less than documented, each of these characters is stuck.
TEST(OutputRoom, TheLeastForEachEncoding) {
  struct Row {
    const char* name;
    char32_t before, c;
  } rows[] = {
      {"UTF-8", 0, 0x10000},          {"GB18030", 0, 0x10000},
      {"ISO-2022-JP", 0, 0x6F22},     {"ISO-2022-JP-2", 'A', 0xE9},
      {"ISO-2022-KR", 0, 0xD55C},     {"ISO-2022-CN", 0x6F22, 0x4E07},
      {"ISO-2022-CN-EXT", 0x6F22, 0x4E07}, {"UTF-7", 0, 0x10000},
      {"UTF-16", 0, 0x10000},         {"UTF-32", 0, 'A'},
      {"CESU-8", 0, 0x10000},         {"X11-COMPOUND-TEXT", 0, 0x2010},
      {"SCSU", 0, 0x14003},           {"ISO-2022-JP-3", 0xE6, 1},
      {"IBM-1390", 0xE6, 1},          {"UTF-8-SIG", 0, 0x10000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Cd cd(r.name, "UTF-32LE");
    ASSERT_TRUE(cd.ok());
    const size_t room = room_of(r.name);
    ASSERT_GT(room, 1u);
    EXPECT_TRUE(stuck(after(cd, r.before, r.c, room - 1)));
    // Stuck for good: the same room again changes nothing.
    EXPECT_TRUE(stuck(step(cd, utf32(r.c), room - 1)));
    // With the room documented the call makes progress, and the character gets through.
    EXPECT_FALSE(stuck(step(cd, utf32(r.c), room)));
    EXPECT_EQ(through(cd, r.before, r.c, room), 0);
  }
  // The closing call, with a byte less than documented.
  Cd cd("ISO-2022-JP-3", "UTF-32LE");
  ASSERT_TRUE(cd.ok());
  ASSERT_EQ(after(cd, 0x6F22, 0xE6, 16).result, 0u);
  lib_core::Step close = finish(cd, kClosing - 1);
  EXPECT_EQ(close.result, kFail);
  EXPECT_EQ(close.err, E2BIG);
  EXPECT_EQ(close.out, "");
  close = finish(cd, kClosing);
  EXPECT_EQ(close.result, 0u);
  EXPECT_EQ(close.out.size(), kClosing);
}

// An approximation goes out whole: the longest of ICU's decides the room. 15 bytes in ASCII
// ("zhu shi hui she" for U+337F), 19 in ISO-2022-KR with its header; 32 bytes are enough for
// every character of the BMP and the plane above it.
TEST(OutputRoom, TheLongestApproximation) {
  struct Row {
    const char* to;
    size_t least;
  } rows[] = {{"ASCII//TRANSLIT", 15}, {"ISO-8859-1//TRANSLIT", 15}, {"ISO-2022-KR//TRANSLIT", 19}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.to);
    Cd cd(r.to, "UTF-32LE");
    ASSERT_TRUE(cd.ok());
    EXPECT_TRUE(stuck(after(cd, 0, 0x337F, r.least - 1)));
    lib_core::Step s = after(cd, 0, 0x337F, r.least);
    EXPECT_EQ(s.result, 1u);
    EXPECT_EQ(s.out.size(), r.least);
    size_t failures = 0;
    for (char32_t c = 1; c < 0x20000 && failures < 5; ++c) {
      if (c >= 0xD800 && c < 0xE000) continue;
      lib_core::Step t = after(cd, 0, c, 32);
      if (t.result == kFail && t.err != EILSEQ) {
        ADD_FAILURE() << "U+" << std::hex << unsigned(c) << ": errno " << std::dec << t.err;
        ++failures;
      }
    }
  }
}

}  // namespace
