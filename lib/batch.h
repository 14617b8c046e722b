// SPDX-License-Identifier: MIT
// One batch of the engine: the scalars decoded from a stretch of input (the pivot between
// decoder and encoder), where each of them ends in that input, and the way back to a stop
// inside it.
#ifndef VERSYN_BATCH_H
#define VERSYN_BATCH_H

#include <cerrno>
#include <cstddef>

#include "codec.h"

namespace versyn {

class Batch {
 public:
  // Scalars decoded per batch: enough to amortise the virtual calls and the run hook's, small
  // enough that the pivot (8 KiB) and its offsets when recorded (16 KiB) stay in the
  // first-level cache.
  static constexpr size_t kSize = 2048;

  // DEC may be null (a converter that did not open); the batch is then never used.
  explicit Batch(Decoder* dec)
      : dec_(dec), stateful_(dec && dec->stateful()), lazy_(dec && dec->offsets_on_request()) {}

  // Whether the decoder may be asked to skip the offsets (Decoder::offsets_on_request), which
  // pays while batches seldom need them: not while the last one did (a scalar the encoder
  // lacked, a full output), so that text with many such stops is not decoded twice over.
  bool may_skip_ends() const { return lazy_ && !ends_needed_; }

  // Decodes at most CAP scalars of IN[0, LEFT) into the pivot, recording their ends unless
  // RECORD_ENDS is false; a stateful decoder's state before them is kept for rewind().
  const DecodeResult& decode(const unsigned char* in, size_t left, size_t cap, bool record_ends) {
    start(in, left, cap, record_ends);
    d_ = dec_->decode(in, left, pivot_, record_ends ? ends_ : nullptr, cap);
    return d_;
  }
  // The same, the decoder writing the scalars' UTF-8 to UTF8 as well (Decoder::decode_utf8).
  const DecodeResult& decode_utf8(const unsigned char* in, size_t left, size_t cap,
                                  bool record_ends, unsigned char* utf8, size_t* written) {
    start(in, left, cap, record_ends);
    d_ = dec_->decode_utf8(in, left, pivot_, record_ends ? ends_ : nullptr, cap, utf8, written);
    return d_;
  }

  const DecodeResult& result() const { return d_; }
  char32_t* scalars() { return pivot_; }
  const unsigned char* input() const { return in_; }
  size_t input_left() const { return left_; }

  // Where scalar K ends in the input, found by decoding the batch again when it was not
  // recorded: the decoder gives the same scalars again, so the pivot does not change. A
  // stateful one starts from its state before the batch, with the same room: it stops where
  // it stopped and as it stopped (past bad bytes too, for skip_malformed).
  size_t end_of(size_t k) {
    ends_needed_ = true;
    if (k >= ends_known_) {
      if (stateful_) dec_->restore(start_state_);
      dec_->decode(in_, left_, pivot_, ends_, stateful_ ? cap_ : d_.produced);
      ends_known_ = d_.produced;
    }
    return ends_[k];
  }

  // Scalars that share their end came from one code (a letter and its mark): each goes as it
  // would alone, but the input moves past the code only with its last one.
  size_t first_of_code(size_t k) {
    size_t first = k;
    if (d_.grouped) {
      const size_t end = end_of(k);
      while (first > 0 && end_of(first - 1) == end) --first;
    }
    return first;
  }
  bool last_of_code(size_t k) {
    return !d_.grouped || k + 1 == d_.produced || end_of(k + 1) != end_of(k);
  }

  // The first scalar to encode when the last call stopped after writing the first HELD
  // scalars of the code that starts this batch: the one after them, when the batch has
  // the code's others.
  size_t resume_after(size_t held) {
    if (held == 0) return 0;
    return d_.produced > held && end_of(held - 1) == end_of(held) ? held : 0;
  }

  // The call stops at IN, inside the batch: a stateful decoder is put back to its state there
  // by replaying the batch that far. What comes before the next scalar (a byte-order mark, an
  // escape sequence) stays consumed, as when it arrives in a call of its own. Keeps errno.
  void rewind(const unsigned char*& in, size_t& inleft) {
    if (!stateful_) return;
    const int e = errno;
    dec_->restore(start_state_);
    const size_t start = static_cast<size_t>(in - in_);
    if (start > 0) dec_->decode(in_, start, pivot_, ends_, kSize);
    const size_t lead = dec_->decode(in, inleft, pivot_, ends_, 0).consumed;
    in += lead;
    inleft -= lead;
    errno = e;
  }

 private:
  void start(const unsigned char* in, size_t left, size_t cap, bool record_ends) {
    if (stateful_) start_state_ = dec_->snapshot();
    in_ = in;
    left_ = left;
    cap_ = cap;
    ends_known_ = record_ends ? kSize : 0;
    ends_needed_ = false;
  }

  Decoder* const dec_;
  const bool stateful_;
  const bool lazy_;
  bool ends_needed_ = false;  // the batch looked up where a scalar ends
  const unsigned char* in_ = nullptr;
  size_t left_ = 0;
  size_t cap_ = 0;
  DecodeResult d_{Stop::InputEmpty, 0, 0};
  size_t ends_known_ = 0;  // ends_[0, ends_known_) are recorded
  CodecState start_state_{};  // a stateful decoder's state before the batch
  char32_t pivot_[kSize];
  size_t ends_[kSize];
};

}  // namespace versyn

#endif
