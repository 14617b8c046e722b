// SPDX-License-Identifier: MIT
// Native codecs for the Unicode encoding forms (UTF-8, UTF-16, UTF-32, UCS-2, UCS-4 in either
// byte order) and for ASCII and ISO-8859-1. Each registry entry describes its codec with a
// UnicodeSpec in its `data`; the factories below read it.
#ifndef VERSYN_CODECS_UNICODE_H
#define VERSYN_CODECS_UNICODE_H

#include <cstdint>
#include <memory>

#include "codec.h"

namespace versyn {

struct Encoding;

enum class UnicodeForm : uint8_t {
  Utf8,
  Utf16,   // 2-byte units, surrogate pairs for characters above U+FFFF
  Ucs2,    // 2-byte units, U+0000..U+FFFF only; surrogate units are invalid
  Utf32,   // 4-byte units (UTF-32 and UCS-4 decode and encode alike)
  Ascii,   // one byte, below 0x80
  Latin1,  // one byte, U+0000..U+00FF
};

enum class ByteOrder : uint8_t { Big, Little };

inline constexpr ByteOrder machine_order =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ByteOrder::Little : ByteOrder::Big;

enum class BomMode : uint8_t {
  None,     // no byte-order mark: U+FEFF is an ordinary character
  Sniff,    // input: a leading mark chooses the order (big-endian without one) and is dropped;
            // output: starts with a mark (UTF-8: the signature EF BB BF, both ways)
  Drop,     // input: a leading mark in either order chooses the order (big-endian without
            // one) and is dropped; output: big-endian, a mark only before a leading U+FEFF
};

struct UnicodeSpec {
  UnicodeForm form;
  ByteOrder order;
  BomMode bom;
};

std::unique_ptr<Decoder> make_unicode_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_unicode_encoder(const Encoding& e);

}  // namespace versyn

#endif
