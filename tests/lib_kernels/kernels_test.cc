// SPDX-License-Identifier: MIT
// Every set of vector kernels that the build and the machine have, called directly, against
// the plain kernels or a plain reference written here: on random text of every kind of
// character and value (well-formed or not, line feeds and their look-alikes), in every
// length around the steps, with guards after the room given so that no kernel writes past it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels/kernels.h"

namespace {

using versyn::kernels::Kernels;
using versyn::kernels::Set;

const Kernels& plain() { return *versyn::kernels::of(Set::Plain); }

class KernelSet : public testing::TestWithParam<Set> {
 protected:
  const Kernels& k() const { return *versyn::kernels::of(GetParam()); }
  std::mt19937 rng{1234};
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
};

std::string set_name(const testing::TestParamInfo<Set>& i) {
  return versyn::kernels::of(i.param)->name;
}

// The available sets that have a kernel (the others leave its work to the codecs' loops).
template <auto Kernel>
std::vector<Set> sets_with() {
  std::vector<Set> sets;
  for (const Set s : versyn::kernels::available())
    if (versyn::kernels::of(s)->*Kernel) sets.push_back(s);
  return sets;
}

INSTANTIATE_TEST_SUITE_P(Sets, KernelSet, testing::ValuesIn(versyn::kernels::available()), set_name);

class Utf8Decoding : public KernelSet {};
class Encoding : public KernelSet {};
class DirectSteps : public KernelSet {};
INSTANTIATE_TEST_SUITE_P(Sets, Utf8Decoding, testing::ValuesIn(sets_with<&Kernels::utf8_decode>()),
                         set_name);
INSTANTIATE_TEST_SUITE_P(Sets, Encoding, testing::ValuesIn(sets_with<&Kernels::utf8_encode>()),
                         set_name);
INSTANTIATE_TEST_SUITE_P(Sets, DirectSteps, testing::ValuesIn(sets_with<&Kernels::direct_steps>()),
                         set_name);
// A build without vector code has none of them.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Utf8Decoding);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Encoding);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DirectSteps);

TEST(Kernels, TheTablesAndTheirNames) {
  const std::vector<Set> sets = versyn::kernels::available();
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front(), Set::Plain);
  bool active_listed = false;
  for (const Set s : sets) {
    const Kernels* t = versyn::kernels::of(s);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->set, s);
    Set parsed;
    ASSERT_TRUE(versyn::kernels::parse(t->name, &parsed));
    EXPECT_EQ(parsed, s);
    active_listed |= &versyn::kernels::active() == t;
  }
  // The best the machine has, and fixed: too late to choose another.
  EXPECT_TRUE(active_listed);
  EXPECT_EQ(&versyn::kernels::active(), versyn::kernels::of(sets.back()));
  EXPECT_FALSE(versyn::kernels::choose(Set::Plain));
  Set none;
  EXPECT_FALSE(versyn::kernels::parse("avx512", &none));
}

std::string utf8_of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6), s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += char(0xE0 | c >> 12), s += char(0x80 | (c >> 6 & 0x3F)), s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xF0 | c >> 18), s += char(0x80 | (c >> 12 & 0x3F));
    s += char(0x80 | (c >> 6 & 0x3F)), s += char(0x80 | (c & 0x3F));
  }
  return s;
}

// Random UTF-8 of the kinds a block meets: runs of ASCII, two-, three- and four-byte forms,
// and now and then something not well-formed.
std::string random_utf8(std::mt19937& rng, size_t bytes, bool clean) {
  static const char* const bad[] = {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                    "\x80",     "\xC2",         "\xE3\x81",     "\xF0\x9F\x98",
                                    "\xF8\x88\x80\x80\x80", "\xFF"};
  std::string s;
  auto put = [&](char32_t c) { s += utf8_of(c); };
  std::uniform_int_distribution<int> kind(0, clean ? 4 : 5), run(1, 40);
  while (s.size() < bytes) {
    const int which = kind(rng);
    const int n = run(rng);
    for (int j = 0; j < n; ++j) {
      const uint32_t r = rng();
      switch (which) {
        case 0: s += char(0x20 + r % 0x5F); break;
        case 1: put(0x80 + r % 0x780); break;
        case 2: {
          char32_t c = 0x800 + r % 0xF800;
          if (c >= 0xD800 && c < 0xE000) c += 0x800;
          put(c);
          break;
        }
        case 3: put(0x10000 + r % 0x100000); break;
        case 4: put(r % 2 ? char32_t(0x20 + r % 0x5F) : char32_t(0x3040 + r % 0x60)); break;
        default: s += bad[r % 10]; j = n; break;
      }
    }
  }
  return s;
}

// The well-formed characters of UTF-8 from in[0]: each one's scalar and where it ends, up to
// the first byte that does not start one.
void reference_decode(const std::string& in, std::u32string* out, std::vector<size_t>* ends) {
  size_t i = 0;
  while (i < in.size()) {
    const unsigned c = static_cast<unsigned char>(in[i]);
    size_t need;
    unsigned lo = 0x80, hi = 0xBF;
    char32_t v;
    if (c < 0x80) {
      need = 0, v = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      need = 1, v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2, v = c & 0x0F, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3, v = c & 0x07, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    } else {
      return;
    }
    if (in.size() - i <= need) return;
    for (size_t j = 1; j <= need; ++j) {
      const unsigned b = static_cast<unsigned char>(in[i + j]);
      if (b < lo || b > hi) return;
      lo = 0x80, hi = 0xBF;
      v = v << 6 | (b & 0x3F);
    }
    i += need + 1;
    *out += v;
    ends->push_back(i);
  }
}

constexpr char32_t kGuard32 = 0xDEADBEEF;
constexpr size_t kGuardEnd = 0xFEEDFACE;
constexpr unsigned char kGuard8 = 0xA5;

// What the decoding blocks take of random text is a run of whole well-formed characters,
// decoded as the reference does and ending where it says, with nothing written past the room;
// on clean text of one- to three-byte forms they leave less than a block.
TEST_P(Utf8Decoding, AgreesWithTheReference) {
  for (int round = 0; round < 3000; ++round) {
    const bool clean = round % 3 == 0;
    const std::string text = random_utf8(rng, 16 + pick(400), clean);
    std::u32string want;
    std::vector<size_t> want_ends;
    reference_decode(text, &want, &want_ends);
    const size_t room = 8 + pick(text.size() + 8);
    for (const bool with_ends : {false, true}) {
      SCOPED_TRACE("round " + std::to_string(round) + (with_ends ? " with ends" : ""));
      std::vector<char32_t> out(room + 40, kGuard32);
      std::vector<size_t> ends(room + 40, kGuardEnd);
      const auto* in = reinterpret_cast<const unsigned char*>(text.data());
      const unsigned char* p = in;
      char32_t* o = out.data();
      size_t* e = ends.data();
      // Ends count from an origin before the text, as in a call that starts within it.
      k().utf8_decode(&p, in + text.size(), &o, out.data() + room, with_ends ? &e : nullptr, in - 7);
      const size_t took = static_cast<size_t>(p - in), n = static_cast<size_t>(o - out.data());
      ASSERT_LE(n, room);
      ASSERT_LE(n, want.size());
      ASSERT_EQ(took, n == 0 ? 0 : want_ends[n - 1]);
      for (size_t j = 0; j < n; ++j) {
        ASSERT_EQ(out[j], want[j]) << "scalar " << j;
        if (with_ends) {
          ASSERT_EQ(ends[j], want_ends[j] + 7) << "end " << j;
        }
      }
      if (with_ends) {
        EXPECT_EQ(static_cast<size_t>(e - ends.data()), n);
      }
      for (size_t j = room; j < out.size(); ++j) ASSERT_EQ(out[j], kGuard32) << "past the room";
      for (size_t j = room; j < ends.size() && with_ends; ++j) ASSERT_EQ(ends[j], kGuardEnd);
      if (clean && room > text.size() &&
          text.find_first_of("\xF0\xF1\xF2\xF3\xF4") == std::string::npos) {
        EXPECT_LT(text.size() - took, 16u + 12) << "stopped early on clean text";
      }
    }
  }
}

// Random values, every so often not a scalar (a surrogate, above U+10FFFF, a negative int).
std::vector<char32_t> random_values(std::mt19937& rng, size_t n, unsigned bad_every) {
  std::vector<char32_t> v(n);
  std::uniform_int_distribution<int> kind(0, 4);
  int which = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i % 7 == 0) which = kind(rng);
    const uint32_t r = rng();
    const char32_t ranges[] = {0x80, 0x800, 0x10000, 0x110000, 0x80};
    char32_t c = which == 4 ? r % 0x80 : (which == 0 ? 0 : ranges[which - 1]) + r % (ranges[which] - (which == 0 ? 0 : ranges[which - 1]));
    if (c >= 0xD800 && c < 0xE000) c -= 0x1000;
    if (bad_every && r % bad_every == 0) {
      const char32_t bad[] = {0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF, 0x7FFFFFFF};
      c = bad[(r >> 8) % 5];
    }
    v[i] = c;
  }
  return v;
}

bool is_scalar(char32_t c) { return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF); }

std::string utf16_of(char32_t c, bool swap) {
  auto unit = [&](unsigned u) {
    const char a = char(u & 0xFF), b = char(u >> 8);
    return swap ? std::string{b, a} : std::string{a, b};
  };
  if (c < 0x10000) return unit(c);
  return unit(0xD800 + ((c - 0x10000) >> 10)) + unit(0xDC00 + ((c - 0x10000) & 0x3FF));
}

// Encoding kernels (UTF-8, UTF-16 in both orders): what they take are scalars, written exactly
// as the reference writes them, and nothing past the room.
TEST_P(Encoding, AgreesWithTheReference) {
  ASSERT_NE(k().utf16_units, nullptr);  // both come with the byte shuffles
  for (int round = 0; round < 3000; ++round) {
    const std::vector<char32_t> in = random_values(rng, 8 + pick(300), round % 2 ? 0 : 40);
    const size_t room = 16 + pick(4 * in.size());
    for (int form = 0; form < 3; ++form) {
      SCOPED_TRACE("round " + std::to_string(round) + " form " + std::to_string(form));
      std::vector<unsigned char> out(room + 64, kGuard8);
      const char32_t* p = in.data();
      unsigned char* q = out.data();
      if (form == 0)
        k().utf8_encode(&p, in.data() + in.size(), &q, out.data() + room);
      else
        k().utf16_units(&p, in.data() + in.size(), &q, out.data() + room, form == 2);
      std::string want;
      for (const char32_t* c = in.data(); c < p; ++c) {
        ASSERT_TRUE(is_scalar(*c)) << "took a value that is no scalar";
        want += form == 0 ? utf8_of(*c) : utf16_of(*c, form == 2);
      }
      const size_t wrote = static_cast<size_t>(q - out.data());
      ASSERT_LE(wrote, room);
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(out.data()), wrote), want);
      for (size_t j = room; j < out.size(); ++j) ASSERT_EQ(out[j], kGuard8) << "past the room";
      // With room and no bad value, only the last few scalars are left.
      if (round % 2 == 1 && room >= 4 * in.size() + 16) {
        EXPECT_GE(p - in.data() + 8, ptrdiff_t(in.size()));
      }
    }
  }
}

// UTF-8 straight to UTF-16 (or, without pairs, to units of the BMP alone), every set the plain
// one too: the characters taken are those the reference decodes, up to the first it leaves
// (not well-formed, cut by the end, outside the BMP without pairs) or the first without room
// for a scalar, and past every one that left four bytes of room, as far as the units fit;
// units and scalars as the reference makes them, nothing written past either room.
TEST_P(KernelSet, Utf8ToUtf16AgreesWithTheReference) {
  // The edges of every length's values, good and bad, spliced in here and there.
  static const char* const kEdges[] = {
      "\xC1\xBF",         "\xC2\x80",         "\xDF\xBF",         "\xE0\x9F\xBF",
      "\xE0\xA0\x80",     "\xED\x9F\xBF",     "\xED\xA0\x80",     "\xEE\x80\x80",
      "\xEF\xBF\xBF",     "\xF0\x8F\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
      "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE0\x90\x80",     "\xC0\xAF"};
  for (int round = 0; round < 3000; ++round) {
    std::string text = random_utf8(rng, 1 + pick(500), round % 3 == 0);
    for (size_t j = pick(4); j > 0; --j) {
      // At the start of a character: after an ASCII byte, or at the very start.
      size_t at = pick(text.size() + 1);
      while (at > 0 && static_cast<unsigned char>(text[at - 1]) >= 0x80) --at;
      text.insert(at, kEdges[pick(std::size(kEdges))]);
    }
    const size_t len = pick(text.size() + 1);
    const size_t room = pick(3) == 0 ? pick(40) : 2 * len + pick(64);
    const size_t run_room = pick(3) == 0 ? pick(40) : len + pick(32);
    std::u32string chars;
    std::vector<size_t> ends;
    reference_decode(text.substr(0, len), &chars, &ends);
    for (const bool swap : {false, true})
      for (const bool pairs : {false, true})
        for (const bool runs : {false, true}) {
          SCOPED_TRACE("round " + std::to_string(round) + (swap ? " swap" : "") +
                       (pairs ? " pairs" : "") + (runs ? " runs" : ""));
          // All that fits (M), of which at least those each with four bytes of room (LEAST).
          std::string want;
          size_t m = 0, least = 0;
          for (; m < chars.size(); ++m) {
            if ((runs && m == run_room) || (!pairs && chars[m] >= 0x10000)) break;
            const std::string units = utf16_of(chars[m], swap);
            if (room - want.size() < units.size()) break;
            if (room - want.size() >= 4 && least == m) ++least;
            want += units;
          }
          std::vector<unsigned char> out(room + 64, kGuard8);
          std::vector<char32_t> scalars(run_room + 16, kGuard32);
          const auto* in = reinterpret_cast<const unsigned char*>(text.data());
          const unsigned char* p = in;
          unsigned char* q = out.data();
          char32_t* r = scalars.data();
          k().utf8_utf16(&p, in + len, &q, out.data() + room, runs ? &r : nullptr,
                         runs ? scalars.data() + run_room : nullptr, swap, pairs);
          const size_t took = static_cast<size_t>(p - in);
          size_t n = 0;
          while (n < m && ends[n] <= took) ++n;
          ASSERT_EQ(took, n ? ends[n - 1] : 0) << "not at the end of a character";
          ASSERT_GE(n, least);
          ASSERT_LE(n, m);
          size_t units = 0;
          for (size_t j = 0; j < n; ++j) units += chars[j] < 0x10000 ? 2 : 4;
          const size_t wrote = static_cast<size_t>(q - out.data());
          ASSERT_EQ(std::string(reinterpret_cast<const char*>(out.data()), wrote),
                    want.substr(0, units));
          for (size_t j = room; j < out.size(); ++j) ASSERT_EQ(out[j], kGuard8) << "past the room";
          if (runs) {
            ASSERT_EQ(std::u32string(scalars.data(), r), chars.substr(0, n));
            for (size_t j = run_room; j < scalars.size(); ++j)
              ASSERT_EQ(scalars[j], kGuard32) << "past the scalars' room";
          } else {
            ASSERT_EQ(r, scalars.data());
            for (const char32_t c : scalars) ASSERT_EQ(c, kGuard32) << "scalars without a room";
          }
        }
  }
}

// BMP units: the same count and the same bytes as the plain kernel, in both orders.
TEST_P(KernelSet, BmpUnitsAgreeWithPlain) {
  for (int round = 0; round < 3000; ++round) {
    std::vector<char32_t> in(pick(200));
    for (char32_t& c : in) {
      c = 0x20 + rng() % 0xD000;
      if (rng() % 8 == 0) c = 0xE000 + rng() % 0x2000;
    }
    if (!in.empty() && round % 2) {
      const char32_t bad[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x10000, 0x1F600, 0x110000, 0xFFFFFFFF, 0x8000D800};
      in[pick(in.size())] = bad[pick(9)];
    }
    for (const bool swap : {false, true}) {
      std::vector<unsigned char> got(2 * in.size() + 64, kGuard8), want(2 * in.size() + 64, kGuard8);
      const size_t n = k().bmp_units(in.data(), in.size(), got.data(), swap);
      const size_t m = plain().bmp_units(in.data(), in.size(), want.data(), swap);
      ASSERT_EQ(n, m) << "round " << round;
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + 2 * n, want.begin()));
      for (size_t j = 2 * n; j < got.size(); ++j) ASSERT_EQ(got[j], kGuard8) << "beyond its count";
    }
  }
}

// Line feeds among values that pack, saturate or compare close to them: the counts, the last
// place and the printable run agree with the plain kernels, also past the 255 steps that a
// byte lane can count.
TEST_P(KernelSet, LineFeedsAgreeWithPlain) {
  const uint32_t values[] = {0x0A, 0x0A, 0x0A, 0x0B, 0x09, 0x20, 0x41, 0x7E, 0x7F, 0x1F, 0x100A,
                             0x1000A, 0x8000000A, 0xFFFFFF0A, 0x7FFF, 0x8000, 0xFFFFFFFF, 0x4E2D};
  for (int round = 0; round < 4000; ++round) {
    // Now and then a long run, and of those every other one all line feeds.
    const size_t n = round % 50 == 0 ? 9000 + pick(30000) : pick(300);
    std::vector<uint32_t> v(n);
    const bool all_feeds = round % 100 == 0;
    for (uint32_t& x : v) x = all_feeds ? 0x0A : (rng() % 4 ? 0x20 + rng() % 0x5F : values[pick(18)]);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " characters");
    EXPECT_EQ(k().line_feeds(v.data(), n), plain().line_feeds(v.data(), n));
    EXPECT_EQ(k().through_last_line_feed(v.data(), n), plain().through_last_line_feed(v.data(), n));
    if (n < 64) {
      size_t tail = 12345, plain_tail = 12345;
      EXPECT_EQ(k().short_line_feeds(v.data(), n, &tail),
                plain().short_line_feeds(v.data(), n, &plain_tail));
      EXPECT_EQ(tail, plain_tail);
    }
    const size_t run = k().printable_ascii(v.data(), n), plain_run = plain().printable_ascii(v.data(), n);
    EXPECT_LE(run, plain_run);
    EXPECT_GT(run + 8, plain_run);  // stops within its last step
  }
}

// The engine's direct steps: the same bytes, characters and count as the plain loop they
// stand for, with entries of every length and entries for the general way here and there.
TEST_P(DirectSteps, AgreeWithThePlainLoop) {
  std::vector<versyn::kernels::ByteEntry> table(256);
  for (unsigned b = 0; b < 256; ++b) {
    const uint32_t len = b % 5;
    table[b] = {0x11223344u * (b + 1), len, 0x10000u + b, len == 0 ? 1u : 0u};
  }
  for (int round = 0; round < 3000; ++round) {
    std::vector<unsigned char> in(pick(200));
    for (unsigned char& c : in) {
      c = static_cast<unsigned char>(rng());
      if (c % 5 == 0 && rng() % 16 != 0) c++;  // the general way now and then
    }
    std::vector<unsigned char> want;
    std::u32string want_run;
    size_t take = 0;
    for (; in.size() - take >= 4; take += 4) {
      bool general = false;
      for (size_t j = 0; j < 4; ++j) general |= table[in[take + j]].general != 0;
      if (general) break;
      for (size_t j = 0; j < 4; ++j) {
        const auto& d = table[in[take + j]];
        for (uint32_t b = 0; b < d.len; ++b) want.push_back(static_cast<unsigned char>(d.bytes >> (8 * b)));
        want_run += d.scalar;
      }
    }
    for (const bool runs : {false, true}) {
      std::vector<unsigned char> out(4 * in.size() + 16, kGuard8);
      std::u32string run(in.size() + 4, kGuard32);
      unsigned char* q = out.data();
      char32_t* r = run.data();
      const size_t n = k().direct_steps(table.data(), in.data(), in.size(), &q, runs ? &r : nullptr);
      ASSERT_EQ(n, take) << "round " << round;
      ASSERT_EQ(static_cast<size_t>(q - out.data()), want.size());
      ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
      if (runs) {
        ASSERT_EQ(static_cast<size_t>(r - run.data()), want_run.size());
        ASSERT_EQ(run.substr(0, want_run.size()), want_run);
      } else {
        ASSERT_EQ(run, std::u32string(in.size() + 4, kGuard32));
      }
    }
  }
}

}  // namespace
