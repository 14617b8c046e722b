// SPDX-License-Identifier: MIT
// Until the first byte that tells the three apart, the text is ASCII, which they share. An
// escape starts ISO-2022-JP. A byte from 0x80 on starts EUC-JP or CP932: the bytes at hand
// from there (the rest of the call's input, up to kSample bytes) are read both ways, and the one with fewer bad
// bytes wins; a tie goes to EUC-JP, since EUC-JP text reads as CP932 halfwidth katakana
// while CP932 text, whose lead bytes 0x81-0x9F EUC-JP lacks, seldom reads as EUC-JP.
#include "codecs/jis_detect.h"

#include <algorithm>
#include <vector>

#include "registry.h"

namespace versyn {
namespace {

constexpr size_t kSample = 4096;

std::unique_ptr<Decoder> decoder_of(const char* name) {
  const Encoding* e = find_encoding(name);
  return e->make_decoder(*e);
}

class JisDetectDecoder final : public Decoder {
 public:
  JisDetectDecoder()
      : jis_(decoder_of("ISO-2022-JP")), euc_(decoder_of("EUC-JP")), sjis_(decoder_of("CP932")) {}

  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    size_t p = 0;
    if (!chosen_) {
      // The shared ASCII, as itself.
      while (p < len && p < cap && in[p] < 0x80 && in[p] != 0x1B) {
        out[p] = in[p];
        ends[p] = p + 1;
        ++p;
      }
      if (p == len) return {Stop::InputEmpty, p, p};
      if (p == cap && p > 0) return {Stop::OutputFull, p, p};
      chosen_ = in[p] == 0x1B ? jis_.get() : choose(in + p, len - p);
    }
    DecodeResult r = chosen_->decode(in + p, len - p, out + p, ends + p, cap - p);
    for (size_t k = 0; k < r.produced; ++k) ends[p + k] += p;
    r.consumed += p;
    r.produced += p;
    return r;
  }

  void reset() override {
    chosen_ = nullptr;
    jis_->reset();
    euc_->reset();
    sjis_->reset();
  }
  void skip_malformed() override {
    if (chosen_) chosen_->skip_malformed();
  }
  bool stateful() const override { return true; }
  // The decoder chosen and the state of the one that has any (ISO-2022-JP's, in the first
  // kInner bytes).
  CodecState snapshot() override {
    CodecState s = jis_->snapshot();
    s.bytes[CodecState::kInner] = chosen_ == jis_.get() ? 1 : chosen_ == euc_.get() ? 2
                                  : chosen_ == sjis_.get() ? 3 : 0;
    return s;
  }
  void restore(CodecState s) override {
    const unsigned char c = s.bytes[CodecState::kInner];
    chosen_ = c == 1 ? jis_.get() : c == 2 ? euc_.get() : c == 3 ? sjis_.get() : nullptr;
    jis_->restore(s);
  }

 private:
  // The bad bytes of IN read by D from its initial state (left in it after).
  static size_t bad_bytes(Decoder& d, const unsigned char* in, size_t len) {
    std::vector<char32_t> out(len + 1);
    std::vector<size_t> ends(len + 1);
    size_t bad = 0;
    for (size_t p = 0; p < len;) {
      const DecodeResult r = d.decode(in + p, len - p, out.data(), ends.data(), out.size());
      p += r.consumed;
      if (r.stop == Stop::Malformed) {
        bad += r.bad_len;
        p += r.bad_len;
      } else if (r.stop != Stop::OutputFull || r.consumed == 0) {
        break;  // the end, or a cut character at it
      }
    }
    d.reset();
    return bad;
  }

  Decoder* choose(const unsigned char* in, size_t len) {
    len = std::min<size_t>(len, kSample);
    return bad_bytes(*sjis_, in, len) < bad_bytes(*euc_, in, len) ? sjis_.get() : euc_.get();
  }

  std::unique_ptr<Decoder> jis_, euc_, sjis_;
  Decoder* chosen_ = nullptr;
};

}  // namespace

std::unique_ptr<Decoder> make_jis_detect_decoder(const Encoding&) {
  return std::make_unique<JisDetectDecoder>();
}

std::unique_ptr<Encoder> make_no_encoder(const Encoding&) { return nullptr; }

}  // namespace versyn
