#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reference for gb18030_test.cc: what Python's gb18030 codec reads for every two-byte code
(leads 81-FE, trails 40-7E and 80-FE), every four-byte code of the BMP (pointers 0-39419),
the first and last codes of the supplementary planes and every 997th between, and a few
codes it reads as nothing (the single bytes 80 and FF, four-byte codes beyond the BMP's and
the planes'). Lines "BYTES CHAR" (hex), CHAR "-" where Python reads no character."""


def four(pointer):
    b4, pointer = 0x30 + pointer % 10, pointer // 10
    b3, pointer = 0x81 + pointer % 126, pointer // 126
    return bytes([0x81 + pointer // 10, 0x30 + pointer % 10, b3, b4])


def read(b):
    try:
        s = b.decode("gb18030")
    except UnicodeDecodeError:
        return "-"
    assert len(s) == 1, b.hex()
    return f"{ord(s):X}"


SUPPLEMENTARY = 189000  # 0x90308130, U+10000
codes = [bytes([b]) for b in (0x80, 0xFF)]
codes += [bytes([l, t]) for l in range(0x81, 0xFF) for t in range(0x40, 0xFF) if t != 0x7F]
codes += [four(p) for p in range(39420)]
planes = sorted(set(range(0, 16)) | set(range(0x100000 - 16, 0x100000)) |
                set(range(0, 0x100000, 997)))
codes += [four(SUPPLEMENTARY + i) for i in planes]
codes += [four(p) for p in (39420, 39421, SUPPLEMENTARY - 1, SUPPLEMENTARY + 0x100000,
                            126 * 10 * 126 * 10 - 1)]
print("\n".join(f"{b.hex().upper()} {read(b)}" for b in codes))
