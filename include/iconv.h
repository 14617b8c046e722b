// SPDX-License-Identifier: MIT
/* versyn: conversion of text between character encodings.
   The standard conversion interface, plus a control call for hooks, fallbacks and discarding. */
#ifndef VERSYN_ICONV_H
#define VERSYN_ICONV_H

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version: major * 256 + minor. */
#define _VERSYN_VERSION 0x0100
extern int _versyn_version;

/* An open conversion; (iconv_t)(-1) marks failure. */
typedef void *iconv_t;

/* The C library has functions with the three standard names. Ours have symbols of their own,
   so a program that includes this header binds to ours, and nobody else's calls change. */
#define iconv_open versyn_iconv_open
#define iconv versyn_iconv
#define iconv_close versyn_iconv_close

/* Opens a conversion from FROMCODE to TOCODE. A target name may end in "//TRANSLIT" and/or
   "//IGNORE" (any letter case). "char" and "" mean the locale's encoding, "wchar_t" wide
   characters. On failure returns (iconv_t)(-1) with errno EINVAL (unsupported) or ENOMEM. */
extern iconv_t iconv_open(const char *tocode, const char *fromcode);

/* Converts from *INBUF (*INBYTESLEFT bytes) into *OUTBUF (*OUTBYTESLEFT bytes), advancing both
   pointers and decreasing both counts by what was consumed and produced, also on failure.
   Returns the number of irreversible conversions, or (size_t)(-1) with errno:
     EILSEQ  *inbuf is at the first byte of input that cannot be converted;
     EINVAL  the input ends inside a character or shift sequence, *inbuf at its first byte;
     E2BIG   the output is full, *inbuf just past the last character written whole.
   INBUF null (or *INBUF null) with OUTBUF non-null writes what returns the converter to its
   initial state; all null resets the state. */
extern size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);

/* Releases the conversion. Returns 0. */
extern int iconv_close(iconv_t cd);

/* Called once for each character consumed, in input order, inside iconv. */
typedef void (*iconv_unicode_char_hook)(unsigned int uc, void *data);
typedef void (*iconv_wide_char_hook)(wchar_t wc, void *data);

struct iconv_hooks {
  iconv_unicode_char_hook uc_hook;
  iconv_wide_char_hook wc_hook; /* as well, after uc_hook, when one side is "wchar_t" */
  void *data;                   /* handed back to the hooks */
};

/* The same characters as uc_hook's, in the same order, a run at a time: UCS[0, N) are the
   characters that one step of the conversion consumed (a single one for input that was
   replaced or discarded). The array is the library's and valid only during the call. */
typedef void (*iconv_unicode_run_hook)(const unsigned int *ucs, size_t n, void *data);

struct iconv_run_hooks {
  iconv_unicode_run_hook uc_run_hook;
  void *data; /* handed back to the hook */
};

/* Fallbacks: instead of failing with EILSEQ, the library hands the unconvertible input to a
   fallback; whatever it passes to WRITE_REPLACEMENT, in any number of calls, replaces it.
   When a fallback is called, the caller's *outbuf and *outbytesleft already account for the
   output that the current iconv call has written so far. */
typedef void (*iconv_unicode_mb_to_uc_fallback)(
    const char *inbuf, size_t inbufsize,
    void (*write_replacement)(const unsigned int *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void *data);
typedef void (*iconv_unicode_uc_to_mb_fallback)(
    unsigned int code,
    void (*write_replacement)(const char *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void *data);
typedef void (*iconv_wchar_mb_to_wc_fallback)(
    const char *inbuf, size_t inbufsize,
    void (*write_replacement)(const wchar_t *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void *data);
typedef void (*iconv_wchar_wc_to_mb_fallback)(
    wchar_t code,
    void (*write_replacement)(const char *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void *data);

struct iconv_fallbacks {
  iconv_unicode_mb_to_uc_fallback mb_to_uc_fallback; /* invalid input bytes */
  iconv_unicode_uc_to_mb_fallback uc_to_mb_fallback; /* a character the target lacks */
  iconv_wchar_mb_to_wc_fallback mb_to_wc_fallback;   /* the same, when the target is "wchar_t" */
  iconv_wchar_wc_to_mb_fallback wc_to_mb_fallback;   /* the same, when the source is "wchar_t" */
  void *data;                                        /* handed back to the fallbacks */
};

/* Control requests of versynctl. */
#define VERSYNCTL_SET_DISCARD_ILSEQ 4 /* int *: 1 skips unconvertible input from now on, 0 not */
#define VERSYNCTL_SET_HOOKS 5         /* const struct iconv_hooks *, copied; null removes */
#define VERSYNCTL_SET_FALLBACKS 6     /* const struct iconv_fallbacks *, copied; null removes */
#define VERSYNCTL_SET_OMIT_BOM 7      /* int *: 1 writes no byte-order mark, for text that goes
                                         inside a larger stream; kept across resets */
#define VERSYNCTL_SET_RUN_HOOKS 8     /* const struct iconv_run_hooks *, copied; null removes.
                                         Independent of VERSYNCTL_SET_HOOKS: with both, each
                                         run goes first to the per-character hooks */

/* Returns 0, or -1 with errno EINVAL for an unknown request. */
extern int versynctl(iconv_t cd, int request, void *argument);

/* Calls DO_ONE once per supported encoding with its names, canonical name first, while DO_ONE
   returns 0. */
extern void versynlist(int (*do_one)(unsigned int namescount, const char *const *names,
                                     void *data),
                       void *data);

/* The canonical name of the encoding NAME denotes (owned by the library), or NAME itself when
   it denotes none. */
extern const char *iconv_canonicalize(const char *name);

#ifdef __cplusplus
}
#endif

#endif /* VERSYN_ICONV_H */
