// SPDX-License-Identifier: MIT
// The native encodings: a known text each way, byte-order marks, and what each one rejects.
#include <gtest/gtest.h>

#include <cstring>

#include "support.h"
#include "text.h"

using namespace lib_core;
using namespace std::string_literals;

namespace {

using testing_support::hex;
using testing_support::machine32;
using testing_support::unhex;

// U+0068 U+00E9 U+20AC U+1F600 in UTF-8.
const std::string kText = "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
// The same without the character beyond U+FFFF.
const std::string kBmpText = "h\xC3\xA9\xE2\x82\xAC";

// Scalars as 4-byte units in machine order.
std::string machine16(std::u16string s) {
  // Takes two bytes per char16_t as they lie in memory, so the expected bytes follow the host's
  // order, as the UCS-2-INTERNAL row requires.
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// Each row is checked in both directions, so text and bytes must map to each other without loss.
struct RoundTrip {
  const char* encoding;
  std::string text;   // UTF-8
  std::string bytes;  // in ENCODING
};

TEST(Codecs, KnownTextEachWay) {
  // The UCS-2 rows use kBmpText because a single 16-bit unit cannot hold U+1F600, which UTF-16
  // splits into D83D DE00. UTF-16 and UTF-32 start with a mark that encoding adds and decoding
  // drops, so text has none.
  const RoundTrip cases[] = {
      {"UTF-8", kText, kText},
      {"UTF-16", kText, unhex("feff006800e920acd83dde00")},
      {"UTF-16BE", kText, unhex("006800e920acd83dde00")},
      {"UTF-16LE", kText, unhex("6800e900ac203dd800de")},
      {"UTF-32", kText, unhex("0000feff00000068000000e9000020ac0001f600")},
      {"UTF-32BE", kText, unhex("00000068000000e9000020ac0001f600")},
      {"UTF-32LE", kText, unhex("68000000e9000000ac20000000f60100")},
      {"UCS-2", kBmpText, unhex("006800e920ac")},
      {"UCS-2BE", kBmpText, unhex("006800e920ac")},
      {"UCS-2LE", kBmpText, unhex("6800e900ac20")},
      {"UCS-4", kText, unhex("00000068000000e9000020ac0001f600")},
      {"UCS-4BE", kText, unhex("00000068000000e9000020ac0001f600")},
      {"UCS-4LE", kText, unhex("68000000e9000000ac20000000f60100")},
      {"UCS-2-INTERNAL", kBmpText, machine16(u"h\u00e9\u20ac")},
      {"UCS-4-INTERNAL", kText, machine32(U"h\u00e9\u20ac\U0001F600")},
      {"wchar_t", kText, machine32(U"h\u00e9\u20ac\U0001F600")},
      {"ASCII", "hi~\x7f", "hi~\x7f"},
      {"ISO-8859-1", "h\xC3\xA9\xC3\xBF", "h\xE9\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    EXPECT_EQ(hex(convert(c.encoding, "UTF-8", c.text)), hex(c.bytes));
    EXPECT_EQ(hex(convert("UTF-8", c.encoding, c.bytes)), hex(c.text));
  }
}

struct Case {
  const char* name;
  const char* to;
  const char* from;
  std::string input;
  std::string expected;  // output, then "!" and errno on failure (see convert)
};

// Takes the half-open range [begin, end). As convert puts a failure into its result, one
// comparison checks both the output produced before the error and the errno.
void run_table(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(hex(convert(c->to, c->from, c->input)), hex(c->expected));
  }
}

// Built from the macros because errno numbers differ between platforms. In the tables, EILSEQ
// marks input that is invalid or cannot be encoded, and EINVAL marks input that ends inside a
// character.
const std::string ilseq = "!" + std::to_string(EILSEQ);
const std::string inval = "!" + std::to_string(EINVAL);

TEST(Codecs, ByteOrderMarks) {
  // Reading fffe 4100 fffe as UCS-2, the first mark selects little-endian and is dropped; the
  // second is then an ordinary U+FEFF, EF BB BF in UTF-8. UCS-2 and UCS-4 normally write no mark,
  // but a leading U+FEFF gets one in front, since a reader would otherwise take the character
  // itself for a mark and drop it.
  const Case cases[] = {
      {"UTF-16 reads a big-endian mark", "UTF-8", "UTF-16", unhex("feff0041"), "A"},
      {"UTF-16 reads a little-endian mark", "UTF-8", "UTF-16", unhex("fffe4100"), "A"},
      {"UTF-16 is big-endian without a mark", "UTF-8", "UTF-16", unhex("0041"), "A"},
      {"UTF-16 drops only the first mark", "UTF-8", "UTF-16", unhex("feff0041feff"),
       "A\xEF\xBB\xBF"},
      {"UTF-32 reads a little-endian mark", "UTF-8", "UTF-32", unhex("fffe000041000000"), "A"},
      {"UTF-32 is big-endian without a mark", "UTF-8", "UTF-32", unhex("00000041"), "A"},
      {"UCS-2 drops a leading mark", "UTF-8", "UCS-2", unhex("feff0041"), "A"},
      {"UCS-4 drops a leading mark", "UTF-8", "UCS-4", unhex("0000feff00000041"), "A"},
      {"UCS-2 reads a little-endian mark", "UTF-8", "UCS-2", unhex("fffe4100e900"),
       "A\xC3\xA9"},
      {"UCS-4 reads a little-endian mark", "UTF-8", "UCS-4", unhex("fffe000041000000"), "A"},
      {"UCS-2 drops only the first mark", "UTF-8", "UCS-2", unhex("fffe4100fffe"),
       "A\xEF\xBB\xBF"},
      {"UCS-2 is big-endian without a mark", "UTF-8", "UCS-2", unhex("00410041"), "AA"},
      {"UTF-16BE keeps U+FEFF", "UTF-8", "UTF-16BE", unhex("feff0041"), "\xEF\xBB\xBF" "A"},
      {"UCS-4LE keeps U+FEFF", "UTF-8", "UCS-4LE", unhex("fffe0000"), "\xEF\xBB\xBF"},
      {"UTF-16 writes a mark", "UTF-16", "UTF-8", "A", unhex("feff0041")},
      {"UTF-32 writes a mark", "UTF-32", "UTF-8", "A", unhex("0000feff00000041")},
      {"no mark for empty output", "UTF-16", "UTF-8", "", ""},
      {"UCS-2 writes none", "UCS-2", "UTF-8", "A", unhex("0041")},
      {"UCS-4 writes none", "UCS-4", "UTF-8", "A", unhex("00000041")},
      {"UCS-2 writes one before a leading U+FEFF", "UCS-2", "UTF-8", "\xEF\xBB\xBF" "A",
       unhex("fefffeff0041")},
      {"UCS-4 writes one before a leading U+FEFF", "UCS-4", "UTF-8", "\xEF\xBB\xBF",
       unhex("0000feff0000feff")},
      {"UCS-2 writes none before a later U+FEFF", "UCS-2", "UTF-8", "A\xEF\xBB\xBF",
       unhex("0041feff")},
      {"a mark alone converts to nothing", "UTF-8", "UTF-16", unhex("fffe"), ""},
  };
  run_table(std::begin(cases), std::end(cases));
}

TEST(Codecs, InvalidInputAndUnencodableCharacters) {
  // Where the input ends decides the error: d800 followed by 0041 can never become a pair and
  // gives EILSEQ, while d83d as the last unit might still be completed and gives EINVAL.
  // Characters before the fault are still delivered, hence the leading "A" in several rows. UCS-2
  // has no pairs, so d83dde00 fails at its first unit although UTF-16 would accept it.
  const Case cases[] = {
      {"UTF-8 overlong", "UTF-16BE", "UTF-8", "A\xC0\x80", unhex("0041") + ilseq},
      {"UTF-8 overlong 3-byte", "UTF-16BE", "UTF-8", "\xE0\x80\xAF", ilseq},
      {"UTF-8 surrogate", "UTF-16BE", "UTF-8", "\xED\xA0\x80", ilseq},
      {"UTF-8 above U+10FFFF", "UTF-16BE", "UTF-8", "\xF4\x90\x80\x80", ilseq},
      {"UTF-8 F5 lead", "UTF-16BE", "UTF-8", "\xF5\x80\x80\x80", ilseq},
      {"UTF-8 lone continuation", "UTF-16BE", "UTF-8", "\x80", ilseq},
      {"UTF-8 cut 4-byte", "UTF-16BE", "UTF-8", "A\xF0\x9F\x98", unhex("0041") + inval},
      {"UTF-8 highest", "UTF-16BE", "UTF-8", "\xF4\x8F\xBF\xBF", unhex("dbffdfff")},
      {"UTF-16 lone high surrogate", "UTF-8", "UTF-16BE", unhex("d8000041"), ilseq},
      {"UTF-16 lone low surrogate", "UTF-8", "UTF-16BE", unhex("0041dc00"), "A" + ilseq},
      {"UTF-16 high surrogate at end", "UTF-8", "UTF-16BE", unhex("d83d"), inval},
      {"UTF-16 odd byte at end", "UTF-8", "UTF-16LE", unhex("410000"), "A" + inval},
      {"UCS-2 surrogate unit", "UTF-8", "UCS-2BE", unhex("d83dde00"), ilseq},
      {"UCS-2 cannot encode U+1F600", "UCS-2BE", "UTF-8", "A\xF0\x9F\x98\x80",
       unhex("0041") + ilseq},
      {"UCS-4 above U+10FFFF", "UTF-8", "UCS-4BE", unhex("00110000"), ilseq},
      {"UCS-4 surrogate", "UTF-8", "UCS-4LE", unhex("00d80000"), ilseq},
      {"UTF-32 cut unit", "UTF-8", "UTF-32LE", unhex("410000"), inval},
      {"wchar_t non-scalar", "UTF-8", "wchar_t", machine32(U"A") + unhex("00d80000"),
       "A" + ilseq},
      {"ASCII high byte", "UTF-8", "ASCII", "ab\x80", "ab" + ilseq},
      {"ASCII cannot encode U+00E9", "ASCII", "UTF-8", "a\xC3\xA9", "a" + ilseq},
      {"Latin-1 cannot encode U+0100", "ISO-8859-1", "UTF-8", "\xC4\x80", ilseq},
  };
  run_table(std::begin(cases), std::end(cases));
}

// Long runs take the word-wise ASCII path; a non-ASCII byte at any position inside a run must
// still be found exactly there.
TEST(Codecs, AsciiRunsFindTheFirstNonAsciiByte) {
  for (const char* from : {"UTF-8", "ASCII", "ISO-8859-1"}) {
    // 40 bytes span several machine words, so the odd byte lands at each offset within a word, in
    // early words as well as late ones.
    for (size_t at = 0; at < 40; ++at) {
      SCOPED_TRACE(std::string(from) + " at " + std::to_string(at));
      std::string in(40, 'x');
      // 0xA9 is outside ASCII and is a lone continuation byte in UTF-8, so both must stop there.
      // In ISO-8859-1 it is U+00A9 and converts.
      in[at] = '\xA9';
      Cd cd("UTF-16LE", from);
      Step s = step(cd, in);
      if (std::strcmp(from, "ISO-8859-1") == 0) {
        ASSERT_NE(s.result, kFail);
        // Each input byte becomes two output bytes, so the unit for position at starts at at * 2.
        // The s suffix keeps its zero high byte.
        EXPECT_EQ(s.out.substr(at * 2, 2), "\xA9\x00"s);
      } else {
        EXPECT_EQ(s.err, EILSEQ);
        EXPECT_EQ(s.consumed, at);
        // Everything before the bad byte must have been written: for at = 5, 5 bytes consumed and
        // 10 produced.
        EXPECT_EQ(s.out.size(), at * 2);
      }
    }
  }
}

}  // namespace

namespace {

// The block paths (16 or 8 units at a time) must treat every unit as the unit-by-unit path
// does: the same text converted one character per call is the reference.
TEST(Codecs, BlockPathsAgreeWithOneCharacterAtATime) {
  // Pairs on either side of a limit: the end of ASCII, the end of ISO-8859-1, the top bit of a
  // 16-bit unit, the surrogate gap, and the last character that fits one UTF-16 unit.
  const char32_t specials[] = {0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xD7FF, 0xE000, 0xFFFF,
                               0x10000};
  for (const char* to : {"UTF-16LE", "UTF-16BE", "UCS-2LE", "UTF-8", "ASCII", "ISO-8859-1"}) {
    for (char32_t special : specials) {
      // With 20 characters, the special one falls at each place in a block of 16 and also among
      // the 4 left over after it.
      for (size_t at = 0; at < 20; ++at) {
        SCOPED_TRACE(std::string(to) + " U+" + std::to_string(special) + " at " +
                     std::to_string(at));
        std::u32string text(20, U'a');
        text[at] = special;
        std::string reference;
        size_t reference_stop = text.size();
        for (size_t i = 0; i < text.size(); ++i) {
          // A new converter for each character keeps state from carrying over. This works because
          // none of these targets puts a mark at the start of its output; plain UTF-16 would add
          // one per character and spoil the reference.
          Cd one(to, "UCS-4-INTERNAL");
          Step s = step(one, machine32(text.substr(i, 1)));
          if (s.result == kFail) {
            // The first character the target cannot encode ends the reference, as it must end the
            // whole conversion. For ASCII with U+0080 at 5, the reference is "aaaaa" and the stop
            // is 5.
            reference_stop = i;
            break;
          }
          reference += s.out;
        }
        Cd cd(to, "UCS-4-INTERNAL");
        Step s = step(cd, machine32(text));
        EXPECT_EQ(hex(s.out), hex(reference));
        // Input units are 4 bytes wide, so a stop at character 5 means 20 bytes consumed; with no
        // failure it is all 80.
        EXPECT_EQ(s.consumed, reference_stop * 4);
        // And the same text as UTF-8 input, which takes the 16-byte path on decoding.
        Cd utf8(to, "UTF-8");
        // The specials skip the surrogates, so each text can be written as UTF-8. Only the output
        // is compared here, because byte offsets in UTF-8 do not match reference_stop * 4.
        Cd prepare("UTF-8", "UCS-4-INTERNAL");
        EXPECT_EQ(hex(step(utf8, step(prepare, machine32(text)).out).out), hex(reference));
      }
    }
  }
}

}  // namespace
