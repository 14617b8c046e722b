// SPDX-License-Identifier: MIT
// Table-driven fast paths in front of the ICU adapter, for the stateless ICU converters
// (single-byte, double-byte and the multibyte ones such as Shift_JIS, EUC-JP and GB18030).
// The tables are asked of ICU itself, with the adapter's settings, and cover only what ICU
// maps without looking further: a byte, a lead/trail pair, a BMP character with a short byte
// sequence. Everything else (invalid or unmappable input, longer forms, the end of the input)
// goes to the adapter, one position at a time, so results and error positions are the
// adapter's exactly.
#ifndef VERSYN_CODECS_ICU_TABLES_H
#define VERSYN_CODECS_ICU_TABLES_H

#include <memory>

#include "../codec.h"  // relative, so that tests can include this header too

namespace versyn {

// True for the ICU converter types the tables serve (no state between characters).
bool icu_tables_apply(int ucnv_type);

// NAME is the ICU converter's name, opened again here to ask it for the tables; ADAPTER
// decodes (encodes) whatever the tables do not cover. Null when the converter cannot be opened.
std::unique_ptr<Decoder> make_icu_table_decoder(const char* name,
                                                std::unique_ptr<Decoder> adapter);
std::unique_ptr<Encoder> make_icu_table_encoder(const char* name,
                                                std::unique_ptr<Encoder> adapter);

}  // namespace versyn

#endif
