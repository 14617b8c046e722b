// SPDX-License-Identifier: MIT
// Many unconvertible characters inside one decoded batch: replaced or discarded ones let the
// conversion go on in the same batch, and a call that stops early (output full, a character
// left for the caller) must leave a stateful decoder where the input pointer says.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cd.h"
#include "iconv.h"

namespace {

using testing_support::Cd;

void record(unsigned int uc, void* data) { static_cast<std::u32string*>(data)->push_back(uc); }

void angle_hex(unsigned int code,
               void (*write_replacement)(const char* buf, size_t len, void* arg), void* arg,
               void*) {
  char buf[16];
  int n = snprintf(buf, sizeof buf, "<%X>", code);
  write_replacement(buf, static_cast<size_t>(n), arg);
}

// Text long enough for several batches, starting with a non-ASCII character and with one
// every few characters: A, or B at every third of them.
std::u32string sample(char32_t a, char32_t b) {
  std::u32string s;
  for (int i = 0; i < 3000; ++i) {
    if (i % 7 == 0)
      s.push_back(i % 21 == 0 ? b : a);
    else if (i % 50 == 49)
      s.push_back(U'\n');
    else
      s.push_back(U'a' + i % 26);
  }
  return s;
}

// UTF-16 with a little-endian byte-order mark: decoding it right depends on decoder state.
std::string utf16_with_le_mark(const std::u32string& s) {
  std::string r = "\xFF\xFE";
  auto unit = [&r](unsigned u) {
    r.push_back(static_cast<char>(u & 0xFF));
    r.push_back(static_cast<char>(u >> 8));
  };
  for (char32_t c : s) {
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return r;
}

struct Mode {
  const char* name;
  bool fallback;  // else discarding
};

std::string expected_ascii(const std::u32string& s, bool fallback) {
  std::string r;
  for (char32_t c : s) {
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
    } else if (fallback) {
      char buf[16];
      snprintf(buf, sizeof buf, "<%X>", static_cast<unsigned>(c));
      r += buf;
    }
  }
  return r;
}

void set_up(iconv_t cd, const Mode& m, std::u32string* seen) {
  iconv_hooks hooks{record, nullptr, seen};
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks), 0);
  if (m.fallback) {
    iconv_fallbacks f{nullptr, angle_hex, nullptr, nullptr, nullptr};
    ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &f), 0);
  } else {
    int one = 1;
    ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &one), 0);
  }
}

const Mode kModes[] = {{"fallback", true}, {"discard", false}};
// Sources whose decoders carry state: a byte-order mark's order (UTF-16), the shift state
// (ISO-2022-JP, where every run of kanji comes with an escape sequence), and one without.
struct Source {
  const char* name;
  char32_t a, b;
};
const Source kSources[] = {{"UTF-16", U'\u00E9', U'\U0001F600'},
                           {"ISO-2022-JP", U'\u65E5', U'\u672C'},
                           {"UTF-8", U'\u00E9', U'\U0001F600'}};

std::string encode_source(const char* from, const std::u32string& s) {
  if (std::string(from) == "UTF-16") return utf16_with_le_mark(s);
  Cd cd(from, "UCS-4-INTERNAL");
  EXPECT_TRUE(cd.ok());
  std::string in(reinterpret_cast<const char*>(s.data()), s.size() * 4);
  std::string out(in.size() * 2, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
  EXPECT_NE(iconv(cd, nullptr, nullptr, &op, &ol), static_cast<size_t>(-1));
  out.resize(out.size() - ol);
  return out;
}

size_t count_non_ascii(const std::u32string& s) {
  size_t n = 0;
  for (char32_t c : s) n += c >= 0x80;
  return n;
}

TEST(Batch, OneCallReplacesOrDropsEveryCharacterInTurn) {
  for (const Source& src : kSources) {
    const char* from = src.name;
    const std::u32string text = sample(src.a, src.b);
    for (const Mode& m : kModes) {
      SCOPED_TRACE(std::string(from) + " " + m.name);
      Cd cd("ASCII", from);
      ASSERT_TRUE(cd.ok());
      std::u32string seen;
      set_up(cd, m, &seen);
      std::string in = encode_source(from, text);
      std::string out(text.size() * 16, '\0');
      char* ip = in.data();
      size_t il = in.size();
      char* op = out.data();
      size_t ol = out.size();
      EXPECT_EQ(iconv(cd, &ip, &il, &op, &ol), count_non_ascii(text));
      EXPECT_EQ(il, 0u);
      out.resize(out.size() - ol);
      EXPECT_EQ(out, expected_ascii(text, m.fallback));
      EXPECT_EQ(seen, text);
    }
  }
}

// Small output buffers stop calls inside batches, before and inside replacements; the
// pieces must join to the one-call result, with each character seen by the hook once.
TEST(Batch, CallsStoppedByAFullOutputJoinUp) {
  for (const Source& src : kSources) {
    const char* from = src.name;
    const std::u32string text = sample(src.a, src.b);
    for (const Mode& m : kModes) {
      for (size_t cap : {1, 2, 3, 5, 7, 8, 13, 64, 511}) {
        if (m.fallback && cap < 7) continue;  // "<1F600>" must fit whole
        SCOPED_TRACE(std::string(from) + " " + m.name + " cap " + std::to_string(cap));
        Cd cd("ASCII", from);
        std::u32string seen;
        set_up(cd, m, &seen);
        std::string in = encode_source(from, text);
        char* ip = in.data();
        size_t il = in.size();
        std::string joined;
        for (int guard = 0; il > 0 && guard < 100000; ++guard) {
          std::string buf(cap, '\0');
          char* op = buf.data();
          size_t ol = cap;
          errno = 0;
          size_t r = iconv(cd, &ip, &il, &op, &ol);
          joined.append(buf.data(), cap - ol);
          if (r == static_cast<size_t>(-1)) {
            ASSERT_EQ(errno, E2BIG);
          }
        }
        EXPECT_EQ(il, 0u);
        EXPECT_EQ(joined, expected_ascii(text, m.fallback));
        EXPECT_EQ(seen, text);
      }
    }
  }
}

// Without a fallback or discarding, the call stops at the first unconvertible character; the
// next call from there must decode in the state the mark set (little-endian here).
TEST(Batch, StopAtUnconvertibleKeepsTheDecoderInStep) {
  // An ASCII start: a stop at the very first character would leave the mark still ahead.
  const std::u32string text = U"x" + sample(U'\u00E9', U'\U0001F600');
  Cd cd("ASCII", "UTF-16");
  std::string in = utf16_with_le_mark(text);
  char* ip = in.data();
  size_t il = in.size();
  std::string joined;
  std::u32string seen;
  iconv_hooks hooks{record, nullptr, &seen};
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks), 0);
  size_t stops = 0;
  while (il > 0 && stops <= text.size()) {
    std::string buf(8192, '\0');
    char* op = buf.data();
    size_t ol = buf.size();
    errno = 0;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    joined.append(buf.data(), buf.size() - ol);
    if (r != static_cast<size_t>(-1)) break;
    ASSERT_EQ(errno, EILSEQ);
    ++stops;
    // Step over the character by hand: two bytes, or four for a surrogate pair.
    const unsigned char hi = static_cast<unsigned char>(ip[1]);
    const size_t len = hi >= 0xD8 && hi < 0xDC ? 4 : 2;
    ip += len;
    il -= len;
  }
  EXPECT_EQ(stops, count_non_ascii(text));
  EXPECT_EQ(joined, expected_ascii(text, false));
  std::u32string ascii_only;
  for (char32_t c : text)
    if (c < 0x80) ascii_only.push_back(c);
  EXPECT_EQ(seen, ascii_only);
}

}  // namespace
