// SPDX-License-Identifier: MIT
// Output that always reads back: text converted into an encoding, in any mode and cut in any
// way, decodes with our own decoder to the text that went in, with only the replaced or
// dropped pieces changed. Shared by the fuzzer fuzz_readback and the unit test that runs a
// table of encodings and modes (tests/lib_readback), which also reads the outputs with
// Python's codecs.
//
// A case is a text of pieces (a character, or a byte that no UTF-8 has), a target, a mode (as
// the utility's options set up the converter: plain, -c, //IGNORE, //TRANSLIT, the substitution
// fallbacks), the places where a new input starts, and a seed for the cuts: input chunks of
// any size with unfinished characters carried over, output rooms of any size that grow only
// when a call produces nothing, each input reset and closed with the return to the initial
// state, the byte-order mark (or announcement) left out once output has started, the input
// abandoned at its first unconvertible piece (plain mode) after a return to the initial state.
//
// What each piece should read back as is found by converting it alone with a fresh converter
// of the same mode and reading that back alone. Checked: the whole output decodes completely,
// to the concatenation of those readings (of the pieces each input got to before it stopped);
// a stop falls exactly before the piece that stops alone; and a character that goes out as it
// is reads back as itself or as a character with the same bytes (another vendor's character
// for a code, written one way); and the output of an input of a stateful CJK encoding has no
// empty segment (two switches with no character between, which strict readers reject).
#ifndef FUZZ_READBACK_PROPERTY_H
#define FUZZ_READBACK_PROPERTY_H

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/text.h"
#include "iconv.h"
#include "../tests/support/encodings.h"

namespace readback {

using testing_support::hex;
using testing_support::utf8;

enum Mode : unsigned {
  kPlain,         // errors stop the input
  kDiscard,       // -c: versynctl discard
  kIgnore,        // "//IGNORE"
  kTranslit,      // "//TRANSLIT"
  kUnicodeSubst,  // --unicode-subst and --byte-subst: both fallbacks
  kByteSubst,     // --byte-subst alone
  kWideSubst,     // --widechar-subst, from "wchar_t"
  kModeCount
};
inline const char *const kModeNames[kModeCount] = {
    "plain", "-c", "//IGNORE", "//TRANSLIT", "--unicode-subst", "--byte-subst", "--widechar-subst"};

// A character, or (c == 0 and bad != 0) one byte that is invalid wherever it stands in UTF-8.
struct Piece {
  char32_t c;
  unsigned char bad;
};

struct Case {
  std::string to;
  Mode mode = kPlain;
  std::vector<Piece> text;
  std::vector<size_t> starts;  // pieces at which a further input starts, increasing
  uint32_t seed = 0;           // 0: each input in one call with ample room
  unsigned style = 0;          // the substitutions' text: "<U+20AC>", nothing, or "〓"
};

struct Result {
  std::string failure;  // empty when everything held
  std::string output;
  // Each piece that went out, converted alone: a second reader can check that the output
  // reads as these do one by one.
  std::vector<std::string> alone;
  std::u32string expected;
};

inline bool is_bad_byte(unsigned char b) { return b == 0xC0 || b == 0xC1 || b >= 0xF5; }

// The combining marks that code pages combine with the letter before them (the blocks of
// combining diacritics and the kana sound marks), and the joiners, which ISCII writes only as
// the second byte of a halant.
inline bool is_combining_mark(char32_t c) {
  return c == 0x200C || c == 0x200D || (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || c == 0x3099 ||
         c == 0x309A || (c >= 0xFE20 && c <= 0xFE2F);
}

// The input bytes of a piece in the mode's source encoding.
inline std::string bytes_of(const Piece &p, Mode mode) {
  if (mode == kWideSubst) {
    const wchar_t w = static_cast<wchar_t>(p.c);
    return std::string(reinterpret_cast<const char *>(&w), sizeof w);
  }
  return p.c ? utf8(p.c) : std::string(1, static_cast<char>(p.bad));
}

// ---------------------------------------------------------------------------------------------
// The substitution fallbacks, as the utility writes them: text formatted from the value and,
// for characters, converted into the target by a converter of its own without a byte-order
// mark, from its initial state back to it.

struct Subst {
  iconv_t to_target = reinterpret_cast<iconv_t>(-1);  // from UTF-8
  unsigned style = 0;
};

inline void write_text(Subst *s, const char *text, void (*write)(const char *, size_t, void *),
                       void *arg) {
  char buf[64];
  char *ip = const_cast<char *>(text);
  size_t il = strlen(text);
  char *op = buf;
  size_t ol = sizeof buf;
  iconv(s->to_target, nullptr, nullptr, nullptr, nullptr);
  if (iconv(s->to_target, &ip, &il, &op, &ol) == static_cast<size_t>(-1) ||
      iconv(s->to_target, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
    return;  // writes nothing: the case then sees an empty replacement, alone and whole alike
  write(buf, static_cast<size_t>(op - buf), arg);
}

inline const char *const kGeta = "\xE3\x80\x93";  // 〓

inline void subst_uc(unsigned int c, void (*write)(const char *, size_t, void *), void *arg,
                     void *data) {
  Subst *s = static_cast<Subst *>(data);
  char text[32];
  snprintf(text, sizeof text, "<U+%04X>", c);
  write_text(s, s->style == 1 ? "" : s->style == 2 ? kGeta : text, write, arg);
}

inline void subst_wc(wchar_t c, void (*write)(const char *, size_t, void *), void *arg,
                     void *data) {
  Subst *s = static_cast<Subst *>(data);
  char text[32];
  snprintf(text, sizeof text, "<%x>", static_cast<unsigned>(c));
  write_text(s, s->style == 1 ? "" : s->style == 2 ? kGeta : text, write, arg);
}

inline void subst_bytes(const char *in, size_t n, void (*write)(const unsigned int *, size_t, void *),
                        void *arg, void *) {
  static const char digits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    const unsigned int text[] = {'<', static_cast<unsigned>(digits[b >> 4]),
                                 static_cast<unsigned>(digits[b & 15]), '>'};
    write(text, 4, arg);
  }
}

// A converter set up as the mode's options set it up; -1 when the target cannot be opened.
inline iconv_t open_mode(const std::string &to, Mode mode, Subst *subst) {
  std::string target = to;
  if (mode == kIgnore) target += "//IGNORE";
  if (mode == kTranslit) target += "//TRANSLIT";
  iconv_t cd = iconv_open(target.c_str(), mode == kWideSubst ? "wchar_t" : "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
  if (mode == kDiscard) {
    int one = 1;
    versynctl(cd, VERSYNCTL_SET_DISCARD_ILSEQ, &one);
  }
  iconv_fallbacks fb{};
  if (mode == kUnicodeSubst) fb.uc_to_mb_fallback = subst_uc;
  if (mode == kUnicodeSubst || mode == kByteSubst) fb.mb_to_uc_fallback = subst_bytes;
  if (mode == kWideSubst) fb.wc_to_mb_fallback = subst_wc;
  fb.data = subst;
  versynctl(cd, VERSYNCTL_SET_FALLBACKS, &fb);
  return cd;
}

// Converts IN whole with CD from a reset, closing with the return to the initial state: the
// output, or false on any failure.
inline bool convert_alone(iconv_t cd, const std::string &in, std::string *out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string buf(64 + 64 * in.size(), '\0');
  char *ip = const_cast<char *>(in.data());
  size_t il = in.size();
  char *op = buf.data();
  size_t ol = buf.size();
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) ||
      iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
    return false;
  out->assign(buf.data(), op);
  return true;
}

// Reads BYTES of the target back into characters; false unless all of it reads.
inline bool read_back(iconv_t dec, const std::string &bytes, std::u32string *chars) {
  std::string out;
  if (!convert_alone(dec, bytes, &out)) return false;
  chars->assign(reinterpret_cast<const char32_t *>(out.data()), out.size() / 4);
  return true;
}

inline std::string describe(const std::u32string &s) {
  std::string d;
  char buf[16];
  for (char32_t c : s) {
    snprintf(buf, sizeof buf, " %04X", static_cast<unsigned>(c));
    d += buf;
  }
  return d;
}

// Where BYTES of TO, written for one input, switch sets twice with no character between (an
// empty segment, which strict readers reject), or npos. Only the stateful CJK encodings.
inline size_t empty_segment(const std::string &to, const std::string &bytes) {
  const bool hz = to == "HZ", jp = to.rfind("ISO-2022-JP", 0) == 0,
             so_si = to == "ISO-2022-KR" || to.rfind("ISO-2022-CN", 0) == 0;
  if (!hz && !jp && !so_si) return std::string::npos;
  const size_t n = bytes.size();
  bool just_switched = false;
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    bool switches = false;
    size_t len = 1;
    if (hz && b == '~' && i + 1 < n) {
      len = 2;
      switches = bytes[i + 1] == '{' || bytes[i + 1] == '}';
    } else if (b == 0x1B && !hz) {
      size_t j = i + 1;
      while (j < n && bytes[j] >= 0x20 && bytes[j] <= 0x2F) ++j;
      len = j + 1 - i;  // through the final byte
      if (j < n && bytes[j] == 'N' && len == 2) {
        ++len;  // a single shift: a character
      } else {
        // G0 designations switch; an announcement or another G's designation changes nothing
        // in use and is passed over.
        switches = jp && len >= 3 &&
                   (bytes[i + 1] == '(' || (bytes[i + 1] == '$' && (len == 3 || bytes[i + 2] == '(')));
        if (!switches) {
          i += len;
          continue;
        }
      }
    } else if (so_si && (b == 0x0E || b == 0x0F)) {
      switches = true;
    }
    if (switches && just_switched) return i;
    just_switched = switches;
    i += len;
  }
  return std::string::npos;
}

struct Converters {
  Subst subst;
  iconv_t main = reinterpret_cast<iconv_t>(-1), alone = main, plain = main, dec = main;
  ~Converters() {
    for (iconv_t cd : {main, alone, plain, dec, subst.to_target})
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

// Runs one case. A target that cannot be opened gives an empty result.
inline bool fold_equal(const std::string &a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

inline Result run_case(const Case &given) {
  Result r;
  Case c = given;
  // "wchar_t" input has no bytes of that kind.
  if (c.mode == kWideSubst)
    c.text.erase(std::remove_if(c.text.begin(), c.text.end(),
                                [](const Piece &p) { return !p.c && p.bad; }),
                 c.text.end());
  Converters cv;
  const iconv_t none = reinterpret_cast<iconv_t>(-1);
  cv.subst.to_target = iconv_open(c.to.c_str(), "UTF-8");
  cv.subst.style = c.style % 3;
  if (cv.subst.to_target == none) return r;
  int one = 1;
  versynctl(cv.subst.to_target, VERSYNCTL_SET_OMIT_BOM, &one);
  cv.main = open_mode(c.to, c.mode, &cv.subst);
  cv.alone = open_mode(c.to, c.mode, &cv.subst);
  cv.plain = iconv_open(c.to.c_str(), "UCS-4-INTERNAL");
  cv.dec = iconv_open("UCS-4-INTERNAL", c.to.c_str());
  if (cv.main == none || cv.alone == none || cv.plain == none || cv.dec == none) return r;

  std::mt19937 rng(c.seed);
  auto pick = [&](size_t lo, size_t hi) {
    return lo + static_cast<size_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
  };
  auto fail = [&](const std::string &what) {
    if (r.failure.empty()) r.failure = what;
  };

  std::vector<size_t> starts{0};
  for (size_t s : c.starts)
    if (s > starts.back() && s < c.text.size()) starts.push_back(s);
  starts.push_back(c.text.size());

  for (size_t in = 0; in + 1 < starts.size() && r.failure.empty(); ++in) {
    // What each piece of this input reads back as alone, up to the first that stops.
    std::string bytes;
    std::vector<size_t> offsets;  // of each piece in BYTES
    size_t stopper = starts[in + 1];
    std::u32string expected;
    std::vector<std::string> alone;
    for (size_t k = starts[in], next = k; k < starts[in + 1]; k = next) {
      const Piece &p = c.text[k];
      // A letter and the combining marks after it are one piece where a code page has a code
      // for the letter with its marks: they read back otherwise together than one by one.
      // Pieces that vanish alone (discarded) may stand between them. Where the whole run does
      // not convert (a later mark that the target lacks alone), the letter takes the longest
      // run of its marks that does, as the encoder does, and the marks after it stand alone.
      size_t last = k + 1;
      for (size_t j = k + 1; p.c && j < starts[in + 1]; ++j) {
        std::string gone;
        if (c.text[j].c && is_combining_mark(c.text[j].c))
          last = j + 1;
        else if (!convert_alone(cv.alone, bytes_of(c.text[j], c.mode), &gone) || !gone.empty())
          break;
      }
      next = k + 1;
      for (size_t end = last; end > k + 1 && next == k + 1; --end) {
        if (!is_combining_mark(c.text[end - 1].c)) continue;
        std::string together, out;
        for (size_t j = k; j < end; ++j) together += bytes_of(c.text[j], c.mode);
        std::u32string as_one, one_by_one, chars;
        if (!convert_alone(cv.alone, together, &out) || !read_back(cv.dec, out, &as_one))
          continue;
        bool merge = false;
        for (size_t j = k; j < end && !merge; ++j) {
          merge = !convert_alone(cv.alone, bytes_of(c.text[j], c.mode), &out) ||
                  !read_back(cv.dec, out, &chars);
          one_by_one += chars;
        }
        if (merge || one_by_one != as_one) next = end;
        else break;  // the longest run that converts reads as its pieces: no code joins them
      }
      std::string b;
      for (size_t j = k; j < next; ++j) {
        offsets.push_back(bytes.size() + b.size());
        b += bytes_of(c.text[j], c.mode);
      }
      bytes += b;
      if (stopper < starts[in + 1]) continue;
      std::string out;
      std::u32string chars;
      if (!convert_alone(cv.alone, b, &out)) {
        stopper = k;
        continue;
      }
      if (!read_back(cv.dec, out, &chars)) {
        fail("piece " + std::to_string(k) + " alone (" + hex(out) + ") does not read back");
        break;
      }
      // A character that the target has goes out as itself, or as another vendor's character
      // for the same code.
      std::string as_is, back_bytes;
      const std::u32string self(1, p.c);
      const std::string self4(reinterpret_cast<const char *>(self.data()), 4);
      if (next == k + 1 && p.c && convert_alone(cv.plain, self4, &as_is) && chars != self) {
        const std::string back4(reinterpret_cast<const char *>(chars.data()), 4 * chars.size());
        if (!convert_alone(cv.plain, back4, &back_bytes) || back_bytes != as_is)
          fail("piece " + std::to_string(k) + describe(self) + " reads back as" +
               describe(chars));
      }
      expected += chars;
      alone.push_back(out);
    }
    if (!r.failure.empty()) break;
    offsets.push_back(bytes.size());

    // The input converted as the utility converts it.
    const size_t output_start = r.output.size();
    if (in > 0 && !r.output.empty()) versynctl(cv.main, VERSYNCTL_SET_OMIT_BOM, &one);
    iconv(cv.main, nullptr, nullptr, nullptr, nullptr);
    size_t pos = 0, carried = 0;  // consumed; unfinished bytes held back for the next chunk
    size_t room = c.seed ? pick(1, 24) : 64 + 64 * bytes.size();
    std::string buf;
    bool stopped = false;
    while (pos < bytes.size() && !stopped) {
      const size_t chunk = c.seed ? pick(1, 12) : bytes.size();
      size_t end = std::min(bytes.size(), pos + carried + chunk);
      carried = 0;
      while (pos < end) {
        buf.assign(room, '\0');
        char *ip = const_cast<char *>(bytes.data()) + pos;
        size_t il = end - pos;
        char *op = buf.data();
        size_t ol = room;
        errno = 0;
        const size_t n = iconv(cv.main, &ip, &il, &op, &ol);
        const int e = n == static_cast<size_t>(-1) ? errno : 0;
        r.output.append(buf.data(), op);
        pos = static_cast<size_t>(ip - bytes.data());
        if (e == 0) break;
        if (e == E2BIG) {
          room = op == buf.data() ? room * 2 : (c.seed ? pick(1, 24) : room);
          continue;
        }
        if (e == EINVAL && end < bytes.size()) {
          carried = end - pos;
          break;
        }
        if (e == EILSEQ) {
          stopped = true;
          break;
        }
        fail(std::string("conversion failed: ") + strerror(e) + " at byte " +
             std::to_string(pos));
        break;
      }
      if (!r.failure.empty()) break;
    }
    if (!r.failure.empty()) break;
    const size_t stop_at = stopper < starts[in + 1] ? offsets[stopper - starts[in]] : bytes.size();
    if (stopped != (stopper < starts[in + 1]) || (stopped && pos != stop_at)) {
      fail("input " + std::to_string(in) + " stopped at byte " +
           (stopped ? std::to_string(pos) : std::string("(none)")) + ", alone at " +
           std::to_string(stop_at));
      break;
    }
    // The return to the initial state, also after a stop.
    for (size_t cap = room;; cap *= 2) {
      buf.assign(cap, '\0');
      char *op = buf.data();
      size_t ol = cap;
      const size_t n = iconv(cv.main, nullptr, nullptr, &op, &ol);
      r.output.append(buf.data(), op);
      if (n != static_cast<size_t>(-1)) break;
      if (errno != E2BIG || cap > (1u << 20)) {
        fail("closing call failed");
        break;
      }
    }
    const size_t empty = empty_segment(c.to, r.output.substr(output_start));
    if (empty != std::string::npos)
      fail("an empty segment at byte " + std::to_string(output_start + empty) + " of " +
           hex(r.output));
    r.expected += expected;
    r.alone.insert(r.alone.end(), alone.begin(), alone.end());
  }
  if (!r.failure.empty()) return r;

  std::u32string got;
  if (!read_back(cv.dec, r.output, &got))
    r.failure = "the output does not read back: " + hex(r.output);
  else if (got != r.expected)
    r.failure = "the output " + hex(r.output) + " reads back as" + describe(got) +
                ", not as" + describe(r.expected);
  return r;
}

// ---------------------------------------------------------------------------------------------
// A case from fuzzer bytes: byte 0 picks the target among ENCODINGS, byte 1 the mode, byte 2 the
// substitutions' text, bytes 3..6 the seed of the cuts (0: none), bytes 7 and 8 where a second
// and a third input start (0: none); then pieces: a byte below 0xC0 picks a character of a
// palette of interesting ones, 0xC0..0xEF takes the next two bytes as a character of the
// BMP (0xE0..0xEF: of plane 1 and above), 0xF0 and up is a byte no UTF-8 has.

inline const char32_t kPalette[] = {
    'a', 'Z', '0', ' ', '~', '\\', '\n', '\r', '\t', 0x1B, 0x0E, 0x0F, 0x7F, 0x00, '{', '}', '+', '-',
    0xA0, 0xA2, 0xA3, 0xA5, 0xA6, 0xAC, 0xAD, 0xB4, 0xB7, 0xE9, 0xFC, 0xDF, 0xFF, 0x152, 0x3A9,
    0x3B1, 0x385, 0x416, 0x5D0, 0xE01, 0x2010, 0x2014, 0x2015, 0x2016, 0x2022, 0x203E, 0x20AC,
    0x20AF, 0x2122, 0x2212, 0x2225, 0x25C9, 0x3000, 0x3001, 0x3013, 0x301C, 0x30A2, 0x30FB,
    0x4E02, 0x4E2D, 0x4E36, 0x65E5, 0x672C, 0x8A9E, 0x9F98, 0xAC00, 0xD55C, 0xFEFF, 0xFF07,
    0xFF0D, 0xFF3C, 0xFF5E, 0xFF61, 0xFF76, 0xFFE0, 0xFFE1, 0xFFE2, 0xFFE5, 0x0301, 0x0304,
    0x00CA, 0x1F600, 0x20000, 0x2A6D6, 0x10FFFF,
};

inline Case case_from_bytes(const uint8_t *data, size_t size,
                            const std::vector<std::string> &encodings) {
  Case c;
  // A reproducer names its target: 0xFF, the name, a NUL, and then the usual bytes from byte 1
  // on (the list of encodings may change, the name does not).
  std::string named;
  if (size > 0 && data[0] == 0xFF) {
    const uint8_t *nul = static_cast<const uint8_t *>(memchr(data + 1, 0, size - 1));
    if (!nul) return c;
    named.assign(reinterpret_cast<const char *>(data + 1), static_cast<size_t>(nul - data - 1));
    const size_t skip = static_cast<size_t>(nul - data);  // the name and its NUL; 0xFF stays
    data += skip;
    size -= skip;
  }
  if (size < 9 || encodings.empty()) return c;
  c.to = named.empty() ? encodings[data[0] % encodings.size()] : named;
  c.mode = static_cast<Mode>(data[1] % kModeCount);
  c.style = data[2] % 3;
  c.seed = uint32_t{data[3]} | uint32_t{data[4]} << 8 | uint32_t{data[5]} << 16 |
           uint32_t{data[6]} << 24;
  if (data[7]) c.starts.push_back(data[7] % 64);
  if (data[8]) c.starts.push_back(data[8] % 64 + (data[7] % 64));
  std::sort(c.starts.begin(), c.starts.end());
  constexpr size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];
  for (size_t i = 9; i < size; ++i) {
    const uint8_t b = data[i];
    if (b < 0xC0) {
      c.text.push_back({kPalette[b % kPaletteSize], 0});
    } else if (b < 0xF0) {
      if (i + 2 >= size) break;
      char32_t v = static_cast<char32_t>(data[i + 1] << 8 | data[i + 2]);
      i += 2;
      if (b >= 0xE0) v += 0x10000 * (1 + (b - 0xE0));
      if ((v >= 0xD800 && v < 0xE000) || v == 0) continue;
      c.text.push_back({v, 0});
    } else {
      static const unsigned char bad[] = {0xC0, 0xC1, 0xF5, 0xF8, 0xFE, 0xFF};
      c.text.push_back({0, bad[b % sizeof bad]});
    }
  }
  return c;
}

// Every encoding the library lists (canonical names), and "wchar_t".
inline std::vector<std::string> all_encodings() {
  std::vector<std::string> names = testing_support::listed_encodings();
  names.push_back("wchar_t");
  return names;
}

// What the fuzzer explores: every encoding but ISCII's. Their encoder refuses a character
// after one it would pair with (a halant after a halant, a danda after a danda), where ICU
// wrote bytes that read back as another character; the property's pieces, each converted
// alone, do not know that yet. The table of tests/lib_readback still covers them.
inline std::vector<std::string> fuzzed_encodings() {
  std::vector<std::string> names;
  for (const std::string &n : all_encodings())
    if (n.rfind("ISCII", 0) != 0) names.push_back(n);
  return names;
}

}  // namespace readback

#endif
