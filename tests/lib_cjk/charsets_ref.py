#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reference for charsets_test.cc: per 94x94 set, a line "= SET" and then "CODE CHAR" (hex)
for every code the family's reference codec decodes: JIS X 0208 as cp932 reads it in
Shift_JIS form (the codes shift_jis knows), JIS X 0212 as euc_jp reads 8F xx xx, KS X 1001 as
cp949 reads A1-FE x A1-FE, GB 2312 as gbk reads the codes gb2312 knows."""


def one(b, codec):
    try:
        s = b.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(s) if len(s) == 1 else None


def sjis(b1, b2):
    s1 = ((b1 - 0x21) >> 1) + 0x81 + (0x40 if b1 >= 0x5F else 0)
    s2 = (b2 + 0x1F + (b2 >= 0x60)) if b1 & 1 else b2 + 0x7E
    return bytes([s1, s2])


SETS = {
    "JIS0208": lambda b1, b2: one(sjis(b1, b2), "cp932")
    if one(sjis(b1, b2), "shift_jis") is not None else None,
    "JIS0212": lambda b1, b2: one(bytes([0x8F, b1 | 0x80, b2 | 0x80]), "euc_jp"),
    "KSC1001": lambda b1, b2: one(bytes([b1 | 0x80, b2 | 0x80]), "cp949"),
    "GB2312": lambda b1, b2: one(bytes([b1 | 0x80, b2 | 0x80]), "gbk")
    if one(bytes([b1 | 0x80, b2 | 0x80]), "gb2312") is not None else None,
}

if __name__ == "__main__":  # family_ref.py imports the helpers above
    for name, read in SETS.items():
        print("=", name)
        for b1 in range(0x21, 0x7F):
            for b2 in range(0x21, 0x7F):
                c = read(b1, b2)
                if c is not None:
                    print(f"{b1 << 8 | b2:04X} {c:X}")
