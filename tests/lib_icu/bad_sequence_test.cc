// SPDX-License-Identifier: MIT
// A bad sequence of a stateful ICU decoder is the bytes of one bad character or tag, however
// long a run of bytes that give no character (tags, window definitions, shift and escape
// sequences) comes before it or between a lead surrogate and what fails to pair with it; and
// SCSU's window definition with a reserved offset, which ICU takes in silently, is one. Both
// ways of the decoder (with ends, a byte per ICU call; without, in chunks) must say so.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../lib/codec.h"
#include "../../lib/registry.h"

namespace {

using versyn::DecodeResult;
using versyn::Decoder;
using versyn::Encoding;
using versyn::Stop;

// What a decoder made of a whole input: each scalar as "U+XXXX", each bad sequence as its
// offset and bytes, e.g. "bad@1[d8 00]", and how it ended.
std::string trace(const char* name, const std::string& in, bool with_ends) {
  const Encoding* e = versyn::find_encoding(name);
  if (!e || !e->icu_name) return std::string("no ICU entry for ") + name;
  std::unique_ptr<Decoder> d = e->make_decoder(*e);
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  std::vector<char32_t> out(in.size() + 16);
  std::vector<size_t> ends(out.size());
  std::string t;
  char buf[32];
  for (size_t pos = 0;;) {
    // (Without ends only where the decoder takes them: the others have one way.)
    const bool ends_wanted = with_ends || !d->offsets_on_request();
    const DecodeResult r = d->decode(p + pos, in.size() - pos, out.data(),
                                     ends_wanted ? ends.data() : nullptr, out.size());
    for (size_t i = 0; i < r.produced; ++i) {
      std::snprintf(buf, sizeof buf, "U+%04X ", static_cast<unsigned>(out[i]));
      t += buf;
    }
    pos += r.consumed;
    if (r.stop != Stop::Malformed) {
      std::snprintf(buf, sizeof buf, "stop %d at %zu", static_cast<int>(r.stop), pos);
      return t + buf;
    }
    std::snprintf(buf, sizeof buf, "bad@%zu[", pos);
    t += buf;
    for (size_t i = 0; i < r.bad_len; ++i) {
      std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", p[pos + i]);
      t += buf;
    }
    t += "] ";
    d->skip_malformed();
    pos += r.bad_len;
    if (r.bad_len == 0) return t + "no progress";
  }
}

std::string repeat(const std::string& s, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

// SCSU: SCU (0x0F) to Unicode mode, D8 00 a lead surrogate, UC0 (0xE0) back to single-byte
// mode, SC1 and SC2 (0x11, 0x12) window changes, 0x0C a reserved tag.
TEST(IcuBadSequences, ScsuLoneLeadSurrogateIsItsOwnTwoBytes) {
  const std::string tags = repeat("\x11\x12", 150);
  const size_t after = 4 + tags.size();  // where the byte after the tags is
  struct Case {
    std::string in, expected;
  };
  const Case cases[] = {
      {std::string("\x0F\xD8\x00\xE0", 4) + tags + "A",
       "bad@1[d8 00] U+0041 stop 0 at " + std::to_string(after + 1)},
      {std::string("\x0F\xD8\x00\xE0", 4) + tags + "\x0C" "A",
       "bad@1[d8 00] bad@" + std::to_string(after) + "[0c] U+0041 stop 0 at " +
           std::to_string(after + 2)},
      // Two lone leads in a row are two bad sequences; a pair after them is a character.
      {std::string("\x0F\xDB\xDB\xDB\xDB\xD8\x3D\xDE\x00\x00\x41", 11),
       "bad@1[db db] bad@3[db db] U+1F600 U+0041 stop 0 at 11"},
      // A trail without its lead.
      {std::string("\x0F\x00\x41\xDC\x00\x00\x42", 7), "U+0041 bad@3[dc 00] U+0042 stop 0 at 7"},
  };
  for (const Case& c : cases)
    for (bool with_ends : {true, false}) {
      SCOPED_TRACE(with_ends ? "with ends" : "in chunks");
      EXPECT_EQ(trace("SCSU", c.in, with_ends), c.expected);
    }
}

// Every stateful ICU decoder: a long run of sequences that give no character (some of which ICU
// may reject, each on its own), then each byte value, then a character; and the same after a
// lead surrogate, where the decoder has one. No bad sequence takes more than the bytes of one
// character or sequence, a lead surrogate without its trail is its own bytes, and both ways
// report the same.
TEST(IcuBadSequences, LongRunsOfSequencesWithoutCharactersStayOutOfBadSequences) {
  struct Case {
    const char* name;
    std::string header, lead, run;  // LEAD: bytes of a lone lead surrogate, if any
  };
  const Case cases[] = {
      {"SCSU", "", "", "\x11\x12"},
      {"SCSU", "\x0F", "", std::string("\xE0\x0F", 2)},
      {"SCSU", "", "\x0E\xD8\x01", "\x11\x12"},
      {"SCSU", "\x0F", std::string("\xD8\x00", 2), std::string("\xE0\x0F", 2)},
      {"BOCU-1", "", "", "\xFF"},
      {"BOCU-1", "", "\xFB\xC5\x11", "\xFF"},
      {"LMBCS-1", "", std::string("\x14\xD8\x00", 3), ""},
      {"IBM-930", "", "", "\x0E\x0F"},
      {"IBM-939", "", "", "\x0E\x0F"},
      {"ISO-2022-JP-2", "", "", "\x1B(B\x1B$B"},
      {"ISO-2022-CN", "", "", "\x1B$)A\x0E\x0F"},
      {"ISO-2022-CN-EXT", "", "", "\x1B$)A\x0E\x0F"},
      {"ISO-2022-KR", "\x1B$)C", "", "\x0E\x0F"},
      {"X11-COMPOUND-TEXT", "", "", "\x1B-A\x1B(B"},
      {"HZ", "", "", "~{~}"},
  };
  for (const Case& c : cases) {
    const Encoding* e = versyn::find_encoding(c.name);
    if (!e || !e->icu_name) continue;  // a native codec of its own
    const std::string run =
        c.header + c.lead + repeat(c.run, 200 / std::max<size_t>(1, c.run.size()));
    std::string lead_bad = "bad@" + std::to_string(c.header.size()) + "[";
    for (size_t i = 0; i < c.lead.size(); ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", static_cast<unsigned char>(c.lead[i]));
      lead_bad += hex;
    }
    lead_bad += "]";
    for (unsigned b = 0; b < 256; ++b) {
      const std::string in = run + std::string(1, static_cast<char>(b)) + "AB";
      SCOPED_TRACE(std::string(c.name) + " byte " + std::to_string(b));
      const std::string exact = trace(c.name, in, true);
      EXPECT_EQ(trace(c.name, in, false), exact);
      // (Unless the byte and what follows are its trail: then a character beyond the BMP; or
      // they are a sequence that gives nothing, and the lead waits for its trail at the end.)
      const bool paired = exact.compare(0, 2, "U+") == 0 && exact.find(' ') > 6;
      const bool waits = exact == "stop 2 at " + std::to_string(c.header.size());
      if (!c.lead.empty() && !paired && !waits)
        EXPECT_EQ(exact.substr(0, lead_bad.size()), lead_bad);
      for (size_t at = exact.find("bad@"); at != std::string::npos;
           at = exact.find("bad@", at + 1)) {
        const size_t bytes = (exact.find(']', at) - exact.find('[', at)) / 3;
        EXPECT_LE(bytes, 8u) << exact;
      }
    }
  }
}

// What ICU's converter NAME reads IN as, in the notation of trace(), when it reports no error.
std::string icu_trace(const char* name, const std::string& in) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  std::u16string u(in.size() * 2 + 4, u'\0');
  const int32_t n = ucnv_toUChars(cnv, u.data(), static_cast<int32_t>(u.size()), in.data(),
                                  static_cast<int32_t>(in.size()), &err);
  ucnv_close(cnv);
  if (U_FAILURE(err)) return std::string("ICU fails: ") + u_errorName(err);
  std::string t;
  char buf[16];
  for (int32_t i = 0; i < n; ++i) {
    char32_t c = u[i];
    if ((c & 0xFC00) == 0xD800 && i + 1 < n && (u[i + 1] & 0xFC00) == 0xDC00)
      c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
    std::snprintf(buf, sizeof buf, "U+%04X ", static_cast<unsigned>(c));
    t += buf;
  }
  return t + "stop 0 at " + std::to_string(in.size());
}

// SCSU's window definitions, SD0 to SD7 in single-byte mode and UD0 to UD7 in Unicode mode
// (after SCU, 0x0F), with every offset byte, then characters of the window. A reserved offset
// (0x00, 0xA8 to 0xF8) makes the tag and the offset a bad sequence, and what follows reads as
// ICU reads the text without them; any other offset reads as ICU reads it.
TEST(IcuBadSequences, ScsuWindowDefinitionWithReservedOffsetIsBad) {
  for (const bool unicode : {false, true})
    for (unsigned window = 0; window < 8; ++window)
      for (unsigned b = 0; b < 256; ++b) {
        const std::string head = unicode ? "\x0F" : "a";
        const char tag = static_cast<char>((unicode ? 0xE8 : 0x18) + window);
        const std::string after = "A\x80\xFF" "A";  // an even count: units in Unicode mode
        const std::string in = head + tag + static_cast<char>(b) + after;
        const bool reserved = b == 0 || (b >= 0xA8 && b <= 0xF8);
        SCOPED_TRACE((unicode ? "UD" : "SD") + std::to_string(window) + " " + std::to_string(b));
        std::string expected = icu_trace("SCSU", in);
        if (reserved) {
          char bad[32];
          std::snprintf(bad, sizeof bad, "bad@%zu[%02x %02x] ", head.size(),
                        static_cast<unsigned char>(tag), b);
          // (ICU's reading of what follows, from the state before the tag, after the head's.)
          const std::string rest = icu_trace("SCSU", head + after);
          const std::string first = icu_trace("SCSU", head);
          expected = first.substr(0, first.find("stop")) + bad +
                     rest.substr(first.find("stop"));
          expected = expected.substr(0, expected.rfind("at ")) + "at " +
                     std::to_string(in.size());
        }
        for (bool with_ends : {true, false}) {
          SCOPED_TRACE(with_ends ? "with ends" : "in chunks");
          EXPECT_EQ(trace("SCSU", in, with_ends), expected);
        }
      }
}

// In a long text the chunks stop before the tag, and the exact way finds it there; the text
// after it reads on in chunks.
TEST(IcuBadSequences, ScsuReservedWindowOffsetInALongText) {
  const std::string before = repeat("ab\x80", 1500), after = repeat("cd\xC0", 1500);
  const std::string in = before + "\x19\xA8" + after;
  std::string expected;
  for (size_t i = 0; i < 1500; ++i) expected += "U+0061 U+0062 U+0080 ";
  expected += "bad@" + std::to_string(before.size()) + "[19 a8] ";
  for (size_t i = 0; i < 1500; ++i) expected += "U+0063 U+0064 U+00C0 ";
  expected += "stop 0 at " + std::to_string(in.size());
  EXPECT_EQ(trace("SCSU", in, true), expected);
  EXPECT_EQ(trace("SCSU", in, false), expected);
}

// Random SCSU of every kind of tag in both modes, now and then a window definition with a
// reserved offset, read with ends (the reader a byte at a time) and in chunks (the reader a
// block at a time): both ways must find the same characters and bad sequences.
TEST(IcuBadSequences, ScsuRandomTagsReadAlikeBothWays) {
  std::mt19937 rng(2027);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  for (int trial = 0; trial < 150; ++trial) {
    std::string in;
    bool unicode = false;
    while (in.size() < 1500) {
      auto put = [&](unsigned b) { in += static_cast<char>(b); };
      const bool reserved = pick(60) == 0;
      const unsigned offset = reserved ? (pick(2) ? 0 : 0xA8 + pick(0x51)) : 1 + pick(0xA7);
      if (!unicode) {
        switch (pick(12)) {
          case 0: put(0x01 + pick(8)), put(pick(256)); break;              // SQn
          case 1: put(0x0B), put(pick(256)), put(pick(256)); break;        // SDX
          case 2: put(0x0E), put(0x20 + pick(0xC0)), put(pick(256)); break;  // SQU
          case 3: put(0x0F), unicode = true; break;                        // SCU
          case 4: put(0x10 + pick(8)); break;                              // SCn
          case 5: put(0x18 + pick(8)), put(offset); break;                 // SDn
          case 6: put("\x00\x09\x0A\x0C\x0D"[pick(5)]); break;            // the text's controls
          default:
            for (unsigned k = pick(20); k > 0; --k) put(0x20 + pick(0xE0));
        }
      } else {
        switch (pick(8)) {
          case 0: put(0xE0 + pick(8)), unicode = false; break;                  // UCn
          case 1: put(0xE8 + pick(8)), put(offset), unicode = false; break;     // UDn
          case 2: put(0xF0), put(0x20 + pick(0xC0)), put(pick(256)); break;     // UQU
          case 3: put(0xF1), put(pick(256)), put(pick(256)), unicode = false; break;  // UDX
          default:
            for (unsigned k = pick(10); k > 0; --k) {
              unsigned hi = pick(0xE0);
              if (hi >= 0xD8 && hi < 0xE0) hi -= 0x28;  // no surrogates
              put(hi), put(pick(256));
            }
        }
      }
    }
    SCOPED_TRACE("trial " + std::to_string(trial));
    EXPECT_EQ(trace("SCSU", in, false), trace("SCSU", in, true));
  }
}

}  // namespace
