// SPDX-License-Identifier: MIT
// Every code of every encoding: no two codes of an encoding's own set read as the same text,
// and every code goes to Unicode and back to the same bytes, unless it is listed below with
// its reason. The codes come from the encoding itself: its bytes, explored one byte at a time
// (stateless tables), its sets after each designation (the stateful encodings of our own), or
// the characters ICU's converter lists as converting both ways (the encodings ICU converts,
// and the Unicode forms, over every scalar).
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../fuzz/readback_property.h"
#include "codecs/unicode.h"
#include "registry.h"

namespace versyn {
namespace {

// What a listed code is.
enum Kind {
  // Another code of the encoding reads as the same text and is the one written for it.
  kDuplicate,
  // Read one way only: the encoder never writes this code (it refuses the text, writes it one
  // way to a code that reads as another character, or to another code of another set).
  kReadOnly,
};

// Codes are their bytes read as one big-endian number (after the set's designation, for the
// stateful encodings); on the side of characters (ICU's lists, every scalar), the character.
// FIRST and LAST are corners: an entry has the codes whose last byte is between theirs and
// whose bytes before it are too (0x8140..0xA0FE: leads 0x81 to 0xA0, trails 0x40 to 0xFE).
// An encoding name ending in '*' stands for every name it starts.
struct Listed {
  const char* encoding;
  const char* set;  // the designation (stateful encodings), else ""
  uint32_t first, last;
  Kind kind;
  const char* reason;
};

bool names(const char* pattern, const std::string& name) {
  const std::string p = pattern;
  if (!p.empty() && p.back() == '*') return name.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
  return p == name;
}

const Listed kListed[] = {
    // --- Single-byte tables.
    {"MACARABIC", "", 0xA0, 0xFD, kDuplicate, "Apple's right-to-left forms of ASCII's space and "
                                              "punctuation read as ASCII's characters, which ASCII writes"},
    {"MACFARSI", "", 0xA0, 0xFD, kDuplicate, "Apple's right-to-left forms of ASCII's space and "
                                             "punctuation read as ASCII's characters, which ASCII writes"},
    {"CP1006", "", 0xB1, 0xB1, kDuplicate, "0xB1 and 0xB2 are both U+FE8E in the vendor's table; "
                                           "0xB2 writes it"},
    {"MACHEBREW", "", 0xA0, 0xBF, kDuplicate, "Apple's right-to-left forms of ASCII's space, "
                                              "punctuation and digits read as ASCII's characters, "
                                              "which ASCII writes"},
    {"MACHEBREW", "", 0xFB, 0xFF, kDuplicate, "Apple's right-to-left brackets and bar read as "
                                              "ASCII's, which ASCII writes"},
    {"ARMSCII-8", "", 0xA4, 0xA5, kDuplicate, "the Armenian parentheses are ASCII's, which ASCII "
                                              "writes"},
    {"ARMSCII-8", "", 0xA9, 0xA9, kDuplicate, "the Armenian full stop is ASCII's, which ASCII writes"},
    {"ARMSCII-8", "", 0xAB, 0xAB, kDuplicate, "the Armenian comma is ASCII's, which ASCII writes"},

    // --- The CJK code pages.
    {"CP932", "", 0x8790, 0x879C, kDuplicate, "NEC row 13's mathematical symbols: JIS X 0208 row 2 "
                                              "writes them"},
    {"CP932", "", 0xED40, 0xEEFC, kDuplicate, "NEC's selection of IBM's extensions: IBM's rows FA-FC "
                                              "write them"},
    {"CP932", "", 0xFA4A, 0xFA5B, kDuplicate, "IBM's Roman numerals, NOT SIGN, numero, telephone and "
                                              "because: NEC row 13 and JIS X 0208 write them"},
    {"EUC-JP", "", 0x8FA2B7, 0x8FA2B7, kDuplicate, "JIS X 0212 0x2237 is U+007E, as ASCII's"},
    // The strict encodings read their vendor's codes that the standard leaves unassigned, one
    // way: their encoders write only the standard's set (its own code where it has the
    // character too).
    {"SHIFT_JIS", "", 0x8740, 0x879C, kReadOnly, "CP932's NEC row 13"},
    {"SHIFT_JIS", "", 0xED40, 0xEEFC, kReadOnly, "CP932's NEC selection of IBM's extensions"},
    {"SHIFT_JIS", "", 0xFA40, 0xFBFC, kReadOnly, "CP932's IBM extensions"},
    {"SHIFT_JIS", "", 0xFC40, 0xFC4B, kReadOnly, "CP932's IBM extensions"},
    {"EUC-JP", "", 0xADA1, 0xADFE, kReadOnly, "CP932's NEC row 13, at JIS X 0208's row 13"},
    {"EUC-JP", "", 0xF9A1, 0xFCFE, kReadOnly, "CP932's NEC selection of IBM's extensions, at "
                                              "JIS X 0208's rows 89 to 92"},
    {"EUC-KR", "", 0x8141, 0xA0FE, kReadOnly, "CP949's added Hangul syllables"},
    {"EUC-KR", "", 0xA141, 0xC6A0, kReadOnly, "CP949's added Hangul syllables"},
    {"GB2312", "", 0x8140, 0xA0FE, kReadOnly, "GBK's two-byte codes"},
    {"GB2312", "", 0xA140, 0xFEA0, kReadOnly, "GBK's two-byte codes (U+2015 at 0xA844 goes one "
                                              "way to GB 2312's 0xA1AA)"},
    {"GB2312", "", 0xA2A1, 0xA2AA, kReadOnly, "GBK's small Roman numerals in GB 2312's row 2"},
    {"GB2312", "", 0xA6E0, 0xA6F5, kReadOnly, "GBK's vertical forms in GB 2312's row 6"},
    {"GB2312", "", 0xA8BB, 0xA8C0, kReadOnly, "GBK's phonetic letters in GB 2312's row 8"},
    {"BIG5", "", 0x8740, 0xA0FE, kReadOnly, "BIG5-HKSCS's codes that CP950 leaves unassigned"},
    {"BIG5", "", 0xA3E1, 0xA3E1, kReadOnly, "CP950's euro sign"},
    {"BIG5", "", 0xC7FD, 0xC7FE, kReadOnly, "BIG5-HKSCS's codes that CP950 leaves unassigned"},
    {"BIG5", "", 0xC840, 0xC8FE, kReadOnly, "BIG5-HKSCS's codes that CP950 leaves unassigned"},
    {"BIG5", "", 0xF9D6, 0xF9FE, kReadOnly, "CP950's additions (box drawings that Big5's row A2 "
                                            "has too)"},
    {"BIG5", "", 0xFA40, 0xFEFE, kReadOnly, "BIG5-HKSCS's codes that CP950 leaves unassigned"},
    {"EUC-JISX0213", "", 0x8FA2B7, 0x8FA2B7, kDuplicate, "JIS X 0212 0x2237 is U+007E, as ASCII's"},
    // JIS X 0212 in the rows that plane 2 leaves free (2, 6, 7, 9-11, 16-77), read as Python's
    // euc_jis_2004 reads it: where JIS X 0213 has the character, its own code writes it.
    {"EUC-JISX0213", "", 0x8FA2A1, 0x8FA2FE, kDuplicate, "JIS X 0212's row 2"},
    {"EUC-JISX0213", "", 0x8FA6A1, 0x8FA7FE, kDuplicate, "JIS X 0212's rows 6 and 7"},
    {"EUC-JISX0213", "", 0x8FA9A1, 0x8FABFE, kDuplicate, "JIS X 0212's rows 9 to 11"},
    {"EUC-JISX0213", "", 0x8FB0A1, 0x8FEDFE, kDuplicate, "JIS X 0212's rows 16 to 77"},
    {"JOHAB", "", 0x8441, 0x8441, kDuplicate, "U+3000 as a jamo of fillers: the symbol 0xD931 writes it"},
    {"JOHAB", "", 0x8442, 0x845D, kDuplicate, "initial consonants without medial: the forms 0x8841.. "
                                              "write them, as Python's johab does"},
    {"BIG5", "", 0xA2CC, 0xA2CE, kDuplicate, "U+5341 and U+5345 twice in Big5: 0xA451 and 0xA4CA "
                                             "write them, as CP950 does"},
    {"CP950", "", 0xA2CC, 0xA2CE, kDuplicate, "U+5341 and U+5345 twice in Big5: 0xA451 and 0xA4CA "
                                              "write them"},
    {"CP950", "", 0xF9E9, 0xF9FD, kDuplicate, "box drawings again: Big5's row A2 writes them"},
    {"BIG5-HKSCS", "", 0xA2CC, 0xA2CE, kDuplicate, "U+5341 and U+5345 twice in Big5: 0xA451 and "
                                                   "0xA4CA write them"},
    {"BIG5-HKSCS", "", 0xF9E9, 0xF9FD, kDuplicate, "box drawings again: Big5's row A2 writes them"},
    // Apple's codes for a character with a transcoding hint (a variant, which Unicode lacks)
    // read as the character, which another code writes.
    {"MACJAPANESE", "", 0xFF, 0xFF, kDuplicate, "halfwidth ellipsis: 0x8163 writes U+2026"},
    {"MACJAPANESE", "", 0x8645, 0x86D6, kDuplicate, "Apple's variants of letters and arrows"},
    {"MACJAPANESE", "", 0xEB40, 0xEDEC, kDuplicate, "Apple's vertical forms: the horizontal ones "
                                                    "write them"},
    {"MACKOREAN", "", 0x82, 0x84, kDuplicate, "Apple's variants of a dash and a low line"},
    {"MACKOREAN", "", 0xFF, 0xFF, kDuplicate, "halfwidth ellipsis"},
    {"MACKOREAN", "", 0xA141, 0xA8FE, kDuplicate, "Apple's variants of symbols and letters"},
    {"MACKOREAN", "", 0xAC44, 0xADB0, kDuplicate, "Apple's variants of symbols"},
    {"MACCHINESESIMP", "", 0x80, 0x80, kDuplicate, "Apple's variant of u with diaeresis"},
    {"MACCHINESESIMP", "", 0xA6D9, 0xA6F3, kDuplicate, "Apple's vertical forms"},
    {"MACCHINESETRAD", "", 0x80, 0x80, kDuplicate, "Apple's variant of the backslash"},
    {"MACCHINESETRAD", "", 0xA140, 0xA2FE, kDuplicate, "Apple's variants of punctuation"},

    // --- ISO-2022-JP and its extensions: several sets, and several designations of one set.
    {"ISO-2022-JP*", "\x1b(J", 0x5C, 0x5C, kReadOnly, "JIS X 0201 Roman's YEN SIGN, read for other "
     "writers' files: ISO-2022-JP-3 and -2004 have no ESC ( J and write U+00A5 one way to row 1's"},
    {"ISO-2022-JP*", "\x1b(J", 0x7E, 0x7E, kReadOnly, "JIS X 0201 Roman's OVERLINE, read for other "
     "writers' files: ISO-2022-JP-3 and -2004 have no ESC ( J and write U+203E one way to row 1's"},
    {"ISO-2022-JP*", "\x1b(J", 0x21, 0x7E, kDuplicate, "JIS X 0201 Roman is ASCII but at 0x5C and "
                                                        "0x7E: ASCII writes the rest"},
    {"ISO-2022-JP*", "\x1b(I", 0x21, 0x5F, kReadOnly, "JIS X 0201 katakana, read for other writers' "
                                                       "files: no set of the encoding has them"},
    {"ISO-2022-JP*", "\x1b$@", 0x2D21, 0x2D7E, kReadOnly, "NEC's row 13 as CP932 reads it, for files of "
     "Microsoft's writer: not written in JIS X 0208 (strict readers reject it)"},
    {"ISO-2022-JP*", "\x1b$B", 0x2D21, 0x2D7E, kReadOnly, "NEC's row 13 as CP932 reads it, for files of "
     "Microsoft's writer: not written in JIS X 0208 (strict readers reject it)"},
    {"ISO-2022-JP*", "\x1b$@", 0x2121, 0x7E7E, kDuplicate, "JIS C 6226-1978's designation, read as "
                                                            "JIS X 0208: ESC $ B writes its codes"},
    {"ISO-2022-JP-1", "\x1b$(D", 0x2237, 0x2237, kDuplicate, "JIS X 0212 0x2237 is U+007E, as ASCII's"},
    {"ISO-2022-JP-2", "\x1b$(D", 0x2237, 0x2237, kDuplicate, "JIS X 0212 0x2237 is U+007E, as ASCII's"},
    {"ISO-2022-JP-2", "\x1b$A", 0x2121, 0x7E7E, kDuplicate, "a character of GB 2312 that JIS X 0208 or "
     "JIS X 0212 has: the first set that has it writes it"},
    {"ISO-2022-JP-2", "\x1b$(C", 0x2121, 0x7E7E, kDuplicate, "a character of KS X 1001 that JIS X 0208 "
     "or JIS X 0212 has: the first set that has it writes it"},
    {"ISO-2022-JP-2", "\x1b.A\x1bN", 0x20, 0x7F, kDuplicate, "a character of ISO-8859-1 that a set of "
     "94x94 has: the first set that has it writes it"},
    {"ISO-2022-JP-2", "\x1b.F\x1bN", 0x20, 0x7F, kDuplicate, "a character of ISO-8859-7 that a set of "
     "94x94 or ISO-8859-1 has: the first set that has it writes it"},
    // JIS X 0213's plane 1 holds JIS X 0208, and has two designations (its two editions).
    {"ISO-2022-JP-*", "\x1b$(O", 0x2232, 0x2232, kDuplicate, "TILDE, as Python's codecs read it "
     "in ISO-2022 (FULLWIDTH TILDE in EUC and Shift_JIS): ASCII writes it"},
    {"ISO-2022-JP-*", "\x1b$(Q", 0x2232, 0x2232, kDuplicate, "TILDE, as Python's codecs read it "
     "in ISO-2022 (FULLWIDTH TILDE in EUC and Shift_JIS): ASCII writes it"},
    {"ISO-2022-JP-3", "\x1b$(O", 0x2E21, 0x2E21, kReadOnly, "the 2004 edition's: ISO-2022-JP-3 "
                                                             "writes only what the 2000 edition has"},
    {"ISO-2022-JP-3", "\x1b$(O", 0x2F7E, 0x2F7E, kReadOnly, "the 2004 edition's"},
    {"ISO-2022-JP-3", "\x1b$(O", 0x4F54, 0x4F54, kReadOnly, "the 2004 edition's"},
    {"ISO-2022-JP-3", "\x1b$(O", 0x4F7E, 0x4F7E, kReadOnly, "the 2004 edition's"},
    {"ISO-2022-JP-3", "\x1b$(O", 0x7427, 0x7427, kReadOnly, "the 2004 edition's"},
    {"ISO-2022-JP-3", "\x1b$(O", 0x7E7A, 0x7E7E, kReadOnly, "the 2004 edition's"},
    {"ISO-2022-JP-3", "\x1b$(O", 0x2121, 0x7E7E, kDuplicate, "JIS X 0208's codes in plane 1: ESC $ B "
                                                              "writes them"},
    {"ISO-2022-JP-3", "\x1b$(Q", 0x2121, 0x7E7E, kReadOnly, "the 2004 edition's designation of plane "
     "1, read for ISO-2022-JP-2004's files: ESC $ ( O or ESC $ B writes what the 2000 edition has"},
    {"ISO-2022-JP-2004", "\x1b$(Q", 0x2121, 0x7E7E, kDuplicate, "JIS X 0208's codes in plane 1: "
                                                                 "ESC $ B writes them"},
    {"ISO-2022-JP-2004", "\x1b$(O", 0x2121, 0x7E7E, kDuplicate, "the 2000 edition's designation of "
     "plane 1, read for ISO-2022-JP-3's files: ESC $ ( Q or ESC $ B writes its codes"},

    // --- On the side of characters: ICU's lists.
    {"ISO-2022-CN*", "", 0x00B4, 0x00B4, kReadOnly, "ICU's GB 2312 reads 0x2327 as U+00B4; the family's "
     "(GBK's) reads U+FF07, and U+00B4 is written there one way"},
    {"ISO-2022-CN*", "", 0x2015, 0x2015, kReadOnly, "ICU's GB 2312 reads 0x212A as U+2015; the family's "
     "reads U+2014, and U+2015 is written there one way"},
    {"ISO-2022-CN*", "", 0x30FB, 0x30FB, kReadOnly, "ICU's GB 2312 reads 0x2124 as U+30FB; the family's "
     "reads U+00B7, and U+30FB is written there one way"},
    {"LMBCS-1", "", 0xFFFE, 0xFFFF, kReadOnly, "ICU writes them in its Unicode group, which its reader "
                                               "then rejects: refused"},
    // ICU's ISCII lists the characters of every script (it switches between them), and writes
    // some otherwise than it reads them.
    {"ISCII-*", "", 0x0951, 0x0954, kReadOnly, "Vedic signs: ICU lists them, but refuses them or "
                                               "writes an EXT code that its reader skips"},
    {"ISCII-*", "", 0x09D7, 0x09D7, kReadOnly, "Bengali AU length mark: ICU lists but refuses it"},
    {"ISCII-*", "", 0x0A70, 0x0A70, kReadOnly, "Gurmukhi tippi: ICU writes it as the bindi, U+0A02"},
    {"ISCII-*", "", 0x0B56, 0x0B57, kReadOnly, "Oriya length marks: ICU lists but refuses them"},
    {"ISCII-*", "", 0x0C55, 0x0C56, kReadOnly, "Telugu length marks: ICU lists but refuses them"},
    {"ISCII-*", "", 0x0CD5, 0x0CD6, kReadOnly, "Kannada length marks: ICU lists but refuses them"},
    {"ISCII-*", "", 0x0D57, 0x0D57, kReadOnly, "Malayalam AU length mark: ICU lists but refuses it"},
    {"ISCII-*", "", 0x200C, 0x200D, kReadOnly, "ZWNJ and ZWJ: refused but right after a halant (ICU "
                                               "writes nothing for U+200C, and INV for U+200D)"},
    // ICU's own faults, left as they are: its converters list characters that their encoders
    // refuse.
    {"ISO-2022-CN-CNS", "", 0, 0x10FFFF, kReadOnly, "ICU's version 2 of its Chinese ISO-2022 lists "
     "CNS 11643's characters but refuses to write most of them"},
    {"ISO_2022,LOCALE=KO,VERSION=0", "", 0, 0x10FFFF, kReadOnly, "ICU lists the characters of the "
     "code page under it, and writes only some of them (not even U+005C)"},
};

using testing_support::hex;

std::string chars(const std::u32string& s) {
  std::string out;
  char buf[16];
  for (char32_t c : s) {
    std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

uint32_t number(const std::string& bytes) {
  uint32_t v = 0;
  for (unsigned char b : bytes.substr(0, 4)) v = v << 8 | b;
  return v;
}

// The text BYTES read as whole from the initial state, or false when they do not.
bool decode_all(Decoder& d, const std::string& bytes, std::u32string* text) {
  d.reset();
  text->clear();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t p = 0;
  char32_t out[16];
  size_t ends[16];
  for (;;) {
    const DecodeResult r = d.decode(in + p, bytes.size() - p, out, ends, 16);
    text->append(out, r.produced);
    p += r.consumed;
    if (r.stop == Stop::InputEmpty && p == bytes.size()) return true;
    if (r.stop != Stop::OutputFull) return false;
  }
}

// What the encoder writes for TEXT from its initial state, closing included, or false.
bool encode_all(Encoder& e, const std::u32string& text, std::string* bytes) {
  e.reset();
  unsigned char out[64];
  const EncodeResult r = e.encode(text.data(), text.size(), out, sizeof out);
  size_t end = 0;
  if (r.stop != Stop::InputEmpty || r.consumed != text.size() ||
      !e.finish(out + r.written, sizeof out - r.written, &end))
    return false;
  bytes->assign(reinterpret_cast<const char*>(out), r.written + end);
  return true;
}

// The findings over one encoding: codes that break the property and are not listed, and the
// listed entries that were needed.
class Check {
 public:
  Check(const std::string& name, std::set<const Listed*>* used) : name_(name), used_(used) {}

  // CODE (the set's bytes of one code, WHOLE with what designates it) reads as TEXT; the
  // encoder wrote BACK for it (WRITTEN false: refused), which reads as AGAIN.
  void code(const char* set, const std::string& code, const std::string& whole,
            const std::u32string& text, bool written, const std::string& back,
            const std::u32string& again) {
    if (written && back == whole) return;
    const bool duplicate = written && again == text;
    if (const Listed* l = find(set, number(code))) {
      used_->insert(l);
      if (l->kind == kDuplicate && !duplicate)
        fail(hex(whole) + " (listed as a duplicate) reads as " + chars(text) + ", written " +
             (written ? hex(back) + ", which reads as " + chars(again) : "(refused)"));
      return;
    }
    fail(hex(whole) + " reads as " + chars(text) + ", written " +
         (written ? hex(back) + (duplicate ? " (a duplicate)" : ", which reads as " + chars(again))
                  : "(refused)"));
  }

  // C, listed by ICU as converting both ways, is written as BYTES (false: refused), which read
  // as AGAIN. (Two characters written alike cannot both read back as themselves.)
  void character(char32_t c, bool written, const std::string& bytes, const std::u32string& again) {
    if (written && again == std::u32string(1, c)) return;
    if (const Listed* l = find("", c)) {
      used_->insert(l);
      return;
    }
    fail(chars(std::u32string(1, c)) + " written " +
         (written ? hex(bytes) + ", which reads as " + chars(again) : "(refused)"));
  }

  int failures() const { return count_; }
  const std::string& report() const { return report_; }

 private:
  const Listed* find(const char* set, uint32_t v) const {
    for (const Listed& l : kListed)
      if (names(l.encoding, name_) && std::string(set) == l.set && v >> 8 >= l.first >> 8 &&
          v >> 8 <= l.last >> 8 && (v & 0xFF) >= (l.first & 0xFF) && (v & 0xFF) <= (l.last & 0xFF))
        return &l;
    return nullptr;
  }
  void fail(const std::string& what) {
    if (count_++ < 12) report_ += "\n  " + what;
  }

  std::string name_;
  std::set<const Listed*>* used_;
  int count_ = 0;
  std::string report_;
};

// A stateless decoder's codes: byte strings that it reads whole, found by extending each
// string it finds incomplete by one more byte (up to four).
void each_code(Decoder& d, std::string& prefix,
               const std::function<void(const std::string&, const std::u32string&)>& f) {
  for (unsigned b = 0; b < 0x100; ++b) {
    prefix.push_back(static_cast<char>(b));
    char32_t out[8];
    size_t ends[8];
    d.reset();
    const DecodeResult r = d.decode(reinterpret_cast<const unsigned char*>(prefix.data()),
                                    prefix.size(), out, ends, 8);
    if (r.stop == Stop::InputEmpty && r.consumed == prefix.size() && r.produced > 0)
      f(prefix, std::u32string(out, r.produced));
    else if (r.stop == Stop::Incomplete && r.consumed == 0 && prefix.size() < 4)
      each_code(d, prefix, f);
    prefix.pop_back();
  }
}

// The sets of our own stateful encodings: each designation (or shift) the decoder reads,
// what returns to the initial state after a code, and the codes' bytes.
struct StatefulSet {
  const char* designation;
  const char* back;  // after the code
  unsigned width;    // bytes of a code
  unsigned char lo, hi;  // the range of each byte
};

const std::vector<StatefulSet> kJp = {
    {"\x1b(J", "\x1b(B", 1, 0x21, 0x7E}, {"\x1b(I", "\x1b(B", 1, 0x21, 0x5F},
    {"\x1b$@", "\x1b(B", 2, 0x21, 0x7E}, {"\x1b$B", "\x1b(B", 2, 0x21, 0x7E},
};
const std::vector<StatefulSet> kJp1 = {{"\x1b$(D", "\x1b(B", 2, 0x21, 0x7E}};
const std::vector<StatefulSet> kJp2 = {
    {"\x1b$A", "\x1b(B", 2, 0x21, 0x7E}, {"\x1b$(C", "\x1b(B", 2, 0x21, 0x7E},
    {"\x1b.A\x1bN", "", 1, 0x20, 0x7F}, {"\x1b.F\x1bN", "", 1, 0x20, 0x7F},
};
const std::vector<StatefulSet> kJis0213 = {
    {"\x1b$(O", "\x1b(B", 2, 0x21, 0x7E}, {"\x1b$(Q", "\x1b(B", 2, 0x21, 0x7E},
    {"\x1b$(P", "\x1b(B", 2, 0x21, 0x7E},
};

struct Stateful {
  const char* encoding;
  std::vector<const std::vector<StatefulSet>*> sets;
};
const Stateful kStateful[] = {
    {"ISO-2022-JP", {&kJp}},
    {"ISO-2022-JP-1", {&kJp, &kJp1}},
    {"ISO-2022-JP-2", {&kJp, &kJp1, &kJp2}},
    {"ISO-2022-JP-3", {&kJp, &kJis0213}},
    {"ISO-2022-JP-2004", {&kJp, &kJis0213}},
};
const StatefulSet kKr = {"\x1b$)C\x0e", "\x0f", 2, 0x21, 0x7E};
const StatefulSet kHz = {"~{", "~}", 2, 0x21, 0x7E};

// Encodings whose codes are found from the characters they write, over every scalar: the
// Unicode forms, and compound text, whose sets are many and whose designations vary.
bool by_every_scalar(const Encoding& e) {
  return e.make_decoder == make_unicode_decoder || std::string(e.name) == "X11-COMPOUND-TEXT";
}

void check_codes_of_set(const StatefulSet& s, Decoder& d, Encoder& e, Check& check) {
  const unsigned n = s.width;
  std::string code(n, '\0');
  const unsigned span = s.hi - s.lo + 1;
  const unsigned total = n == 1 ? span : span * span;
  for (unsigned i = 0; i < total; ++i) {
    code[n - 1] = static_cast<char>(s.lo + i % span);
    if (n == 2) code[0] = static_cast<char>(s.lo + i / span);
    const std::string whole = s.designation + code + s.back;
    std::u32string text, again;
    if (!decode_all(d, whole, &text) || text.empty()) continue;
    std::string back;
    const bool written = encode_all(e, text, &back);
    if (written) decode_all(d, back, &again);
    check.code(s.designation, code, whole, text, written, back, again);
  }
}

TEST(EveryCode, IsDistinctAndGoesBackToItsBytes) {
  std::set<const Listed*> used;
  std::set<std::string> seen;
  for (const std::string& name : readback::all_encodings()) {
    SCOPED_TRACE(name);
    const Encoding* enc = find_encoding(name.c_str());
    ASSERT_NE(enc, nullptr);
    if (!seen.insert(enc->name).second) continue;
    std::unique_ptr<Decoder> d = enc->make_decoder(*enc);
    std::unique_ptr<Encoder> e = enc->make_encoder(*enc);
    ASSERT_TRUE(d && e);
    Check check(enc->name, &used);
    const Stateful* stateful = nullptr;
    for (const Stateful& s : kStateful)
      if (name == s.encoding) stateful = &s;
    const bool all_scalars = by_every_scalar(*enc);
    if (enc->icu_name || all_scalars) {
      // The characters: ICU's list of those its converter converts both ways, or every scalar
      // (those the encoding refuses left out). Each is written to bytes that read as it, and no
      // two to the same.
      USet* set = uset_openEmpty();
      if (all_scalars) {
        uset_addRange(set, 0, 0xD7FF);
        uset_addRange(set, 0xE000, 0x10FFFF);
      } else {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open(enc->icu_name, &err);
        ASSERT_TRUE(U_SUCCESS(err)) << enc->icu_name;
        ucnv_getUnicodeSet(cnv, set, UCNV_ROUNDTRIP_SET, &err);
        ASSERT_TRUE(U_SUCCESS(err));
        ucnv_close(cnv);
      }
      for (int32_t r = 0; r < uset_getItemCount(set); ++r) {
        UChar32 lo, hi;
        UErrorCode err = U_ZERO_ERROR;
        if (uset_getItem(set, r, &lo, &hi, nullptr, 0, &err) != 0) continue;  // a string
        for (UChar32 c = lo; c <= hi; ++c) {
          if (c >= 0xD800 && c <= 0xDFFF) continue;
          const std::u32string one(1, static_cast<char32_t>(c));
          std::string bytes;
          std::u32string again;
          const bool written = encode_all(*e, one, &bytes);
          if (!written && all_scalars) continue;
          if (written) decode_all(*d, bytes, &again);
          check.character(c, written, bytes, again);
        }
      }
      uset_close(set);
    } else if (stateful || name == "ISO-2022-KR" || name == "HZ") {
      std::vector<const StatefulSet*> sets;
      if (stateful) {
        for (const auto* group : stateful->sets)
          for (const StatefulSet& s : *group) sets.push_back(&s);
      } else {
        sets.push_back(name == "HZ" ? &kHz : &kKr);
      }
      for (const StatefulSet* s : sets) check_codes_of_set(*s, *d, *e, check);
    } else {
      ASSERT_FALSE(d->stateful()) << "no way to find the codes of this encoding";
      std::string prefix;
      int codes = 0;
      each_code(*d, prefix, [&](const std::string& code, const std::u32string& text) {
        ++codes;
        std::string back;
        std::u32string again;
        const bool written = encode_all(*e, text, &back);
        if (written) decode_all(*d, back, &again);
        check.code("", code, code, text, written, back, again);
      });
      EXPECT_GT(codes, 100);
    }
    EXPECT_EQ(check.failures(), 0) << check.report();
  }
  for (const Listed& l : kListed)
    EXPECT_TRUE(used.count(&l)) << "listed, but no longer needed: " << l.encoding << " "
                                << l.reason;
}

}  // namespace
}  // namespace versyn
