// SPDX-License-Identifier: MIT
// ISO-2022-CN and ISO-2022-CN-EXT stay with ICU, whose CNS 11643 planes we have no tables for,
// but their GB 2312 takes the family's characters (codecs/cjk/charsets.h), as in GB2312, GBK
// and HZ. ICU's GB 2312 differs from it at a few codes; those are found once by reading every
// GB 2312 code through ICU's converter, so no list is kept here. Decoding then replaces ICU's
// character for such a code (read from the bytes it came from) by the family's; encoding hands
// ICU its own character for the family's.
#include "codecs/iso2022_cn.h"

#include <unicode/ucnv.h>

#include <vector>

#include "codecs/cjk/charsets.h"
#include "codecs/icu.h"
#include "registry.h"

namespace versyn {
namespace {

struct Remap {
  uint16_t code;     // the GB 2312 code
  char32_t icu;      // ICU's character for it
  char32_t family;   // ours
};

// The codes where ICU's ISO-2022-CN and the family's GB 2312 give different characters. Codes
// ICU reads as a supplementary character or as two do not occur in GB 2312.
std::vector<Remap> find_remaps() {
  std::vector<Remap> remaps;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("ISO_2022,locale=zh,version=0", &err);
  if (U_FAILURE(err)) return remaps;
  std::string bytes = "\x1B$)A\x0E";
  std::vector<uint16_t> codes;
  for (unsigned b1 = 0x21; b1 <= 0x7E; ++b1)
    for (unsigned b2 = 0x21; b2 <= 0x7E; ++b2)
      if (cjk::gb2312_decode(static_cast<uint16_t>(b1 << 8 | b2))) {
        codes.push_back(static_cast<uint16_t>(b1 << 8 | b2));
        bytes += static_cast<char>(b1);
        bytes += static_cast<char>(b2);
      }
  std::vector<UChar> units(codes.size() + 16);
  std::vector<int32_t> offsets(units.size());
  const char* s = bytes.data();
  UChar* t = units.data();
  ucnv_toUnicode(cnv, &t, units.data() + units.size(), &s, bytes.data() + bytes.size(),
                 offsets.data(), true, &err);
  ucnv_close(cnv);
  if (U_FAILURE(err)) return remaps;
  for (size_t i = 0; i < static_cast<size_t>(t - units.data()); ++i) {
    const size_t k = static_cast<size_t>(offsets[i] - 5) / 2;
    if (offsets[i] < 5 || k >= codes.size()) continue;
    const char32_t family = cjk::gb2312_decode(codes[k]);
    if (units[i] != family && (units[i] & 0xF800) != 0xD800)
      remaps.push_back({codes[k], units[i], family});
  }
  return remaps;
}

const std::vector<Remap>& remaps() {
  static const std::vector<Remap> r = find_remaps();
  return r;
}

class CnDecoder final : public Decoder {
 public:
  explicit CnDecoder(std::unique_ptr<Decoder> icu) : icu_(std::move(icu)), remaps_(remaps()) {}

  DecodeResult decode(const unsigned char* in, size_t len, char32_t* out, size_t* ends,
                      size_t cap) override {
    const DecodeResult r = icu_->decode(in, len, out, ends, cap);
    for (size_t i = 0; i < r.produced; ++i) {
      const size_t start = i ? ends[i - 1] : 0;
      if (out[i] < 0x80 || ends[i] - start < 2) continue;
      // A character of GB 2312 (or of ISO-IR-165, which holds it) is its last two bytes; no
      // other set of these encodings gives ICU's character for the same two bytes.
      const uint16_t code = static_cast<uint16_t>(in[ends[i] - 2] << 8 | in[ends[i] - 1]);
      for (const Remap& m : remaps_)
        if (m.icu == out[i] && m.code == code) out[i] = m.family;
    }
    return r;
  }
  void reset() override { icu_->reset(); }
  void skip_malformed() override { icu_->skip_malformed(); }
  bool stateful() const override { return icu_->stateful(); }
  void save() override { icu_->save(); }
  void restore() override { icu_->restore(); }

 private:
  std::unique_ptr<Decoder> icu_;
  const std::vector<Remap>& remaps_;
};

class CnEncoder final : public Encoder {
 public:
  explicit CnEncoder(std::unique_ptr<Encoder> icu) : icu_(std::move(icu)), remaps_(remaps()) {}

  EncodeResult encode(const char32_t* in, size_t n, unsigned char* out, size_t cap) override {
    // ASCII, the common case of short fields, is never remapped: one pass tells.
    char32_t any = 0;
    for (size_t i = 0; i < n; ++i) any |= in[i];
    if (any < 0x80) return icu_->encode(in, n, out, cap);
    // Characters pass as they are up to the first that ICU knows by another one.
    size_t plain = 0;
    while (plain < n && !remapped(in[plain])) ++plain;
    if (plain == n) return icu_->encode(in, n, out, cap);
    buf_.assign(in, in + n);
    for (size_t i = plain; i < n; ++i)
      if (const char32_t c = remapped(buf_[i])) buf_[i] = c;
    return icu_->encode(buf_.data(), n, out, cap);
  }
  bool finish(unsigned char* out, size_t cap, size_t* written) override {
    return icu_->finish(out, cap, written);
  }
  void reset() override { icu_->reset(); }
  void set_omit_bom(bool omit) override { icu_->set_omit_bom(omit); }
  bool begin(unsigned char* out, size_t cap, size_t* written) override {
    return icu_->begin(out, cap, written);
  }
  bool stateful() const override { return icu_->stateful(); }
  void save() override { icu_->save(); }
  void restore() override { icu_->restore(); }

 private:
  // ICU's character for the GB 2312 code of C, when ICU knows that code by another one; else 0.
  char32_t remapped(char32_t c) const {
    for (const Remap& m : remaps_)
      if (m.family == c) return m.icu;
    return 0;
  }

  std::unique_ptr<Encoder> icu_;
  const std::vector<Remap>& remaps_;
  std::vector<char32_t> buf_;
};

}  // namespace

std::unique_ptr<Decoder> make_iso2022_cn_decoder(const Encoding& e) {
  std::unique_ptr<Decoder> icu = make_icu_adapter_decoder(e);
  if (!icu) return nullptr;
  return std::make_unique<CnDecoder>(std::move(icu));
}

std::unique_ptr<Encoder> make_iso2022_cn_encoder(const Encoding& e) {
  std::unique_ptr<Encoder> icu = make_icu_adapter_encoder(e);
  if (!icu) return nullptr;
  return std::make_unique<CnEncoder>(std::move(icu));
}

}  // namespace versyn
