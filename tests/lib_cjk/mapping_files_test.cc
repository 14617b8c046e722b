// SPDX-License-Identifier: MIT
// The CJK code pages made from mapping files, against the files, read here independently of
// the generator. KPS 9566-2003: every two-byte code of the file decodes to its character and
// that character writes the code; every other lead and trail pair, and every byte from 0x80
// alone, is bad. Apple's Mac OS tables: likewise, except that a code Apple maps with
// transcoding hints reads as its character alone, one way where another code has it, and a
// code of several characters is left out.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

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

std::string code_bytes(unsigned code) {
  std::string b;
  if (code > 0xFF) b += static_cast<char>(code >> 8);
  b += static_cast<char>(code);
  return b;
}

TEST(AppleTables, EveryCodeBothWaysAsTheFileSays) {
  const std::pair<const char*, const char*> tables[] = {
      {"MACJAPANESE", "JAPANESE.TXT"}, {"MACKOREAN", "KOREAN.TXT"},
      {"MACCHINESESIMP", "CHINSIMP.TXT"}, {"MACCHINESETRAD", "CHINTRAD.TXT"}};
  for (const auto& [name, file] : tables) {
    SCOPED_TRACE(name);
    std::ifstream f(std::string(PROJECT_SOURCE_DIR) + "/lib/codecs/cjk/data/" + file);
    ASSERT_TRUE(f) << file;
    std::map<unsigned, unsigned long> exact, hinted;
    std::map<unsigned long, unsigned> writer;  // a character to the code of it alone
    for (std::string line; std::getline(f, line);) {
      line = line.substr(0, line.find('#'));
      std::istringstream w(line);
      std::string code, uni;
      if (!(w >> code >> uni) || code.rfind("0x", 0) != 0) continue;
      const unsigned k = std::stoul(code, nullptr, 16);
      std::vector<unsigned long> plain;
      size_t parts = 0;
      for (size_t at = 0; at < uni.size(); ++parts) {
        const size_t plus = std::min(uni.find('+', at), uni.size());
        const unsigned long c = std::stoul(uni.substr(at, plus - at), nullptr, 16);
        if (c < 0xF860 || c > 0xF87F) plain.push_back(c);
        at = plus + 1;
      }
      if (plain.size() != 1) continue;  // left out
      if (parts == 1) {
        exact[k] = plain[0];
        writer[plain[0]] = k;
      } else {
        hinted[k] = plain[0];
      }
    }
    ASSERT_GT(exact.size(), 7000u);
    iconv_t dec = iconv_open("UTF-32LE", name), enc = iconv_open(name, "UTF-32LE");
    ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(enc, reinterpret_cast<iconv_t>(-1));
    for (const auto& [k, c] : hinted) writer.emplace(c, k);  // the first hinted code writes it
    std::string out, back;
    for (unsigned k = 0; k < 0x10000; ++k) {
      const auto e = exact.find(k), h = hinted.find(k);
      const bool ok = convert(dec, code_bytes(k), &out);
      SCOPED_TRACE(k);
      if (e == exact.end() && h == hinted.end()) {
        if (k < 0x20 || k == 0x7F) {
          EXPECT_TRUE(ok && out == utf32le(k));  // the controls, which the files leave out
        } else if (k < 0x100) {
          EXPECT_FALSE(ok && out.size() == 4);
        } else {
          // Bad, or a bad lead and a character of its own: never one character of the code.
          EXPECT_TRUE(!ok || out.size() != 4) << std::hex << k;
        }
        continue;
      }
      const unsigned long c = e != exact.end() ? e->second : h->second;
      ASSERT_TRUE(ok) << std::hex << k;
      EXPECT_EQ(out, utf32le(c)) << std::hex << k;
      ASSERT_TRUE(convert(enc, utf32le(c), &back)) << std::hex << k;
      EXPECT_EQ(back, code_bytes(writer[c])) << std::hex << k;
    }
    iconv_close(dec);
    iconv_close(enc);
  }
}

}  // namespace
