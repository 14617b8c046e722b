// SPDX-License-Identifier: MIT
// What a reader of an SCSU stream knows after the bytes so far: single-byte or Unicode mode,
// the active window and the offsets of the eight dynamic windows (Unicode Technical Standard
// #6). ICU's encoder starts again from SCSU's initial state at each new conversion while a
// reader of the whole output still has the state the last one left; the bytes of
// closing_sequence() take the reader back there.
#ifndef VERSYN_CODECS_SCSU_WINDOWS_H
#define VERSYN_CODECS_SCSU_WINDOWS_H

#include <cstddef>
#include <cstdint>

#include "simd.h"

namespace versyn {

class ScsuWindows {
 public:
  // The first byte of b[i, n) below 0x20, or n: in single-byte mode every other byte is a
  // character of a window.
  static size_t next_single_tag(const unsigned char* b, size_t i, size_t n) {
#if VERSYN_SSE2
    const __m128i top = _mm_set1_epi8(0x1F);
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const unsigned m =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v)));
      if (m) return i + static_cast<size_t>(__builtin_ctz(m));
    }
#endif
    while (i < n && b[i] >= 0x20) ++i;
    return i;
  }

  // The first of the units b[i, i + 2), b[i + 2, i + 4), ... whose first byte is a tag's
  // (0xE0 to LAST: an encoder writes no 0xF2, which is reserved), or the last byte when it
  // has no second byte in b[0, n), or n.
  template <unsigned char Last = 0xF1>
  static size_t next_unicode_tag(const unsigned char* b, size_t i, size_t n) {
#if VERSYN_SSE2
    const __m128i base = _mm_set1_epi8(static_cast<char>(0xE0)), span = _mm_set1_epi8(static_cast<char>(Last - 0xE0));
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), base);
      const unsigned m =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, span), v))) &
          0x5555u;
      if (m) return i + static_cast<size_t>(__builtin_ctz(m));
    }
#endif
    while (i + 1 < n && (b[i] < 0xE0 || b[i] > Last)) i += 2;
    return i;
  }

  // The longest closing sequence: leave Unicode mode, define all eight windows, select 0.
  static constexpr size_t kMaxClosing = 1 + 8 * 2 + 1;

  // Follows whole tags and characters: the bytes an encoder writes for whole characters.
  void feed(const unsigned char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (args_) {
        arg_[2 - args_] = b[i];
        if (--args_ == 0) apply();
        continue;
      }
      // What changes nothing goes by fast: characters of the windows in single-byte mode
      // (from 0x20 on), whole UTF-16 units in Unicode mode (a first byte but a tag's).
      i = unicode_ ? next_unicode_tag(b, i, n) : next_single_tag(b, i, n);
      if (i == n) break;
      const unsigned char c = b[i];
      if (!unicode_) {
        if (c >= 0x01 && c <= 0x08) {
          // A quote of one byte, the most common tag: its byte goes by with it.
          if (i + 1 < n) ++i;
          else start(kQuote, 1);
        } else if (c == 0x0B) start(kDefineExtended, 2);
        else if (c == 0x0E) start(kQuote, 2);
        else if (c == 0x0F) unicode_ = true;
        else if (c >= 0x10 && c <= 0x17) active_ = c - 0x10;
        else if (c >= 0x18 && c <= 0x1F) start(kDefine, 1, c - 0x18);
      } else {
        if (c >= 0xE0 && c <= 0xE7) {
          active_ = c - 0xE0;
          unicode_ = false;
        } else if (c >= 0xE8 && c <= 0xEF) {
          start(kDefine, 1, c - 0xE8);
          unicode_ = false;
        } else if (c == 0xF0) {
          start(kQuote, 2);
        } else if (c == 0xF1) {
          start(kDefineExtended, 2);
          unicode_ = false;
        } else {
          start(kQuote, 1);  // the low byte of a character
        }
      }
    }
  }

  bool initial() const {
    if (unicode_ || active_ != 0) return false;
    for (int w = 0; w < 8; ++w)
      if (offset_[w] != kDefault[w]) return false;
    return true;
  }

  // Writes what takes a reader from this state back to the initial one (nothing when it is
  // there) into out[0, kMaxClosing) and returns its length.
  size_t closing_sequence(unsigned char* out) const {
    size_t n = 0;
    int active = active_;
    if (unicode_) {
      out[n++] = 0xE0;  // UC0: single-byte mode, window 0
      active = 0;
    }
    for (int w = 0; w < 8; ++w)
      if (offset_[w] != kDefault[w]) {
        out[n++] = static_cast<unsigned char>(0x18 + w);  // SDn: define window n, select it
        out[n++] = kDefaultIndex[w];
        active = w;
      }
    if (active != 0) out[n++] = 0x10;  // SC0
    return n;
  }

  void reset() { *this = ScsuWindows(); }

 private:
  enum Pending : uint8_t { kQuote, kDefine, kDefineExtended };
  static constexpr uint32_t kDefault[8] = {0x0080, 0x00C0, 0x0400, 0x0600,
                                           0x0900, 0x3040, 0x30A0, 0xFF00};
  static constexpr unsigned char kDefaultIndex[8] = {0x01, 0xF9, 0x08, 0x0C,
                                                     0x12, 0xFD, 0xFE, 0xA6};


  void start(Pending what, int args, int window = 0) {
    pending_ = what;
    args_ = static_cast<uint8_t>(args);
    window_ = static_cast<uint8_t>(window);
    if (args == 1) arg_[0] = 0;  // the one argument lands in arg_[1]
  }

  void apply() {
    if (pending_ == kDefine) {
      offset_[window_] = offset_of(arg_[1]);
      active_ = window_;
    } else if (pending_ == kDefineExtended) {
      const int w = arg_[0] >> 5;
      offset_[w] = 0x10000 + 0x80 * ((uint32_t{arg_[0] & 0x1Fu} << 8) | arg_[1]);
      active_ = w;
    }
  }

  static uint32_t offset_of(unsigned char x) {
    if (x < 0x68) return x * 0x80u;
    if (x < 0xA8) return x * 0x80u + 0xAC00;
    static constexpr uint32_t kFixed[] = {0x00C0, 0x0250, 0x0370, 0x0530,
                                          0x3040, 0x30A0, 0xFF60};
    return x >= 0xF9 ? kFixed[x - 0xF9] : 0;  // 0xA8..0xF8 are reserved
  }

  uint32_t offset_[8] = {0x0080, 0x00C0, 0x0400, 0x0600, 0x0900, 0x3040, 0x30A0, 0xFF00};
  int active_ = 0;
  bool unicode_ = false;
  Pending pending_ = kQuote;
  uint8_t args_ = 0;  // argument bytes of the current tag still to come
  uint8_t window_ = 0;
  unsigned char arg_[2] = {};
};

}  // namespace versyn

#endif
