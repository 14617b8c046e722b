// SPDX-License-Identifier: MIT
// ISO-2022-CN and ISO-2022-CN-EXT stay with ICU, whose CNS 11643 planes we have no tables for,
// but their GB 2312 takes the family's characters (codecs/cjk/charsets.h), as in GB2312, GBK
// and HZ. ICU's GB 2312 differs from it at a few codes; those are found once by reading every
// GB 2312 code through ICU's converter, so no list is kept here. Decoding then replaces ICU's
// character for such a code (read from the bytes it came from) by the family's; encoding hands
// ICU its own character for the family's. A character of GB 2312 (or of ISO-IR-165, which
// holds it) is its last two bytes; no other set of these encodings gives ICU's character for
// the same two bytes.
#include "codecs/iso2022_cn.h"

#include <unicode/ucnv.h>

#include <vector>

#include "codecs/cjk/charsets.h"
#include "codecs/icu.h"
#include "registry.h"

namespace versyn {
namespace {

// The codes where ICU's ISO-2022-CN and the family's GB 2312 give different characters. Codes
// ICU reads as a supplementary character or as two do not occur in GB 2312.
std::vector<IcuRemap> find_remaps() {
  std::vector<IcuRemap> remaps;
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

const std::vector<IcuRemap>& remaps() {
  static const std::vector<IcuRemap> r = find_remaps();
  return r;
}

}  // namespace

// The adapter does the remapping itself, looking only at characters beyond ASCII, so that
// short ASCII fields cost no more here than through the adapter alone.
std::unique_ptr<Decoder> make_iso2022_cn_decoder(const Encoding& e) {
  return make_icu_adapter_decoder(e, remaps());
}

std::unique_ptr<Encoder> make_iso2022_cn_encoder(const Encoding& e) {
  return make_icu_adapter_encoder(e, remaps());
}

}  // namespace versyn
