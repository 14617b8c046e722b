/* SPDX-License-Identifier: MIT */
/* versyn: conversion of text between character encodings.
   The standard conversion interface, plus a control call for hooks, fallbacks and discarding.

   Installed as <prefix>/include/versyn/iconv.h, away from the C library's <iconv.h>: a
   program includes it as <versyn/iconv.h>, with the prefix's include folder on its path
   ("pkg-config --cflags versyn", or linking the CMake target versyn::versyn). It compiles
   as C (C99 and later) and as C++.

   Threads: the library keeps no mutable state shared between descriptors. Each descriptor
   may be used by one thread at a time (any thread, one after another); different descriptors
   may convert on different threads at once, while others open, close, list or canonicalise
   names. Hooks and fallbacks run on the thread that called iconv, inside that call. */
#ifndef VERSYN_ICONV_H
#define VERSYN_ICONV_H

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library is built with hidden symbols; what this header declares is its interface. */
#if defined(__GNUC__) && __GNUC__ >= 4
#pragma GCC visibility push(default)
#endif

/* The library's version: major * 256 + minor. */
#define _VERSYN_VERSION 0x0100
extern int _versyn_version;

/* An open conversion; (iconv_t)(-1) marks failure. */
typedef void *iconv_t;

/* The C library has functions with the three standard names, and other converter libraries
   have iconv_canonicalize as well. Ours have symbols of their own, so a program that includes
   this header binds to ours, and nobody else's calls change in a process that loads both. */
#define iconv_open versyn_iconv_open
#define iconv versyn_iconv
#define iconv_close versyn_iconv_close
#define iconv_canonicalize versyn_canonicalize

/* Opens a conversion from FROMCODE to TOCODE; names are matched without regard to letter
   case (iconv_canonicalize, versynlist). A target name may end in "//TRANSLIT" (a character
   the target lacks is approximated when it can be: "EUR" for the euro sign) and/or "//IGNORE"
   (what cannot be converted is skipped, as with VERSYNCTL_SET_DISCARD_ILSEQ), in any order
   and letter case; suffixes on the source name are ignored. "char" and "" mean the encoding
   of the locale's LC_CTYPE at the time of the call, "wchar_t" wide characters (4-byte units
   in machine byte order). On failure returns (iconv_t)(-1) with errno EINVAL (a name denotes
   no supported encoding) or ENOMEM. The descriptor starts in the initial state with no
   hooks, no fallbacks and discarding off (on with "//IGNORE"). */
extern iconv_t iconv_open(const char *tocode, const char *fromcode);

/* Converts from *INBUF (*INBYTESLEFT bytes) into *OUTBUF (*OUTBYTESLEFT bytes), advancing both
   pointers and decreasing both counts by what was consumed and produced, also on failure:
   everything before the stop is converted and written, and only whole characters are ever
   consumed or written. Returns the number of irreversible conversions in this call
   (characters approximated, replaced by a fallback or skipped), or (size_t)(-1) with errno:
     EILSEQ  input that cannot be converted (invalid bytes, or a character the target lacks,
             with no transliteration, fallback or discarding to take it): *inbuf is at its
             first byte; the output holds everything before it;
     EINVAL  the input ends inside a character or shift sequence: *inbuf is at its first
             byte; call again with those bytes and the ones that follow them;
     E2BIG   the output is full: *inbuf is just past the last character written whole (a
             shift or escape sequence before the next character may be consumed already);
             call again with more room;
     ENOMEM  memory for a transliteration or a fallback's replacement could not be had:
             *inbuf is at the character; memory refused anywhere else leaves the output with
             what was converted, and the descriptor is to be reset before it is used again;
     EBADF   CD is null or (iconv_t)(-1).
   An INBUF that is not null with a null INBYTESLEFT fails with EINVAL. A null OUTBUF (or
   *OUTBUF or OUTBYTESLEFT) is output with no room.
   INBUF null (or *INBUF null) with OUTBUF non-null writes what returns the output to its
   initial shift state (ISO-2022-JP: ESC ( B), or fails with E2BIG writing nothing when that
   does not fit; the input side keeps its state. All of INBUF and OUTBUF null resets both
   sides to the initial state, writing nothing (a byte-order mark is due again); hooks,
   fallbacks and settings stay. */
extern size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);

/* Output room. A call writes a character whole, together with the escape or shift sequence
   that selects its character set, and a //TRANSLIT approximation or a fallback's replacement
   whole as well. Offered less room than that, it fails with E2BIG having written nothing, and
   so does every later call that offers no more: a caller must offer at least the following
   for each call to make progress (consume input or write output):
     4 bytes  every encoding not named below (UTF-8, GB18030, EUC-TW and the like);
     5        ISO-2022-JP; SCSU; IBM-1390 and IBM-1399 (a character held back for a combining
              mark that might follow, then the next one);
     6        ISO-2022-JP-1, -2, -3 and -2004 (an escape sequence and a character; for -3
              and -2004, also a held-back character), JIS7, JIS8, UTF-7, IMAP-MAILBOX-NAME,
              CESU-8, LMBCS-1, X11-COMPOUND-TEXT, and UTF-16 at the start (the byte-order
              mark first);
     7        ISO-2022-KR at the start (its header, SO and a character), UTF-8-SIG at the
              start (its signature first);
     8        ISO-2022-CN and ISO-2022-CN-EXT (a designation, a single shift and a character),
              UTF-32 and UCS-4 at the start (the byte-order mark first);
   with //TRANSLIT, the longest approximation, written whole with the sequences before it
   (with ICU 72: 15 bytes in ASCII, "zhu shi hui she" for U+337F; 19 in ISO-2022-KR at the
   start); with a fallback, its longest replacement and the sequences before it. 32 bytes are
   enough for any conversion without a fallback. The closing call (INBUF null) needs at most
   9 bytes (ISO-2022-JP-3 and -2004: a held-back character with its escape sequence, then
   ESC ( B). */

/* Releases the conversion. Returns 0, or -1 with errno EBADF for null or (iconv_t)(-1). */
extern int iconv_close(iconv_t cd);

/* Hooks (VERSYNCTL_SET_HOOKS): called inside iconv once for each character consumed, in input
   order, with its Unicode value (UC) or wide character (WC): characters converted,
   approximated, replaced by a fallback or skipped; invalid bytes are no characters and are
   not seen. A hook must not call iconv on the descriptor that called it. */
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

/* Fallbacks (VERSYNCTL_SET_FALLBACKS): instead of failing with EILSEQ, the library hands the
   unconvertible input to a fallback; whatever it passes to WRITE_REPLACEMENT (with the
   CALLBACK_ARG it was given), in any number of calls, none or a count of 0 included,
   replaces it. For invalid bytes (mb_to_uc, mb_to_wc) the replacement is characters, encoded
   like the converted text; for a character the target lacks (uc_to_mb, wc_to_mb) it is bytes
   of the target encoding, written as they are after the output returns to its initial shift
   state. The replacement goes out whole or not at all: when it does not fit, iconv fails with
   E2BIG, and when its characters cannot be encoded, with EILSEQ, both with *inbuf at the
   unconvertible input (after E2BIG, the next call asks the fallback again). A fallback comes
   after "//TRANSLIT" and before discarding.
   When a fallback is called, the caller's *outbuf and *outbytesleft already account for the
   output that the current iconv call has written so far. A fallback may call iconv on other
   descriptors, not on the one that called it. */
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

/* Control requests of versynctl, with the type of their ARGUMENT. The records are copied: they
   need not outlive the call, only what their `data` points to must. */
#define VERSYNCTL_SET_DISCARD_ILSEQ 4 /* int *: 1 skips unconvertible input from now on, 0 not */
#define VERSYNCTL_SET_HOOKS 5         /* const struct iconv_hooks *, copied; null removes */
#define VERSYNCTL_SET_FALLBACKS 6     /* const struct iconv_fallbacks *, copied; null removes */
#define VERSYNCTL_SET_OMIT_BOM 7      /* int *: 1 writes no byte-order mark, for text that goes
                                         inside a larger stream; kept across resets */
#define VERSYNCTL_SET_RUN_HOOKS 8     /* const struct iconv_run_hooks *, copied; null removes.
                                         Independent of VERSYNCTL_SET_HOOKS: with both, each
                                         run goes first to the per-character hooks */

/* Returns 0, or -1 with errno EINVAL for an unknown request or a null int *, EBADF for a
   null or (iconv_t)(-1) CD. */
extern int versynctl(iconv_t cd, int request, void *argument);

/* Calls DO_ONE once per supported encoding with its NAMESCOUNT names (owned by the library),
   canonical name first, while DO_ONE returns 0. */
extern void versynlist(int (*do_one)(unsigned int namescount, const char *const *names,
                                     void *data),
                       void *data);

/* The canonical name of the encoding NAME denotes (owned by the library), or NAME itself when
   it denotes none. */
extern const char *iconv_canonicalize(const char *name);

#if defined(__GNUC__) && __GNUC__ >= 4
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* VERSYN_ICONV_H */
