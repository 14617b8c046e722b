// SPDX-License-Identifier: MIT
// The stateless CJK encodings, converted by our own table-driven codecs (codecs/cjk): one
// mapping per national character set, shared by every encoding of its family.
#include "codecs/cjk/codepages.h"
#include "registry.h"

namespace versyn {

namespace {

#define CJK(name, aliases, page) \
  { name, aliases, make_cjk_decoder, make_cjk_encoder, nullptr, &page }

constexpr CjkCodePage shift_jis_page = CjkCodePage::ShiftJis, cp932_page = CjkCodePage::Cp932,
                      euc_jp_page = CjkCodePage::EucJp, euc_kr_page = CjkCodePage::EucKr,
                      cp949_page = CjkCodePage::Cp949, gb2312_page = CjkCodePage::Gb2312,
                      gbk_page = CjkCodePage::Gbk, big5_page = CjkCodePage::Big5,
                      cp950_page = CjkCodePage::Cp950, big5hkscs_page = CjkCodePage::Big5Hkscs,
                      johab_page = CjkCodePage::Johab;

// Japanese.
constexpr const char* euc_jp[] = {"EUCJP", "CSEUCPKDFMTJAPANESE",
                                  "EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE", "UJIS",
                                  nullptr};
constexpr const char* shift_jis[] = {"SHIFT-JIS", "SJIS", "MS_KANJI", "CSSHIFTJIS", nullptr};
constexpr const char* cp932[] = {"WINDOWS-31J", "MS932", "CSWINDOWS31J", nullptr};

// Chinese.
constexpr const char* gb2312[] = {"EUC-CN", "EUCCN", "CSGB2312", nullptr};
constexpr const char* gbk[] = {"CP936", "MS936", "WINDOWS-936", nullptr};
constexpr const char* big5[] = {"BIG-5", "BIG-FIVE", "BIGFIVE", "CN-BIG5", "CSBIG5", nullptr};
constexpr const char* cp950[] = {"WINDOWS-950", "MS950", nullptr};
constexpr const char* big5hkscs[] = {"BIG5HKSCS", nullptr};

// Korean.
constexpr const char* euc_kr[] = {"EUCKR", "CSEUCKR", nullptr};
constexpr const char* cp949[] = {"UHC", "WINDOWS-949", "MS949", nullptr};
constexpr const char* johab[] = {"CP1361", nullptr};

}  // namespace

const Encoding cjk_encodings[] = {
    CJK("EUC-JP", euc_jp, euc_jp_page),
    CJK("SHIFT_JIS", shift_jis, shift_jis_page),
    CJK("CP932", cp932, cp932_page),

    CJK("GB2312", gb2312, gb2312_page),
    CJK("GBK", gbk, gbk_page),
    CJK("BIG5", big5, big5_page),
    CJK("CP950", cp950, cp950_page),
    CJK("BIG5-HKSCS", big5hkscs, big5hkscs_page),

    CJK("EUC-KR", euc_kr, euc_kr_page),
    CJK("CP949", cp949, cp949_page),
    CJK("JOHAB", johab, johab_page),
};
const size_t cjk_encodings_count = sizeof cjk_encodings / sizeof cjk_encodings[0];

}  // namespace versyn
