#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reference for codepages_test.cc: for each NAME:CODEC argument, a line "= NAME" and then
"BYTES CHARS" (hex; CHARS joined by "+") for every code of one byte above 0x7F, of two bytes
with a lead 81-FE and a trail 40-FE, and (euc_jp) of three bytes 8F A1-FE A1-FE, that Python's
CODEC decodes whole to one character, or to two."""
import sys


def codes(codec):
    for b in range(0x80, 0x100):
        yield bytes([b])
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            yield bytes([lead, trail])
    if codec == "euc_jp":
        for b2 in range(0xA1, 0xFF):
            for b3 in range(0xA1, 0xFF):
                yield bytes([0x8F, b2, b3])


def main():
    out = []
    for arg in sys.argv[1:]:
        name, codec = arg.split(":")
        out.append(f"= {name}")
        for b in codes(codec):
            try:
                s = b.decode(codec)
            except UnicodeDecodeError:
                continue
            if 1 <= len(s) <= 2:
                out.append(b.hex().upper() + " " + "+".join(f"{ord(c):X}" for c in s))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
