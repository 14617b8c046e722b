// SPDX-License-Identifier: MIT
// Converters on several threads at once, one descriptor each: every thread must get exactly
// what a lone thread gets, hooks and fallbacks included. Run under ThreadSanitizer in CI,
// where any shared mutable state in the library shows up as a data race.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "iconv.h"

namespace {

struct Case {
  const char* from;
  const char* to;
  std::string input;
  bool fallbacks;  // byte and character fallbacks installed, else discarding
};

// The same text in several encodings, and a target that lacks some of its characters.
const std::string kText =
    "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xed\x95\x9c\xea\xb5\xad "
    "\xe4\xb8\xad\xe6\x96\x87 \xd0\x9f\xd1\x80\xd0\xb8 \xe2\x82\xac \xf0\x9f\x98\x80\n";

std::vector<Case> cases() {
  return {
      {"UTF-8", "UTF-16LE", kText, false},
      {"UTF-8", "UTF-32", kText, false},
      {"UTF-8", "SHIFT_JIS", kText, true},
      {"UTF-8", "EUC-JP", kText, false},
      {"UTF-8", "ISO-2022-JP", kText, true},
      {"UTF-8", "GB18030", kText, false},
      {"UTF-8", "BIG5", kText, true},
      {"UTF-8", "ISO-8859-1", kText + "\xff", true},
      {"UTF-8", "CP1252", kText, false},
      {"UTF-8", "UTF-7", kText, false},
      {"UTF-8", "wchar_t", kText, false},
      {"SHIFT_JIS", "UTF-8", "\x93\xfa\x96\x7b\x8c\xea abc \x82\xa0\x82\xa2\n", false},
      {"EUC-KR", "UTF-16", "\xc7\xd1\xb1\xb9\xbe\xee text\n", false},
      {"ISO-2022-JP", "UTF-8", "a\x1b$B\x46\x7c\x4b\x5c\x1b(Bb\n", false},
  };
}

struct Tally {
  unsigned long chars = 0;
  unsigned long sum = 0;  // of the characters, so that the order and values count
};

void count_uc(unsigned int uc, void* data) {
  auto* t = static_cast<Tally*>(data);
  t->chars++;
  t->sum = t->sum * 31 + uc;
}

void subst_bytes(const char* in, size_t n,
                 void (*write)(const unsigned int*, size_t, void*), void* arg, void*) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned int digit = static_cast<unsigned char>(in[i]) % 10u + '0';
    const unsigned int repl[] = {'<', digit, '>'};
    write(repl, 3, arg);
  }
}

void subst_char(unsigned int c, void (*write)(const char*, size_t, void*), void* arg, void*) {
  const std::string s = "[" + std::to_string(c) + "]";
  write(s.data(), s.size(), arg);
}

struct Result {
  std::string out;
  int err = 0;
  Tally tally;
};

// Converts in small pieces, the way the utility does: 7-byte reads, carried incomplete
// characters, 13-byte output buffers.
Result convert(const Case& c) {
  Result r;
  iconv_t cd = iconv_open(c.to, c.from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    r.err = -1;
    return r;
  }
  iconv_hooks hooks{count_uc, nullptr, &r.tally};
  versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks);
  if (c.fallbacks) {
    iconv_fallbacks fb{subst_bytes, subst_char, nullptr, nullptr, nullptr};
    versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb);
  } else {
    int one = 1;
    versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &one);
  }
  std::string in = c.input;
  size_t pos = 0, fed = 0;
  char out[13];
  while (pos < in.size()) {
    fed = std::min(in.size(), fed + 7);
    while (pos < fed) {
      char* inptr = in.data() + pos;
      size_t inleft = fed - pos;
      char* outptr = out;
      size_t outleft = sizeof out;
      size_t res = iconv(cd, &inptr, &inleft, &outptr, &outleft);
      const int e = errno;
      r.out.append(out, outptr);
      pos = inptr - in.data();
      if (res != static_cast<size_t>(-1)) break;
      if (e == E2BIG) continue;
      if (e == EINVAL && fed < in.size()) break;
      r.err = e;
      iconv_close(cd);
      return r;
    }
  }
  for (;;) {
    char* outptr = out;
    size_t outleft = sizeof out;
    size_t res = iconv(cd, nullptr, nullptr, &outptr, &outleft);
    r.out.append(out, outptr);
    if (res != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) {
      r.err = errno;
      break;
    }
  }
  iconv_close(cd);
  return r;
}

TEST(Threads, EachDescriptorConvertsAsIfAlone) {
  const std::vector<Case> all = cases();
  std::vector<Result> expected;
  for (const Case& c : all) {
    expected.push_back(convert(c));
    ASSERT_EQ(expected.back().err, 0) << c.from << " -> " << c.to;
    ASSERT_FALSE(expected.back().out.empty()) << c.from << " -> " << c.to;
    ASSERT_GT(expected.back().tally.chars, 0u) << c.from << " -> " << c.to;
  }

  const unsigned threads = 8, rounds = 12;
  std::vector<std::vector<std::string>> mismatches(threads);
  std::vector<std::thread> pool;
  std::atomic<bool> go{false};
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (unsigned round = 0; round < rounds; ++round) {
        const size_t k = (t * 5 + round) % all.size();
        const Result r = convert(all[k]);
        if (r.out != expected[k].out || r.err != expected[k].err ||
            r.tally.chars != expected[k].tally.chars || r.tally.sum != expected[k].tally.sum)
          mismatches[t].push_back(std::string(all[k].from) + " -> " + all[k].to);
        // The name lookups share the registry's tables with every open.
        if (iconv_canonicalize("shift_jis") == nullptr) mismatches[t].push_back("canonicalize");
      }
    });
  }
  go = true;
  for (auto& th : pool) th.join();
  for (unsigned t = 0; t < threads; ++t)
    EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << ": " << mismatches[t].front();
}

// The CJK code pages build their tables on first use: threads that all start with the same
// code pages at once must each get the text back whole. (Nothing before this test uses them.)
TEST(Threads, FirstUseOfCodePagesAtOnce) {
  struct Page {
    const char* name;
    std::string text;  // UTF-8 that the code page writes
  };
  const std::vector<Page> pages = {
      {"CP932", "\xe6\x97\xa5\xe6\x9c\xac \xe2\x91\xa0 \xef\xbd\xb1 abc\n"},
      {"GB2312", "\xe4\xb8\xad\xe6\x96\x87 \xc2\xb7 abc\n"},
      {"GBK", "\xe4\xb8\xad\xe6\x96\x87 \xe4\xb8\x82 \xe2\x82\xac\n"},
      {"CP949", "\xed\x95\x9c\xea\xb5\xad \xea\xb0\x82 \xe2\x82\xac\n"},
      {"JOHAB", "\xed\x95\x9c\xea\xb5\xad \xe6\xbc\xa2 \xe3\x84\xb1\n"},
      {"CP950", "\xe4\xb8\xad\xe6\x96\x87 \xe2\x82\xac\n"},
      {"BIG5-HKSCS", "\xe4\xb8\xad\xe6\x96\x87 \xf0\xa0\x82\x87\n"},
  };
  auto through = [](const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string("open failed");
    std::string buf(256, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = buf.data();
    size_t ol = buf.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    return r == static_cast<size_t>(-1) ? std::string("failed") : std::string(buf.data(), op);
  };
  auto round_trip = [&](const Page& p) {
    return through("UTF-8", p.name, through(p.name, "UTF-8", p.text));
  };
  const unsigned threads = 8;
  std::vector<std::vector<std::string>> mismatches(threads);
  std::vector<std::thread> pool;
  std::atomic<bool> go{false};
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[(i + t) % pages.size()];
        if (round_trip(p) != p.text) mismatches[t].push_back(p.name);
      }
    });
  }
  go = true;
  for (auto& th : pool) th.join();
  for (unsigned t = 0; t < threads; ++t)
    EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << ": " << mismatches[t].front();
}

TEST(Threads, ListingWhileConverting) {
  // Enumeration on one thread while others open and convert.
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  std::atomic<int> bad{0};
  const Case c{"UTF-8", "EUC-JP", kText, false};
  const Result want = convert(c);
  for (int t = 0; t < 3; ++t)
    pool.emplace_back([&] {
      while (!stop.load())
        if (convert(c).out != want.out) bad++;
    });
  unsigned listed = 0;
  for (int i = 0; i < 5; ++i) {
    versynlist(
        [](unsigned int count, const char* const*, void* data) {
          *static_cast<unsigned*>(data) += count > 0;
          return 0;
        },
        &listed);
  }
  stop = true;
  for (auto& th : pool) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(listed, 0u);
}

}  // namespace
