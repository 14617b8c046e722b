// SPDX-License-Identifier: MIT
// Stateful encodings whatever the cut: a byte-order mark, escape sequence or shift before the
// stopping character stays consumed, ISO-2022-KR's announcement goes out once at the start of
// the output, and HZ and UTF-7 group bad bytes and stop on unfinished input alike in one call
// and in pieces. Each case runs in one call and then cut at every offset with small output
// buffers, as a stream reader converts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "iconv.h"
#include "stop_result.h"

namespace {

using namespace std::string_literals;

constexpr size_t kFailed = static_cast<size_t>(-1);
constexpr size_t kWhole = static_cast<size_t>(-1);

using testing_support::Result;

// Fallbacks that write "?" for invalid bytes and for unencodable characters.
void bad_bytes(const char*, size_t, void (*write)(const unsigned int*, size_t, void*), void* arg,
               void*) {
  const unsigned int q = '?';
  write(&q, 1, arg);
}
void bad_char(unsigned int, void (*write)(const char*, size_t, void*), void* arg, void*) {
  write("?", 1, arg);
}

// Replacements for unencodable characters as a substitution converter writes them into
// ISO-2022-JP, from the initial state back to it: nothing, and 〓 (JIS X 0208 0x222E).
void no_char(unsigned int, void (*write)(const char*, size_t, void*), void* arg, void*) {
  write("", 0, arg);
}
void geta_char(unsigned int, void (*write)(const char*, size_t, void*), void* arg, void*) {
  write("\x1b$B\".\x1b(B", 8, arg);
}

enum Setting { kPlain, kFallbacks, kOmitBom, kEmptyReplacement, kGetaReplacement };

iconv_t open(const char* to, const char* from, Setting setting) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  if (setting == kFallbacks) {
    iconv_fallbacks fb{bad_bytes, bad_char, nullptr, nullptr, nullptr};
    EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb), 0);
  } else if (setting == kEmptyReplacement || setting == kGetaReplacement) {
    iconv_fallbacks fb{nullptr, setting == kEmptyReplacement ? no_char : geta_char, nullptr,
                       nullptr, nullptr};
    EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb), 0);
  } else if (setting == kOmitBom) {
    int one = 1;
    EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_OMIT_BOM, &one), 0);
  }
  return cd;
}

// Converts IN in one call (CUT kWhole) or in two pieces cut at CUT, the bytes of an unfinished
// character (EINVAL) carried over to the second; output goes through a buffer of OUTCAP bytes
// that is emptied at each E2BIG and grows while nothing fits. Ends with the closing call.
Result convert(const char* to, const char* from, const std::string& in, size_t cut,
               size_t outcap, Setting setting = kPlain) {
  Result r;
  iconv_t cd = open(to, from, setting);
  if (cd == reinterpret_cast<iconv_t>(-1)) return r;
  std::vector<char> buf;
  size_t cap = outcap;
  auto call = [&](char** ip, size_t* il) {
    buf.resize(cap);
    char* op = buf.data();
    size_t ol = cap;
    errno = 0;
    const size_t n = iconv(cd, ip, il, &op, &ol);
    const int e = n == kFailed ? errno : 0;
    r.out.append(buf.data(), op);
    if (e == E2BIG) cap = op == buf.data() ? cap * 2 : outcap;
    return e;
  };
  size_t pos = 0;  // input consumed
  const size_t ends[2] = {cut == kWhole ? in.size() : cut, in.size()};
  for (size_t end : ends) {
    while (pos < end) {
      std::string piece = in.substr(pos, end - pos);
      char* ip = piece.data();
      size_t il = piece.size();
      const int e = call(&ip, &il);
      pos += piece.size() - il;
      if (e == 0) break;
      if (e == E2BIG) continue;
      if (e == EINVAL && end < in.size()) break;
      r.err = e;
      r.stop = pos;
      iconv_close(cd);
      return r;
    }
  }
  r.stop = pos;
  while (call(nullptr, nullptr) == E2BIG) {
  }
  iconv_close(cd);
  return r;
}

struct Case {
  const char* what;
  const char* from;
  const char* to;
  std::string in;
  Setting setting;
  Result expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convert(c.to, c.from, c.in, kWhole, 4096, c.setting), c.expected);
    for (size_t cut = 0; cut <= c.in.size(); ++cut)
      for (size_t outcap : {1, 3, 64}) {
        SCOPED_TRACE("cut " + std::to_string(cut) + ", output room " + std::to_string(outcap));
        EXPECT_EQ(convert(c.to, c.from, c.in, cut, outcap, c.setting), c.expected);
      }
  }
}

const std::string kKrHeader = "\x1b$)C";

TEST(StatefulEncodings, Iso2022KrAnnouncementOnceAtTheStartOfTheOutput) {
  check({
      // 한 is SO G Q; é is not in the target.
      {"replacement after a character", "UTF-8", "ISO-2022-KR", "A\xc3\xa9\xed\x95\x9c",
       kFallbacks, {0, 6, kKrHeader + "A?\x0eGQ\x0f"}},
      {"replacement first", "UTF-8", "ISO-2022-KR", "\xc3\xa9" "A", kFallbacks,
       {0, 3, kKrHeader + "?A"}},
      {"nothing out", "UTF-8", "ISO-2022-KR//IGNORE", "\xc3\xa9", kPlain, {0, 2, ""}},
      {"discarded first", "UTF-8", "ISO-2022-KR//IGNORE", "\xc3\xa9" "A", kPlain,
       {0, 3, kKrHeader + "A"}},
      {"omitted", "UTF-8", "ISO-2022-KR", "A\xed\x95\x9c", kOmitBom, {0, 4, "A\x0eGQ\x0f"}},
      {"omitted before a replacement", "UTF-8", "ISO-2022-KR", "\xc3\xa9", kOmitBom,
       {EILSEQ, 0, ""}},
      {"error after it", "UTF-8", "ISO-2022-KR", "A\xc3\xa9", kPlain,
       {EILSEQ, 1, kKrHeader + "A"}},
  });
}

TEST(StatefulEncodings, Iso2022KrAnnouncementAfterResetOnlyAndWholeWithItsCharacter) {
  iconv_t cd = open("ISO-2022-KR", "UTF-8", kPlain);
  std::string in = "\xed\x95\x9c", out(16, '\0');
  auto call = [&](const std::string& text, size_t room) {
    std::string piece = text;
    char* ip = piece.data();
    size_t il = piece.size();
    char* op = out.data();
    size_t ol = room;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    return (r == kFailed ? "!" + std::to_string(errno) + ":" : ""s) + std::string(out.data(), op);
  };
  auto flush = [&] {
    char* op = out.data();
    size_t ol = out.size();
    EXPECT_EQ(iconv(cd, nullptr, nullptr, &op, &ol), 0u);
    return std::string(out.data(), op);
  };
  // The announcement and the first character's bytes go out together or not at all.
  EXPECT_EQ(call("A", 4), "!" + std::to_string(E2BIG) + ":");
  EXPECT_EQ(call("A", 5), kKrHeader + "A");
  // Back to the initial state in the middle of the output: no second announcement.
  EXPECT_EQ(call(in, 16), "\x0eGQ");
  EXPECT_EQ(flush(), "\x0f");
  EXPECT_EQ(call("B", 16), "B");
  // A reset starts a new output.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(call("C", 16), kKrHeader + "C");
  iconv_close(cd);
}

// A replacement goes out in the encoder's current state: no shift when its characters need
// none, no empty segment when it is empty.
TEST(StatefulEncodings, ReplacementInTheCurrentState) {
  // 日€本; 日 is F|, 本 K\.
  const std::string in = "\xe6\x97\xa5\xe2\x82\xac\xe6\x9c\xac";
  check({
      {"empty", "UTF-8", "ISO-2022-JP", in, kEmptyReplacement, {0, 9, "\x1b$BF|K\\\x1b(B"}},
      {"kanji", "UTF-8", "ISO-2022-JP", in, kGetaReplacement,
       {0, 9, "\x1b$BF|\".K\\\x1b(B"}},
      {"ASCII", "UTF-8", "ISO-2022-JP", in, kFallbacks,
       {0, 9, "\x1b$BF|\x1b(B?\x1b$BK\\\x1b(B"}},
      {"kanji first", "UTF-8", "ISO-2022-JP", "\xe2\x82\xac" "a", kGetaReplacement,
       {0, 4, "\x1b$B\".\x1b(Ba"}},
      {"empty into ISO-2022-KR", "UTF-8", "ISO-2022-KR", "\xe0\xb8\x81", kEmptyReplacement,
       {0, 3, ""}},
  });
}

TEST(StatefulEncodings, MarkOrEscapeBeforeTheStoppingCharacterStaysConsumed) {
  check({
      {"UTF-16 mark", "UTF-16", "ISO-8859-16", "\xff\xfe\x48\x77"s, kPlain, {EILSEQ, 2, ""}},
      {"UTF-32 mark", "UTF-32", "ASCII", "\xff\xfe\x00\x00\xe9\x00\x00\x00"s, kPlain,
       {EILSEQ, 4, ""}},
      {"UCS-2 mark", "UCS-2", "ASCII", "\xfe\xff\x00\xe9"s, kPlain, {EILSEQ, 2, ""}},
      {"UCS-4 mark", "UCS-4", "ASCII", "\x00\x00\xfe\xff\x00\x00\x00\xe9"s, kPlain,
       {EILSEQ, 4, ""}},
      {"ISO-2022-JP escape first", "ISO-2022-JP", "ASCII", "\x1b$B|K", kPlain, {EILSEQ, 3, ""}},
      {"ISO-2022-JP escape after a character", "ISO-2022-JP", "ASCII", "a\x1b$BF|", kPlain,
       {EILSEQ, 4, "a"}},
      {"HZ escape", "HZ", "ASCII", "~{VP", kPlain, {EILSEQ, 2, ""}},
      {"UTF-7 plus sign", "UTF-7", "ASCII", "+ZeU-", kPlain, {EILSEQ, 1, ""}},
  });
}

TEST(StatefulEncodings, StopForOutputRoomKeepsTheStateAfterTheMark) {
  // No room for the first character: the mark is consumed and its byte order stays.
  iconv_t cd = open("UTF-8", "UTF-16", kPlain);
  std::string in = "\xff\xfe\x41\x00"s, out(8, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = 0;
  EXPECT_EQ(iconv(cd, &ip, &il, &op, &ol), kFailed);
  EXPECT_EQ(errno, E2BIG);
  EXPECT_EQ(il, 2u);
  ol = out.size();
  EXPECT_EQ(iconv(cd, &ip, &il, &op, &ol), 0u);
  EXPECT_EQ(std::string(out.data(), op), "A");
  iconv_close(cd);
}

TEST(StatefulEncodings, Utf7SameInOneCallAndInPieces) {
  check({
      // After a bad byte ICU goes back to direct characters: what follows is text.
      {"bad byte after the plus sign", "UTF-7", "UTF-8//IGNORE", "+\x96m", kPlain,
       {0, 3, "m"}},
      {"plus sign before a direct character", "UTF-7", "UTF-8", "+!A", kFallbacks,
       {0, 3, "?!A"}},
      {"bad byte after base64", "UTF-7", "UTF-8", "+AGE\x80m", kFallbacks, {0, 6, "a?m"}},
      {"bits left at the minus sign", "UTF-7", "UTF-8", "+AGF-m", kFallbacks, {0, 6, "a?m"}},
      // With little output room the replacement waits for the next call, which starts at
      // the bad byte with base64 already open.
      {"bits left before a direct character", "UTF-7", "UTF-8", " a+r \x01\ti", kFallbacks,
       {0, 8, " a? ?\ti"}},
      {"surrogate pair", "UTF-7", "UTF-8", "a+2D3eAA-", kPlain, {0, 9, "a\xf0\x9f\x98\x80"}},
      {"cut after a lead surrogate", "UTF-7", "UTF-8", "a+2D3", kPlain, {EINVAL, 2, "a"}},
      {"plus sign at the end", "UTF-7", "UTF-8", "a+", kPlain, {EINVAL, 1, "a"}},
      {"plus sign, minus sign", "UTF-7", "UTF-8", "a+-b", kPlain, {0, 4, "a+b"}},
  });
}

TEST(StatefulEncodings, HzSameInOneCallAndInPieces) {
  check({
      // VP is 中.
      {"lead byte at the end", "HZ", "UTF-8", "a~{VP~}b~{V", kPlain,
       {EINVAL, 10, "a\xe4\xb8\xad" "b"}},
      {"bad pair, then a bad lead", "HZ", "UTF-8", "~{VP'\xff\xfe~}a", kFallbacks,
       {0, 10, "\xe4\xb8\xad??a"}},
      {"tilde at the end", "HZ", "UTF-8", "a~", kPlain, {EINVAL, 1, "a"}},
  });
}

}  // namespace

namespace {

// 日 is JIS X 0208 F| (0x467C), 中 GB 2312 VP and JIS X 0208 Cf, 한 KS X 1001 GQ.
TEST(StatefulEncodings, Iso2022JpReading) {
  check({
      {"designations, controls inside JIS X 0208", "ISO-2022-JP", "UTF-8",
       "\x1b$BF|\r\nF|\x1b(Ba\x1b$@F|\x1b(B", kPlain,
       {0, 21, "\xe6\x97\xa5\r\n\xe6\x97\xa5" "a\xe6\x97\xa5"}},
      {"long forms, the 1990 announcer", "ISO-2022-JP", "UTF-8",
       "\x1b$(BF|\x1b$(@F|\x1b&@\x1b$BF|", kPlain,
       {0, 20, "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5"}},
      {"GB 2312's long form is ISO-2022-JP-2's", "ISO-2022-JP", "UTF-8", "\x1b$(AVP", kFallbacks,
       {0, 6, "?VP"}},
      {"JIS X 0201 Roman", "ISO-2022-JP", "UTF-8", "\x1b(J\\~a\x1b(B\\~", kPlain,
       {0, 11, "\xc2\xa5\xe2\x80\xbe" "a\\~"}},
      {"designations with nothing between", "ISO-2022-JP", "UTF-8", "\x1b$B\x1b(B\x1b$B\x1b(Ba",
       kPlain, {0, 13, "a"}},
      {"a byte 0x80 or above at the end", "ISO-2022-JP", "UTF-8", "ab\x80", kPlain,
       {EILSEQ, 2, "ab"}},
      {"a byte 0x80 or above as a second byte", "ISO-2022-JP", "UTF-8", "\x1b$BF\xa1", kPlain,
       {EILSEQ, 3, ""}},
      {"a first byte at the end", "ISO-2022-JP", "UTF-8", "\x1b$BF|F", kPlain,
       {EINVAL, 5, "\xe6\x97\xa5"}},
      {"an escape sequence cut at the end", "ISO-2022-JP", "UTF-8", "a\x1b$", kPlain,
       {EINVAL, 1, "a"}},
      {"too many intermediate bytes", "ISO-2022-JP", "UTF-8", "\x1b$((((a", kFallbacks,
       {0, 7, "?((a"}},
      {"an unknown escape sequence is one bad sequence", "ISO-2022-JP", "UTF-8", "a\x1b(Zb",
       kFallbacks, {0, 5, "a?b"}},
      // JIS X 0201 katakana, which other writers use, is read.
      {"JIS X 0201 katakana", "ISO-2022-JP", "UTF-8", "\x1b(I1 _`\x1b(Ba", kFallbacks,
       {0, 11, "\xef\xbd\xb1 \xef\xbe\x9f?a"}},
      {"no shifts in ISO-2022-JP", "ISO-2022-JP", "UTF-8", "a\x0e" "b\x0f", kFallbacks,
       {0, 4, "a?b?"}},
      {"space inside JIS X 0208", "ISO-2022-JP", "UTF-8", "\x1b$BF| F|", kFallbacks,
       {0, 8, "\xe6\x97\xa5?\xe6\x97\xa5"}},
      {"a control after a first byte is read again", "ISO-2022-JP", "UTF-8", "\x1b$BF\nF|",
       kFallbacks, {0, 7, "?\n\xe6\x97\xa5"}},
      {"a code without a character", "ISO-2022-JP", "UTF-8", "\x1b$B\x22\x2f", kFallbacks,
       {0, 5, "?"}},
      {"JIS X 0212 is not ISO-2022-JP's", "ISO-2022-JP", "UTF-8", "\x1b$(D+1a", kFallbacks,
       {0, 7, "?+1a"}},
      {"JIS X 0212 in ISO-2022-JP-1", "ISO-2022-JP-1", "UTF-8", "\x1b$(D+1\x1b(Ba", kPlain,
       {0, 10, "\xc3\xa9" "a"}},
      {"a single shift is not ISO-2022-JP-1's", "ISO-2022-JP-1", "UTF-8", "\x1b.A", kFallbacks,
       {0, 3, "?"}},
      {"GB 2312's long form", "ISO-2022-JP-2", "UTF-8", "\x1b$(AVP", kPlain,
       {0, 6, "\xe4\xb8\xad"}},
      {"ISO-2022-JP-2: GB 2312, KS X 1001, single shifts", "ISO-2022-JP-2", "UTF-8",
       "\x1b$AVP\x1b$(CGQ\x1b(B\x1b.A\x1bNi\x1b.F\x1bNa\x1bNa", kPlain,
       {0, 29, "\xe4\xb8\xad\xed\x95\x9c\xc3\xa9\xce\xb1\xce\xb1"}},
      {"a single shift with nothing in G2", "ISO-2022-JP-2", "UTF-8", "\x1bNia", kFallbacks,
       {0, 4, "?a"}},
      {"a single shift before a control", "ISO-2022-JP-2", "UTF-8", "\x1b.A\x1bN\na", kFallbacks,
       {0, 7, "?\na"}},
      {"a single shift cut at the end", "ISO-2022-JP-2", "UTF-8", "\x1b.A\x1bN", kPlain,
       {EINVAL, 3, ""}},
  });
}

TEST(StatefulEncodings, Iso2022KrAndHzReading) {
  check({
      {"a line starts unshifted", "ISO-2022-KR", "UTF-8", "\x1b$)C\x0eGQ\nGQ", kPlain,
       {0, 10, "\xed\x95\x9c\nGQ"}},
      {"no announcement, shifts all the same", "ISO-2022-KR", "UTF-8", "\x0eGQ\x0f" "a", kPlain,
       {0, 5, "\xed\x95\x9c" "a"}},
      {"a byte 0x80 or above", "ISO-2022-KR", "UTF-8", "a\xc7", kPlain, {EILSEQ, 1, "a"}},
      {"another escape sequence", "ISO-2022-KR", "UTF-8", "\x1b$BF|", kFallbacks,
       {0, 5, "?F|"}},
      {"GB runs side by side", "HZ", "UTF-8", "~{VP~}~{VP~}", kPlain,
       {0, 12, "\xe4\xb8\xad\xe4\xb8\xad"}},
      {"a trail byte 0x7E", "HZ", "UTF-8", "~{!~~}", kPlain, {0, 6, "\xe3\x80\x93"}},
      {"tilde, line continuation", "HZ", "UTF-8", "a~~b~\nc", kPlain, {0, 7, "a~bc"}},
      {"tilde tilde inside GB mode", "HZ", "UTF-8", "~{VP~~~}", kFallbacks,
       {0, 8, "\xe4\xb8\xad?"}},
      {"leaving ASCII mode", "HZ", "UTF-8", "a~}b", kFallbacks, {0, 4, "a?b"}},
      {"a byte 0x80 or above at the end", "HZ", "UTF-8", "a\xb0", kPlain, {EILSEQ, 1, "a"}},
  });
}

TEST(StatefulEncodings, Iso2022AndHzWriting) {
  check({
      {"JIS X 0201 Roman for yen and overline", "UTF-8", "ISO-2022-JP",
       "\xc2\xa5" "a\\\xe2\x80\xbe", kPlain, {0, 7, "\x1b(J\\a\x1b(B\\\x1b(J~\x1b(B"}},
      {"ASCII before a line feed", "UTF-8", "ISO-2022-JP", "\xe6\x97\xa5\n\xe6\x97\xa5", kPlain,
       {0, 7, "\x1b$BF|\x1b(B\n\x1b$BF|\x1b(B"}},
      {"no escape character as text", "UTF-8", "ISO-2022-JP", "a\x1b", kPlain, {EILSEQ, 1, "a"}},
      {"no shift as text", "UTF-8", "ISO-2022-JP-2", "a\x0e", kPlain, {EILSEQ, 1, "a"}},
      {"halfwidth katakana has no code", "UTF-8", "ISO-2022-JP", "\xef\xbd\xb6", kPlain,
       {EILSEQ, 0, ""}},
      // ① is CP932's row 13, read but not written.
      {"no row 13 written", "UTF-8", "ISO-2022-JP", "\xe2\x91\xa0", kPlain, {EILSEQ, 0, ""}},
      {"row 13 read", "ISO-2022-JP", "UTF-8", "\x1b$B-!\x1b(B", kPlain, {0, 8, "\xe2\x91\xa0"}},
      {"JIS X 0212 after JIS X 0208", "UTF-8", "ISO-2022-JP-1", "\xe6\x97\xa5\xc3\xa9", kPlain,
       {0, 5, "\x1b$BF|\x1b$(D+1\x1b(B"}},
      {"KS X 1001, G2 designated once", "UTF-8", "ISO-2022-JP-2",
       "\xed\x95\x9c\xc2\xa0\xc2\xa0", kPlain, {0, 7, "\x1b$(CGQ\x1b.A\x1bN \x1bN \x1b(B"}},
      {"G2 designated again on a new line", "UTF-8", "ISO-2022-JP-2", "\xc2\xa0\n\xc2\xa0",
       kPlain, {0, 5, "\x1b.A\x1bN \n\x1b.A\x1bN "}},
      // U+20AF DRACHMA SIGN is in ISO-8859-7 (2003) alone.
      {"Greek from G2", "UTF-8", "ISO-2022-JP-2", "\xe2\x82\xaf", kPlain,
       {0, 3, "\x1b.F\x1bN%"}},
      {"ISO-2022-KR: SI before ASCII, SO and SI not text", "UTF-8", "ISO-2022-KR",
       "\xed\x95\x9c\n\x0e", kPlain, {EILSEQ, 4, kKrHeader + "\x0eGQ\x0f\n"}},
      {"HZ: GB mode left before a tilde", "UTF-8", "HZ", "a~b\xe4\xb8\xad~c", kPlain,
       {0, 8, "a~~b~{VP~}~~c"}},
      {"HZ: a trail byte 0x7E", "UTF-8", "HZ", "\xe3\x80\x93", kPlain, {0, 3, "~{!~~}"}},
  });
}

}  // namespace
