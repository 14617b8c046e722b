// Codecs over ICU converters, for every encoding that has no codec of its own here. The adapter
// hides what ICU keeps inside a converter (partial input, overflowing output) so that it speaks
// the codec contract exactly, also for stateful converters (ISO-2022-*, HZ, UTF-7).
#ifndef VERSYN_CODECS_ICU_H
#define VERSYN_CODECS_ICU_H

#include <memory>

#include "codec.h"

namespace versyn {

struct Encoding;

// Open the ICU converter named by the entry's icu_name; null when ICU cannot open it.
std::unique_ptr<Decoder> make_icu_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_icu_encoder(const Encoding& e);

}  // namespace versyn

#endif
