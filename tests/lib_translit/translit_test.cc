// SPDX-License-Identifier: MIT
// "//TRANSLIT" and "//IGNORE" through the library's interface: the approximations chosen, what
// happens when there is none, the counts, the hooks and fallbacks around them, the spellings.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cd.h"
#include "iconv.h"

namespace {

using testing_support::Cd;

// What one call of iconv did.
struct Step {
  size_t result;
  int error;        // errno when result is (size_t)-1, else 0
  size_t consumed;  // input bytes
  std::string out;
};

Step step(iconv_t cd, const std::string& in, size_t cap) {
  std::string buf(cap, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf.data();
  size_t ol = cap;
  errno = 0;
  Step s;
  s.result = iconv(cd, &ip, &il, &op, &ol);
  s.error = s.result == static_cast<size_t>(-1) ? errno : 0;
  s.consumed = in.size() - il;
  s.out.assign(buf.data(), cap - ol);
  return s;
}

// Converts all of IN in one call with ample room, then returns to the initial state.
Step convert(const char* to, const char* from, const std::string& in) {
  Cd cd(to, from);
  EXPECT_TRUE(cd.ok()) << to << " from " << from;
  if (!cd.ok()) return {static_cast<size_t>(-1), EINVAL, 0, ""};
  Step s = step(cd, in, in.size() * 8 + 16);
  if (s.error == 0) {
    char tail[16];
    char* op = tail;
    size_t ol = sizeof tail;
    EXPECT_EQ(iconv(cd, nullptr, nullptr, &op, &ol), 0u);
    s.out.append(tail, op);
  }
  return s;
}

constexpr size_t kFailed = static_cast<size_t>(-1);

struct Approx {
  const char* name;
  const char* to;
  std::string in;        // UTF-8
  std::string expected;  // in the target encoding
};

// Approximations into ASCII and ISO-8859-1, and a few where the target's own letters count.
TEST(Translit, Approximations) {
  const std::vector<Approx> cases = {
      // Marks stripped after compatibility decomposition.
      {"e acute", "ASCII", "\xC3\xA9", "e"},
      {"fi ligature", "ASCII", "\xEF\xAC\x81", "fi"},
      {"trade mark", "ASCII", "\xE2\x84\xA2", "TM"},
      {"circled one", "ASCII", "\xE2\x91\xA0", "1"},
      {"fullwidth A", "ASCII", "\xEF\xBC\xA1", "A"},
      {"o double acute", "ASCII", "\xC5\x91", "o"},
      {"u diaeresis acute", "ASCII", "\xC7\x98", "u"},
      {"decomposed e acute", "ASCII", "e\xCC\x81", "e"},
      {"no-break space", "ASCII", "\xC2\xA0", " "},
      {"zero width space", "ASCII", "a\xE2\x80\x8B" "b", "ab"},
      // Latin-ASCII rules.
      {"sharp s", "ASCII", "\xC3\x9F", "ss"},
      {"AE", "ASCII", "\xC3\x86", "AE"},
      {"OE", "ASCII", "\xC5\x92", "OE"},
      {"l stroke", "ASCII", "\xC5\x82", "l"},
      {"curly double quotes", "ASCII", "\xE2\x80\x9Cq\xE2\x80\x9D", "\"q\""},
      {"curly single quotes", "ASCII", "\xE2\x80\x98q\xE2\x80\x99", "'q'"},
      {"guillemets", "ASCII", "\xC2\xABq\xC2\xBB", "<<q>>"},
      {"one half", "ASCII", "\xC2\xBD", " 1/2"},
      {"em dash", "ASCII", "\xE2\x80\x94", "-"},
      {"ellipsis", "ASCII", "\xE2\x80\xA6", "..."},
      {"copyright", "ASCII", "\xC2\xA9", "(C)"},
      // Currency signs.
      {"euro", "ASCII", "5\xE2\x82\xAC", "5EUR"},
      {"pound", "ASCII", "\xC2\xA3", "GBP"},
      {"yen", "ASCII", "\xC2\xA5", "JPY"},
      // Romanisation, into ASCII-based targets.
      {"cyrillic", "ASCII", "\xD0\xB6\xD0\xB0\xD1\x80", "zar"},
      {"greek", "ASCII", "\xCE\xB1\xCE\xB2\xCE\xAC", "aba"},
      {"chinese", "ASCII", "\xE4\xB8\xAD\xE6\x96\x87", "zhongwen"},
      {"hiragana", "ASCII", "\xE3\x81\x82\xE3\x81\x84", "ai"},
      {"halfwidth katakana", "ASCII", "\xEF\xBD\xB1", "a"},
      {"hangul", "ASCII", "\xED\x95\x9C", "han"},
      // ISO-8859-1: what it has stays, the rest comes as near as it allows.
      {"latin-1 e acute kept", "ISO-8859-1", "\xC3\xA9", "\xE9"},
      {"latin-1 one half kept", "ISO-8859-1", "\xC2\xBD", "\xBD"},
      {"latin-1 euro", "ISO-8859-1", "\xE2\x82\xAC", "EUR"},
      {"latin-1 o double acute", "ISO-8859-1", "\xC5\x91", "o"},
      {"latin-1 u diaeresis acute", "ISO-8859-1", "\xC7\x98", "\xFC"},
      {"latin-1 e circumflex dot below", "ISO-8859-1", "\xE1\xBB\x87", "\xEA"},
      {"latin-1 curly quotes", "ISO-8859-1", "\xE2\x80\x9Cq\xE2\x80\x9D", "\"q\""},
      {"latin-1 OE", "ISO-8859-1", "\xC5\x92", "OE"},
      {"latin-1 one third", "ISO-8859-1", "\xE2\x85\x93", " 1/3"},
      {"latin-1 fi ligature", "ISO-8859-1", "\xEF\xAC\x81", "fi"},
      {"latin-1 greek alpha tonos", "ISO-8859-1", "\xCE\xAC", "\xE1"},
      {"latin-1 chinese", "ISO-8859-1", "\xE6\x96\x87", "w\xE9n"},
      // Other targets' letters.
      {"latin-2 cyrillic zhe", "ISO-8859-2", "\xD0\xB6", "\xBE"},
      {"latin-2 o double acute kept", "ISO-8859-2", "\xC5\x91", "\xF5"},
      {"latin-2 AE", "ISO-8859-2", "\xC3\x86", "AE"},
      {"shift_jis greek alpha tonos", "SHIFT_JIS", "\xCE\xAC", "\x83\xBF"},
      {"shift_jis sharp s", "SHIFT_JIS", "\xC3\x9F", "ss"},
  };
  for (const Approx& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string to = std::string(c.to) + "//TRANSLIT";
    Step s = convert(to.c_str(), "UTF-8", c.in);
    EXPECT_NE(s.result, kFailed) << std::strerror(s.error);
    EXPECT_EQ(s.out, c.expected);
    EXPECT_EQ(s.consumed, c.in.size());
  }
}

// Each transliterated character is one irreversible conversion; the rest count nothing.
TEST(Translit, CountsEachApproximatedCharacter) {
  Step s = convert("ASCII//TRANSLIT", "UTF-8", "a\xC3\xA9" "b\xE2\x82\xAC\xC3\x9F" "c");
  EXPECT_EQ(s.result, 3u);
  EXPECT_EQ(s.out, "aebEURssc");
  EXPECT_EQ(convert("ASCII//TRANSLIT", "UTF-8", "plain").result, 0u);
}

// Without an approximation the usual path follows: EILSEQ at that character, the text
// before it converted.
TEST(Translit, NoApproximationFailsAtTheCharacter) {
  struct Case {
    const char* name;
    const char* to;
    std::string in;
    std::string out;
    size_t consumed;
  };
  const std::vector<Case> cases = {
      {"emoji", "ASCII", "ab\xF0\x9F\x98\x80" "c", "ab", 2},
      {"emoji after approximations", "ISO-8859-1", "\xE2\x82\xAC\xF0\x9F\x98\x80", "EUR", 3},
      {"private use", "ASCII", "\xEE\x80\x80", "", 0},
      // Romanisation is for ASCII-based targets only.
      {"cyrillic into EBCDIC", "IBM037", "a\xD0\xB6", "\x81", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string to = std::string(c.to) + "//TRANSLIT";
    Cd cd(to.c_str(), "UTF-8");
    ASSERT_TRUE(cd.ok());
    Step s = step(cd, c.in, 64);
    EXPECT_EQ(s.result, kFailed);
    EXPECT_EQ(s.error, EILSEQ);
    EXPECT_EQ(s.out, c.out);
    EXPECT_EQ(s.consumed, c.consumed);
  }
  // Letters with marks still come out in EBCDIC, without them.
  EXPECT_EQ(convert("IBM037//TRANSLIT", "UTF-8", "\xC5\x91").out, "\x96");
}

// Records what the hooks and the fallback were called with.
struct Seen {
  std::u32string hook;
  std::u32string fallback;
};
void uc_hook(unsigned int uc, void* data) { static_cast<Seen*>(data)->hook += char32_t(uc); }
void uc_fallback(unsigned int uc, void (*write)(const char*, size_t, void*), void* arg,
                 void* data) {
  static_cast<Seen*>(data)->fallback += char32_t(uc);
  write("<?>", 3, arg);
}

// The hook sees the original character, once; an installed fallback comes after the
// approximation, for what has none.
TEST(Translit, HookSeesTheOriginalAndFallbackComesLast) {
  Cd cd("ASCII//TRANSLIT", "UTF-8");
  ASSERT_TRUE(cd.ok());
  Seen seen;
  iconv_hooks hooks{uc_hook, nullptr, &seen};
  iconv_fallbacks fallbacks{nullptr, uc_fallback, nullptr, nullptr, &seen};
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks), 0);
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fallbacks), 0);
  Step s = step(cd, "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC" "b", 64);
  EXPECT_EQ(s.result, 3u);
  EXPECT_EQ(s.out, "ae<?>EURb");
  EXPECT_EQ(seen.hook, U"a\u00E9\U0001F600\u20ACb");
  EXPECT_EQ(seen.fallback, U"\U0001F600");
}

// "//IGNORE" beside "//TRANSLIT": what has no approximation is skipped, the call succeeds and
// counts it.
TEST(Translit, WithIgnoreSkipsWhatHasNoApproximation) {
  Step s = convert("ASCII//TRANSLIT//IGNORE", "UTF-8", "a\xF0\x9F\x98\x80\xC3\xA9\xFF" "b");
  EXPECT_EQ(s.result, 3u);
  EXPECT_EQ(s.out, "aeb");
  EXPECT_EQ(s.consumed, 9u);
}

// "//IGNORE" alone skips invalid input and unencodable characters from the start.
TEST(Ignore, SkipsAndCounts) {
  const std::vector<Approx> cases = {
      {"unencodable", "ASCII//IGNORE", "a\xC3\xA9" "b\xE2\x82\xAC", "ab"},
      {"invalid input", "ASCII//IGNORE", "a\xFF\xFE" "b", "ab"},
      {"both, into Latin-1", "ISO-8859-1//IGNORE", "\xC3\xA9\xE2\x82\xAC\xC3" "b", "\xE9" "b"},
  };
  for (const Approx& c : cases) {
    SCOPED_TRACE(c.name);
    Step s = convert(c.to, "UTF-8", c.in);
    EXPECT_EQ(s.result, 2u);
    EXPECT_EQ(s.out, c.expected);
    EXPECT_EQ(s.consumed, c.in.size());
  }
}

// The suffixes in any case and order on the target; accepted and ignored on the source.
TEST(Suffixes, Spellings) {
  struct Case {
    const char* to;
    const char* from;
    size_t result;
    std::string out;  // converting "é😀x"
  };
  const std::string in = "\xC3\xA9\xF0\x9F\x98\x80x";
  const std::vector<Case> cases = {
      {"ASCII", "UTF-8", kFailed, ""},
      {"ASCII//TRANSLIT", "UTF-8", kFailed, "e"},
      {"ascii//translit", "UTF-8", kFailed, "e"},
      {"ASCII//Translit", "utf-8//TRANSLIT", kFailed, "e"},
      {"ASCII//IGNORE", "UTF-8", 2, "x"},
      {"us-ascii//ignore", "UTF-8//IGNORE", 2, "x"},
      {"ASCII//TRANSLIT//IGNORE", "UTF-8", 2, "ex"},
      {"ASCII//IGNORE//TRANSLIT", "UTF-8", 2, "ex"},
      {"ASCII//ignore//Translit", "UTF-8//IGNORE//TRANSLIT", 2, "ex"},
      {"ASCII", "UTF-8//TRANSLIT//IGNORE", kFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.to) + " from " + c.from);
    Cd cd(c.to, c.from);
    ASSERT_TRUE(cd.ok());
    Step s = step(cd, in, 64);
    EXPECT_EQ(s.result, c.result);
    if (c.result == kFailed) {
      EXPECT_EQ(s.error, EILSEQ);
    }
    EXPECT_EQ(s.out, c.out);
  }
}

TEST(Suffixes, CanonicalNamesAndUnknownBases) {
  for (const char* name : {"utf8//TRANSLIT", "UTF-8//ignore", "utf-8//IGNORE//TRANSLIT"})
    EXPECT_STREQ(iconv_canonicalize(name), iconv_canonicalize("UTF-8")) << name;
  EXPECT_STREQ(iconv_canonicalize("EUC-JP//TRANSLIT"), iconv_canonicalize("EUC-JP"));
  for (const char* name : {"NO-SUCH-CODE//TRANSLIT", "NO-SUCH-CODE//IGNORE", "//TRANSLITX",
                           "ASCII//TRANSLIT//TRANSLIT", "ASCII/TRANSLIT"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(iconv_open(name, "UTF-8"), reinterpret_cast<iconv_t>(-1));
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(iconv_open("UTF-8", name), reinterpret_cast<iconv_t>(-1));
    EXPECT_EQ(errno, EINVAL);
  }
}

// An approximation goes out whole or not at all: with too little room the call stops before
// the character with E2BIG and goes on there when room is made.
TEST(Translit, ApproximationNeedsRoomForAllOfIt) {
  Cd cd("ASCII//TRANSLIT", "UTF-8");
  ASSERT_TRUE(cd.ok());
  Step s = step(cd, "a\xE2\x82\xAC", 3);
  EXPECT_EQ(s.result, kFailed);
  EXPECT_EQ(s.error, E2BIG);
  EXPECT_EQ(s.out, "a");
  EXPECT_EQ(s.consumed, 1u);
  s = step(cd, "\xE2\x82\xAC", 3);
  EXPECT_EQ(s.result, 1u);
  EXPECT_EQ(s.out, "EUR");
}

// Converting in pieces, with every small output size that holds the longest approximation
// (as a whole it needs room at once), gives what one call gives, also into a target with
// shift states.
TEST(Translit, PiecesMatchOneCall) {
  const std::string text =
      "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xC3\x9F\xEF\xAC\x81\xD0\xB6\xE3\x81\x82"
      "\xC5\x91\xE2\x80\x9C\xC2\xBD" "z";
  for (const char* to : {"ASCII//TRANSLIT", "ISO-8859-1//TRANSLIT", "ISO-2022-JP//TRANSLIT",
                         "EUC-JP//TRANSLIT"}) {
    SCOPED_TRACE(to);
    const Step whole = convert(to, "UTF-8", text);
    ASSERT_NE(whole.result, kFailed) << std::strerror(whole.error);
    for (size_t cap = 8; cap <= 24; ++cap) {
      SCOPED_TRACE(cap);
      Cd cd(to, "UTF-8");
      std::string out, rest = text;
      for (int guard = 0; !rest.empty() && guard < 1000; ++guard) {
        Step s = step(cd, rest, cap);
        out += s.out;
        rest.erase(0, s.consumed);
        // A call that stops for room reports no count, so only the output compares.
        if (s.result == kFailed) {
          ASSERT_EQ(s.error, E2BIG);
        }
      }
      for (int guard = 0; guard < 10; ++guard) {
        std::string buf(cap, '\0');
        char* op = buf.data();
        size_t ol = cap;
        if (iconv(cd, nullptr, nullptr, &op, &ol) == 0) {
          out.append(buf.data(), op);
          break;
        }
      }
      EXPECT_EQ(out, whole.out);
      EXPECT_TRUE(rest.empty());
    }
  }
}

// Converters with transliteration on several threads, one each, agree with a lone one.
TEST(Translit, ConvertersOnThreads) {
  const std::string text = "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xD0\xB6\xCE\xA9\xED\x95\x9C";
  const Step alone = convert("ASCII//TRANSLIT", "UTF-8", text);
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        Cd cd("ASCII//TRANSLIT", "UTF-8");
        std::string out;
        for (int k = 0; k < 5; ++k) out += step(cd, text, 256).out;
        got[i] = out;
      }
    });
  for (auto& t : threads) t.join();
  std::string five;
  for (int k = 0; k < 5; ++k) five += alone.out;
  for (const std::string& g : got) EXPECT_EQ(g, five);
}

// From wide characters too, which go through the same encoder.
TEST(Translit, FromWideCharacters) {
  const std::u32string wide = U"\u00E9\u20AC";
  Step s = convert("ASCII//TRANSLIT", "wchar_t",
                   std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 4));
  EXPECT_EQ(s.result, 2u);
  EXPECT_EQ(s.out, "eEUR");
}

}  // namespace
