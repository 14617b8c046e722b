// SPDX-License-Identifier: MIT
// The rule cascade of uc_width costs tens of instructions per character; text keeps to a few
// blocks, so each block's widths are computed once, when its first character comes.
#include "column-width.h"

#include <string.h>

#include "uniwidth.h"

// Encoding whose width rule applies.
static const char *width_encoding = "";

// Width + 2 of every code point (1 to 4); 0 while its page is not computed. Never-touched
// pages of this zero-filled table cost no memory.
static signed char width_table[0x110000];

// Whether any page is computed, so that a setup before the first use clears nothing.
static bool width_table_used = false;

void column_width_setup(const char *encoding) {
  if (width_table_used) memset(width_table, 0, sizeof width_table);
  width_table_used = false;
  width_encoding = encoding;
}

static int compute_page(ucs4_t uc) {
  const ucs4_t first = uc & ~(ucs4_t)0xFF;
  for (ucs4_t c = first; c < first + 0x100; c++)
    width_table[c] = (signed char)(uc_width(c, width_encoding) + 2);
  width_table_used = true;
  return width_table[uc] - 2;
}

int column_width_known(ucs4_t uc) {
  return uc < sizeof width_table ? width_table[uc] - 2 : -2;
}

int column_width(ucs4_t uc) {
  if (uc >= sizeof width_table) return uc_width(uc, width_encoding);
  const int w = width_table[uc];
  return w != 0 ? w - 2 : compute_page(uc);
}
