// SPDX-License-Identifier: MIT
// The utility reading its input as a pipe gives it, in pieces of 1 to 8 bytes: the output,
// the reports and the status are those of the input read at once, for a set of decoders of
// every kind (multibyte, byte-order mark, shift and escape sequences, surrogates in pieces,
// a code for two characters), with bad bytes inside and a character cut short at the end;
// and every listed encoding's sample read at once against the same read in pieces.
#include <stdlib.h>

#include "cli_cases.h"
#include "encodings.h"

namespace cli_test {
namespace {

TEST(ReadPieces, EveryPieceSizeGivesWhatOneReadGives) {
  const std::string incomplete = ": incomplete character or shift sequence\n";
  const std::vector<Case> cases = {
      {"UTF-8", {"-f", "UTF-8", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "a\xC3\xA9\xFF\xE6\x97\xA5\xF0\x9F", "a\xC3\xA9<FF>\xE6\x97\xA5<F0><9F>",
       "\niconv: (stdin):1:4" + incomplete, 1},
      {"CESU-8", {"-f", "CESU-8", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "a\xED\xA7\x9D\xED\xB5\xBFz\xED\xA7\x9Dq\xED\xA0",
       "a\xF2\x87\x95\xBFz<ED><A7><9D>q<ED><A0>", "\niconv: (stdin):1:4" + incomplete, 1},
      {"CESU-8, clean", {"-f", "CESU-8", "-t", "UTF-8"}, "a\xED\xA7\x9D\xED\xB5\xBFz",
       "a\xF2\x87\x95\xBFz", "", 0},
      {"UTF-16", {"-f", "UTF-16", "-t", "UTF-8", "--byte-subst=<%02X>"},
       std::string("\xFF\xFE" "a\0\0\xD8" "b\0\x3D\xD8\0\xDE\0", 13),
       "a<00><D8>b\xF0\x9F\x98\x80<00>", "\niconv: (stdin):1:3" + incomplete, 1},
      {"UTF-7", {"-f", "UTF-7", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "a+ZeVnLA-b+2D3eAA-c+\x80" "d+AG", "a\xE6\x97\xA5\xE6\x9C\xAC" "b\xF0\x9F\x98\x80"
       "c<2B><80>d<41><47>", "\niconv: (stdin):1:9" + incomplete, 1},
      {"SHIFT_JIS", {"-f", "SHIFT_JIS", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "a\x93\xFA\x81\x20z\x93", "a\xE6\x97\xA5<81> z<93>", "\niconv: (stdin):1:5" + incomplete,
       1},
      {"GB18030", {"-f", "GB18030", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "a\x81\x30\x81\x30\x81\x30\xFF\x95\x32\x82\x36\x81\x30",
       "a\xC2\x80<81>0<FF>\xF0\xA0\x80\x80<81><30>", "\niconv: (stdin):1:4" + incomplete, 1},
      {"ISO-2022-JP", {"-f", "ISO-2022-JP", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "a\x1B$BF|\x80K\\\x1B(Bb\x1B$", "a\xE6\x97\xA5<80>\xE6\x9C\xAC" "b<1B><24>",
       "\niconv: (stdin):1:6" + incomplete, 1},
      {"BIG5-HKSCS", {"-f", "BIG5-HKSCS", "-t", "UTF-8", "--byte-subst=<%02X>"},
       "a\x88\x62" "b\xA4\x40\x88", "a\xC3\x8A\xCC\x84" "b\xE4\xB8\x80<88>",
       "\niconv: (stdin):1:5" + incomplete, 1},
  };
  run_cases(cases);
  for (size_t piece = 1; piece <= 8; ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    RunOptions opt;
    opt.stdin_piece = piece;
    run_cases(cases, opt);
  }
}

// Text of many scripts, controls and line ends, written in ENCODING by the library with what
// the encoding lacks left out; then bad bytes in the middle and the last byte cut off, so that
// the reader meets a bad sequence and an unfinished character too.
std::string sample(const std::string& encoding) {
  static const char text[] =
      "Hello, w\xC3\xB6rld! 123\n\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
      "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0\n"
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x81\x8B\xE3\x81\xAA \xED\x95\x9C\xEA\xB5\xAD "
      "\xE4\xB8\xAD\xE6\x96\x87\n\xE2\x82\xAC \xC2\xBD \xE2\x80\x9Cq\xE2\x80\x9D ~+-\n"
      "\xF0\x9F\x98\x80 ab\tcd\r\n\xD7\xA2\xD7\x91 \xD8\xA7\xD9\x84 "
      "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 "
      "\xE0\xB9\x84\xE0\xB8\x97\n"
      "x\xC3\xA9\xE6\x97\xA5";
  const std::string out = testing_support::written_in(encoding, text);
  if (out.size() < 4) return out;
  const size_t half = out.size() / 2;
  return out.substr(0, half) + "\xFF\x80\x1B" + out.substr(half, out.size() - half - 1);
}

// Every listed encoding, read at once and in pieces of 1 to 8 bytes, with bad bytes shown by
// --byte-subst so that the reading goes on past them: the same output, reports and status.
// Under a checking tool (ICONV_TEST_PREFIX), which makes each run slow, every twelfth one.
TEST(ReadPieces, EveryListedEncodingReadsAlikeInPieces) {
  const bool slow = getenv("ICONV_TEST_PREFIX") && *getenv("ICONV_TEST_PREFIX");
  const std::vector<std::string> names = testing_support::listed_encodings();
  ASSERT_GT(names.size(), 100u);
  for (size_t k = 0; k < names.size(); k += slow ? 12 : 1) {
    const std::string& name = names[k];
    const std::string in = sample(name);
    if (in.empty()) continue;
    SCOPED_TRACE(name);
    const std::vector<std::string> args = {"-f", name, "-t", "UTF-8", "--byte-subst=<%02X>"};
    RunOptions whole;
    whole.stdin_data = in;
    const RunResult once = run_iconv(args, whole);
    for (size_t piece = 1; piece <= 8; ++piece) {
      RunOptions opt;
      opt.stdin_data = in;
      opt.stdin_piece = piece;
      const RunResult r = run_iconv(args, opt);
      EXPECT_EQ(r.out, once.out) << "pieces of " << piece;
      EXPECT_EQ(r.err, once.err) << "pieces of " << piece;
      EXPECT_EQ(r.status, once.status) << "pieces of " << piece;
      if (r.out != once.out || r.err != once.err) break;
    }
  }
}

}  // namespace
}  // namespace cli_test
