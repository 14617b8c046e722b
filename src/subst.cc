// SPDX-License-Identifier: MIT
// Substitution of unconvertible input: validation of the three formats, the substitution
// converters and buffers, and the fallbacks that the library calls.
#include "subst.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "error.h"
#include "gettext.h"
#include "xmalloc.h"

const char *ilseq_byte_subst;
const char *ilseq_unicode_subst;
const char *ilseq_wchar_subst;
size_t ilseq_byte_subst_size;
size_t ilseq_unicode_subst_size;
size_t ilseq_wchar_subst_size;

// Text of one substitution, NUL-terminated; the byte buffer serves all three byte fallbacks.
static char *ilseq_byte_subst_buffer;
static char *ilseq_unicode_subst_buffer;
static char *ilseq_wchar_subst_buffer;

// Converters from "char" and their output buffers of 4 bytes per byte of maximum expansion.
// A converter that is not set up stays null: it is never handed to iconv.
static iconv_t subst_mb_to_uc_cd;
static unsigned int *subst_mb_to_uc_temp_buffer;
static iconv_t subst_mb_to_wc_cd;
static wchar_t *subst_mb_to_wc_temp_buffer;
static iconv_t subst_mb_to_mb_cd;
static char *subst_mb_to_mb_temp_buffer;
// Room beyond 4 bytes per byte for what starts an output: a byte-order mark, ISO-2022-KR's
// announcement.
static const size_t output_start_room = 4;
static iconv_t subst_uc_to_mb_cd;
static char *subst_uc_to_mb_temp_buffer;
static iconv_t subst_wc_to_mb_cd;
static char *subst_wc_to_mb_temp_buffer;

// The main output that is converted but not yet written, for a fatal substitution error.
static const char *pending_output_start;
static char *const *pending_output_cursor;

static_assert(sizeof(unsigned int) == 4 && sizeof(wchar_t) == 4,
              "substitution buffers hold 4-byte units");

// The largest maximum expansion accepted: one sprintf call cannot produce more than INT_MAX
// bytes, and the output buffers take 4 bytes per byte of it.
static const size_t max_expansion = (size_t)INT_MAX < (SIZE_MAX - 1) / 4
                                        ? (size_t)INT_MAX
                                        : (SIZE_MAX - 1) / 4;

static int is_digit(char c) { return c >= '0' && c <= '9'; }

// Adds the run of decimal digits at *P to VALUE, stepping past it. Returns 0 once the value
// exceeds INT_MAX (sprintf cannot honour such a width or precision), else 1.
static int scan_number(const char **p, uint64_t *value) {
  while (is_digit(**p)) {
    *value = *value * 10 + (uint64_t)(**p - '0');
    if (*value > (uint64_t)INT_MAX) return 0;
    ++*p;
  }
  return 1;
}

size_t check_subst_formatstring(const char *format, const char *param_name) {
  // Digits of the largest unsigned int in base 10, 8 and 16.
  const unsigned int bits = sizeof(unsigned int) * CHAR_BIT;
  const uint32_t digits_u = (uint32_t)(bits * 0.30103) + 1;
  const uint32_t digits_o = (uint32_t)(bits * 0.333334) + 1;
  const uint32_t digits_x = (uint32_t)(bits * 0.25) + 1;

  size_t maxsize = 0;
  int too_large = 0;  // the running bound has passed max_expansion
  uint32_t unnumbered_arg_count = 0;
  const char *p = format;

  while (*p != '\0') {
    char c = *p++;
    uint64_t length;  // the bound of one item: 1 for an ordinary byte
    if (c != '%') {
      length = 1;
    } else {
      // Width and precision are at most INT_MAX, so every bound below fits in 32 bits:
      // 2 * INT_MAX + 1 is UINT32_MAX.
      uint64_t width = 0;
      uint64_t precision = 0;
      while (*p == ' ' || *p == '+' || *p == '-' || *p == '#' || *p == '0' || *p == '\'') ++p;
      if (*p == '*')
        error(1, 0, _("%s argument: A format directive with a variable width is not allowed here."),
              param_name);
      if (!scan_number(&p, &width))
        error(1, 0, _("%s argument: The width of a format directive is too large."), param_name);
      if (*p == '.') {
        ++p;
        if (*p == '*')
          error(1, 0,
                _("%s argument: A format directive with a variable precision is not allowed here."),
                param_name);
        if (!scan_number(&p, &precision))
          error(1, 0, _("%s argument: The precision of a format directive is too large."),
                param_name);
      }
      if (*p == 'h' || *p == 'j' || *p == 'l' || *p == 'L' || *p == 'q' || *p == 't' ||
          *p == 'z' || *p == 'Z')
        error(1, 0, _("%s argument: A format directive with a size is not allowed here."),
              param_name);
      switch (*p) {
        case '%':
          length = 1;
          break;
        case 'u':
          length = digits_u;
          if (length < precision) length = precision;
          length = length * 2 + 1;  // room for grouping separators
          unnumbered_arg_count++;
          break;
        case 'o':
          length = digits_o;
          if (length < precision) length = precision;
          length += 1;  // the '#' flag's leading zero
          unnumbered_arg_count++;
          break;
        case 'x':
        case 'X':
          length = digits_x;
          if (length < precision) length = precision;
          length += 2;  // the '#' flag's "0x"
          unnumbered_arg_count++;
          break;
        case '\0':
          error(1, 0, _("%s argument: The string ends in the middle of a directive."),
                param_name);
          abort();
        default:
          if (*p >= 0x20 && *p <= 0x7E)
            error(1, 0, _("%s argument: The character '%c' is not a valid conversion specifier."),
                  param_name, *p);
          else
            error(1, 0,
                  _("%s argument: The character that terminates the format directive is not a "
                    "valid conversion specifier."),
                  param_name);
          abort();
      }
      ++p;
      if (length < width) length = width;
    }
    // Stop adding once past the limit, so the sum cannot wrap; judged at the end.
    if (!too_large) {
      if (length > max_expansion - maxsize) too_large = 1;
      else maxsize += length;
    }
  }

  if (unnumbered_arg_count > 1)
    error(1, 0,
          ngettext("%s argument: The format string consumes more than one argument: %u argument.",
                   "%s argument: The format string consumes more than one argument: %u arguments.",
                   unnumbered_arg_count),
          param_name, (unsigned int)unnumbered_arg_count);
  if (too_large)
    error(1, 0, _("%s argument: The format string's expansion is too large."), param_name);
  return maxsize;
}

void subst_set_pending_output(const char *start, char *const *cursor) {
  pending_output_start = start;
  pending_output_cursor = cursor;
}

// Ends the program because the substitution TEXT cannot be converted; inside iconv on the main
// converter (INSIDE_ICONV), after writing what that call has already produced.
[[noreturn]] static void substitution_failed(const char *message, const char *text,
                                             int inside_iconv) {
  if (inside_iconv && pending_output_start != NULL && pending_output_cursor != NULL &&
      *pending_output_cursor > pending_output_start)
    fwrite(pending_output_start, 1, (size_t)(*pending_output_cursor - pending_output_start),
           stdout);
  error(1, 0, gettext(message), text);
  abort();
}

// Opens a substitution converter from "char" to TOCODE; a failure ends the program.
static iconv_t open_subst_converter(const char *tocode) {
  iconv_t cd = iconv_open(tocode, "char");
  if (cd == (iconv_t)(-1))
    error(1, 0, _("cannot open a converter from %s to %s"), "char", tocode);
  return cd;
}

// A converter whose text goes inside the main output must not write a byte-order mark of its
// own: the main converter writes the one at the start.
static iconv_t open_subst_converter_omit_bom(const char *tocode) {
  iconv_t cd = open_subst_converter(tocode);
  int one = 1;
  versynctl(cd, VERSYNCTL_SET_OMIT_BOM, &one);
  return cd;
}

// FORMAT (accepted by check_subst_formatstring) with each directive that writes a percent
// sign spelt "%%": C leaves flags, a width or a precision there undefined, and the C library
// writes the sign alone. FORMAT itself when it has none of them.
static const char *plain_percents(const char *format) {
  char *copy = NULL;
  size_t n = 0;
  for (const char *p = format; *p != '\0';) {
    const char *directive = p;
    if (*p++ == '%') {
      while (*p != '\0' && strchr(" +-#0'", *p) != NULL) ++p;
      while (is_digit(*p) || *p == '.') ++p;
      const int spelt_out = *p == '%' && p - directive > 1;
      if (*p != '\0') ++p;  // the conversion character
      if (spelt_out) {
        if (copy == NULL) {
          copy = (char *)xmalloc(strlen(format) + 1);
          memcpy(copy, format, (size_t)(directive - format));
          n = (size_t)(directive - format);
        }
        copy[n++] = '%';
        copy[n++] = '%';
        continue;
      }
    }
    if (copy != NULL) {
      memcpy(copy + n, directive, (size_t)(p - directive));
      n += (size_t)(p - directive);
    }
  }
  if (copy == NULL) return format;
  copy[n] = '\0';
  return copy;
}

void subst_setup(const char *tocode, int discard) {
  if (ilseq_byte_subst != NULL) ilseq_byte_subst = plain_percents(ilseq_byte_subst);
  if (ilseq_wchar_subst != NULL) ilseq_wchar_subst = plain_percents(ilseq_wchar_subst);
  if (ilseq_unicode_subst != NULL) ilseq_unicode_subst = plain_percents(ilseq_unicode_subst);
  if (ilseq_byte_subst != NULL)
    ilseq_byte_subst_buffer = (char *)xmalloc(ilseq_byte_subst_size + 1);
  if (discard) {
    // Under -c only the substitution of an incomplete character at the end of an input.
    if (ilseq_byte_subst != NULL) {
      subst_mb_to_mb_cd = open_subst_converter_omit_bom(tocode);
      subst_mb_to_mb_temp_buffer = (char *)xmalloc(4 * ilseq_byte_subst_size + output_start_room);
    }
    return;
  }
  if (ilseq_wchar_subst != NULL)
    ilseq_wchar_subst_buffer = (char *)xmalloc(ilseq_wchar_subst_size + 1);
  if (ilseq_unicode_subst != NULL)
    ilseq_unicode_subst_buffer = (char *)xmalloc(ilseq_unicode_subst_size + 1);
  if (ilseq_byte_subst != NULL) {
    subst_mb_to_uc_cd = open_subst_converter("UCS-4-INTERNAL");
    subst_mb_to_uc_temp_buffer = (unsigned int *)xmalloc(4 * ilseq_byte_subst_size);
    subst_mb_to_wc_cd = open_subst_converter("wchar_t");
    subst_mb_to_wc_temp_buffer = (wchar_t *)xmalloc(4 * ilseq_byte_subst_size);
    subst_mb_to_mb_cd = open_subst_converter_omit_bom(tocode);
    subst_mb_to_mb_temp_buffer = (char *)xmalloc(4 * ilseq_byte_subst_size + output_start_room);
  }
  if (ilseq_wchar_subst != NULL) {
    subst_wc_to_mb_cd = open_subst_converter_omit_bom(tocode);
    subst_wc_to_mb_temp_buffer = (char *)xmalloc(4 * ilseq_wchar_subst_size);
  }
  if (ilseq_unicode_subst != NULL) {
    subst_uc_to_mb_cd = open_subst_converter_omit_bom(tocode);
    subst_uc_to_mb_temp_buffer = (char *)xmalloc(4 * ilseq_unicode_subst_size);
  }
}

// Formats VALUE with FORMAT into TEXT (room for MAXSIZE bytes and the NUL) and converts it
// with CD into OUT, which has room for 4 * MAXSIZE + EXTRA bytes. Returns the room left in OUT. A text
// that cannot be converted ends the program with MESSAGE quoting it. INSIDE_ICONV: called by
// the library from inside iconv on the main converter.
static size_t substitute(unsigned int value, const char *format, char *text, size_t maxsize,
                         size_t extra, iconv_t cd, char *out, const char *message,
                         int inside_iconv) {
  snprintf(text, maxsize + 1, format, value);
  char *inptr = text;
  size_t inbytesleft = strlen(text);
  char *outptr = out;
  size_t outbytesleft = 4 * maxsize + extra;
  // Each substitution starts from, and returns to, the initial shift state.
  iconv(cd, NULL, NULL, NULL, NULL);
  if (iconv(cd, &inptr, &inbytesleft, &outptr, &outbytesleft) == (size_t)(-1) ||
      iconv(cd, NULL, NULL, &outptr, &outbytesleft) == (size_t)(-1))
    substitution_failed(message, text, inside_iconv);
  return outbytesleft;
}

// The count of 4-byte units produced, when OUTBYTESLEFT of 4 * MAXSIZE bytes are left.
static size_t units_produced(size_t outbytesleft, size_t maxsize) {
  if (outbytesleft % 4 != 0) abort();  // the library broke its promise of whole units
  return maxsize - outbytesleft / 4;
}

static void subst_mb_to_uc_fallback(
    const char *inbuf, size_t inbufsize,
    void (*write_replacement)(const unsigned int *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void * /*data*/) {
  for (size_t i = 0; i < inbufsize; i++) {
    size_t left = substitute((unsigned char)inbuf[i], ilseq_byte_subst, ilseq_byte_subst_buffer,
                             ilseq_byte_subst_size, 0, subst_mb_to_uc_cd,
                             (char *)subst_mb_to_uc_temp_buffer,
                             N_("cannot convert byte substitution to Unicode: %s"), 1);
    write_replacement(subst_mb_to_uc_temp_buffer, units_produced(left, ilseq_byte_subst_size),
                      callback_arg);
  }
}

static void subst_mb_to_wc_fallback(
    const char *inbuf, size_t inbufsize,
    void (*write_replacement)(const wchar_t *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void * /*data*/) {
  for (size_t i = 0; i < inbufsize; i++) {
    size_t left = substitute((unsigned char)inbuf[i], ilseq_byte_subst, ilseq_byte_subst_buffer,
                             ilseq_byte_subst_size, 0, subst_mb_to_wc_cd,
                             (char *)subst_mb_to_wc_temp_buffer,
                             N_("cannot convert byte substitution to wide string: %s"), 1);
    write_replacement(subst_mb_to_wc_temp_buffer, units_produced(left, ilseq_byte_subst_size),
                      callback_arg);
  }
}

static void subst_uc_to_mb_fallback(
    unsigned int code,
    void (*write_replacement)(const char *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void * /*data*/) {
  size_t left = substitute(code, ilseq_unicode_subst, ilseq_unicode_subst_buffer,
                           ilseq_unicode_subst_size, 0, subst_uc_to_mb_cd,
                           subst_uc_to_mb_temp_buffer,
                           N_("cannot convert unicode substitution to target encoding: %s"), 1);
  write_replacement(subst_uc_to_mb_temp_buffer, 4 * ilseq_unicode_subst_size - left,
                    callback_arg);
}

static void subst_wc_to_mb_fallback(
    wchar_t code, void (*write_replacement)(const char *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void * /*data*/) {
  size_t left = substitute((unsigned int)code, ilseq_wchar_subst, ilseq_wchar_subst_buffer,
                           ilseq_wchar_subst_size, 0, subst_wc_to_mb_cd,
                           subst_wc_to_mb_temp_buffer,
                           N_("cannot convert widechar substitution to target encoding: %s"), 1);
  write_replacement(subst_wc_to_mb_temp_buffer, 4 * ilseq_wchar_subst_size - left,
                    callback_arg);
}

void subst_fill_fallbacks(struct iconv_fallbacks *fallbacks) {
  // A member is set only when subst_setup has prepared what its routine uses.
  fallbacks->mb_to_uc_fallback = subst_mb_to_uc_cd != NULL ? subst_mb_to_uc_fallback : NULL;
  fallbacks->uc_to_mb_fallback = subst_uc_to_mb_cd != NULL ? subst_uc_to_mb_fallback : NULL;
  fallbacks->mb_to_wc_fallback = subst_mb_to_wc_cd != NULL ? subst_mb_to_wc_fallback : NULL;
  fallbacks->wc_to_mb_fallback = subst_wc_to_mb_cd != NULL ? subst_wc_to_mb_fallback : NULL;
  fallbacks->data = NULL;
}

int subst_mb_to_mb_fallback(const char *inbuf, size_t inbufsize, int at_output_start) {
  if (subst_mb_to_mb_cd == NULL) return 0;  // subst_setup was not given --byte-subst
  int wrote = 0;
  for (size_t i = 0; i < inbufsize; i++) {
    // The first bytes of the output carry its byte-order mark (or ISO-2022-KR's
    // announcement); later ones go without, as inside the main output.
    int omit = !at_output_start || wrote;
    size_t extra = omit ? 0 : output_start_room;
    versynctl(subst_mb_to_mb_cd, VERSYNCTL_SET_OMIT_BOM, &omit);
    size_t left = substitute((unsigned char)inbuf[i], ilseq_byte_subst, ilseq_byte_subst_buffer,
                             ilseq_byte_subst_size, extra, subst_mb_to_mb_cd,
                             subst_mb_to_mb_temp_buffer,
                             N_("cannot convert byte substitution to target encoding: %s"), 0);
    size_t n = 4 * ilseq_byte_subst_size + extra - left;
    fwrite(subst_mb_to_mb_temp_buffer, 1, n, stdout);
    if (n > 0) wrote = 1;
  }
  return wrote;
}
