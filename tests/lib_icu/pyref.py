#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reference mappings from Python's codecs, for the cross-check in crosscheck_test.cc.

Arguments: KIND:NAME:CODEC ... where KIND is
  sb  single-byte: every byte that decodes to a character which encodes back to it;
  mb  multibyte: every character of the BMP (and the CJK supplementary planes for the
      encodings that reach them) that the codec encodes;
  st  stateful: the same characters, each encoded alone from the initial state, so that the
      bytes include the codec's escape sequences and its return to the initial state.
Prints, per encoding, a line "= NAME" and then one line "CODEPOINT BYTES [OTHER...]" (hex) per
character; for mb the OTHER byte sequences (of one or two bytes) decode to the same character,
so that an encoder may choose any of them.

With --decode FILE instead, checks that Python decodes our bytes (see check_decodings).

With --codes NAME:CODEC ... instead, prints per encoding "= NAME" and then "BYTES CHARS" (hex;
CHARS joined by "+") for every code of one byte above 0x7F, of two bytes with a lead 81-FE
and a trail 40-FE, and (euc_jp, euc_jis_2004) of three bytes 8F A1-FE A1-FE, that Python's CODEC decodes
whole to one character or two (see every_code).
"""
import sys

SUPPLEMENTARY = {"gb18030", "big5hkscs", "euc_jis_2004", "shift_jis_2004", "iso2022_jp_3"}


def characters(codec):
    ranges = [range(0, 0xD800), range(0xE000, 0x10000)]
    if codec in SUPPLEMENTARY:
        ranges.append(range(0x20000, 0x2FA20))
    for r in ranges:
        for cp in r:
            yield cp


def decodings(codec):
    """Every character that a sequence of one or two bytes decodes to, with its sequences."""
    seqs = {}
    for b1 in range(256):
        for tail in [b""] + ([bytes([b2]) for b2 in range(256)] if b1 >= 0x80 else []):
            b = bytes([b1]) + tail
            try:
                s = b.decode(codec)
            except UnicodeDecodeError:
                continue
            if len(s) == 1:
                seqs.setdefault(ord(s), []).append(b)
    return seqs


def check_decodings(path):
    """Lines "CODEC CODEPOINT BYTES": prints "CODEC CODEPOINT" for each that Python does not
    decode to that one character."""
    with open(path) as f:
        for line in f:
            codec, cp, b = line.split()
            try:
                ok = bytes.fromhex(b).decode(codec) == chr(int(cp, 16))
            except UnicodeDecodeError:
                ok = False
            if not ok:
                print(codec, cp)


def every_code(args):
    out = []
    for arg in args:
        name, codec = arg.split(":")
        out.append(f"= {name}")
        codes = [bytes([b]) for b in range(0x80, 0x100)]
        codes += [bytes([lead, trail]) for lead in range(0x81, 0xFF) for trail in range(0x40, 0xFF)]
        if codec in ("euc_jp", "euc_jis_2004"):
            codes += [bytes([0x8F, b2, b3]) for b2 in range(0xA1, 0xFF) for b3 in range(0xA1, 0xFF)]
        for b in codes:
            try:
                s = b.decode(codec)
            except UnicodeDecodeError:
                continue
            if 1 <= len(s) <= 2:
                out.append(b.hex().upper() + " " + "+".join(f"{ord(c):X}" for c in s))
    sys.stdout.write("\n".join(out) + "\n")


def main():
    if sys.argv[1:2] == ["--decode"]:
        check_decodings(sys.argv[2])
        return
    if sys.argv[1:2] == ["--codes"]:
        every_code(sys.argv[2:])
        return
    out = sys.stdout
    for arg in sys.argv[1:]:
        kind, name, codec = arg.split(":")
        out.write(f"= {name}\n")
        if kind == "sb":
            for b in range(256):
                try:
                    s = bytes([b]).decode(codec)
                except UnicodeDecodeError:
                    continue
                if len(s) == 1 and s.encode(codec) == bytes([b]):
                    out.write(f"{ord(s):X} {b:02X}\n")
        else:
            others = decodings(codec) if kind == "mb" else {}
            for cp in characters(codec):
                try:
                    b = chr(cp).encode(codec)
                except UnicodeEncodeError:
                    continue
                if kind == "mb" and len(b) > 4:
                    continue  # a composed sequence (EUC-KR's 8-byte hangul), not a mapping
                try:
                    if b.decode(codec) != chr(cp):
                        continue  # one-way: not a round-trip mapping
                except UnicodeDecodeError:
                    continue
                alts = "".join(" " + o.hex().upper() for o in others.get(cp, []) if o != b)
                out.write(f"{cp:X} {b.hex().upper()}{alts}\n")


if __name__ == "__main__":
    main()
