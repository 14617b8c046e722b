// SPDX-License-Identifier: MIT
// Decoding is one lookup in the generated 94x94 arrays. Encoding goes through a page table per
// set, built from the same arrays on first use (thread-safely, by a function-local static),
// so that a process that never writes a set never pays for it.
#include "codecs/cjk/charsets.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "codecs/cjk/tables.h"

namespace versyn::cjk {

namespace {

constexpr CjkPair kNoPairs[] = {{0, 0}};

template <typename T>
char32_t lookup94(const T* set, uint16_t code) {
  const unsigned b1 = code >> 8, b2 = code & 0xFF;
  if (b1 < 0x21 || b1 > 0x7E || b2 < 0x21 || b2 > 0x7E) return 0;
  return set[(b1 - 0x21) * 94 + (b2 - 0x21)];
}

// Characters of the BMP to codes: 256 pages of 256, made for the pages that have one.
class Reverse {
 public:
  Reverse(const uint16_t* set, const uint16_t* read_only, const CjkPair* alternates) {
    for (unsigned i = 0; i < 94 * 94; ++i) {
      const uint16_t code = static_cast<uint16_t>((i / 94 + 0x21) << 8 | (i % 94 + 0x21));
      if (set[i] && !listed(read_only, code)) put(set[i], code);
    }
    for (const CjkPair* a = alternates; a->code; ++a)
      if (!get(a->ch)) put(a->ch, a->code);
  }

  uint16_t get(char32_t c) const {
    if (c > 0xFFFF || !pages_[c >> 8]) return 0;
    return pages_[c >> 8][c & 0xFF];
  }

 private:
  static bool listed(const uint16_t* list, uint16_t code) {
    for (; list && *list; ++list)
      if (*list == code) return true;
    return false;
  }

  void put(char32_t c, uint16_t code) {
    auto& page = pages_[c >> 8];
    if (!page) page = std::make_unique<uint16_t[]>(256);  // zeroed
    if (!page[c & 0xFF]) page[c & 0xFF] = code;
  }

  std::unique_ptr<uint16_t[]> pages_[256];
};

}  // namespace

char32_t jisx0208_decode(uint16_t code) { return lookup94(kJis0208, code); }
char32_t jisx0212_decode(uint16_t code) { return lookup94(kJis0212, code); }
char32_t ksx1001_decode(uint16_t code) { return lookup94(kKsc1001, code); }
char32_t gb2312_decode(uint16_t code) { return lookup94(kGb2312, code); }

uint16_t jisx0208_encode(char32_t c) {
  static const Reverse r(kJis0208, nullptr, kJis0208Alt);
  return r.get(c);
}

uint16_t jisx0212_encode(char32_t c) {
  static const Reverse r(kJis0212, kJis0212ReadOnly, kJis0212Alt);
  // Read-only codes aside, no JIS X 0212 character is ASCII or JIS X 0208 (gen.py checks).
  return r.get(c);
}

uint16_t ksx1001_encode(char32_t c) {
  static const Reverse r(kKsc1001, nullptr, kKsc1001Alt);
  return r.get(c);
}

uint16_t gb2312_encode(char32_t c) {
  static const Reverse r(kGb2312, nullptr, kGb2312Alt);
  return r.get(c);
}

namespace {

// JIS X 0208 as JIS X 0213 reads it.
struct Read208 {
  uint16_t set[94 * 94];
  Read208() {
    std::copy(kJis0208, kJis0208 + 94 * 94, set);
    for (const CjkPair* o = kJis0213Over0208; o->code; ++o)
      set[((o->code >> 8) - 0x21) * 94 + (o->code & 0xFF) - 0x21] = static_cast<uint16_t>(o->ch);
  }
};
const Read208& read208() {
  static const Read208 r;
  return r;
}

}  // namespace

char32_t jisx0213_read208(uint16_t code) { return lookup94(read208().set, code); }

uint16_t jisx0213_write208(char32_t c) {
  static const Reverse r(read208().set, nullptr, kNoPairs);
  return r.get(c);
}

uint16_t jisx0213_alternate(char32_t c) {
  for (const CjkPair* a = kJis0213Alt; a->code; ++a)
    if (a->ch == c) return a->code;
  return 0;
}

char32_t jisx0213_iso2022(uint16_t code) {
  for (const CjkPair* a = kJis0213Iso2022; a->code; ++a)
    if (a->code == code) return a->ch;
  return 0;
}

char32_t jisx0213_decode(uint16_t code) {
  if (code & kJis0213Plane2Code)
    return lookup94(kJis0213Plane2, static_cast<uint16_t>(code & ~kJis0213Plane2Code));
  return lookup94(kJis0213Plane1, code);
}

bool jisx0213_pair(uint16_t code, char32_t* first, char32_t* second) {
  for (const CjkTwo& t : kJis0213Two)
    if (t.code == code) {
      *first = t.first;
      *second = t.second;
      return true;
    }
  return false;
}

namespace {

// JIS X 0213's own characters to their codes; the first code given a character keeps it.
class Reverse0213 {
 public:
  Reverse0213() {
    for (uint16_t plane : {uint16_t{0}, kJis0213Plane2Code}) {
      const uint32_t* set = plane ? kJis0213Plane2 : kJis0213Plane1;
      for (unsigned i = 0; i < 94 * 94; ++i) {
        const uint16_t code = static_cast<uint16_t>(plane | (i / 94 + 0x21) << 8 | (i % 94 + 0x21));
        if (set[i] && !read_only(code)) map_.emplace(set[i], code);
      }
    }
  }
  uint16_t get(char32_t c) const {
    const auto it = map_.find(c);
    return it == map_.end() ? 0 : it->second;
  }

 private:
  static bool read_only(uint16_t code) {
    for (const uint16_t* r = kJis0213ReadOnly; *r; ++r)
      if (*r == code) return true;
    return false;
  }
  std::unordered_map<char32_t, uint16_t> map_;
};

}  // namespace

uint16_t jisx0213_encode(char32_t c) {
  static const Reverse0213 r;
  return r.get(c);
}

bool jisx0213_starts_pair(char32_t c) {
  // The letters are Latin (below U+0300) and kana (U+304B..U+31F7): most text has none.
  if (c < 0xE6 || (c > 0x2E9 && c < 0x304B) || c > 0x31F7) return false;
  for (const CjkTwo& t : kJis0213Two)
    if (t.first == c) return true;
  return false;
}

uint16_t jisx0213_encode_pair(char32_t first, char32_t second) {
  for (const CjkTwo& t : kJis0213Two)
    if (t.first == first && t.second == second) return t.code;
  return 0;
}

bool jisx0213_added_2004(uint16_t code) {
  for (const uint16_t* a = kJis0213Added2004; *a; ++a)
    if (*a == code) return true;
  return false;
}

unsigned char japanese_ascii_alternate(char32_t c) {
  for (const CjkPair* a = kJapaneseAsciiAlt; a->code; ++a)
    if (a->ch == c) return static_cast<unsigned char>(a->code);
  return 0;
}

}  // namespace versyn::cjk
