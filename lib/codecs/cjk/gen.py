#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Generates tables.cc: the CJK character sets and the double-byte code pages built on them.

Data source: Python's codecs module, and ICU's converters (through libicuuc) for the vendor
tables this library used before it had its own. Each national character set gets ONE mapping,
used by every encoding of its family:
  JIS X 0208   the characters cp932 gives for the codes that shift_jis or euc_jp decode;
  JIS X 0212   as euc_jp decodes 8F xx xx; a code whose character is ASCII or JIS X 0208
               is read-only (it decodes; the character encodes to its other code);
  KS X 1001    the characters cp949 gives for A1-FE x A1-FE;
  GB 2312      the codes of gb2312 with the characters gbk gives for them;
  Big5         the codes of big5 with the characters cp950 gives for them (big5's where
               cp950 has none).
GB18030 has GBK's two-byte codes (all of them in one table, so that its code page is made
from it in one pass) and four-byte codes in ranges, from Python's gb18030 with the two codes
that ICU's converter reads otherwise.
Where another vendor's table (Python's or ICU's) gives a different character for a code of the
shared set, that character encodes to the code one way, unless it is the family's character
for some code. The vendor code pages keep their own further codes (extras); an extra whose
character the encoding already writes otherwise is read-only, as the vendor's encoder decides.

Apple's Mac OS Japanese, Korean and Chinese tables come from Unicode's copies of Apple's files
in data/, each a code page of its own (Apple's mapping, not the family's): the codes of one
character; a code that Apple maps to a character and transcoding hints (U+F860-U+F87F) reads as
that character, one way when another code writes it; codes of several characters are left out.

KPS 9566 (North Korean) comes from Unicode's mapping file of its 2003 edition in data/: its
94x94 set, and the further codes of that edition (leads from 0x81, trails from 0x41) as its
extras.

Run from this folder: python3 gen.py > tables.cc
"""
import ctypes
import os
import sys

# --- ICU, for the vendor tables used before -------------------------------------------------


class Icu:
    def __init__(self):
        self.lib = None
        for name in ("libicuuc.so.72", "libicuuc.so"):
            try:
                self.lib = ctypes.CDLL(name)
                break
            except OSError:
                pass
        if self.lib is None:
            sys.exit("gen.py: libicuuc is needed")
        self.suffix = self._suffix()
        f = self._fn
        self.open = f("ucnv_open", ctypes.c_void_p, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)])
        self.to_uchars = f("ucnv_toUChars", ctypes.c_int32,
                           [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p,
                            ctypes.c_int32, ctypes.POINTER(ctypes.c_int)])
        self.set_fallback = f("ucnv_setFallback", None, [ctypes.c_void_p, ctypes.c_byte])
        self.set_cb = f("ucnv_setToUCallBack", None,
                        [ctypes.c_void_p] * 5 + [ctypes.POINTER(ctypes.c_int)])
        self.reset = f("ucnv_reset", None, [ctypes.c_void_p])
        self.stop = ctypes.cast(getattr(self.lib, "UCNV_TO_U_CALLBACK_STOP" + self.suffix),
                                ctypes.c_void_p)
        self.cache = {}

    def _suffix(self):
        for v in range(80, 60, -1):
            if hasattr(self.lib, f"ucnv_open_{v}"):
                return f"_{v}"
        return ""

    def _fn(self, name, res, args):
        fn = getattr(self.lib, name + self.suffix)
        fn.restype = res
        fn.argtypes = args
        return fn

    def converter(self, name):
        if name not in self.cache:
            err = ctypes.c_int(0)
            cnv = self.open(name.encode(), ctypes.byref(err))
            if err.value > 0:
                sys.exit(f"gen.py: ICU has no {name}")
            self.set_fallback(cnv, 0)
            self.set_cb(cnv, self.stop, None, None, None, ctypes.byref(err))
            self.cache[name] = cnv
        return self.cache[name]

    def decode(self, name, b):
        """The one character B decodes to with converter NAME, else None."""
        cnv = self.converter(name)
        self.reset(cnv)
        buf = (ctypes.c_uint16 * 16)()
        err = ctypes.c_int(0)
        n = self.to_uchars(cnv, buf, 16, b, len(b), ctypes.byref(err))
        if err.value > 0 or n <= 0:
            return None
        s = bytes(buf)[:2 * n].decode("utf-16-le", "surrogatepass")
        return ord(s) if len(s) == 1 else None


ICU = Icu()


def py(b, codec):
    """The one character B decodes to with Python's CODEC, else None."""
    try:
        s = b.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(s) if len(s) == 1 else None


def py_encodes(c, codec):
    try:
        return chr(c).encode(codec)
    except UnicodeEncodeError:
        return None


def codes94():
    for b1 in range(0x21, 0x7F):
        for b2 in range(0x21, 0x7F):
            yield b1 << 8 | b2


def euc(code):
    return bytes([code >> 8 | 0x80, code & 0xFF | 0x80])


def sjis(code):
    b1, b2 = code >> 8, code & 0xFF
    s1 = ((b1 - 0x21) >> 1) + 0x81
    if s1 > 0x9F:
        s1 += 0x40
    if b1 & 1:
        s2 = b2 + 0x1F + (1 if b2 + 0x1F >= 0x7F else 0)
    else:
        s2 = b2 + 0x7E
    return bytes([s1, s2])


def two_byte_codes(leads, trails):
    for b1 in leads:
        for b2 in trails:
            yield bytes([b1, b2])


def vendor_characters(codes, family, readers, report):
    """One-way alternates: for each shared CODE, each character a vendor's READER gives (or
    its encoder writes to that code) when it is not the family's. FAMILY maps code -> char."""
    family_chars = set(family.values())
    alt = {}
    for reader_name, reader in readers:
        for code in codes:
            v = reader(code)
            if v is None or v == family[code] or v in family_chars:
                continue
            if v in alt and alt[v] != code:
                report(f"{reader_name}: U+{v:04X} already one way to {alt[v]:04X}, not {code:04X}")
                continue
            alt[v] = code
    return alt


def encoder_alternates(codec, code_of_bytes, family, alt):
    """Characters Python's CODEC writes to a shared code one way (its encode-only mappings)."""
    family_chars = set(family.values())
    for c in list(range(0x80, 0xD800)) + list(range(0xE000, 0x10000)):
        b = py_encodes(c, codec)
        if b is None:
            continue
        code = code_of_bytes(b)
        if code is None or code not in family or family[code] == c or c in family_chars:
            continue
        alt.setdefault(c, code)


notes = []


def note(s):
    notes.append(s)
    print("gen.py: " + s, file=sys.stderr)


# --- Japanese -------------------------------------------------------------------------------

def iso2022(prefix, code, suffix=b"\x1b(B"):
    return prefix + bytes([code >> 8, code & 0xFF]) + suffix


JIS0208 = {}
for code in codes94():
    e, s = py(euc(code), "euc_jp"), py(sjis(code), "shift_jis")
    if e is None and s is None:
        continue
    m = py(sjis(code), "cp932")
    if m is None:
        note(f"JIS X 0208 {code:04X}: cp932 has none, taking euc_jp's")
        m = e if e is not None else s
    JIS0208[code] = m

JIS0212 = {}
for code in codes94():
    c = py(b"\x8f" + euc(code), "euc_jp")
    if c is not None:
        JIS0212[code] = c
KANA = {b: 0xFF61 + b - 0xA1 for b in range(0xA1, 0xE0)}
for b, c in KANA.items():
    assert py(bytes([b]), "shift_jis") == c and py(bytes([0x8E, b]), "euc_jp") == c
# A JIS X 0212 character that ASCII or JIS X 0208 writes: read-only there.
JIS0212_RO = sorted(k for k, c in JIS0212.items()
                    if c < 0x80 or c in set(JIS0208.values()) or c in KANA.values())

JIS0208_ALT = vendor_characters(sorted(JIS0208), JIS0208, [
    ("shift_jis", lambda k: py(sjis(k), "shift_jis")),
    ("euc_jp", lambda k: py(euc(k), "euc_jp")),
    ("iso2022_jp", lambda k: py(iso2022(b"\x1b$B", k), "iso2022_jp")),
    ("ibm-954", lambda k: ICU.decode("ibm-954_P101-2007", euc(k))),
    ("ibm-943", lambda k: ICU.decode("ibm-943_P15A-2003", sjis(k))),
    ("ICU ISO-2022-JP", lambda k: ICU.decode("ISO_2022,locale=ja,version=2",
                                             iso2022(b"\x1b$B", k))),
], note)
for codec, form in (("shift_jis", "sjis"), ("euc_jp", "euc")):
    back = {(sjis(k) if form == "sjis" else euc(k)): k for k in JIS0208}
    encoder_alternates(codec, back.get, JIS0208, JIS0208_ALT)
JIS0212_SHARED = {k: c for k, c in JIS0212.items() if k not in JIS0212_RO}
JIS0212_ALT = vendor_characters(sorted(JIS0212_SHARED), JIS0212_SHARED, [
    ("ibm-954", lambda k: ICU.decode("ibm-954_P101-2007", b"\x8f" + euc(k))),
    ("ICU ISO-2022-JP-1", lambda k: ICU.decode("ISO_2022,locale=ja,version=1",
                                               iso2022(b"\x1b$(D", k))),
], note)
for c in list(JIS0212_ALT):
    if c < 0x80 or c in set(JIS0208.values()) or c in JIS0208_ALT:
        del JIS0212_ALT[c]
# Single bytes: what a vendor writes one way to an ASCII byte (U+00A5 to 0x5C, U+203E to 0x7E).
# Only Shift_JIS and CP932 write them so: their readers show 0x5C and 0x7E as ¥ and ‾.
ASCII = {b: b for b in range(0x80)}
JAPANESE_ASCII_ALT = {}
for codec in ("shift_jis", "euc_jp"):
    encoder_alternates(codec, lambda b: b[0] if len(b) == 1 and b[0] < 0x80 else None, ASCII,
                       JAPANESE_ASCII_ALT)

# JIS X 0213 (2004), as Python's euc_jis_2004 and shift_jis_2004 read it. Its plane 1 holds
# every JIS X 0208 code, which keep the family's characters; its own codes are the rest of
# plane 1 and the 26 rows of plane 2 (EUC 8F xx xx, Shift_JIS leads F0-FC), some of them for
# a letter and a combining mark together. EUC's 8F reads JIS X 0212 in the rows plane 2
# leaves free, as Python's codec does.
JIS0213_P2_ROWS = [1, 8, 3, 4, 5, 12, 13, 14, 15] + list(range(78, 95))  # two to a lead


def py_text(b, codec):
    try:
        return b.decode(codec)
    except UnicodeDecodeError:
        return None


def sjis_plane2(code):
    i = JIS0213_P2_ROWS.index((code >> 8) - 0x20)
    t = code & 0xFF
    return bytes([0xF0 + i // 2, t + 0x1F + (t >= 0x60) if i % 2 == 0 else t + 0x7E])


JIS0213_1, JIS0213_2, JIS0213_TWO = {}, {}, []
for code in codes94():
    s = py_text(euc(code), "euc_jis_2004")
    t = py_text(sjis(code), "shift_jis_2004")
    if t != s:
        # shift_jis_2004 reads 0x5C and 0x7E as U+00A5 and U+203E, and these two codes as
        # the ASCII characters; the family reads ASCII as ASCII, and the codes as EUC does.
        assert t in ("\\", "~"), hex(code)
        note(f"JIS X 0213 {code:04X}: shift_jis_2004 reads it as ASCII {t!r}, euc_jis_2004 "
             f"as U+{ord(s):04X}")
    if s is None:
        if code in JIS0208:
            note(f"JIS X 0213 {code:04X}: euc_jis_2004 has none, JIS X 0208 has it")
        continue
    if code in JIS0208:
        continue
    if len(s) == 2:
        JIS0213_TWO.append((code, ord(s[0]), ord(s[1])))
        assert s.encode("euc_jis_2004") == euc(code)
    else:
        JIS0213_1[code] = ord(s)
for code in codes94():
    if (code >> 8) - 0x20 not in JIS0213_P2_ROWS:
        continue
    s = py_text(b"\x8f" + euc(code), "euc_jis_2004")
    if s is not None:
        assert len(s) == 1 and py_text(sjis_plane2(code), "shift_jis_2004") == s, hex(code)
        JIS0213_2[code] = ord(s)
    elif code in JIS0212:
        note(f"JIS X 0213 plane 2 row {(code >> 8) - 0x20}: 8F {code:04X} is JIS X 0212's")
# The JIS X 0208 codes that JIS X 0213 reads otherwise than the family (CP932): its members
# read them as JIS X 0213 does, since JIS X 0213 has codes of its own for Microsoft's
# characters of some of them (U+FF5E, U+2225, U+FF0D).
JIS0213_208 = {}
for code in JIS0208:
    s = py_text(euc(code), "euc_jis_2004")
    if s is not None and len(s) == 1 and ord(s) != JIS0208[code]:
        JIS0213_208[code] = ord(s)
        assert py_text(iso2022(b"\x1b$B", code), "iso2022_jp_2004") == s, hex(code)
JIS0213_READ208 = {k: JIS0213_208.get(k, c) for k, c in JIS0208.items()}
# Plane 2 codes are kept as code | 0x8000. A code whose character ASCII, JIS X 0208 (as
# JIS X 0213 reads it), the kana or an earlier code writes is read-only.
PLANE2 = 0x8000
JIS0213_RO = []
_written = set(JIS0213_READ208.values()) | set(KANA.values()) | set(range(0x80))
for k, c in sorted(JIS0213_1.items()) + sorted((k | PLANE2, c) for k, c in JIS0213_2.items()):
    if c in _written:
        JIS0213_RO.append(k)
    _written.add(c)
for code in JIS0212:
    assert (code >> 8) - 0x20 in JIS0213_P2_ROWS or \
        py(b"\x8f" + euc(code), "euc_jis_2004") == JIS0212[code], hex(code)
# The letter of each two-character code has a code of its own, which writes it alone.
for code, c1, c2 in JIS0213_TWO:
    assert c1 in _written, hex(code)
# The plane 1 codes of the 2004 edition, which ISO-2022 designates as ESC $ ( Q: those that
# iso2022_jp_3 (the 2000 edition, ESC $ ( O) does not read and iso2022_jp_2004 reads.
JIS0213_2004 = []
for code, c in sorted(JIS0213_1.items()):
    if py(iso2022(b"\x1b$(O", code), "iso2022_jp_3") is None:
        assert py(iso2022(b"\x1b$(Q", code), "iso2022_jp_2004") == c, hex(code)
        JIS0213_2004.append(code)
# The own codes that the ISO-2022 form reads otherwise than EUC and Shift_JIS, as Python's
# iso2022_jp_2004 does (1-2-18, FULLWIDTH TILDE in EUC, is TILDE there, which has no ASCII).
JIS0213_ISO2022 = {}
for code, c in sorted(JIS0213_1.items()):
    q = py_text(iso2022(b"\x1b$(Q", code), "iso2022_jp_2004")
    if q is not None and len(q) == 1 and ord(q) != c:
        JIS0213_ISO2022[code] = ord(q)
        assert py_text(iso2022(b"\x1b$(O", code), "iso2022_jp_3") == q, hex(code)
JIS0213_OWN = {**JIS0213_1, **{k | PLANE2: c for k, c in JIS0213_2.items()}}
JIS0213_ALT = {}


def jis0213_code(b):
    if len(b) == 2 and b[0] >= 0xA1 and (b[0] << 8 | b[1]) & 0x7F7F in JIS0213_1:
        return b[0] << 8 & 0x7F00 | b[1] & 0x7F
    if len(b) == 3 and b[0] == 0x8F and (b[1] << 8 | b[2]) & 0x7F7F in JIS0213_2:
        return PLANE2 | (b[1] << 8 | b[2]) & 0x7F7F
    return None


encoder_alternates("euc_jis_2004", jis0213_code, JIS0213_OWN, JIS0213_ALT)
for c in list(JIS0213_ALT):
    if c in JIS0208_ALT or c in _written:
        del JIS0213_ALT[c]
# ¥ and ‾ have no code of their own in Unicode's reading of JIS X 0208 and JIS X 0213: the
# Japanese encodings that read 0x5C and 0x7E as ASCII write them one way to the codes that the
# standards name YEN SIGN and OVERLINE (read as their fullwidth forms), not to 0x5C and 0x7E.
JIS_YEN_OVERLINE = {0xA5: 0x216F, 0x203E: 0x2131}
for c, k in JIS_YEN_OVERLINE.items():
    assert JIS0208[k] == (0xFFE5 if c == 0xA5 else 0xFFE3) and c not in _written
# The JIS X 0213 members' one-way writes: the family's (Microsoft's) character of a JIS X 0208
# code that JIS X 0213 reads otherwise, where no code of JIS X 0213 reads as it; the family's
# other one-way characters; ¥ and ‾.
for k, c in JIS0208.items():
    if k in JIS0213_208 and c not in _written:
        JIS0213_ALT.setdefault(c, k)
for c, k in list(JIS0208_ALT.items()) + list(JIS_YEN_OVERLINE.items()):
    if c not in _written:
        JIS0213_ALT.setdefault(c, k)

# --- Korean ---------------------------------------------------------------------------------

KSC1001 = {}
for code in codes94():
    c = py(euc(code), "cp949")
    if c is not None:
        KSC1001[code] = c
KSC1001_ALT = vendor_characters(sorted(KSC1001), KSC1001, [
    ("euc_kr", lambda k: py(euc(k), "euc_kr")),
    ("iso2022_kr", lambda k: py(b"\x1b$)C\x0e" + bytes([k >> 8, k & 0xFF]) + b"\x0f",
                                "iso2022_kr")),
    ("ibm-970", lambda k: ICU.decode("ibm-970_P110_P110-2006_U2", euc(k))),
    ("ICU ISO-2022-KR", lambda k: ICU.decode("ISO_2022,locale=ko,version=1",
                                             b"\x1b$)C\x0e" + bytes([k >> 8, k & 0xFF]) + b"\x0f")),
], note)
encoder_alternates("euc_kr", lambda b: (b[0] << 8 | b[1]) & 0x7F7F
                   if len(b) == 2 and b[0] >= 0xA1 and b[1] >= 0xA1 else None,
                   KSC1001, KSC1001_ALT)

# JOHAB: Hangul syllables, symbols and hanja by the standard's arithmetic (checked here against
# Python's johab), and the other codes of the Hangul area (jamo) as the KS X 1001 code of the
# character Python's johab gives them; all take the family's characters.
JOHAB_MEDIAL = [3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29]


def johab_syllable(s):
    i, m, f = s // 588, s // 28 % 21, s % 28
    return 0x8000 | (i + 2) << 10 | JOHAB_MEDIAL[m] << 5 | (1 if f == 0 else f + 1 if f <= 16 else f + 2)


for syl in range(11172):
    code = johab_syllable(syl)
    assert py(bytes([code >> 8, code & 0xFF]), "johab") == 0xAC00 + syl, hex(syl)
KSC_OF_CHAR = {}
for k, c in sorted(KSC1001.items()):
    KSC_OF_CHAR.setdefault(c, k)
def johab_symbol(k):
    """The JOHAB code of a KS X 1001 code of the rows of symbols (21-2C) or hanja (4A-7D)."""
    c1, c2 = k >> 8, k & 0xFF
    first = (c1 & 1) if c1 <= 0x2C else not (c1 & 1)
    lead = (c1 + 0x191) >> 1 if c1 <= 0x2C else (c1 + 0x176) >> 1
    return lead << 8 | (c2 + (0x10 if c2 <= 0x6E else 0x22) if first else c2 + 0x80)


JOHAB_KSC = {}  # JOHAB code of the Hangul area -> KS X 1001 code
JOHAB_RO = []
for lead in range(0x84, 0xFA):
    for trail in range(0x31, 0xFF):
        b = bytes([lead, trail])
        c = py(b, "johab")
        if c is None or 0xAC00 <= c <= 0xD7A3:
            continue
        k = KSC_OF_CHAR.get(c)
        if k is None:
            for code in codes94():
                if py(euc(code), "euc_kr") == c:
                    k = code
                    break
        assert k is not None, (b.hex(), hex(c))
        if lead >= 0xD8:
            # Symbols and hanja: the arithmetic gives the same code.
            assert johab_symbol(k) == lead << 8 | trail, (b.hex(), hex(k))
            continue
        JOHAB_KSC[lead << 8 | trail] = k
        if py_encodes(c, "johab") != b:
            JOHAB_RO.append(lead << 8 | trail)

# --- Simplified Chinese ---------------------------------------------------------------------

GB2312 = {}
for code in codes94():
    if py(euc(code), "gb2312") is not None:
        c = py(euc(code), "gbk")
        assert c is not None, hex(code)
        GB2312[code] = c
GB2312_ALT = vendor_characters(sorted(GB2312), GB2312, [
    ("gb2312", lambda k: py(euc(k), "gb2312")),
    ("hz", lambda k: py(b"~{" + bytes([k >> 8, k & 0xFF]) + b"~}", "hz")),
    ("ibm-1383", lambda k: ICU.decode("ibm-1383_P110-1999", euc(k))),
    ("ICU HZ", lambda k: ICU.decode("HZ", b"~{" + bytes([k >> 8, k & 0xFF]) + b"~}")),
    ("ICU ISO-2022-CN", lambda k: ICU.decode("ISO_2022,locale=zh,version=0",
                                             b"\x1b$)A\x0e" + bytes([k >> 8, k & 0xFF]) + b"\x0f")),
], note)
encoder_alternates("gb2312", lambda b: (b[0] << 8 | b[1]) & 0x7F7F
                   if len(b) == 2 and b[0] >= 0xA1 and b[1] >= 0xA1 else None,
                   GB2312, GB2312_ALT)
# GB18030's two-byte codes carry GBK's characters for every GB 2312 code.
for code, c in GB2312.items():
    assert py(euc(code), "gb18030") == c, hex(code)

# --- Traditional Chinese --------------------------------------------------------------------

BIG5_LEADS = range(0xA1, 0xFA)
BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
BIG5 = {}
for b in two_byte_codes(BIG5_LEADS, BIG5_TRAILS):
    if py(b, "big5") is None:
        continue
    code = b[0] << 8 | b[1]
    c = py(b, "cp950")
    BIG5[code] = c if c is not None else py(b, "big5")
    if c is None:
        note(f"Big5 {code:04X}: cp950 has none, taking big5's")


def b2(k):
    return bytes([k >> 8, k & 0xFF])


# Two Big5 codes with one character: the one cp950 writes writes it, the other is read-only.
BIG5_RO = []
for k, c in sorted(BIG5.items()):
    w = py_encodes(c, "cp950")
    if w is not None and w != b2(k) and len(w) == 2 and BIG5.get(w[0] << 8 | w[1]) == c:
        BIG5_RO.append(k)


# Big5-HKSCS defines the ETEN rows C6A1-C7FC anew (circled numbers, kana, Cyrillic where
# big5 and cp950 have them elsewhere): those codes are its own, not shared Big5.
HKSCS_OWN = {k for k in BIG5 if py(b2(k), "big5hkscs") not in (None, BIG5[k], py(b2(k), "big5"))}
HKSCS_SHARED = {b2(k) for k in BIG5 if k not in HKSCS_OWN and py(b2(k), "big5hkscs") is not None}
BIG5_ALT = vendor_characters(sorted(BIG5), BIG5, [
    ("big5", lambda k: py(b2(k), "big5")),
    ("big5hkscs", lambda k: py(b2(k), "big5hkscs") if b2(k) in HKSCS_SHARED else None),
    ("windows-950", lambda k: ICU.decode("windows-950-2000", b2(k))),
    ("ibm-1375", lambda k: ICU.decode("ibm-1375_P100-2008", b2(k))
     if b2(k) in HKSCS_SHARED else None),
], note)
encoder_alternates("big5", lambda b: b[0] << 8 | b[1] if len(b) == 2 else None, BIG5, BIG5_ALT)
encoder_alternates("big5hkscs", lambda b: b[0] << 8 | b[1]
                   if len(b) == 2 and b in HKSCS_SHARED else None, BIG5, BIG5_ALT)

# --- Vendor code pages: their further codes -------------------------------------------------

ALL_TWO = list(two_byte_codes(range(0x81, 0xFF), range(0x40, 0xFF)))


def extras(codec, shared_bytes, writes, rank=None):
    """Codes CODEC decodes that the shared set lacks: {code: (char, read_only)}. SHARED_BYTES:
    the byte strings of the shared codes the encoding has; WRITES: characters it already
    writes. Single bytes above 0x7F count too. Of several extras with one character, the one
    of lowest RANK(code) writes it, else the one Python's encoder writes."""
    out = {}
    cands = [bytes([b]) for b in range(0x80, 0x100)] + ALL_TWO
    for b in cands:
        if b in shared_bytes:
            continue
        c = py(b, codec)
        if c is None:
            continue
        code = b[0] if len(b) == 1 else b[0] << 8 | b[1]
        out[code] = c
    by_char = {}
    for code, c in out.items():
        by_char.setdefault(c, []).append(code)
    writer = {}
    unlike_python = 0
    for c, codes in by_char.items():
        if c in writes:
            continue
        if rank:
            best = min(rank(k) for k in codes)
            codes = [k for k in codes if rank(k) == best]
        b = py_encodes(c, codec)
        python = (b[0] if len(b) == 1 else b[0] << 8 | b[1]) if b else None
        writer[c] = python if python in codes else min(codes)
        if python is not None and python != writer[c]:
            unlike_python += 1
    if unlike_python:
        note(f"{codec}: {unlike_python} characters written by another of their codes than Python's")
    out = {code: (c, writer.get(c) != code) for code, c in out.items()}
    # Each character written by at most one code.
    seen = {}
    for code, (c, ro) in sorted(out.items()):
        if not ro:
            assert c not in seen, (codec, hex(code), hex(seen.get(c, 0)))
            seen[c] = code
    return out


JIS_WRITES = set(JIS0208.values()) | set(KANA.values()) | set(range(0x80))
SJIS_SHARED = {sjis(k) for k in JIS0208}
# Microsoft's code page 932 writes a character that several rows have from NEC's row 13 first,
# then from IBM's rows FA-FC, and from NEC's selection of IBM's (ED, EE) never.
CP932_EXTRA = extras("cp932", SJIS_SHARED | {bytes([b]) for b in KANA}, JIS_WRITES,
                     lambda k: 0 if 0x8740 <= k <= 0x879F else 2 if 0xED40 <= k <= 0xEEFC else 1)
# What Shift_JIS proper (Python's shift_jis) decodes beyond JIS X 0208: nothing is expected.
SJIS_EXTRA = extras("shift_jis", SJIS_SHARED | {bytes([b]) for b in KANA}, JIS_WRITES)
assert not SJIS_EXTRA, SJIS_EXTRA
KSC_BYTES = {euc(k) for k in KSC1001}
CP949_EXTRA = extras("cp949", KSC_BYTES, set(KSC1001.values()) | set(range(0x80)))
GB_BYTES = {euc(k) for k in GB2312}
GBK_EXTRA = extras("gbk", GB_BYTES, set(GB2312.values()) | set(range(0x80)))
# Microsoft's code page 936 and the web write the euro sign as 0x80, as this library did.
if 0x80 not in GBK_EXTRA and ICU.decode("windows-936-2000", b"\x80") == 0x20AC:
    GBK_EXTRA[0x80] = (0x20AC, False)
BIG5_BYTES = {b2(k) for k in BIG5}
CP950_EXTRA = extras("cp950", BIG5_BYTES, set(BIG5.values()) | set(range(0x80)))
# Codes of big5hkscs that decode to two characters: left out here.
HKSCS_EXTRA = extras("big5hkscs", HKSCS_SHARED,
                     {BIG5[b[0] << 8 | b[1]] for b in HKSCS_SHARED} | set(range(0x80)))
# The four codes that stand for two characters (a letter and a combining mark); the one
# private-use character ICU's table gave each of them writes it one way.
HKSCS_TWO = []
HKSCS_TWO_ALT = {}
for code in (0x8862, 0x8864, 0x88A3, 0x88A5):
    pair = b2(code).decode("big5hkscs")
    assert len(pair) == 2 and code not in HKSCS_EXTRA
    assert (pair[0] + pair[1]).encode("big5hkscs") == b2(code)
    HKSCS_TWO.append((code, ord(pair[0]), ord(pair[1])))
    c = ICU.decode("ibm-1375_P100-2008", b2(code))
    assert c is not None and 0xE000 <= c <= 0xF8FF, hex(code)
    HKSCS_TWO_ALT[c] = code
BIG5_MISSING_IN_HKSCS = sorted(k for k in BIG5 if b2(k) not in HKSCS_SHARED)

# The vendor alternates a code page's extras may also have (gbk against ICU's code page 936
# and gb18030, cp950 against ICU's code page 950).
GBK_EXTRA_ALT = {}
for code, (c, ro) in GBK_EXTRA.items():
    if code < 0x100 or ro:
        continue
    for v in (py(b2(code), "gb18030"), ICU.decode("windows-936-2000", b2(code))):
        if v is not None and v != c and v not in set(GB2312.values()) and \
                all(v != e[0] for e in GBK_EXTRA.values()):
            GBK_EXTRA_ALT.setdefault(v, code)

# GB18030: one byte for ASCII, two bytes for GBK's codes (leads 81-FE, trails 40-7E and 80-FE),
# four bytes (81-FE 30-39 81-FE 30-39) for the rest of Unicode: the rest of the BMP in runs of
# consecutive characters (ranges, as the web's index-gb18030-ranges), the supplementary planes
# linear from 0x90308130. The characters are Python's gb18030's, but where ICU's converter,
# which this library used before, reads a code otherwise: ICU follows the 2005 edition, which
# gave 0xA8BC to U+1E3F and 0x8135F437 to U+E7C7 (Python: the 2000 edition, the other way
# round). Every code maps both ways; the two-byte codes are listed where GBK's decoding
# (GB 2312 and GBK's extras) reads them otherwise or not at all.
def gb18030_four(pointer):
    b4, pointer = 0x30 + pointer % 10, pointer // 10
    b3, pointer = 0x81 + pointer % 126, pointer // 126
    return bytes([0x81 + pointer // 10, 0x30 + pointer % 10, b3, b4])


def gb18030_code(b):
    c, i = py(b, "gb18030"), ICU.decode("gb18030", b)
    if c != i:
        note(f"GB18030 {b.hex().upper()}: U+{i:04X} as ICU's converter reads it (Python: "
             f"{'none' if c is None else f'U+{c:04X}'})")
    return i


GBK_DECODES = {(k | 0x8080): c for k, c in GB2312.items()}
GBK_DECODES.update({k: c for k, (c, _) in GBK_EXTRA.items() if k >= 0x100})
GB18030_TWO = {}
for b in two_byte_codes(range(0x81, 0xFF), [t for t in range(0x40, 0xFF) if t != 0x7F]):
    code, c = b[0] << 8 | b[1], gb18030_code(b)
    assert c is not None, hex(code)
    GB18030_TWO[code] = c
GB18030_EXTRA = {k: c for k, c in GB18030_TWO.items() if GBK_DECODES.get(k) != c}
GB18030_BMP_FOUR = 39420  # the BMP's characters beyond ASCII and the two-byte codes
GB18030_RANGES = []  # (pointer, character): from pointer on, consecutive characters
for p in range(GB18030_BMP_FOUR):
    c = gb18030_code(gb18030_four(p))
    assert c is not None and c < 0x10000, p
    if not GB18030_RANGES or c != GB18030_RANGES[-1][1] + p - GB18030_RANGES[-1][0]:
        GB18030_RANGES.append((p, c))
GB18030_SUPPLEMENTARY = 189000  # the pointer of 0x90308130, U+10000
for c in (0x10000, 0x10001, 0x1F600, 0x20000, 0x2FFFF, 0x10FFFE, 0x10FFFF):
    assert gb18030_code(gb18030_four(GB18030_SUPPLEMENTARY + c - 0x10000)) == c, hex(c)
# Four-byte codes beyond: none between the BMP's and the supplementary planes', none after.
for p in (GB18030_BMP_FOUR, GB18030_SUPPLEMENTARY - 1, GB18030_SUPPLEMENTARY + 0x100000,
          126 * 10 * 126 * 10 - 1):
    assert py(gb18030_four(p), "gb18030") is None and ICU.decode("gb18030", gb18030_four(p)) is None
_gb18030_all = list(GB18030_TWO.values()) + [c for c in range(0x80, 0x10000)
                                              if not 0xD800 <= c < 0xE000]
assert len(set(GB18030_TWO.values())) == len(GB18030_TWO)
assert len(set(_gb18030_all)) == len(GB18030_TWO) + GB18030_BMP_FOUR


# --- Checks of the policy -------------------------------------------------------------------

REQUIRED = [  # (family alternates, vendor character, family character)
    (JIS0208_ALT, JIS0208, 0x301C, 0xFF5E), (JIS0208_ALT, JIS0208, 0x2016, 0x2225),
    (JIS0208_ALT, JIS0208, 0x2212, 0xFF0D), (JIS0208_ALT, JIS0208, 0x2014, 0x2015),
    (JIS0208_ALT, JIS0208, 0x00A2, 0xFFE0), (JIS0208_ALT, JIS0208, 0x00A3, 0xFFE1),
    (JIS0208_ALT, JIS0208, 0x00AC, 0xFFE2), (GB2312_ALT, GB2312, 0x30FB, 0x00B7),
    (KSC1001_ALT, KSC1001, 0x2010, 0x00AD),
]
for alt, fam, v, f in REQUIRED:
    assert v in alt and fam[alt[v]] == f, (hex(v), hex(f))

# --- Output ---------------------------------------------------------------------------------


def kps9566():
    """KPS 9566-2003 from data/KPS9566.TXT: its 94x94 set, and its other two-byte codes."""
    set94, extra = {}, {}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "KPS9566.TXT")
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) < 2 or len(words[0]) != 6:
                continue
            code, c = int(words[0], 16), int(words[1], 16)
            assert c < 0x10000, words
            if code >> 8 >= 0xA1 and code & 0xFF >= 0xA1 and code & 0xFF <= 0xFE:
                set94[code & 0x7F7F] = c
            else:
                extra[code] = (c, False)
    assert len(set(set94.values()) | {c for c, _ in extra.values()}) == len(set94) + len(extra)
    return set94, extra


KPS9566, KPS9566_EXTRA = kps9566()


def apple_cjk(filename):
    """An Apple table from data/: code -> (character, read-only), and the count left out."""
    table, hinted, left_out = {}, {}, 0
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", filename)
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) < 2 or not words[0].startswith("0x"):
                continue
            code = int(words[0], 16)
            chars = [int(u, 16) for u in words[1].split("+")]
            plain = [c for c in chars if not 0xF860 <= c <= 0xF87F]
            if len(plain) != 1:
                left_out += 1
            elif len(chars) == 1:
                table[code] = (plain[0], False)
            else:
                hinted[code] = plain[0]
    written = {c for c, _ in table.values()}
    for code, c in sorted(hinted.items()):
        table[code] = (c, c in written)
        written.add(c)
    assert len(written) == sum(1 for _, ro in table.values() if not ro)
    return table, len(hinted), left_out


MAC_CJK = [(name, file) + apple_cjk(file) for name, file in (
    ("kMacJapanese", "JAPANESE.TXT"), ("kMacKorean", "KOREAN.TXT"),
    ("kMacChineseSimp", "CHINSIMP.TXT"), ("kMacChineseTrad", "CHINTRAD.TXT"))]


def emit_array(ctype, name, values, per_line=12, fmt="0x{:04X}"):
    print(f"const {ctype} {name}[] = {{")
    for i in range(0, len(values), per_line):
        print("    " + ", ".join(fmt.format(v) for v in values[i:i + per_line]) + ",")
    print("};")


def emit94(name, table):
    emit_array("uint16_t", name, [table.get(k, 0) for k in codes94()])


def emit_alt(name, alt):
    items = sorted(alt.items())
    print(f"const CjkPair {name}[] = {{")
    for i in range(0, len(items), 6):
        print("    " + ", ".join(f"{{0x{k:04X}, 0x{c:04X}}}" for c, k in items[i:i + 6]) + ",")
    print("    {0, 0},")
    print("};")


def emit_extra(name, table):
    items = sorted(table.items())
    print(f"const CjkPair {name}[] = {{")
    rows = [f"{{0x{k:04X}, 0x{c:04X}{' | kReadOnly' if ro else ''}}}" for k, (c, ro) in items]
    for i in range(0, len(rows), 5):
        print("    " + ", ".join(rows[i:i + 5]) + ",")
    print("    {0, 0},")
    print("};")


def main():
    print("// Generated by lib/codecs/cjk/gen.py from Python's codecs, ICU's tables and data/; "
          "do not edit.")
    print("// SPDX-License-Identifier: MIT")
    print('#include "codecs/cjk/tables.h"')
    print()
    print("namespace versyn::cjk {")
    print()
    print(f"// JIS X 0208: {len(JIS0208)} codes, {len(JIS0208_ALT)} one-way alternates.")
    emit94("kJis0208", JIS0208)
    emit_alt("kJis0208Alt", JIS0208_ALT)
    print(f"// JIS X 0212: {len(JIS0212)} codes, {len(JIS0212_RO)} read-only, "
          f"{len(JIS0212_ALT)} one-way alternates.")
    emit94("kJis0212", JIS0212)
    emit_array("uint16_t", "kJis0212ReadOnly", JIS0212_RO + [0])
    emit_alt("kJis0212Alt", JIS0212_ALT)
    print(f"// JIS X 0213's own codes (plane 2 as code | 0x8000): plane 1 {len(JIS0213_1)}, "
          f"plane 2 {len(JIS0213_2)},")
    print(f"// {len(JIS0213_RO)} read-only, {len(JIS0213_ALT)} one-way alternates, "
          f"{len(JIS0213_TWO)} for two characters.")
    emit_array("uint32_t", "kJis0213Plane1", [JIS0213_1.get(k, 0) for k in codes94()],
               fmt="0x{:05X}", per_line=10)
    emit_array("uint32_t", "kJis0213Plane2", [JIS0213_2.get(k, 0) for k in codes94()],
               fmt="0x{:05X}", per_line=10)
    emit_array("uint16_t", "kJis0213ReadOnly", JIS0213_RO + [0])
    emit_alt("kJis0213Alt", JIS0213_ALT)
    print("// The JIS X 0208 codes that JIS X 0213 reads otherwise than the family, as it reads them.")
    emit_alt("kJis0213Over0208", {c: k for k, c in JIS0213_208.items()})
    print("// The plane 1 codes that ISO-2022's designations read otherwise than EUC and Shift_JIS.")
    emit_alt("kJis0213Iso2022", {c: k for k, c in JIS0213_ISO2022.items()})
    print("// ¥ and ‾, one way to JIS X 0208's YEN SIGN and OVERLINE (EUC-JP, JIS X 0213).")
    emit_alt("kJisYenOverline", JIS_YEN_OVERLINE)
    print("// The plane 1 codes the 2004 edition added.")
    emit_array("uint16_t", "kJis0213Added2004", JIS0213_2004 + [0])
    print("const CjkTwo kJis0213Two[] = {")
    for code, c1, c2 in JIS0213_TWO:
        print(f"    {{0x{code:04X}, 0x{c1:04X}, 0x{c2:04X}}},")
    print("};")
    print("// ASCII bytes that Shift_JIS and CP932 also write for another character.")
    emit_alt("kJapaneseAsciiAlt", JAPANESE_ASCII_ALT)
    print(f"// KS X 1001: {len(KSC1001)} codes, {len(KSC1001_ALT)} one-way alternates.")
    emit94("kKsc1001", KSC1001)
    emit_alt("kKsc1001Alt", KSC1001_ALT)
    print(f"// JOHAB's Hangul area codes other than syllables, as KS X 1001 codes: {len(JOHAB_KSC)}, "
          f"{len(JOHAB_RO)} read-only.")
    items = sorted(JOHAB_KSC.items())
    print("const CjkPair kJohabKsc[] = {")
    rows = [f"{{0x{j:04X}, 0x{k:04X}{' | kReadOnly' if j in JOHAB_RO else ''}}}" for j, k in items]
    for i in range(0, len(rows), 5):
        print("    " + ", ".join(rows[i:i + 5]) + ",")
    print("    {0, 0},")
    print("};")
    print(f"// GB 2312: {len(GB2312)} codes, {len(GB2312_ALT)} one-way alternates.")
    emit94("kGb2312", GB2312)
    emit_alt("kGb2312Alt", GB2312_ALT)
    print(f"// Big5 (leads A1-F9, trails 40-7E and A1-FE): {len(BIG5)} codes, "
          f"{len(BIG5_ALT)} one-way alternates.")
    emit_array("uint16_t", "kBig5",
               [BIG5.get(b[0] << 8 | b[1], 0) for b in two_byte_codes(BIG5_LEADS, BIG5_TRAILS)])
    emit_alt("kBig5Alt", BIG5_ALT)
    print("// Big5 codes whose character another Big5 code writes.")
    emit_array("uint16_t", "kBig5ReadOnly", BIG5_RO + [0])
    print("// Big5 codes that Big5-HKSCS does not have.")
    emit_array("uint16_t", "kBig5NotInHkscs", BIG5_MISSING_IN_HKSCS + [0])
    for name, table in (("kCp932Extra", CP932_EXTRA), ("kCp949Extra", CP949_EXTRA),
                        ("kGbkExtra", GBK_EXTRA), ("kCp950Extra", CP950_EXTRA),
                        ("kHkscsExtra", HKSCS_EXTRA)):
        ro = sum(1 for _, r in table.values() if r)
        print(f"// {name[1:]}: {len(table)} codes, {ro} read-only.")
        emit_extra(name, table)
    print("// Big5-HKSCS's codes for a letter and a combining mark, and the private-use")
    print("// characters ICU's table gave them, which write them one way.")
    print("const CjkTwo kHkscsTwo[] = {")
    for code, c1, c2 in HKSCS_TWO:
        print(f"    {{0x{code:04X}, 0x{c1:04X}, 0x{c2:04X}}},")
    print("};")
    emit_alt("kHkscsTwoAlt", HKSCS_TWO_ALT)
    print("// Characters GBK's extras also take one way (other vendors' tables).")
    emit_alt("kGbkExtraAlt", GBK_EXTRA_ALT)
    print(f"// GB18030's two-byte codes, every one, by lead and trail ({len(GB18030_EXTRA)} of "
          f"them read otherwise by GBK).")
    emit_array("uint16_t", "kGb18030Two",
               [GB18030_TWO[l << 8 | t] for l in range(0x81, 0xFF)
                for t in range(0x40, 0xFF) if t != 0x7F])
    print("// GB18030's four-byte codes of the BMP, by pointer ((b1 - 0x81) * 12600 + (b2 - 0x30) *")
    print("// 1260 + (b3 - 0x81) * 10 + b4 - 0x30): from each pointer on, consecutive characters.")
    print("const Gb18030Range kGb18030Ranges[] = {")
    for i in range(0, len(GB18030_RANGES), 6):
        print("    " + ", ".join(f"{{{p}, 0x{c:04X}}}" for p, c in GB18030_RANGES[i:i + 6]) + ",")
    print("};")
    print(f"const unsigned kGb18030RangeCount = {len(GB18030_RANGES)};")
    print(f"// KPS 9566-2003: {len(KPS9566)} codes of the 94x94 set, {len(KPS9566_EXTRA)} others.")
    emit94("kKps9566", KPS9566)
    emit_extra("kKps9566Extra", KPS9566_EXTRA)
    for name, file, table, hinted, left_out in MAC_CJK:
        ro = sum(1 for _, r in table.values() if r)
        print(f"// Apple's {file}: {len(table)} codes ({hinted} with transcoding hints, {ro} of "
              f"them read-only), {left_out} of several characters left out.")
        emit_extra(name, table)
    print()
    print("}  // namespace versyn::cjk")


if __name__ == "__main__":
    main()
