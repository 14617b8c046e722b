// SPDX-License-Identifier: MIT
// The plain kernels, the reference that every other set is tested against, and the choice of
// the process's table.
#include "kernels/kernels.h"

#include <atomic>
#include <cstring>
#include <type_traits>

#include "kernels/utf8_utf16.h"
#include "kernels/x86.h"

namespace versyn::kernels {
namespace {

size_t plain_bmp_units(const char32_t* in, size_t n, unsigned char* out, bool swap) {
  size_t i = 0;
  for (; n - i >= 16; i += 16) {
    bool fits = true;
    for (size_t j = 0; j < 16; ++j) {
      const char32_t c = in[i + j];
      fits &= c < 0xD800 || (c >= 0xE000 && c < 0x10000);
    }
    if (!fits) break;
    for (size_t j = 0; j < 16; ++j) {
      const uint16_t u = static_cast<uint16_t>(in[i + j]);
      const uint16_t v = swap ? static_cast<uint16_t>(u << 8 | u >> 8) : u;
      std::memcpy(out + 2 * (i + j), &v, 2);
    }
  }
  return i;
}

size_t plain_line_feeds(const uint32_t* ucs, size_t n) {
  size_t feeds = 0;
  for (size_t i = 0; i < n; i++) feeds += ucs[i] == 0x0A;
  return feeds;
}

size_t plain_through_last_line_feed(const uint32_t* ucs, size_t n) {
  size_t i = n;
  while (i > 0 && ucs[i - 1] != 0x0A) i--;
  return i;
}

size_t plain_short_line_feeds(const uint32_t* ucs, size_t n, size_t* tail) {
  size_t feeds = 0;
  for (size_t i = 0; i < n; i++)
    if (ucs[i] == 0x0A) {
      feeds++;
      *tail = i + 1;
    }
  return feeds;
}

size_t plain_printable_ascii(const uint32_t* ucs, size_t n) {
  size_t i = 0;
  while (i < n && ucs[i] >= 0x20 && ucs[i] < 0x7F) i++;
  return i;
}

struct PlainUtf16 {
  template <bool Swap, bool Pairs, bool Runs>
  static void run(const unsigned char** in, const unsigned char* end, unsigned char** out,
                  const unsigned char* out_end, char32_t** r, const char32_t* run_end) {
    utf8_utf16_chars<Swap, Pairs, Runs>(in, end, out, out_end, r, run_end);
  }
};

// Characters from P (units byte-swapped when SWAP) while a unit is readable before END and
// there is room before OUT_END, stopping before any surrogate when not PAIRS, before a lone
// one, and before a pair cut by END: their scalars at O, their UTF-8 at Q, and when ENDS their
// ends from ORIGIN at E. Advances every pointer.
template <bool Swap, bool Pairs, bool Ends>
inline void utf16_utf8_plain(const unsigned char*& p, const unsigned char* end, char32_t*& o,
                             const char32_t* out_end, unsigned char*& q, size_t*& e,
                             const unsigned char* origin) {
  auto unit = [](const unsigned char* at) {
    uint16_t u;
    std::memcpy(&u, at, 2);
    if constexpr (Swap) u = static_cast<uint16_t>(u << 8 | u >> 8);
    return uint32_t{u};
  };
  while (end - p >= 2 && o < out_end) {
    uint32_t c = unit(p);
    size_t n = 2;
    if (c - 0xD800 < 0x800) {
      if (!Pairs || c >= 0xDC00 || end - p < 4) break;
      const uint32_t low = unit(p + 2);
      if (low - 0xDC00 >= 0x400) break;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      n = 4;
    }
    p += n;
    *o++ = c;
    q = put_utf8(q, c);
    if constexpr (Ends) *e++ = static_cast<size_t>(p - origin);
  }
}

// The vector sets' steps one character at a time, as far as the input and the room go.
void plain_utf16_utf8(const unsigned char** in, const unsigned char* end, char32_t** out,
                      const char32_t* out_end, unsigned char** q, size_t** ends,
                      const unsigned char* origin, bool swap, bool pairs) {
  size_t* none = nullptr;
  auto go = [&](auto swap_c, auto pairs_c) {
    constexpr bool S = decltype(swap_c)::value, P = decltype(pairs_c)::value;
    if (ends)
      utf16_utf8_plain<S, P, true>(*in, end, *out, out_end, *q, *ends, origin);
    else
      utf16_utf8_plain<S, P, false>(*in, end, *out, out_end, *q, none, origin);
  };
  using T = std::true_type;
  using F = std::false_type;
  if (swap)
    pairs ? go(T{}, T{}) : go(T{}, F{});
  else
    pairs ? go(F{}, T{}) : go(F{}, F{});
}

constexpr Kernels kPlain = {
    Set::Plain,       "plain",
    nullptr,          nullptr,
    nullptr,          plain_bmp_units,
    plain_line_feeds, plain_through_last_line_feed,
    plain_short_line_feeds, plain_printable_ascii,
    nullptr,          nullptr,
    utf8_utf16_entry<PlainUtf16>,
    plain_utf16_utf8,
};

// The set chosen before the first call of active(), as Set + 1; 0 for the machine's best.
std::atomic<int> chosen{0};
std::atomic<bool> fixed{false};

const Kernels& fill() {
  fixed.store(true);
  if (const int c = chosen.load(); c != 0) return *of(static_cast<Set>(c - 1));
  const std::vector<Set> sets = available();
  return *of(sets.back());
}

}  // namespace

const Kernels* of(Set set) {
  if (set == Set::Plain) return &kPlain;
  return x86_table(set);
}

std::vector<Set> available() {
  std::vector<Set> sets;
  for (const Set s : {Set::Plain, Set::Sse2, Set::Ssse3, Set::Avx2})
    if (of(s)) sets.push_back(s);
  return sets;
}

bool parse(const char* name, Set* set) {
  for (const Set s : {Set::Plain, Set::Sse2, Set::Ssse3, Set::Avx2}) {
    const char* names[] = {"plain", "sse2", "ssse3", "avx2"};
    if (std::strcmp(name, names[static_cast<int>(s)]) == 0) {
      *set = s;
      return true;
    }
  }
  return false;
}

const Kernels& active() {
  static const Kernels& table = fill();
  return table;
}

bool choose(Set set) {
  if (fixed.load() || !of(set)) return false;
  chosen.store(static_cast<int>(set) + 1);
  return !fixed.load();
}

}  // namespace versyn::kernels
