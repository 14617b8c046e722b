// SPDX-License-Identifier: MIT
// The utility reading its input as a pipe gives it, in pieces of 1 to 8 bytes: the output,
// the reports and the status are those of the input read at once, for a set of decoders of
// every kind (multibyte, byte-order mark, shift and escape sequences, surrogates in pieces,
// a code for two characters), with bad bytes inside and a character cut short at the end.
#include "cli_cases.h"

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

}  // namespace
}  // namespace cli_test
