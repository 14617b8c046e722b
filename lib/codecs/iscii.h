// SPDX-License-Identifier: MIT
// Native codecs for ISCII (IS 13194:1991) in its nine scripts: ISCII-DEV, -BNG, -GUR, -GUJ,
// -ORI, -TML, -TLG, -KND and -MLM. Each registry entry names its default script with an
// IsciiSpec in its `data`; ATR sequences switch among the scripts, and every line starts in the
// default one again.
#ifndef VERSYN_CODECS_ISCII_H
#define VERSYN_CODECS_ISCII_H

#include <cstdint>
#include <memory>

#include "codec.h"

namespace versyn {

struct Encoding;

struct IsciiSpec {
  uint8_t block;  // the default script, as its block of Unicode after U+0900 (0 Devanagari ... 8)
};

std::unique_ptr<Decoder> make_iscii_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_iscii_encoder(const Encoding& e);

}  // namespace versyn

#endif
