// Single-byte codecs over a generated table: one lookup per byte, a binary search per scalar.
#include "codecs/table8.h"

#include <algorithm>

#include "registry.h"

namespace versyn {

namespace {

class Table8Decoder final : public Decoder {
 public:
  explicit Table8Decoder(const Table8& t) : t_(t) {}

  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    const size_t n = std::min(len, cap);
    for (size_t i = 0; i < n; ++i) {
      const char32_t c = t_.to_unicode[in[i]];
      if (c == kUnmapped) return {Stop::Malformed, i, i, 1};
      out[i] = c;
      ends[i] = i + 1;
    }
    return {n == len ? Stop::InputEmpty : Stop::OutputFull, n, n};
  }

  void reset() override {}

 private:
  const Table8& t_;
};

class Table8Encoder final : public Encoder {
 public:
  explicit Table8Encoder(const Table8& t) : t_(t) {}

  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    const Table8Pair* first = t_.from_unicode;
    const Table8Pair* last = first + t_.from_count;
    size_t i = 0;
    for (; i < n; ++i) {
      if (i == cap) return {Stop::OutputFull, i, i};
      const char32_t c = in[i];
      const Table8Pair* p =
          std::lower_bound(first, last, c, [](const Table8Pair& a, char32_t b) { return a.uc < b; });
      if (p == last || p->uc != c) return {Stop::Unmappable, i, i};
      out[i] = p->byte;
    }
    return {Stop::InputEmpty, i, i};
  }

  bool finish(unsigned char*, size_t, size_t* written) override {
    *written = 0;
    return true;
  }

  void reset() override {}

 private:
  const Table8& t_;
};

}  // namespace

std::unique_ptr<Decoder> make_table8_decoder(const Encoding& e) {
  return std::make_unique<Table8Decoder>(*static_cast<const Table8*>(e.data));
}

std::unique_ptr<Encoder> make_table8_encoder(const Encoding& e) {
  return std::make_unique<Table8Encoder>(*static_cast<const Table8*>(e.data));
}

}  // namespace versyn
