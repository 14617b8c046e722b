// SPDX-License-Identifier: MIT
// The conversion engine behind iconv_t: one decoder, one encoder and a pivot of Unicode
// scalars between them. It alone knows about hooks, fallbacks, discarding and errno; the
// codecs only report where and why they stopped.
#ifndef VERSYN_ENGINE_H
#define VERSYN_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "batch.h"
#include "codec.h"
#include "iconv.h"
#include "kernels/kernels.h"
#include "registry.h"
#include "translit.h"

namespace versyn {

class Engine {
 public:
  // Scalars decoded per batch (see Batch).
  static constexpr size_t kBatch = Batch::kSize;
  // The smallest batch that is cut to the room left so that it needs no offsets.
  static constexpr size_t kLazyMin = 32;
  // Batches between stretches of the byte table: the byte that stopped it and a few more.
  static constexpr size_t kDirectBatch = 16;
  // The most scalars that one code of any decoder stands for (ISCII's Gurmukhi rra with a
  // nukta is three): a batch has room for them when they come.
  static constexpr size_t kCodeMost = 4;

  // Throws std::bad_alloc; leaves decoder() or encoder() null when a codec cannot be made.
  Engine(const Encoding& from, const Encoding& to, bool translit, bool discard);

  bool ok() const { return dec_ && enc_; }
  bool translit() const { return translit_; }

  // The body of iconv with input: converts what it can, advancing the pointers, and returns
  // the count of irreversible conversions or (size_t)-1 with errno set.
  size_t convert(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                 size_t& outleft);

  // Writes what returns the encoder to its initial state; (size_t)-1 with E2BIG when it does
  // not fit.
  size_t flush(unsigned char*& out, size_t& outleft);

  // Back to the initial state; hooks, fallbacks and settings stay.
  void reset();

  // The caller's output pointer and count, kept current before each fallback is called, so
  // that a fallback that ends the program can still write what this call converted. Null
  // when there are none (outside a call).
  void set_caller_output(char** outbuf, size_t* outleft) {
    caller_out_ = outbuf;
    caller_outleft_ = outleft;
  }

  // versynctl: 0, or -1 with errno EINVAL.
  int control(int request, void* argument);

 private:
  // What happened to one unconvertible piece of input.
  enum class Outcome { Replaced, Failed };

  // How the input goes to the output, chosen at open from what the codecs allow.
  enum class Path : uint8_t {
    General,   // decoded into batches, encoded from them
    Verbatim,  // UTF-8 in, UTF-8 out: decoding validates, the input is copied
    Direct,    // a byte at a time through a table (DirectEntry), between general batches
    // UTF-8 in, an encoder that reads it itself (Encoder::encode_utf8), between general
    // batches.
    Utf8In,
    // UTF-8 out, written by the decoder (Decoder::decode_utf8) where the room takes four
    // bytes a scalar.
    Utf8Out,
  };
  // Builds the byte table (direct_) when that path is taken.
  Path choose_path();

  // Scalars of the code at IN that the last call wrote before it stopped.
  size_t take_held(const unsigned char* in, size_t inleft);
  // One batch from IN: decoded, encoded or copied, its stops acted on. False when the call
  // ends (errno set), with IN at the stop.
  bool convert_batch(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                     size_t& outleft, size_t held, size_t& irreversible);
  // The encoder reads the UTF-8 at IN itself as far as it likes: true when no general batch
  // need follow (the input is used up, or the encoder stopped for the pivot's size alone).
  bool encode_from_utf8(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                        size_t& outleft);
  // How many scalars the next batch decodes, and whether it records where each ends.
  size_t batch_cap(size_t outleft, size_t held, bool* record_ends) const;
  // The whole batch copied when its UTF-8 fits; false when it does not.
  bool copy_verbatim(unsigned char*& out, size_t& outleft);
  // Encodes the batch's scalars from DONE on, replacing or skipping those the target lacks.
  bool encode_batch(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                    size_t& outleft, size_t done, size_t& irreversible);
  // The encoder stopped (STOP) before scalar DONE of the batch: true when that scalar was
  // replaced or skipped and the batch goes on; else false, the input at its code.
  bool on_encoder_stop(Stop stop, size_t done, const unsigned char*& in, size_t& inleft,
                       unsigned char*& out, size_t& outleft);
  // After the batch went out: the input moves past it and the decoder's stop is acted on.
  bool after_batch(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                   size_t& outleft, size_t& irreversible);

  // A byte's character and that character's bytes in the target: single-byte input into a
  // context-free target goes a byte at a time through a table of these (len 0: the byte
  // takes the general way: invalid, unmappable, or left to a slower decoder path).
  using DirectEntry = kernels::ByteEntry;
  // The table, when the codecs allow one and some byte goes through it.
  std::unique_ptr<DirectEntry[]> build_direct() const;
  // The loop through the table for the hooks set (direct_with_), chosen when they change.
  void choose_direct();
  // Whether the table takes every ASCII byte to itself, one byte out: then, without a hook per
  // character, ASCII goes sixteen bytes a step (kernels' direct_ascii_steps).
  static bool ascii_same(const DirectEntry* table);
  template <bool PerChar, bool Runs, bool Ascii>
  void convert_direct_with(const unsigned char*& in, size_t& inleft, unsigned char*& out,
                           size_t& outleft);
  // One stretch [P, STOP) with room for four bytes a byte, as far as the first byte for the
  // general way; P, Q and RUN (for the run hook) advance.
  template <bool PerChar, bool Runs, bool Ascii>
  void direct_stretch(const unsigned char*& p, const unsigned char* stop, unsigned char*& q,
                      char32_t*& run) const;

  Outcome on_malformed(const unsigned char*& in, size_t& inleft, size_t bad_len,
                       unsigned char*& out, size_t& outleft);
  // C is a scalar of the batch, from the code at IN; when it is replaced or skipped, the input
  // moves past LEN bytes (0 while more of the code's scalars follow), which the decoder is
  // already past.
  // TELL false leaves the hooks to the caller.
  Outcome on_unmappable(char32_t c, const unsigned char*& in, size_t& inleft, size_t len,
                        unsigned char*& out, size_t& outleft, bool tell = true);
  // Whether a uc_to_mb (or, from wchar_t, wc_to_mb) fallback replaces unmappable scalars;
  // then asking it for C's replacement puts that into repl_bytes_.
  bool has_replacement_fallback() const;
  void ask_replacement_fallback(char32_t c, unsigned char* out, size_t outleft);
  // Writes the uc_to_mb or wc_to_mb fallback's bytes (repl_bytes_) into the output.
  Outcome emit_replacement_bytes(unsigned char*& out, size_t& outleft);
  // Decodes repl_bytes_ as the target's text from its initial state into repl_scalars_;
  // false when they are not.
  bool decode_replacement();
  // Remembers that the first COUNT scalars of the code of LEN bytes at IN went out in a call
  // that stopped before its other scalars.
  void hold(const unsigned char* in, size_t len, size_t count) {
    if (len > sizeof held_bytes_) return;
    std::memcpy(held_bytes_, in, len);
    held_len_ = len;
    held_count_ = count;
  }
  // What the hooks see of S[0, N): the run hook alone is called straight away.
  void notify(const char32_t* s, size_t n) const {
    if (runs_only_) {
      if (n > 0)
        run_hooks_.uc_run_hook(reinterpret_cast<const unsigned int*>(s), n, run_hooks_.data);
    } else if (have_hooks_) {
      call_hooks(s, n);
    }
  }
  void call_hooks(const char32_t* s, size_t n) const;
  void hooks_changed();
  void call_run_hook(const char32_t* s, size_t n) const;
  void publish_output(unsigned char* out, size_t outleft) const {
    if (caller_out_) {
      *caller_out_ = reinterpret_cast<char*>(out);
      *caller_outleft_ = outleft;
    }
  }

  static void write_scalars(const unsigned int* buf, size_t n, void* self);
  static void write_wide(const wchar_t* buf, size_t n, void* self);
  static void write_bytes(const char* buf, size_t n, void* self);

  std::unique_ptr<Decoder> dec_;
  std::unique_ptr<Encoder> enc_;
  bool from_wchar_, to_wchar_;
  bool translit_;  // set by "//TRANSLIT"
  const Encoding* to_;
  bool discard_;
  bool omit_bom_ = false;
  iconv_hooks hooks_{};
  iconv_run_hooks run_hooks_{};
  bool have_hooks_ = false;
  bool runs_only_ = false;  // the run hook is the only one that sees anything
  std::unique_ptr<DirectEntry[]> direct_;  // 256 entries, on the direct path
  bool direct_ascii_ = false;  // see ascii_same
  void (Engine::*direct_with_)(const unsigned char*&, size_t&, unsigned char*&,
                               size_t&) = nullptr;
  const Path path_;  // declared after what choose_path() sets while it is initialised
  iconv_fallbacks fallbacks_{};
  char** caller_out_ = nullptr;
  size_t* caller_outleft_ = nullptr;
  // Made the first time a character needs an approximation.
  std::unique_ptr<Transliteration> transliteration_;

  // A fallback's replacement is gathered here before anything of it goes out.
  std::vector<char32_t> repl_scalars_;
  std::vector<unsigned char> repl_bytes_;
  bool repl_short_ = false;  // a writer found no memory for the fallback's replacement
  // Reads a stateful target's replacement bytes back; made the first time one needs it.
  std::unique_ptr<Decoder> repl_dec_;

  // The code at which the last call stopped after writing the first held_count_ of its
  // scalars: a call that starts at the same bytes goes on after them. (A stateful decoder is
  // then back at its state before the code.)
  unsigned char held_bytes_[8];
  size_t held_len_ = 0, held_count_ = 0;

  Batch batch_;
};

}  // namespace versyn

#endif
