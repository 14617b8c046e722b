// SPDX-License-Identifier: MIT
// One descriptor for many short conversions, as a program that converts fields or headers
// keeps it: each conversion ends with the closing call and a reset, and the next must come
// out exactly as on a descriptor of its own, whatever the one before left in the converter (a
// shift state, a stop inside the text, a conversion given up after E2BIG) and however little
// output room it has. Both ways: from UTF-8 into the stateful encodings, and back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "iconv.h"

namespace {

constexpr size_t kFailed = static_cast<size_t>(-1);

struct Outcome {
  int err = 0;      // 0, or why the conversion stopped (EILSEQ)
  size_t stop = 0;  // input offset where it stopped, or the input's length
  std::string out;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& r) {
  os << "{err " << r.err << ", stop " << r.stop << ", out";
  for (unsigned char c : r.out) {
    char b[4];
    std::snprintf(b, sizeof b, " %02x", c);
    os << b;
  }
  return os << "}";
}

void question_mark(unsigned int, void (*write)(const char*, size_t, void*), void* arg, void*) {
  write("?", 1, arg);
}
void replacement_character(const char*, size_t, void (*write)(const unsigned int*, size_t, void*),
                           void* arg, void*) {
  const unsigned int r = 0xFFFD;
  write(&r, 1, arg);
}

enum Setting { kPlain, kFallback, kDiscard };

iconv_t open(const char* to, Setting setting, const char* from = "UTF-8") {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  if (setting == kFallback) {
    iconv_fallbacks fb{replacement_character, question_mark, nullptr, nullptr, nullptr};
    EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb), 0);
  } else if (setting == kDiscard) {
    int one = 1;
    EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &one), 0);
  }
  return cd;
}

// Converts TEXT through an output buffer of ROOM bytes, emptied at each E2BIG (and grown while
// nothing fits), then makes the closing call unless the conversion failed.
Outcome convert(iconv_t cd, const std::string& text, size_t room) {
  Outcome r;
  std::string in = text;
  char* ip = in.data();
  size_t il = in.size();
  size_t cap = room;
  for (bool closing = false;;) {
    std::vector<char> buf(cap);
    char* op = buf.data();
    size_t ol = cap;
    errno = 0;
    const size_t n =
        closing ? iconv(cd, nullptr, nullptr, &op, &ol) : iconv(cd, &ip, &il, &op, &ol);
    r.out.append(buf.data(), op);
    if (n == kFailed && errno == E2BIG) {
      cap = op == buf.data() ? cap * 2 : room;
      continue;
    }
    if (n == kFailed) {
      r.err = errno;
      break;
    }
    if (closing) break;
    closing = true;
  }
  r.stop = in.size() - il;
  return r;
}

const char* const kTargets[] = {"ISO-2022-JP", "ISO-2022-JP-2", "ISO-2022-KR",
                                "ISO-2022-CN", "ISO-2022-CN-EXT", "HZ",
                                "UTF-7",       "SHIFT_JIS",     "WINDOWS-1252"};

// Plain ASCII; CJK that leaves a shift state behind when cut; the characters that the
// stateful forms escape (~ in HZ, + in UTF-7); characters that some targets lack (é, the
// soft hyphen that ICU's ISO-2022-KR table maps to nothing, an emoji) inside and at the ends.
const std::vector<std::string> kTexts = {
    "Hello, World",
    "\xe4\xb8\xad\xe6\x96\x87 text \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xed\x95\x9c\xea\xb5\xad",
    "a~b+c-d\\e~",
    "x\xc3\xa9y\xc2\xad z \xf0\x9f\x98\x80 \xe4\xb8\xad end",
    "\xc2\xad" "A\xe4\xb8\xad",
    "\xe4\xb8\xad",
};

// Converts every text on a fresh descriptor, then all of them on one reused descriptor, at
// several output rooms, in both orders, and after a conversion given up.
void check_reuse(const char* to, const char* from, const std::vector<std::string>& texts) {
  for (Setting setting : {kPlain, kFallback, kDiscard}) {
    SCOPED_TRACE(std::string(from) + " -> " + to + ", setting " + std::to_string(setting));
    std::vector<Outcome> expected;
    for (const std::string& text : texts) {
      iconv_t fresh = open(to, setting, from);
      expected.push_back(convert(fresh, text, 4096));
      iconv_close(fresh);
    }
    iconv_t cd = open(to, setting, from);
    for (size_t room : {1, 2, 3, 5, 8, 64, 4096})
      for (bool give_up_first : {false, true})
        for (size_t k = 0; k < 2 * texts.size(); ++k) {
          // Every text after every other, forwards and backwards.
          const size_t t = k < texts.size() ? k : 2 * texts.size() - 1 - k;
          SCOPED_TRACE("text " + std::to_string(t) + ", room " + std::to_string(room) +
                       (give_up_first ? ", after one given up" : ""));
          if (give_up_first) {
            // A conversion of another text, left after one call with 2 bytes of room.
            std::string before = texts[(t + 1) % texts.size()];
            char* ip = before.data();
            size_t il = before.size();
            char out[2];
            char* op = out;
            size_t ol = sizeof out;
            iconv(cd, &ip, &il, &op, &ol);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
          }
          EXPECT_EQ(convert(cd, texts[t], room), expected[t]);
          iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    iconv_close(cd);
  }
}

TEST(Reuse, EachShortConversionAsOnAFreshDescriptor) {
  for (const char* to : kTargets) check_reuse(to, "UTF-8", kTexts);
}

TEST(Reuse, EachShortConversionBackAsOnAFreshDescriptor) {
  for (const char* code : kTargets) {
    // The texts in the encoding (what it lacks as "?"), each also cut short by a byte (an
    // unfinished character or escape) and followed by bytes that no text has.
    std::vector<std::string> texts;
    for (const std::string& text : kTexts) {
      iconv_t cd = open(code, kFallback);
      const Outcome o = convert(cd, text, 4096);
      iconv_close(cd);
      ASSERT_EQ(o.err, 0) << code;
      texts.push_back(o.out);
      texts.push_back(o.out.substr(0, o.out.size() - 1));
      texts.push_back(o.out + "\xff\x80" + o.out.substr(0, 3));
    }
    check_reuse("UTF-8", code, texts);
  }
}

// A replacement for invalid bytes goes out whole or not at all. One whose first character
// shifts the output (then fails on a lone surrogate) must leave the encoder in the state
// before it: the text after it comes out as if the bad byte had never been there.
void shifting_then_bad(const char*, size_t, void (*write)(const unsigned int*, size_t, void*),
                       void* arg, void*) {
  const unsigned int repl[] = {0x4E2D, 0xD800};
  write(repl, 2, arg);
}

TEST(Reuse, ReplacementThatCannotGoOutLeavesTheStateAsItWas) {
  for (const char* to : {"ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN", "HZ", "UTF-7"}) {
    SCOPED_TRACE(to);
    iconv_t fresh = open(to, kPlain);
    const Outcome expected = convert(fresh, "ab\xe4\xb8\xad", 4096);
    iconv_close(fresh);

    iconv_t cd = open(to, kPlain);
    iconv_fallbacks fb{shifting_then_bad, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb), 0);
    std::string in = "a\xff";
    char* ip = in.data();
    size_t il = in.size();
    char buf[64];
    char* op = buf;
    size_t ol = sizeof buf;
    errno = 0;
    EXPECT_EQ(iconv(cd, &ip, &il, &op, &ol), kFailed);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(il, 1u);
    Outcome got;
    got.out.assign(buf, op);
    const Outcome rest = convert(cd, "b\xe4\xb8\xad", 4096);
    got.out += rest.out;
    got.err = rest.err;
    got.stop = rest.stop + 1;  // the text without the bad byte
    EXPECT_EQ(got, expected);
    iconv_close(cd);
  }
}

}  // namespace
