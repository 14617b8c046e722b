// SPDX-License-Identifier: MIT
// The encodings that only ICU has, one of each kind (EBCDIC, stateful EBCDIC with double-byte
// shifts, ISCII, SCSU, BOCU-1, LMBCS, GSM 03.38, the swapped-line-end EBCDIC), through the
// adapter as every encoding goes: each way against ICU's own conversion of the whole text,
// then cut at every offset with output rooms of 1 to 3 bytes, and with a bad sequence inside,
// which stops at the same place with the same output however the input comes. And every
// listed encoding carries ASCII text there and back.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "iconv.h"
#include "stop_result.h"

namespace {

constexpr size_t kFailed = static_cast<size_t>(-1);

using testing_support::Result;

// Converts IN with the input cut at CUT (the rest following) and ROOM bytes of output per
// call, doubled when a call can write nothing, as a stream reader does; ends with the closing
// call unless a call failed.
Result convert(const char* to, const char* from, const std::string& in, size_t cut, size_t room) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  if (cd == reinterpret_cast<iconv_t>(-1)) return {-1, 0, ""};
  Result r;
  size_t pos = 0;
  std::vector<char> buf(room);
  for (size_t end : {cut, in.size()}) {
    for (;;) {
      char* ip = const_cast<char*>(in.data()) + pos;
      size_t il = end - pos;
      char* op = buf.data();
      size_t ol = room;
      errno = 0;
      const size_t n = iconv(cd, &ip, &il, &op, &ol);
      const int e = errno;
      r.out.append(buf.data(), op);
      pos = ip - in.data();
      if (n != kFailed) break;
      if (e == E2BIG) {
        if (op == buf.data()) buf.resize(room *= 2);
        continue;
      }
      if (e == EINVAL && end < in.size()) break;  // the rest comes with the next piece
      r.err = e;
      r.stop = pos;
      iconv_close(cd);
      return r;
    }
  }
  for (;;) {
    char* op = buf.data();
    size_t ol = room;
    const size_t n = iconv(cd, nullptr, nullptr, &op, &ol);
    r.out.append(buf.data(), op);
    if (n != kFailed || errno != E2BIG) break;
    if (op == buf.data()) buf.resize(room *= 2);
  }
  r.stop = pos;
  iconv_close(cd);
  return r;
}

// ICU's own conversion of the whole text, without fallbacks.
std::string icu_convert(const char* to, const char* from, const std::string& in) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* f = ucnv_open(from, &err);
  UConverter* t = ucnv_open(to, &err);
  EXPECT_TRUE(U_SUCCESS(err)) << from << " -> " << to;
  ucnv_setFallback(f, false);
  ucnv_setFallback(t, false);
  ucnv_setToUCallBack(f, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(t, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  std::string out(in.size() * 8 + 64, '\0');
  char* op = out.data();
  const char* ip = in.data();
  ucnv_convertEx(t, f, &op, out.data() + out.size(), &ip, in.data() + in.size(), nullptr,
                 nullptr, nullptr, nullptr, true, true, &err);
  EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  out.resize(op - out.data());
  ucnv_close(f);
  ucnv_close(t);
  return out;
}

struct Sample {
  const char* name;  // ours
  const char* icu;   // ICU's converter
  const char* text;  // UTF-8
  const char* bad;   // bytes that are no text in the encoding, put in the middle; null when
                     // every byte is text
};

const Sample kSamples[] = {
    {"IBM277", "ibm-277_P100-1995", "Hello, \xc3\x98re \xc3\xa6\xc3\xb8\xc3\xa5 [1]\n", nullptr},
    {"IBM-930", "ibm-930_P120-1999",
     "ABC \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xef\xbd\xb6\xef\xbe\x80 xyz\n", "\x0e\xff\xff\x0f"},
    {"IBM-1390", "ibm-1390_P110-2003", "a\xe6\x97\xa5\xe6\x9c\xac b\n", "\x0e\xff\xff\x0f"},
    {"ISCII-DEV", "ISCII,version=0",
     "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 1\n", "\xff"},
    {"SCSU", "SCSU", "\xc3\x96l, \xe6\x97\xa5\xe6\x9c\xac, \xd0\x9f\xd1\x80\xd0\xb8 \xf0\x9f\x98\x80\n",
     "\x0c"},
    {"BOCU-1", "BOCU-1", "\xc3\x96l, \xe6\x97\xa5\xe6\x9c\xac, \xd0\x9f\xd1\x80\xd0\xb8 \xf0\x9f\x98\x80\n",
     "\x21\x01"},
    {"LMBCS-1", "LMBCS-1", "Gr\xc3\xbc\xc3\x9f" "e, \xd0\x9f\xd1\x80\xd0\xb8, \xe6\x97\xa5\xe6\x9c\xac\n",
     "\x10\x80"},
    {"GSM-03.38-2009", "gsm-03.38-2009", "Hello @ \xc2\xa3 \xe2\x82\xac {x}\n", "\x80"},
    {"IBM-37_P100-1995,SWAPLFNL", "ibm-37_P100-1995,swaplfnl", "a\nb\xc2\x85" "c\n", nullptr},
    // X11 compound text: our codec on ICU's tables; seven sets, ASCII between them.
    {"X11-COMPOUND-TEXT", "x11-compound-text",
     "Caf\xc3\xa9 \xce\xb1\xce\xb2\xce\xb3 \xd0\x9f\xd1\x80\xd0\xb8 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe4\xbb\xac\xe8\xaf\xb4 \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 z\xc3\xa9\x0a", "\x1b$)Z"},
};

TEST(IcuOnlyEncodings, AgreeWithIcuWhateverTheCutsAndRoom) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    ASSERT_STREQ(iconv_canonicalize(s.icu), s.name);
    const std::string text = s.text;
    const std::string bytes = icu_convert(s.icu, "UTF-8", text);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(icu_convert("UTF-8", s.icu, bytes), text);
    // Our BOCU-1 ends the output with its reset byte, and our SCSU with the return to the
    // initial windows (here window 7, which the emoji moved, and the selection of window 0),
    // so that a reader of more output after it starts where the encoder starts again.
    const std::string reset = std::string(s.name) == "BOCU-1" ? "\xff"
                              : std::string(s.name) == "SCSU" ? "\x1f\xa6\x10"
                                                              : "";
    const Result encoded{0, text.size(), bytes + reset}, decoded{0, bytes.size(), text};
    EXPECT_EQ(convert(s.name, "UTF-8", text, 0, 4096), encoded);
    EXPECT_EQ(convert("UTF-8", s.name, bytes, 0, 4096), decoded);
    for (size_t room = 1; room <= 3; ++room)
      for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE("room " + std::to_string(room) + ", cut " + std::to_string(cut));
        if (cut <= text.size()) {
          ASSERT_EQ(convert(s.name, "UTF-8", text, cut, room), encoded);
        }
        ASSERT_EQ(convert("UTF-8", s.name, bytes, cut, room), decoded);
      }
    // A bad sequence between two halves: it stops there, what came before is out, and the
    // same whatever the cuts and room.
    if (!s.bad) continue;
    const std::string half = icu_convert(s.icu, "UTF-8", "ab ");
    const std::string with_bad = half + s.bad + half;
    const Result whole = convert("UTF-8", s.name, with_bad, 0, 4096);
    EXPECT_EQ(whole.err, EILSEQ);
    // (BOCU-1 tells a bad trail byte only a few bytes on, as ICU reads it.)
    EXPECT_GE(whole.stop, half.size());
    EXPECT_EQ(whole.out.substr(0, 3), "ab ");
    for (size_t cut = 0; cut <= with_bad.size(); ++cut)
      EXPECT_EQ(convert("UTF-8", s.name, with_bad, cut, 1), whole) << "cut " << cut;
  }
}

// ICU's compound text encoder from a fresh converter (it keeps its set across
// ucnv_resetFromUnicode), stopping at what it cannot convert.
std::string icu_ctext(char16_t u) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open("x11-compound-text", &err);
  ucnv_setFallback(c, false);
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  char out[32];
  char* op = out;
  const UChar* ip = reinterpret_cast<const UChar*>(&u);
  ucnv_fromUnicode(c, &op, out + sizeof out, &ip, ip + 1, nullptr, true, &err);
  EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  ucnv_close(c);
  return std::string(out, op);
}

// Every scalar alone: our bytes are ICU's, then the return to the initial set; what ICU
// drops without a word (no bytes, or an escape sequence alone) is unmappable here; and our
// reading of ICU's bytes is ICU's.
TEST(IcuOnlyEncodings, CompoundTextIsIcusForEveryScalar) {
  size_t mapped = 0, dropped = 0;
  for (char32_t u = 0; u < 0x10000; ++u) {
    if (u >= 0xd800 && u < 0xe000) continue;
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(u));
    const std::u16string one(1, static_cast<char16_t>(u));
    const std::string utf8 = icu_convert("UTF-8", "UTF-16LE",
                       std::string(reinterpret_cast<const char*>(one.data()), 2));
    const std::string icu = icu_ctext(static_cast<char16_t>(u));
    const Result ours = convert("X11-COMPOUND-TEXT", "UTF-8", utf8, 0, 4096);
    // The escape sequence ICU writes first, if any: ESC, intermediates, a final byte.
    size_t esc = 0;
    if (!icu.empty() && icu[0] == 0x1b)
      while (esc < icu.size() && (esc == 0 || (icu[esc] >= 0x20 && icu[esc] <= 0x2f))) ++esc;
    if (esc) ++esc;
    if (icu.size() == esc) {
      ++dropped;
      ASSERT_EQ(ours, (Result{EILSEQ, 0, ""}));
      continue;
    }
    ++mapped;
    ASSERT_EQ(ours, (Result{0, utf8.size(), icu + (esc ? "\x1b-A" : "")}));
    ASSERT_EQ(convert("UTF-8", "X11-COMPOUND-TEXT", icu, 0, 4096),
              (Result{0, icu.size(), icu_convert("UTF-8", "x11-compound-text", icu)}));
  }
  // ICU 72 maps about twenty thousand; control codes are among those it drops.
  EXPECT_GT(mapped, 20000u);
  EXPECT_GT(dropped, 0u);
}

// Sets without all of ASCII: double-byte ones, EBCDIC Hebrew without small letters, and
// Apple's symbol fonts (Greek letters and dingbats where ASCII has its letters).
const std::set<std::string> kNoAscii = {"IBM-5478", "IBM-971", "IBM-16684", "IBM-803",
                                        "IBM-4899", "MACSYMBOL", "MACDINGBATS"};

struct Listing {
  std::vector<std::string> names;
};

TEST(IcuOnlyEncodings, EveryListedEncodingCarriesAsciiBothWays) {
  Listing l;
  versynlist(
      [](unsigned int, const char* const* names, void* data) {
        static_cast<Listing*>(data)->names.push_back(names[0]);
        return 0;
      },
      &l);
  const std::string text = "Hello, world 0123 (ok)\n";
  for (const std::string& name : l.names) {
    SCOPED_TRACE(name);
    const Result there = convert(name.c_str(), "UTF-8", text, text.size() / 2, 3);
    if (kNoAscii.count(name)) {
      EXPECT_EQ(there.err, EILSEQ);
      continue;
    }
    EXPECT_EQ(there.err, 0);
    const Result back = convert("UTF-8", name.c_str(), there.out, there.out.size() / 2, 3);
    EXPECT_EQ(back, (Result{0, there.out.size(), text}));
  }
}

// ICU's ISCII announces the script again after a line feed, before the next character: also
// when a call stops after the line feed for want of room, and a conversion that ends with one
// must leave nothing of that for the next conversion on the descriptor, which comes out as on
// a fresh one.
TEST(IcuOnlyEncodings, IsciiLineFeedAnnouncesTheScriptOnlyBeforeACharacter) {
  for (size_t room = 1; room <= 4; ++room)
    EXPECT_EQ(convert("ISCII-DEV", "UTF-8", "a\nb\n", 0, room),
              (Result{0, 4, "a\n\xef\x42" "b\n"}))
        << "room " << room;
  iconv_t cd = iconv_open("ISCII-DEV", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  auto once = [&](std::string in) {
    char out[32];
    char* ip = in.data();
    size_t il = in.size();
    char* op = out;
    size_t ol = sizeof out;
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), kFailed);
    EXPECT_NE(iconv(cd, nullptr, nullptr, &op, &ol), kFailed);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return std::string(out, op);
  };
  EXPECT_EQ(once("a\nb"), "a\n\xef\x42" "b");
  EXPECT_EQ(once("a\n"), "a\n");
  EXPECT_EQ(once("b"), "b");
  EXPECT_EQ(once("\n"), "\n");
  EXPECT_EQ(once("\n"), "\n");
  iconv_close(cd);
}

}  // namespace
