// SPDX-License-Identifier: MIT
// X-JISAUTODETECT: each input read in the encoding its bytes show (ISO-2022-JP, EUC-JP or
// CP932), whole and in pieces; a reset starts the choice again; nothing is written in it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "iconv.h"

namespace {

// IN converted with CD from a reset, fed in pieces of STEP bytes (the rest carried over when
// a piece ends inside a character); "!errno@offset" appended on failure.
std::string read(iconv_t cd, const std::string& in, size_t step) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string got;
  size_t done = 0, fed = 0;
  while (done < in.size()) {
    fed = std::min(in.size(), std::max(fed, done) + step);
    char buf[256];
    char* ip = const_cast<char*>(in.data()) + done;
    size_t il = fed - done;
    char* op = buf;
    size_t ol = sizeof buf;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    got.append(buf, op - buf);
    done = ip - in.data();
    if (r == static_cast<size_t>(-1) && errno != EINVAL && errno != E2BIG)
      return got + "!" + std::to_string(errno) + "@" + std::to_string(done);
    if (r == static_cast<size_t>(-1) && errno == EINVAL && fed == in.size())
      return got + "!cut@" + std::to_string(done);
  }
  return got;
}

std::string encode(const char* to, const std::string& utf8) {
  iconv_t cd = iconv_open(to, "UTF-8");
  std::string out(256, '\0');
  char* ip = const_cast<char*>(utf8.data());
  size_t il = utf8.size();
  char* op = out.data();
  size_t ol = out.size();
  EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << to;
  EXPECT_NE(iconv(cd, nullptr, nullptr, &op, &ol), static_cast<size_t>(-1)) << to;
  out.resize(op - out.data());
  iconv_close(cd);
  return out;
}

TEST(JisDetect, EachInputInTheEncodingItsBytesShow) {
  // Kanji, hiragana, katakana, halfwidth katakana where the encoding has them, NEC's circled
  // digit in CP932.
  const std::string text = "ok \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x81\x82\xE3\x82\xA2\n";
  const struct {
    const char* encoding;
    std::string utf8;
  } cases[] = {
      {"ISO-2022-JP", text},
      {"EUC-JP", text},
      {"EUC-JP", "\xEF\xBD\xB1 \xE3\x81\x82"},  // halfwidth katakana (8E B1) and hiragana
      {"CP932", text},
      {"CP932", "\xEF\xBD\xB1\xEF\xBD\xB2 \xE2\x91\xA0"},  // halfwidth katakana, NEC row 13
      {"ASCII", "plain text\n"},
  };
  iconv_t cd = iconv_open("UTF-8", "X-JISAUTODETECT");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + ": " + c.utf8);
    const std::string bytes = encode(c.encoding, c.utf8);
    EXPECT_EQ(read(cd, bytes, bytes.size()), c.utf8);
    // In pieces: the choice is made from the bytes at hand past the ASCII, enough for text
    // with kanji (halfwidth katakana alone read alike in both, as two bytes at a time show).
    if (c.utf8 == text) {
      for (size_t step : {2, 5, 16}) EXPECT_EQ(read(cd, bytes, step), c.utf8);
    }
  }
  // One descriptor, one input after another: a reset chooses again.
  EXPECT_EQ(read(cd, encode("CP932", text), 64) + read(cd, encode("EUC-JP", text), 64) +
                read(cd, encode("ISO-2022-JP", text), 64),
            text + text + text);
  // Bad bytes are bad in the encoding chosen: a lead byte before 0x7F, which neither reads,
  // after EUC-JP text (which CP932 reads too, as halfwidth katakana: a tie, EUC-JP's).
  EXPECT_EQ(read(cd, "a\xA4\xA2\xA4\xA2\x81\x7Fz", 64), "a\xE3\x81\x82\xE3\x81\x82!84@5");
  // CP932's lead bytes 0x81-0x9F, which EUC-JP lacks.
  EXPECT_EQ(read(cd, "\x82\xA0\xB1", 64), "\xE3\x81\x82\xEF\xBD\xB1");
  iconv_close(cd);
}

TEST(JisDetect, NothingIsWrittenInIt) {
  errno = 0;
  EXPECT_EQ(iconv_open("X-JISAUTODETECT", "UTF-8"), reinterpret_cast<iconv_t>(-1));
  EXPECT_EQ(errno, EINVAL);
  // Not listed: the listing is of what converts both ways.
  bool listed = false;
  versynlist(
      [](unsigned int n, const char* const* names, void* data) {
        for (unsigned i = 0; i < n; ++i)
          if (std::string(names[i]) == "X-JISAUTODETECT") *static_cast<bool*>(data) = true;
        return 0;
      },
      &listed);
  EXPECT_FALSE(listed);
}

}  // namespace
