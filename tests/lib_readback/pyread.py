#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads outputs of readback_test.cc with Python's codecs.

Each line of the file named by the argument: CODEC MODE WHOLE PIECE... (bytes in hex): the
whole output of a conversion and the output of each of its pieces converted alone. Where
Python reads every piece, it must read the whole as the pieces one after another: prints
"checked" then, a description of the difference where it does not, nothing where it cannot
read a piece.
"""
import sys


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            fields = line.split()
            codec, mode, whole = fields[0], fields[1], bytes.fromhex(fields[2])
            try:
                pieces = "".join(bytes.fromhex(p).decode(codec) for p in fields[3:])
            except UnicodeDecodeError:
                continue
            try:
                text = whole.decode(codec)
            except UnicodeDecodeError as e:
                print(f"{codec} {mode}: Python cannot read the whole output {whole.hex()}: {e}")
                continue
            if text != pieces:
                print(f"{codec} {mode}: {whole.hex()} reads as {text!r}, its pieces as {pieces!r}")
            else:
                print("checked")


if __name__ == "__main__":
    main()
