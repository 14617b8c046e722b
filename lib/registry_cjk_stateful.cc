// SPDX-License-Identifier: MIT
// The stateful CJK encodings, on the same national character sets as the other encodings of
// their families: ISO-2022-JP and its extensions, ISO-2022-KR and HZ by our own codecs
// (codecs/iso2022), ISO-2022-CN and -CN-EXT by ICU with the family's GB 2312
// (codecs/iso2022_cn).
#include "codecs/iso2022.h"
#include "codecs/iso2022_cn.h"
#include "registry.h"

namespace versyn {
namespace {

constexpr Iso2022Spec jp{Iso2022Variant::Jp}, jp1{Iso2022Variant::Jp1},
    jp2{Iso2022Variant::Jp2}, kr{Iso2022Variant::Kr}, hz_spec{Iso2022Variant::Hz};

constexpr const char* iso2022_jp[] = {"CSISO2022JP", nullptr};
constexpr const char* iso2022_jp1[] = {nullptr};
constexpr const char* iso2022_jp2[] = {"CSISO2022JP2", nullptr};
constexpr const char* hz[] = {"HZ-GB-2312", nullptr};
constexpr const char* iso2022_kr[] = {"CSISO2022KR", nullptr};
constexpr const char* iso2022_cn[] = {"CSISO2022CN", nullptr};
constexpr const char* iso2022_cn_ext[] = {nullptr};

#define ISO2022(name, aliases, spec) \
  { name, aliases, make_iso2022_decoder, make_iso2022_encoder, nullptr, &spec }
#define ISO2022_CN(name, aliases, icu) \
  { name, aliases, make_iso2022_cn_decoder, make_iso2022_cn_encoder, icu, nullptr }

}  // namespace

const Encoding cjk_stateful_encodings[] = {
    ISO2022("ISO-2022-JP", iso2022_jp, jp),
    ISO2022("ISO-2022-JP-1", iso2022_jp1, jp1),
    ISO2022("ISO-2022-JP-2", iso2022_jp2, jp2),
    ISO2022("HZ", hz, hz_spec),
    ISO2022_CN("ISO-2022-CN", iso2022_cn, "ISO_2022,locale=zh,version=0"),
    ISO2022_CN("ISO-2022-CN-EXT", iso2022_cn_ext, "ISO_2022,locale=zh,version=1"),
    ISO2022("ISO-2022-KR", iso2022_kr, kr),
};
const size_t cjk_stateful_encodings_count =
    sizeof cjk_stateful_encodings / sizeof cjk_stateful_encodings[0];

}  // namespace versyn
