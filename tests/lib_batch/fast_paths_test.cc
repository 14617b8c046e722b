// SPDX-License-Identifier: MIT
// The decoders' fast paths (16 ASCII bytes or 8 UTF-16 units at a time, two- and three-byte
// UTF-8 in one step) hand every irregular case to the general path: errors and cut
// characters at any position inside a run are reported exactly where they start.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "iconv.h"

namespace {

// What one iconv call reports. err is 0 unless ret is -1, so an errno value left by a successful
// call never reaches a test, and consumed is the offset where the conversion stopped.
struct Result {
  size_t ret;
  int err;
  size_t consumed;
  std::string out;
};

// Makes a single call with room for four output bytes per input byte, plus 16. ASCII to UTF-32 is
// the largest growth used here, so running out of room cannot hide the stop a test looks for.
Result convert(const char* to, const char* from, const std::string& input) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = input, out(input.size() * 4 + 16, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  errno = 0;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  // errno is read before iconv_close, which may change it.
  Result res{r, r == static_cast<size_t>(-1) ? errno : 0, in.size() - il,
             out.substr(0, out.size() - ol)};
  iconv_close(cd);
  return res;
}

std::string utf16le_ascii(const std::string& ascii) {
  std::string r;
  for (char c : ascii) {
    r.push_back(c);
    r.push_back('\0');
  }
  return r;
}

// err also decides the placement: the tests put an EINVAL form at the very end of the input, since
// a byte after it would make it EILSEQ.
struct Bad {
  const char* name;
  std::string bytes;
  int err;
};

// Several entries sit just outside a valid range: E0 9F BF would give U+07FF, one below the first
// three-byte scalar, ED A0 80 and ED BF BF would give U+D800 and U+DFFF, and F4 90 80 80 would
// give 0x110000.
const Bad kBadUtf8[] = {
    {"lead without continuation", "\xC3y", EILSEQ},
    {"overlong two bytes", "\xC0\x80", EILSEQ},
    {"overlong two bytes from C1", "\xC1\xBF", EILSEQ},
    {"overlong three bytes, highest", "\xE0\x9F\xBF", EILSEQ},
    {"last surrogate", "\xED\xBF\xBF", EILSEQ},
    {"overlong three bytes", "\xE0\x80\xAF", EILSEQ},
    {"surrogate", "\xED\xA0\x80", EILSEQ},
    {"three bytes, second missing", "\xE2y\x82", EILSEQ},
    {"three bytes, third missing", "\xE2\x82y", EILSEQ},
    {"four bytes, last missing", "\xF0\x9F\x98y", EILSEQ},
    {"lone continuation", "\x80", EILSEQ},
    {"above U+10FFFF", "\xF4\x90\x80\x80", EILSEQ},
    {"cut two bytes at the end", "\xC3", EINVAL},
    {"cut three bytes at the end", "\xE2\x82", EINVAL},
};

TEST(FastPaths, Utf8ErrorsInsideAsciiRunsStopWhereTheyStart) {
  for (const Bad& b : kBadUtf8) {
    // Forty offsets span more than two 16-byte steps, so the form starts at each place in a step
    // and also straddles its edge, as a two-byte form does at 15.
    for (size_t at = 0; at < 40; ++at) {
      SCOPED_TRACE(std::string(b.name) + " at " + std::to_string(at));
      const std::string before(at, 'x');
      const std::string after = b.err == EINVAL ? "" : std::string(30, 'y');
      Result r = convert("UTF-16LE", "UTF-8", before + b.bytes + after);
      EXPECT_EQ(r.ret, static_cast<size_t>(-1));
      EXPECT_EQ(r.err, b.err);
      // The stop is at the lead byte, not at the byte that proved it wrong: for E2 82 y at 5,
      // consumed is 5 and not 7.
      EXPECT_EQ(r.consumed, at);
      EXPECT_EQ(r.out, utf16le_ascii(before));
    }
  }
}

TEST(FastPaths, Utf8CharactersAtEveryPositionOfARun) {
  struct Good {
    const char* utf8;
    std::string utf16le;
  };
  // The lengths are explicit because some units hold a zero byte, which would end a plain literal:
  // U+0080 is 80 00. The characters are the edges of the two- and three-byte ranges and of the
  // surrogate gap, plus one pair.
  const Good goods[] = {
      {"\xC2\x80", std::string("\x80\x00", 2)},     {"\xDF\xBF", std::string("\xFF\x07", 2)},
      {"\xE0\xA0\x80", std::string("\x00\x08", 2)}, {"\xED\x9F\xBF", std::string("\xFF\xD7", 2)},
      {"\xEE\x80\x80", std::string("\x00\xE0", 2)}, {"\xEF\xBF\xBF", std::string("\xFF\xFF", 2)},
      {"\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},
  };
  for (const Good& g : goods) {
    for (size_t at = 0; at < 40; ++at) {
      SCOPED_TRACE(std::string("U+ of ") + g.utf8 + " at " + std::to_string(at));
      // Every third offset leaves a single byte after the characters, too little for another
      // block; the others leave 25, enough for one.
      const std::string before(at, 'x'), after(at % 3 == 0 ? 1 : 25, 'y');
      Result r = convert("UTF-16LE", "UTF-8", before + g.utf8 + g.utf8 + after);
      EXPECT_EQ(r.ret, 0u);
      EXPECT_EQ(r.out, utf16le_ascii(before) + g.utf16le + g.utf16le + utf16le_ascii(after));
      // Back again: the encoder's ASCII run must end at the character too.
      Result back = convert("UTF-8", "UTF-16LE", r.out);
      EXPECT_EQ(back.out, before + g.utf8 + g.utf8 + after);
    }
  }
}

TEST(FastPaths, Utf16SurrogatesAtEveryPositionOfABlock) {
  struct Piece {
    const char* name;
    unsigned units[2];
    // How many of units are fed in; the 0 that fills a one-unit entry is not.
    size_t count;
    const char* utf8;  // null: invalid
  };
  // The lone high surrogate is followed by 0x0061, so it is invalid rather than cut. D7FF and E000
  // are the nearest units on either side of the surrogates and must pass.
  const Piece pieces[] = {
      {"pair", {0xD83D, 0xDE00}, 2, "\xF0\x9F\x98\x80"},
      {"lone high", {0xD800, 0x0061}, 2, nullptr},
      {"lone low", {0xDC00, 0}, 1, nullptr},
      {"last before surrogates", {0xD7FF, 0}, 1, "\xED\x9F\xBF"},
      {"first after them", {0xE000, 0}, 1, "\xEE\x80\x80"},
  };
  for (bool big : {false, true}) {
    for (const Piece& p : pieces) {
      for (size_t at = 0; at < 24; ++at) {
        SCOPED_TRACE(std::string(big ? "BE " : "LE ") + p.name + " at " + std::to_string(at));
        std::string in;
        auto unit = [&](unsigned u) {
          const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
          in.push_back(big ? hi : lo);
          in.push_back(big ? lo : hi);
        };
        for (size_t i = 0; i < at; ++i) unit('x');
        for (size_t i = 0; i < p.count; ++i) unit(p.units[i]);
        for (size_t i = 0; i < 20; ++i) unit('y');
        Result r = convert("UTF-8", big ? "UTF-16BE" : "UTF-16LE", in);
        const std::string before(at, 'x');
        if (p.utf8) {
          EXPECT_EQ(r.ret, 0u);
          EXPECT_EQ(r.out, before + p.utf8 + std::string(20, 'y'));
        } else {
          EXPECT_EQ(r.err, EILSEQ);
          // Two bytes a unit: a surrogate after 5 units stops at 10. For a lone high one that is
          // its own offset, not that of the unit after it.
          EXPECT_EQ(r.consumed, 2 * at);
          EXPECT_EQ(r.out, before);
        }
      }
    }
  }
}

}  // namespace

namespace {

struct Seen {
  std::u32string chars;
};

// data is the pointer given in iconv_hooks, here a Seen that has to outlive the conversion.
void record(unsigned int uc, void* data) { static_cast<Seen*>(data)->chars += char32_t(uc); }

}  // namespace

// UTF-8 to UTF-8 copies what the decoder accepted instead of encoding it again: the copy must
// end exactly where decoding stopped, an error must still stop (or be skipped) where it
// starts, and the hook must still see every character.
TEST(FastPaths, Utf8ToUtf8CopiesOnlyWhatIsWellFormed) {
  const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 z";
  const std::u32string mixed32 = U"a\u00E9\u20AC\U0001F600 z";
  for (const Bad& b : kBadUtf8) {
    // at counts pieces, not bytes, and every fourth piece is the 12-byte mixed text: at 6 gives
    // five x and one mixed, 17 bytes. Offsets are therefore checked against before.size().
    for (size_t at = 0; at < 40; at += 3) {
      SCOPED_TRACE(std::string(b.name) + " at " + std::to_string(at));
      std::string before;
      std::u32string before32;
      for (size_t i = 0; i < at; ++i) {
        before += i % 4 == 3 ? mixed : "x";
        before32 += i % 4 == 3 ? mixed32 : U"x";
      }
      const std::string after = b.err == EINVAL ? "" : mixed + std::string(30, 'y');
      const std::string in = before + b.bytes + after;

      Result r = convert("UTF-8", "UTF-8", in);
      EXPECT_EQ(r.ret, static_cast<size_t>(-1));
      EXPECT_EQ(r.err, b.err);
      EXPECT_EQ(r.consumed, before.size());
      EXPECT_EQ(r.out, before);

      iconv_t cd = iconv_open("UTF-8//IGNORE", "UTF-8");
      ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
      Seen seen;
      iconv_hooks hooks{record, nullptr, &seen};
      ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks), 0);
      // UTF-8 to UTF-8 with bytes skipped cannot grow, so the input's size is room enough.
      std::string input = in, out(in.size() + 16, '\0');
      char* ip = input.data();
      size_t il = input.size();
      char* op = out.data();
      size_t ol = out.size();
      iconv(cd, &ip, &il, &op, &ol);
      out.resize(out.size() - ol);
      // The same conversion through another encoding, which encodes every character.
      const std::string wide = convert("UTF-32LE//IGNORE", "UTF-8", in).out;
      EXPECT_EQ(out, convert("UTF-8", "UTF-32LE", wide).out);
      // Discarding skips invalid bytes but not a cut form, which might still be completed: E2 82
      // at the end leaves 2 bytes unread.
      EXPECT_EQ(il, b.err == EINVAL ? b.bytes.size() : 0u);
      // Every character that went out, in order; the skipped bytes are not characters.
      std::u32string want;
      // Rebuilds each scalar from four bytes, low byte first: AC 20 00 00 gives U+20AC.
      for (size_t i = 0; i + 4 <= wide.size(); i += 4) {
        const auto* u = reinterpret_cast<const unsigned char*>(wide.data() + i);
        want += char32_t(u[0] | u[1] << 8 | u[2] << 16 | u[3] << 24);
      }
      // want comes from the library too, so its start is checked against text written out here;
      // otherwise a fault shared by both conversions could pass.
      EXPECT_EQ(want.substr(0, before32.size()), before32);
      EXPECT_EQ(seen.chars, want);
      iconv_close(cd);
    }
  }
}
