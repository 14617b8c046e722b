// SPDX-License-Identifier: MIT
// Display widths for the utility's column counting: uc_width under one encoding's rule,
// remembered a page of 256 code points at a time as text reaches it.
#ifndef SRC_COLUMN_WIDTH_H
#define SRC_COLUMN_WIDTH_H

#include "unitypes.h"

// Chooses the width rule (ENCODING as for uc_width; kept, not copied) and forgets the widths
// remembered under another one.
void column_width_setup(const char *encoding);

// uc_width (UC, the ENCODING of column_width_setup).
int column_width(ucs4_t uc);

// The same when already remembered, else -2: a lookup and nothing more, for the callers
// that take the common case inline and leave the rest to column_width.
int column_width_known(ucs4_t uc);

#endif
