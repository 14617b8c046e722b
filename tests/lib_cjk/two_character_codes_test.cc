// SPDX-License-Identifier: MIT
// A code that stands for two characters (JIS X 0213's kana and letters with a mark,
// BIG5-HKSCS's Ê and ê with a macron or a caron) converts as its two characters would from
// UTF-8: into a target that has the letter but not the pair, the letter goes out and only the
// mark is dropped, replaced or approximated. Checked for every such code, into targets with
// the pair, with the letter only and with neither, stateless and stateful, in every mode, with
// output buffers of 1 to 16 bytes: the same pieces of output, the same characters seen by the
// hook and the same stops as the decomposed UTF-8 text gives.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cd.h"
#include "iconv.h"

namespace {

using testing_support::Cd;

constexpr size_t kFail = static_cast<size_t>(-1);

std::string whole(iconv_t cd, const std::string& in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out(in.size() * 8 + 64, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  if (iconv(cd, &ip, &il, &op, &ol) == kFail) return "!" + std::to_string(errno);
  iconv(cd, nullptr, nullptr, &op, &ol);
  out.resize(out.size() - ol);
  return out;
}

struct Code {
  std::string bytes;  // in the encoding it was found in
  std::string utf8;   // its two characters
};

// The two-byte codes of PAGE (leads LEAD_LO..0xFE, trails TRAIL_LO..0xFE) that read as two
// characters.
std::vector<Code> two_character_codes(const char* page, unsigned lead_lo, unsigned trail_lo) {
  Cd ucs4("UCS-4-INTERNAL", page), utf8("UTF-8", page);
  std::vector<Code> codes;
  for (unsigned lead = lead_lo; lead <= 0xFE; ++lead)
    for (unsigned trail = trail_lo; trail <= 0xFE; ++trail) {
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      if (whole(ucs4, code).size() == 8) codes.push_back({code, whole(utf8, code)});
    }
  return codes;
}

void record(unsigned int uc, void* data) { static_cast<std::u32string*>(data)->push_back(uc); }

void bracket(unsigned int uc, void (*write)(const char*, size_t, void*), void* arg, void*) {
  const std::string s = "<" + std::to_string(uc) + ">";
  write(s.data(), s.size(), arg);
}

enum Mode { kStop, kDiscard, kReplace, kTranslit, kTranslitDiscard, kTranslitReplace, kModes };

// A converter in one mode, its hook recording into seen.
struct Conv {
  Conv(const std::string& to, const char* from, int mode)
      : cd((to + (mode >= kTranslit ? "//TRANSLIT" : "")).c_str(),
           from) {
    if (!cd.ok()) return;
    iconv_hooks hooks{record, nullptr, &seen};
    versynctl(cd, VERSYNCTL_SET_HOOKS, &hooks);
    if (mode == kDiscard || mode == kTranslitDiscard) {
      int on = 1;
      versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &on);
    } else if (mode == kReplace || mode == kTranslitReplace) {
      iconv_fallbacks fb{};
      fb.uc_to_mb_fallback = bracket;
      versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb);
    }
  }
  Cd cd;
  std::u32string seen;
};

// Everything a caller sees of IN through C with ROOM bytes of output a call (more only when not
// even one character fits): each call's output, what the hook saw, and how it ended (after at
// most MAX_CALLS calls, for a conversion that would go round in circles).
struct Seen {
  std::vector<std::string> pieces;
  std::u32string chars;
  std::string end;
  bool operator==(const Seen&) const = default;
};

Seen run(Conv& c, const std::string& in, size_t room, size_t max_calls = SIZE_MAX) {
  Seen s;
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  c.seen.clear();
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  bool flushing = false;
  for (size_t cap = room, calls = 0;; ++calls) {
    if (calls == max_calls) {
      s.end = "still going after " + std::to_string(calls) + " calls";
      break;
    }
    std::string buf(cap, '\0');
    char* op = buf.data();
    size_t ol = cap;
    const size_t left = il;
    const size_t r = flushing ? iconv(c.cd, nullptr, nullptr, &op, &ol)
                              : iconv(c.cd, &ip, &il, &op, &ol);
    const int err = errno;
    if (ol < cap) s.pieces.push_back(buf.substr(0, cap - ol));
    if (r != kFail) {
      if (flushing) break;
      s.end = "irreversible " + std::to_string(r);
      flushing = true;
      continue;
    }
    if (err != E2BIG) {
      s.end = "errno " + std::to_string(err) + " after " + std::to_string(c.seen.size());
      break;
    }
    cap = ol == cap && il == left ? cap * 2 : room;
  }
  s.chars = c.seen;
  return s;
}

std::string show(const Seen& s) {
  std::string r;
  for (const std::string& p : s.pieces) {
    for (unsigned char b : p) {
      static const char hex[] = "0123456789abcdef";
      r += hex[b >> 4];
      r += hex[b & 15];
    }
    r += ' ';
  }
  return r + "| " + s.end;
}

TEST(TwoCharacterCodes, ConvertAsTheirCharactersFromUtf8) {
  const std::vector<Code> jis = two_character_codes("EUC-JISX0213", 0xA1, 0xA1);
  const std::vector<Code> hkscs = two_character_codes("BIG5-HKSCS", 0x81, 0x40);
  ASSERT_EQ(jis.size(), 25u);
  ASSERT_EQ(hkscs.size(), 4u);
  struct Source {
    const char* page;
    const std::vector<Code>* codes;
  };
  const Source sources[] = {{"EUC-JISX0213", &jis},
                            {"SHIFT_JISX0213", &jis},
                            {"ISO-2022-JP-3", &jis},
                            {"BIG5-HKSCS", &hkscs}};
  // With the pair; with the letters only; with some letters or none; stateful among each.
  const char* const targets[] = {"EUC-JISX0213", "ISO-2022-JP-3", "BIG5-HKSCS", "EUC-JP",
                                 "ISO-2022-JP",  "ISO-8859-1",    "ASCII",      "ISO-2022-KR",
                                 "HZ",           "UTF-16"};
  for (const Source& src : sources) {
    Cd to_src(src.page, "UTF-8"), back("UTF-8", src.page);
    for (const char* target : targets) {
      std::unique_ptr<Conv> from_src[kModes], from_utf8[kModes];
      for (int mode = 0; mode < kModes; ++mode) {
        from_src[mode] = std::make_unique<Conv>(target, src.page, mode);
        from_utf8[mode] = std::make_unique<Conv>(target, "UTF-8", mode);
        ASSERT_TRUE(from_src[mode]->cd.ok() && from_utf8[mode]->cd.ok()) << target;
      }
      for (const Code& code : *src.codes) {
        // Among other characters, twice in a row, after a line feed and at the very end.
        const std::string& p = code.utf8;
        const std::string utf8 = "a" + p + "b" + p + p + "\n" + p;
        const std::string bytes = whole(to_src, utf8);
        ASSERT_EQ(whole(back, bytes), utf8) << src.page;
        for (int mode = 0; mode < kModes; ++mode)
          for (size_t room = 1; room <= 16; ++room) {
            const Seen want = run(*from_utf8[mode], utf8, room);
            const Seen got = run(*from_src[mode], bytes, room);
            EXPECT_TRUE(got == want)
                << src.page << " to " << target << " mode " << mode << " room " << room
                << " code " << show(Seen{{code.bytes}, {}, ""}) << "\n  got  " << show(got)
                << "\n  want " << show(want);
          }
      }
    }
  }
}

std::string joined(const Seen& s) {
  std::string r;
  for (const std::string& p : s.pieces) r += p;
  return r;
}

// Under //TRANSLIT each character of such a code may need an approximation of its own, and the
// output may fill between them: whatever the room, a caller that goes on after E2BIG with the
// same room gets, in all, what one call with room to spare writes.
TEST(TwoCharacterCodes, TransliteratedWholeAtEveryRoom) {
  const std::vector<Code> jis = two_character_codes("EUC-JISX0213", 0xA1, 0xA1);
  const std::vector<Code> hkscs = two_character_codes("BIG5-HKSCS", 0x81, 0x40);
  ASSERT_FALSE(jis.empty());
  ASSERT_FALSE(hkscs.empty());
  struct Source {
    const char* page;
    const std::vector<Code>* codes;
  };
  const Source sources[] = {{"EUC-JISX0213", &jis},
                            {"SHIFT_JISX0213", &jis},
                            {"ISO-2022-JP-3", &jis},
                            {"BIG5-HKSCS", &hkscs}};
  // Lacking the mark only, or the letter and the mark; stateful ones lacking both but the kana,
  // native and through ICU.
  const char* const targets[] = {"ASCII", "ISO-8859-1",  "ISO-2022-JP", "ISO-2022-KR",
                                 "HZ",    "ISO-2022-CN", "IBM-930"};
  for (const Source& src : sources) {
    Cd to_src(src.page, "UTF-8");
    for (const char* target : targets) {
      for (const int mode : {kTranslit, kTranslitDiscard, kTranslitReplace}) {
        Conv c(target, src.page, mode);
        ASSERT_TRUE(c.cd.ok()) << target;
        for (const Code& code : *src.codes) {
          const std::string& p = code.utf8;
          const std::string bytes = whole(to_src, "a" + p + "b" + p + p + "\n" + p);
          const Seen one = run(c, bytes, bytes.size() * 16 + 64);
          const std::string want = joined(one);
          for (size_t room = 1; room <= 16; ++room) {
            const Seen got = run(c, bytes, room, 4 * want.size() + 64);
            EXPECT_EQ(joined(got), want)
                << src.page << " to " << target << " mode " << mode << " room " << room
                << " code " << show(Seen{{code.bytes}, {}, ""});
            EXPECT_EQ(got.chars, one.chars) << src.page << " to " << target << " room " << room;
            // (The count of irreversible conversions is the last call's.)
            if (one.end.starts_with("errno"))
              EXPECT_EQ(got.end, one.end) << src.page << " to " << target << " room " << room;
            else
              EXPECT_TRUE(got.end.starts_with("irreversible")) << got.end;
          }
        }
      }
    }
  }
}

// The rows a user meets first: the letter stays where the target has it.
TEST(TwoCharacterCodes, LetterStaysWhereOnlyTheMarkIsMissing) {
  struct Case {
    const char* to;
    const char* from;
    int mode;
    std::string in, out, end;
  };
  const Case cases[] = {
      {"EUC-JP", "EUC-JISX0213", kDiscard, "x\xA4\xF7y", "x\xA4\xAB" "y", "irreversible 1"},
      {"ISO-8859-1", "EUC-JISX0213", kReplace, "x\xAB\xC4y", "x\xE6<768>y", "irreversible 1"},
      {"ISO-8859-1", "EUC-JISX0213", kTranslit, "x\xAB\xC4y", "x\xE6y", "irreversible 1"},
      {"ISO-8859-1", "BIG5-HKSCS", kTranslit, "x\x88\x62y", "x\xCAy", "irreversible 1"},
      {"ISO-8859-1", "BIG5-HKSCS", kStop, "x\x88\x62y", "x\xCA",
       "errno " + std::to_string(EILSEQ) + " after 2"},
      {"ISO-2022-JP", "BIG5-HKSCS", kReplace, "x\x88\x62y", "x<202><772>y", "irreversible 2"},
  };
  for (const Case& k : cases) {
    Conv c(k.to, k.from, k.mode);
    const Seen s = run(c, k.in, 64);
    std::string out;
    for (const std::string& p : s.pieces) out += p;
    EXPECT_EQ(out, k.out) << k.from << " to " << k.to;
    EXPECT_EQ(s.end, k.end) << k.from << " to " << k.to;
  }
}

}  // namespace
