// SPDX-License-Identifier: MIT
// The run hook sees the characters of the per-character hook, in the same order, a run at a
// time: whatever stops a call (a full output, invalid input, a character the target lacks,
// the end of the input inside a character), whatever path the engine takes (single-byte
// tables, UTF-8 copied as it is, stateful codecs, fallbacks, discarding, approximations),
// and no run is still owed when a fallback is called or a call returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "support.h"

using namespace lib_core;

namespace {

// Everything both hooks and the fallbacks saw, in the order they saw it.
struct Log {
  std::u32string chars;        // per-character hook
  std::u32string runs;         // run hook, concatenated
  size_t empty_runs = 0;
  size_t runs_called = 0;
  size_t run_not_after_chars = 0;  // runs whose characters the per-character hook had not seen
  size_t owed_at_fallback = 0;     // fallbacks called while a run was still owed
};

void on_char(unsigned int uc, void* data) { static_cast<Log*>(data)->chars += char32_t(uc); }

void on_run(const unsigned int* ucs, size_t n, void* data) {
  Log& log = *static_cast<Log*>(data);
  ++log.runs_called;
  if (n == 0) ++log.empty_runs;
  for (size_t i = 0; i < n; ++i) log.runs += char32_t(ucs[i]);
  // With both hooks installed, the per-character hook has had this run's characters first.
  if (!log.chars.empty() && log.chars != log.runs) ++log.run_not_after_chars;
}

Log* fallback_log = nullptr;  // the log of the conversion whose fallbacks run

void check_nothing_owed() {
  if (fallback_log && !fallback_log->chars.empty() && fallback_log->chars != fallback_log->runs)
    ++fallback_log->owed_at_fallback;
}

void mb_fallback(const char*, size_t, void (*write)(const unsigned int*, size_t, void*),
                 void* arg, void*) {
  check_nothing_owed();
  const unsigned int q = '?';
  write(&q, 1, arg);
}

void uc_fallback(unsigned int, void (*write)(const char*, size_t, void*), void* arg, void*) {
  check_nothing_owed();
  write("<>", 2, arg);
}

enum class Mode { Plain, Discard, Fallbacks };

struct Outcome {
  std::string out;
  std::string stops;  // "errno@offset " for every stop but E2BIG
  Log log;
};

// Converts IN with rooms taken in turn from ROOMS, the hooks chosen by PER_CHAR and RUNS;
// after EILSEQ or EINVAL the byte at the stop is stepped over, as a caller that goes on would.
Outcome convert(const char* to, const char* from, const std::string& in, Mode mode,
                const std::vector<size_t>& rooms, bool per_char, bool runs) {
  Outcome o;
  Cd cd(to, from);
  EXPECT_TRUE(cd.ok()) << from << " to " << to;
  if (!cd.ok()) return o;
  if (per_char) {
    iconv_hooks hooks{on_char, nullptr, &o.log};
    EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks), 0);
  }
  if (runs) {
    iconv_run_hooks hooks{on_run, &o.log};
    EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_RUN_HOOKS, &hooks), 0);
  }
  if (mode == Mode::Discard) {
    int one = 1;
    EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &one), 0);
  } else if (mode == Mode::Fallbacks) {
    iconv_fallbacks f{mb_fallback, uc_fallback, nullptr, nullptr, nullptr};
    EXPECT_EQ(versynctl(cd, VERSYNCTL_SET_FALLBACKS, &f), 0);
  }
  fallback_log = &o.log;
  std::string input = in;
  char* ip = input.data();
  size_t il = input.size();
  for (size_t k = 0; il > 0; ++k) {
    const size_t room = rooms[k % rooms.size()];
    std::string buf(room, '\0');
    char* op = buf.data();
    size_t ol = room;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    const int err = errno;
    o.out.append(buf.data(), room - ol);
    // Nothing is held back for a later call.
    if (per_char && runs) {
      EXPECT_EQ(o.log.chars, o.log.runs);
    }
    if (r != static_cast<size_t>(-1)) break;
    if (err == E2BIG) continue;
    o.stops += std::to_string(err) + "@" + std::to_string(input.size() - il) + " ";
    if (err != EILSEQ && err != EINVAL) break;
    ++ip;
    --il;
  }
  fallback_log = nullptr;
  return o;
}

std::string encode(const char* to, const std::u32string& text) {
  Cd cd(to, "UCS-4-INTERNAL");
  std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 4);
  return step(cd, in, text.size() * 8 + 64).out;
}

TEST(RunHooks, SameCharactersAsThePerCharacterHook) {
  // Text with long and short lines, every width class and characters some targets lack.
  std::mt19937 rng(1221);
  const std::u32string pieces[] = {U"word ", U"\t", U"\n", U"\r\n", U"\u00E9t\u00E9 ",
                                   U"\u4E2D\u6587", U"\u30AB\u30CA", U"\u0416\u0437 ",
                                   U"\U0001F600", U"e\u0301", U"\u00A7", U"\u20AC"};
  std::u32string text;
  while (text.size() < 3000) text += pieces[rng() % std::size(pieces)];
  struct Pair {
    const char* from;
    const char* to;
  };
  const Pair pairs[] = {
      {"UTF-8", "UTF-16LE"},     {"UTF-8", "UTF-8"},          {"UTF-16LE", "UTF-8"},
      {"UTF-16", "UTF-32BE"},    {"UTF-8", "ASCII"},          {"UTF-8", "ISO-8859-1//TRANSLIT"},
      {"UTF-8", "WINDOWS-1252"}, {"WINDOWS-1252", "UTF-8"},   {"ISO-8859-1", "UTF-16LE"},
      {"UTF-7", "UTF-8"},        {"ISO-2022-JP", "UTF-8"},    {"UTF-8", "ISO-2022-JP"},
      {"SHIFT_JIS", "EUC-JP"},   {"GB18030", "UTF-8"},        {"UTF-8", "UCS-2LE"},
  };
  for (const Pair& p : pairs) {
    // The source as the source encoding has it (what it lacks goes), then invalid bytes and
    // a cut character.
    std::string in = encode((std::string(p.from) + "//IGNORE").c_str(), text);
    ASSERT_GT(in.size(), 1000u) << p.from;
    in.insert(in.size() / 3, "\xFF");
    in.insert(2 * in.size() / 3, "\x80\x80");
    in.pop_back();
    for (const Mode mode : {Mode::Plain, Mode::Discard, Mode::Fallbacks}) {
      for (const std::vector<size_t>& rooms :
           std::vector<std::vector<size_t>>{{1 << 16}, {7, 64, 5}, {4096}}) {
        SCOPED_TRACE(std::string(p.from) + " to " + p.to + ", mode " +
                     std::to_string(static_cast<int>(mode)) + ", room " +
                     std::to_string(rooms[0]));
        const Outcome chars = convert(p.to, p.from, in, mode, rooms, true, false);
        const Outcome runs = convert(p.to, p.from, in, mode, rooms, false, true);
        const Outcome both = convert(p.to, p.from, in, mode, rooms, true, true);
        ASSERT_FALSE(chars.log.chars.empty());
        EXPECT_EQ(runs.log.runs, chars.log.chars);
        EXPECT_EQ(both.log.runs, chars.log.chars);
        EXPECT_EQ(both.log.chars, chars.log.chars);
        EXPECT_EQ(runs.out, chars.out);
        EXPECT_EQ(runs.stops, chars.stops);
        EXPECT_EQ(runs.log.empty_runs + both.log.empty_runs, 0u);
        EXPECT_EQ(both.log.run_not_after_chars, 0u);
        EXPECT_EQ(runs.log.owed_at_fallback + both.log.owed_at_fallback, 0u);
        // Runs, not characters one by one, where text goes through unhindered (stops at the
        // bad bytes alone).
        if (rooms[0] == 1u << 16 && mode == Mode::Plain &&
            std::count(runs.stops.begin(), runs.stops.end(), ' ') <= 4) {
          EXPECT_LT(runs.log.runs_called * 4, runs.log.runs.size());
        }
      }
    }
  }
}

TEST(RunHooks, RemovedAndReplaced) {
  Cd cd("UTF-16LE", "UTF-8");
  Log first, second;
  iconv_run_hooks hooks{on_run, &first};
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_RUN_HOOKS, &hooks), 0);
  step(cd, "ab");
  hooks.data = &second;
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_RUN_HOOKS, &hooks), 0);
  step(cd, "cd");
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_RUN_HOOKS, nullptr), 0);
  step(cd, "ef");
  // Removing the per-character hooks leaves the run hook alone.
  hooks.data = &first;
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_RUN_HOOKS, &hooks), 0);
  ASSERT_EQ(versynctl(cd, VERSYNCTL_SET_HOOKS, nullptr), 0);
  step(cd, "gh");
  EXPECT_EQ(first.runs, U"abgh");
  EXPECT_EQ(second.runs, U"cd");
}

}  // namespace
