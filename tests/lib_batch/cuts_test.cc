// SPDX-License-Identifier: MIT
// Every decoder gives the same output, stops and characters whatever the cuts of its input:
// each listed encoding's sample text, clean, with invalid bytes and with an unfinished last
// character, goes through the library in two pieces cut at every byte (what a piece leaves
// unfinished carried into the next, as the utility does) and must give what one call gives.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cd.h"
#include "encodings.h"
#include "iconv.h"

namespace {

using testing_support::Cd;
using testing_support::listed_encodings;

constexpr size_t kFail = static_cast<size_t>(-1);

// Characters of many scripts, a few outside the BMP, controls and line ends; it ends with a
// character that takes more than one byte in most encodings that have it.
const char kText[] =
    "Hello, w\xC3\xB6rld! 123\n"
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
    "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0\n"
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x81\x8B\xE3\x81\xAA \xE3\x82\xAB\xE3\x83\x8A "
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xE4\xB8\xAD\xE6\x96\x87 \xE7\xB9\x81\xE9\xAB\x94\n"
    "\xE2\x82\xAC \xC2\xBD \xC2\xA9 \xE2\x80\x94 \xE2\x80\x9Cq\xE2\x80\x9D \xEF\xAC\x81 ~+-\n"
    "\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C \xC4\x85\xC4\x8D\xC4\x99\xC5\x82\xC5\x84\xC5\xA1\n"
    "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E ab\tcd\r\n"
    "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA \xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A "
    "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 "
    "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2\n"
    "x\xC3\xA9";

void record(unsigned int uc, void* data) { static_cast<std::u32string*>(data)->push_back(uc); }

// Bad bytes show as "[xx]" in the output.
void show_bytes(const char* in, size_t n, void (*write)(const unsigned int*, size_t, void*),
                void* arg, void*) {
  for (size_t i = 0; i < n; ++i) {
    static const char hex[] = "0123456789abcdef";
    const unsigned char b = static_cast<unsigned char>(in[i]);
    const unsigned int s[] = {'[', static_cast<unsigned>(hex[b >> 4]),
                              static_cast<unsigned>(hex[b & 15]), ']'};
    write(s, 4, arg);
  }
}

// The sample in ENCODING: the text with what it lacks left out.
std::string sample(const std::string& encoding) {
  return testing_support::written_in(encoding, kText);
}

// IN through CD to UTF-8 in pieces ending at CUTS: an unfinished character at the end of a piece
// waits for the next; after any other stop the byte there is stepped over. What was written,
// each stop ("!errno@offset"), and what the hook saw.
struct Result {
  std::string out;
  std::u32string seen;
  bool operator==(const Result&) const = default;
};

Result pieces(iconv_t cd, std::u32string& seen, const std::string& in,
              const std::vector<size_t>& cuts) {
  Result r;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  seen.clear();
  std::string carry;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(in.size());
  std::string buf(in.size() * 16 + 256, '\0');
  for (size_t end : ends) {
    std::string piece = carry + in.substr(from, end - from);
    const size_t base = from - carry.size();
    from = end;
    char* ip = piece.data();
    size_t il = piece.size();
    while (il > 0) {
      char* op = buf.data();
      size_t ol = buf.size();
      const size_t res = iconv(cd, &ip, &il, &op, &ol);
      const int err = errno;
      r.out.append(buf.data(), buf.size() - ol);
      if (res != kFail) break;
      if (err == EINVAL && end != in.size()) break;  // the rest comes with the next piece
      r.out += "!" + std::to_string(err) + "@" + std::to_string(base + (ip - piece.data()));
      if ((err != EILSEQ && err != EINVAL) || il == 0) return r;  // (a stop needs input there)
      ++ip;
      --il;
    }
    carry.assign(ip, il);
  }
  char* op = buf.data();
  size_t ol = buf.size();
  if (iconv(cd, nullptr, nullptr, &op, &ol) == kFail) r.out += "!flush";
  r.out.append(buf.data(), buf.size() - ol);
  r.seen = seen;
  return r;
}

TEST(Cuts, EveryDecoderGivesTheSameWhateverTheCuts) {
  const std::vector<std::string> encodings = listed_encodings();
  ASSERT_FALSE(encodings.empty());
  for (const std::string& e : encodings) {
    const std::string clean = sample(e);
    if (clean.size() < 8) {
      ADD_FAILURE() << e << ": no sample";
      continue;
    }
    // Invalid bytes, an escape and shifts cut short, a byte missing inside, and the last
    // character unfinished.
    const size_t n = clean.size();
    const std::string broken = clean.substr(0, n / 4) + "\xFF" + clean.substr(n / 4, n / 4) +
                               "\x80\x1B$" + clean.substr(n / 2, n / 4) + "~{\x0E+A" +
                               clean.substr(3 * n / 4 + 1, n - 1 - (3 * n / 4 + 1));
    // And bytes missing here and there, so that characters of every length end early.
    std::string gaps;
    for (size_t i = 0; i < n; ++i)
      if (i % 11 != 5 || i < n / 3 || i > 2 * n / 3) gaps += clean[i];
    // Stops left to the caller, bad bytes replaced, or skipped.
    for (int mode = 0; mode < 3; ++mode) {
      Cd cd("UTF-8", e.c_str());
      ASSERT_TRUE(cd.ok()) << e;
      std::u32string seen;
      iconv_hooks hooks{record, nullptr, &seen};
      versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks);
      if (mode == 1) {
        iconv_fallbacks fb{};
        fb.mb_to_uc_fallback = show_bytes;
        versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb);
      } else if (mode == 2) {
        int on = 1;
        versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on);
      }
      for (const std::string& text : {clean, broken, gaps, clean.substr(0, n - 1)}) {
        const Result want = pieces(cd, seen, text, {});
        // Two pieces cut at every byte; then pieces of 1 to 8 bytes, as a pipe may give them.
        std::vector<std::vector<size_t>> runs;
        for (size_t cut = 0; cut <= text.size(); ++cut) runs.push_back({cut});
        for (size_t size = 1; size <= 8; ++size) {
          runs.emplace_back();
          for (size_t cut = size; cut < text.size(); cut += size) runs.back().push_back(cut);
        }
        int faults = 0;
        for (size_t k = 0; k < runs.size() && faults < 3; ++k) {
          const Result got = pieces(cd, seen, text, runs[k]);
          if (got == want) continue;
          const size_t cut = runs[k].empty() ? 0 : runs[k][0];
          ++faults;
          // Where they part, with some of what comes before.
          size_t at = 0;
          while (at < got.out.size() && at < want.out.size() && got.out[at] == want.out[at]) ++at;
          const size_t from = at > 24 ? at - 24 : 0;
          ADD_FAILURE() << e << " mode " << mode
                        << (runs[k].size() > 1 ? " in pieces of " : " cut at ") << cut << " of "
                        << text.size() << " bytes, near "
                        << testing::PrintToString(text.substr(cut > 8 ? cut - 8 : 0, 16))
                        << "\n  got  " << testing::PrintToString(got.out.substr(from, 64))
                        << "\n  want " << testing::PrintToString(want.out.substr(from, 64))
                        << (got.out == want.out ? " (the hook saw otherwise)" : "");
        }
      }
    }
  }
}

}  // namespace
