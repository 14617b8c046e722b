#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reference for families_test.cc: the characters Python's codecs of each family read for each
code of its shared set. Lines "FAMILY CODE CHAR..." (hex): CODE is the 94x94 code for
JIS X 0208, KS X 1001 and GB 2312, the two bytes for Big5; each CHAR is what one of the
family's codecs decodes the code to, when it decodes it to one character."""


from charsets_ref import one, sjis  # the same reading of one code, and its Shift_JIS form


def euc(b1, b2):
    return bytes([b1 | 0x80, b2 | 0x80])


FAMILIES = {
    "JIS0208": [
        ("shift_jis", sjis), ("cp932", sjis), ("euc_jp", euc), ("euc_jis_2004", euc),
        ("shift_jis_2004", sjis),
        ("iso2022_jp", lambda a, b: b"\x1b$B" + bytes([a, b]) + b"\x1b(B"),
    ],
    "KSC1001": [
        ("euc_kr", euc), ("cp949", euc),
        ("iso2022_kr", lambda a, b: b"\x1b$)C\x0e" + bytes([a, b]) + b"\x0f"),
    ],
    "GB2312": [
        ("gb2312", euc), ("gbk", euc), ("gb18030", euc),
        ("hz", lambda a, b: b"~{" + bytes([a, b]) + b"~}"),
    ],
}

out = []
for fam, readers in FAMILIES.items():
    for b1 in range(0x21, 0x7F):
        for b2 in range(0x21, 0x7F):
            chars = {one(f(b1, b2), codec) for codec, f in readers} - {None}
            if chars:
                out.append(f"{fam} {b1 << 8 | b2:04X} " + " ".join(f"{c:X}" for c in sorted(chars)))
for lead in range(0x81, 0xFF):
    for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
        b = bytes([lead, trail])
        chars = {one(b, codec) for codec in ("big5", "cp950", "big5hkscs")} - {None}
        if chars:
            out.append(f"BIG5 {lead << 8 | trail:04X} " + " ".join(f"{c:X}" for c in sorted(chars)))
print("\n".join(out))
