// SPDX-License-Identifier: MIT
// The stateless CJK encodings, each a table-driven codec over the family's one mapping
// (charsets.h, gen.py): Shift_JIS, CP932, EUC-JP, EUC-KR, CP949, JOHAB, GB2312, GBK, GB18030,
// Big5, CP950, Big5-HKSCS, EUC-JISX0213 and SHIFT_JISX0213. Their tables are built on the first
// use of each encoding.
#ifndef VERSYN_CODECS_CJK_CODEPAGES_H
#define VERSYN_CODECS_CJK_CODEPAGES_H

#include <memory>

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
};

std::unique_ptr<Decoder> make_cjk_decoder(const Encoding& e);
std::unique_ptr<Encoder> make_cjk_encoder(const Encoding& e);

}  // namespace versyn

#endif
