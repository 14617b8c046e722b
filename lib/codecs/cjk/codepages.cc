// SPDX-License-Identifier: MIT
// One decoding table and one encoding table per code page, made from the generated data on the
// first use of the code page (once, thread-safely) and shared by every converter after it.
// Decoding: a table of first bytes (a character, a lead byte or invalid) and one of pairs; EUC-JP
// and EUC-JISX0213 read a third byte after 8F from a 94x94 table directly; GB18030 reads its
// four-byte codes by their place among them (a pointer): the BMP's by its ranges, the
// supplementary planes' by arithmetic. Encoding: pages of 256 characters, each entry the bytes
// and their count; GB18030's four-byte codes by the ranges again, from the character (no table
// of them: they are rare in Chinese text, and one would cost every start). Big5-HKSCS and
// JIS X 0213 have codes for a letter and a combining mark: the decoder gives both characters
// the code's end, and the encoder looks one character past the letter, holding it while the
// input ends there.
//
// The strict code pages (SHIFT_JIS, EUC-JP, EUC-KR, GB2312, BIG5) also read, one way, the codes
// of their family's vendor superset that their own set leaves unassigned, as the web's decoders
// of those names do, with the superset's lead and trail bytes; their encoders never write them.
//
// Bad input, as the web's decoders read it: a lead byte followed by a byte that cannot be its
// trail is bad alone, and the byte after it is read again (an ASCII byte is then itself); a
// lead byte and a trail byte that have no character together are bad together, except that an
// ASCII trail byte is never swallowed: the lead is bad alone. GB18030's lead and digit followed
// by anything but a four-byte code's third and fourth byte leave the lead bad alone; a
// four-byte code with no character is bad whole.
#include "codecs/cjk/codepages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "codecs/ascii.h"
#include "codecs/cjk/tables.h"
#include "registry.h"

namespace versyn {

namespace {

using cjk::CjkPair;
using cjk::kReadOnly;

// Decoding entries other than a scalar.
constexpr uint32_t kBad1 = 0xFFFFFFFF;  // the first byte alone is bad
constexpr uint32_t kBad2 = 0xFFFFFFFE;  // (pairs) a lead and a trail with no character
constexpr uint32_t kLead = 0xFFFFFFFD;  // (first) a lead byte; (pairs, EUC-JP 8F) a third follows
constexpr uint32_t kFour = 0xFFFFFFFC;  // (pairs) GB18030: a four-byte code's first two bytes
constexpr uint32_t kTwo = 0xFFFFFF00;   // (pairs) kTwo + i: the two characters of two[i]
// Encoding: entries of one to three bytes are at least kOneByte; GB18030's entry for a four-byte
// code (made by the encoder, never in the pages) is its pointer + 1, below it.
constexpr uint32_t kOneByte = uint32_t{1} << 24;
constexpr unsigned kMaxTwo = std::max(cjk::kHkscsTwoCount, cjk::kJis0213TwoCount);
static_assert(kMaxTwo < 0xFD);

struct Tables {
  uint32_t first[256];
  uint32_t pairs[128 * 256];  // by (lead - 0x80) << 8 | trail
  std::vector<uint32_t> third;  // EUC-JP and EUC-JISX0213, after 8F: a 94x94 set
  // GB18030, encoding: its ranges by character (ch, pointer, count), in character order.
  std::vector<std::array<uint16_t, 3>> ranges_by_char;
  // Big5-HKSCS and JIS X 0213: codes for two characters. Encoding: the first of them (which
  // also has a code of its own) has no entry, so that the encoder looks at what follows it.
  const cjk::CjkTwo* two = nullptr;  // codes as the encoding's bytes
  unsigned two_count = 0;
  std::vector<cjk::CjkTwo> two_bytes;  // JIS X 0213's, whose list has 94x94 codes
  uint32_t two_alone[kMaxTwo] = {};  // the entry of two[i].first alone (0: none)
  // Encoding: c >> 8 gives a page of 256 entries (page 0 maps nothing); an entry is the byte
  // count in the top 8 bits and the bytes below, the first lowest; 0 when nothing writes c.
  std::vector<uint16_t> page_of;
  std::vector<uint32_t> pages;
  std::vector<const uint32_t*> page_at;  // c >> 8 to its page, once all are made
  unsigned max_bytes = 0;  // encoding: the longest code of one scalar
  bool ascii_same = false;  // encoding: every ASCII character is one byte, itself
  bool four = false;  // GB18030: four-byte codes for what the pages lack
  bool ascii_bytes = false;  // decoding: every byte below 0x80 is its ASCII character
  std::vector<uint32_t> one_way;  // decoding: the codes read one way, in order
};

constexpr char32_t kMaxScalar = 0x10FFFF;

uint32_t entry(const unsigned char* bytes, unsigned n) {
  uint32_t e = uint32_t{n} << 24;
  for (unsigned i = 0; i < n; ++i) e |= uint32_t{bytes[i]} << (8 * i);
  return e;
}

// The number of bytes an encoding entry (nonzero) writes.
unsigned bytes_of(uint32_t e) { return e < kOneByte ? 4 : e >> 24; }

// Builds the decoding or the encoding half of a code page's tables from the same steps.
enum class Half { Decoding, Encoding };

class Builder {
 public:
  // ASCII: every byte below 0x80 is itself, unless the code page gives its own list of them.
  Builder(Tables& t, Half half, bool ascii) : t_(t), encoding_(half == Half::Encoding) {
    std::fill(t.first, t.first + 256, kBad1);
    if (!encoding_) std::fill(t.pairs, t.pairs + 128 * 256, kBad1);
    if (encoding_) {
      t.page_of.assign((kMaxScalar >> 8) + 1, 0);
      t.pages.reserve(256 * 160);  // room for the largest code page's pages
      t.pages.assign(256, 0);
    }
    if (ascii)
      for (unsigned b = 0; b < 0x80; ++b) single(b, b);
  }

  // Lead bytes LO..HI, whose trail bytes from 0x80 on are TLO..THI: a pair of them with no
  // character is bad as a whole.
  void leads(unsigned lo, unsigned hi, unsigned tlo, unsigned thi) {
    for (unsigned l = lo; l <= hi; ++l) {
      t_.first[l] = kLead;
      if (!encoding_)
        for (unsigned t = tlo; t <= thi; ++t) t_.pairs[(l - 0x80) << 8 | t] = kBad2;
    }
  }

  void single(unsigned b, char32_t c, bool read_only = false) {
    t_.first[b] = c;
    const unsigned char bytes[] = {static_cast<unsigned char>(b)};
    if (encoding_ && !read_only) write(c, bytes, 1);
  }

  // Whether the decoding half has a character (or two) for CODE.
  bool assigned(unsigned code) const {
    const uint32_t v = t_.pairs[((code >> 8) - 0x80) << 8 | (code & 0xFF)];
    return v != kBad1 && v != kBad2 && v != kLead;
  }

  void pair(unsigned code, char32_t c, bool read_only = false) {
    if (!encoding_)
      t_.pairs[((code >> 8) - 0x80) << 8 | (code & 0xFF)] = c;
    else if (!read_only)
      write_pair(c, code);
  }

  // The extras of a vendor code page (codes below 0x100 are single bytes).
  void extras(const CjkPair* list) {
    for (const CjkPair* x = list; x->code; ++x) {
      const char32_t c = x->ch & ~kReadOnly;
      const bool ro = (x->ch & kReadOnly) != 0;
      if (x->code < 0x100)
        single(x->code, c, ro);
      else
        pair(x->code, c, ro);
    }
  }

  // Writes C as BYTES unless something writes it already: the first mapping given wins, so
  // round trips go before one-way alternates.
  void write(char32_t c, const unsigned char* bytes, unsigned n) { write_entry(c, entry(bytes, n)); }

  void write_entry(char32_t c, uint32_t e) {
    if (!encoding_) return;
    uint16_t& page = t_.page_of[c >> 8];
    if (page == 0) {
      page = static_cast<uint16_t>(t_.pages.size() >> 8);
      t_.pages.resize(t_.pages.size() + 256, 0);
    }
    uint32_t& to = t_.pages[size_t{page} << 8 | (c & 0xFF)];
    if (to == 0) {
      to = e;
      t_.max_bytes = std::max(t_.max_bytes, bytes_of(e));
    }
  }

  bool encoding() const { return encoding_; }

  void write_pair(char32_t c, unsigned code) {
    const unsigned char bytes[] = {static_cast<unsigned char>(code >> 8),
                                   static_cast<unsigned char>(code)};
    write(c, bytes, 2);
  }

 private:
  Tables& t_;
  bool encoding_;
};

// A 94x94 set's codes, in the order of the generated arrays.
template <typename T, typename F>
void each94(const T* set, F f) {
  for (unsigned b1 = 0x21; b1 <= 0x7E; ++b1, set += 94)
    for (unsigned b2 = 0x21; b2 <= 0x7E; ++b2)
      if (const char32_t c = set[b2 - 0x21]) f(b1 << 8 | b2, c);
}

// Whether CODE is in LIST, which ends with 0.
bool listed(const uint16_t* list, unsigned code) {
  for (; *list; ++list)
    if (*list == code) return true;
  return false;
}

// Decoding a strict code page: reads one way the codes FIRST..LAST of a superset's LIST (in
// the superset's bytes; FORM gives the strict page's bytes of one) that nothing has yet.
void read_one_way(Builder& b, Tables& t, const CjkPair* list, unsigned first, unsigned last,
                  unsigned (*form)(unsigned) = nullptr) {
  for (const CjkPair* x = list; x->code; ++x) {
    if (x->code < first || x->code > last) continue;
    const unsigned code = form ? form(x->code) : x->code;
    if (b.assigned(code)) continue;
    b.pair(code, x->ch & ~kReadOnly, true);
    t.one_way.push_back(code);
  }
}

unsigned sjis(unsigned code) {
  const unsigned b1 = code >> 8, b2 = code & 0xFF;
  unsigned s1 = ((b1 - 0x21) >> 1) + 0x81;
  if (s1 > 0x9F) s1 += 0x40;
  const unsigned s2 = (b1 & 1) ? b2 + 0x1F + (b2 >= 0x60) : b2 + 0x7E;
  return s1 << 8 | s2;
}

// The EUC-JP bytes of a Shift_JIS code of JIS X 0208's rows (the inverse of sjis).
unsigned euc_of_sjis(unsigned s) {
  const unsigned s1 = s >> 8, s2 = s & 0xFF;
  const bool even_row = s2 >= 0x9F;
  const unsigned b1 = 0x21 + 2 * (s1 - (s1 >= 0xE0 ? 0xC1 : 0x81)) + even_row;
  const unsigned b2 = even_row ? s2 - 0x7E : s2 - 0x1F - (s2 >= 0x80);
  return (b1 << 8 | b2) | 0x8080;
}

// What every EUC or Shift_JIS form of the Japanese family has: its lead bytes, JIS X 0208 and
// JIS X 0201 katakana. JIS X 0213 reads a few JIS X 0208 codes otherwise (X0213).
void japanese_base(Builder& b, bool euc, bool x0213) {
  if (euc) {
    b.leads(0xA1, 0xFE, 0xA1, 0xFE);
    b.leads(0x8E, 0x8E, 0xA1, 0xFE);
    b.leads(0x8F, 0x8F, 0xA1, 0xFE);
  } else {
    b.leads(0x81, 0x9F, 0x80, 0xFC);
    b.leads(0xE0, 0xFC, 0x80, 0xFC);
  }
  each94(cjk::kJis0208, [&](unsigned code, char32_t c) {
    if (x0213)
      for (const CjkPair* o = cjk::kJis0213Over0208; o->code; ++o)
        if (o->code == code) c = o->ch;
    b.pair(euc ? code | 0x8080 : sjis(code), c);
  });
  for (unsigned k = 0xA1; k <= 0xDF; ++k) {
    if (euc)
      b.pair(0x8E00 | k, 0xFF61 + (k - 0xA1));
    else
      b.single(k, 0xFF61 + (k - 0xA1));
  }
}

// CP932's NEC row 13 (Shift_JIS 87), NEC's selection of IBM's extensions (rows 89-92, ED-EE)
// and IBM's extensions (FA-FC): SHIFT_JIS reads all three one way; EUC-JP, whose bytes reach
// only rows 1-94, the first two, at their JIS codes.
constexpr unsigned kNecRow13[] = {0x8740, 0x879F}, kNecIbm[] = {0xED40, 0xEEFC},
                   kIbm[] = {0xFA40, 0xFC4B};

void japanese(Builder& b, Tables& t, CjkCodePage page, Half half) {
  const bool euc = page == CjkCodePage::EucJp;
  auto form = [euc](unsigned code) { return euc ? code | 0x8080 : sjis(code); };
  japanese_base(b, euc, false);
  if (euc) {
    // JIS X 0212 after 8F, read from the set itself; its read-only codes decode only.
    for (unsigned t = 0xA1; t <= 0xFE; ++t) b.pair(0x8F00 | t, kLead, true);
    each94(cjk::kJis0212, [&](unsigned code, char32_t c) {
      if (listed(cjk::kJis0212ReadOnly, code)) return;
      const unsigned char bytes[] = {0x8F, static_cast<unsigned char>(code >> 8 | 0x80),
                                     static_cast<unsigned char>(code | 0x80)};
      b.write(c, bytes, 3);
    });
  }
  if (page == CjkCodePage::Cp932) b.extras(cjk::kCp932Extra);
  if (half == Half::Decoding && page != CjkCodePage::Cp932)
    for (const unsigned* r : {kNecRow13, kNecIbm, kIbm})
      if (!euc || r != kIbm)
        read_one_way(b, t, cjk::kCp932Extra, r[0], r[1], euc ? euc_of_sjis : nullptr);
  for (const CjkPair* a = cjk::kJis0208Alt; a->code; ++a) b.write_pair(a->ch, form(a->code));
  if (euc)
    for (const CjkPair* a = cjk::kJis0212Alt; a->code; ++a) {
      const unsigned char bytes[] = {0x8F, static_cast<unsigned char>(a->code >> 8 | 0x80),
                                     static_cast<unsigned char>(a->code | 0x80)};
      b.write(a->ch, bytes, 3);
    }
  // ¥ and ‾: where the readers show 0x5C and 0x7E as them (Shift_JIS, CP932) as those bytes,
  // in EUC-JP (whose 0x5C and 0x7E are ASCII) as the YEN SIGN and OVERLINE of JIS X 0208.
  if (euc)
    for (const CjkPair* a = cjk::kJisYenOverline; a->code; ++a) b.write_pair(a->ch, form(a->code));
  else
    for (const CjkPair* a = cjk::kJapaneseAsciiAlt; a->code; ++a) {
      const unsigned char bytes[] = {static_cast<unsigned char>(a->code)};
      b.write(a->ch, bytes, 1);
    }
}

// Shift_JIS's bytes of a JIS X 0213 plane 2 code: its 26 rows two to a lead byte from F0,
// each pair's first row with the trails of an odd row, the second with those of an even row.
unsigned sjis_plane2(unsigned code) {
  static constexpr unsigned char kRows[] = {1,  8,  3,  4,  5,  12, 13, 14, 15, 78, 79, 80, 81,
                                            82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94};
  const unsigned row = (code >> 8) - 0x20, b2 = code & 0xFF;
  const unsigned i = static_cast<unsigned>(std::find(kRows, kRows + 26, row) - kRows);
  const unsigned s2 = i % 2 == 0 ? b2 + 0x1F + (b2 >= 0x60) : b2 + 0x7E;
  return (0xF0 + i / 2) << 8 | s2;
}

// EUC-JISX0213 and SHIFT_JISX0213: JIS X 0208 as JIS X 0213 reads it, JIS X 0201 katakana,
// then JIS X 0213's own codes; EUC's 8F reads plane 2 in its rows and JIS X 0212 in the
// others. Then the one-way writes: Microsoft's characters, ¥ and ‾ (never to 0x5C and 0x7E,
// which are ASCII here).
void jisx0213(Builder& b, Tables& t, bool euc) {
  japanese_base(b, euc, true);
  auto form = [euc](unsigned code) { return euc ? code | 0x8080 : sjis(code); };
  auto write2 = [&](char32_t c, unsigned code) {
    const unsigned char bytes[] = {0x8F, static_cast<unsigned char>(code >> 8 | 0x80),
                                   static_cast<unsigned char>(code | 0x80)};
    if (euc)
      b.write(c, bytes, 3);
    else
      b.write_pair(c, sjis_plane2(code));
  };
  each94(cjk::kJis0213Plane1, [&](unsigned code, char32_t c) {
    b.pair(form(code), c, listed(cjk::kJis0213ReadOnly, code));
  });
  bool in_plane2[94] = {};
  each94(cjk::kJis0213Plane2, [&](unsigned code, char32_t c) {
    in_plane2[(code >> 8) - 0x21] = true;
    const bool ro = listed(cjk::kJis0213ReadOnly, cjk::kJis0213Plane2Code | code);
    if (!euc) b.pair(sjis_plane2(code), c, ro);
    if (!ro) write2(c, code);
  });
  for (unsigned i = 0; i < cjk::kJis0213TwoCount; ++i)
    b.pair(form(cjk::kJis0213Two[i].code), kTwo + i, true);
  if (euc) {
    for (unsigned u = 0xA1; u <= 0xFE; ++u) b.pair(0x8F00 | u, kLead, true);
    t.third.assign(cjk::kJis0213Plane2, cjk::kJis0213Plane2 + 94 * 94);
    each94(cjk::kJis0212, [&](unsigned code, char32_t c) {
      if (in_plane2[(code >> 8) - 0x21]) return;
      t.third[((code >> 8) - 0x21) * 94 + (code & 0xFF) - 0x21] = c;
      if (!listed(cjk::kJis0212ReadOnly, code)) write2(c, code);
    });
  }
  for (const CjkPair* a = cjk::kJis0213Alt; a->code; ++a) {
    if (a->code & cjk::kJis0213Plane2Code)
      write2(a->ch, a->code & ~cjk::kJis0213Plane2Code);
    else
      b.write_pair(a->ch, form(a->code));
  }
  if (euc)
    for (const CjkPair* a = cjk::kJis0212Alt; a->code; ++a)
      if (!in_plane2[(a->code >> 8) - 0x21]) write2(a->ch, a->code);
}

// An EUC form of a 94x94 set (EUC-KR, GB2312) and the vendor code page around it, whose
// two-byte codes the strict form reads one way, with the vendor's lead and trail bytes.
void euc94(Builder& b, Tables& t, Half half, const uint16_t* set, const CjkPair* alternates,
           bool vendor, unsigned vendor_trail_lo, const CjkPair* extras,
           const CjkPair* extra_alternates) {
  const bool one_way = !vendor && half == Half::Decoding;
  if (vendor || one_way)
    b.leads(0x81, 0xFE, vendor_trail_lo, 0xFE);
  else
    b.leads(0xA1, 0xFE, 0xA1, 0xFE);
  each94(set, [&](unsigned code, char32_t c) { b.pair(code | 0x8080, c); });
  if (vendor) b.extras(extras);
  if (one_way) read_one_way(b, t, extras, 0x100, 0xFFFF);
  for (const CjkPair* a = alternates; a->code; ++a) b.write_pair(a->ch, a->code | 0x8080);
  if (vendor && extra_alternates)
    for (const CjkPair* a = extra_alternates; a->code; ++a) b.write_pair(a->ch, a->code);
}

// GB18030: GBK's two-byte codes (leads 81-FE, trails 40-7E and 80-FE) with its own characters
// where they differ, every one both ways, from its one table; four bytes for the rest of the
// BMP, by the ranges.
void gb18030(Builder& b, Tables& t) {
  b.leads(0x81, 0xFE, 0x80, 0xFF);
  const uint16_t* c = cjk::kGb18030Two;
  for (unsigned l = 0x81; l <= 0xFE; ++l) {
    if (b.encoding()) {
      // Each character has its one code (no alternates): the entry straight, lead first.
      for (unsigned u = 0x40; u <= 0xFE; ++u)
        if (u != 0x7F) b.write_entry(*c++, uint32_t{2} << 24 | u << 8 | l);
      continue;
    }
    // Decoding: the row of the lead straight from the table.
    uint32_t* const row = t.pairs + ((l - 0x80) << 8);
    for (unsigned u = 0x40; u <= 0x7E; ++u) row[u] = *c++;
    for (unsigned u = 0x80; u <= 0xFE; ++u) row[u] = *c++;
    std::fill(row + 0x30, row + 0x3A, kFour);
  }
  if (b.encoding()) {
    for (unsigned r = 0; r < cjk::kGb18030RangeCount; ++r) {
      const unsigned to = r + 1 < cjk::kGb18030RangeCount ? cjk::kGb18030Ranges[r + 1].pointer
                                                          : cjk::kGb18030BmpFour;
      const cjk::Gb18030Range& x = cjk::kGb18030Ranges[r];
      t.ranges_by_char.push_back({x.ch, x.pointer, static_cast<uint16_t>(to - x.pointer)});
    }
    std::sort(t.ranges_by_char.begin(), t.ranges_by_char.end());
  }
  t.four = true;
}

// GB18030: the character of the BMP's four-byte code POINTER (below kGb18030BmpFour).
char32_t gb18030_bmp(unsigned pointer) {
  const cjk::Gb18030Range* const end = cjk::kGb18030Ranges + cjk::kGb18030RangeCount;
  const cjk::Gb18030Range* r =
      std::upper_bound(cjk::kGb18030Ranges, end, pointer,
                       [](unsigned p, const cjk::Gb18030Range& x) { return p < x.pointer; });
  --r;  // the first range starts at 0
  return r->ch + (pointer - r->pointer);
}

// The JOHAB code of a KS X 1001 code of the rows of symbols (21-2C) and hanja (4A-7D): two
// rows to a lead byte, the first row's trails from 0x31, the second's from 0xA1.
unsigned johab_symbol(unsigned k) {
  const unsigned c1 = k >> 8, c2 = k & 0xFF;
  const bool first = c1 <= 0x2C ? (c1 & 1) != 0 : (c1 & 1) == 0;
  const unsigned lead = c1 <= 0x2C ? (c1 + 0x191) >> 1 : (c1 + 0x176) >> 1;
  return lead << 8 | (first ? c2 + (c2 <= 0x6E ? 0x10 : 0x22) : c2 + 0x80);
}

// JOHAB: Hangul syllables by the standard's arithmetic (five bits each for the initial, the
// medial and the final), symbols and hanja by the rule above, the jamo of the Hangul area as
// the KS X 1001 codes they stand for.
void johab(Builder& b) {
  b.leads(0x84, 0xD3, 0x81, 0xFE);
  b.leads(0xD8, 0xDE, 0x91, 0xFE);
  b.leads(0xE0, 0xF9, 0x91, 0xFE);
  static constexpr unsigned char kMedial[21] = {3,  4,  5,  6,  7,  10, 11, 12, 13, 14, 15,
                                                18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
  for (unsigned s = 0; s < 11172; ++s) {
    const unsigned i = s / 588, m = s / 28 % 21, f = s % 28;
    const unsigned fin = f == 0 ? 1 : f <= 16 ? f + 1 : f + 2;
    b.pair(0x8000 | (i + 2) << 10 | unsigned{kMedial[m]} << 5 | fin, 0xAC00 + s);
  }
  std::vector<uint16_t> johab_of(94 * 94, 0);  // KS X 1001 code to the JOHAB code writing it
  each94(cjk::kKsc1001, [&](unsigned code, char32_t c) {
    const unsigned row = code >> 8;
    // The modern jamo of row 0x24 (to 0x2453, U+3163) live in the Hangul area.
    if ((row > 0x2C || (row == 0x24 && (code & 0xFF) < 0x54)) && (row < 0x4A || row > 0x7D))
      return;
    const unsigned j = johab_symbol(code);
    b.pair(j, c);
    johab_of[(row - 0x21) * 94 + ((code & 0xFF) - 0x21)] = static_cast<uint16_t>(j);
  });
  for (const CjkPair* x = cjk::kJohabKsc; x->code; ++x) {
    const auto ksc = static_cast<uint16_t>(x->ch & ~kReadOnly);
    const char32_t c = cjk::kKsc1001[((ksc >> 8) - 0x21) * 94 + ((ksc & 0xFF) - 0x21)];
    const bool ro = (x->ch & kReadOnly) != 0;
    b.pair(x->code, c, ro);
    if (!ro) johab_of[((ksc >> 8) - 0x21) * 94 + ((ksc & 0xFF) - 0x21)] = x->code;
  }
  for (const CjkPair* a = cjk::kKsc1001Alt; a->code; ++a)
    if (const uint16_t j = johab_of[((a->code >> 8) - 0x21) * 94 + ((a->code & 0xFF) - 0x21)])
      b.write_pair(a->ch, j);
}

// BIG5 reads one way CP950's additions, then the codes of BIG5-HKSCS that CP950 leaves
// unassigned (its codes for two characters among them), with CP950's lead and trail bytes.
void big5(Builder& b, Tables& t, CjkCodePage page, Half half) {
  const bool one_way = page == CjkCodePage::Big5 && half == Half::Decoding;
  if (page == CjkCodePage::Big5 && !one_way)
    b.leads(0xA1, 0xF9, 0xA1, 0xFE);
  else
    b.leads(0x81, 0xFE, 0xA1, 0xFE);
  const bool hkscs = page == CjkCodePage::Big5Hkscs;
  std::vector<bool> not_here(hkscs ? 0x10000 : 0);
  if (hkscs)
    for (const uint16_t* m = cjk::kBig5NotInHkscs; *m; ++m) not_here[*m] = true;
  auto missing = [&](unsigned code) { return hkscs && not_here[code]; };
  for (unsigned l = 0; l < cjk::kBig5Leads; ++l)
    for (unsigned t = 0; t < cjk::kBig5Trails; ++t) {
      const char32_t c = cjk::kBig5[l * cjk::kBig5Trails + t];
      const unsigned code = (0xA1 + l) << 8 | (t < 0x3F ? 0x40 + t : 0xA1 + t - 0x3F);
      if (c && !missing(code)) b.pair(code, c, listed(cjk::kBig5ReadOnly, code));
    }
  if (page == CjkCodePage::Cp950) b.extras(cjk::kCp950Extra);
  if (one_way) {
    read_one_way(b, t, cjk::kCp950Extra, 0x100, 0xFFFF);
    read_one_way(b, t, cjk::kHkscsExtra, 0x100, 0xFFFF);
    for (unsigned i = 0; i < cjk::kHkscsTwoCount; ++i) {
      b.pair(cjk::kHkscsTwo[i].code, kTwo + i, true);
      t.one_way.push_back(cjk::kHkscsTwo[i].code);
    }
    t.two = cjk::kHkscsTwo;
    t.two_count = cjk::kHkscsTwoCount;
  }
  if (hkscs) {
    b.extras(cjk::kHkscsExtra);
    for (unsigned i = 0; i < cjk::kHkscsTwoCount; ++i)
      b.pair(cjk::kHkscsTwo[i].code, kTwo + i, true);
    for (const CjkPair* a = cjk::kHkscsTwoAlt; a->code; ++a) b.write_pair(a->ch, a->code);
  }
  for (const CjkPair* a = cjk::kBig5Alt; a->code; ++a)
    if (!missing(a->code)) b.write_pair(a->ch, a->code);
}

// A code page given whole by one list (Apple's, which leaves out the controls 0x00-0x1F and
// 0x7F: they are themselves): its lead bytes are those of its two-byte codes, whose trails
// from 0x80 to TRAIL_HI are bad together where they have no character.
void listed_page(Builder& b, const CjkPair* list, unsigned trail_hi) {
  for (unsigned c = 0; c < 0x20; ++c) b.single(c, c);
  b.single(0x7F, 0x7F);
  bool lead[256] = {};
  for (const CjkPair* x = list; x->code; ++x)
    if (x->code >= 0x100) lead[x->code >> 8] = true;
  for (unsigned l = 0x80; l < 256; ++l)
    if (lead[l]) b.leads(l, l, 0x80, trail_hi);
  b.extras(list);
}

// The list of a code page given whole by one (Apple's), or null.
const CjkPair* listed_pages(CjkCodePage page) {
  switch (page) {
    case CjkCodePage::MacJapanese: return cjk::kMacJapanese;
    case CjkCodePage::MacKorean: return cjk::kMacKorean;
    case CjkCodePage::MacChineseSimp: return cjk::kMacChineseSimp;
    case CjkCodePage::MacChineseTrad: return cjk::kMacChineseTrad;
    default: return nullptr;
  }
}

std::unique_ptr<Tables> build(CjkCodePage page, Half half) {
  // Not zeroed: the decoding half fills its arrays whole, the encoding half leaves them alone.
  auto t = std::make_unique_for_overwrite<Tables>();
  const CjkPair* const list = listed_pages(page);
  Builder b(*t, half, list == nullptr);
  switch (page) {
    case CjkCodePage::ShiftJis:
    case CjkCodePage::Cp932:
    case CjkCodePage::EucJp:
      japanese(b, *t, page, half);
      if (page == CjkCodePage::EucJp) t->third.assign(cjk::kJis0212, cjk::kJis0212 + 94 * 94);
      break;
    case CjkCodePage::EucJisx0213:
    case CjkCodePage::ShiftJisx0213:
      jisx0213(b, *t, page == CjkCodePage::EucJisx0213);
      for (const cjk::CjkTwo& x : cjk::kJis0213Two)
        t->two_bytes.push_back({static_cast<uint16_t>(page == CjkCodePage::EucJisx0213
                                                          ? x.code | 0x8080
                                                          : sjis(x.code)),
                                x.first, x.second});
      t->two = t->two_bytes.data();
      t->two_count = cjk::kJis0213TwoCount;
      break;
    case CjkCodePage::EucKr:
    case CjkCodePage::Cp949:
      euc94(b, *t, half, cjk::kKsc1001, cjk::kKsc1001Alt, page == CjkCodePage::Cp949, 0x81,
            cjk::kCp949Extra, nullptr);
      break;
    case CjkCodePage::Johab:
      johab(b);
      break;
    case CjkCodePage::MacJapanese:
    case CjkCodePage::MacKorean:
    case CjkCodePage::MacChineseSimp:
    case CjkCodePage::MacChineseTrad:
      // Shift_JIS's trails end at 0xFC, EUC's and Big5's at 0xFE.
      listed_page(b, list, page == CjkCodePage::MacJapanese ? 0xFC : 0xFE);
      break;
    case CjkCodePage::Kps9566: {
      static constexpr CjkPair kNoAlternates[] = {{0, 0}};
      euc94(b, *t, half, cjk::kKps9566, kNoAlternates, true, 0x81, cjk::kKps9566Extra,
            nullptr);
      break;
    }
    case CjkCodePage::Gb2312:
    case CjkCodePage::Gbk:
      euc94(b, *t, half, cjk::kGb2312, cjk::kGb2312Alt, page == CjkCodePage::Gbk, 0x80, cjk::kGbkExtra,
            cjk::kGbkExtraAlt);
      break;
    case CjkCodePage::Gb18030:
      gb18030(b, *t);
      break;
    case CjkCodePage::Big5:
    case CjkCodePage::Cp950:
    case CjkCodePage::Big5Hkscs:
      big5(b, *t, page, half);
      if (page == CjkCodePage::Big5Hkscs) {
        t->two = cjk::kHkscsTwo;
        t->two_count = cjk::kHkscsTwoCount;
      }
      break;
  }
  if (half == Half::Decoding)
    for (unsigned l = 0x80; l < 0x100; ++l)
      if (t->first[l] != kLead) std::fill_n(t->pairs + ((l - 0x80) << 8), 256, kBad1);
  std::sort(t->one_way.begin(), t->one_way.end());
  t->page_at.resize(t->page_of.size());
  for (size_t i = 0; i < t->page_of.size(); ++i)
    t->page_at[i] = t->pages.data() + (size_t{t->page_of[i]} << 8);
  if (half == Half::Decoding) {
    t->ascii_bytes = true;
    for (unsigned b = 0; b < 0x80; ++b) t->ascii_bytes = t->ascii_bytes && t->first[b] == b;
  }
  if (half == Half::Encoding) {
    if (t->four) t->max_bytes = 4;
    t->ascii_same = true;
    for (char32_t c = 0; c < 0x80; ++c) {
      const unsigned char b = static_cast<unsigned char>(c);
      t->ascii_same = t->ascii_same && t->page_at[0][c] == entry(&b, 1);
    }
  }
  if (half == Half::Encoding && t->two) {
    // Several codes may start with one letter; each keeps the entry it had alone.
    for (unsigned i = 0; i < t->two_count; ++i) {
      const char32_t c = t->two[i].first;
      t->two_alone[i] = t->page_at[c >> 8][c & 0xFF];
    }
    for (unsigned i = 0; i < t->two_count; ++i) {
      const char32_t c = t->two[i].first;
      t->pages[size_t{t->page_of[c >> 8]} << 8 | (c & 0xFF)] = 0;
    }
  }
  return t;
}

// Each half is made on its first use, so that a conversion from one code page does not build
// the tables for writing it.
const Tables& tables(CjkCodePage page, Half half) {
  constexpr size_t kPages = static_cast<size_t>(CjkCodePage::MacChineseTrad) + 1;
  static std::once_flag once[2][kPages];
  static std::unique_ptr<Tables> built[2][kPages];
  const size_t h = static_cast<size_t>(half), i = static_cast<size_t>(page);
  std::call_once(once[h][i], [&] { built[h][i] = build(page, half); });
  return *built[h][i];
}

// UTF-8 of the characters of a code page's decoding tables, for decoding straight to UTF-8:
// each entry the bytes and their count as in the encoding pages (one to three bytes), 0 where
// the table has no scalar or its UTF-8 takes four bytes (written from the scalar then).
struct Utf8Tables {
  uint32_t first[256];
  std::vector<uint32_t> pairs;  // as Tables::pairs, for the lead bytes' rows (others 0)
};

// UTF-8 of C (a scalar, never a surrogate) into q[0, 4): its length.
size_t put_utf8(unsigned char* q, char32_t c) {
  if (c < 0x80) {
    q[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    q[0] = static_cast<unsigned char>(0xC0 | c >> 6);
    q[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    q[0] = static_cast<unsigned char>(0xE0 | c >> 12);
    q[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    q[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  q[0] = static_cast<unsigned char>(0xF0 | c >> 18);
  q[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
  q[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
  q[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

uint32_t utf8_entry(uint32_t c) {
  if (c >= 0x800) {
    if (c >= 0x10000) return 0;  // four bytes, or no scalar at all
    return uint32_t{3} << 24 | (0x80 | (c & 0x3F)) << 16 | (0x80 | (c >> 6 & 0x3F)) << 8 |
           (0xE0 | c >> 12);
  }
  if (c >= 0x80) return uint32_t{2} << 24 | (0x80 | (c & 0x3F)) << 8 | (0xC0 | c >> 6);
  return uint32_t{1} << 24 | c;
}

// Made on the first conversion from the code page straight to UTF-8, from its decoding half.
const Utf8Tables& utf8_tables(CjkCodePage page, const Tables& t) {
  constexpr size_t kPages = static_cast<size_t>(CjkCodePage::MacChineseTrad) + 1;
  static std::once_flag once[kPages];
  static std::unique_ptr<Utf8Tables> built[kPages];
  const size_t i = static_cast<size_t>(page);
  std::call_once(once[i], [&] {
    auto u = std::make_unique<Utf8Tables>();
    for (unsigned b = 0; b < 256; ++b) u->first[b] = utf8_entry(t.first[b]);
    u->pairs.assign(128 * 256, 0);
    for (unsigned l = 0x80; l < 0x100; ++l)
      if (t.first[l] == kLead)
        for (unsigned x = 0; x < 256; ++x) {
          const size_t at = (l - 0x80) << 8 | x;
          u->pairs[at] = utf8_entry(t.pairs[at]);
        }
    built[i] = std::move(u);
  });
  return *built[i];
}

void store4(unsigned char* q, uint32_t e) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  e = __builtin_bswap32(e);
#endif
  std::memcpy(q, &e, 4);
}

// Eight bytes widened into out[0, 8) and, with ENDS, ends[0, 8) (ends[i] = base + i + 1), of
// which the leading ASCII ones count: their number (0 to 8). Entries past them are scratch.
template <bool Ends>
size_t widen8_run(const unsigned char* in, char32_t* out, size_t* ends, size_t base) {
  return ascii::widen8_prefix<Ends>(in, out, ends, base);
}

// With UTF8, the UTF-8 of C at q, from its entry E when nonzero; what follows it.
template <bool Utf8>
unsigned char* utf8_put(unsigned char* q, uint32_t e, char32_t c) {
  if constexpr (Utf8) {
    if (e) {
      store4(q, e);
      return q + (e >> 24);
    }
    return q + put_utf8(q, c);
  }
  return q;
}

class CjkDecoder final : public Decoder {
 public:
  CjkDecoder(const Tables& t, CjkCodePage page) : t_(t), page_(page) {}

  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    return run<false>(in, len, out, ends, cap, nullptr, nullptr);
  }

  bool decodes_to_utf8() const override { return true; }

  DecodeResult decode_utf8(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                           size_t cap, unsigned char* utf8, size_t* written) override {
    if (!u8_) u8_ = &utf8_tables(page_, t_);
    return run<true>(in, len, out, ends, cap, utf8, written);
  }

  bool offsets_on_request() const override { return true; }

  void reset() override {}

 private:
  template <bool Utf8>
  DecodeResult run(const unsigned char* in, size_t len, char32_t* out, size_t* ends, size_t cap,
                   unsigned char* utf8, size_t* written) {
    two_ = false;
    DecodeResult r = ends ? decode_some<true, Utf8>(in, len, out, ends, cap, utf8, written)
                          : decode_some<false, Utf8>(in, len, out, ends, cap, utf8, written);
    r.grouped = two_;
    return r;
  }

  // With ENDS the offsets are recorded; with UTF8 the scalars also go to utf8 as UTF-8 (room
  // for four bytes a scalar), *written its length.
  template <bool Ends, bool Utf8>
  DecodeResult decode_some(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                           size_t cap, unsigned char* utf8, size_t* written) {
    const uint32_t* const first = t_.first;
    const uint32_t* const pairs = t_.pairs;
    const uint32_t* const u8first = Utf8 ? u8_->first : nullptr;
    const uint32_t* const u8pairs = Utf8 ? u8_->pairs.data() : nullptr;
    const bool ascii_bytes = t_.ascii_bytes;
    unsigned char* q = utf8;
    size_t p = 0, k = 0;
    auto set_end = [ends](size_t at, size_t v) {
      if constexpr (Ends) ends[at] = v;
    };
    // (q passed by value: a store through it could otherwise alias a q held in memory.)
    auto done = [utf8, written](Stop stop, size_t at, size_t made, const unsigned char* end,
                                size_t bad = 0) {
      if constexpr (Utf8) *written = static_cast<size_t>(end - utf8);
      return DecodeResult{stop, at, made, bad};
    };
    for (;;) {
      {
        // Whole characters with no bound checks: each reads at most two bytes and writes one
        // scalar, so that M of them fit, a pair's second byte included. Anything else (a bad
        // byte, EUC-JP's and GB18030's longer codes, the last byte) takes the careful way below.
        const size_t m = std::min(cap - k, (len - p) / 2);
        char32_t* const o = out + k;
        size_t* const e = Ends ? ends + k : nullptr;
        size_t j = 0;
        // Runs of codes of two bytes and runs of ASCII, each in a loop of its own: text that
        // changes script every word or two switches between them cheaply.
        while (j < m) {
          unsigned char b;
          while ((b = in[p]) >= 0x80) {
            // The pair first: a byte that is no lead has no pairs (build), so that its single
            // character or its fault comes from the first table then.
            const size_t at = (size_t{b} << 8 | in[p + 1]) - 0x8000;
            const uint32_t c = pairs[at];
            if (c <= kMaxScalar) {
              o[j] = c;
              q = utf8_put<Utf8>(q, Utf8 ? u8pairs[at] : 0, c);
              p += 2;
            } else {
              const uint32_t f = first[b];
              if (f >= kLead) goto careful;
              o[j] = f;
              q = utf8_put<Utf8>(q, Utf8 ? u8first[b] : 0, f);
              ++p;
            }
            if constexpr (Ends) e[j] = p;
            if (++j == m) goto careful;
          }
          if (!ascii_bytes) {
            // A code page whose bytes below 0x80 are not all ASCII: each by the table.
            const uint32_t f = first[b];
            if (f >= kLead) goto careful;
            o[j] = f;
            q = utf8_put<Utf8>(q, Utf8 ? u8first[b] : 0, f);
            ++p;
            if constexpr (Ends) e[j] = p;
            ++j;
            continue;
          }
          // ASCII: a lone byte (a space between words) alone, a run eight at a time, all
          // eight widened (and copied) and those of the run kept (eight bytes fit: the run
          // takes one byte a scalar); near the end of the stretch a byte at a time.
          if (in[p + 1] >= 0x80 || m - j < 8) {
            o[j] = b;
            if constexpr (Utf8) *q++ = b;
            ++p;
            if constexpr (Ends) e[j] = p;
            ++j;
            continue;
          }
          size_t run;
          do {
            run = widen8_run<Ends>(in + p, o + j, Ends ? e + j : nullptr, p);
            if constexpr (Utf8) {
              std::memcpy(q, in + p, 8);
              q += run;
            }
            p += run;
            j += run;
          } while (run == 8 && m - j >= 8);
        }
      careful:
        k += j;
      }
      if (p == len) return done(Stop::InputEmpty, p, k, q);
      if (k == cap) return done(Stop::OutputFull, p, k, q);
      const unsigned char b = in[p];
      const uint32_t f = first[b];
      if (f < kLead) {
        out[k] = f;
        q = utf8_put<Utf8>(q, 0, f);
        set_end(k++, ++p);
        continue;
      }
      if (f != kLead) return done(Stop::Malformed, p, k, q, 1);
      if (len - p < 2) return done(Stop::Incomplete, p, k, q);
      const unsigned char t = in[p + 1];
      const uint32_t c = pairs[(b - 0x80) << 8 | t];
      if (c <= kMaxScalar) {
        out[k] = c;
        q = utf8_put<Utf8>(q, 0, c);
        p += 2;
        set_end(k++, p);
        continue;
      }
      if (c == kFour) {
        // GB18030: a third byte 81-FE and a fourth 30-39 follow, else the lead is bad alone.
        if (len - p < 3) return done(Stop::Incomplete, p, k, q);
        const unsigned char u = in[p + 2];
        if (u < 0x81 || u > 0xFE) return done(Stop::Malformed, p, k, q, 1);
        if (len - p < 4) return done(Stop::Incomplete, p, k, q);
        const unsigned char v = in[p + 3];
        if (v < 0x30 || v > 0x39) return done(Stop::Malformed, p, k, q, 1);
        const unsigned at = ((b - 0x81u) * 10 + (t - 0x30u)) * 1260 + (u - 0x81u) * 10 + (v - 0x30u);
        char32_t d;
        if (at < cjk::kGb18030BmpFour)
          d = gb18030_bmp(at);
        else if (at - cjk::kGb18030Supplementary < 0x100000)
          d = 0x10000 + (at - cjk::kGb18030Supplementary);
        else
          return done(Stop::Malformed, p, k, q, 4);
        out[k] = d;
        q = utf8_put<Utf8>(q, 0, d);
        p += 4;
        set_end(k++, p);
        continue;
      }
      if (c >= kTwo && c < kTwo + t_.two_count) {
        // Two characters, both ending after the code: they go out whole or not at all.
        if (cap - k < 2) return done(Stop::OutputFull, p, k, q);
        const cjk::CjkTwo& two = t_.two[c - kTwo];
        out[k] = two.first;
        out[k + 1] = two.second;
        q = utf8_put<Utf8>(q, 0, two.first);
        q = utf8_put<Utf8>(q, 0, two.second);
        p += 2;
        set_end(k++, p);
        set_end(k++, p);
        two_ = true;
        continue;
      }
      if (c != kLead) return done(Stop::Malformed, p, k, q, c == kBad2 ? 2u : 1u);
      // EUC-JP's 8F: a JIS X 0212 code follows.
      if (len - p < 3) return done(Stop::Incomplete, p, k, q);
      const unsigned char u = in[p + 2];
      const bool trail = u >= 0xA1 && u <= 0xFE;
      const char32_t d = trail ? t_.third[(t - 0xA1) * 94 + (u - 0xA1)] : 0;
      if (!d) return done(Stop::Malformed, p, k, q, trail ? 3u : 2u);
      out[k] = d;
      q = utf8_put<Utf8>(q, 0, d);
      p += 3;
      set_end(k++, p);
    }
  }

  const Tables& t_;
  CjkCodePage page_;
  const Utf8Tables* u8_ = nullptr;  // made on the first decode_utf8
  bool two_ = false;  // this call produced a code's two characters
};

class CjkEncoder final : public Encoder {
 public:
  explicit CjkEncoder(const Tables& t) : t_(t), page_at_(t.page_at.data()) {}

  // A held letter goes out before the next scalar, in a code of its own or of two.
  size_t max_bytes_per_scalar() const override { return pending_ ? 0 : t_.max_bytes; }

  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    size_t i = 0, w = 0;
    if (pending_) {
      // A letter held back at the end of the last call: what follows decides its code.
      if (n == 0) return {Stop::InputEmpty, 0, 0};
      uint32_t e = two_of(pending_, in[0]);
      const bool both = e != 0;
      if (!both) e = alone(pending_);
      if (cap < bytes_of(e)) return {Stop::OutputFull, 0, 0};
      w = put(out, e);
      pending_ = 0;
      i = both ? 1 : 0;
    }
    while (i < n) {
      {
        // A stretch with room for four bytes a scalar needs no room check: an entry goes
        // out in one four-byte store of which its count says how much is kept.
        const char32_t* p = in + i;
        const char32_t* const pe = p + std::min(n - i, (cap - w) / 4);
        unsigned char* q = out + w;
        // (The pages in a local: the stores could otherwise alias the member.)
        const uint32_t* const* const pages = page_at_;
        // Where the code page writes ASCII as itself, eight at a time.
        if (t_.ascii_same)
          for (; pe - p >= 8 && ascii::narrow8(p, q); p += 8) q += 8;
        for (; p < pe; ++p) {
          const char32_t c = *p;
          if (c > kMaxScalar) break;
          const uint32_t e = pages[c >> 8][c & 0xFF];
          if (e == 0) break;
          store(q, e);
          q += e >> 24;
        }
        i = static_cast<size_t>(p - in);
        w = static_cast<size_t>(q - out);
        if (i == n) break;
      }
      const char32_t c = in[i];
      uint32_t e = lookup(c);
      size_t take = 1;
      if (e == 0) {
        if (!starts_two(c)) return {Stop::Unmappable, i, w};
        if (i + 1 == n) {
          // Consumed, and written when the next scalar or the end says how.
          pending_ = c;
          return {Stop::InputEmpty, n, w};
        }
        e = two_of(c, in[i + 1]);
        if (e)
          take = 2;
        else
          e = alone(c);
      }
      if (cap - w < bytes_of(e)) return {Stop::OutputFull, i, w};
      w += put(out + w, e);
      i += take;
    }
    return {Stop::InputEmpty, n, w};
  }

  bool finish(unsigned char* out, size_t cap, size_t* written) override {
    *written = 0;
    if (!pending_) return true;
    const uint32_t e = alone(pending_);
    if (cap < bytes_of(e)) return false;
    *written = put(out, e);
    pending_ = 0;
    return true;
  }

  void reset() override {
    pending_ = 0;
    leave_ = 0;
  }
  CodecState snapshot() override { return CodecState::of(pending_); }
  void restore(CodecState s) override { pending_ = s.as<char32_t>(); }
  bool context_free() const override { return t_.two == nullptr; }
  bool encodes_from_utf8() const override { return t_.two == nullptr; }

  size_t encode_utf8(const unsigned char* in, size_t len, char32_t* scalars, size_t cap,
                     unsigned char* out, size_t room, size_t* made, size_t* written) override {
    if (leave_ > 0) {
      // Text of long runs: the next few batches go the general way at once.
      --leave_;
      *made = *written = 0;
      return 0;
    }
    const unsigned char* p = in;
    const unsigned char* const end = in + len;
    char32_t* s = scalars;
    char32_t* const s_end = scalars + cap;
    unsigned char* q = out;
    const uint32_t* const* const pages = page_at_;
    const bool ascii_same = t_.ascii_same;
    constexpr unsigned kLongThrees = 12, kLeaveAfterLong = 4;
    unsigned threes = 0;  // three-byte characters in a row
    // Stretches with no bound check but the count: a character takes at most three bytes
    // here and is read with one four-byte load, so that M of them fit the input; the last
    // bytes of the input are left to the decoder.
    for (;;) {
      const size_t in_left = static_cast<size_t>(end - p);
      const size_t room_left = room - static_cast<size_t>(q - out);
      const size_t m = std::min({static_cast<size_t>(s_end - s), room_left / 4,
                                 in_left < 4 ? 0 : (in_left - 4) / 3 + 1});
      if (m == 0) break;
      char32_t* const stop = s + m;
      while (s < stop) {
        uint32_t w;
        std::memcpy(&w, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        w = __builtin_bswap32(w);
#endif
        char32_t c;
        unsigned n;
        if ((w & 0xC0C0F0) == 0x8080E0) {
          // Three bytes: E0-EF and two continuation bytes, no overlong form. (Surrogates have
          // no page: nothing writes them.) A long run of them is left to the decoder's
          // block steps, which read them faster.
          c = (w & 0x0F) << 12 | (w & 0x3F00) >> 2 | (w >> 16 & 0x3F);
          if (c < 0x800) goto stopped;
          if (++threes > kLongThrees) {
            // Soon after the start: text of long runs, left to the general way for a while.
            if (s - scalars < 64) leave_ = kLeaveAfterLong;
            goto stopped;
          }
          n = 3;
        } else if ((w & 0x80) == 0) {
          threes = 0;
          if (ascii_same && (w & 0x8000) == 0 && stop - s >= 8) {
            // An ASCII run (not a lone byte, a space between words) eight at a time: all
            // eight copied and widened, those of the run kept (the next eight bytes are in
            // the input: M counts three bytes a character).
            const size_t run = widen8_run<false>(p, s, nullptr, 0);
            std::memcpy(q, p, 8);
            p += run;
            s += run;
            q += run;
            continue;
          }
          c = w & 0x7F;
          n = 1;
        } else if ((w & 0xC0E0) == 0x80C0) {
          threes = 0;
          c = (w & 0x1F) << 6 | (w >> 8 & 0x3F);
          if (c < 0x80) goto stopped;
          n = 2;
        } else {
          goto stopped;  // four bytes, or bad
        }
        const uint32_t e = pages[c >> 8][c & 0xFF];
        if (e < kOneByte) goto stopped;  // nothing writes it here, or GB18030's four bytes
        store(q, e);
        q += e >> 24;
        *s++ = c;
        p += n;
      }
    }
  stopped:
    *made = static_cast<size_t>(s - scalars);
    *written = static_cast<size_t>(q - out);
    return static_cast<size_t>(p - in);
  }

 private:
  uint32_t lookup(char32_t c) const {
    if (c > kMaxScalar) return 0;
    const uint32_t e = page_at_[c >> 8][c & 0xFF];
    if (e != 0 || !t_.four) return e;
    if (c >= 0x10000) return cjk::kGb18030Supplementary + (c - 0x10000) + 1;
    // A BMP character beyond the two-byte codes: the last range starting at it or before.
    const auto& ranges = t_.ranges_by_char;
    auto r = std::upper_bound(ranges.begin(), ranges.end(), c,
                              [](char32_t ch, const std::array<uint16_t, 3>& x) { return ch < x[0]; });
    if (r == ranges.begin()) return 0;
    --r;
    return c - (*r)[0] < (*r)[2] ? (*r)[1] + (c - (*r)[0]) + 1 : 0;
  }

  // GB18030's four bytes of the entry of pointer E - 1, the first lowest.
  static uint32_t four_bytes(uint32_t e) {
    uint32_t p = e - 1;
    const uint32_t b4 = 0x30 + p % 10;
    p /= 10;
    const uint32_t b3 = 0x81 + p % 126;
    p /= 126;
    return (0x81 + p / 10) | (0x30 + p % 10) << 8 | b3 << 16 | b4 << 24;
  }

  bool starts_two(char32_t c) const {
    for (unsigned i = 0; i < t_.two_count; ++i)
      if (t_.two[i].first == c) return true;
    return false;
  }
  // The entry of the code for C followed by NEXT, or 0.
  uint32_t two_of(char32_t c, char32_t next) const {
    for (unsigned i = 0; i < t_.two_count; ++i)
      if (t_.two[i].first == c && t_.two[i].second == next) {
        const unsigned char bytes[] = {static_cast<unsigned char>(t_.two[i].code >> 8),
                                       static_cast<unsigned char>(t_.two[i].code)};
        return entry(bytes, 2);
      }
    return 0;
  }
  uint32_t alone(char32_t c) const {
    for (unsigned i = 0; i < t_.two_count; ++i)
      if (t_.two[i].first == c) return t_.two_alone[i];
    return 0;
  }

  static size_t put(unsigned char* q, uint32_t e) {
    if (e < kOneByte) {
      store(q, four_bytes(e));
      return 4;
    }
    const size_t count = e >> 24;
    for (size_t j = 0; j < count; ++j) q[j] = static_cast<unsigned char>(e >> (8 * j));
    return count;
  }

  static void store(unsigned char* q, uint32_t e) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    e = __builtin_bswap32(e);
#endif
    std::memcpy(q, &e, 4);
  }

  const Tables& t_;
  const uint32_t* const* page_at_;
  char32_t pending_ = 0;  // Big5-HKSCS: a letter whose code waits for the next
  unsigned leave_ = 0;  // encode_utf8: calls that take nothing, after a long run of them
};

CjkCodePage page_of(const Encoding& e) { return *static_cast<const CjkCodePage*>(e.data); }

}  // namespace

const std::vector<uint32_t>& cjk_one_way_reads(const Encoding& e) {
  static const std::vector<uint32_t> none;
  if (e.make_decoder != make_cjk_decoder) return none;  // not one of these code pages
  return tables(page_of(e), Half::Decoding).one_way;
}

bool cjk_reads_one_way(const Encoding& e, uint32_t code) {
  const std::vector<uint32_t>& v = cjk_one_way_reads(e);
  return std::binary_search(v.begin(), v.end(), code);
}

std::unique_ptr<Decoder> make_cjk_decoder(const Encoding& e) {
  return std::make_unique<CjkDecoder>(tables(page_of(e), Half::Decoding), page_of(e));
}

std::unique_ptr<Encoder> make_cjk_encoder(const Encoding& e) {
  return std::make_unique<CjkEncoder>(tables(page_of(e), Half::Encoding));
}

}  // namespace versyn
