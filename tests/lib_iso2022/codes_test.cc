// SPDX-License-Identifier: MIT
// Every code of every 94x94 set of the stateful encodings: each reads as its family's character
// (codecs/cjk/charsets.h), a code without one is invalid (but JIS X 0208's row 13, which reads
// as in CP932), and each character written alone reads back as itself, in the set that the
// encoder takes first for it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../lib/codecs/cjk/charsets.h"
#include "../../lib/codecs/cjk/tables.h"
#include "iconv.h"
#include "text.h"

namespace {

using testing_support::machine32;

using namespace versyn::cjk;

struct SetIn {
  const char* encoding;
  const char* before;  // designation and shift before a code
  const char* after;   // return to the initial state after it
  char32_t (*decode)(uint16_t);
  uint16_t (*encode)(char32_t);
  bool first;  // the encoder writes this set's characters here, before any other set
};

const SetIn kSets[] = {
    {"ISO-2022-JP", "\x1b$B", "\x1b(B", jisx0208_decode, jisx0208_encode, true},
    {"ISO-2022-JP", "\x1b$@", "\x1b(B", jisx0208_decode, jisx0208_encode, false},
    {"ISO-2022-JP-1", "\x1b$B", "\x1b(B", jisx0208_decode, jisx0208_encode, true},
    {"ISO-2022-JP-1", "\x1b$(D", "\x1b(B", jisx0212_decode, jisx0212_encode, false},
    {"ISO-2022-JP-2", "\x1b$B", "\x1b(B", jisx0208_decode, jisx0208_encode, true},
    {"ISO-2022-JP-2", "\x1b$(D", "\x1b(B", jisx0212_decode, jisx0212_encode, false},
    {"ISO-2022-JP-2", "\x1b$(C", "\x1b(B", ksx1001_decode, ksx1001_encode, false},
    {"ISO-2022-JP-2", "\x1b$A", "\x1b(B", gb2312_decode, gb2312_encode, false},
    // JIS X 0213's encodings read JIS X 0208 as JIS X 0213 does.
    {"ISO-2022-JP-3", "\x1b$B", "\x1b(B", jisx0213_read208, jisx0213_write208, true},
    {"ISO-2022-JP-2004", "\x1b$B", "\x1b(B", jisx0213_read208, jisx0213_write208, true},
    {"ISO-2022-KR", "\x1b$)C\x0e", "\x0f", ksx1001_decode, ksx1001_encode, true},
    {"HZ", "~{", "~}", gb2312_decode, gb2312_encode, true},
    {"ISO-2022-CN", "\x1b$)A\x0e", "\x0f", gb2312_decode, gb2312_encode, true},
    {"ISO-2022-CN-EXT", "\x1b$)A\x0e", "\x0f", gb2312_decode, gb2312_encode, true},
};

// Converts IN whole and returns the output, or "!" and the errno of a failure.
std::string convert(iconv_t cd, const std::string& in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[64];
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf;
  size_t ol = sizeof buf;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) ||
      iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
    return "!" + std::to_string(errno);
  return std::string(buf, op);
}


TEST(StatefulCodes, EveryCodeReadsAsItsFamilyCharacter) {
  for (const SetIn& s : kSets) {
    SCOPED_TRACE(std::string(s.encoding) + " after " + (s.before + 1));
    iconv_t dec = iconv_open("UCS-4-INTERNAL", s.encoding);
    iconv_t cp932 = iconv_open("UCS-4-INTERNAL", "CP932");
    ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(cp932, reinterpret_cast<iconv_t>(-1));
    int codes = 0, errors = 0;
    for (unsigned b1 = 0x21; b1 <= 0x7E; ++b1)
      for (unsigned b2 = 0x21; b2 <= 0x7E; ++b2) {
        const uint16_t code = static_cast<uint16_t>(b1 << 8 | b2);
        const char32_t c = s.decode(code);
        const std::string bytes = std::string(s.before) + char(b1) + char(b2) + s.after;
        const std::string got = convert(dec, bytes);
        std::string want = c ? machine32(c) : "!" + std::to_string(EILSEQ);
        // Row 13 of JIS X 0208 reads (only) as in CP932, where Shift_JIS 0x87 leads it.
        if ((s.decode == jisx0208_decode || s.decode == jisx0213_read208) && b1 == 0x2D) {
          const unsigned trail = b2 - 0x21 + 0x40 + (b2 - 0x21 >= 63);
          want = convert(cp932, std::string{'\x87', static_cast<char>(trail)});
        }
        if (got != want && ++errors <= 5) ADD_FAILURE() << "code " << std::hex << code;
        codes += c != 0;
      }
    EXPECT_GT(codes, 6000);
    iconv_close(dec);
    iconv_close(cp932);
  }
}

TEST(StatefulCodes, EveryCharacterWrittenAloneReadsBack) {
  for (const SetIn& s : kSets) {
    SCOPED_TRACE(std::string(s.encoding) + " after " + (s.before + 1));
    iconv_t enc = iconv_open(s.encoding, "UCS-4-INTERNAL");
    iconv_t dec = iconv_open("UCS-4-INTERNAL", s.encoding);
    ASSERT_NE(enc, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
    int errors = 0;
    for (unsigned b1 = 0x21; b1 <= 0x7E; ++b1)
      for (unsigned b2 = 0x21; b2 <= 0x7E; ++b2) {
        const uint16_t code = static_cast<uint16_t>(b1 << 8 | b2);
        const char32_t c = s.decode(code);
        if (!c) continue;
        const std::string bytes = convert(enc, machine32(c));
        bool ok = convert(dec, bytes) == machine32(c);
        // Where the set comes first, a character it writes is written with its own code.
        if (s.first && s.encode(c) == code) {
          // (ISO-2022-KR's announcement is part of `before`.)
          ok = ok && (bytes == s.before + std::string{char(b1), char(b2)} + s.after ||
                      (c < 0x80 && bytes == std::string(1, char(c))));
        }
        if (!ok && ++errors <= 5)
          ADD_FAILURE() << "code " << std::hex << code << " U+" << static_cast<unsigned>(c);
      }
    iconv_close(enc);
    iconv_close(dec);
  }
}

// The planes of JIS X 0213 in ISO-2022-JP-3 and -JP-2004 read each code as EUC-JISX0213 reads
// it (one character or two), in both designations of plane 1; and what a code reads as is
// written back to a text that reads the same, except that ISO-2022-JP-3 refuses the characters
// of the 2004 edition.
TEST(StatefulCodes, Jisx0213PlanesReadAsEucJisx0213) {
  struct Plane {
    const char* before;
    const char* euc_prefix;
  };
  const Plane planes[] = {{"\x1b$(O", ""}, {"\x1b$(Q", ""}, {"\x1b$(P", "\x8F"}};
  iconv_t euc = iconv_open("UCS-4-INTERNAL", "EUC-JISX0213");
  ASSERT_NE(euc, reinterpret_cast<iconv_t>(-1));
  for (const char* name : {"ISO-2022-JP-3", "ISO-2022-JP-2004"}) {
    const bool edition2000 = std::string(name) == "ISO-2022-JP-3";
    iconv_t dec = iconv_open("UCS-4-INTERNAL", name);
    iconv_t enc = iconv_open(name, "UCS-4-INTERNAL");
    ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(enc, reinterpret_cast<iconv_t>(-1));
    for (const Plane& p : planes) {
      SCOPED_TRACE(std::string(name) + " after " + (p.before + 1));
      int codes = 0, pairs = 0, refused = 0, errors = 0;
      for (unsigned b1 = 0x21; b1 <= 0x7E; ++b1)
        for (unsigned b2 = 0x21; b2 <= 0x7E; ++b2) {
          std::string want = convert(
              euc, std::string(p.euc_prefix) + char(b1 | 0x80) + char(b2 | 0x80));
          // 0x2232, FULLWIDTH TILDE in EUC, is TILDE in ISO-2022, as Python's codecs read it.
          if (const char32_t c = *p.euc_prefix ? 0 : jisx0213_iso2022(uint16_t(b1 << 8 | b2)))
            want = machine32(c);
          // EUC's 8F reads JIS X 0212 in the rows plane 2 leaves free; ISO-2022-JP-3 has none.
          const unsigned row = b1 - 0x20;
          const bool jis0212_row = *p.euc_prefix && row != 1 && (row < 3 || row > 5) &&
                                   row != 8 && (row < 12 || row > 15) && row < 78;
          const std::string got =
              convert(dec, std::string(p.before) + char(b1) + char(b2) + "\x1b(B");
          bool ok = jis0212_row ? got[0] == '!' : got == want;
          if (got[0] != '!') {
            ++codes;
            pairs += got.size() == 8;
            const bool added = !*p.euc_prefix && jisx0213_added_2004(uint16_t(b1 << 8 | b2));
            const std::string written = convert(enc, got);
            if (edition2000 && added) {
              ++refused;
              ok = ok && written == "!" + std::to_string(EILSEQ);
            } else {
              ok = ok && convert(dec, written) == got;
            }
          }
          if (!ok && ++errors <= 5) ADD_FAILURE() << "code " << std::hex << (b1 << 8 | b2);
        }
      EXPECT_GT(codes, 2400);
      EXPECT_EQ(pairs, *p.euc_prefix ? 0 : 25);
      EXPECT_EQ(refused, edition2000 && !*p.euc_prefix ? 10 : 0);
    }
    iconv_close(dec);
    iconv_close(enc);
  }
  iconv_close(euc);
}

// The other vendors' characters for split codes are written to the family's code, one way;
// in ISO-2022-JP-2, unless another of its sets has the character as its own.
TEST(StatefulCodes, OtherVendorsCharactersWriteTheFamilyCode) {
  struct OneWay {
    const char* encoding;
    char32_t c;
    const char* bytes;
  };
  const OneWay cases[] = {
      {"ISO-2022-JP", 0x301C, "\x1b$B!A\x1b(B"},  {"ISO-2022-JP", 0x2016, "\x1b$B!B\x1b(B"},
      {"ISO-2022-JP", 0x2212, "\x1b$B!]\x1b(B"},  {"ISO-2022-JP", 0x00A2, "\x1b$B!q\x1b(B"},
      {"ISO-2022-JP-1", 0x00A2, "\x1b$B!q\x1b(B"}, {"ISO-2022-JP-2", 0x00A2, "\x1b.A\x1bN\""},
      {"ISO-2022-JP-2", 0x2014, "\x1b$A!*\x1b(B"}, {"ISO-2022-JP-2", 0x301C, "\x1b$B!A\x1b(B"},
      {"HZ", 0x30FB, "~{!$~}"},                    {"HZ", 0x2015, "~{!*~}"},
      {"ISO-2022-CN", 0x30FB, "\x1b$)A\x0e!$\x0f"}, {"ISO-2022-CN", 0x2015, "\x1b$)A\x0e!*\x0f"},
      {"ISO-2022-KR", 0x30FB, "\x1b$)C\x0e!$\x0f"}, {"ISO-2022-KR", 0x2010, "\x1b$)C\x0e!)\x0f"},
      // JIS X 0213 has U+301C as its own, but in ISO-2022 not U+FF5E (0x2232 is U+007E there)
      // nor Microsoft's U+FFE0, which go where Microsoft has them; ¥ and ‾ go to the YEN SIGN
      // and OVERLINE of row 1, not to JIS X 0201 Roman, which the encodings do not have.
      {"ISO-2022-JP-3", 0x301C, "\x1b$B!A\x1b(B"},   {"ISO-2022-JP-3", 0xFF5E, "\x1b$B!A\x1b(B"},
      {"ISO-2022-JP-3", 0xFFE0, "\x1b$B!q\x1b(B"},   {"ISO-2022-JP-3", 0x00A5, "\x1b$B!o\x1b(B"},
      {"ISO-2022-JP-3", 0x203E, "\x1b$B!1\x1b(B"},   {"ISO-2022-JP-3", 0x2014, "\x1b$B!=\x1b(B"},
      {"ISO-2022-JP-2004", 0xFF5E, "\x1b$B!A\x1b(B"},  {"ISO-2022-JP-2004", 0x2225, "\x1b$(Q\"T\x1b(B"}, {"ISO-2022-JP-2004", 0xFFE0, "\x1b$B!q\x1b(B"},
      {"ISO-2022-JP-2004", 0x00A5, "\x1b$B!o\x1b(B"}, {"ISO-2022-JP-2004", 0x4FF1, "\x1b$(Q.!\x1b(B"},
  };
  for (const OneWay& w : cases) {
    iconv_t enc = iconv_open(w.encoding, "UCS-4-INTERNAL");
    ASSERT_NE(enc, reinterpret_cast<iconv_t>(-1));
    EXPECT_EQ(convert(enc, machine32(w.c)), w.bytes) << w.encoding << " U+" << std::hex
                                                << static_cast<unsigned>(w.c);
    iconv_close(enc);
  }
}

}  // namespace

namespace {

// Every character ISO-2022-JP-3 and -JP-2004 write (alone, and the letters with a mark that
// JIS X 0213 has codes for) reads back in Python's codec of the same name as it reads here:
// their output is what readers of each edition read.
TEST(StatefulCodes, Jisx0213OutputReadsBackInPython) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  char path[] = "/tmp/versyn-jisx0213-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  auto hex = [](const std::string& s) {
    std::string h;
    char buf[4];
    for (unsigned char c : s) {
      std::snprintf(buf, sizeof buf, "%02x", c);
      h += buf;
    }
    return h;
  };
  int written = 0;
  for (const auto& [name, codec] : {std::pair{"ISO-2022-JP-3", "iso2022_jp_3"},
                                    std::pair{"ISO-2022-JP-2004", "iso2022_jp_2004"}}) {
    iconv_t enc = iconv_open(name, "UCS-4-INTERNAL");
    iconv_t dec = iconv_open("UTF-8", name);
    ASSERT_NE(enc, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
    std::vector<std::u32string> texts;
    for (char32_t c = 0x20; c < 0x30000; ++c)
      if (c < 0xD800 || c > 0xDFFF) texts.push_back(std::u32string(1, c));
    for (const CjkTwo& t : kJis0213Two) texts.push_back({t.first, t.second});
    for (const std::u32string& t : texts) {
      const std::string bytes = convert(enc, std::string(reinterpret_cast<const char*>(t.data()),
                                                         4 * t.size()));
      if (bytes[0] == '!') continue;
      const std::string ours = convert(dec, bytes);
      ASSERT_NE(ours[0], '!') << hex(bytes);
      std::fprintf(f, "%s %s %s\n", codec, hex(bytes).c_str(), hex(ours).c_str());
      ++written;
    }
    iconv_close(enc);
    iconv_close(dec);
  }
  std::fclose(f);
  const std::string cmd =
      std::string("python3 -c '\nimport sys\nfor line in open(sys.argv[1]):\n"
                  "  codec, b, want = line.split()\n"
                  "  try: got = bytes.fromhex(b).decode(codec).encode().hex()\n"
                  "  except UnicodeDecodeError: got = \"(error)\"\n"
                  "  if got != want: print(codec, b, \"reads as\", got, \"here as\", want)\n' ") +
      path;
  FILE* q = popen(cmd.c_str(), "r");
  ASSERT_NE(q, nullptr);
  std::string report;
  char line[512];
  int lines = 0;
  while (fgets(line, sizeof line, q))
    if (++lines <= 10) report += line;
  EXPECT_EQ(pclose(q), 0);
  std::remove(path);
  EXPECT_EQ(lines, 0) << report;
  EXPECT_GT(written, 2 * 11000);
}

}  // namespace
