// SPDX-License-Identifier: MIT
// The stateless CJK encodings, converted by our own table-driven codecs (codecs/cjk): one
// mapping per national character set, shared by every encoding of its family.
#include "codecs/cjk/codepages.h"
#include "registry.h"

namespace versyn {

namespace {

// The page is passed as a named object because the entry keeps its address in data, a const void
// pointer, and an enumerator has no address. That pointer drops the type, so the compiler won't
// notice an object of another type. The field wide keeps its default, false.
#define CJK(name, page) \
  { name, make_cjk_decoder, make_cjk_encoder, nullptr, &page }

constexpr CjkCodePage shift_jis_page = CjkCodePage::ShiftJis, cp932_page = CjkCodePage::Cp932,
                      euc_jp_page = CjkCodePage::EucJp, euc_kr_page = CjkCodePage::EucKr,
                      cp949_page = CjkCodePage::Cp949, gb2312_page = CjkCodePage::Gb2312,
                      gbk_page = CjkCodePage::Gbk, gb18030_page = CjkCodePage::Gb18030,
                      big5_page = CjkCodePage::Big5,
                      cp950_page = CjkCodePage::Cp950, big5hkscs_page = CjkCodePage::Big5Hkscs,
                      johab_page = CjkCodePage::Johab,
                      euc_jisx0213_page = CjkCodePage::EucJisx0213,
                      shift_jisx0213_page = CjkCodePage::ShiftJisx0213,
                      kps9566_page = CjkCodePage::Kps9566,
                      mac_japanese_page = CjkCodePage::MacJapanese,
                      mac_korean_page = CjkCodePage::MacKorean,
                      mac_chinese_simp_page = CjkCodePage::MacChineseSimp,
                      mac_chinese_trad_page = CjkCodePage::MacChineseTrad;

}  // namespace

// Order here is free, since row_entries() sorts the entries by name and listing follows the names
// table. Each name must equal its row's first name byte for byte, case and separators included:
// "shift-jis" folds to "SHIFTJIS", but the row found then needs an entry spelled exactly
// "SHIFT_JIS", or lookup gives null.
const Encoding cjk_encodings[] = {
    CJK("EUC-JP", euc_jp_page),
    CJK("SHIFT_JIS", shift_jis_page),
    CJK("CP932", cp932_page),
    CJK("EUC-JISX0213", euc_jisx0213_page),
    CJK("SHIFT_JISX0213", shift_jisx0213_page),

    CJK("GB2312", gb2312_page),
    CJK("GBK", gbk_page),
    CJK("GB18030", gb18030_page),
    CJK("BIG5", big5_page),
    CJK("CP950", cp950_page),
    CJK("BIG5-HKSCS", big5hkscs_page),

    CJK("EUC-KR", euc_kr_page),
    CJK("CP949", cp949_page),
    CJK("JOHAB", johab_page),
    CJK("KPS9566", kps9566_page),

    CJK("MACJAPANESE", mac_japanese_page),
    CJK("MACKOREAN", mac_korean_page),
    CJK("MACCHINESESIMP", mac_chinese_simp_page),
    CJK("MACCHINESETRAD", mac_chinese_trad_page),
};
const size_t cjk_encodings_count = sizeof cjk_encodings / sizeof cjk_encodings[0];

}  // namespace versyn
