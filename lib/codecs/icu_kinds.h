// SPDX-License-Identifier: MIT
// What an ICU converter type needs beyond the adapter's generic conversion (codecs/icu.cc):
// one small object per type that needs one, chosen by ucnv_getType when the encoder is opened.
// The adapter asks it at fixed points and never tests a converter's type itself.
#ifndef VERSYN_CODECS_ICU_KINDS_H
#define VERSYN_CODECS_ICU_KINDS_H

#include <unicode/ucnv.h>

#include <cstddef>
#include <memory>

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

  // False when the kind follows ICU's state a byte at a time (holds does something): then
  // ICU reads no whole chunks.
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

  // State of the kind's own: back to the initial one; kept with the converter and put back
  // with it.
  virtual void reset() {}
  virtual IcuDecoderKindState snapshot() const { return {}; }
  virtual void restore(const IcuDecoderKindState&) {}

  // True when the kind reads the bytes beside ICU (scan), to find sequences that ICU takes in
  // without an error although they are bad.
  virtual bool scans() const { return false; }

  // Follows in[0, len) from a reader's state S of the kind's own (what snapshot gives) and
  // returns the offset of the first byte that makes the kBadScanned bytes ending with it a bad
  // sequence that ICU would take in silently, S then being anything; else len, with S after
  // the bytes. Such a sequence starts at a boundary between two of the encoding's sequences.
  static constexpr size_t kBadScanned = 2;
  virtual size_t scan(IcuDecoderKindState& /* s */, const unsigned char* /* in */,
                      size_t len) const {
    return len;
  }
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
