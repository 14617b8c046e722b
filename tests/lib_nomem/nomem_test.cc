// SPDX-License-Identifier: MIT
// Memory refused in the middle of a conversion: iconv fails with ENOMEM, keeps what it
// converted, and the process goes on. This binary replaces the global allocation functions
// so that a test can refuse memory for a while.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include "iconv.h"

static std::atomic<bool> refusing{false};
// Whether the next fallback call starts refusing memory (until the test stops it).
static bool refuse_in_fallback = false;

static void start_refusing_if_asked() {
  if (refuse_in_fallback) refusing = true;
  refuse_in_fallback = false;
}

static void* allocate(size_t n) {
  if (refusing.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// The replacement each fallback writes.
struct Script {
  std::string bytes;          // for a character the target lacks
  std::u32string characters;  // for invalid input
};

void bytes_fallback(unsigned int, void (*write)(const char*, size_t, void*), void* arg,
                    void* data) {
  const auto* s = static_cast<const Script*>(data);
  start_refusing_if_asked();
  write(s->bytes.data(), s->bytes.size(), arg);
}

void characters_fallback(const char*, size_t,
                         void (*write)(const unsigned int*, size_t, void*), void* arg,
                         void* data) {
  const auto* s = static_cast<const Script*>(data);
  start_refusing_if_asked();
  write(reinterpret_cast<const unsigned int*>(s->characters.data()), s->characters.size(),
        arg);
}

struct Case {
  const char* name;
  const char* from;
  const char* to;
  std::string input;
  size_t before;       // input bytes before the unconvertible piece
  std::string output;  // what the failed call has written
  Script script;
};

class MemoryRefused : public ::testing::TestWithParam<Case> {};

TEST_P(MemoryRefused, FailsWithEnomemKeepingWhatWasConverted) {
  const Case& c = GetParam();
  iconv_t cd = iconv_open(c.to, c.from);
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  iconv_fallbacks f{};
  f.mb_to_uc_fallback = characters_fallback;
  f.uc_to_mb_fallback = bytes_fallback;
  f.data = const_cast<Script*>(&c.script);
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &f), 0);

  char out[4096];
  char* inp = const_cast<char*>(c.input.data());
  size_t inleft = c.input.size();
  char* outp = out;
  size_t outleft = sizeof out;
  errno = 0;
  refuse_in_fallback = true;
  const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  const int saved = errno;
  refusing = false;
  EXPECT_EQ(r, static_cast<size_t>(-1));
  EXPECT_EQ(saved, ENOMEM);
  EXPECT_EQ(static_cast<size_t>(inp - c.input.data()), c.before);
  EXPECT_EQ(std::string(out, outp), c.output);

  // With memory again, a reset descriptor converts the rest, replacement and all.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  outp = out;
  outleft = sizeof out;
  EXPECT_NE(iconv(cd, &inp, &inleft, &outp, &outleft), static_cast<size_t>(-1));
  EXPECT_EQ(inleft, 0u);
  EXPECT_GT(outp - out, 0);
  iconv_close(cd);
}

const std::string kLong(1000, 'x');  // longer than any buffer kept for replacements

INSTANTIATE_TEST_SUITE_P(
    Replacements, MemoryRefused,
    ::testing::Values(
        // The fallback's bytes need more memory than the engine keeps.
        Case{"LongBytes", "UTF-8", "ASCII", "ab\xC3\xA9" "cd", 2, "ab", {kLong, {}}},
        // The fallback's characters need more memory than the engine keeps.
        Case{"LongCharacters", "UTF-8", "UTF-16LE", "ab\xFF" "cd", 2, std::string("a\0b\0", 4),
             {{}, std::u32string(1000, U'x')}},
        // A stateful target reads a replacement back with a decoder made at its first use.
        Case{"StatefulTarget", "UTF-8", "ISO-2022-JP", "ab\xC3\xA9" "cd", 2, "ab", {"?", {}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
