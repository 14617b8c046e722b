// SPDX-License-Identifier: MIT
// The East Asian encodings under which ambiguous characters take two columns.
#include "uniwidth.h"

#include <string.h>

int is_cjk_encoding(const char *encoding) {
  // Called for nearly every converted character; the first byte rules out most names
  // without a single strcmp. The outcome equals a plain comparison against the list
  // EUC-JP, GB2312, GBK, EUC-TW, BIG5, EUC-KR, CP949, JOHAB.
  switch (encoding[0]) {
    case 'E':
      return strcmp(encoding, "EUC-JP") == 0 || strcmp(encoding, "EUC-TW") == 0 ||
             strcmp(encoding, "EUC-KR") == 0;
    case 'G':
      return strcmp(encoding, "GB2312") == 0 || strcmp(encoding, "GBK") == 0;
    case 'B':
      return strcmp(encoding, "BIG5") == 0;
    case 'C':
      return strcmp(encoding, "CP949") == 0;
    case 'J':
      return strcmp(encoding, "JOHAB") == 0;
    default:
      return 0;
  }
}
