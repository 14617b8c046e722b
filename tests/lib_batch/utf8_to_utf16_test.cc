// SPDX-License-Identifier: MIT
// UTF-8 to the 2-byte forms straight from the UTF-8 (Encoder::encode_utf8 and the kernels'
// utf8_utf16), against the general way through a batch of scalars: random text of every
// script with bad and cut sequences, in random calls with random rooms, must give the same
// results, errno, pointers, output and characters seen by the hooks at every call; under each
// set of kernels (see main.cc).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codecs/unicode.h"
#include "engine.h"
#include "iconv.h"
#include "registry.h"

namespace {

// Everything but encode_utf8 forwarded to the native encoder: the engine takes the general
// way with it. COUNTING: encode_utf8 forwarded as well, the bytes it took counted.
class Forwarding final : public versyn::Encoder {
 public:
  Forwarding(std::unique_ptr<versyn::Encoder> inner, size_t* taken)
      : inner_(std::move(inner)), taken_(taken) {}
  versyn::EncodeResult encode(const char32_t* in, size_t n, unsigned char* out,
                              size_t cap) override {
    return inner_->encode(in, n, out, cap);
  }
  bool finish(unsigned char* out, size_t cap, size_t* written) override {
    return inner_->finish(out, cap, written);
  }
  void reset() override { inner_->reset(); }
  void set_omit_bom(bool omit) override { inner_->set_omit_bom(omit); }
  bool begin(unsigned char* out, size_t cap, size_t* written) override {
    return inner_->begin(out, cap, written);
  }
  bool stateful() const override { return inner_->stateful(); }
  versyn::CodecState snapshot() override { return inner_->snapshot(); }
  void restore(versyn::CodecState s) override { inner_->restore(s); }
  size_t max_bytes_per_scalar() const override { return inner_->max_bytes_per_scalar(); }
  bool context_free() const override { return inner_->context_free(); }
  bool encodes_from_utf8() const override { return taken_ && inner_->encodes_from_utf8(); }
  bool scalars_optional() const override { return inner_->scalars_optional(); }
  size_t encode_utf8(const unsigned char* in, size_t len, char32_t* scalars, size_t cap,
                     unsigned char* out, size_t room, size_t* made, size_t* written) override {
    const size_t took = inner_->encode_utf8(in, len, scalars, cap, out, room, made, written);
    *taken_ += took;
    return took;
  }

 private:
  std::unique_ptr<versyn::Encoder> inner_;
  size_t* taken_;
};

size_t g_taken = 0;

std::unique_ptr<versyn::Encoder> make_general(const versyn::Encoding& e) {
  return std::make_unique<Forwarding>(versyn::make_unicode_encoder(e), nullptr);
}
std::unique_ptr<versyn::Encoder> make_counting(const versyn::Encoding& e) {
  return std::make_unique<Forwarding>(versyn::make_unicode_encoder(e), &g_taken);
}

// Random UTF-8 that changes script every word or so, with the edges of every length, the
// noncharacters and the byte-order mark, line feeds, and now and then a bad or cut sequence.
std::string random_text(std::mt19937& rng, size_t size) {
  static const char32_t kEdges[] = {0x7F,   0x80,   0x7FF,  0x800,   0xD7FF,  0xE000,
                                    0xFEFF, 0xFFFD, 0xFFFE, 0xFFFF,  0xFDD0,  0x10000,
                                    0x1F600, 0xFFFFF, 0x10FFFE, 0x10FFFF, 0x0A, 0x00};
  static const char* const kBad[] = {
      "\x80",         "\xBF",         "\xC0\x80",     "\xC1\xBF",     "\xC3",
      "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xE2\x82",
      "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8", "\xFF",
      "\xF0\x9F\x98", "\xE2",         "\xC3\xC3",     "\xE2\x82\x41"};
  auto put = [](std::string& s, char32_t c) {
    if (c < 0x80) {
      s += char(c);
    } else if (c < 0x800) {
      s += char(0xC0 | c >> 6);
      s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += char(0xE0 | c >> 12);
      s += char(0x80 | (c >> 6 & 0x3F));
      s += char(0x80 | (c & 0x3F));
    } else {
      s += char(0xF0 | c >> 18);
      s += char(0x80 | (c >> 12 & 0x3F));
      s += char(0x80 | (c >> 6 & 0x3F));
      s += char(0x80 | (c & 0x3F));
    }
  };
  // Ranges a word's letters come from: ASCII, Latin-1, Cyrillic, Greek, CJK, kana, emoji,
  // and any scalar at all.
  struct Range {
    char32_t first, last;
  };
  static const Range kScripts[] = {{0x61, 0x7A},       {0xC0, 0xFF},     {0x410, 0x44F},
                                   {0x391, 0x3C9},     {0x4E00, 0x9FFF}, {0x3041, 0x30FF},
                                   {0x1F300, 0x1F64F}, {0x1, 0x10FFFF}};
  std::string s;
  while (s.size() < size) {
    const unsigned pick = rng() % 100;
    if (pick < 4) {
      s += kBad[rng() % (sizeof kBad / sizeof *kBad)];
    } else if (pick < 10) {
      put(s, kEdges[rng() % (sizeof kEdges / sizeof *kEdges)]);
    } else {
      // A word of one script and a space or a line feed; long ASCII runs now and then.
      const Range& r = kScripts[pick < 40 ? 0 : rng() % (sizeof kScripts / sizeof *kScripts)];
      const size_t letters = 1 + rng() % (pick < 14 ? 60 : 7);
      for (size_t i = 0; i < letters; ++i) {
        char32_t c = r.first + rng() % (r.last - r.first + 1);
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        put(s, c);
      }
      s += rng() % 8 == 0 ? '\n' : ' ';
    }
  }
  return s;
}

struct Seen {
  std::u32string chars, runs;
};

void on_char(unsigned int uc, void* data) { static_cast<Seen*>(data)->chars += char32_t(uc); }
void on_run(const unsigned int* ucs, size_t n, void* data) {
  for (size_t i = 0; i < n; ++i) static_cast<Seen*>(data)->runs += char32_t(ucs[i]);
}
// Bad bytes read as U+FFFD, or, for a bad sequence of two or more bytes, as U+1F600 (a pair,
// which the 2-byte forms without pairs lack); a character the target lacks as "?".
void bytes_fallback(const char*, size_t n,
                    void (*write)(const unsigned int*, size_t, void*), void* arg, void*) {
  const unsigned int c = n > 1 ? 0x1F600 : 0xFFFD;
  write(&c, 1, arg);
}
void char_fallback(unsigned int, void (*write)(const char*, size_t, void*), void* arg, void*) {
  write("?\0", 2, arg);
}

// How the hooks, fallbacks and discarding are set for a run.
enum class Wiring { Hooks, RunHookOnly, NoHooks, FallbacksAndHooks, DiscardNoHooks };

struct Side {
  std::unique_ptr<versyn::Engine> engine;
  Seen seen;
};

void set_up(Side& s, Wiring setup) {
  versyn::Engine& e = *s.engine;
  iconv_hooks hooks{on_char, nullptr, &s.seen};
  iconv_run_hooks runs{on_run, &s.seen};
  iconv_fallbacks fallbacks{bytes_fallback, char_fallback, nullptr, nullptr, nullptr};
  if (setup == Wiring::Hooks || setup == Wiring::FallbacksAndHooks) {
    ASSERT_EQ(e.control(VERSYNCTL_SET_HOOKS, &hooks), 0);
  }
  if (setup != Wiring::NoHooks && setup != Wiring::DiscardNoHooks) {
    ASSERT_EQ(e.control(VERSYNCTL_SET_RUN_HOOKS, &runs), 0);
  }
  if (setup == Wiring::FallbacksAndHooks) {
    ASSERT_EQ(e.control(VERSYNCTL_SET_FALLBACKS, &fallbacks), 0);
  }
}

TEST(Utf8ToUtf16, StraightWayAgreesWithTheGeneralWay) {
  const char* const kTargets[] = {"UTF-16LE", "UTF-16BE", "UTF-16", "UCS-2",
                                  "UCS-2LE",  "UCS-2BE",  "UCS-2-INTERNAL"};
  const Wiring kSetups[] = {Wiring::Hooks, Wiring::RunHookOnly, Wiring::NoHooks,
                           Wiring::FallbacksAndHooks, Wiring::DiscardNoHooks};
  const versyn::Encoding* from = versyn::find_encoding("UTF-8");
  ASSERT_NE(from, nullptr);
  std::mt19937 rng(20270102);
  size_t total = 0, taken = 0;
  for (const char* name : kTargets) {
    const versyn::Encoding* to = versyn::find_encoding(name);
    ASSERT_NE(to, nullptr) << name;
    versyn::Encoding general = *to, counting = *to;
    general.make_encoder = make_general;
    counting.make_encoder = make_counting;
    for (const Wiring setup : kSetups) {
      for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(std::string(name) + ", setup " + std::to_string(int(setup)) + ", round " +
                     std::to_string(round));
        const bool discard = setup == Wiring::DiscardNoHooks;
        Side fast{std::make_unique<versyn::Engine>(*from, counting, false, discard), {}};
        Side slow{std::make_unique<versyn::Engine>(*from, general, false, discard), {}};
        ASSERT_TRUE(fast.engine->ok() && slow.engine->ok());
        set_up(fast, setup);
        set_up(slow, setup);
        if (round % 4 == 3) {
          int one = 1;
          ASSERT_EQ(fast.engine->control(VERSYNCTL_SET_OMIT_BOM, &one), 0);
          ASSERT_EQ(slow.engine->control(VERSYNCTL_SET_OMIT_BOM, &one), 0);
        }
        const std::string text = random_text(rng, 1 + rng() % 6000);
        const auto* in = reinterpret_cast<const unsigned char*>(text.data());
        size_t pos = 0, calls = 0;
        const size_t before = g_taken;
        while (pos < text.size() && calls < 20000) {
          ++calls;
          // An input piece and a room of any size, small ones often (they cut the steps).
          const size_t most = rng() % 2 ? 40 : 5000;
          const size_t piece = std::min(text.size() - pos, size_t{1} + rng() % most);
          const size_t room = rng() % 3 == 0 ? rng() % 9 : rng() % 4 == 0 ? 20000 : rng() % 300;
          std::vector<unsigned char> out_fast(room), out_slow(room);
          const unsigned char *ip_fast = in + pos, *ip_slow = in + pos;
          size_t il_fast = piece, il_slow = piece;
          unsigned char *op_fast = out_fast.data(), *op_slow = out_slow.data();
          size_t ol_fast = room, ol_slow = room;
          errno = 0;
          const size_t r_fast = fast.engine->convert(ip_fast, il_fast, op_fast, ol_fast);
          const int e_fast = errno;
          errno = 0;
          const size_t r_slow = slow.engine->convert(ip_slow, il_slow, op_slow, ol_slow);
          const int e_slow = errno;
          SCOPED_TRACE("call " + std::to_string(calls) + " at " + std::to_string(pos) +
                       ", piece " + std::to_string(piece) + ", room " + std::to_string(room));
          ASSERT_EQ(r_fast, r_slow);
          if (r_fast == static_cast<size_t>(-1)) {
            ASSERT_EQ(e_fast, e_slow);
          }
          ASSERT_EQ(il_fast, il_slow);
          ASSERT_EQ(ol_fast, ol_slow);
          // What was written (past it, the room may hold scratch of either way).
          out_fast.resize(room - ol_fast);
          out_slow.resize(room - ol_slow);
          ASSERT_EQ(out_fast, out_slow);
          ASSERT_EQ(fast.seen.chars, slow.seen.chars);
          ASSERT_EQ(fast.seen.runs, slow.seen.runs);
          pos += piece - il_fast;
          // A caller that goes on: past a bad byte, with more input after a cut character.
          if (r_fast == static_cast<size_t>(-1) && e_fast == EILSEQ) ++pos;
          if (r_fast == static_cast<size_t>(-1) && e_fast == EINVAL && pos + il_fast == text.size())
            break;
        }
        unsigned char tail_fast[16], tail_slow[16];
        unsigned char *tf = tail_fast, *ts = tail_slow;
        size_t lf = sizeof tail_fast, ls = sizeof tail_slow;
        ASSERT_EQ(fast.engine->flush(tf, lf), slow.engine->flush(ts, ls));
        ASSERT_EQ(lf, ls);
        total += text.size();
        taken += g_taken - before;
      }
    }
  }
  // The straight way did take most of the text (so that the comparison compares it).
  EXPECT_GT(taken, total / 2);
}

// Every scalar, in order and shuffled (so that forms of every length meet in every block),
// in one call: the units of each, in both byte orders, and the characters the hook saw.
TEST(Utf8ToUtf16, EveryScalarInOrderAndShuffled) {
  std::vector<char32_t> all;
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    if (c < 0xD800 || c >= 0xE000) all.push_back(c);
  std::vector<char32_t> shuffled = all;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  for (const std::vector<char32_t>* order : {&all, &shuffled}) {
    std::string text;
    for (const char32_t c : *order) {
      if (c < 0x80) {
        text += char(c);
      } else if (c < 0x800) {
        text += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
      } else if (c < 0x10000) {
        text += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
      } else {
        text += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)),
                 char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
      }
    }
    for (const bool big : {false, true}) {
      SCOPED_TRACE(std::string(big ? "UTF-16BE" : "UTF-16LE") +
                   (order == &all ? ", in order" : ", shuffled"));
      std::string want;
      auto unit = [&](uint32_t u) {
        want += big ? std::string{char(u >> 8), char(u & 0xFF)}
                    : std::string{char(u & 0xFF), char(u >> 8)};
      };
      for (const char32_t c : *order) {
        if (c < 0x10000) {
          unit(c);
        } else {
          unit(0xD800 + ((c - 0x10000) >> 10));
          unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
      }
      iconv_t cd = iconv_open(big ? "UTF-16BE" : "UTF-16LE", "UTF-8");
      ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
      Seen seen;
      iconv_run_hooks runs{on_run, &seen};
      ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_RUN_HOOKS, &runs), 0);
      std::string out(want.size(), '\0');
      char* ip = text.data();
      size_t il = text.size();
      char* op = out.data();
      size_t ol = out.size();
      EXPECT_EQ(iconv(cd, &ip, &il, &op, &ol), 0u);
      EXPECT_EQ(il, 0u);
      EXPECT_EQ(ol, 0u);
      EXPECT_TRUE(out == want);
      EXPECT_TRUE(seen.runs == std::u32string(order->begin(), order->end()));
      iconv_close(cd);
    }
  }
}

}  // namespace
