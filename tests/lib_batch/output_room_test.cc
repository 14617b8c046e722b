// SPDX-License-Identifier: MIT
// Encoders whose fast loops skip the room check per character (they check once for a whole
// stretch) must still fill a small output exactly: every character that fits goes out, the
// next one stops with E2BIG, and nothing is written past the room.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "iconv.h"

namespace {

// Converts IN with an output area of ROOM bytes at a time (guarded by a byte after it).
// Returns the whole output, or a note of the first fault found.
std::string convert_in_pieces(const char* to, const char* from, const std::string& in,
                              size_t room, const std::string& want) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "cannot open";
  std::string input = in, out;
  char* ip = input.data();
  size_t il = input.size();
  while (il > 0) {
    std::string buf(room + 1, '\x5A');
    char* op = buf.data();
    size_t ol = room;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    const int err = errno;
    if (buf[room] != '\x5A') return "wrote past the room";
    const size_t n = room - ol;
    out.append(buf.data(), n);
    if (r != static_cast<size_t>(-1)) break;
    if (err != E2BIG) return "error " + std::to_string(err);
    // The next character's bytes must be more than what was left.
    const size_t next = want.size() > out.size() ? want.size() - out.size() : 0;
    size_t len = 1;
    if (next > 0) {
      const unsigned char lead = static_cast<unsigned char>(want[out.size()]);
      len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    if (len <= ol) return "stopped with room for the next character at " + std::to_string(out.size());
  }
  iconv_close(cd);
  return out;
}

TEST(OutputRoom, Utf8EncoderFillsSmallOutputsExactly) {
  // ASCII runs long and short between characters of every length.
  std::string text;
  const char* pieces[] = {"\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80",
                          "a", "\xD0\x96", "word ", "\xE2\x80\x94", "abcdefghijklmnopqrstu"};
  for (int round = 0; round < 6; ++round)
    for (size_t i = 0; i < sizeof pieces / sizeof *pieces; ++i)
      text += pieces[(i * 3 + round) % (sizeof pieces / sizeof *pieces)];
  // The same text as UTF-16LE input, by way of the library itself at full room.
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = text, utf16(text.size() * 4, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = utf16.data();
  size_t ol = utf16.size();
  ASSERT_EQ(iconv(cd, &ip, &il, &op, &ol), 0u);
  utf16.resize(utf16.size() - ol);
  iconv_close(cd);

  for (size_t room = 4; room <= 70; ++room) {
    SCOPED_TRACE("room " + std::to_string(room));
    EXPECT_EQ(convert_in_pieces("UTF-8", "UTF-16LE", utf16, room, text), text);
    EXPECT_EQ(convert_in_pieces("UTF-8", "UTF-8", text, room, text), text);
  }
}

}  // namespace
