// SPDX-License-Identifier: MIT
// X11 compound text as ICU writes and reads it, with tables taken from ICU's converter once
// per process: ICU's own converter cannot be cloned safely, so the adapter cannot use it.
#ifndef VERSYN_CODECS_CTEXT_H
#define VERSYN_CODECS_CTEXT_H

#include <memory>

#include "codec.h"

namespace versyn {

struct Encoding;

std::unique_ptr<Decoder> make_ctext_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_ctext_encoder(const Encoding& e);

}  // namespace versyn

#endif
