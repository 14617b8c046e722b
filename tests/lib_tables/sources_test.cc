// SPDX-License-Identifier: MIT
// The single-byte tables made from mapping files, every byte against its file, read here
// independently of the generator: each byte decodes to the file's character, and that
// character encodes to the byte, or to an earlier byte that has the same character (the later
// reads one way). What the files leave out or get wrong is listed below, as the tables decide
// it. X.Org's files are read where Debian's xfonts-encodings is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "iconv.h"

namespace {

constexpr long kNone = -1;  // unassigned

struct Source {
  const char* encoding;
  const char* file;  // in lib/codecs/tables/data, or X.Org's encodings folder (x11)
  bool x11;
  // Bytes whose character is not the file's: the standard's character, or kNone.
  std::map<int, long> corrections;
};

const Source kSources[] = {
    {"VISCII", "viscii1.1-1", true,
     // The file's code contradicts its own comment, which names the letter RFC 1456 has.
     {{0x98, 0x1ECA}, {0xB6, 0x1EDD}, {0xB8, 0x1ECB}, {0xCB, 0x1EBA}, {0xEB, 0x1EBB}}},
    {"TCVN", "tcvn-0", true,
     {{0xCE, 0x1EBB}, {0xDE, 0x1ECB}, {0xEA, 0x1EDD},
      // The combining tone marks, which the file leaves out.
      {0xB0, 0x0300}, {0xB1, 0x0309}, {0xB2, 0x0303}, {0xB3, 0x0301}, {0xB4, 0x0323}}},
    // The eternity sign is a Hangul stand-in in the file; the left parenthesis an asterisk.
    {"ARMSCII-8", "armscii-8", true, {{0xA1, kNone}, {0xA5, 0x0028}}},
    {"MULELAO-1", "mulelao-1", true, {}},
    // Codes that map to sequences or carry variant tags are left out.
    {"MACHEBREW", "hebrew.txt", false, {{0x81, kNone}, {0xC0, kNone}, {0xDE, kNone}}},
    {"MACTHAI", "thai.txt", false,
     {{0x83, kNone}, {0x84, kNone}, {0x85, kNone}, {0x86, kNone}, {0x87, kNone},
      {0x88, kNone}, {0x89, kNone}, {0x8A, kNone}, {0x8B, kNone}, {0x8C, kNone},
      {0x8F, kNone}, {0x92, kNone}, {0x93, kNone}, {0x94, kNone}, {0x95, kNone},
      {0x96, kNone}, {0x97, kNone}, {0x98, kNone}, {0x99, kNone}, {0x9A, kNone},
      {0x9B, kNone}, {0x9C, kNone}}},
    {"MACCELTIC", "CELTIC.TXT", false, {}},
    {"MACGAELIC", "GAELIC.TXT", false, {}},
    {"MACINUIT", "INUIT.TXT", false, {}},
    {"MACSYMBOL", "symbol.txt", false, {{0xE2, kNone}, {0xE3, kNone}, {0xE4, kNone}}},
    {"MACDINGBATS", "dingbat.txt", false, {}},
    {"ATARIST", "ATARIST.TXT", false, {}},
};

const std::string kX11Dir = "/usr/share/fonts/X11/encodings/";

std::string read_source(const Source& s) {
  std::string text;
  if (s.x11) {
    FILE* p = popen(("gzip -dc " + kX11Dir + s.file + ".enc.gz 2>/dev/null").c_str(), "r");
    if (!p) return text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    pclose(p);
  } else {
    std::ifstream f(std::string(PROJECT_SOURCE_DIR) + "/lib/codecs/tables/data/" + s.file);
    std::stringstream ss;
    ss << f.rdbuf();
    text = ss.str();
  }
  return text;
}

// Byte to character as the file says: X.Org's files map the bytes they do not list to
// themselves (here up to 0xA0, beyond which that would be Latin-1 the set lacks); Unicode's
// leave out the controls 0x00-0x1F and 0x7F, which are themselves.
std::vector<long> file_table(const Source& s, const std::string& text) {
  std::vector<long> t(256, kNone);
  for (int b = 0; b < 256; ++b)
    if (s.x11 ? b <= 0xA0 : b < 0x20 || b == 0x7F) t[b] = b;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream w(line);
    std::string code, uni;
    if (!(w >> code >> uni) || code.rfind("0x", 0) != 0) continue;
    for (const char* tag : {"<LR>+", "<RL>+"})
      if (uni.rfind(tag, 0) == 0) uni = uni.substr(5);
    const int b = static_cast<int>(std::stol(code, nullptr, 16));
    if (uni.find('+') != std::string::npos) continue;  // a sequence: left out, listed above
    t[b] = std::stol(uni, nullptr, 16);
  }
  for (const auto& [b, u] : s.corrections) t[b] = u;
  return t;
}

bool convert(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
  char buf[16];
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf;
  size_t ol = sizeof buf;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
  iconv_close(cd);
  out->assign(buf, op - buf);
  return ok;
}

std::string utf32le(long c) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(c >> (8 * i));
  return s;
}

TEST(TableSources, EveryByteBothWaysAsItsFileSays) {
  size_t x11_missing = 0;
  for (const Source& s : kSources) {
    SCOPED_TRACE(s.encoding);
    const std::string text = read_source(s);
    if (text.empty()) {
      ASSERT_TRUE(s.x11) << "no data file " << s.file;
      ++x11_missing;
      continue;
    }
    const std::vector<long> t = file_table(s, text);
    std::map<long, int> first;
    for (int b = 0; b < 256; ++b)
      if (t[b] != kNone) first.emplace(t[b], b);
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(b);
      std::string got;
      const bool ok = convert("UTF-32LE", s.encoding, std::string(1, static_cast<char>(b)), &got);
      if (t[b] == kNone) {
        EXPECT_FALSE(ok);
        continue;
      }
      ASSERT_TRUE(ok);
      EXPECT_EQ(got, utf32le(t[b]));
      std::string back;
      ASSERT_TRUE(convert(s.encoding, "UTF-32LE", utf32le(t[b]), &back));
      EXPECT_EQ(back, std::string(1, static_cast<char>(first[t[b]])));
    }
  }
  if (x11_missing) GTEST_SKIP() << "X.Org's font encoding files are not installed (Debian's "
                                   "xfonts-encodings): the tables from them went unchecked";
}

// TCVN 5712 keeps the tone marks it reads, and writes a letter it has no code for as a letter
// it has and a tone mark: text in composed form (NFC) comes back the same.
TEST(TableSources, TcvnWritesComposedLettersAsLetterAndToneMark) {
  const struct {
    const char* utf8;
    const char* tcvn;
  } cases[] = {
      {"Vi\xE1\xBB\x87t", "Vi\xD6t"},                 // a letter of its own
      {"\xE1\xBA\xA4n", "\xA2\xB3n"},                 // capital A circumflex acute
      {"\xC3\x80", "A\xB0"},                          // capital A grave
      {"\xE1\xBB\xB2", "Y\xB0"},                      // capital Y grave
      {"a\xCC\x81", "a\xB3"},                         // decomposed input stays so
      {"\xE1\xBA\xB6", "\xA1\xB4"},                   // capital A breve dot below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out;
    ASSERT_TRUE(convert("TCVN", "UTF-8", c.utf8, &out));
    EXPECT_EQ(out, c.tcvn);
  }
  // Read back: the tone marks stay, as combining characters.
  std::string back;
  ASSERT_TRUE(convert("UTF-8", "TCVN", "\xA2\xB3n", &back));
  EXPECT_EQ(back, "\xC3\x82\xCC\x81n");
  // A mark the set lacks is not written.
  EXPECT_FALSE(convert("TCVN", "UTF-8", "\xC7\x8D", &back));  // capital A caron
}

}  // namespace
