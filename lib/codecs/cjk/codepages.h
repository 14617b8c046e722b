// SPDX-License-Identifier: MIT
// The stateless CJK encodings, each a table-driven codec over the family's one mapping
// (charsets.h, gen.py): Shift_JIS, CP932, EUC-JP, EUC-KR, CP949, JOHAB, GB2312, GBK, GB18030,
// Big5, CP950, Big5-HKSCS, EUC-JISX0213, SHIFT_JISX0213, KPS 9566 and Apple's Mac OS Japanese,
// Korean and Chinese. Their tables are built on the first
// use of each encoding.
#ifndef VERSYN_CODECS_CJK_CODEPAGES_H
#define VERSYN_CODECS_CJK_CODEPAGES_H

#include <cstdint>
#include <memory>
#include <vector>

#include "../../codec.h"  // relative, so that tests can include this header too

namespace versyn {

struct Encoding;

// What a CJK entry carries in its `data`: which code page it is.
enum class CjkCodePage {
  ShiftJis,
  Cp932,
  EucJp,
  EucKr,
  Cp949,
  Gb2312,
  Gbk,
  Gb18030,
  Big5,
  Cp950,
  Big5Hkscs,
  Johab,
  EucJisx0213,
  ShiftJisx0213,
  Kps9566,
  MacJapanese,
  MacKorean,
  MacChineseSimp,
  MacChineseTrad,
};

std::unique_ptr<Decoder> make_cjk_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_cjk_encoder(const Encoding& e);

// The codes a strict code page reads one way, in order, each its bytes as one big-endian
// number: the codes of its family's vendor superset that its own set leaves unassigned, read
// as the superset reads them and never written. SHIFT_JIS: CP932's NEC row 13 (87xx), NEC's
// selection of IBM's extensions (ED, EE) and IBM's extensions (FA-FC); EUC-JP: the first two
// at their JIS X 0208 codes (rows 13 and 89-92); EUC-KR: CP949's added Hangul; GB2312: GBK's
// two-byte codes; BIG5: CP950's additions, then BIG5-HKSCS's codes that CP950 leaves
// unassigned (0x8862, 0x8864, 0x88A3 and 0x88A5 for two characters). Empty for any other
// encoding.
const std::vector<uint32_t>& cjk_one_way_reads(const Encoding& e);
bool cjk_reads_one_way(const Encoding& e, uint32_t code);

}  // namespace versyn

#endif
