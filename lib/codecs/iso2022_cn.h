// SPDX-License-Identifier: MIT
// ISO-2022-CN and ISO-2022-CN-EXT: ICU's converters (the entry's icu_name) with GB 2312 under
// the family mapping of codecs/cjk/charsets.h.
#ifndef VERSYN_CODECS_ISO2022_CN_H
#define VERSYN_CODECS_ISO2022_CN_H

#include <memory>

#include "codec.h"

namespace versyn {

struct Encoding;

std::unique_ptr<Decoder> make_iso2022_cn_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_iso2022_cn_encoder(const Encoding& e);

}  // namespace versyn

#endif
