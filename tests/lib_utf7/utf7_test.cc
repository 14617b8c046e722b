// SPDX-License-Identifier: MIT
// UTF-7 and IMAP's modified UTF-7 (codecs/utf7.cc) against ICU's converters of those names,
// which they follow byte for byte: writing every scalar alone and between base64 runs, random
// text in random pieces and output room, and reading random bytes and damaged UTF-7 to the
// same characters and bad bytes. Python's utf_7 reads back what the UTF-7 encoder writes.
#include "codecs/utf7.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "registry.h"

namespace versyn {
namespace {

struct Form {
  const char* name;  // ours
  const char* icu;   // ICU's converter
  bool mail;         // UTF-7, not IMAP's
};
const Form kForms[] = {{"UTF-7", "UTF-7", true}, {"IMAP-MAILBOX-NAME", "IMAP-mailbox-name", false}};

struct Icu {
  explicit Icu(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    cnv = ucnv_open(name, &err);
    EXPECT_TRUE(U_SUCCESS(err)) << name;
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  }
  ~Icu() { ucnv_close(cnv); }
  UConverter* cnv;
};

std::u16string utf16(const std::u32string& t) {
  std::u16string u;
  for (char32_t c : t) {
    if (c >= 0x10000) {
      u += static_cast<char16_t>(0xD7C0 + (c >> 10));
      u += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      u += static_cast<char16_t>(c);
    }
  }
  return u;
}

// ICU's bytes for the whole text, flushed at its end.
std::string icu_write(UConverter* cnv, const std::u32string& text) {
  ucnv_resetFromUnicode(cnv);
  const std::u16string u = utf16(text);
  std::string out(8 * u.size() + 16, '\0');
  char* t = out.data();
  const UChar* s = reinterpret_cast<const UChar*>(u.data());
  UErrorCode err = U_ZERO_ERROR;
  ucnv_fromUnicode(cnv, &t, out.data() + out.size(), &s, s + u.size(), nullptr, true, &err);
  EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  out.resize(static_cast<size_t>(t - out.data()));
  return out;
}

// Our bytes for the whole text in one call and a finish.
std::string write(Encoder& enc, const std::u32string& text) {
  enc.reset();
  std::string out(8 * text.size() + 8, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const EncodeResult r = enc.encode(text.data(), text.size(), o, out.size());
  EXPECT_EQ(r.stop, Stop::InputEmpty);
  EXPECT_EQ(r.consumed, text.size());
  size_t closing = 0;
  EXPECT_TRUE(enc.finish(o + r.written, out.size() - r.written, &closing));
  out.resize(r.written + closing);
  return out;
}

// The same in pieces of random length into random room, a piece now and then encoded once
// between save() and restore() first; each scalar goes out whole or not at all.
std::string write_in_pieces(Encoder& enc, const std::u32string& text, std::mt19937& rng) {
  enc.reset();
  std::string out;
  size_t pos = 0;
  unsigned char buf[64];
  while (pos < text.size()) {
    const size_t n = std::min<size_t>(text.size() - pos, 1 + rng() % 9);
    const size_t cap = rng() % 3 ? rng() % 12 : sizeof buf;
    if (rng() % 4 == 0) {
      const CodecState before = enc.snapshot();
      enc.encode(text.data() + pos, n, buf, cap);
      enc.restore(before);
    }
    const EncodeResult r = enc.encode(text.data() + pos, n, buf, cap);
    if (r.stop == Stop::OutputFull) {
      EXPECT_LT(cap - r.written, 9u) << "room for the scalar";
    }
    if (r.stop == Stop::Unmappable || r.stop == Stop::Incomplete || r.stop == Stop::Malformed) {
      ADD_FAILURE() << "stop " << static_cast<int>(r.stop) << " at " << pos + r.consumed;
      return out;
    }
    out.append(reinterpret_cast<char*>(buf), r.written);
    pos += r.consumed;
  }
  size_t closing = 0;
  for (size_t cap = 0; !enc.finish(buf, cap, &closing); ++cap) EXPECT_LT(cap, 3u);
  out.append(reinterpret_cast<char*>(buf), closing);
  return out;
}

std::string hex(const std::string& s) {
  std::string h;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X", c);
    h += b;
  }
  return h;
}

// Random text in runs that UTF-7 writes directly, runs that go in base64, the shift bytes,
// the minus sign and base64 digits next to them.
std::u32string random_text(std::mt19937& rng, size_t runs) {
  static const char32_t kSpecial[] = U"+&-/,~\\A0z.\r\n\t ";
  std::u32string t;
  for (size_t r = 0; r < runs; ++r) {
    const unsigned kind = rng() % 6;
    // (Direct runs at times long enough for the decoder's blocks of 16.)
    const size_t len = kind == 0 && rng() % 3 == 0 ? 1 + rng() % 40 : 1 + rng() % 5;
    for (size_t i = 0; i < len; ++i) {
      char32_t c;
      switch (kind) {
        case 0:
          c = rng() % 0x80;
          break;
        case 1:
          c = kSpecial[rng() % (std::size(kSpecial) - 1)];
          break;
        case 2:
          c = 0x80 + rng() % 0x780;
          break;
        case 3:
          c = 0x10000 + rng() % 0x100000;
          break;
        case 4:
          c = 0xE000 + rng() % 0x2000;
          break;
        default:
          c = rng() % 0xD800;
          break;
      }
      t += c;
    }
  }
  return t;
}

TEST(Utf7Encoder, WritesEveryScalarAsIcuAloneAndAfterEachBase64Phase) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    Icu icu(f.icu);
    const Encoding* e = find_encoding(f.name);
    ASSERT_NE(e, nullptr);
    auto enc = e->make_encoder(*e);
    size_t differ = 0;
    for (char32_t c = 0; c < 0x110000 && differ < 5; ++c) {
      if (c == 0xD800) c = 0xE000;
      // Alone; after one, two and three base64 units (the bits a digit still holds differ),
      // before a base64 digit, which needs the minus sign, or a character that does not.
      const std::u32string texts[] = {
          std::u32string(1, c), {0xE9, c, 'A'}, {0xE9, 0xE9, c, '.'}, {0xE9, 0xE9, 0xE9, c, '-'}};
      for (const std::u32string& t : texts) {
        const std::string ours = write(*enc, t), theirs = icu_write(icu.cnv, t);
        if (ours != theirs) {
          ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << " in a text of "
                        << t.size() << ": ours " << hex(ours) << ", ICU's " << hex(theirs);
          ++differ;
        }
      }
    }
  }
}

TEST(Utf7Encoder, WritesRandomTextAsIcuInAnyPieces) {
  std::mt19937 rng(2152);
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    Icu icu(f.icu);
    const Encoding* e = find_encoding(f.name);
    auto enc = e->make_encoder(*e);
    for (int i = 0; i < 20000 && !HasFailure(); ++i) {
      const std::u32string t = random_text(rng, 1 + rng() % 8);
      const std::string theirs = icu_write(icu.cnv, t);
      EXPECT_EQ(hex(write(*enc, t)), hex(theirs));
      EXPECT_EQ(hex(write_in_pieces(*enc, t, rng)), hex(theirs));
    }
  }
}

TEST(Utf7Encoder, RefusesWhatIsNoScalar) {
  for (const Form& f : kForms) {
    const Encoding* e = find_encoding(f.name);
    auto enc = e->make_encoder(*e);
    for (char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
      const std::u32string t = {U'\u00E9', bad, 'a'};
      unsigned char buf[32];
      enc->reset();
      const EncodeResult r = enc->encode(t.data(), t.size(), buf, sizeof buf);
      EXPECT_EQ(r.stop, Stop::Unmappable) << f.name;
      EXPECT_EQ(r.consumed, 1u) << f.name;
      // The base64 run of the character before it is still open, and closes on "a".
      const EncodeResult after = enc->encode(t.data() + 2, 1, buf + r.written, 16);
      size_t closing = 0;
      ASSERT_TRUE(enc->finish(buf + r.written + after.written, 8, &closing));
      Icu icu(f.icu);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), r.written + after.written + closing),
                icu_write(icu.cnv, U"\u00E9a"))
          << f.name;
    }
  }
}

// What a reading gives: characters with the input offset just past each, bad bytes [at, end),
// and where it stops at the end of the input (inside a character when before the end).
struct Reading {
  std::vector<std::pair<char32_t, size_t>> chars;
  std::vector<std::pair<size_t, size_t>> bad;
  size_t stop = 0;
};

bool is_lead(char16_t u) { return (u & 0xFC00) == 0xD800; }
bool is_trail(char16_t u) { return (u & 0xFC00) == 0xDC00; }

// ICU's converter a byte at a time, read as our decoders read it: a character ends with the
// byte that gives it; a stop (bad bytes, the end inside a character) falls after the last
// character or after a shift byte or a minus sign that ICU took in whole, UTF-7's "+" only
// once the byte after it passed; bad bytes run from there through what ICU found bad, at
// least one byte; after them the converter starts again. A surrogate without its partner is
// bad from the stop through its own byte (or the unit's after a lone lead), and ICU is past it.
Reading icu_read(UConverter* cnv, bool mail, const std::string& in) {
  ucnv_resetToUnicode(cnv);
  Reading r;
  size_t quiet = 0, plus_at = 0;
  bool plus = false, pending = false;
  char16_t lead = 0;
  for (size_t p = 0; p < in.size();) {
    UChar units[8];
    UChar* t = units;
    const char* s = in.data() + p;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &t, units + 8, &s, in.data() + p + 1, nullptr, false, &err);
    if (U_FAILURE(err)) {
      const size_t end = std::max(static_cast<size_t>(s - in.data()), quiet + 1);
      r.bad.push_back({quiet, end});
      ucnv_resetToUnicode(cnv);
      lead = 0;
      plus = pending = false;
      quiet = p = end;
      continue;
    }
    if (plus) quiet = plus_at + 1;
    plus = false;
    UErrorCode e2 = U_ZERO_ERROR;
    pending = ucnv_toUCountPending(cnv, &e2) > 0;
    if (t == units && !lead && !pending) {
      if (mail && in[p] == '+') {
        plus = true;
        plus_at = p;
      } else {
        quiet = p + 1;
      }
    }
    for (UChar* u = units; u < t; ++u) {
      if (lead && is_trail(*u)) {
        r.chars.push_back({0x10000 + ((char32_t(lead) - 0xD800) << 10) + (*u - 0xDC00), p + 1});
        lead = 0;
      } else if (lead || is_trail(*u)) {
        r.bad.push_back({quiet, p + 1});
        lead = 0;
      } else if (is_lead(*u)) {
        lead = *u;
        continue;
      } else {
        r.chars.push_back({*u, p + 1});
      }
      quiet = p + 1;
    }
    ++p;
  }
  r.stop = (lead || plus || pending) && quiet < in.size() ? quiet : in.size();
  return r;
}

// Our decoder over the input, the bad bytes skipped: in one call per stop, or in pieces of
// random length with random room, a piece now and then decoded once between save() and
// restore() first.
Reading our_read(Decoder& dec, const std::string& in, std::mt19937* rng) {
  dec.reset();
  Reading r;
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  char32_t out[64];
  size_t ends[64];
  size_t pos = 0;
  for (int calls = 0; calls < 100000; ++calls) {
    const size_t piece = rng ? std::min(in.size() - pos, 1 + (*rng)() % 16) : in.size() - pos;
    const size_t cap = rng && (*rng)() % 2 ? (*rng)() % 5 : 64;
    if (rng && (*rng)() % 4 == 0) {
      const CodecState before = dec.snapshot();
      dec.decode(bytes + pos, piece, out, ends, cap);
      dec.restore(before);
    }
    const DecodeResult d = dec.decode(bytes + pos, piece, out, ends, cap);
    for (size_t i = 0; i < d.produced; ++i) r.chars.push_back({out[i], pos + ends[i]});
    pos += d.consumed;
    if (d.stop == Stop::Malformed) {
      EXPECT_GT(d.bad_len, 0u);
      r.bad.push_back({pos, pos + d.bad_len});
      pos += d.bad_len;
      dec.skip_malformed();
    } else if (d.stop == Stop::Incomplete && pos + (piece - d.consumed) == in.size()) {
      r.stop = pos;
      return r;
    }
    if (pos == in.size() && d.stop != Stop::Malformed && d.stop != Stop::OutputFull) {
      r.stop = pos;
      return r;
    }
    if (pos == in.size() && d.stop == Stop::Malformed) {
      r.stop = pos;
      return r;
    }
  }
  ADD_FAILURE() << "no progress at " << pos;
  return r;
}

std::string describe(const Reading& r) {
  std::string s;
  for (const auto& [c, end] : r.chars)
    s += "U+" + std::to_string(c) + "@" + std::to_string(end) + " ";
  for (const auto& [at, end] : r.bad)
    s += "bad[" + std::to_string(at) + "," + std::to_string(end) + ") ";
  return s + "stop " + std::to_string(r.stop);
}

void expect_same_reading(const Form& f, UConverter* cnv, Decoder& dec, const std::string& in,
                         std::mt19937& rng) {
  const std::string theirs = describe(icu_read(cnv, f.mail, in));
  EXPECT_EQ(describe(our_read(dec, in, nullptr)), theirs) << f.name << " " << hex(in);
  EXPECT_EQ(describe(our_read(dec, in, &rng)), theirs) << f.name << " " << hex(in);
}

TEST(Utf7Decoder, ReadsRandomBytesAsIcu) {
  static const char kBytes[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/,-&!. "
      "~\\\r\n\t\x01\x7f\x80\xff";
  std::mt19937 rng(3501);
  for (const Form& f : kForms) {
    Icu icu(f.icu);
    const Encoding* e = find_encoding(f.name);
    auto dec = e->make_decoder(*e);
    for (int i = 0; i < 40000 && !HasFailure(); ++i) {
      std::string in;
      // At times a long run of printable bytes first, with a shift byte or a bad one in it.
      if (rng() % 4 == 0)
        for (size_t n = 14 + rng() % 24; n > 0; --n)
          in += rng() % 24 ? static_cast<char>(0x20 + rng() % 0x5F)
                           : kBytes[rng() % (sizeof kBytes - 1)];
      for (size_t n = 1 + rng() % 24; n > 0; --n) {
        const unsigned k = rng() % 10;
        in += k < 6   ? kBytes[rng() % 64]
              : k < 8 ? "+-&,/"[rng() % 5]
                      : kBytes[rng() % (sizeof kBytes - 1)];
      }
      expect_same_reading(f, icu.cnv, *dec, in, rng);
    }
  }
}

TEST(Utf7Decoder, ReadsDamagedEncodingsAsIcu) {
  std::mt19937 rng(1642);
  for (const Form& f : kForms) {
    Icu icu(f.icu);
    const Encoding* e = find_encoding(f.name);
    auto dec = e->make_decoder(*e);
    for (int i = 0; i < 20000 && !HasFailure(); ++i) {
      const std::u32string text = random_text(rng, 1 + rng() % 6);
      const std::string good = icu_write(icu.cnv, text);
      // Whole, it reads as the text.
      const Reading whole = our_read(*dec, good, &rng);
      std::u32string back;
      for (const auto& ch : whole.chars) back += ch.first;
      EXPECT_TRUE(back == text && whole.bad.empty()) << f.name << " " << hex(good);
      // A byte changed, dropped or doubled, or the end cut.
      std::string bad = good;
      const size_t at = rng() % good.size();
      switch (rng() % 4) {
        case 0:
          bad[at] = "A+-&/,!\x80Q"[rng() % 9];
          break;
        case 1:
          bad.erase(at, 1);
          break;
        case 2:
          bad.insert(at, 1, bad[at]);
          break;
        default:
          bad.resize(at);
          break;
      }
      if (!bad.empty()) expect_same_reading(f, icu.cnv, *dec, bad, rng);
    }
  }
}

TEST(Utf7Decoder, StopsInsideACharacterAtItsStart) {
  // (input, the stop at its end, the characters before it)
  const struct {
    const char* name;
    const char* in;
    size_t stop, chars;
  } cases[] = {
      {"UTF-7", "a+", 1, 1},
      {"UTF-7", "a+AG", 2, 1},
      {"UTF-7", "a+2D3", 2, 1},
      {"UTF-7", "+AGE", 4, 1},
      {"UTF-7", "+AGEA", 4, 1},
      {"UTF-7", "+AAAAAAAA", 9, 3},
      {"IMAP-MAILBOX-NAME", "a&", 2, 1},
      {"IMAP-MAILBOX-NAME", "&AOk", 4, 1},
      {"IMAP-MAILBOX-NAME", "&AOkA", 4, 1},
  };
  for (const auto& c : cases) {
    const Encoding* e = find_encoding(c.name);
    auto dec = e->make_decoder(*e);
    const Reading r = our_read(*dec, c.in, nullptr);
    EXPECT_EQ(r.stop, c.stop) << c.name << " " << c.in;
    EXPECT_EQ(r.chars.size(), c.chars) << c.name << " " << c.in;
    EXPECT_TRUE(r.bad.empty()) << c.name << " " << c.in;
  }
}

// A lone lead surrogate before bad bytes is bad with them: its digits are not consumed for
// nothing.
TEST(Utf7Decoder, LoneLeadSurrogateGoesWithTheBadBytesAfterIt) {
  const Encoding* e = find_encoding("UTF-7");
  auto dec = e->make_decoder(*e);
  // "2D3" is U+D83D with bits left in "3"; "!" ends base64 there.
  const Reading r = our_read(*dec, "a+2D3!b", nullptr);
  EXPECT_EQ(describe(r), "U+97@1 U+33@6 U+98@7 bad[2,5) stop 7");
}

TEST(Utf7Encoder, PythonReadsWhatItWrites) {
  ASSERT_EQ(std::system("python3 -c '' 2>/dev/null"), 0) << "python3 is needed";
  const Encoding* e = find_encoding("UTF-7");
  auto enc = e->make_encoder(*e);
  std::mt19937 rng(7);
  std::vector<std::u32string> texts;
  // Every scalar, in runs of 61 with an ASCII character between runs, and random text.
  for (char32_t c = 0; c < 0x110000;) {
    std::u32string t;
    for (; t.size() < 61 && c < 0x110000; ++c)
      if (c < 0xD800 || c > 0xDFFF) t += c;
    t += static_cast<char32_t>(rng() % 0x80);
    texts.push_back(t);
  }
  for (int i = 0; i < 20000; ++i) texts.push_back(random_text(rng, 1 + rng() % 8));
  // A name of this process's own: test runs of other builds may share the folder.
  const std::string path =
      testing::TempDir() + "utf7_pyread." + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (const std::u32string& t : texts) {
    std::string be;
    for (char32_t c : t)
      for (int k = 3; k >= 0; --k) be += static_cast<char>(c >> (8 * k));
    std::fprintf(f, "%s %s\n", hex(write_in_pieces(*enc, t, rng)).c_str(), hex(be).c_str());
  }
  std::fclose(f);
  const std::string cmd =
      std::string("python3 ") + TEST_SOURCE_DIR + "/lib_utf7/pyread7.py " + path;
  FILE* q = popen(cmd.c_str(), "r");
  ASSERT_NE(q, nullptr);
  std::string said;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, q)) said += buf;
  EXPECT_EQ(pclose(q), 0);
  EXPECT_EQ(said, "read " + std::to_string(texts.size()) + "\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace versyn
