// SPDX-License-Identifier: MIT
// X-JISAUTODETECT: Japanese text in ISO-2022-JP, EUC-JP or CP932, told apart for each input
// from its bytes. Reading only: nothing is written in it.
#ifndef VERSYN_CODECS_JIS_DETECT_H
#define VERSYN_CODECS_JIS_DETECT_H

#include <memory>

#include "codec.h"

namespace versyn {

struct Encoding;

std::unique_ptr<Decoder> make_jis_detect_decoder(const Encoding& e);
// No encoder: opening a conversion into it fails as unsupported.
std::unique_ptr<Encoder> make_no_encoder(const Encoding& e);

}  // namespace versyn

#endif
