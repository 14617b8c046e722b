// SPDX-License-Identifier: MIT
// Hooks and fallbacks: what they are called with, when, and what their replacements do.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "support.h"
#include "text.h"

using namespace lib_core;
using namespace std::string_literals;

namespace {

using testing_support::machine32;
using testing_support::utf8;


// Copies the units' bytes as they lie in memory, two per char16_t, so the result is UTF-16LE when
// the host is little-endian: u"ab" gives 61 00 62 00.
std::string utf16le(std::u16string s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}
// Records every hook call.
struct Seen {
  std::u32string uc;
  std::u32string wc;
};
void uc_hook(unsigned int uc, void* data) { static_cast<Seen*>(data)->uc += char32_t(uc); }
void wc_hook(wchar_t wc, void* data) { static_cast<Seen*>(data)->wc += char32_t(wc); }

// Only the pointer to seen is handed over, so seen must outlive the conversions made on cd. A
// failed ASSERT here returns from this helper alone; the calling test goes on.
void install_hooks(iconv_t cd, Seen* seen) {
  // A temporary record: the library keeps its own copy.
  iconv_hooks hooks{uc_hook, wc_hook, seen};
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks), 0);
  // Clearing the local record makes a library that kept its address, instead of a copy, lose the
  // hooks and fail the tests.
  hooks = {};
}

// Whatever stops a call, the hook has seen exactly the characters of the consumed bytes.
TEST(Hooks, SeeExactlyTheConsumedCharacters) {
  // Characters of 1, 2, 3 and 4 bytes, then a run of 600, 614 bytes in all. The literal is split
  // before "b" and "d" because a hex escape would otherwise swallow them as digits.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "b" + std::string(600, 'c') +
                           "\xC3\xA9" "d";
  struct Target {
    const char* to;
    size_t max_out;
  };
  // The full text needs 1216 bytes as UTF-16LE and 614 as UTF-8, so the larger caps let it finish.
  // ISO-8859-1 stops at U+20AC and ASCII at U+00E9, whatever the room.
  for (const Target t : {Target{"UTF-16LE", 2000}, Target{"UTF-8", 1000},
                         Target{"ISO-8859-1", 700}, Target{"ASCII", 10}}) {
    // Tries each capacity from 0 to 40, so the output ends at every offset within the mixed
    // characters, then strides by 37 through the long run.
    for (size_t cap = 0; cap < t.max_out; cap += cap < 40 ? 1 : 37) {
      SCOPED_TRACE(std::string(t.to) + " cap " + std::to_string(cap));
      Cd cd(t.to, "UTF-8");
      Seen seen;
      install_hooks(cd, &seen);
      Step s = step(cd, text, cap);
      // Holds for both kinds of stop. With ASCII and enough room, only "a" is consumed, so the
      // hook must not have been told of the U+00E9 that failed.
      EXPECT_EQ(utf8(seen.uc), text.substr(0, s.consumed));
      EXPECT_TRUE(seen.wc.empty());  // neither side is "wchar_t"
    }
  }
}

TEST(Hooks, NeverForInvalidBytesButForSkippedAndReplacedCharacters) {
  Cd cd("ASCII", "UTF-8");
  Seen seen;
  install_hooks(cd, &seen);
  int on = 1;
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on), 0);
  Step s = step(cd, "a\xFF" "b\xC3\xA9" "c");
  EXPECT_EQ(s.out, "abc");
  // U+00E9 was decoded and then discarded, so it is reported although the output lacks it; 0xFF
  // never became a character.
  EXPECT_EQ(seen.uc, U"ab\u00E9c");
}

TEST(Hooks, WideHookWhenOneSideIsWchar) {
  struct Case {
    const char* to;
    const char* from;
    std::string input;
    bool wide;
  };
  // The name decides, not the layout: UCS-4-INTERNAL is not "wchar_t", so its row expects the wide
  // hook to stay silent.
  const Case cases[] = {
      {"wchar_t", "UTF-8", "a\xC3\xA9", true},
      {"UTF-8", "wchar_t", machine32(U"a\u00E9"), true},
      {"UCS-4-INTERNAL", "UTF-8", "a\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    Cd cd(c.to, c.from);
    Seen seen;
    install_hooks(cd, &seen);
    step(cd, c.input);
    // The plain hook runs in each case; the wide one comes in addition to it, not in its place.
    EXPECT_EQ(seen.uc, U"a\u00E9");
    EXPECT_EQ(seen.wc, c.wide ? U"a\u00E9" : U"");
  }
}

TEST(Hooks, NullRecordRemovesThem) {
  Cd cd("UTF-8", "UTF-8");
  Seen seen;
  install_hooks(cd, &seen);
  step(cd, "a");
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, nullptr), 0);
  step(cd, "b");
  EXPECT_EQ(seen.uc, U"a");
}

// A fallback that records what it got and writes a fixed replacement.
struct Log {
  std::vector<std::string> bytes;  // mb_to_* arguments
  std::u32string chars;            // uc_to_mb / wc_to_mb arguments
  std::u32string replacement = U"?";
  std::string byte_replacement = "?";
  // Read by mb_to_uc alone: 0 never calls the writer, 2 splits the replacement, and other values
  // write it in one call.
  int pieces = 1;                  // writer calls per replacement
  std::vector<std::string> order;  // which fallback ran, in order
};

void mb_to_uc(const char* in, size_t n, void (*write)(const unsigned int*, size_t, void*),
              void* arg, void* data) {
  Log* log = static_cast<Log*>(data);
  log->bytes.emplace_back(in, n);
  log->order.push_back("mb_to_uc");
  std::vector<unsigned int> r(log->replacement.begin(), log->replacement.end());
  // Returning without a write still counts as handling the bytes: ReplacementInPiecesOrEmpty
  // expects them to vanish with no error.
  if (log->pieces == 0) return;
  size_t half = r.size() / 2;
  if (log->pieces == 2) {
    write(r.data(), half, arg);
    write(r.data() + half, r.size() - half, arg);
  } else {
    write(r.data(), r.size(), arg);
  }
}
void mb_to_wc(const char* in, size_t n, void (*write)(const wchar_t*, size_t, void*), void* arg,
              void* data) {
  Log* log = static_cast<Log*>(data);
  log->bytes.emplace_back(in, n);
  log->order.push_back("mb_to_wc");
  std::vector<wchar_t> r(log->replacement.begin(), log->replacement.end());
  write(r.data(), r.size(), arg);
}
// Unlike the mb_to_* pair, this writes bytes meant for the output, so the replacement has to be in
// the target encoding already.
void uc_to_mb(unsigned int c, void (*write)(const char*, size_t, void*), void* arg, void* data) {
  Log* log = static_cast<Log*>(data);
  log->chars += char32_t(c);
  log->order.push_back("uc_to_mb");
  write(log->byte_replacement.data(), log->byte_replacement.size(), arg);
}
void wc_to_mb(wchar_t c, void (*write)(const char*, size_t, void*), void* arg, void* data) {
  Log* log = static_cast<Log*>(data);
  log->chars += char32_t(c);
  log->order.push_back("wc_to_mb");
  write(log->byte_replacement.data(), log->byte_replacement.size(), arg);
}

// The log is shared by pointer and must outlive its use by cd. A test may therefore change the
// replacement after installing, as FailedReplacementLeavesNoMarkBehind does.
void install_fallbacks(iconv_t cd, Log* log) {
  iconv_fallbacks fb{mb_to_uc, uc_to_mb, mb_to_wc, wc_to_mb, log};
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb), 0);
  fb = {};
}

TEST(Fallbacks, InvalidBytesAsTheDecoderDelimitsThem) {
  Cd cd("UTF-8", "UTF-8");
  Log log;
  log.replacement = U"<>";
  install_fallbacks(cd, &log);
  Step s = step(cd, "A\xF0\x90\x80" "B\xE0\x80" "C\xFF");
  EXPECT_EQ(s.result, 4u);
  EXPECT_EQ(s.out, "A<>B<><>C<>");
  // F0 90 80 is a good start of a 4-byte sequence cut off by "B", so it arrives as one piece. 80
  // cannot follow E0, so those two bytes arrive separately. With FF that makes four calls,
  // matching the result of 4.
  EXPECT_EQ(log.bytes, (std::vector<std::string>{"\xF0\x90\x80", "\xE0", "\x80", "\xFF"}));
}

TEST(Fallbacks, ReplacementInPiecesOrEmpty) {
  for (int pieces : {0, 1, 2}) {
    SCOPED_TRACE(pieces);
    Cd cd("UTF-16LE", "UTF-8");
    Log log;
    log.replacement = U"[\u00E9]";
    log.pieces = pieces;
    install_fallbacks(cd, &log);
    Step s = step(cd, "a\xFF" "b");
    // The count is per invalid sequence, whether the fallback wrote nothing, once or twice.
    EXPECT_EQ(s.result, 1u);
    EXPECT_EQ(s.out, pieces ? utf16le(u"a[\u00E9]b") : utf16le(u"ab"));
  }
}

TEST(Fallbacks, UnencodableCharacterBytesGoStraightOut) {
  Cd cd("ASCII", "UTF-8");
  Log log;
  log.byte_replacement = "<\xFF>";  // not checked against the target
  install_fallbacks(cd, &log);
  Seen seen;
  install_hooks(cd, &seen);
  Step s = step(cd, "a\xE2\x82\xAC" "b\xF0\x9F\x98\x80");
  EXPECT_EQ(s.result, 2u);
  EXPECT_EQ(s.out, "a<\xFF>b<\xFF>");
  EXPECT_EQ(log.chars, U"\u20AC\U0001F600");
  // The hook is given the original characters, not the text that replaced them.
  EXPECT_EQ(seen.uc, U"a\u20ACb\U0001F600");
}

TEST(Fallbacks, ReplacementTheTargetCannotEncodeFailsAtTheOriginalInput) {
  Cd cd("ASCII", "UTF-8");
  Log log;
  log.replacement = U"x\u00E9";
  install_fallbacks(cd, &log);
  Step s = step(cd, "ab\xFF" "c");
  EXPECT_EQ(s.err, EILSEQ);
  // "x" alone could be encoded, but U+00E9 cannot, so the whole replacement is dropped and the
  // input stays at 0xFF, after "ab".
  EXPECT_EQ(s.consumed, 2u);
  EXPECT_EQ(s.out, "ab");  // nothing of the replacement
}

// Discarding drops such a replacement with the bytes it stands for, and goes on (IBM-971 has
// no "?" at all), whether it is asked for by "//IGNORE" or by versynctl.
TEST(Fallbacks, DiscardingDropsAReplacementTheTargetCannotEncode) {
  struct Case {
    const char* to;
    bool suffix;
    std::u32string replacement;
    std::string in, out;
  };
  const Case cases[] = {
      {"ASCII", true, U"x\u00E9", "ab\xFF" "c", "abc"},
      {"ASCII", false, U"x\u00E9", "ab\xFF" "c", "abc"},
      {"IBM-971", true, U"?", "\xEA\xB0\x80\xFF\xEA\xB0\x80", "\xB0\xA1\xB0\xA1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.to) + (c.suffix ? "//IGNORE" : " discarding"));
    const std::string to = c.suffix ? std::string(c.to) + "//IGNORE" : c.to;
    Cd cd(to.c_str(), "UTF-8");
    int on = 1;
    // The two ways of asking are kept apart: a row with the suffix never makes this call, so it
    // proves that "//IGNORE" is enough.
    if (!c.suffix) {
      ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on), 0);
    }
    Log log;
    log.replacement = c.replacement;
    install_fallbacks(cd, &log);
    Step s = step(cd, c.in);
    EXPECT_EQ(s.result, 1u);
    EXPECT_EQ(s.out, c.out);
    // The fallback is still consulted first; discarding applies only once its replacement has
    // turned out not to be encodable.
    EXPECT_EQ(log.bytes, std::vector<std::string>{"\xFF"});
  }
}

TEST(Fallbacks, ReplacementThatDoesNotFitIsRetriedWhole) {
  Cd cd("UTF-8", "UTF-8");
  Log log;
  log.replacement = U"<bad>";
  install_fallbacks(cd, &log);
  // "ab" leaves 2 of the 4 bytes, too few for the 5 of "<bad>". None of it is written and 0xFF
  // stays unconsumed, so the caller can resume there.
  Step s = step(cd, "ab\xFF" "c", 4);
  EXPECT_EQ(s.err, E2BIG);
  EXPECT_EQ(s.consumed, 2u);
  EXPECT_EQ(s.out, "ab");
  Step t = step(cd, "\xFF" "c", 64);
  EXPECT_EQ(t.result, 1u);
  EXPECT_EQ(t.out, "<bad>c");
  // One entry per attempt: the retry calls the fallback again, so a fallback with side effects may
  // run more than once for the same bytes.
  EXPECT_EQ(log.bytes.size(), 2u);

  Cd enc("ASCII", "UTF-8");
  log.byte_replacement = "<U+20AC>";
  install_fallbacks(enc, &log);
  // The same rule for the encoding side: after "a", 4 bytes remain and "<U+20AC>" needs 8.
  Step u = step(enc, "a\xE2\x82\xAC", 5);
  EXPECT_EQ(u.err, E2BIG);
  EXPECT_EQ(u.consumed, 1u);
  EXPECT_EQ(u.out, "a");
}

// A failed replacement leaves the encoder as it was: the byte-order mark is still due.
TEST(Fallbacks, FailedReplacementLeavesNoMarkBehind) {
  Cd cd("UTF-16", "UTF-8");
  Log log;
  // "a" comes first so that the failure strikes after something encodable, when the mark would
  // already have gone out ahead of it.
  log.replacement = U"a\xD800";  // a surrogate: not encodable
  install_fallbacks(cd, &log);
  Step s = step(cd, "\xFF");
  EXPECT_EQ(s.err, EILSEQ);
  EXPECT_EQ(s.out, "");
  log.replacement = U"a";
  Step t = step(cd, "\xFF");
  // The mark FE FF followed by 00 61. The s suffix keeps the zero byte, which would end a plain C
  // string.
  EXPECT_EQ(t.out, "\xFE\xFF\x00" "a"s);
}

TEST(Fallbacks, WcharSidesUseTheWideFallbacks) {
  {
    Cd cd("wchar_t", "UTF-8");  // target "wchar_t": mb_to_wc
    Log log;
    log.replacement = U"?";
    install_fallbacks(cd, &log);
    Step s = step(cd, "a\xFF");
    EXPECT_EQ(s.out, machine32(U"a?"));
    EXPECT_EQ(log.order, std::vector<std::string>{"mb_to_wc"});
  }
  {
    Cd cd("ASCII", "wchar_t");  // source "wchar_t": wc_to_mb, and mb_to_uc for bad units
    Log log;
    install_fallbacks(cd, &log);
    // The last unit is 0xD800 in little-endian order, a surrogate and so no character. It reaches
    // the fallback as all four of its bytes.
    Step s = step(cd, machine32(U"a\u00E9") + "\x00\xD8\x00\x00"s);
    EXPECT_EQ(s.result, 2u);
    EXPECT_EQ(s.out, "a??");
    EXPECT_EQ(log.order, (std::vector<std::string>{"wc_to_mb", "mb_to_uc"}));
    EXPECT_EQ(log.chars, U"\u00E9");
    EXPECT_EQ(log.bytes, std::vector<std::string>{"\x00\xD8\x00\x00"s});
  }
}

TEST(Fallbacks, NullMemberMeansNone) {
  Cd cd("ASCII", "UTF-8");
  Log log;
  iconv_fallbacks fb{mb_to_uc, nullptr, nullptr, nullptr, &log};
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb), 0);
  // 0xFF is replaced through mb_to_uc and "a" passes, which makes 2 bytes consumed. U+00E9 then
  // finds no uc_to_mb and fails as if no fallbacks were set.
  Step s = step(cd, "\xFF" "a\xC3\xA9");
  EXPECT_EQ(s.err, EILSEQ);
  EXPECT_EQ(s.consumed, 2u);
  EXPECT_EQ(s.out, "?a");
}

TEST(Fallbacks, HooksAndFallbacksSurviveReset) {
  Cd cd("ASCII", "UTF-8");
  Log log;
  install_fallbacks(cd, &log);
  Seen seen;
  install_hooks(cd, &seen);
  reset(cd);
  Step s = step(cd, "a\xFF\xC3\xA9");
  EXPECT_EQ(s.result, 2u);
  EXPECT_EQ(s.out, "a??");
  EXPECT_EQ(seen.uc, U"a\u00E9");
}

// A fallback that formats the character and converts the text on a converter of its own, as
// a substitution does.
struct Nested {
  iconv_t cd;  // ASCII -> the main target
};
// %04X is a minimum width, so U+1F600 prints five digits: "<U+1F600>", 9 characters, or 18 bytes
// in UCS-2LE. Even eight digits fit both buffers. If the nested conversion fails, nothing is
// written.
void nested_uc_to_mb(unsigned int c, void (*write)(const char*, size_t, void*), void* arg,
                     void* data) {
  char text[32];
  int n = std::snprintf(text, sizeof text, "<U+%04X>", c);
  char out[128];
  char* ip = text;
  size_t il = static_cast<size_t>(n);
  char* op = out;
  size_t ol = sizeof out;
  iconv_t cd = static_cast<Nested*>(data)->cd;
  if (iconv(cd, &ip, &il, &op, &ol) != kFail) write(out, sizeof out - ol, arg);
}

TEST(Fallbacks, MayCallIconvOnOtherConverters) {
  // Declared before cd and so destroyed after it, which keeps the converter used by the fallback
  // alive as long as cd.
  Cd inner("UCS-2LE", "ASCII");
  Nested nested{inner};
  Cd cd("UCS-2LE", "UTF-8");
  iconv_fallbacks fb{nullptr, nested_uc_to_mb, nullptr, nullptr, &nested};
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb), 0);
  Step s = step(cd, "a\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(s.result, 1u);
  EXPECT_EQ(s.out, utf16le(u"a<U+1F600>b"));
}

// Converters on several threads at once, each with nested conversions, stay independent.
TEST(Fallbacks, ConvertersOnSeveralThreads) {
  const std::string input = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "x\xF0\x9F\x98\x80\xFF";
    return s;
  }();
  // Each thread builds its own two converters. The threads share only the input, which they read,
  // and each writes to its own result.
  auto work = [&](std::string* result) {
    Cd inner("UCS-2LE", "ASCII");
    Nested nested{inner};
    Cd cd("UCS-2LE", "UTF-8");
    iconv_fallbacks fb{nullptr, nested_uc_to_mb, nullptr, nullptr, &nested};
    versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb);
    // Only uc_to_mb is installed, so 0xFF has no fallback and is discarded, while U+1F600 still
    // goes to the fallback.
    int on = 1;
    versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on);
    // One repeat yields 20 bytes, 2 for "x" and 18 for the replacement, so 300 repeats take 6000
    // and fit easily. The converter is reused across rounds and the last output is kept.
    for (int round = 0; round < 20; ++round) *result = step(cd, input, 1 << 16).out;
  };
  std::vector<std::string> results(6);
  std::vector<std::thread> threads;
  // results has its final size before this loop; growing it later would invalidate the pointers
  // the threads hold.
  for (auto& r : results) threads.emplace_back(work, &r);
  for (auto& t : threads) t.join();
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += utf16le(u"x<U+1F600>");
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
