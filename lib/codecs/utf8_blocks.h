// SPDX-License-Identifier: MIT
// UTF-8 to and from scalars a block at a time: eight bytes of one- and two-byte forms, twelve
// bytes of three-byte forms, or four characters of forms of any length mixed, per step. Byte
// shuffles need SSSE3, which the machine is asked for once; elsewhere (or when switched off)
// the functions do nothing and the codecs' own loops do all.
#ifndef VERSYN_CODECS_UTF8_BLOCKS_H
#define VERSYN_CODECS_UTF8_BLOCKS_H

#include <cstddef>

namespace versyn::utf8_blocks {

// Whether the block steps run: the machine has what they need and they are not switched off.
bool enabled();

// Switches the block steps off (false) or back to what the machine allows (true), for tests
// that compare them with the plain loops. Not for use while conversions run on other threads.
void allow(bool on);

// Whether the wider steps (AVX2: ASCII 32 bytes a step, three-byte forms 8 at a time, UTF-16
// units 16 a step) run: the block steps do, the machine has AVX2 and they are not switched
// off. allow_wide(false) keeps the block steps to their SSE forms, for the same tests.
bool wide_enabled();
void allow_wide(bool on);

// Decodes well-formed UTF-8 from *in while whole blocks of it qualify, with at least 16 bytes
// readable from the block's start (before end) and room for 8 scalars (before out_end).
// Advances *in and *out past what it decoded; stops before anything not well-formed, or not
// of those forms, leaving it to the caller, who finds the exact place of an error. With ENDS
// not null, *ends (room for as many as *out) gets where each scalar ends, counted from
// ORIGIN, and advances with *out.
void decode(const unsigned char** in, const unsigned char* end, char32_t** out,
            const char32_t* out_end, size_t** ends, const unsigned char* origin);

// Encodes scalars from *in as UTF-8 while whole blocks of them qualify (eight below U+0800,
// four of three-byte forms, or four of forms of any length mixed; never surrogates), with 8
// scalars readable (before end) and room for 16 bytes. Advances *in and *out past what it
// encoded.
void encode(const char32_t** in, const char32_t* end, unsigned char** out,
            const unsigned char* out_end);

// Stores the leading scalars of in[0, n) that are in the BMP and not surrogates as 16-bit
// units at out (room for n of them), in machine order or byte-swapped, 16 a step with the
// wider steps; returns how many (a multiple of 16), 0 where those steps do not run.
size_t bmp_units(const char32_t* in, size_t n, unsigned char* out, bool swap);

// Stores scalars of in[0, n) as UTF-16 (surrogate pairs outside the BMP) at out, in machine
// order or byte-swapped, four a step, while out has room for 16 bytes before out_end; stops
// before a step with a value that is no scalar. Advances *in and *out past what it stored;
// stores nothing where the blocks do not run.
void utf16_units(const char32_t** in, const char32_t* end, unsigned char** out,
                 const unsigned char* out_end, bool swap);

}  // namespace versyn::utf8_blocks

#endif
