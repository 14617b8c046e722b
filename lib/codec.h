// SPDX-License-Identifier: MIT
// The contract every codec speaks: bytes to Unicode scalars and back, saying how much was
// consumed and produced and why it stopped. Codecs know nothing of hooks, fallbacks or errno;
// the engine (engine.cc) builds the iconv semantics on top of this once.
#ifndef VERSYN_CODEC_H
#define VERSYN_CODEC_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace versyn {

enum class Stop : uint8_t {
  InputEmpty,  // everything given was consumed
  OutputFull,  // no room for the next scalar (decoder) or its bytes, whole (encoder)
  Incomplete,  // decoder: the input ends inside a character or escape sequence
  Malformed,   // decoder: the next `bad_len` bytes are one invalid or unmappable sequence
  Unmappable,  // encoder: the next scalar has no mapping in the target
};

struct DecodeResult {
  Stop stop;
  size_t consumed;     // input bytes consumed
  size_t produced;     // scalars written
  size_t bad_len = 0;  // Malformed only: length of the bad sequence at in + consumed
  // Some scalars produced share their end: one code stood for several of them (ends[i] is
  // then the same for each), and they are to be written whole or not at all.
  bool grouped = false;
};

struct EncodeResult {
  Stop stop;        // InputEmpty, OutputFull or Unmappable (in[consumed] cannot be encoded)
  size_t consumed;  // scalars consumed
  size_t written;   // bytes written
};

// A fixed-size value holding whatever T is (a few plain fields), copied in and out as bytes.
template <size_t N>
struct StateBytes {
  static constexpr size_t kSize = N;
  alignas(8) unsigned char bytes[N];

  template <class T>
  static StateBytes of(const T& v) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= N);
    StateBytes s;
    std::memcpy(s.bytes, &v, sizeof v);
    return s;
  }
  template <class T>
  T as() const {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= N);
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
};

// A codec's state between two characters, as a value that its caller keeps: any number of
// them may be held at once, and restoring one does not spoil another. Native codecs copy their
// fields into it; a codec whose state lives elsewhere (an ICU converter) puts a handle there.
// Small enough to go to and from the codec in two registers, as a save into a field of the
// codec would cost. A codec that wraps another keeps the inner one's state in the first kInner
// bytes of its own.
struct CodecState : StateBytes<16> {
  static constexpr size_t kInner = 8;
  CodecState() = default;
  CodecState(const StateBytes<16>& s) : StateBytes<16>(s) {}
};
static_assert(std::is_trivially_copyable_v<CodecState>);

class Decoder {
 public:
  virtual ~Decoder() = default;

  // Decodes from in[0, len) into out[0, cap), with ends[i] the input offset just past scalar
  // i. Keeps no partial input: on Incomplete, `consumed` is at the first byte of the
  // unfinished character and the state is as it was after the last whole one. A shift or
  // escape sequence that produces no scalar is consumed with what follows it, or alone.
  // A byte-order mark that the encoding drops is consumed and produces no scalar. With no
  // room (cap 0) a stateful decoder still consumes the shift or escape sequences and the
  // byte-order mark before the first character.
  virtual DecodeResult decode(const unsigned char* in, size_t len, char32_t* out,
                              size_t* ends, size_t cap) = 0;

  // Back to the initial state.
  virtual void reset() = 0;

  // True when decode() takes a null ENDS and then records no offsets: the engine asks for
  // them only where a call may stop inside the batch, and otherwise finds them by decoding
  // the batch again, a stateful decoder after restore() (it then stops where it stopped the
  // first time, in the same state).
  virtual bool offsets_on_request() const { return false; }

  // Called when the bad bytes of the last Malformed stop are skipped: a decoder whose encoding
  // leaves its shift state on an error (UTF-7 ends base64) takes the state after them.
  virtual void skip_malformed() {}

  // A stateful decoder carries state from one character to the next (shift state, a seen
  // byte-order mark). The engine takes a snapshot() before a batch and restore()s it when it
  // must replay the batch up to an earlier stop. Stateless decoders need neither.
  virtual bool stateful() const { return false; }
  virtual CodecState snapshot() { return {}; }
  virtual void restore(CodecState) {}

  // True when the bytes consumed for the scalars produced are always exactly those scalars in
  // UTF-8 (well-formed UTF-8 taken as it is, nothing dropped): paired with an encoder that
  // writes UTF-8 as it is, the engine copies the input instead of encoding it again.
  virtual bool consumes_utf8_verbatim() const { return false; }

  // True when decode_utf8() is available: paired with an encoder that writes UTF-8 as it is,
  // the engine has the decoder write the scalars' UTF-8 as it decodes them, instead of
  // encoding them again.
  virtual bool decodes_to_utf8() const { return false; }

  // decode(), which also writes the scalars it produces as UTF-8 to utf8, which has room for
  // four bytes a scalar of CAP; *written is the count of bytes written. (This one writes them
  // after decoding; a decoder that says it decodes to UTF-8 does better.)
  virtual DecodeResult decode_utf8(const unsigned char* in, size_t len, char32_t* out,
                                   size_t* ends, size_t cap, unsigned char* utf8,
                                   size_t* written) {
    const DecodeResult r = decode(in, len, out, ends, cap);
    unsigned char* q = utf8;
    for (size_t i = 0; i < r.produced; ++i) {
      const char32_t c = out[i];
      if (c < 0x80) {
        *q++ = static_cast<unsigned char>(c);
        continue;
      }
      const unsigned n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
      q[0] = static_cast<unsigned char>((0xF00u >> n) | c >> (6 * (n - 1)));
      for (unsigned j = 1; j < n; ++j)
        q[j] = static_cast<unsigned char>(0x80 | (c >> (6 * (n - 1 - j)) & 0x3F));
      q += n;
    }
    *written = static_cast<size_t>(q - utf8);
    return r;
  }

  // A stateless decoder that reads every character from one byte fills TABLE with the scalar
  // of each byte and returns true; a byte that it does not decode to one scalar that way
  // (invalid, or left to a slower path) gets kNotOneScalar. The engine then converts such
  // text a byte at a time through a table of the encoder's bytes (see Encoder::context_free).
  static constexpr uint32_t kNotOneScalar = 0xFFFFFFFF;
  virtual bool byte_table(uint32_t* /* table[256] */) const { return false; }
};

class Encoder {
 public:
  virtual ~Encoder() = default;

  // Encodes in[0, n) into out[0, cap). Consumes whole scalars only: a scalar whose bytes do
  // not fit whole is not consumed and leaves the state unchanged (OutputFull).
  virtual EncodeResult encode(const char32_t* in, size_t n, unsigned char* out,
                              size_t cap) = 0;

  // Writes what returns the encoder to its initial state (ISO-2022-JP: ESC ( B; nothing for
  // stateless ones) and returns true with *written set; false, writing nothing and changing
  // nothing, when it does not fit in cap.
  virtual bool finish(unsigned char* out, size_t cap, size_t* written) = 0;

  // Back to the initial state, writing nothing; a byte-order mark is due again.
  virtual void reset() = 0;

  // Encodings that start their output with a byte-order mark leave it out while this is set.
  virtual void set_omit_bom(bool) {}

  // Writes the start of the output (ISO-2022-KR's announcement, a byte-order mark) when it is
  // still due, so that bytes made elsewhere can follow; it is then no longer due. Returns true
  // with *written set; false, writing nothing, when it does not fit in cap.
  virtual bool begin(unsigned char*, size_t, size_t* written) {
    *written = 0;
    return true;
  }

  // True when what the encoder writes for a scalar can depend on what it wrote before (a
  // shift state, a start of output still due). The engine then encodes a fallback's
  // replacement bytes, read back as the target's text, through this encoder.
  virtual bool stateful() const { return false; }

  // The engine takes a snapshot() before it encodes a fallback's replacement or an
  // approximation and restores it when that cannot go out whole (output full, or a character
  // the target lacks), so that nothing of it stays behind. Encoders without state between
  // scalars need neither.
  virtual CodecState snapshot() { return {}; }
  virtual void restore(CodecState) {}

  // When every scalar the encoder has goes out in at most this many bytes, and nothing else
  // would be written before the next scalar (no byte-order mark or shift sequence due): that
  // bound; else 0. A batch that fits the room by this bound stops inside only at a scalar the
  // encoder lacks.
  virtual size_t max_bytes_per_scalar() const { return 0; }

  // True when every scalar is written as its UTF-8 form and nothing else is ever written (no
  // byte-order mark, no state): see Decoder::consumes_utf8_verbatim.
  virtual bool writes_utf8_verbatim() const { return false; }

  // True when the bytes of every scalar depend on that scalar alone, at most four of them,
  // and nothing else is ever written: no byte-order mark, no shift state, no sequences of
  // scalars encoded together. One scalar's bytes can then be computed once and reused.
  virtual bool context_free() const { return false; }

  // True when encode_utf8() takes UTF-8: paired with a decoder that consumes UTF-8 verbatim,
  // the engine hands the encoder the input bytes, and the decoder only what it leaves.
  virtual bool encodes_from_utf8() const { return false; }

  // True when encode_utf8() takes a null SCALARS, with any CAP, and then stores none: the
  // engine asks for them only where a hook is to see them.
  virtual bool scalars_optional() const { return false; }

  // Encodes what it can of the UTF-8 in[0, len) into out[0, room): whole well-formed
  // characters, each with room for four bytes, at most CAP of them, their scalars put in
  // scalars[0, CAP). It stops before anything else (bad or unfinished UTF-8, a character it
  // leaves to encode(), the end of the room), which the decoder and encode() then take.
  // Returns the bytes consumed, with *made the scalars and *written the bytes written.
  virtual size_t encode_utf8(const unsigned char* /* in */, size_t /* len */,
                             char32_t* /* scalars */, size_t /* cap */, unsigned char* /* out */,
                             size_t /* room */, size_t* made, size_t* written) {
    *made = *written = 0;
    return 0;
  }
};

}  // namespace versyn

#endif
