// SPDX-License-Identifier: MIT
// UTF-16 and UCS-2 decoded straight to UTF-8 (Decoder::decode_utf8 and the kernels'
// utf16_utf8 steps) against the general way, over random text that changes script every word
// or two, with surrogate pairs, lone surrogates, byte-order marks and odd lengths: the
// decoder's own results one call at a time, and whole conversions cut into random calls with
// random output rooms; under each set of kernels (see main.cc; SSE2's have no such steps, and
// its decoders decode first, then write).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec.h"
#include "iconv.h"
#include "registry.h"
#include "rooms.h"

namespace {

const char* const kForms[] = {"UTF-16LE", "UTF-16BE", "UTF-16", "UCS-2LE", "UCS-2BE", "UCS-2"};

// Random 16-bit units: words of ASCII, Latin with accents, Cyrillic, Greek, CJK, kana and
// emoji between spaces and digits, now and then a lone surrogate of either kind or U+FEFF.
std::vector<uint16_t> random_units(std::mt19937& rng, size_t words, unsigned bad_per_mille) {
  auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  std::vector<uint16_t> u;
  if (pick(4) == 0) u.push_back(0xFEFF);
  for (size_t w = 0; w < words; ++w) {
    const unsigned len = 1 + pick(pick(5) == 0 ? 40 : 7);
    const unsigned script = pick(9);
    for (unsigned j = 0; j < len; ++j) {
      if (pick(1000) < bad_per_mille) {
        u.push_back(static_cast<uint16_t>(pick(2) ? 0xD800 + pick(0x400) : 0xDC00 + pick(0x400)));
        continue;
      }
      switch (script) {
        case 0: case 1: u.push_back(static_cast<uint16_t>('a' + pick(26))); break;
        case 2: u.push_back(static_cast<uint16_t>(pick(2) ? 0xE0 + pick(32) : 'a' + pick(26))); break;
        case 3: u.push_back(static_cast<uint16_t>(0x430 + pick(32))); break;
        case 4: u.push_back(static_cast<uint16_t>(0x3B1 + pick(25))); break;
        case 5: u.push_back(static_cast<uint16_t>(0x4E00 + pick(0x5000))); break;
        case 6: u.push_back(static_cast<uint16_t>(0x3041 + pick(0x56))); break;
        case 7: {
          const uint32_t c = pick(2) ? 0x1F600 + pick(80) : 0x10000 + pick(0x100000);
          u.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
          u.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
          break;
        }
        default: u.push_back(static_cast<uint16_t>(pick(20) == 0 ? 0xFEFF : '0' + pick(10))); break;
      }
    }
    u.push_back(pick(10) == 0 ? 0x0A : 0x20);
  }
  return u;
}

std::string bytes_of(const std::vector<uint16_t>& units, bool big, std::mt19937& rng) {
  std::string s;
  for (const uint16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    s += big ? std::string{hi, lo} : std::string{lo, hi};
  }
  if (rng() % 3 == 0) s += static_cast<char>(rng());  // an odd length
  return s;
}

// The UTF-8 of scalars, made here.
std::string utf8_of(const char32_t* s, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = s[i];
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else if (c < 0x800) {
      r += static_cast<char>(0xC0 | c >> 6);
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      r += static_cast<char>(0xE0 | c >> 12);
      r += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      r += static_cast<char>(0xF0 | c >> 18);
      r += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      r += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

std::string state_bytes(versyn::Decoder& d) {
  const versyn::CodecState s = d.snapshot();
  return std::string(reinterpret_cast<const char*>(s.bytes), sizeof s.bytes);
}

// One decoder decodes, the other decodes to UTF-8, call by call with random rooms and random
// requests for the ends; after a malformed stop both step over the bad bytes. Every result,
// scalar, end and state must agree, the UTF-8 must be the scalars', and nothing may be written
// past the rooms.
TEST(Utf16ToUtf8, DecoderAgreesWithDecodeCallByCall) {
  std::mt19937 rng(20270102);
  for (const char* name : kForms) {
    const versyn::Encoding* e = versyn::find_encoding(name);
    ASSERT_NE(e, nullptr) << name;
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(std::string(name) + ", round " + std::to_string(round));
      const std::string in =
          bytes_of(random_units(rng, 1 + rng() % 200, round % 3 == 0 ? 0 : 4), rng() % 2, rng);
      auto plain = e->make_decoder(*e), fused = e->make_decoder(*e);
      const auto* p = reinterpret_cast<const unsigned char*>(in.data());
      size_t left = in.size();
      for (int call = 0; left > 0 && call < 10000; ++call) {
        const size_t cap = rng() % 4 == 0 ? 2048 : 1 + rng() % 40;
        const size_t len = rng() % 3 == 0 ? left : std::min(left, size_t{1} + rng() % 300);
        const bool want_ends = !fused->offsets_on_request() || rng() % 2 == 0;
        constexpr char32_t kMark = 0xFFFFFFFF;
        constexpr size_t kEndMark = ~size_t{0};
        std::vector<char32_t> s1(cap + 8, kMark), s2(cap + 8, kMark);
        std::vector<size_t> e1(cap + 8, kEndMark), e2(cap + 8, kEndMark);
        std::vector<unsigned char> u8(4 * cap + 8, 0x5A);
        size_t written = 12345;
        const versyn::DecodeResult a =
            plain->decode(p, len, s1.data(), want_ends ? e1.data() : nullptr, cap);
        const versyn::DecodeResult b = fused->decode_utf8(
            p, len, s2.data(), want_ends ? e2.data() : nullptr, cap, u8.data(), &written);
        ASSERT_EQ(static_cast<int>(a.stop), static_cast<int>(b.stop)) << "call " << call;
        ASSERT_EQ(a.consumed, b.consumed) << "call " << call;
        ASSERT_EQ(a.produced, b.produced) << "call " << call;
        ASSERT_EQ(a.bad_len, b.bad_len) << "call " << call;
        ASSERT_EQ(std::u32string(s1.data(), a.produced), std::u32string(s2.data(), b.produced));
        for (size_t k = cap; k < cap + 8; ++k) ASSERT_EQ(s2[k], kMark) << "scalar past the room";
        if (want_ends) {
          for (size_t k = 0; k < a.produced; ++k) ASSERT_EQ(e1[k], e2[k]) << "end " << k;
        }
        for (size_t k = cap; k < cap + 8; ++k) ASSERT_EQ(e2[k], kEndMark) << "end past the room";
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(u8.data()), written),
                  utf8_of(s1.data(), a.produced));
        for (size_t k = 4 * cap; k < 4 * cap + 8; ++k)
          ASSERT_EQ(u8[k], 0x5A) << "UTF-8 past the room";
        ASSERT_EQ(state_bytes(*plain), state_bytes(*fused)) << "call " << call;
        size_t step = b.consumed;
        if (b.stop == versyn::Stop::Malformed) step += b.bad_len;
        if (b.stop == versyn::Stop::Incomplete && len == left) step = left;  // the end
        p += step;
        left -= step;
      }
    }
  }
}

struct Call {
  size_t ret;
  int err;
  size_t consumed;
  std::string out;
  bool operator==(const Call&) const = default;
};

struct Trace {
  std::vector<Call> calls;
  std::u32string seen;  // what the hook was handed, in order
  bool operator==(const Trace&) const = default;
};

void seen(unsigned int uc, void* data) { static_cast<Trace*>(data)->seen += char32_t(uc); }

// IN converted from FROM to TO in calls offered random pieces of the input and random output
// rooms (the same for both targets, from SEED), recording every call. TO "UTF-8-SIG" leaves its signature out,
// which makes it write what UTF-8 writes, encoded from the scalars.
Trace convert(const char* to, const char* from, const std::string& in, unsigned seed) {
  std::mt19937 rng(seed);
  Trace t;
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
  if (cd == reinterpret_cast<iconv_t>(-1)) return t;
  int omit = 1;
  EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_OMIT_BOM, &omit), 0);
  iconv_hooks hooks{seen, nullptr, &t};
  EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks), 0);
  std::string input = in;
  char* ip = input.data();
  size_t il = input.size();
  for (int k = 0; il > 0 && k < 100000; ++k) {
    const size_t total = il;
    const size_t offer = rng() % 3 == 0 ? total : std::min(total, size_t{1} + rng() % 200);
    const size_t room = rng() % 5 == 0 ? 1 + rng() % 8 : rng() % 5 == 0 ? 8192 : 1 + rng() % 300;
    std::string buf(room, '\0');
    char* op = buf.data();
    size_t ol = room, now = offer;
    char* const at = ip;
    errno = 0;
    const size_t r = iconv(cd, &ip, &now, &op, &ol);
    const int err = r == static_cast<size_t>(-1) ? errno : 0;
    const size_t took = static_cast<size_t>(ip - at);
    il = total - took;
    t.calls.push_back({r, err, took, buf.substr(0, room - ol)});
    // A bad sequence, or a character cut by the end of the whole input, is stepped over a
    // byte at a time; one cut by the end of the piece is completed by the next.
    if ((err == EILSEQ || (err == EINVAL && offer == total)) && il > 0) {
      ++ip;
      --il;
    }
  }
  iconv_close(cd);
  return t;
}

// The same conversions through the decoder's UTF-8 (target UTF-8) and through the pivot
// (target UTF-8-SIG without its signature): every call's result, errno, input and output, and
// what the hook saw, alike; with and without discarding.
TEST(Utf16ToUtf8, ConversionsMatchTheGeneralWayInRandomCalls) {
  std::mt19937 rng(7);
  for (const char* from : kForms) {
    for (const char* suffix : {"", "//IGNORE"}) {
      for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(std::string(from) + suffix + ", round " + std::to_string(round));
        const std::string in =
            bytes_of(random_units(rng, 1 + rng() % 400, round % 4 == 0 ? 0 : 2), rng() % 2, rng);
        const unsigned seed = static_cast<unsigned>(rng());
        const Trace direct = convert((std::string("UTF-8") + suffix).c_str(), from, in, seed);
        const Trace general = convert((std::string("UTF-8-SIG") + suffix).c_str(), from, in, seed);
        ASSERT_EQ(direct.calls.size(), general.calls.size());
        for (size_t k = 0; k < direct.calls.size(); ++k) {
          const Call &a = direct.calls[k], &b = general.calls[k];
          ASSERT_EQ(a.ret, b.ret) << "call " << k;
          ASSERT_EQ(a.err, b.err) << "call " << k;
          ASSERT_EQ(a.consumed, b.consumed) << "call " << k;
          ASSERT_EQ(a.out, b.out) << "call " << k;
        }
        ASSERT_EQ(direct.seen, general.seen);
      }
    }
  }
}

// The forms with a byte-order mark are stateful and record where characters end only when
// asked, finding them by decoding a batch again from its state before it: conversions to
// targets that lack some characters (stops inside batches) in rooms too small for a batch cut
// to fit (offsets always) and in rooms that cut batches must agree, after a mark of either
// order or none.
TEST(Utf16ToUtf8, MarkedFormsFindTheirOffsetsOnRequest) {
  std::mt19937 rng(99);
  const char* const targets[] = {"ASCII//IGNORE", "KOI8-R", "EUC-JP", "UTF-16LE", "UCS-2BE",
                                 "UTF-8"};
  for (const char* from : {"UTF-16", "UCS-2"}) {
    for (const std::string& mark : {std::string("\xFE\xFF"), std::string("\xFF\xFE"), std::string()}) {
      std::vector<uint16_t> units;
      while (units.size() < 5000) {
        const std::vector<uint16_t> more = random_units(rng, 50, 2);
        units.insert(units.end(), more.begin() + (more[0] == 0xFEFF), more.end());
      }
      const bool big = mark != "\xFF\xFE";
      const std::string in = mark + bytes_of(units, big, rng);
      for (const char* to : targets) {
        SCOPED_TRACE(std::string(from) + " to " + to + ", mark " + std::to_string(mark.size()));
        const lib_batch::Outcome want = lib_batch::convert(to, from, in, {7, 8, 9, 13});
        ASSERT_FALSE(want.out.empty());
        for (const std::vector<size_t>& rooms : std::vector<std::vector<size_t>>{
                 {1 << 16}, {4096}, {127, 128, 129, 130, 131}, {2053, 4, 1000}}) {
          SCOPED_TRACE("first room " + std::to_string(rooms[0]));
          const lib_batch::Outcome got = lib_batch::convert(to, from, in, rooms);
          EXPECT_EQ(got.out, want.out);
          EXPECT_EQ(got.stops, want.stops);
          EXPECT_EQ(got.seen, want.seen);
        }
      }
    }
  }
}

}  // namespace
