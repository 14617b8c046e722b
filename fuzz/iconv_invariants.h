// SPDX-License-Identifier: MIT
// The library's invariants, checked on one fuzz input; shared by the fuzzer and the unit test
// that replays its corpus and crash reproducers. check_iconv_case() returns "" when all hold,
// else what broke.
//
// Input: byte 0 and 1 pick the source and target among every encoding the library lists (and
// wchar_t), byte 2 the settings, bytes 3..6 seed the cut points and output buffer sizes; the
// rest is the text. A reproducer names its pair instead, since the list grows: 0xFF, the
// source's name, a NUL, the target's name, a NUL, and then the usual bytes from byte 2 on. The text is converted
// twice, on fresh descriptors: once in one call with a large output buffer, once in pieces the
// way the utility's conversion loop does it (random reads, EINVAL carry-over, small output
// buffers that grow only when a call produces nothing). Checked:
// - on every call, pointers and counts move together and stay inside the buffers (which are
//   heap blocks of exactly the given size, so a sanitizer sees any overrun);
// - after EILSEQ or EINVAL, *inbuf points inside the input; success consumes all of it;
// - both runs give the same output, stop at the same offset with the same errno, and call
//   the hooks with the same characters, which are exactly the characters of the consumed
//   input (malformed bytes skipped);
// - with discarding or fallbacks on, no call fails with EILSEQ.
#ifndef FUZZ_ICONV_INVARIANTS_H
#define FUZZ_ICONV_INVARIANTS_H

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "iconv.h"
#include "../tests/support/encodings.h"

namespace iconv_fuzz {

// Every encoding the library lists, and "wchar_t".
inline const std::vector<std::string> &encodings() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v = testing_support::listed_encodings();
    v.push_back("wchar_t");
    return v;
  }();
  return names;
}

// A name kept for as long as the process runs, so that a case can point at it.
inline const char *kept_name(const std::string &name) {
  static std::set<std::string> names;
  return names.insert(name).first->c_str();
}

struct Failure {
  std::string what;
};

[[noreturn]] inline void fail(const std::string &what) { throw Failure{what}; }

// Settings byte.
enum : unsigned {
  kDiscardCtl = 1,     // versynctl discard on
  kIgnoreSuffix = 2,   // "//IGNORE" on the target name
  kFallbacks = 4,      // all four fallbacks installed
  kHooks = 8,          // both hooks installed
  kOmitBom = 16,       // versynctl omit-BOM on
  kDirtyReset = 32,    // the piecewise descriptor first converts some text, then is reset
  kStyleShift = 6,     // two bits: how the fallbacks write their replacement
};

struct Case {
  const char *from, *to;
  unsigned flags;
  uint32_t seed;
  std::string text;
  bool discarding() const { return flags & (kDiscardCtl | kIgnoreSuffix); }
  bool wide() const { return !strcmp(from, "wchar_t") || !strcmp(to, "wchar_t"); }
};

// What the hooks saw: 'u' or 'w' and the character, in call order.
struct Event {
  char hook;
  uint32_t c;
  bool operator==(const Event &o) const { return hook == o.hook && c == o.c; }
};
struct Recorder {
  std::vector<Event> events;
};

inline void on_uc(unsigned int uc, void *data) {
  static_cast<Recorder *>(data)->events.push_back({'u', uc});
}
inline void on_wc(wchar_t wc, void *data) {
  static_cast<Recorder *>(data)->events.push_back({'w', static_cast<uint32_t>(wc)});
}

// Fallback replacements, in several shapes: one unit, nothing, or "<XX>" in two calls.
inline int fallback_style(void *data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }

inline const char kHex[] = "0123456789ABCDEF";

template <typename Unit>
void replace_bytes(const char *in, size_t n, void (*write)(const Unit *, size_t, void *),
                   void *arg, void *data) {
  switch (fallback_style(data)) {
    case 0: {
      const Unit q = '?';
      write(&q, 1, arg);
      break;
    }
    case 1:
      write(nullptr, 0, arg);
      break;
    default:
      for (size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        const Unit open = '<';
        const Unit rest[] = {static_cast<Unit>(kHex[b >> 4]), static_cast<Unit>(kHex[b & 15]),
                             '>'};
        write(&open, 1, arg);
        write(rest, 3, arg);
      }
  }
}

inline void mb_to_uc(const char *in, size_t n,
                     void (*write)(const unsigned int *, size_t, void *), void *arg,
                     void *data) {
  replace_bytes<unsigned int>(in, n, write, arg, data);
}
inline void mb_to_wc(const char *in, size_t n, void (*write)(const wchar_t *, size_t, void *),
                     void *arg, void *data) {
  replace_bytes<wchar_t>(in, n, write, arg, data);
}

inline void replace_char(uint32_t c, void (*write)(const char *, size_t, void *), void *arg,
                         void *data) {
  switch (fallback_style(data)) {
    case 0:
      write("?", 1, arg);
      break;
    case 1:
      write(nullptr, 0, arg);
      break;
    default: {
      char text[16];
      size_t n = 0;
      for (int shift = 20; shift >= 0; shift -= 4) text[n++] = kHex[(c >> shift) & 15];
      write("<U+", 3, arg);
      write(text, n, arg);
      write(">", 1, arg);
    }
  }
}
inline void uc_to_mb(unsigned int c, void (*write)(const char *, size_t, void *), void *arg,
                     void *data) {
  replace_char(c, write, arg, data);
}
inline void wc_to_mb(wchar_t c, void (*write)(const char *, size_t, void *), void *arg,
                     void *data) {
  replace_char(static_cast<uint32_t>(c), write, arg, data);
}

// A descriptor with the case's settings; closed on destruction.
class Descriptor {
 public:
  Descriptor(const Case &c, Recorder *rec) {
    std::string to = c.to;
    if (c.flags & kIgnoreSuffix) to += "//IGNORE";
    cd_ = iconv_open(to.c_str(), c.from);
    if (!ok()) return;
    int one = 1;
    if ((c.flags & kDiscardCtl) && versynctl(cd_, VERSYNCTL_SET_DISCARD_ILSEQ, &one) != 0)
      fail("versynctl discard failed");
    if ((c.flags & kOmitBom) && versynctl(cd_, VERSYNCTL_SET_OMIT_BOM, &one) != 0)
      fail("versynctl omit-BOM failed");
    if (c.flags & kHooks) {
      iconv_hooks hooks{on_uc, on_wc, rec};
      if (versynctl(cd_, VERSYNCTL_SET_HOOKS, &hooks) != 0) fail("versynctl hooks failed");
    }
    if (c.flags & kFallbacks) {
      void *style = reinterpret_cast<void *>(static_cast<intptr_t>((c.flags >> kStyleShift) % 3));
      iconv_fallbacks fb{mb_to_uc, uc_to_mb, mb_to_wc, wc_to_mb, style};
      if (versynctl(cd_, VERSYNCTL_SET_FALLBACKS, &fb) != 0) fail("versynctl fallbacks failed");
    }
  }
  ~Descriptor() {
    if (ok()) iconv_close(cd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

struct Step {
  bool ok;
  int err;
  size_t consumed, produced;
};

// One iconv call on exact-size heap copies of the input and output, with the per-call
// invariants. IN null makes it the closing call; output goes to OUT.
inline Step checked_call(iconv_t cd, const char *in, size_t inlen, size_t outcap,
                         std::string &out, bool null_inptr = false) {
  std::unique_ptr<char[]> inbuf(in ? new char[inlen ? inlen : 1] : nullptr);
  if (in && inlen) memcpy(inbuf.get(), in, inlen);
  std::unique_ptr<char[]> outbuf(new char[outcap ? outcap : 1]);
  char *inptr = inbuf.get(), *outptr = outbuf.get();
  size_t inleft = inlen, outleft = outcap;
  size_t r;
  errno = 0;
  if (in) {
    r = iconv(cd, &inptr, &inleft, &outptr, &outleft);
  } else if (null_inptr) {
    char *none = nullptr;
    size_t zero = 0;
    r = iconv(cd, &none, &zero, &outptr, &outleft);
  } else {
    r = iconv(cd, nullptr, nullptr, &outptr, &outleft);
  }
  const int err = errno;
  Step s{r != static_cast<size_t>(-1), err, 0, 0};

  if (outleft > outcap || outptr - outbuf.get() != static_cast<ptrdiff_t>(outcap - outleft))
    fail("output pointer and count disagree");
  s.produced = outcap - outleft;
  if (in) {
    if (inleft > inlen || inptr - inbuf.get() != static_cast<ptrdiff_t>(inlen - inleft))
      fail("input pointer and count disagree");
    s.consumed = inlen - inleft;
  }
  out.append(outbuf.get(), s.produced);
  if (s.ok) {
    if (in && inleft != 0) fail("success with input left");
    return s;
  }
  if (err != EILSEQ && err != EINVAL && err != E2BIG)
    fail("unexpected errno " + std::to_string(err));
  if (!in && err != E2BIG) fail("closing call failed with errno " + std::to_string(err));
  if ((err == EILSEQ || err == EINVAL) && inleft == 0)
    fail("EILSEQ or EINVAL with *inbuf at the end of the input");
  return s;
}

struct Run {
  int err = 0;      // 0, EILSEQ or EINVAL: why the conversion stopped
  size_t stop = 0;  // input offset where it stopped (the text's length when it did not)
  std::string out;
  std::vector<Event> events;
};

inline std::string describe(const Case &c) {
  return std::string(c.from) + " -> " + c.to + " flags " + std::to_string(c.flags);
}

// Doubles a buffer that could take nothing; a character never needs more than this.
inline constexpr size_t kLargestStep = 4096;

// Drives CD over TEXT from offset 0, the whole rest of the text given each time; OUTCAP
// tells the output room of each call. Returns where and why it stopped.
inline void finish_run(iconv_t cd, Run &run, size_t (*outcap)(void *), void *rng) {
  size_t grow = 0;
  for (;;) {
    size_t cap = grow ? grow : outcap(rng);
    Step s = checked_call(cd, nullptr, 0, cap, run.out, (cap & 1) != 0);
    if (s.ok) return;
    if (s.produced) {
      grow = 0;
      continue;
    }
    grow = cap * 2;
    if (grow > kLargestStep) fail("closing call makes no progress");
  }
}

inline Run run_whole(const Case &c) {
  Run run;
  Recorder rec;
  Descriptor cd(c, &rec);
  if (!cd.ok()) fail("second open failed");
  size_t pos = 0, cap = 64 * c.text.size() + 1024;
  for (;;) {
    Step s = checked_call(cd.get(), c.text.data() + pos, c.text.size() - pos, cap, run.out);
    pos += s.consumed;
    if (s.ok) break;
    if (s.err == E2BIG) {
      if (!s.consumed && !s.produced) cap *= 2;
      continue;
    }
    run.err = s.err;
    run.stop = pos;
    run.events = rec.events;
    return run;
  }
  run.stop = pos;
  finish_run(cd.get(), run, [](void *) -> size_t { return 1024; }, nullptr);
  run.events = rec.events;
  return run;
}

// A small generator for cut points and buffer sizes.
struct Rng {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  size_t chunk() {
    switch (next() % 4) {
      case 0: return 1 + next() % 3;
      case 1: return 1 + next() % 16;
      case 2: return 1 + next() % 100;
      default: return 4096;
    }
  }
  static size_t outcap(void *self) {
    Rng &r = *static_cast<Rng *>(self);
    return r.next() % 4 ? 1 + r.next() % 16 : 1 + r.next() % 64;
  }
};

// ISCII's decoder reads a letter and the byte that makes another letter of it (a nukta, a
// second danda, a vowel sign E after A, a Gurmukhi consonant doubled after a halant) as one
// letter only when both are in one call: the decoder keeps no character back for what may
// follow. The pieces are not cut there.
inline bool splits_iscii_pair(const Case &c, const std::string &text, size_t at) {
  if (strncmp(c.from, "ISCII", 5) != 0 || at == 0) return false;
  const unsigned char b = static_cast<unsigned char>(text[at]);
  return b == 0xE9 || b == 0xEA || b == 0xE0 || b == 0xE8 ||
         static_cast<unsigned char>(text[at - 1]) == 0xE8;
}

inline Run run_pieces(const Case &c) {
  Run run;
  Recorder rec;
  Descriptor cd(c, &rec);
  if (!cd.ok()) fail("second open failed");
  Rng rng{c.seed | 1};
  if (c.flags & kDirtyReset) {
    // Leave state behind (a shift state, a pending BOM, half a character), then reset.
    std::string junk;
    const size_t n = c.text.size() / 2;
    checked_call(cd.get(), c.text.data(), n, 7, junk);
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    rec.events.clear();
  }
  const size_t len = c.text.size();
  size_t fed = 0, pos = 0;  // bytes handed over so far; bytes consumed so far
  while (pos < len) {
    fed = std::min(len, fed + rng.chunk());
    while (fed < len && splits_iscii_pair(c, c.text, fed)) ++fed;
    size_t grow = 0;
    while (pos < fed) {
      const size_t cap = grow ? grow : Rng::outcap(&rng);
      Step s = checked_call(cd.get(), c.text.data() + pos, fed - pos, cap, run.out);
      pos += s.consumed;
      if (s.ok) break;
      if (s.err == E2BIG) {
        if (s.consumed || s.produced) {
          grow = 0;
        } else if ((grow = cap * 2) > kLargestStep) {
          fail("E2BIG without progress in an output buffer of " + std::to_string(cap));
        }
        continue;
      }
      if (s.err == EINVAL && fed < len) break;  // carry the rest over to the next read
      run.err = s.err;
      run.stop = pos;
      run.events = rec.events;
      return run;
    }
  }
  run.stop = pos;
  finish_run(cd.get(), run, Rng::outcap, &rng);
  run.events = rec.events;
  return run;
}

// The characters of TEXT, decoded on their own (malformed bytes skipped); false when that
// decoding cannot be done cleanly.
inline bool decode_alone(const char *from, const std::string &text, std::vector<uint32_t> &out) {
  iconv_t cd = iconv_open("UCS-4-INTERNAL", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_fallbacks fb{mb_to_uc, nullptr, mb_to_wc, nullptr,
                     reinterpret_cast<void *>(static_cast<intptr_t>(1))};
  versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb);
  std::vector<char> in(text.begin(), text.end());
  std::vector<uint32_t> buf(text.size() + 1);
  char *inptr = in.data(), *outptr = reinterpret_cast<char *>(buf.data());
  size_t inleft = in.size(), outleft = buf.size() * 4;
  const bool ok = iconv(cd, &inptr, &inleft, &outptr, &outleft) != static_cast<size_t>(-1);
  iconv_close(cd);
  out.assign(buf.begin(), buf.begin() + (buf.size() * 4 - outleft) / 4);
  return ok;
}

inline std::string errname(int e) {
  return e == 0 ? "none" : e == EILSEQ ? "EILSEQ" : e == EINVAL ? "EINVAL" : std::to_string(e);
}

// A code for two characters (a letter and a combining mark) whose mark stopped the conversion
// after its letter went out: the input stays at the code, so that the next call goes on with the
// mark, and the hooks have seen the letter. SEEN is then CHARS and the code's characters but
// the last.
inline bool letter_of_stopped_code(const Case &c, size_t stop, const std::vector<uint32_t> &chars,
                                   const std::vector<uint32_t> &seen) {
  if (seen.size() <= chars.size() || !std::equal(chars.begin(), chars.end(), seen.begin()))
    return false;
  for (size_t k = 1; k <= 4 && stop + k <= c.text.size(); ++k) {
    std::vector<uint32_t> with_code;
    if (!decode_alone(c.from, c.text.substr(0, stop + k), with_code)) continue;
    if (with_code.size() <= chars.size()) continue;
    // The first whole code after the stop: it must hold more characters than the hooks saw.
    return with_code.size() > seen.size() &&
           std::equal(seen.begin(), seen.end(), with_code.begin());
  }
  return false;
}

// SCSU's and LMBCS's encoders choose among several ways to write a character by what else
// the same call holds (a window worth defining, the group of the character before), so the
// bytes may depend on how the text was split into calls; the text they stand for may not.
// True when both outputs are the same text in such a target.
inline bool same_text_in_target(const Case &c, const std::string &a, const std::string &b) {
  const std::string to = c.to;
  if (to != "SCSU" && to.rfind("LMBCS", 0) != 0) return false;
  std::vector<uint32_t> ta, tb;
  return decode_alone(c.to, a, ta) && decode_alone(c.to, b, tb) && ta == tb;
}

// Whether the target can write what the fallbacks put in place of malformed input (some
// code pages have no "?", no digits or no ASCII at all): else a fallback's replacement fails.
inline bool writes_replacements(const Case &c) {
  const int style = static_cast<int>((c.flags >> kStyleShift) % 3);
  const char *text = style == 0 ? "?" : style == 1 ? "" : "<>0123456789ABCDEF";
  iconv_t cd = iconv_open(c.to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return true;
  char buf[256];
  char *in = const_cast<char *>(text), *out = buf;
  size_t inleft = strlen(text), outleft = sizeof buf;
  const bool ok = iconv(cd, &in, &inleft, &out, &outleft) != static_cast<size_t>(-1);
  iconv_close(cd);
  return ok;
}

inline std::string check_case(const Case &c) {
  {
    Recorder probe;
    Descriptor cd(c, &probe);
    if (!cd.ok()) return "";  // an unsupported pair: nothing to check
  }
  const Run whole = run_whole(c);
  const Run pieces = run_pieces(c);
  const std::string where = describe(c) + ": ";
  if (whole.err != pieces.err || whole.stop != pieces.stop)
    return where + "one call stops with " + errname(whole.err) + " at " +
           std::to_string(whole.stop) + ", pieces with " + errname(pieces.err) + " at " +
           std::to_string(pieces.stop);
  if (whole.out != pieces.out && !same_text_in_target(c, whole.out, pieces.out))
    return where + "output in pieces differs from one call (" + std::to_string(pieces.out.size()) +
           " vs " + std::to_string(whole.out.size()) + " bytes)";
  if (whole.events != pieces.events) return where + "hooks differ between pieces and one call";
  if (whole.err == EILSEQ && (c.discarding() || ((c.flags & kFallbacks) && writes_replacements(c))))
    return where + "EILSEQ at " + std::to_string(whole.stop) + " with discarding or fallbacks on";
  if (c.flags & kHooks) {
    std::vector<uint32_t> chars;
    if (decode_alone(c.from, c.text.substr(0, whole.stop), chars)) {
      std::vector<uint32_t> seen[2];
      for (const Event &e : whole.events) seen[e.hook == 'w'].push_back(e.c);
      if (!c.wide() && !seen[1].empty()) return where + "wc_hook called without a wchar_t side";
      if (seen[0].empty() && seen[1].empty() && !chars.empty())
        return where + "no hook called for " + std::to_string(chars.size()) + " characters";
      for (const auto &s : seen)
        if (!s.empty() && s != chars && !letter_of_stopped_code(c, whole.stop, chars, s))
          return where + "hooks saw " + std::to_string(s.size()) +
                 " characters, the consumed input holds " + std::to_string(chars.size());
    }
  }
  return "";
}

// The case of one fuzz input; false when it is too short to be one.
inline bool case_from_bytes(const uint8_t *data, size_t size, Case *c) {
  const char *from = nullptr, *to = nullptr;
  if (size > 0 && data[0] == 0xFF) {
    const uint8_t *end = data + size;
    const uint8_t *nul1 = static_cast<const uint8_t *>(memchr(data + 1, 0, size - 1));
    if (!nul1) return false;
    const uint8_t *nul2 =
        static_cast<const uint8_t *>(memchr(nul1 + 1, 0, static_cast<size_t>(end - nul1 - 1)));
    if (!nul2) return false;
    // Under their canonical names, which the checks compare ("wchar_t").
    const std::string f(reinterpret_cast<const char *>(data + 1),
                        reinterpret_cast<const char *>(nul1));
    const std::string t(reinterpret_cast<const char *>(nul1 + 1),
                        reinterpret_cast<const char *>(nul2));
    from = kept_name(iconv_canonicalize(f.c_str()));
    to = kept_name(iconv_canonicalize(t.c_str()));
    // The usual bytes from byte 2 on follow the second NUL.
    const size_t skip = static_cast<size_t>(nul2 - data) - 1;
    data += skip;
    size -= skip;
  }
  if (size < 7) return false;
  const std::vector<std::string> &names = encodings();
  if (!from) {
    from = names[data[0] % names.size()].c_str();
    to = names[data[1] % names.size()].c_str();
  }
  *c = Case{from, to, data[2],
            static_cast<uint32_t>(data[3] | data[4] << 8 | data[5] << 16 | unsigned(data[6]) << 24),
            std::string(reinterpret_cast<const char *>(data + 7), size - 7)};
  return true;
}

inline std::string check_iconv_case(const uint8_t *data, size_t size) {
  Case c{};
  if (!case_from_bytes(data, size, &c)) return "";
  try {
    return check_case(c);
  } catch (const Failure &f) {
    return describe(c) + ": " + f.what;
  }
}

}  // namespace iconv_fuzz

#endif
