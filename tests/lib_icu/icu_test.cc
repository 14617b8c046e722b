// SPDX-License-Identifier: MIT
// The ICU-backed and table-backed encodings through the iconv interface: known texts each way,
// conversion in pieces against conversion in one go, the error pointers, the return to the
// initial shift state, and canonical names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iconv.h"

namespace {

constexpr size_t kFailed = static_cast<size_t>(-1);

iconv_t open(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  return cd;
}

// Converts IN in one call and closes with the return to the initial state; FAILs on error.
std::string whole(const char* to, const char* from, const std::string& in) {
  iconv_t cd = open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(in.size() * 8 + 64, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  EXPECT_NE(r, kFailed) << from << " -> " << to << ": " << std::strerror(errno) << " at "
                        << in.size() - il;
  EXPECT_EQ(iconv(cd, nullptr, nullptr, &op, &ol), 0u);
  out.resize(out.size() - ol);
  iconv_close(cd);
  return out;
}

// Converts IN as a caller that reads it in two pieces (cut at CUT) does: bytes of an
// unfinished character (EINVAL) go with the next piece, and output goes through a buffer of
// OUTCAP bytes that is emptied at each E2BIG (and grown by a byte while nothing fits in it).
// The closing flush goes through it too.
std::string pieces(iconv_t cd, const std::string& in, size_t cut, size_t outcap) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out, carry;
  std::vector<char> buf(outcap);
  const std::string parts[2] = {in.substr(0, cut), in.substr(cut)};
  size_t cap = outcap;
  for (int k = 0; k < 2; ++k) {
    std::string piece = carry + parts[k];
    char* ip = piece.data();
    size_t il = piece.size();
    for (;;) {
      if (buf.size() < cap) buf.resize(cap);
      char* op = buf.data();
      size_t ol = cap;
      const size_t r = iconv(cd, &ip, &il, &op, &ol);
      const int e = errno;
      out.append(buf.data(), op);
      if (r != kFailed) break;
      if (e == E2BIG) {
        // Nothing fitted: one byte more, as a caller grows its buffer; else back to small.
        cap = op == buf.data() ? cap + 1 : outcap;
        continue;
      }
      if (e == EINVAL && k == 0) break;
      ADD_FAILURE() << "cut " << cut << ": " << std::strerror(e) << " at "
                    << piece.size() - il;
      return out;
    }
    carry.assign(ip, il);
  }
  for (;;) {
    char* op = buf.data();
    size_t ol = outcap;
    const size_t r = iconv(cd, nullptr, nullptr, &op, &ol);
    out.append(buf.data(), op);
    if (r != kFailed) break;
    if (errno != E2BIG || outcap >= 16) {
      ADD_FAILURE() << "flush: " << std::strerror(errno);
      break;
    }
    buf.resize(++outcap);  // the whole return sequence must fit at once
  }
  return out;
}

struct KnownText {
  const char* name;
  const char* utf8;
  const char* bytes;
};

// The bytes come from Python's codecs, except where noted.
const KnownText kKnownTexts[] = {
    {"ISO-8859-2", "\x41\x7a\x20\xc4\x84\xc2\xa8\xc5\xbb\xc5\x9b\xcb\x9d\xc3\x84\xc3\x8b\xc5\x87", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"ISO-8859-3", "\x41\x7a\x20\xc4\xa6\xc2\xa8\xc5\xbb\xc4\xa5\xc2\xbd\xc3\x84\xc3\x8b\xc3\x92", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"ISO-8859-4", "\x41\x7a\x20\xc4\x84\xc2\xa8\xc2\xaf\xc4\xbc\xc5\x8a\xc3\x84\xc3\x8b\xc5\x8c", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"ISO-8859-5", "\x41\x7a\x20\xd0\x81\xd0\x88\xd0\x8f\xd0\x96\xd0\x9d\xd0\xa4\xd0\xab\xd0\xb2", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"ISO-8859-6", "\x41\x7a\x20\xd8\xa4\xd8\xab\xd8\xb2\xd8\xb9\xd9\x80\xd9\x87\xd9\x8e", "\x41\x7a\x20\xc4\xcb\xd2\xd9\xe0\xe7\xee"},
    {"ISO-8859-7", "\x41\x7a\x20\xe2\x80\x98\xc2\xa8\xe2\x80\x95\xce\x86\xc2\xbd\xce\x94\xce\x9b\xce\xa9", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd9"},
    {"ISO-8859-8", "\x41\x7a\x20\xc2\xa8\xc2\xaf\xc2\xb6\xc2\xbd\xd7\x90\xd7\x97\xd7\x9e\xd7\xa5", "\x41\x7a\x20\xa8\xaf\xb6\xbd\xe0\xe7\xee\xf5"},
    {"ISO-8859-9", "\x41\x7a\x20\xc2\xa1\xc2\xa8\xc2\xaf\xc2\xb6\xc2\xbd\xc3\x84\xc3\x8b\xc3\x92", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"ISO-8859-10", "\x41\x7a\x20\xc4\x84\xc4\xbb\xc5\x8a\xc4\xb7\xe2\x80\x95\xc3\x84\xc3\x8b\xc5\x8c", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"ISO-8859-11", "\x41\x7a\x20\xe0\xb8\x81\xe0\xb8\x88\xe0\xb8\x8f\xe0\xb8\x96\xe0\xb8\x9d\xe0\xb8\xa4\xe0\xb8\xab\xe0\xb8\xb2", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"ISO-8859-13", "\x41\x7a\x20\xe2\x80\x9d\xc3\x98\xc3\x86\xc2\xb6\xc2\xbd\xc3\x84\xc4\x96\xc5\x85", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"ISO-8859-14", "\x41\x7a\x20\xe1\xb8\x82\xe1\xba\x80\xc5\xb8\xc2\xb6\xe1\xba\x84\xc3\x84\xc3\x8b\xc3\x92", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"ISO-8859-15", "\x41\x7a\x20\xc2\xa1\xc5\xa1\xc2\xaf\xc2\xb6\xc5\x93\xc3\x84\xc3\x8b\xc3\x92", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"ISO-8859-16", "\x41\x7a\x20\xc4\x84\xc5\xa1\xc5\xbb\xc2\xb6\xc5\x93\xc3\x84\xc3\x8b\xc3\x92", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP1250", "\x41\x7a\x20\xcb\x87\xc2\xa8\xc5\xbb\xc2\xb6\xcb\x9d\xc3\x84\xc3\x8b\xc5\x87", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP1251", "\x41\x7a\x20\xd0\x8e\xd0\x81\xd0\x87\xc2\xb6\xd0\x85\xd0\x94\xd0\x9b\xd0\xa2", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP1252", "\x41\x7a\x20\xc2\xa1\xc2\xa8\xc2\xaf\xc2\xb6\xc2\xbd\xc3\x84\xc3\x8b\xc3\x92", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP1253", "\x41\x7a\x20\xce\x85\xc2\xa8\xe2\x80\x95\xc2\xb6\xc2\xbd\xce\x94\xce\x9b\xce\xa9", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd9"},
    {"CP1254", "\x41\x7a\x20\xc2\xa1\xc2\xa8\xc2\xaf\xc2\xb6\xc2\xbd\xc3\x84\xc3\x8b\xc3\x92", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP1255", "\x41\x7a\x20\xc2\xa1\xc2\xa8\xc2\xaf\xc2\xb6\xc2\xbd\xd6\xb4\xd6\xbb\xd7\x82", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP1256", "\x41\x7a\x20\xd8\x8c\xc2\xa8\xc2\xaf\xc2\xb6\xc2\xbd\xd8\xa4\xd8\xab\xd8\xb2", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP1257", "\x41\x7a\x20\xc3\x98\xc3\x86\xc2\xb6\xc2\xbd\xc3\x84\xc4\x96\xc5\x85\xc5\x81", "\x41\x7a\x20\xa8\xaf\xb6\xbd\xc4\xcb\xd2\xd9"},
    {"CP1258", "\x41\x7a\x20\xc2\xa1\xc2\xa8\xc2\xaf\xc2\xb6\xc2\xbd\xc3\x84\xc3\x8b\xcc\x89", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP874", "\x41\x7a\x20\xe0\xb8\x81\xe0\xb8\x88\xe0\xb8\x8f\xe0\xb8\x96\xe0\xb8\x9d\xe0\xb8\xa4\xe0\xb8\xab\xe0\xb8\xb2", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"KOI8-R", "\x41\x7a\x20\xe2\x95\x91\xe2\x95\x97\xe2\x95\x9e\xe2\x95\xa4\xe2\x95\xab\xd0\xb4\xd0\xba\xd1\x80", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"KOI8-U", "\x41\x7a\x20\xe2\x95\x91\xe2\x95\x97\xe2\x95\x9e\xd0\x86\xd2\x90\xd0\xb4\xd0\xba\xd1\x80", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"MACINTOSH", "\x41\x7a\x20\xc2\xb0\xc2\xae\xc3\x98\xe2\x88\x82\xce\xa9\xc6\x92\xc3\x80\xe2\x80\x9c", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"MACCENTRALEUROPE", "\x41\x7a\x20\xc2\xb0\xc2\xae\xc4\xae\xe2\x88\x82\xc4\xb9\xc5\x84\xc5\x88\xe2\x80\x9c", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"MACGREEK", "\x41\x7a\x20\xce\x93\xc2\xae\xc2\xb7\xce\x95\xce\xab\xce\xa1\xce\xa5\xe2\x80\x9c", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"MACCYRILLIC", "\x41\x7a\x20\xc2\xb0\xc2\xae\xd1\x93\xd2\x91\xd1\x99\xc6\x92\xd0\x8b\xe2\x80\x9c", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"MACTURKISH", "\x41\x7a\x20\xc2\xb0\xc2\xae\xc3\x98\xe2\x88\x82\xce\xa9\xc6\x92\xc3\x80\xe2\x80\x9c", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"MACICELAND", "\x41\x7a\x20\xc2\xb0\xc2\xae\xc3\x98\xe2\x88\x82\xce\xa9\xc6\x92\xc3\x80\xe2\x80\x9c", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"MACCROATIAN", "\x41\x7a\x20\xc2\xb0\xc2\xae\xc3\x98\xe2\x88\x82\xce\xa9\xc6\x92\xc3\x80\xe2\x80\x9c", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"MACROMANIA", "\x41\x7a\x20\xc2\xb0\xc2\xae\xc8\x98\xe2\x88\x82\xce\xa9\xc6\x92\xc3\x80\xe2\x80\x9c", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP437", "\x41\x7a\x20\xc3\xad\xc2\xbf\xc2\xbb\xe2\x95\xa2\xe2\x95\x9c\xe2\x94\x80\xe2\x95\xa6\xe2\x95\xa5", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP850", "\x41\x7a\x20\xc3\xad\xc2\xbf\xc2\xbb\xc3\x82\xc2\xa2\xe2\x94\x80\xe2\x95\xa6\xc3\x8a", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP852", "\x41\x7a\x20\xc3\xad\xc4\x98\xc2\xbb\xc3\x82\xc5\xbb\xe2\x94\x80\xe2\x95\xa6\xc4\x8e", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP866", "\x41\x7a\x20\xd0\xb1\xd0\xb8\xd0\xbf\xe2\x95\xa2\xe2\x95\x9c\xe2\x94\x80\xe2\x95\xa6\xe2\x95\xa5", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP864", "\x41\x7a\x20\xc2\xad\xef\xba\x8e\xef\xba\xa5\xd9\xa6\xef\xba\xb5\xef\xba\x85\xef\xba\x9b\xef\xba\xaf", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP1125", "\x41\x7a\x20\xd0\xb1\xd0\xb8\xd0\xbf\xe2\x95\xa2\xe2\x95\x9c\xe2\x94\x80\xe2\x95\xa6\xe2\x95\xa5", "\x41\x7a\x20\xa1\xa8\xaf\xb6\xbd\xc4\xcb\xd2"},
    {"CP037", "\x41\x7a\x20\xc2\xae\xc2\xb6\xc2\xa8\xc3\xb4\xc3\x93\xc3\x9c", "\xc1\xa9\x40\xaf\xb6\xbd\xcb\xee\xfc"},
    {"CP500", "\x41\x7a\x20\xc2\xae\xc2\xb6\xc2\xa8\xc3\xb4\xc3\x93\xc3\x9c", "\xc1\xa9\x40\xaf\xb6\xbd\xcb\xee\xfc"},
    {"CP1140", "\x41\x7a\x20\xc2\xae\xc2\xb6\xc2\xa8\xc3\xb4\xc3\x93\xc3\x9c", "\xc1\xa9\x40\xaf\xb6\xbd\xcb\xee\xfc"},
    {"CP273", "\x41\x7a\x20\xc3\x9f\xc2\xae\xc2\xb6\xc2\xa8\xc3\xb4\xc3\x96\xc3\x93", "\xc1\xa9\x40\xa1\xaf\xb6\xbd\xcb\xe0\xee"},
    {"EUC-JP", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88\xe3\x80\x81\xe5\x8d\x8a\xe8\xa7\x92\xef\xbd\xb6\xef\xbe\x85", "\xc6\xfc\xcb\xdc\xb8\xec\xa5\xc6\xa5\xad\xa5\xb9\xa5\xc8\xa1\xa2\xc8\xbe\xb3\xd1\x8e\xb6\x8e\xc5"},
    {"SHIFT_JIS", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88\xe3\x80\x81\xe5\x8d\x8a\xe8\xa7\x92\xef\xbd\xb6\xef\xbe\x85", "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41\x94\xbc\x8a\x70\xb6\xc5"},
    // U+2170 is also 0xEEEF (NEC's copy of IBM's row), which Python writes; Windows and we
    // write IBM's 0xFA40.
    {"CP932", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe2\x91\xa0\xe2\x85\xb0", "\x93\xfa\x96\x7b\x8c\xea\x87\x40\xfa\x40"},
    {"ISO-2022-JP", "\x61\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88\x62\x0a", "\x61\x1b\x24\x42\x46\x7c\x4b\x5c\x38\x6c\x25\x46\x25\x2d\x25\x39\x25\x48\x1b\x28\x42\x62\x0a"},
    {"ISO-2022-JP-1", "\x61\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe4\xb8\x82\x62", "\x61\x1b\x24\x42\x46\x7c\x4b\x5c\x38\x6c\x1b\x24\x28\x44\x30\x21\x1b\x28\x42\x62"},
    {"ISO-2022-JP-2", "\x61\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xed\x95\x9c\xea\xb5\xad\x62", "\x61\x1b\x24\x42\x46\x7c\x4b\x5c\x38\x6c\x1b\x24\x28\x43\x47\x51\x31\x39\x1b\x28\x42\x62"},
    {"GB2312", "\xe4\xb8\xad\xe6\x96\x87\xe7\xae\x80\xe4\xbd\x93\xe5\xad\x97", "\xd6\xd0\xce\xc4\xbc\xf2\xcc\xe5\xd7\xd6"},
    {"GBK", "\xe4\xb8\xad\xe6\x96\x87\xe7\xae\x80\xe4\xbd\x93\xe5\xad\x97\xe9\x8d\x96", "\xd6\xd0\xce\xc4\xbc\xf2\xcc\xe5\xd7\xd6\xe5\x8c"},
    {"GB18030", "\xe4\xb8\xad\xe6\x96\x87\xc3\xa9\xc2\x80\xf0\xa0\x80\x80", "\xd6\xd0\xce\xc4\xa8\xa6\x81\x30\x81\x30\x95\x32\x82\x36"},
    {"HZ", "\x61\xe4\xb8\xad\xe6\x96\x87\x62", "\x61\x7e\x7b\x56\x50\x4e\x44\x7e\x7d\x62"},
    {"BIG5", "\xe4\xb8\xad\xe6\x96\x87\xe7\xb9\x81\xe9\xab\x94", "\xa4\xa4\xa4\xe5\xc1\x63\xc5\xe9"},
    {"CP950", "\xe4\xb8\xad\xe6\x96\x87\xe7\xb9\x81\xe9\xab\x94", "\xa4\xa4\xa4\xe5\xc1\x63\xc5\xe9"},
    {"BIG5-HKSCS", "\xe4\xb8\xad\xe6\x96\x87\xe5\x98\x85\xe3\x97\x8e", "\xa4\xa4\xa4\xe5\x9d\xef\x9d\xee"},
    {"EUC-KR", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4\x20\xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8", "\xc7\xd1\xb1\xb9\xbe\xee\x20\xc5\xd8\xbd\xba\xc6\xae"},
    {"CP949", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4\x20\xeb\x98\xa0\xeb\xb0\xa9\xea\xb0\x81\xed\x95\x98", "\xc7\xd1\xb1\xb9\xbe\xee\x20\x8c\x63\xb9\xe6\xb0\xa2\xc7\xcf"},
    // The header goes first, at the start of the text; Python writes it before the first SO.
    {"ISO-2022-KR", "\x61\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4\x62\x0a", "\x1b\x24\x29\x43\x61\x0e\x47\x51\x31\x39\x3e\x6e\x0f\x62\x0a"},
    {"UTF-7", "\x48\x69\x20\x4d\x6f\x6d\x20\x2d\xe2\x98\xba\x2d\x21", "\x48\x69\x20\x4d\x6f\x6d\x20\x2d\x2b\x4a\x6a\x6f\x2d\x2d\x21"},
    // New tables: the bytes from Python's codecs; ASCII keeps its ASCII bytes (Python's Arabic and
    // Farsi Macintosh codecs write the right-to-left space 0xA0).
    {"KOI8-T", "\x41\x7a\x20\xd0\xa2\xd0\xbe\xd2\xb7\xd0\xb8\xd0\xba\xd0\xb8\xd1\x81\xd1\x82\xd0\xbe\xd0\xbd\x2c\x20\xd3\xa3\x20\xd3\xaf\x20\xd2\xb3", "\x41\x7a\x20\xf4\xcf\x8d\xc9\xcb\xc9\xd3\xd4\xcf\xce\x2c\x20\xa5\x20\xa1\x20\x8a"},
    {"PT154", "\x41\x7a\x20\xd2\x9a\xd0\xb0\xd0\xb7\xd0\xb0\xd2\x9b\xd1\x81\xd1\x82\xd0\xb0\xd0\xbd\x2c\x20\xd2\x93\x20\xd2\xaf\x20\xd2\xb1", "\x41\x7a\x20\x8d\xe0\xe7\xe0\x9d\xf1\xf2\xe0\xed\x2c\x20\x83\x20\x89\x20\xb1"},
    {"RK1048", "\x41\x7a\x20\xd2\x9a\xd0\xb0\xd0\xb7\xd0\xb0\xd2\x9b\xd1\x81\xd1\x82\xd0\xb0\xd0\xbd\x2c\x20\xd2\x93\x20\xd2\xaf\x20\xd2\xb1", "\x41\x7a\x20\x8d\xe0\xe7\xe0\x9d\xf1\xf2\xe0\xed\x2c\x20\xba\x20\xbf\x20\xa2"},
    {"MACARABIC", "\x41\x7a\x20\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7\x20\xd9\xa1\xd9\xa2\xd9\xa3", "\x41\x7a\x20\xe5\xd1\xcd\xc8\xc7\x20\xb1\xb2\xb3"},
    {"MACFARSI", "\x41\x7a\x20\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85\x20\xdb\xb1\xdb\xb2\xdb\xb3", "\x41\x7a\x20\xd3\xe4\xc7\xe5\x20\xb1\xb2\xb3"},
    {"HP-ROMAN8", "\x41\x7a\x20\xc3\x87\x61\x20\x76\x61\x2c\x20\xc3\xa9\x6c\xc3\xa8\x76\x65\x20\xe2\x82\xa4", "\x41\x7a\x20\xb4\x61\x20\x76\x61\x2c\x20\xc5\x6c\xc9\x76\x65\x20\xaf"},
    {"PALMOS", "\x41\x7a\x20\xe2\x82\xac\x20\xe2\x80\xa6\x20\xe2\x99\xa6\x20\xe2\x84\xa2", "\x41\x7a\x20\x80\x20\x85\x20\x8d\x20\x99"},
    {"CP1006", "\x41\x7a\x20\xdb\xb0\xdb\xb1\xdb\xb2\xdb\xb3\x20\xef\xba\x8d\xef\xba\x8f\xef\xba\x95", "\x41\x7a\x20\xa1\xa2\xa3\xa4\x20\xb0\xb3\xb8"},
    // Python has no codec for these: from the code charts.
    {"CP1047", "Hello [x]", "\xc8\x85\x93\x93\x96\x40\xad\xa7\xbd"},
    {"EUC-TW", "a\xe4\xb8\xad", "a\xc4\xe3"},
    {"ISO-2022-CN", "\xe4\xb8\xad\xe6\x96\x87", "\x1b$)A\x0e\x56\x50\x4e\x44\x0f"},
    {"ISO-2022-CN-EXT", "\xe4\xb8\xad\xe6\x96\x87", "\x1b$)A\x0e\x56\x50\x4e\x44\x0f"},
};

TEST(IcuEncodings, KnownTextEachWay) {
  for (const KnownText& t : kKnownTexts) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(whole(t.name, "UTF-8", t.utf8), t.bytes);
    EXPECT_EQ(whole("UTF-8", t.name, t.bytes), t.utf8);
  }
}

// Stateful and multibyte encodings, with a text that changes shift state several times.
struct PieceCase {
  const char* name;
  const char* utf8;
};

const PieceCase kPieceCases[] = {
    {"ISO-2022-JP", "ab\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" "c\xe3\x83\x86\xe3\x82\xb9\n\xe6\x97\xa5z"},
    {"ISO-2022-JP-2", "a\xe6\x97\xa5\xed\x95\x9c\xea\xb5\xad\xc3\xa9z"},
    {"ISO-2022-KR", "a\xed\x95\x9c\xea\xb5\xad" "b\n\xec\x96\xb4"},
    {"ISO-2022-CN", "a\xe4\xb8\xad\xe6\x96\x87" "b\n\xe4\xb8\xad"},
    {"HZ", "a\xe4\xb8\xad\xe6\x96\x87~b\xe4\xb8\xad"},
    {"UTF-7", "Hi \xe2\x98\xba\xe2\x98\xbb+x\xf0\x9f\x98\x80" "a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9-"},
    {"SHIFT_JIS", "a\xe6\x97\xa5\xef\xbd\xb1" "b\xe6\x9c\xac"},
    {"EUC-JP", "a\xe6\x97\xa5\xef\xbd\xb1\xe4\xb8\x82" "b"},
    {"GB18030", "a\xe4\xb8\xad\xc2\x80\xf0\xa0\x80\x80" "b"},
};

TEST(IcuEncodings, DecodingInPiecesEqualsDecodingWhole) {
  for (const PieceCase& c : kPieceCases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = whole(c.name, "UTF-8", c.utf8);
    ASSERT_EQ(whole("UTF-8", c.name, bytes), c.utf8);
    iconv_t cd = open("UTF-8", c.name);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
      EXPECT_EQ(pieces(cd, bytes, cut, 4096), c.utf8) << "cut " << cut;
      EXPECT_EQ(pieces(cd, bytes, cut, 1), c.utf8) << "cut " << cut << ", 1-byte output";
    }
    iconv_close(cd);
  }
}

TEST(IcuEncodings, EncodingInPiecesEqualsEncodingWhole) {
  for (const PieceCase& c : kPieceCases) {
    SCOPED_TRACE(c.name);
    const std::string utf8 = c.utf8, bytes = whole(c.name, "UTF-8", utf8);
    iconv_t cd = open(c.name, "UTF-8");
    for (size_t cut = 0; cut <= utf8.size(); ++cut) {
      EXPECT_EQ(pieces(cd, utf8, cut, 4096), bytes) << "cut " << cut;
      // One byte of output at a time: a character whose bytes (with its escape sequence) do
      // not fit is not consumed, so the buffer grows only for the closing sequence.
      iconv_t one = open(c.name, "UTF-8");
      std::string out;
      std::string in = utf8;
      char* ip = in.data();
      size_t il = in.size();
      size_t cap = 1;
      while (il > 0) {
        std::vector<char> buf(cap);
        char* op = buf.data();
        size_t ol = cap;
        const size_t r = iconv(one, &ip, &il, &op, &ol);
        out.append(buf.data(), op);
        if (r == kFailed) {
          ASSERT_EQ(errno, E2BIG);
          if (op == buf.data()) ++cap;  // nothing fitted: as a caller would, grow the buffer
        }
      }
      char tail[16];
      char* op = tail;
      size_t ol = sizeof tail;
      ASSERT_EQ(iconv(one, nullptr, nullptr, &op, &ol), 0u);
      out.append(tail, op);
      iconv_close(one);
      EXPECT_EQ(out, bytes);
      break;  // the byte-at-a-time run does not depend on the cut
    }
    iconv_close(cd);
  }
}

// One call: returns its result and errno, with how far each side went.
struct Call {
  size_t result;
  int error;
  size_t consumed;
  std::string out;
};

Call call(iconv_t cd, const std::string& in, size_t outcap) {
  std::string input = in;
  std::vector<char> buf(outcap + 1);
  char* ip = input.data();
  size_t il = input.size();
  char* op = buf.data();
  size_t ol = outcap;
  errno = 0;
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  return {r, r == kFailed ? errno : 0, input.size() - il, std::string(buf.data(), op)};
}

struct ErrorCase {
  const char* what;
  const char* to;
  const char* from;
  std::string in;
  size_t outcap;
  int error;
  size_t consumed;
  std::string out;
};

TEST(IcuEncodings, ErrorsStopAtTheRightByte) {
  const ErrorCase cases[] = {
      // Shift_JIS: 0x93FA is 日; 0x81 0x20 has a lead byte without a trail byte.
      {"sjis invalid", "UTF-8", "SHIFT_JIS", "a\x93\xfa\x81\x20z", 64, EILSEQ, 3,
       "a\xe6\x97\xa5"},
      {"sjis incomplete", "UTF-8", "SHIFT_JIS", "a\x93\xfa\x93", 64, EINVAL, 3, "a\xe6\x97\xa5"},
      {"sjis output full", "UTF-8", "SHIFT_JIS", "a\x93\xfa" "b", 3, E2BIG, 1, "a"},
      {"sjis unmappable", "SHIFT_JIS", "UTF-8", "a\xe6\x97\xa5\xe0\xb8\x81z", 64, EILSEQ, 4,
       "a\x93\xfa"},
      {"euc-jp invalid", "UTF-8", "EUC-JP", "a\xc6\xfc\xa1\x20", 64, EILSEQ, 3,
       "a\xe6\x97\xa5"},
      {"euc-jp incomplete 3-byte", "UTF-8", "EUC-JP", "a\x8f\xb0", 64, EINVAL, 1, "a"},
      // ISO-2022-JP: ESC $ B F| is 日.
      {"2022 incomplete escape", "UTF-8", "ISO-2022-JP", "a\x1b$BF|\x1b(", 64, EINVAL, 6,
       "a\xe6\x97\xa5"},
      {"2022 incomplete char", "UTF-8", "ISO-2022-JP", "a\x1b$BF|F", 64, EINVAL, 6,
       "a\xe6\x97\xa5"},
      {"2022 invalid byte", "UTF-8", "ISO-2022-JP", "a\x1b$BF|\x80\x21K\\", 64, EILSEQ, 6,
       "a\xe6\x97\xa5"},
      {"2022 invalid in ascii", "UTF-8", "ISO-2022-JP", "a\x1b$BF|\x1b(Bb\x80", 64, EILSEQ,
       10, "a\xe6\x97\xa5" "b"},
      {"2022 output full", "UTF-8", "ISO-2022-JP", "a\x1b$BF|K\\", 4, E2BIG, 6,
       "a\xe6\x97\xa5"},
      // The escape sequence goes out with the character after it, or not at all.
      {"2022 escape and char do not fit", "ISO-2022-JP", "UTF-8", "a\xe6\x97\xa5", 4, E2BIG,
       1, "a"},
      {"2022 unmappable", "ISO-2022-JP", "UTF-8", "a\xe6\x97\xa5\xe0\xb8\x81", 64, EILSEQ, 4,
       "a\x1b$BF|"},
      {"hz incomplete", "UTF-8", "HZ", "a~{VP~", 64, EINVAL, 5, "a\xe4\xb8\xad"},
      {"hz lone tilde", "UTF-8", "HZ", "ab~", 64, EINVAL, 2, "ab"},
      {"utf-7 invalid", "UTF-8", "UTF-7", "a+\x80", 64, EILSEQ, 1, "a"},
      // Our own single-byte tables: a byte without a character, a character without a byte.
      {"tis-620 undefined byte", "UTF-8", "TIS-620", "a\xa1\xdb", 64, EILSEQ, 2,
       "a\xe0\xb8\x81"},
      {"iso-8859-16 unmappable", "ISO-8859-16", "UTF-8", "a\xc8\x98\xc4\x80", 64, EILSEQ, 3,
       "a\xaa"},
      {"iso-8859-16 output full", "ISO-8859-16", "UTF-8", "ab", 1, E2BIG, 1, "a"},
      // The "+" that opens base64 is a shift sequence, taken alone.
      {"utf-7 incomplete", "UTF-8", "UTF-7", "a+AG", 64, EINVAL, 2, "a"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    iconv_t cd = open(c.to, c.from);
    const Call r = call(cd, c.in, c.outcap);
    EXPECT_EQ(r.result, kFailed);
    EXPECT_EQ(r.error, c.error) << std::strerror(r.error);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.out, c.out);
    iconv_close(cd);
  }
}

// Bad bytes shown as "[xx]" by the byte fallback.
void show_bad_bytes(const char* in, size_t n, void (*write)(const unsigned int*, size_t, void*),
                    void* arg, void*) {
  for (size_t i = 0; i < n; ++i) {
    char s[8];
    std::snprintf(s, sizeof s, "[%02x]", static_cast<unsigned char>(in[i]));
    const unsigned int u[] = {static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[1]),
                              static_cast<unsigned char>(s[2]), static_cast<unsigned char>(s[3])};
    write(u, 4, arg);
  }
}

// The bytes a bad sequence is made of: those ICU names, or, where it names none, all it took
// in since the last character; a surrogate of CESU-8 without its partner is bad whole, and
// one whose partner is cut short waits for it.
TEST(IcuEncodings, BadSequencesAreTheBytesTheyTake) {
  struct Case {
    const char* from;
    std::string in, out;
    int error;  // of the last call, 0 when it succeeds
  };
  const Case cases[] = {
      {"GSM-03.38-2009", "\xFF" "12", "[ff]12", 0},
      {"GSM-03.38-2009", "a\x1B\x80" "b", "a[1b][80]b", 0},
      {"CESU-8", "\xED\xA7\x9D" "A", "[ed][a7][9d]A", 0},
      {"CESU-8", "a\xED\xB5\xBF" "b", "a[ed][b5][bf]b", 0},
      {"CESU-8", "a\xED\xA7\x9D\xED\xA7\x9D\xED\xB5\xBF", "a[ed][a7][9d]\xF2\x87\x95\xBF", 0},
      {"CESU-8", "a\xED\xA7\x9D\xED\xB5", "a", EINVAL},
      // A lone surrogate is its own two bytes; what follows it is read again.
      {"UTF-16BE,VERSION=1", std::string("\xD9\x00\x4E\x41", 4), "[d9][00]\xE4\xB9\x81", 0},
      {"UTF-16BE,VERSION=1", std::string("\x00\x41\xD9\x00\x4E\x41", 6),
       "A[d9][00]\xE4\xB9\x81", 0},
      {"UTF-16LE,VERSION=1", std::string("\x41\x00\x00\xD9\x41\x4E", 6),
       "A[00][d9]\xE4\xB9\x81", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + (": " + c.in));
    iconv_t cd = open("UTF-8", c.from);
    iconv_fallbacks fb{};
    fb.mb_to_uc_fallback = show_bad_bytes;
    ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb), 0);
    const Call r = call(cd, c.in, 256);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.result == kFailed ? r.error : 0, c.error);
    iconv_close(cd);
  }
}

TEST(IcuEncodings, ShiftStateSurvivesErrorsAndCalls) {
  // Decoding: after EINVAL in the middle of a two-byte set, the rest comes in the next call
  // and is still read in that set.
  iconv_t dec = open("UTF-8", "ISO-2022-JP");
  Call a = call(dec, "\x1b$BF|K", 64);
  EXPECT_EQ(a.error, EINVAL);
  EXPECT_EQ(a.consumed, 5u);
  Call b = call(dec, "K\\\x1b(Bz", 64);
  EXPECT_EQ(b.result, 0u);
  EXPECT_EQ(a.out + b.out, "\xe6\x97\xa5\xe6\x9c\xac" "z");
  // After EILSEQ the shift state is still the one before the bad byte.
  iconv(dec, nullptr, nullptr, nullptr, nullptr);
  Call c = call(dec, "\x1b$BF|\x80\x21", 64);
  EXPECT_EQ(c.error, EILSEQ);
  EXPECT_EQ(c.consumed, 5u);
  Call d = call(dec, "K\\", 64);
  EXPECT_EQ(d.out, "\xe6\x9c\xac");
  iconv_close(dec);

  // Encoding: after E2BIG the encoder is still in the two-byte set and writes no escape
  // again; after EILSEQ too.
  iconv_t enc = open("ISO-2022-JP", "UTF-8");
  Call e = call(enc, "\xe6\x97\xa5\xe6\x9c\xac", 6);
  EXPECT_EQ(e.error, E2BIG);
  EXPECT_EQ(e.consumed, 3u);
  EXPECT_EQ(e.out, "\x1b$BF|");
  Call f = call(enc, "\xe6\x9c\xac\xe0\xb8\x81", 64);
  EXPECT_EQ(f.error, EILSEQ);
  EXPECT_EQ(f.out, "K\\");
  Call g = call(enc, "\xe6\x97\xa5", 64);
  EXPECT_EQ(g.out, "F|");
  iconv_close(enc);
}

TEST(IcuEncodings, FlushReturnsToTheInitialState) {
  iconv_t cd = open("ISO-2022-JP", "UTF-8");
  Call a = call(cd, "a\xe6\x97\xa5", 64);
  EXPECT_EQ(a.out, "a\x1b$BF|");
  char buf[8];
  char* op = buf;
  size_t ol = 2;
  EXPECT_EQ(iconv(cd, nullptr, nullptr, &op, &ol), kFailed);
  EXPECT_EQ(errno, E2BIG);
  EXPECT_EQ(op, buf);  // nothing of the sequence went out
  ol = 3;
  EXPECT_EQ(iconv(cd, nullptr, nullptr, &op, &ol), 0u);
  EXPECT_EQ(std::string(buf, op), "\x1b(B");
  // In the initial state there is nothing to write.
  op = buf;
  ol = 0;
  EXPECT_EQ(iconv(cd, nullptr, nullptr, &op, &ol), 0u);
  // A reset forgets the shift state: the next two-byte character writes its escape again.
  Call b = call(cd, "\xe6\x97\xa5", 64);
  EXPECT_EQ(b.out, "\x1b$BF|");
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  Call c = call(cd, "\xe6\x97\xa5", 64);
  EXPECT_EQ(c.out, "\x1b$BF|");
  iconv_close(cd);

  struct FlushCase {
    const char* name;
    const char* utf8;
    const char* bytes;
  };
  const FlushCase flushes[] = {
      {"HZ", "\xe4\xb8\xad", "~{VP~}"},
      {"ISO-2022-KR", "\xed\x95\x9c", "\x1b$)C\x0e\x47\x51\x0f"},
      {"UTF-7", "\xe2\x98\xba", "+Jjo-"},
  };
  for (const FlushCase& f : flushes) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(whole(f.name, "UTF-8", f.utf8), f.bytes);
  }
}

// A replacement for a character that the target lacks goes out in the initial state: a
// stateful encoder returns to it first.
TEST(IcuEncodings, FallbackBytesFollowTheReturnToTheInitialState) {
  struct Case {
    const char* to;
    const char* utf8;
    const char* bytes;
  };
  const Case cases[] = {
      {"ISO-2022-JP", "\xe6\x97\xa5\xe0\xb8\x81\xe6\x97\xa5", "\x1b$BF|\x1b(B<E01>\x1b$BF|"},
      {"HZ", "\xe4\xb8\xad\xe0\xb8\x81", "~{VP~}<E01>"},
      {"SHIFT_JIS", "\xe6\x97\xa5\xe0\xb8\x81", "\x93\xfa<E01>"},
  };
  iconv_fallbacks fb{};
  fb.uc_to_mb_fallback = [](unsigned int code,
                            void (*write)(const char*, size_t, void*), void* arg, void*) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "<%X>", code);
    write(buf, static_cast<size_t>(n), arg);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    iconv_t cd = open(c.to, "UTF-8");
    ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb), 0);
    Call r = call(cd, c.utf8, 64);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.out, c.bytes);
    iconv_close(cd);
  }
}

// Discarding skips bad input of a stateful encoding without losing its shift state.
TEST(IcuEncodings, DiscardKeepsTheShiftState) {
  iconv_t cd = open("UTF-8", "ISO-2022-JP");
  int on = 1;
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on), 0);
  Call r = call(cd, "\x1b$BF|\x80K\\\x1b(Bz", 64);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.out, "\xe6\x97\xa5\xe6\x9c\xac" "z");
  iconv_close(cd);
}

TEST(IcuEncodings, CanonicalNames) {
  const std::pair<const char*, const char*> names[] = {
      {"euc-jp", "EUC-JP"},     {"EUCJP", "EUC-JP"},       {"gb2312", "GB2312"},
      {"EUC-CN", "GB2312"},     {"euccn", "GB2312"},       {"GBK", "GBK"},
      {"cp936", "GBK"},         {"CP936", "GBK"},          {"euc-tw", "EUC-TW"},
      {"big5", "BIG5"},         {"Big-5", "BIG5"},         {"euc-kr", "EUC-KR"},
      {"CP949", "CP949"},       {"uhc", "CP949"},          {"UHC", "CP949"},
      {"shift-jis", "SHIFT_JIS"}, {"sjis", "SHIFT_JIS"},   {"windows-1252", "CP1252"},
      {"latin2", "ISO-8859-2"}, {"iso_8859-16", "ISO-8859-16"}, {"mac", "MACINTOSH"},
      {"ibm850", "CP850"},      {"ebcdic-cp-us", "CP037"}, {"csISO2022JP", "ISO-2022-JP"},
      {"hz-gb-2312", "HZ"},     {"big5hkscs", "BIG5-HKSCS"}, {"johab", "JOHAB"},
      {"cp1361", "JOHAB"},
  };
  for (const auto& [name, canonical] : names) EXPECT_STREQ(iconv_canonicalize(name), canonical);
}

// UHC is the Windows code page: its extended hangul (0x8141 is U+AC02) exists only there.
TEST(IcuEncodings, Cp949IsTheWindowsCodePage) {
  EXPECT_EQ(whole("UTF-8", "UHC", "\x81\x41"), "\xea\xb0\x82");
  EXPECT_EQ(whole("CP949", "UTF-8", "\xea\xb0\x82"), "\x81\x41");
}

// Each ICU-backed name opens both ways; a name people type once names one encoding.
TEST(IcuEncodings, EveryListedNameOpens) {
  struct Seen {
    std::vector<std::string> names;
  } seen;
  versynlist(
      [](unsigned int n, const char* const* names, void* data) {
        auto* s = static_cast<Seen*>(data);
        for (unsigned int i = 0; i < n; ++i) s->names.push_back(names[i]);
        return 0;
      },
      &seen);
  for (const std::string& n : seen.names) {
    if (n == "char" || n == "wchar_t") continue;
    iconv_t a = iconv_open(n.c_str(), "UTF-8");
    iconv_t b = iconv_open("UTF-8", n.c_str());
    EXPECT_NE(a, reinterpret_cast<iconv_t>(-1)) << n;
    EXPECT_NE(b, reinterpret_cast<iconv_t>(-1)) << n;
    if (a != reinterpret_cast<iconv_t>(-1)) iconv_close(a);
    if (b != reinterpret_cast<iconv_t>(-1)) iconv_close(b);
  }
  std::vector<std::string> upper;
  for (std::string n : seen.names) {
    for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    upper.push_back(n);
  }
  std::sort(upper.begin(), upper.end());
  EXPECT_EQ(std::adjacent_find(upper.begin(), upper.end()), upper.end())
      << "a name is listed twice: " << *std::adjacent_find(upper.begin(), upper.end());
}

}  // namespace
