// SPDX-License-Identifier: MIT
// The stateful CJK encodings, on the same national character sets as the other encodings of
// their families: ISO-2022-JP and its extensions (-JP-3 and -JP-2004 on JIS X 0213), ISO-2022-KR and HZ by our own codecs
// (codecs/iso2022), ISO-2022-CN and -CN-EXT by ICU with the family's GB 2312
// (codecs/iso2022_cn).
#include "codecs/ctext.h"
#include "codecs/iso2022.h"
#include "codecs/iso2022_cn.h"
#include "codecs/jis_detect.h"
#include "registry.h"

namespace versyn {
namespace {

constexpr Iso2022Spec jp{Iso2022Variant::Jp}, jp1{Iso2022Variant::Jp1},
    jp2{Iso2022Variant::Jp2}, jp3{Iso2022Variant::Jp3}, jp2004{Iso2022Variant::Jp2004},
    kr{Iso2022Variant::Kr},
    hz_spec{Iso2022Variant::Hz};

#define ISO2022(name, spec) \
  { name, make_iso2022_decoder, make_iso2022_encoder, nullptr, &spec }
#define ISO2022_CN(name, icu) \
  { name, make_iso2022_cn_decoder, make_iso2022_cn_encoder, icu, nullptr }

}  // namespace

const Encoding cjk_stateful_encodings[] = {
    ISO2022("ISO-2022-JP", jp),
    ISO2022("ISO-2022-JP-1", jp1),
    ISO2022("ISO-2022-JP-2", jp2),
    ISO2022("ISO-2022-JP-3", jp3),
    ISO2022("ISO-2022-JP-2004", jp2004),
    ISO2022("HZ", hz_spec),
    ISO2022_CN("ISO-2022-CN", "ISO_2022,locale=zh,version=0"),
    ISO2022_CN("ISO-2022-CN-EXT", "ISO_2022,locale=zh,version=1"),
    ISO2022("ISO-2022-KR", kr),
    // Reading only: which of ISO-2022-JP, EUC-JP and CP932 each input is in (not listed).
    {"X-JISAUTODETECT", make_jis_detect_decoder, make_no_encoder, nullptr, nullptr},
    // X11 compound text: tables from ICU's converter (codecs/ctext).
    {"X11-COMPOUND-TEXT", make_ctext_decoder, make_ctext_encoder, nullptr, nullptr},
};
const size_t cjk_stateful_encodings_count =
    sizeof cjk_stateful_encodings / sizeof cjk_stateful_encodings[0];

}  // namespace versyn
