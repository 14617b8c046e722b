// SPDX-License-Identifier: MIT
// The native ISCII codecs against ICU's converters of the same scripts: what they read from
// every byte and every pair and triple of the bytes that matter (ATR and the script codes, EXT,
// INV, halant, nukta, danda, line ends, ASCII, letters, bytes no script has) and from random
// strings, stopping and going on at the same failures; what they write for every scalar of each
// script's block and for random mixes. Then what ICU's reading depends on and ours must not: the
// room for output, and where the input is cut into calls.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "iconv.h"
#include "registry.h"

namespace {

constexpr const char* kNames[9] = {"ISCII-DEV", "ISCII-BNG", "ISCII-GUR", "ISCII-GUJ", "ISCII-ORI",
                                   "ISCII-TML", "ISCII-TLG", "ISCII-KND", "ISCII-MLM"};
// A failure in a reading: the input offset just past the bytes that failed.
constexpr char32_t kFailedAt = 0x40000000;

UConverter* open_icu(int version) {
  const std::string name = "ISCII,version=" + std::to_string(version);
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name.c_str(), &err);
  EXPECT_TRUE(U_SUCCESS(err)) << name;
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  return cnv;
}

// ICU's reading of BYTES and a space after them (which pairs with nothing and makes ICU give
// out the character it holds), going on after each failure; the space is taken off again.
// After an EXT and a byte that does not complete it ICU still reads the next byte as EXT's, and
// fails it too: ours take the two bytes as one failure and read on afresh, as ICU does after a
// byte that ends EXT (a space, fed to it alone there).
std::u32string icu_read(int version, const std::string& bytes) {
  UConverter* cnv = open_icu(version);
  const std::string in = bytes + " ";
  const char* s = in.data();
  const char* const end = s + in.size();
  std::u32string r;
  for (;;) {
    UChar buf[1024];
    UChar* t = buf;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &t, buf + 1024, &s, end, nullptr, true, &err);
    for (UChar* p = buf; p < t; ++p) r += static_cast<char32_t>(*p);
    if (U_SUCCESS(err)) break;
    const size_t at = static_cast<size_t>(s - in.data());
    r += kFailedAt + static_cast<char32_t>(at);
    if (s == end) break;
    // Still in EXT when a space fails there too.
    UErrorCode cerr = U_ZERO_ERROR;
    UConverter* probe = ucnv_clone(cnv, &cerr);
    const char space = ' ';
    const char* sp = &space;
    t = buf;
    ucnv_toUnicode(probe, &t, buf + 1024, &sp, sp + 1, nullptr, false, &cerr);
    if (U_FAILURE(cerr) && t == buf) {
      ucnv_close(cnv);
      cnv = probe;
    } else {
      ucnv_close(probe);
    }
  }
  ucnv_close(cnv);
  if (!r.empty() && r.back() == U' ') r.pop_back();
  return r;
}

// Ours, in one call each time, going on after each failure. *INCOMPLETE is where an unfinished
// sequence at the end starts, or npos.
std::u32string our_read(int version, const std::string& bytes, size_t* incomplete) {
  const versyn::Encoding* e = versyn::find_encoding(kNames[version]);
  std::unique_ptr<versyn::Decoder> d = e->make_decoder(*e);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::u32string r;
  size_t pos = 0;
  *incomplete = std::string::npos;
  std::vector<char32_t> out(bytes.size() * 3 + 3);
  std::vector<size_t> ends(out.size());
  for (;;) {
    const versyn::DecodeResult res =
        d->decode(in + pos, bytes.size() - pos, out.data(), ends.data(), out.size());
    r.append(out.data(), res.produced);
    pos += res.consumed;
    if (res.stop == versyn::Stop::Malformed) {
      pos += res.bad_len;
      r += kFailedAt + static_cast<char32_t>(pos);
      d->skip_malformed();
      continue;
    }
    if (res.stop == versyn::Stop::Incomplete) *incomplete = pos;
    break;
  }
  return r;
}

std::string hex(const std::string& s) {
  std::string r;
  char b[4];
  for (unsigned char c : s) {
    snprintf(b, sizeof b, "%02X ", c);
    r += b;
  }
  return r;
}

// Ours agree with ICU on BYTES, but where ours differ by choice: an ATR or EXT with a byte
// that does not complete it fails as both bytes (ICU: the second alone, the first dropped), and
// an unfinished ATR, EXT or INV at the end is incomplete (ICU: dropped, or INV as U+200D).
void expect_reads_as_icu(int version, const std::string& bytes) {
  size_t incomplete;
  const std::u32string ours = our_read(version, bytes, &incomplete);
  std::u32string want;
  if (incomplete != std::string::npos) {
    ASSERT_EQ(incomplete + 1, bytes.size()) << hex(bytes);
    const unsigned char last = bytes.back();
    ASSERT_TRUE(last == 0xEF || last == 0xF0 || last == 0xD9) << hex(bytes);
    want = icu_read(version, bytes.substr(0, incomplete));
  } else {
    want = icu_read(version, bytes);
  }
  EXPECT_EQ(ours, want) << kNames[version] << ": " << hex(bytes);
}

// The bytes that shift, pair or fail, and a few of each other kind.
const std::string kAlphabet =
    "\xEF\x40\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x41\x21"  // ATR, script codes, others
    "\xF0\xBF\xB8\xD9\xE8\xE9\xEA\xE0\xA2\xA4\xA6\xA1\xDB\xDF"   // EXT and its codes, INV, ...
    "\xB3\xB4\xBF\xC0\xC9\xD8\xDA\xA0\x0A\x0D a\x01\x85\xEB\xFF\xC7\xCE\xD3";

TEST(IsciiNative, ReadsEveryByteAndPairAndTripleAsIcu) {
  for (int v = 0; v < 9; ++v) {
    for (int b = 0; b < 256; ++b) {
      expect_reads_as_icu(v, std::string(1, static_cast<char>(b)));
      for (int c = 0; c < 256; ++c)
        expect_reads_as_icu(v, std::string{static_cast<char>(b), static_cast<char>(c)});
    }
    for (char a : kAlphabet)
      for (char b : kAlphabet)
        for (char c : kAlphabet) expect_reads_as_icu(v, std::string{a, b, c});
    if (HasFailure()) return;
  }
}

// Every script announced once: what follows ATR, the script code and two bytes.
TEST(IsciiNative, ReadsEveryPairInEveryAnnouncedScriptAsIcu) {
  for (int v = 0; v < 9; v += 8)
    for (int script = 0x40; script <= 0x4B; ++script)
      for (int b = 0x80; b < 256; ++b)
        for (int c = 0x80; c < 256; ++c) {
          expect_reads_as_icu(v, std::string{'\xEF', static_cast<char>(script),
                                             static_cast<char>(b), static_cast<char>(c)});
          if (HasFailure()) return;
        }
}

std::string random_bytes(std::mt19937& rng, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i)
    s += rng() % 4 ? kAlphabet[rng() % kAlphabet.size()] : static_cast<char>(rng() % 256);
  return s;
}

TEST(IsciiNative, ReadsRandomStringsAsIcu) {
  std::mt19937 rng(13194);
  for (int v = 0; v < 9; ++v)
    for (int k = 0; k < 3000; ++k) {
      expect_reads_as_icu(v, random_bytes(rng, 1 + rng() % 24));
      if (HasFailure()) return;
    }
}

// ICU's bytes for TEXT, from a fresh converter; false where it fails or writes nothing but
// announcements for a scalar (which ours refuse). With a line feed at the end, the script ICU
// announces after it goes: ours write that announcement only before what follows.
bool icu_write(int version, const std::u32string& text, std::string* bytes) {
  UConverter* cnv = open_icu(version);
  std::u16string u(text.begin(), text.end());
  char buf[4096];
  bytes->clear();
  bool ok = true;
  for (size_t i = 0; i < u.size() && ok; ++i) {
    char* t = buf;
    const UChar* s = reinterpret_cast<const UChar*>(u.data()) + i;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv, &t, buf + sizeof buf, &s, s + 1, nullptr, i + 1 == u.size(), &err);
    size_t k = 0;
    const size_t n = static_cast<size_t>(t - buf);
    while (k + 2 <= n && buf[k] == '\xEF') k += 2;
    if (U_FAILURE(err) || (k == n && u[i] >= 0x80)) ok = false;
    else bytes->append(buf, n);
  }
  ucnv_close(cnv);
  if (ok && !text.empty() && text.back() == U'\n' && bytes->size() >= 2 &&
      (*bytes)[bytes->size() - 2] == '\xEF')
    bytes->resize(bytes->size() - 2);
  return ok;
}

// Ours: true with *BYTES when all of TEXT is written.
bool our_write(int version, const std::u32string& text, std::string* bytes) {
  const versyn::Encoding* e = versyn::find_encoding(kNames[version]);
  std::unique_ptr<versyn::Encoder> enc = e->make_encoder(*e);
  std::vector<unsigned char> out(text.size() * 6 + 8);
  const versyn::EncodeResult r = enc->encode(text.data(), text.size(), out.data(), out.size());
  size_t fin = 0;
  EXPECT_TRUE(enc->finish(out.data() + r.written, out.size() - r.written, &fin));
  bytes->assign(out.begin(), out.begin() + r.written + fin);
  return r.stop == versyn::Stop::InputEmpty;
}

// Scalars that ICU's converter writes otherwise than alone here (tested in iscii_scsu_test):
// the dandas, which it has in Devanagari only, and the joiners, which only follow a halant.
bool written_in_context(char32_t c) {
  return c == 0x0964 || c == 0x0965 || c == 0x200C || c == 0x200D || c == U'\r';
}

TEST(IsciiNative, WritesEveryScalarOfEachScriptAsIcu) {
  for (int v = 0; v < 9; ++v)
    for (char32_t c = 0; c < 0x0D80; ++c) {
      if (written_in_context(c) || (c >= 0x100 && c < 0x900)) continue;
      const std::u32string text{c};
      std::string want, got;
      const bool icu_ok = icu_write(v, text, &want);
      const bool ok = our_write(v, text, &got);
      EXPECT_EQ(ok, icu_ok) << kNames[v] << " U+" << std::hex << static_cast<uint32_t>(c);
      if (ok && icu_ok) {
        EXPECT_EQ(hex(got), hex(want)) << kNames[v] << " U+" << std::hex
                                       << static_cast<uint32_t>(c);
      }
    }
}

// Scalars ICU writes, from the blocks of two scripts and ASCII with line feeds.
std::u32string random_text(std::mt19937& rng, int v, size_t n) {
  std::u32string s;
  const char32_t blocks[2] = {static_cast<char32_t>(0x0900 + 0x80 * v),
                              static_cast<char32_t>(0x0900 + 0x80 * (rng() % 9))};
  while (s.size() < n) {
    const unsigned pick = rng() % 8;
    char32_t c = pick == 0 ? U'\n' : pick == 1 ? U'a' + rng() % 26 : blocks[pick % 2] + rng() % 0x80;
    std::string b;
    if (written_in_context(c) || !icu_write(v, std::u32string{c}, &b)) continue;
    s += c;
  }
  return s;
}

TEST(IsciiNative, WritesRandomMixesAsIcuAndReadsThemBack) {
  std::mt19937 rng(1991);
  for (int v = 0; v < 9; ++v)
    for (int k = 0; k < 300; ++k) {
      const std::u32string text = random_text(rng, v, 1 + rng() % 16);
      std::string want, got;
      ASSERT_TRUE(icu_write(v, text, &want));
      if (!our_write(v, text, &got)) {
        // Refused: only what ICU writes as bytes that read as another character with the
        // byte before: a halant or nukta after a halant (U+200C, U+200D after it), a danda
        // after a danda (a double danda), Devanagari's vowel sign E after A (its short A).
        const versyn::Encoding* e = versyn::find_encoding(kNames[v]);
        std::unique_ptr<versyn::Encoder> enc = e->make_encoder(*e);
        std::vector<unsigned char> out(text.size() * 6 + 8);
        const size_t at = enc->encode(text.data(), text.size(), out.data(), out.size()).consumed;
        ASSERT_GT(at, 0u) << kNames[v];
        const char32_t a = text[at - 1], b = text[at];
        const bool after_halant = (a & 0x7F) == 0x4D && ((b & 0x7F) == 0x4D || (b & 0x7F) == 0x3C);
        const bool dandas = (a == 0x0964 || a == 0x0965) && (b == 0x0964 || b == 0x0965);
        const bool short_a = a == 0x0905 && b == 0x0946;
        ASSERT_TRUE(after_halant || dandas || short_a)
            << kNames[v] << " at " << at << std::hex << ": U+" << uint32_t{a} << " U+" << uint32_t{b};
        continue;
      }
      ASSERT_EQ(hex(got), hex(want)) << kNames[v];
      // Read back by ours and by ICU: the same text.
      size_t incomplete;
      EXPECT_EQ(our_read(v, got, &incomplete), icu_read(v, got)) << hex(got);
    }
}

// Text whose bytes read as itself: the scalars of one script that pair with nothing (no nukta,
// no halant, no danda, no Gurmukhi bindi, no vowel sign E after the letter A), and ASCII.
TEST(IsciiNative, ReadsBackWhatItWrites) {
  std::mt19937 rng(42);
  for (int v = 0; v < 9; ++v)
    for (int k = 0; k < 300; ++k) {
      std::u32string text;
      while (text.size() < 20) {
        const char32_t base = 0x0900 + 0x80 * (rng() % 9);
        const char32_t c = rng() % 5 ? base + rng() % 0x80 : U' ' + rng() % 95;
        const unsigned off = c & 0x7F;
        if (c >= 0x900 && (off == 0x3C || off == 0x4D || off == 0x64 || off == 0x65 ||
                           off == 0x02 || off == 0x46 || off == 0x70 || off == 0x71))
          continue;
        std::string b;
        if (!our_write(v, std::u32string{c}, &b)) continue;
        text += c;
      }
      std::string bytes;
      ASSERT_TRUE(our_write(v, text, &bytes));
      size_t incomplete;
      const std::u32string back = our_read(v, bytes, &incomplete);
      EXPECT_EQ(back == text, true) << kNames[v] << ": " << hex(bytes);
    }
}

// ICU writes a halant or nukta after a halant as the halant's second byte, which reads as
// U+200C or U+200D: ours refuse them there, and write them elsewhere.
TEST(IsciiNative, RefusesWhatWouldReadAsAJoiner) {
  struct Case {
    std::u32string text;
    size_t written;  // scalars written before the refused one, or all
  };
  const Case cases[] = {
      {U"\u0915\u094D\u094D", 2},
      {U"\u0915\u094D\u093C", 2},
      {U"\u0C15\u0C4D\u0C4D", 2},
      {U"\u0915\u094D\u200C\u094D", 4},  // explicit halant, then a halant of its own
      {U"\u0915\u094D a\u094D", 5},
      {U"\u0915\u094D\u200D\u094D", 4},
  };
  for (const Case& c : cases) {
    const versyn::Encoding* e = versyn::find_encoding("ISCII-DEV");
    std::unique_ptr<versyn::Encoder> enc = e->make_encoder(*e);
    std::vector<unsigned char> out(64);
    const versyn::EncodeResult r = enc->encode(c.text.data(), c.text.size(), out.data(), out.size());
    EXPECT_EQ(r.consumed, c.written) << c.written;
    EXPECT_EQ(r.stop, r.consumed == c.text.size() ? versyn::Stop::InputEmpty
                                                   : versyn::Stop::Unmappable);
    if (r.consumed == c.text.size()) {
      size_t incomplete;
      std::string bytes(out.begin(), out.begin() + r.written);
      EXPECT_EQ(our_read(0, bytes, &incomplete), c.text) << hex(bytes);
    }
  }
}

// IN read through the library, the input cut at CUT (carried over on EINVAL) and ROOM bytes of
// UTF-32 output per call; failures are skipped with discarding on, so the reading goes on.
std::u32string read_in_pieces(const char* from, const std::string& in, size_t cut, size_t room) {
  iconv_t cd = iconv_open("UTF-32LE", from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int one = 1;
  versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &one);
  std::string out;
  std::vector<char> buf(room * 4);
  size_t pos = 0;
  for (size_t end : {cut, in.size()}) {
    for (;;) {
      char* ip = const_cast<char*>(in.data()) + pos;
      size_t il = end - pos;
      char* op = buf.data();
      size_t ol = buf.size();
      errno = 0;
      const size_t n = iconv(cd, &ip, &il, &op, &ol);
      const int e = errno;
      out.append(buf.data(), op);
      pos = ip - in.data();
      if (n != static_cast<size_t>(-1) || e == EINVAL) break;
      if (e == EILSEQ) continue;  // (discarding: not reached)
      if (op == buf.data()) buf.resize(buf.size() * 2);
    }
  }
  iconv_close(cd);
  std::u32string r;
  for (size_t i = 0; i + 4 <= out.size(); i += 4)
    r += static_cast<char32_t>(static_cast<unsigned char>(out[i]) |
                               static_cast<unsigned char>(out[i + 1]) << 8 |
                               static_cast<unsigned char>(out[i + 2]) << 16);
  return r + (pos < in.size() ? U"\uFFFF" : U"");
}

// Where the input is cut between two bytes that read as one character (a letter and its nukta,
// two dandas, Devanagari's A and vowel sign E, a Gurmukhi consonant, halant and the same
// consonant), the first has gone out alone and the second reads on its own: the one case where
// the cut shows.
bool cut_splits_a_pair(const std::string& in, size_t cut) {
  if (cut == 0 || cut >= in.size()) return false;
  const unsigned char a = in[cut - 1], b = in[cut];
  if (b == 0xE9 && a != 0xE8) return true;
  if ((a == 0xEA && b == 0xEA) || (a == 0xA4 && b == 0xE0)) return true;
  if (b == 0xE8 && cut + 1 < in.size() && in[cut + 1] == in[cut - 1]) return true;
  return a == 0xE8 && cut >= 2 && in[cut - 2] == in[cut];
}

TEST(IsciiNative, ReadsAlikeInAnyRoomAndAtEveryCut) {
  std::mt19937 rng(7);
  for (int v = 0; v < 9; ++v)
    for (int k = 0; k < 120; ++k) {
      const std::string in = random_bytes(rng, 1 + rng() % 14);
      const std::u32string whole = read_in_pieces(kNames[v], in, in.size(), 4096);
      for (size_t room = 1; room <= 3; ++room) {
        ASSERT_EQ(read_in_pieces(kNames[v], in, in.size(), room), whole)
            << kNames[v] << " room " << room << ": " << hex(in);
        for (size_t cut = 0; cut <= in.size(); ++cut) {
          if (cut_splits_a_pair(in, cut)) continue;
          ASSERT_EQ(read_in_pieces(kNames[v], in, cut, room), whole)
              << kNames[v] << " room " << room << " cut " << cut << ": " << hex(in);
        }
      }
    }
}

// Gurmukhi's rra with a nukta reads as three characters from one code: in any output room
// they come out whole (E2BIG while they do not fit, never EINVAL), into any target.
TEST(IsciiNative, ThreeCharactersOfOneCodeInEveryRoom) {
  const std::string in = "A\xC0\xE9" "B\xC0\xE9";
  for (const char* to : {"UTF-8", "UTF-16LE", "UTF-32LE", "UCS-2BE"}) {
    iconv_t whole_cd = iconv_open(to, "ISCII-GUR");
    ASSERT_NE(whole_cd, reinterpret_cast<iconv_t>(-1));
    std::string whole(256, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = whole.data();
    size_t ol = whole.size();
    ASSERT_EQ(iconv(whole_cd, &ip, &il, &op, &ol), 0u) << to;
    whole.resize(whole.size() - ol);
    iconv_close(whole_cd);
    for (size_t room = 1; room <= 16; ++room) {
      SCOPED_TRACE(std::string(to) + " room " + std::to_string(room));
      iconv_t cd = iconv_open(to, "ISCII-GUR");
      std::string out;
      std::vector<char> buf(room);
      ip = const_cast<char*>(in.data());
      il = in.size();
      for (int calls = 0; il > 0 && calls < 100; ++calls) {
        op = buf.data();
        ol = buf.size();
        errno = 0;
        const size_t n = iconv(cd, &ip, &il, &op, &ol);
        const int e = errno;
        out.append(buf.data(), op);
        if (n != static_cast<size_t>(-1)) break;
        ASSERT_EQ(e, E2BIG);
        if (op == buf.data()) buf.resize(buf.size() * 2);
      }
      EXPECT_EQ(il, 0u);
      EXPECT_EQ(out, whole);
      iconv_close(cd);
    }
  }
}

// What the fuzzer found at cuts, and pairs whose second byte reads from the state.
TEST(IsciiNative, HalantNuktaInvAtCuts) {
  struct Case {
    const char* what;
    int version;
    std::string in;
    std::u32string want;
  };
  const Case cases[] = {
      {"explicit halant", 0, "\xE8\xE8", U"\u094D\u200C"},
      {"soft halant", 0, "\xE8\xE9", U"\u094D\u200D"},
      {"three halants", 0, "\xE8\xE8\xE8", U"\u094D\u200C\u094D"},
      {"INV before a halant", 0, "\xD9\xE8", U" \u094D"},
      {"INV after INV", 0, "\xD9\xD9\x41", U"\u200D\u200DA"},
      {"EXT with a bad byte", 0, std::string("\xF0\x00" "a", 3), U"a"},
      {"ATR with a bad byte", 0, "\xEF\x01" "a", U"a"},
      {"ATR and a script", 0, "\xEF\x45\xB3", U"\u0C15"},
      {"Gurmukhi bindi after a consonant", 2, "\xB3\xA2", U"\u0A15\u0A70"},
      {"Gurmukhi bindi after INV", 2, "\xB3\xD9\xA2", U"\u0A15\u200D\u0A02"},
      {"NUL before a halant", 0, std::string("\0\xE8", 2), std::u32string(U"\0\u094D", 2)},
  };
  for (const Case& c : cases)
    for (size_t room = 1; room <= 3; ++room)
      for (size_t cut = 0; cut <= c.in.size(); ++cut)
        EXPECT_EQ(read_in_pieces(kNames[c.version], c.in, cut, room), c.want)
            << c.what << ", room " << room << ", cut " << cut;
}

}  // namespace
