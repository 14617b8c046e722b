// SPDX-License-Identifier: MIT
// The plain kernels, the reference that every other set is tested against, and the choice of
// the process's table.
#include "kernels/kernels.h"

#include <atomic>
#include <cstring>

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

constexpr Kernels kPlain = {
    Set::Plain,       "plain",
    nullptr,          nullptr,
    nullptr,          plain_bmp_units,
    plain_line_feeds, plain_through_last_line_feed,
    plain_short_line_feeds, plain_printable_ascii,
    nullptr,          nullptr,
    utf8_utf16_entry<PlainUtf16>,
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
