// SPDX-License-Identifier: MIT
// The vector kernels of the library and the utility: one table of functions per instruction
// set (the plain loops everywhere; SSE2, SSSE3 and AVX2 on x86-64), of which the best that
// the machine has is chosen once per process. Callers fetch the table once per call that
// converts a batch and call its kernels per run, never per character. Internal: the utility
// gets it from here, not from include/iconv.h.
#ifndef VERSYN_KERNELS_KERNELS_H
#define VERSYN_KERNELS_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace versyn::kernels {

enum class Set { Plain, Sse2, Ssse3, Avx2 };

// The engine's entry for one byte of a direct conversion (byte codecs both sides).
struct alignas(16) ByteEntry {
  uint32_t bytes;  // in output order, the first at the lowest address
  uint32_t len;
  uint32_t scalar;
  uint32_t general;  // 1 when len is 0: four bytes are checked with one test
};

struct Kernels {
  Set set;
  const char* name;

  // UTF-8 decoded a block at a time: eight bytes of one- and two-byte forms, twelve (or
  // twenty-four) bytes of three-byte forms, 16 (or 32) bytes of ASCII, or four characters of
  // forms of any length mixed, per step, while at least 16 bytes are readable from a step's
  // start (before end) and there is room for 8 scalars (before out_end). Advances *in and
  // *out past what it decoded; stops before anything not well-formed or not of those forms,
  // leaving it to the caller, who finds the exact place of an error. With ENDS not null,
  // *ends (room for as many as *out) gets where each scalar ends, counted from ORIGIN, and
  // advances with *out. Null where the set has no such steps: the codec's own loops do all.
  void (*utf8_decode)(const unsigned char** in, const unsigned char* end, char32_t** out,
                      const char32_t* out_end, size_t** ends, const unsigned char* origin);

  // Scalars from *in encoded as UTF-8 while whole blocks of them qualify (eight below U+0800,
  // four of three-byte forms, or four of forms of any length mixed; never surrogates), with 8
  // scalars readable (before end) and room for 16 bytes. Advances *in and *out. Null where the
  // set has no such steps.
  void (*utf8_encode)(const char32_t** in, const char32_t* end, unsigned char** out,
                      const unsigned char* out_end);

  // Scalars of in[0, n) stored as UTF-16 (surrogate pairs outside the BMP) at out, in machine
  // order or byte-swapped, four a step, while out has room for 16 bytes before out_end; stops
  // before a step with a value that is no scalar. Advances *in and *out. Null where the set
  // has no such steps.
  void (*utf16_units)(const char32_t** in, const char32_t* end, unsigned char** out,
                      const unsigned char* out_end, bool swap);

  // The leading scalars of in[0, n) that are in the BMP and not surrogates stored as 16-bit
  // units at out (room for n of them), in machine order or byte-swapped: how many, a multiple
  // of 16.
  size_t (*bmp_units)(const char32_t* in, size_t n, unsigned char* out, bool swap);

  // The line feeds (U+000A) among ucs[0, n).
  size_t (*line_feeds)(const uint32_t* ucs, size_t n);
  // The length of ucs[0, n) up to its last line feed; 0 when it has none.
  size_t (*through_last_line_feed)(const uint32_t* ucs, size_t n);
  // For short runs, both in one pass: the line feeds among ucs[0, n), and *tail set to the
  // length up to the last of them (unchanged when there is none).
  size_t (*short_line_feeds)(const uint32_t* ucs, size_t n, size_t* tail);
  // How many leading characters of ucs[0, n) are printable ASCII (U+0020 to U+007E); may
  // stop early, at a multiple of a step of a few.
  size_t (*printable_ascii)(const uint32_t* ucs, size_t n);

  // The engine's direct steps over p[0, n), four bytes a step while none of their entries in
  // TABLE (256) is for the general way: each entry's bytes stored whole at *q (room for four
  // a byte), which advances by their lengths, and with RUN not null their characters stored
  // at *run, which advances too. How many bytes, a multiple of 4. Null where the set has no
  // such steps: the engine's own loop does the same.
  size_t (*direct_steps)(const ByteEntry* table, const unsigned char* p, size_t n,
                         unsigned char** q, char32_t** run);

  // The same with a TABLE that takes every ASCII byte to itself, one byte out: ASCII goes
  // sixteen bytes a step, copied, up to the first other byte, which takes a step of four.
  // How many bytes (any count). Null where the set has no such steps.
  size_t (*direct_ascii_steps)(const ByteEntry* table, const unsigned char* p, size_t n,
                               unsigned char** q, char32_t** run);

  // UTF-8 from *in (before end) as UTF-16 at *out (before out_end), in machine order or
  // byte-swapped, and with RUN not null the scalars at *run (before run_end) in the same pass:
  // whole well-formed characters, those outside the BMP only with PAIRS (as surrogate pairs),
  // while a scalar has room and the units fit. Stops before anything else (bad or cut UTF-8,
  // a four-byte form without PAIRS), which the caller takes, and may stop before a character
  // that leaves fewer than four bytes of room (the plain one does). Advances *in, *out and
  // *run. Every set has it: the plain one a character at a time.
  void (*utf8_utf16)(const unsigned char** in, const unsigned char* end, unsigned char** out,
                     const unsigned char* out_end, char32_t** run, const char32_t* run_end,
                     bool swap, bool pairs);

  // UTF-16 from *in (units in machine order, or byte-swapped when SWAP) decoded to UTF-8 in
  // one pass: the scalars stored at *out (before out_end) and their UTF-8 at *q, which has room
  // for four bytes a scalar of that room, and with ENDS not null, where each ends, counted from
  // ORIGIN, at *ends (room for as many as *out). Surrogate pairs are taken when PAIRS, else
  // every surrogate ends the steps; a lone one always does, and the steps may stop at any
  // character before it, and where fewer than 16 bytes are readable or there is room for
  // fewer than 8 scalars. Advances every pointer past what it decoded; the caller's loop takes the
  // rest. The plain steps go a character at a time as far as they can. Null for SSE2, which
  // has no byte shuffle: its steps were slower there than decoding and encoding apart.
  void (*utf16_utf8)(const unsigned char** in, const unsigned char* end, char32_t** out,
                     const char32_t* out_end, unsigned char** q, size_t** ends,
                     const unsigned char* origin, bool swap, bool pairs);
};

// Writes the UTF-8 of scalar C at Q (room for four bytes): past it.
inline unsigned char* put_utf8(unsigned char* q, char32_t c) {
  if (c < 0x80) {
    *q = static_cast<unsigned char>(c);
    return q + 1;
  }
  if (c < 0x800) {
    q[0] = static_cast<unsigned char>(0xC0 | c >> 6);
    q[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return q + 2;
  }
  if (c < 0x10000) {
    q[0] = static_cast<unsigned char>(0xE0 | c >> 12);
    q[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    q[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return q + 3;
  }
  q[0] = static_cast<unsigned char>(0xF0 | c >> 18);
  q[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
  q[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
  q[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return q + 4;
}

// The process's table: the best set the machine has (or the one chosen before, below),
// fixed at the first call.
const Kernels& active();

// The table of SET, or null where the build or the machine does not have it.
const Kernels* of(Set set);

// The sets that the build and the machine have, the plain one first.
std::vector<Set> available();

// The set named NAME ("plain", "sse2", "ssse3", "avx2"), if that is one.
bool parse(const char* name, Set* set);

// For tests that run a whole program under one set: makes SET the process's table. Only
// before the first call of active(); false when it is too late or the set is not available.
bool choose(Set set);

}  // namespace versyn::kernels

#endif
