// SPDX-License-Identifier: MIT
// Makes the cases that differential_test.cc replays, with their traces from the library it is
// linked with: a build of an earlier engine makes the fixture, and a newer one is checked
// against it. Also replays a file of cases, so that two builds can be compared on many more
// cases than the fixture keeps.
//
//   make_cases gen SEED COUNT    COUNT random cases and their digests
//   make_cases replay FILE       the cases of FILE with this library's digests
//   make_cases trace FILE N      the whole trace of case N of FILE (counted from 0)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "../differential.h"
#include "iconv.h"

namespace {

using differential::Case;

std::vector<std::string> listed() {
  std::vector<std::string> names;
  versynlist(
      [](unsigned int count, const char* const* n, void* data) {
        if (count > 0) static_cast<std::vector<std::string>*>(data)->push_back(n[0]);
        return 0;
      },
      &names);
  return names;
}

// UTF8 in ENCODING, what it lacks left out.
std::string written_in(const std::string& encoding, const std::string& utf8) {
  iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  int on = 1;
  versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on);
  std::string in = utf8, out(in.size() * 8 + 64, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv(cd, nullptr, nullptr, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

void put_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

class Maker {
 public:
  explicit Maker(uint64_t seed) : rng_(seed), names_(listed()) {}

  Case make() {
    Case c;
    for (;;) {
      if (below(100) < 15) {
        pick_pair(&c);
      } else {
        c.from = pick_name();
        c.to = pick_name();
      }
      iconv_t cd = iconv_open(c.to.c_str(), c.from.c_str());
      if (cd == reinterpret_cast<iconv_t>(-1)) continue;
      iconv_close(cd);
      break;
    }
    static const char* const suffixes[] = {"", "", "//TRANSLIT", "//IGNORE", "//TRANSLIT//IGNORE"};
    c.to += suffixes[below(5)];
    for (unsigned bit = 1; bit <= differential::kResetMidway; bit <<= 1)
      if (below(100) < 30) c.flags |= bit;
    c.in_chunks = sizes(false);
    c.out_chunks = sizes(true);
    if (below(100) < 8) {
      // Longer than a batch of the engine, with the faults at the end.
      c.pattern = written_in(c.from, text(20 + below(60)));
      c.repeat = c.pattern.empty() ? 0 : (2500 + below(7000)) / c.pattern.size() + 1;
      c.tail = mutated(written_in(c.from, text(below(20))));
    } else {
      c.tail = written_in(c.from, text(below(48)));
      if (below(100) < 60) c.tail = mutated(c.tail);
    }
    return c;
  }

 private:
  size_t below(size_t n) { return n ? static_cast<size_t>(rng_() % n) : 0; }

  std::string pick_name() {
    // Half of the time one of the encodings whose paths in the engine differ: Unicode forms,
    // single-byte tables, stateful ones, multi-byte ones and wide characters.
    static const char* const favourites[] = {
        "UTF-8",     "UTF-16",      "UTF-16LE",    "UTF-16BE", "UTF-32",    "UCS-4",
        "UCS-2",     "UTF-7",       "WCHAR_T",     "ASCII",    "ISO-8859-1", "WINDOWS-1252",
        "ISO-8859-5", "KOI8-R",     "ISO-2022-JP", "ISO-2022-KR", "HZ-GB-2312", "SHIFT_JIS",
        "EUC-JP",    "GB18030",     "BIG5",        "EUC-KR",   "CP437",     "UTF-32LE"};
    if (below(2) == 0) return favourites[below(sizeof favourites / sizeof *favourites)];
    return names_[below(names_.size())];
  }

  // Pairs that take the engine's other paths: input copied as it is, a byte table, offsets
  // found only when needed, a stateful side, UTF-8 written by the decoder or read by the
  // encoder.
  void pick_pair(Case* c) {
    static const char* const pairs[][2] = {
        {"UTF-8", "UTF-8"},         {"WINDOWS-1252", "UTF-8"},  {"ISO-8859-1", "UTF-16LE"},
        {"KOI8-R", "UTF-8"},        {"ISO-8859-7", "UCS-4"},    {"CP437", "ISO-8859-1"},
        {"ASCII", "UTF-8"},         {"UTF-8", "UTF-16LE"},      {"UTF-8", "ASCII"},
        {"UTF-8", "ISO-8859-1"},    {"UTF-8", "EUC-JP"},        {"ISO-2022-JP", "UTF-8"},
        {"UTF-8", "ISO-2022-JP"},   {"UTF-7", "UTF-16"},        {"UTF-16", "UTF-8"},
        {"WINDOWS-1252", "ISO-8859-15"}, {"BIG5-HKSCS", "UTF-16LE"},   {"BIG5-HKSCS", "ISO-8859-1"},
        {"EUC-JISX0213", "UTF-8"},      {"SHIFT_JISX0213", "UCS-4"},   {"ISO-2022-JP-3", "UTF-8"},
        {"UTF-8", "EUC-JISX0213"},      {"CP1258", "UTF-8"},           {"TCVN", "UTF-16"},
        {"UTF-8", "CP1255"},            {"ISO-2022-JP", "ISO-8859-1"}, {"ISO-2022-KR", "UTF-16LE"},
        {"HZ-GB-2312", "ASCII"},        {"ISO-2022-JP-2", "UTF-8"},    {"SHIFT_JIS", "UTF-8"},
        {"GB18030", "UTF-8"},           {"BIG5", "UTF-8"},             {"UTF-8", "SHIFT_JIS"},
        {"UTF-8", "GBK"},               {"UTF-8", "EUC-KR"}};
    const auto& p = pairs[below(sizeof pairs / sizeof *pairs)];
    c->from = p[0];
    c->to = p[1];
  }

  std::vector<size_t> sizes(bool room) {
    std::vector<size_t> v;
    const size_t n = 1 + below(4);
    for (size_t i = 0; i < n; ++i) {
      switch (below(4)) {
        case 0: v.push_back(room ? below(6) : 1 + below(4)); break;
        case 1: v.push_back(4 + below(16)); break;
        case 2: v.push_back(20 + below(200)); break;
        default: v.push_back(100000); break;
      }
    }
    // Room enough for any replacement, now and then.
    if (room) v.push_back(64 + below(4000));
    return v;
  }

  std::string text(size_t n) {
    static const char32_t ranges[][2] = {
        {0x20, 0x7E},     {0x0A, 0x0A},     {0xA0, 0xFF},     {0x100, 0x17F},
        {0x300, 0x36F},   {0x391, 0x3C9},   {0x410, 0x44F},   {0x2000, 0x206F},
        {0x20AC, 0x20AC}, {0x3041, 0x30FF}, {0x4E00, 0x4FFF}, {0xAC00, 0xAD00},
        {0xFEFF, 0xFEFF}, {0xFF01, 0xFF5E}, {0xE000, 0xE010}, {0x1F600, 0x1F64F},
        {0x2460, 0x24FF}, {0xFB00, 0xFB06}};
    // Letters with a mark and kana with a sound mark, which some encodings have as one code.
    static const char32_t pairs[][2] = {{0xCA, 0x304}, {0xCA, 0x30C}, {0xEA, 0x304},
                                        {0x304B, 0x309A}, {0x30AB, 0x309A}, {0x31F7, 0x309A},
                                        {0x2E9, 0x2E5},  {0xE6, 0x300},   {0x61, 0x301},
                                        {0x5D1, 0x5BC}};
    const size_t count = sizeof ranges / sizeof *ranges;
    // ASCII always among them; COUNT stands for the pairs.
    const size_t kinds[3] = {0, below(count + 1), below(count + 1)};
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      const size_t kind = kinds[below(3)];
      if (kind == count) {
        const auto& p = pairs[below(sizeof pairs / sizeof *pairs)];
        put_utf8(s, p[0]);
        put_utf8(s, p[1]);
        continue;
      }
      const auto& r = ranges[kind];
      put_utf8(s, r[0] + static_cast<char32_t>(below(r[1] - r[0] + 1)));
    }
    return s;
  }

  std::string mutated(std::string s) {
    static const unsigned char odd[] = {0x80, 0xFF, 0x1B, 0x0E, 0x0F, '+', '~', '-', 0xC3,
                                        0xE3, 0xF0, 0xD8, 0xDC, 0x00, 0x8E, 0xA1, 0x24, 0x28};
    const size_t n = 1 + below(3);
    for (size_t i = 0; i < n; ++i) {
      const unsigned char b = below(2) ? odd[below(sizeof odd)] : static_cast<unsigned char>(below(256));
      switch (below(4)) {
        case 0:
        case 1: s.insert(s.begin() + static_cast<long>(below(s.size() + 1)), static_cast<char>(b)); break;
        case 2:
          if (!s.empty()) s[below(s.size())] = static_cast<char>(b);
          break;
        default:
          if (!s.empty()) s.resize(s.size() - 1 - below(std::min<size_t>(s.size(), 2)));
          break;
      }
    }
    return s;
  }

  std::mt19937_64 rng_;
  std::vector<std::string> names_;
};

std::vector<Case> read_cases(const char* file) {
  std::ifstream f(file);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(f, line)) {
    Case c;
    if (line.empty() || line[0] == '#' || line[0] == '=') continue;
    if (!differential::from_line(line, &c)) {
      std::cerr << "make_cases: a line that is no case: " << line << '\n';
      std::exit(1);
    }
    cases.push_back(c);
  }
  return cases;
}

void print(const Case& c) {
  std::cout << differential::to_line(c) << "\n= " << differential::digest(differential::run(c))
            << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "gen") == 0) {
    Maker m(std::stoull(argv[2]));
    const size_t n = std::stoul(argv[3]);
    for (size_t i = 0; i < n; ++i) print(m.make());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "replay") == 0) {
    for (const Case& c : read_cases(argv[2])) print(c);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "trace") == 0) {
    const auto cases = read_cases(argv[2]);
    const size_t k = std::stoul(argv[3]);
    if (k >= cases.size()) return 1;
    std::cout << differential::run(cases[k]) << '\n';
    return 0;
  }
  std::cerr << "usage: make_cases gen SEED COUNT | replay FILE | trace FILE N\n";
  return 2;
}
