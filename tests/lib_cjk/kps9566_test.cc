// SPDX-License-Identifier: MIT
// KPS 9566-2003 against Unicode's mapping file of it, read here independently of the
// generator: every two-byte code of the file decodes to its character and that character
// writes the code; every other lead and trail pair, and every byte from 0x80 alone, is bad.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "iconv.h"

namespace {

bool convert(iconv_t cd, const std::string& in, std::string* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[16];
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf;
  size_t ol = sizeof buf;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
  out->assign(buf, op - buf);
  return ok;
}

std::string utf32le(unsigned long c) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(c >> (8 * i));
  return s;
}

TEST(Kps9566, EveryCodeBothWaysAsTheFileSays) {
  std::ifstream f(std::string(PROJECT_SOURCE_DIR) + "/lib/codecs/cjk/data/KPS9566.TXT");
  ASSERT_TRUE(f) << "the KPS 9566 mapping file";
  std::map<unsigned, unsigned long> codes;  // two bytes, big-endian
  for (std::string line; std::getline(f, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream w(line);
    std::string code, uni;
    if (!(w >> code >> uni) || code.size() != 6) continue;
    codes[std::stoul(code, nullptr, 16)] = std::stoul(uni, nullptr, 16);
  }
  ASSERT_GT(codes.size(), 16000u);
  iconv_t dec = iconv_open("UTF-32LE", "KPS9566"), enc = iconv_open("KPS9566", "UTF-32LE");
  ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
  ASSERT_NE(enc, reinterpret_cast<iconv_t>(-1));
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    std::string out;
    EXPECT_FALSE(convert(dec, std::string(1, static_cast<char>(lead)), &out)) << lead;
    for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
      const unsigned code = lead << 8 | trail;
      const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail)};
      const auto c = codes.find(code);
      const bool ok = convert(dec, bytes, &out);
      if (c == codes.end()) {
        // Bad, or (an ASCII trail) a bad lead and the ASCII character.
        EXPECT_TRUE(!ok || (trail < 0x80 && out == utf32le(trail))) << std::hex << code;
        continue;
      }
      ASSERT_TRUE(ok) << std::hex << code;
      EXPECT_EQ(out, utf32le(c->second)) << std::hex << code;
      std::string back;
      ASSERT_TRUE(convert(enc, utf32le(c->second), &back)) << std::hex << code;
      EXPECT_EQ(back, bytes) << std::hex << code;
    }
  }
  iconv_close(dec);
  iconv_close(enc);
}

}  // namespace
