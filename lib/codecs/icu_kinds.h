// SPDX-License-Identifier: MIT
// What an ICU converter type needs beyond the adapter's generic conversion (codecs/icu.cc):
// one small object per type that needs one, chosen by ucnv_getType when the encoder is opened.
// The adapter asks it at fixed points and never tests a converter's type itself.
#ifndef VERSYN_CODECS_ICU_KINDS_H
#define VERSYN_CODECS_ICU_KINDS_H

#include <unicode/ucnv.h>

#include <cstddef>
#include <memory>
#include <span>

#include "codec.h"

namespace versyn {

// The state of a kind's own, kept inside the adapter's snapshots (codec.h).
using IcuEncoderKindState = StateBytes<48>;
using IcuDecoderKindState = StateBytes<8>;

class IcuEncoderKind {
 public:
  virtual ~IcuEncoderKind() = default;

  // Scalars the encoder may hand to ICU, of those that some encoding has.
  virtual bool encodable(char32_t) const { return true; }

  // Every character has bytes at once, so that a character with none was dropped by ICU.
  virtual bool writes_each() const { return false; }

  // The N bytes ICU wrote for the character whose first unit is U stand for no character.
  // PREVIOUS is the byte written just before them, or -1 when none was in this call.
  virtual bool refused(UChar, const unsigned char*, size_t, int /* previous */) const {
    return false;
  }
  virtual bool refuses() const { return false; }  // refused() may be true

  // The characters that go to ICU alone, never in a chunk of several.
  virtual std::span<const UChar> going_alone() const { return {}; }

  // Of the N bytes ICU wrote in one call for the units U, the bytes of unit OFFSETS[i] at
  // BYTES[i] (-1: of none), the start of the first character's that refused() is true for;
  // N when none. PREVIOUS is the byte written before BYTES, or -1 when none was in this call.
  // No unit that goes alone is among U.
  virtual size_t first_refused(const UChar* u, const int32_t* offsets,
                               const unsigned char* bytes, size_t n, int previous) const;

  // False when ASCII character U, written as its own byte, changes the converter's state.
  virtual bool keeps_state(UChar) const { return true; }

  // Called after ICU took character U (its first unit) a character at a time, having written
  // [start, *t), or refused it (*ERR U_INVALID_CHAR_FOUND); may write more up to LIMIT, set
  // *ERR to U_BUFFER_OVERFLOW_ERROR, or write the refused character after all.
  virtual void after_character(UConverter*, UChar, char* /* start */, char** /* t */,
                               char* /* limit */, UErrorCode* /* err */) {}

  // False when ICU may change its state on a character it cannot write: the adapter then
  // puts it back as it was before that character.
  virtual bool unmappable_keeps_state() const { return true; }

  // Brings a fresh or flushed converter to where its output starts; false when the adapter's
  // own way (taking out what it writes before the first character) is the one.
  virtual bool prime(UConverter*) { return false; }

  // Writes into *t (up to LIMIT) what must go to ICU before it is flushed.
  virtual void before_flush(UConverter*, char** /* t */, char* /* limit */) {}

  // Writes into OUT what follows the N bytes FLUSHED of ICU's flush, returning its length
  // (at most kMaxClosing), without changing the state: closed() does that once it went out.
  static constexpr size_t kMaxClosing = 24;
  virtual size_t closing(const unsigned char* /* flushed */, size_t /* n */,
                         unsigned char* /* out */) const {
    return 0;
  }
  virtual bool closing_due() const { return false; }  // even where ICU is in its initial state
  virtual void closed() {}

  // Told of every byte the encoder writes; state of the kind's own, kept and put back with
  // the converter's.
  virtual void wrote(const unsigned char*, size_t) {}
  virtual void reset() {}
  virtual IcuEncoderKindState snapshot() const { return {}; }
  virtual void restore(const IcuEncoderKindState&) {}
};

// The decoder's side. ICU keeps some starts of sequences in a state of its own, not among the
// bytes it reports pending: the kind follows them, so that a stop never falls after one.
class IcuDecoderKind {
 public:
  virtual ~IcuDecoderKind() = default;

  // False when the kind follows ICU's state a byte at a time (holds, after_byte, at_stop do
  // something): then ICU reads no whole chunks.
  virtual bool chunks() const { return true; }

  // A run of ICU calls a byte at a time starts: forget what the last one followed.
  virtual void begin() {}

  // Called after ICU took in[p] without an error and gave NU units; FREE when nothing else
  // holds it there (no pending byte, no lone lead surrogate). True when ICU now holds the
  // start of a sequence, so that the input may not stop or end after in[p].
  virtual bool holds(const unsigned char* /* in */, size_t /* p */, size_t /* nu */,
                     bool /* free */) {
    return false;
  }

  // Called after ICU took in[p] (of in[0, len)) and wrote units up to *t (from UNITS, up to
  // LIMIT); OK when it reported no error. May give out through *CNV, which it may replace,
  // what ICU still holds. Returns where the first unit of this byte ends: p + 1, or p when it
  // is one that ICU held from the byte before.
  virtual size_t after_byte(UConverter** /* cnv */, const unsigned char* /* in */, size_t p,
                            size_t /* len */, const UChar* /* units */, UChar** /* t */,
                            UChar* /* limit */, bool /* ok */) {
    return p + 1;
  }
  // True while ICU holds a character that after_byte left for the next byte.
  virtual bool holds_character() const { return false; }
  // CNV was brought to its state after in[0, at) by feeding it those bytes: the kind brings
  // it to where the decoder's output stops there.
  virtual void at_stop(UConverter* /* cnv */, const unsigned char* /* in */, size_t /* at */) {}
  // True when a converter in its initial state must still be reset (the kind set something).
  virtual bool reset_when_initial() const { return false; }

  // State of the kind's own: back to the initial one; kept with the converter and put back
  // with it; kept at the start of a run of bytes and put back with the converter at a stop.
  virtual void reset() {}
  virtual IcuDecoderKindState snapshot() const { return {}; }
  virtual void restore(const IcuDecoderKindState&) {}
  virtual void mark() {}
  virtual void back_to_mark() {}
};

// Feeds in[0, n) to CNV, discarding what it writes: brings it to its state after them.
void icu_replay(UConverter* cnv, const unsigned char* in, size_t n);

std::unique_ptr<IcuDecoderKind> make_icu_decoder_kind(int type);

// Hands ICU the one unit U, writing into *t up to LIMIT; true when it took it.
inline bool icu_write_unit(UConverter* cnv, UChar u, char** t, char* limit) {
  const UChar* s = &u;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_fromUnicode(cnv, t, limit, &s, s + 1, nullptr, false, &err);
  return U_SUCCESS(err);
}

// The kind for converter type TYPE (UConverterType); the generic one for most.
std::unique_ptr<IcuEncoderKind> make_icu_encoder_kind(int type);

}  // namespace versyn

#endif
