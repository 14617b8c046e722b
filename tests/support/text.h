// SPDX-License-Identifier: MIT
// Text and bytes as the tests write and show them: characters in UTF-8 and in 4-byte units,
// bytes in hexadecimal. Shared by the tests and by the fuzz properties (fuzz/*.h), so written
// without GoogleTest.
#ifndef TESTS_SUPPORT_TEXT_H
#define TESTS_SUPPORT_TEXT_H

#include <stdint.h>

#include <string>
#include <string_view>

namespace testing_support {

// C in UTF-8 (any value up to 0x10FFFF, surrogates written as they are).
inline std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

inline std::string utf8(const std::u32string& text) {
  std::string s;
  for (char32_t c : text) s += utf8(c);
  return s;
}

// Characters as 4-byte units in machine order ("UCS-4-INTERNAL").
inline std::string machine32(const std::u32string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 4);
}
inline std::string machine32(char32_t c) { return machine32(std::u32string(1, c)); }

// Characters as big-endian 4-byte units ("UCS-4").
inline std::string ucs4be(const std::u32string& text) {
  std::string s;
  for (char32_t c : text) {
    s += static_cast<char>(c >> 24);
    s += static_cast<char>((c >> 16) & 0xFF);
    s += static_cast<char>((c >> 8) & 0xFF);
    s += static_cast<char>(c & 0xFF);
  }
  return s;
}

// Bytes as upper-case hexadecimal digits, two a byte.
inline std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : bytes) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

// The bytes that pairs of hexadecimal digits (either case) stand for; a last lone digit is
// ignored.
inline std::string unhex(std::string_view h) {
  auto value = [](char d) {
    return d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
  };
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    s += static_cast<char>(value(h[i]) << 4 | value(h[i + 1]));
  return s;
}

}  // namespace testing_support

#endif
