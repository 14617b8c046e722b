// SPDX-License-Identifier: MIT
// ISCII and SCSU at their edges: ISCII's script after an unconvertible character and at the
// end of a line, its truncated ATR, EXT and INV bytes, the characters ICU's ISCII writes as
// nothing, a Gurmukhi consonant before a halant; SCSU's output of several conversions on one descriptor, which reads as the texts
// joined. Each case is converted whole and cut at every byte with output rooms of 1 to 3.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cerrno>
#include <string>
#include <vector>

#include "iconv.h"
#include "stop_result.h"

namespace {

using testing_support::Result;
constexpr size_t kFailed = static_cast<size_t>(-1);

// IN converted with the input cut at CUT and ROOM bytes of output per call (doubled when a
// call can write nothing); skips unconvertible characters with -c's discard when DISCARD.
Result convert(const char* to, const char* from, const std::string& in, size_t cut, size_t room,
               bool discard = false) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  if (cd == reinterpret_cast<iconv_t>(-1)) return {-1, 0, ""};
  int one = 1;
  if (discard) versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &one);
  Result r;
  size_t pos = 0;
  std::vector<char> buf(room);
  auto flush = [&](char** ip, size_t* il) {
    for (;;) {
      char* op = buf.data();
      size_t ol = room;
      errno = 0;
      const size_t n = iconv(cd, ip, il, &op, &ol);
      const int e = errno;
      r.out.append(buf.data(), op);
      if (n != kFailed) return 0;
      if (e != E2BIG) return e;
      if (op == buf.data()) buf.resize(room *= 2);
    }
  };
  for (size_t end : {cut, in.size()}) {
    char* ip = const_cast<char*>(in.data()) + pos;
    size_t il = end - pos;
    const int e = flush(&ip, &il);
    pos = ip - in.data();
    if (e == EINVAL && end < in.size()) continue;
    if (e) {
      r.err = e;
      r.stop = pos;
      iconv_close(cd);
      return r;
    }
  }
  flush(nullptr, nullptr);
  r.stop = pos;
  iconv_close(cd);
  return r;
}

void expect_at_every_cut(const char* to, const char* from, const std::string& in,
                         const Result& want, bool discard = false) {
  EXPECT_EQ(convert(to, from, in, 0, 4096, discard), want);
  for (size_t room = 1; room <= 3; ++room)
    for (size_t cut = 0; cut <= in.size(); ++cut)
      ASSERT_EQ(convert(to, from, in, cut, room, discard), want)
          << "room " << room << ", cut " << cut;
}

struct Case {
  const char* what;
  const char* to;
  const char* from;
  std::string in;
  Result want;
  bool discard = false;
};

TEST(Iscii, ScriptAndTruncation) {
  const Case cases[] = {
      // The script of a character that cannot be written is not taken on: the next one is
      // announced.
      {"unconvertible first character", "ISCII-DEV", "UTF-8", "\u0c58\u0c15",
       {0, 6, "\xef\x45\xb3"}, true},
      {"unconvertible between scripts", "ISCII-DEV", "UTF-8", "\u0915\u0c58\u0915\u0c15",
       {0, 12, "\xef\x42\xb3\xb3\xef\x45\xb3"}, true},
      {"plain mode stops before it", "ISCII-DEV", "UTF-8", "a\u0c58\u0c15", {EILSEQ, 1, "a"}},
      // What ICU's ISCII would write as nothing, or as an announcement alone, is unconvertible.
      {"soft hyphen", "ISCII-DEV", "UTF-8", "a\u00ad", {EILSEQ, 1, "a"}},
      {"lone zero width non-joiner", "ISCII-DEV", "UTF-8", "a\u200c", {EILSEQ, 1, "a"}},
      {"lone zero width joiner (INV)", "ISCII-DEV", "UTF-8", "a\u200d", {EILSEQ, 1, "a"}},
      {"joiner after a halant and more", "ISCII-DEV", "UTF-8", "\u0915\u094d+\u200c",
       {EILSEQ, 7, "\xef\x42\xb3\xe8+"}},
      {"Gurmukhi addak", "ISCII-DEV", "UTF-8", "\n\u0a71", {EILSEQ, 1, "\n"}},
      // ICU has the dandas in Devanagari's script only: elsewhere Devanagari is announced.
      {"danda after Telugu", "ISCII-DEV", "UTF-8", "\u0c15\u0964\u0c15",
       {0, 9, "\xef\x45\xb3\xef\x42\xea\xef\x45\xb3"}},
      {"danda after a carriage return", "ISCII-DEV", "UTF-8", "\u0c15\r\u0964",
       {0, 7, "\xef\x45\xb3\r\xef\x42\xea"}},
      {"danda in ISCII-TLG", "ISCII-TLG", "UTF-8", "\u0964", {0, 3, "\xef\x42\xea"}},
      {"explicit and soft halant", "ISCII-DEV", "UTF-8", "\u0915\u094d\u200c\u0915\u094d\u200d",
       {0, 18, "\xef\x42\xb3\xe8\xe8\xb3\xe8\xe9"}},
      // After a carriage return, as after a line feed, the script is announced again: a
      // reader takes the default one there.
      {"carriage return", "ISCII-DEV", "UTF-8", "\u0c15\r\u0c15", {0, 7, "\xef\x45\xb3\r\xef\x45\xb3"}},
      {"read: line feed ends the script", "UTF-8", "ISCII-DEV", "\xef\x45\xb3\n\xb3",
       {0, 5, "\u0c15\n\u0915"}},
      {"read: carriage return too", "UTF-8", "ISCII-DEV", "\xef\x45\xb3\r\xb3",
       {0, 5, "\u0c15\r\u0915"}},
      {"read: a space does not", "UTF-8", "ISCII-DEV", "\xef\x45\xb3 \xb3",
       {0, 5, "\u0c15 \u0c15"}},
      // ICU's flush alone drops a Gurmukhi consonant before a halant; the byte after it gives
      // it out.
      {"read: Gurmukhi consonant and halant", "UTF-8", "ISCII-DEV", "-\xef\x4b\xb5\xe8\n",
       {0, 6, "-\u0a17\u0a4d\n"}},
      {"read: the same in ISCII-GUR", "UTF-8", "ISCII-GUR", "\xd8\xe8 a", {0, 4, "\u0a39\u0a4d a"}},
      {"read: truncated ATR", "UTF-8", "ISCII-DEV", "a\xef", {EINVAL, 1, "a"}},
      {"read: truncated EXT", "UTF-8", "ISCII-DEV", "a\xf0", {EINVAL, 1, "a"}},
      {"read: truncated INV", "UTF-8", "ISCII-DEV", "a\xd9", {EINVAL, 1, "a"}},
      {"read: INV before a character", "UTF-8", "ISCII-DEV", "a\xd9" "b", {0, 3, "a\u200d" "b"}},
      {"read: ATR and script at the end", "UTF-8", "ISCII-DEV", "a\xef\x45", {0, 3, "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_at_every_cut(c.to, c.from, c.in, c.want, c.discard);
  }
}

// ICU's own reading of BYTES, whole.
std::u16string icu_read(const char* name, const std::string& bytes) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  std::u16string out(bytes.size() * 2 + 8, u'\0');
  UChar* t = reinterpret_cast<UChar*>(out.data());
  const char* s = bytes.data();
  ucnv_toUnicode(cnv, &t, t + out.size(), &s, s + bytes.size(), nullptr, true, &err);
  EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  out.resize(t - reinterpret_cast<UChar*>(out.data()));
  ucnv_close(cnv);
  return out;
}

std::u16string utf16(const std::string& utf8) {
  const Result r = convert("UTF-16LE", "UTF-8", utf8, 0, 4096);
  return std::u16string(reinterpret_cast<const char16_t*>(r.out.data()), r.out.size() / 2);
}

// Several conversions on one descriptor, each closed with the return to the initial state:
// ICU's SCSU reader and ours read the whole output as the texts joined, whatever windows and
// mode the last text left.
TEST(Scsu, SeveralInputsReadAsTheirTextsJoined) {
  const std::vector<std::vector<std::string>> inputs = {
      {"a\u65e5", "\u672c"},                                     // Unicode mode left
      {"\u041f\u0440\u0438", "\u00e9t\u00e9"},                   // window of Cyrillic
      {"\xf0\x9f\x98\x80 x", "\u00e9", "\u30a2\u30a4"},          // extended window 7
      {"\u0e01\u0e02 \u0531", "\u00fc", "a"},                    // windows defined anew
      {"plain", "\u00e9", "\u3042"},                             // nothing to return
  };
  for (const auto& texts : inputs) {
    std::string joined, out;
    iconv_t cd = iconv_open("SCSU", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (const std::string& text : texts) {
      joined += text;
      char buf[256];
      char* ip = const_cast<char*>(text.data());
      size_t il = text.size();
      char* op = buf;
      size_t ol = sizeof buf;
      ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), kFailed);
      ASSERT_NE(iconv(cd, nullptr, nullptr, &op, &ol), kFailed);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out.append(buf, op);
    }
    iconv_close(cd);
    SCOPED_TRACE(joined);
    EXPECT_EQ(icu_read("SCSU", out), utf16(joined));
    EXPECT_EQ(convert("UTF-8", "SCSU", out, out.size() / 2, 3), (Result{0, out.size(), joined}));
  }
}

}  // namespace
