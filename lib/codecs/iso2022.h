// SPDX-License-Identifier: MIT
// Native codecs for the 7-bit stateful CJK encodings: ISO-2022-JP, -JP-1, -JP-2, -JP-3, -JP-2004,
// ISO-2022-KR and HZ, on the national character sets of codecs/cjk/charsets.h. Each registry
// entry names its variant with an Iso2022Spec in its `data`.
#ifndef VERSYN_CODECS_ISO2022_H
#define VERSYN_CODECS_ISO2022_H

#include <cstdint>
#include <memory>

#include "codec.h"

namespace versyn {

struct Encoding;

enum class Iso2022Variant : uint8_t {
  Jp,   // ASCII, JIS X 0201 Roman, JIS X 0208
  Jp1,  // and JIS X 0212
  Jp2,  // and GB 2312, KS X 1001, the high halves of ISO-8859-1 and -7 by single shift
  Jp3,      // ASCII, JIS X 0208 and JIS X 0213's two planes, plane 1 of its 2000 edition
  Jp2004,   // the same with plane 1 of the 2004 edition
  Kr,   // ASCII, and KS X 1001 between SO and SI after the announcement ESC $ ) C
  Hz,   // ASCII, and GB 2312 between ~{ and ~}
};

struct Iso2022Spec {
  Iso2022Variant variant;
};

std::unique_ptr<Decoder> make_iso2022_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_iso2022_encoder(const Encoding& e);

}  // namespace versyn

#endif
