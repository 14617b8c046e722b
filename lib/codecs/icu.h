// SPDX-License-Identifier: MIT
// Codecs over ICU converters, for every encoding that has no codec of its own here. The adapter
// hides what ICU keeps inside a converter (partial input, overflowing output) so that it speaks
// the codec contract exactly, also for stateful converters (ISO-2022-*, HZ).
#ifndef VERSYN_CODECS_ICU_H
#define VERSYN_CODECS_ICU_H

#include <cstdint>
#include <memory>
#include <span>

#include "../codec.h"  // relative, so that tests can include this header too

namespace versyn {

struct Encoding;

// Open the ICU converter named by the entry's icu_name; null when ICU cannot open it. Stateless
// converters get table-driven fast paths in front of the adapter.
std::unique_ptr<Decoder> make_icu_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_icu_encoder(const Encoding& e);

// A two-byte code that the converter reads as another character than ours: decoding gives
// `ours` for `icu` when it came from the last two bytes `code`, encoding hands ICU `icu` for
// `ours`. Only characters beyond ASCII are looked up.
struct IcuRemap {
  uint16_t code;
  char32_t icu;
  char32_t ours;
};

// The adapter alone, without the tables that the two above put in front of it for stateless
// converters (codecs/icu_tables): the reference the tables are checked against. REMAPS, which
// must outlive the codec, change a few characters of the converter's.
std::unique_ptr<Decoder> make_icu_adapter_decoder(const Encoding& e,
                                                  std::span<const IcuRemap> remaps = {});
std::unique_ptr<Encoder> make_icu_adapter_encoder(const Encoding& e,
                                                  std::span<const IcuRemap> remaps = {});

// True when some code of ICU's converter ICU_NAME stands for a sequence of characters, which its
// decoder gives with one offset (false when ICU cannot open it).
bool icu_maps_sequences(const char* icu_name);

// For tests that check the stateful encoders' chunks against the exact way: while ON, they
// hand ICU one scalar per call. Not for use while conversions run on other threads.
void icu_encode_one_by_one(bool on);

}  // namespace versyn

#endif
