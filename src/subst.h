// SPDX-License-Identifier: MIT
// Substitution of unconvertible input: validation of the three formats, the substitution
// converters and buffers, and the fallbacks that the library calls.
#ifndef ICONV_SUBST_H
#define ICONV_SUBST_H

#include <stddef.h>

#include "iconv.h"

// The formats given with --byte-subst, --unicode-subst and --widechar-subst (null when
// absent; they point into the argument vector) and their maximum expansions in bytes.
extern const char *ilseq_byte_subst;
extern const char *ilseq_unicode_subst;
extern const char *ilseq_wchar_subst;
extern size_t ilseq_byte_subst_size;
extern size_t ilseq_unicode_subst_size;
extern size_t ilseq_wchar_subst_size;

// Checks a substitution format; returns the most bytes any expansion can take (without the
// NUL). A format that is not accepted ends the program with a message naming PARAM_NAME.
size_t check_subst_formatstring(const char *format, const char *param_name);

// Sets up the buffers and converters that the given formats need, converting from "char" to
// TOCODE. DISCARD is non-zero under -c: then only what subst_mb_to_mb_fallback needs.
void subst_setup(const char *tocode, int discard);

// Fills FALLBACKS with the fallbacks of the given formats (null members for the others).
void subst_fill_fallbacks(struct iconv_fallbacks *fallbacks);

// Writes the byte substitution of each of the INBUFSIZE bytes at INBUF to standard output.
// AT_OUTPUT_START: nothing is written yet, so a byte-order mark comes first. Returns non-zero
// when it wrote anything.
int subst_mb_to_mb_fallback(const char *inbuf, size_t inbufsize, int at_output_start);

// Converted output that the caller of iconv on the main converter holds but has not written
// yet: the bytes from START up to *CURSOR (START null: none). A substitution that cannot be
// converted inside iconv on the main converter ends the program there; it writes these bytes
// first, so that nothing already converted is lost. The library keeps *CURSOR current before
// it calls a fallback. subst_mb_to_mb_fallback, called outside iconv, ignores them.
void subst_set_pending_output(const char *start, char *const *cursor);

#endif
