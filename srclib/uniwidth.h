// SPDX-License-Identifier: MIT
// Display width of Unicode characters on a terminal.
#ifndef SRCLIB_UNIWIDTH_H
#define SRCLIB_UNIWIDTH_H

#include "unitypes.h"

// Columns that UC takes: 0, 1 or 2, or -1 for a control character. ENCODING is a canonical
// encoding name; under the East Asian ones more characters are wide.
int uc_width(ucs4_t uc, const char *encoding);

// 1 when ENCODING is exactly one of the East Asian encodings' canonical names, else 0.
int is_cjk_encoding(const char *encoding);

#endif
