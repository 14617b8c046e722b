// SPDX-License-Identifier: MIT
// The stateful encodings that go through ICU convert ASCII without ICU once ICU has shown, in
// a conversion from the initial state, that it writes (or reads) those characters as
// themselves. A descriptor that has learnt every ASCII code must then convert exactly as a
// fresh one, which has learnt nothing and asks ICU: the same bytes, the same stops, whatever
// the output room and wherever the input is cut. Both ways, for every ASCII code alone and
// inside a field, and for the codes that ICU does not take as themselves (escape and shift
// bytes, UTF-7's "+").
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "iconv.h"
#include "stop_result.h"

namespace {

constexpr size_t kFailed = static_cast<size_t>(-1);

using testing_support::Result;

const char* const kTargets[] = {"ISO-2022-CN", "ISO-2022-CN-EXT", "UTF-7",   "JIS7",
                                "SCSU",        "BOCU-1",          "LMBCS-1", "ISCII-DEV"};

iconv_t open(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  return cd;
}

// Converts IN on CD from its initial state: cut at CUT (the rest following), with ROOM bytes
// of output per call, doubled while a call can write nothing; then the closing call unless a
// call failed, and a reset.
Result convert(iconv_t cd, const std::string& in, size_t cut, size_t room) {
  Result r;
  size_t pos = 0;
  std::vector<char> buf(room);
  bool failed = false;
  for (size_t end : {cut, in.size()}) {
    while (!failed) {
      char* ip = const_cast<char*>(in.data()) + pos;
      size_t il = end - pos;
      char* op = buf.data();
      size_t ol = buf.size();
      errno = 0;
      const size_t n = iconv(cd, &ip, &il, &op, &ol);
      const int e = errno;
      r.out.append(buf.data(), op);
      pos = static_cast<size_t>(ip - in.data());
      if (n != kFailed) break;
      if (e == E2BIG) {
        if (op == buf.data()) buf.resize(buf.size() * 2);
        continue;
      }
      if (e == EINVAL && end < in.size()) break;  // the rest comes with the next piece
      r.err = e;
      failed = true;
    }
  }
  while (!failed) {
    char* op = buf.data();
    size_t ol = buf.size();
    const size_t n = iconv(cd, nullptr, nullptr, &op, &ol);
    r.out.append(buf.data(), op);
    if (n != kFailed || errno != E2BIG) break;
    if (op == buf.data()) buf.resize(buf.size() * 2);
  }
  r.stop = pos;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return r;
}

// Every ASCII code alone, and inside a field; a field; all of ASCII at once.
std::vector<std::string> ascii_texts() {
  std::vector<std::string> texts;
  std::string all;
  for (int c = 0; c < 0x80; ++c) {
    texts.push_back(std::string(1, static_cast<char>(c)));
    texts.push_back("Hello" + std::string(1, static_cast<char>(c)) + "World");
    all += static_cast<char>(c);
  }
  texts.push_back("Hello, World");
  texts.push_back(all);
  return texts;
}

// Converts every text on a fresh descriptor (the reference), then on one descriptor twice in
// a row (the second time with what the first taught), then on it again after every ASCII code
// has been converted alone, at several rooms and cuts.
void check_against_fresh(const char* to, const char* from, const std::vector<std::string>& texts) {
  SCOPED_TRACE(std::string(from) + " -> " + to);
  std::vector<Result> fresh;
  for (const std::string& text : texts) {
    iconv_t cd = open(to, from);
    fresh.push_back(convert(cd, text, 0, 4096));
    iconv_close(cd);
  }
  iconv_t cd = open(to, from);
  for (size_t t = 0; t < texts.size(); ++t) {
    SCOPED_TRACE("text " + std::to_string(t));
    EXPECT_EQ(convert(cd, texts[t], 0, 4096), fresh[t]);
    EXPECT_EQ(convert(cd, texts[t], 0, 4096), fresh[t]);
  }
  for (int c = 0; c < 0x80; ++c) convert(cd, std::string(1, static_cast<char>(c)), 0, 4096);
  for (size_t t = 0; t < texts.size(); ++t)
    for (size_t room : {1, 2, 3, 5, 4096})
      for (size_t cut : {size_t{0}, texts[t].size() / 2, texts[t].size()}) {
        SCOPED_TRACE("text " + std::to_string(t) + ", room " + std::to_string(room) + ", cut " +
                     std::to_string(cut));
        ASSERT_EQ(convert(cd, texts[t], cut, room), fresh[t]);
      }
  iconv_close(cd);
}

TEST(SeenAscii, WritingAgreesWithAFreshDescriptor) {
  for (const char* to : kTargets) check_against_fresh(to, "UTF-8", ascii_texts());
}

// The bytes of every ASCII text in the encoding, and every ASCII byte alone and inside
// ASCII, which includes escape and shift bytes read wrongly or left unfinished.
TEST(SeenAscii, ReadingAgreesWithAFreshDescriptor) {
  for (const char* code : kTargets) {
    std::vector<std::string> inputs = ascii_texts();
    iconv_t cd = open(code, "UTF-8");
    for (const std::string& text : ascii_texts()) {
      const Result r = convert(cd, text, 0, 4096);
      if (r.err == 0) inputs.push_back(r.out);
    }
    iconv_close(cd);
    check_against_fresh("UTF-8", code, inputs);
  }
}

// What ICU's converters take as themselves: the texts above would test little if it were
// nothing.
TEST(SeenAscii, FieldsAreAsciiInTheEncodings) {
  for (const char* code : {"ISO-2022-CN", "ISO-2022-CN-EXT", "UTF-7", "JIS7"}) {
    SCOPED_TRACE(code);
    for (bool back : {false, true}) {
      iconv_t cd = back ? open("UTF-8", code) : open(code, "UTF-8");
      for (int twice = 0; twice < 2; ++twice)
        EXPECT_EQ(convert(cd, "Hello, World", 0, 4096), (Result{0, 12, "Hello, World"}));
      iconv_close(cd);
    }
  }
}

}  // namespace
