// SPDX-License-Identifier: MIT
// The CJK code pages driven as callers drive them: text of every character a code page
// writes, converted in one call and in pieces cut anywhere with output buffers of 1 to 16
// bytes, both ways; bad bytes stopping the conversion exactly where they start, or skipped
// alike in one call and in pieces; and the hook seeing each character once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cd.h"
#include "iconv.h"
#include "text.h"

namespace {

using testing_support::machine32;

using testing_support::Cd;

const char* const kPages[] = {"SHIFT_JIS", "CP932", "EUC-JP", "EUC-KR", "CP949",     "JOHAB",
                              "GB2312",    "GBK",   "GB18030", "BIG5",  "CP950",
                              "BIG5-HKSCS", "EUC-JISX0213", "SHIFT_JISX0213", "KPS9566",
                              "MACJAPANESE", "MACKOREAN", "MACCHINESESIMP", "MACCHINESETRAD"};

constexpr size_t kFail = static_cast<size_t>(-1);

// IN through CD in one call (and the closing call); "!errno@offset" appended on failure.
std::string whole(iconv_t cd, const std::string& in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out(in.size() * 4 + 64, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  const int err = errno;
  if (r == kFail) {
    out.resize(out.size() - ol);
    return out + "!" + std::to_string(err) + "@" + std::to_string(in.size() - il);
  }
  iconv(cd, nullptr, nullptr, &op, &ol);
  out.resize(out.size() - ol);
  return out;
}

// IN through CD in pieces ending at CUTS, with output buffers of OUTCAP bytes; unfinished input
// of one piece is carried into the next, as the utility does.
std::string pieces(iconv_t cd, const std::string& in, const std::vector<size_t>& cuts,
                   size_t outcap) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out, carry;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(in.size());
  for (size_t end : ends) {
    if (end < from) continue;
    std::string piece = carry + in.substr(from, end - from);
    const size_t base = from - carry.size();
    from = end;
    char* ip = piece.data();
    size_t il = piece.size();
    for (size_t cap = outcap;;) {
      std::string buf(cap, '\0');
      char* op = buf.data();
      size_t ol = cap;
      const size_t left = il;
      errno = 0;
      const size_t r = iconv(cd, &ip, &il, &op, &ol);
      out.append(buf.data(), cap - ol);
      if (r != kFail) break;
      if (errno == E2BIG) {
        // A character whose bytes do not fit whole is left for a larger buffer.
        cap = ol == cap && il == left ? cap * 2 : outcap;
        continue;
      }
      if (errno == EINVAL && end != in.size()) break;  // the rest comes with the next piece
      return out + "!" + std::to_string(errno) + "@" + std::to_string(base + (ip - piece.data()));
    }
    carry.assign(ip, il);
  }
  char buf[16];
  char* op = buf;
  size_t ol = sizeof buf;
  iconv(cd, nullptr, nullptr, &op, &ol);
  return out + std::string(buf, op);
}

// Every character PAGE writes and reads back, shuffled, among ASCII words and line feeds.
std::u32string repertoire(const char* page, std::mt19937& rng) {
  Cd enc(page, "UCS-4-INTERNAL"), dec("UCS-4-INTERNAL", page);
  std::u32string chars;
  for (char32_t c = 0x80; c < 0x30000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const std::string one = machine32(std::u32string(1, c));
    const std::string b = whole(enc, one);
    if (b.find('!') == std::string::npos && !b.empty() && whole(dec, b) == one) chars += c;
  }
  std::shuffle(chars.begin(), chars.end(), rng);
  std::u32string text;
  for (size_t i = 0; i < chars.size(); ++i) {
    text += chars[i];
    if (i % 37 == 0) text += U" word ";
    if (i % 101 == 0) text += U"\n";
  }
  return text;
}

TEST(Pieces, EveryCharacterInPiecesAndWhole) {
  std::mt19937 rng(20261221);
  for (const char* page : kPages) {
    SCOPED_TRACE(page);
    const std::u32string text = repertoire(page, rng);
    ASSERT_GT(text.size(), 7000u);
    Cd to(page, "UTF-8"), from("UTF-8", page), prep("UTF-8", "UCS-4-INTERNAL");
    const std::string utf8 = whole(prep, machine32(text));
    const std::string bytes = whole(to, utf8);
    ASSERT_EQ(bytes.find('!'), std::string::npos) << bytes.substr(bytes.find('!'));
    ASSERT_EQ(whole(from, bytes), utf8);
    for (int round = 0; round < 12; ++round) {
      std::vector<size_t> cuts(std::uniform_int_distribution<int>(1, 40)(rng));
      for (auto& c : cuts) c = std::uniform_int_distribution<size_t>(0, bytes.size())(rng);
      std::sort(cuts.begin(), cuts.end());
      const size_t outcap = std::uniform_int_distribution<size_t>(1, 16)(rng);
      ASSERT_EQ(pieces(from, bytes, cuts, outcap), utf8) << "outcap " << outcap;
      for (auto& c : cuts) c = std::uniform_int_distribution<size_t>(0, utf8.size())(rng);
      std::sort(cuts.begin(), cuts.end());
      ASSERT_EQ(pieces(to, utf8, cuts, outcap), bytes) << "outcap " << outcap;
    }
  }
}

// Bad bytes among good ones: the conversion stops where they start, in one call and in
// pieces alike; discarding skips them alike.
TEST(Pieces, BadBytesStopWhereTheyStart) {
  std::mt19937 rng(7);
  const std::string bad[] = {"\xFF", "\x80", "\xA1", "\xA1" "A", "\x82" "@", "\x8F\xA1" "a"};
  for (const char* page : kPages) {
    SCOPED_TRACE(page);
    Cd from("UTF-8", page), prep(page, "UTF-8");
    const std::string good = whole(prep, "\xE4\xB8\x80\xE4\xBA\x8C word \xE4\xB8\x89\n");
    ASSERT_EQ(good.find('!'), std::string::npos);
    for (const std::string& b : bad) {
      // Only what this code page does not read as good text.
      const std::string alone = whole(from, b + "z");
      if (alone.find('!') == std::string::npos) continue;
      const std::string in = good + good + b + "z" + good;
      const std::string one = whole(from, in);
      ASSERT_NE(one.find('!'), std::string::npos);
      // Where the bad bytes start: a code page may read the first of them as a character of
      // its own (Mac OS Chinese reads 0x8F as itself).
      const size_t at = std::stoul(alone.substr(alone.find('@') + 1));
      EXPECT_EQ(one.substr(one.find('@') + 1), std::to_string(2 * good.size() + at)) << one;
      for (int round = 0; round < 20; ++round) {
        std::vector<size_t> cuts(3);
        for (auto& c : cuts) c = std::uniform_int_distribution<size_t>(0, in.size())(rng);
        std::sort(cuts.begin(), cuts.end());
        EXPECT_EQ(pieces(from, in, cuts, std::uniform_int_distribution<size_t>(1, 16)(rng)),
                  one);
      }
      Cd skip("UTF-8", page);
      int on = 1;
      ASSERT_EQ(versynctl(skip, VERSYNCTL_SET_DISCARD_ILSEQ, &on), 0);
      const std::string skipped = whole(skip, in);
      for (int round = 0; round < 20; ++round) {
        std::vector<size_t> cuts(3);
        for (auto& c : cuts) c = std::uniform_int_distribution<size_t>(0, in.size())(rng);
        std::sort(cuts.begin(), cuts.end());
        EXPECT_EQ(pieces(skip, in, cuts, std::uniform_int_distribution<size_t>(1, 16)(rng)),
                  skipped);
      }
    }
  }
}

// JOHAB (syllables, jamo, symbols, hanja, ASCII) cut at every byte offset across two calls, with
// ample output room and with one byte of it, both ways.
TEST(Pieces, JohabCutAtEveryOffset) {
  // "가각 ㄱ ㅏ ※ € 漢字 a한" in JOHAB.
  const std::string johab =
      "\x88\x61\x88\x62 \x88\x41 \x84\x61 \xD9\x68 \xD9\xE6 \xF7\xD3\xF1\xAE a\xD0\x65";
  Cd from("UTF-8", "JOHAB"), to("JOHAB", "UTF-8");
  const std::string utf8 = whole(from, johab);
  ASSERT_EQ(utf8,
            "\xEA\xB0\x80\xEA\xB0\x81 \xE3\x84\xB1 \xE3\x85\x8F \xE2\x80\xBB \xE2\x82\xAC "
            "\xE6\xBC\xA2\xE5\xAD\x97 a\xED\x95\x9C");
  for (size_t cut = 0; cut <= johab.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(pieces(from, johab, {cut}, 64), utf8);
    EXPECT_EQ(pieces(from, johab, {cut}, 1), utf8);
  }
  for (size_t cut = 0; cut <= utf8.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(pieces(to, utf8, {cut}, 64), johab);
    EXPECT_EQ(pieces(to, utf8, {cut}, 1), johab);
  }
}

// ASCII, two-byte codes, four-byte codes of the BMP and of the planes (their first and last),
// cut at every byte, both ways, with ample output room and with one byte of it.
TEST(Pieces, Gb18030CutAtEveryOffset) {
  // "a中文 é€ 가 ∀ U+10000 U+1F600 U+10FFFF zU+0080"
  const std::string gb =
      "a\xD6\xD0\xCE\xC4 \xA8\xA6\xA2\xE3 \x82\x37\xCF\x35 \x81\x36\xD1\x36 \x90\x30\x81\x30"
      "\x94\x39\xFC\x36\xE3\x32\x9A\x35 z\x81\x30\x81\x30";
  const std::string utf8 =
      "a\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9\xE2\x82\xAC \xEA\xB0\x80 \xE2\x88\x80 "
      "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF z\xC2\x80";
  Cd from("UTF-8", "GB18030"), to("GB18030", "UTF-8");
  ASSERT_EQ(whole(from, gb), utf8);
  ASSERT_EQ(whole(to, utf8), gb);
  for (size_t cut = 0; cut <= gb.size(); ++cut)
    for (size_t cap : {1, 64}) {
      SCOPED_TRACE(std::to_string(cut) + " cap " + std::to_string(cap));
      EXPECT_EQ(pieces(from, gb, {cut}, cap), utf8);
    }
  for (size_t cut = 0; cut <= utf8.size(); ++cut)
    for (size_t cap : {1, 3, 64}) {
      SCOPED_TRACE(std::to_string(cut) + " cap " + std::to_string(cap));
      EXPECT_EQ(pieces(to, utf8, {cut}, cap), gb);
    }
  // Each prefix of a four-byte code at the end of the input is unfinished, not bad.
  for (size_t n = 1; n < 4; ++n)
    EXPECT_EQ(whole(from, "x" + std::string("\x95\x32\x82\x36", n)),
              "x!" + std::to_string(EINVAL) + "@1");
}

// One call of iconv on IN with an output buffer of CAP bytes: what it wrote, how much input it
// took, and errno ("" when it succeeded).
struct Call {
  std::string out;
  size_t consumed;
  int err;
};
Call call(iconv_t cd, const std::string& in, size_t cap) {
  std::string buf(cap, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf.data();
  size_t ol = cap;
  errno = 0;
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  return {buf.substr(0, cap - ol), in.size() - il, r == kFail ? errno : 0};
}

// BIG5-HKSCS's codes for a letter with a mark: each character goes out as it would alone, and
// the letter alone waits for the next character or the end to say which code it takes.
TEST(Pieces, HkscsLetterWithMark) {
  // "aÊ̄bÊẽ̌ê z" : 0x8862, 0x8866, 0x88A5, 0x88A7.
  const std::string hkscs = "a\x88\x62" "b\x88\x66\x88\xA5\x88\xA7" "z";
  const std::string utf8 =
      "a\xC3\x8A\xCC\x84" "b\xC3\x8A\xC3\xAA\xCC\x8C\xC3\xAA" "z";
  Cd from("UTF-8", "BIG5-HKSCS"), to("BIG5-HKSCS", "UTF-8"), to16("UTF-16LE", "BIG5-HKSCS");
  ASSERT_EQ(whole(from, hkscs), utf8);
  ASSERT_EQ(whole(to, utf8), hkscs);
  const std::string utf16 = whole(to16, hkscs);
  for (size_t cut = 0; cut <= hkscs.size(); ++cut)
    for (size_t cap : {1, 2, 3, 5, 64}) {
      SCOPED_TRACE(std::to_string(cut) + " cap " + std::to_string(cap));
      EXPECT_EQ(pieces(from, hkscs, {cut}, cap), utf8);
      EXPECT_EQ(pieces(to16, hkscs, {cut}, cap), utf16);
    }
  for (size_t cut = 0; cut <= utf8.size(); ++cut)
    for (size_t cap : {1, 2, 3, 64}) {
      SCOPED_TRACE(std::to_string(cut) + " cap " + std::to_string(cap));
      EXPECT_EQ(pieces(to, utf8, {cut}, cap), hkscs);
    }

  // Room for the letter but not its mark: the letter goes out, the input stays at the code,
  // and the next call from there writes the mark alone.
  iconv(to16, nullptr, nullptr, nullptr, nullptr);
  Call c = call(to16, "\x88\x62", 2);
  EXPECT_EQ(c.err, E2BIG);
  EXPECT_EQ(c.consumed, 0u);
  EXPECT_EQ(c.out, std::string("\xCA\x00", 2));
  c = call(to16, "\x88\x62", 4);
  EXPECT_EQ(c.out, std::string("\x04\x03", 2));
  // Other input after the stop: nothing of it is skipped.
  c = call(to16, "\x88\x62", 2);
  c = call(to16, "\x88\x64", 4);
  EXPECT_EQ(c.out, std::string("\xCA\x00\x0C\x03", 4));

  // Encoding: no room for the two bytes of the pair; then the letter at the end of the input,
  // held until the mark comes, or until the end writes it alone.
  iconv(to, nullptr, nullptr, nullptr, nullptr);
  c = call(to, "\xC3\x8A\xCC\x84", 1);
  EXPECT_EQ(c.err, E2BIG);
  EXPECT_EQ(c.consumed, 0u);
  c = call(to, "\xC3\x8A", 16);
  EXPECT_EQ(c.err, 0);
  EXPECT_EQ(c.consumed, 2u);
  EXPECT_EQ(c.out, "");
  c = call(to, "\xCC\x84", 16);
  EXPECT_EQ(c.out, "\x88\x62");
  c = call(to, "\xC3\x8A", 16);
  EXPECT_EQ(c.out, "");
  char end[1];
  char* op = end;
  size_t ol = 1;
  EXPECT_EQ(iconv(to, nullptr, nullptr, &op, &ol), kFail);  // the letter's two bytes do not fit
  EXPECT_EQ(errno, E2BIG);
  char end2[2];
  op = end2;
  ol = 2;
  EXPECT_EQ(iconv(to, nullptr, nullptr, &op, &ol), 0u);
  EXPECT_EQ(std::string(end2, 2), "\x88\x66");

  // A target with the letter but not the mark: the letter goes out, the stop is at the code.
  Cd latin("ISO-8859-1", "BIG5-HKSCS");
  EXPECT_EQ(whole(latin, "a\x88\x62" "b"), "a\xCA!" + std::to_string(EILSEQ) + "@1");
  Cd skip("ISO-8859-1", "BIG5-HKSCS");
  int on = 1;
  ASSERT_EQ(versynctl(skip, VERSYNCTL_SET_DISCARD_ILSEQ, &on), 0);
  EXPECT_EQ(whole(skip, "a\x88\x62" "b\x88\x66"), "a\xCA" "b\xCA");
}

// JIS X 0213's codes for a kana or a letter with a mark, as in Python's codecs: text with
// each kind, a letter that starts two codes (U+02E9 U+02E5 and U+02E5 U+02E9 in a row), a
// letter followed by another letter and one at the very end, cut at every byte and converted
// with output buffers down to one byte; ISO-2022-JP-3 and -JP-2004 have them in plane 1.
TEST(Pieces, Jisx0213LetterWithMark) {
  const std::string utf8 =
      "a\xE3\x81\x8B\xE3\x82\x9A" "b\xE3\x82\xAB\xE3\x82\x9A\xE3\x87\xB7\xE3\x82\x9A"
      "\xC3\xA6\xCC\x80 \xC9\x94\xCC\x81\xCB\xA9\xCB\xA5\xCB\xA9\xCB\xA5"
      "\xE3\x81\x8B\xE3\x81\x8D\xE3\x82\x9A\xC9\x94z\xE3\x81\x8B";
  struct Case {
    const char* name;
    std::string bytes;
    std::string pair, letter;  // U+304B U+309A as one code; U+304B alone (and back to ASCII)
  };
  const Case cases[] = {
      {"EUC-JISX0213",
       "a\xA4\xF7" "b\xA5\xF7\xA6\xF8\xAB\xC4 \xAB\xC9\xAB\xE5\xAB\xE5\xA4\xAB\xA4\xF8"
       "\xAB\xB8z\xA4\xAB",
       "\xA4\xF7", "\xA4\xAB"},
      {"SHIFT_JISX0213",
       "a\x82\xF5" "b\x83\x97\x83\xF6\x86\x63 \x86\x68\x86\x85\x86\x85\x82\xA9\x82\xF6"
       "\x86\x57z\x82\xA9",
       "\x82\xF5", "\x82\xA9"},
      {"ISO-2022-JP-3",
       "a\x1B$(O$w\x1B(Bb\x1B$(O%w&x+D\x1B(B \x1B$(O+I+e+e\x1B$B$+\x1B$(O$x+8\x1B(Bz"
       "\x1B$B$+\x1B(B",
       "\x1B$(O$w", "\x1B$B$+\x1B(B"},
      {"ISO-2022-JP-2004",
       "a\x1B$(Q$w\x1B(Bb\x1B$(Q%w&x+D\x1B(B \x1B$(Q+I+e+e\x1B$B$+\x1B$(Q$x+8\x1B(Bz"
       "\x1B$B$+\x1B(B",
       "\x1B$(Q$w", "\x1B$B$+\x1B(B"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Cd from("UTF-8", k.name), to(k.name, "UTF-8"), to16("UTF-16LE", k.name);
    ASSERT_EQ(whole(from, k.bytes), utf8);
    ASSERT_EQ(whole(to, utf8), k.bytes);
    const std::string utf16 = whole(to16, k.bytes);
    for (size_t cut = 0; cut <= k.bytes.size(); ++cut)
      for (size_t cap : {1, 2, 3, 5, 64}) {
        SCOPED_TRACE(std::to_string(cut) + " cap " + std::to_string(cap));
        EXPECT_EQ(pieces(from, k.bytes, {cut}, cap), utf8);
        EXPECT_EQ(pieces(to16, k.bytes, {cut}, cap), utf16);
      }
    for (size_t cut = 0; cut <= utf8.size(); ++cut)
      for (size_t cap : {1, 2, 3, 64}) {
        SCOPED_TRACE(std::to_string(cut) + " cap " + std::to_string(cap));
        EXPECT_EQ(pieces(to, utf8, {cut}, cap), k.bytes);
        EXPECT_EQ(pieces(to, utf8, {cut, cut + 3}, cap), k.bytes);
      }

    // Decoding: room for the kana but not its mark: the kana goes out, the input stays at
    // the code (past a designation before it), and the next call from there gives the mark.
    const size_t code_at = k.pair.size() - 2;
    iconv(to16, nullptr, nullptr, nullptr, nullptr);
    Call c = call(to16, k.pair, 2);
    EXPECT_EQ(c.err, E2BIG);
    EXPECT_EQ(c.consumed, code_at);
    EXPECT_EQ(c.out, "\x4B\x30");
    c = call(to16, k.pair.substr(c.consumed), 4);
    EXPECT_EQ(c.out, "\x9A\x30");

    // Encoding: no room for the code of the pair; the kana at the end of the input, held until
    // the mark comes, or until the end writes it alone.
    iconv(to, nullptr, nullptr, nullptr, nullptr);
    c = call(to, "\xE3\x81\x8B\xE3\x82\x9A", 1);
    EXPECT_EQ(c.err, E2BIG);
    EXPECT_EQ(c.consumed, 0u);
    c = call(to, "\xE3\x81\x8B", 16);
    EXPECT_EQ(c.err, 0);
    EXPECT_EQ(c.consumed, 3u);
    EXPECT_EQ(c.out, "");
    c = call(to, "\xE3\x82\x9A", 16);
    EXPECT_EQ(c.out, k.pair);
    iconv(to, nullptr, nullptr, nullptr, nullptr);
    c = call(to, "\xE3\x81\x8B", 16);
    EXPECT_EQ(c.out, "");
    // The held kana and a character with no code: the kana goes out alone, then the stop.
    c = call(to, "\xE0\xB8\x81", 16);  // U+0E01
    EXPECT_EQ(c.err, EILSEQ);
    EXPECT_EQ(c.consumed, 0u);
    EXPECT_EQ(c.out, k.letter.substr(0, k.letter.find("\x1B(B")));
    iconv(to, nullptr, nullptr, nullptr, nullptr);
    c = call(to, "\xE3\x81\x8B", 16);
    // The end: the kana (and the return to ASCII) go out whole or not at all.
    std::string end(k.letter.size(), '\0');
    char* op = end.data();
    size_t ol = end.size() - 1;
    EXPECT_EQ(iconv(to, nullptr, nullptr, &op, &ol), kFail);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(op, end.data());
    ol = end.size();
    EXPECT_EQ(iconv(to, nullptr, nullptr, &op, &ol), 0u);
    EXPECT_EQ(end, k.letter);
  }
}

void record(unsigned int uc, void* data) { static_cast<std::u32string*>(data)->push_back(uc); }

// The hook sees each decoded character once, and they are the text.
TEST(Pieces, HookSeesEachCharacterOnce) {
  std::mt19937 rng(3);
  for (const char* page : kPages) {
    SCOPED_TRACE(page);
    std::u32string text = repertoire(page, rng).substr(0, 3000);
    Cd prep(page, "UCS-4-INTERNAL"), cd("UTF-16LE", page);
    const std::string bytes = whole(prep, machine32(text));
    std::u32string seen;
    iconv_hooks hooks{record, nullptr, &seen};
    ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks), 0);
    pieces(cd, bytes, {bytes.size() / 3, bytes.size() / 2}, 5);
    EXPECT_TRUE(seen == text);
  }
}

}  // namespace
