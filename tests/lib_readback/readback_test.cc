// SPDX-License-Identifier: MIT
// Every encoding, written in every mode, reads back (fuzz/readback_property.h): a mixed text
// with characters that many targets lack and invalid bytes, in one input and in three, in one
// call and cut in many ways. The outputs also go to Python's codecs, where Python has the
// encoding: read whole, they must give what their pieces give read one by one. The fuzzer's
// seed corpus replays as cases too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../fuzz/readback_property.h"
#include "files.h"

namespace {

using readback::Case;
using readback::Mode;
using readback::Piece;

// The list holds 68 pieces, characters and lone bytes in one sequence, and the tests below cut it
// by index. Inserting or removing a piece moves what follows the cuts at 7 and 30.
std::vector<Piece> sample_text() {
  std::vector<Piece> t;
  auto add = [&](const std::u32string& s) {
    // A character piece has zero as its second field, and an invalid byte has zero as its first.
    for (char32_t c : s) t.push_back({c, 0});
  };
  auto bad = [&](unsigned char b) { t.push_back({0, b}); };
  add(U"Hi ~\\ a\tb");
  bad(0xFF);
  add(U" \u00e9\u00fc\u00df \u03a9\u0416 \u65e5\u672c\u8a9e\r\n");
  // The tilde and backslash come straight after double-byte characters, so a stateful target such
  // as HZ has to return to ASCII before it writes them, and HZ writes a tilde as two.
  add(U"\u4e2d\u6587~\ud55c\uad6d\uc5b4\\\uff76\uff80\u00e9~");
  bad(0xC0);
  // Several of these look alike but have separate codes, such as U+301C and U+FF5E: Shift_JIS and
  // CP932 tables differ on which one the same double byte means.
  add(U"\u20ac\u2122\u00a5\u203e\u00b7\u30fb\u2014\u2015\u301c\uff5e\u3013");
  // Here are a combining accent after its base letter, and a character beyond U+FFFF, which UTF-16
  // writes as the pair D83D DE00.
  add(U"\u00a0\u00a2\u0e01\u05d0 e\u0301 \U0001F600 \u4e36\u4e02");
  // ESC, SO and SI are what ISO-2022 encodings switch character sets with, here as plain text.
  add(U"\x1b\x0e\x0f~");
  add(U"\uff07\u00b4\u2225\u2016\n");
  bad(0xFE);
  return t;
}

TEST(ReadBack, EveryEncodingInEveryMode) {
  const std::vector<Piece> text = sample_text();
  int failures = 0, cases = 0;
  for (const std::string& to : readback::all_encodings()) {
    for (unsigned m = 0; m < readback::kModeCount; ++m) {
      // Style varies only in the two substitution modes: they run 3 styles x 5 seeds x 2 splits =
      // 30 cases per encoding, the other modes 10.
      const bool subst = m == readback::kUnicodeSubst || m == readback::kWideSubst;
      for (unsigned style = 0; style < (subst ? 3u : 1u); ++style)
        for (uint32_t seed : {0u, 1u, 2u, 3u, 4u})
          for (bool split : {false, true}) {
            Case c;
            c.to = to;
            c.mode = static_cast<Mode>(m);
            c.text = text;
            // Counted in pieces, 7 is the tab and 30 is U+FF76, so both cuts fall inside a run of
            // valid characters.
            if (split) c.starts = {7, 30};
            c.seed = seed;
            c.style = style;
            const readback::Result r = readback::run_case(c);
            ++cases;
            // Every failure is counted but only the first 20 are printed; the check after the
            // loops gives the total.
            if (!r.failure.empty() && ++failures <= 20)
              ADD_FAILURE() << to << " " << readback::kModeNames[m] << " style " << style
                            << " seed " << seed << (split ? ", three inputs" : "") << ": "
                            << r.failure;
          }
    }
  }
  EXPECT_EQ(failures, 0) << "of " << cases << " cases";
}

TEST(ReadBack, FuzzCorpusReplays) {
  const std::string dir = std::string(PROJECT_SOURCE_DIR) + "/fuzz/corpus/fuzz_readback";
  const std::vector<std::string> files = testing_support::files_in(dir);
  // With no files the loop below would pass without checking anything.
  ASSERT_FALSE(files.empty()) << dir;
  const std::vector<std::string> encodings = readback::all_encodings();
  for (const std::string& path : files) {
    const std::string data = testing_support::read_file(path);
    const Case c = readback::case_from_bytes(reinterpret_cast<const uint8_t*>(data.data()),
                                             data.size(), encodings);
    EXPECT_EQ(readback::run_case(c).failure, "") << path << ": " << c.to << " "
                                                 << readback::kModeNames[c.mode];
  }
}

// Python's name for each of our encodings it has; it reads our whole output as it reads the
// pieces one by one.
struct PythonName {
  const char* ours;
  // Written as the first field of a space-separated line, so it must not contain a space.
  const char* python;
};
const PythonName kPython[] = {
    {"UTF-8", "utf_8"},           {"UTF-16", "utf_16"},         {"UTF-16BE", "utf_16_be"},
    {"UTF-16LE", "utf_16_le"},    {"UTF-32", "utf_32"},         {"UTF-32BE", "utf_32_be"},
    {"UTF-32LE", "utf_32_le"},    {"UTF-7", "utf_7"},           {"ASCII", "ascii"},
    {"ISO-8859-1", "latin_1"},    {"ISO-8859-7", "iso8859_7"},  {"CP1252", "cp1252"},
    {"KOI8-R", "koi8_r"},         {"CP437", "cp437"},           {"CP037", "cp037"},
    {"EUC-JP", "euc_jp"},         {"SHIFT_JIS", "shift_jis"},   {"CP932", "cp932"},
    {"ISO-2022-JP", "iso2022_jp"}, {"ISO-2022-JP-1", "iso2022_jp_1"},
    {"ISO-2022-JP-2", "iso2022_jp_2"}, {"GB2312", "gb2312"},    {"GBK", "gbk"},
    {"GB18030", "gb18030"},       {"HZ", "hz"},                 {"BIG5", "big5"},
    {"CP950", "cp950"},           {"BIG5-HKSCS", "big5hkscs"},  {"EUC-KR", "euc_kr"},
    {"CP949", "cp949"},           {"ISO-2022-KR", "iso2022_kr"},
    {"EUC-JISX0213", "euc_jis_2004"}, {"SHIFT_JISX0213", "shift_jis_2004"},
    {"ISO-2022-JP-3", "iso2022_jp_3"}, {"ISO-2022-JP-2004", "iso2022_jp_2004"},
};

TEST(ReadBack, PythonReadsTheWholeAsThePieces) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  char path[] = "/tmp/versyn-readback-XXXXXX";
  // mkstemp replaces the X's in place, so path must be a writable array; it later goes to the
  // script.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  int lines = 0;
  for (const PythonName& p : kPython) {
    for (unsigned m = 0; m < readback::kModeCount; ++m) {
      for (bool split : {false, true}) {
        Case c;
        // Style 2 goes with the split text and style 0 with the whole, so each encoding and mode
        // gives two lines.
        c.style = split ? 2 : 0;
        c.to = p.ours;
        c.mode = static_cast<Mode>(m);
        c.text = sample_text();
        if (split) c.starts = {7, 30};
        c.seed = 1;
        const readback::Result r = readback::run_case(c);
        EXPECT_EQ(r.failure, "") << p.ours << " " << readback::kModeNames[m];
        // One line per case: codec, mode, the whole output, then each piece's output alone. Hex
        // keeps spaces and newlines in the output from breaking the fields.
        std::fprintf(f, "%s %s %s", p.python, readback::kModeNames[m],
                     readback::hex(r.output).c_str());
        for (const std::string& piece : r.alone) std::fprintf(f, " %s", readback::hex(piece).c_str());
        std::fprintf(f, "\n");
        ++lines;
      }
    }
  }
  // Closing flushes the buffered lines, so it must come before the script opens the file.
  std::fclose(f);
  const std::string cmd =
      std::string("python3 ") + TEST_SOURCE_DIR + "/lib_readback/pyread.py " + path;
  FILE* q = popen(cmd.c_str(), "r");
  ASSERT_NE(q, nullptr);
  std::string report;
  char line[4096];
  int checked = 0;
  while (fgets(line, sizeof line, q)) {
    // Only this exact line counts as a success; anything else the script prints is kept as an
    // error report.
    if (std::string(line) == "checked\n")
      ++checked;
    else
      report += line;
  }
  // The pipe carries only standard output, so a script that dies with a traceback leaves the
  // report empty and shows only in this status.
  EXPECT_EQ(pclose(q), 0);
  std::remove(path);
  EXPECT_EQ(report, "");
  // Python reads most of them: the sample text keeps to what Python's tables have, mostly.
  EXPECT_GE(checked * 4, lines * 3) << checked << " of " << lines << " checked";
}

}  // namespace
