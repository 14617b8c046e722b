#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads the UTF-7 written by utf7_test.cc with Python's utf_7 codec.

Each line of the file named by the argument: the bytes written, then the text they were
written from as UTF-32BE (both in hex). Prints a line for each that Python reads otherwise or
cannot read, then "read N" with the number of lines read as their text.
"""
import sys


def main():
    read = 0
    with open(sys.argv[1]) as f:
        for line in f:
            written, text = (bytes.fromhex(x) for x in line.split())
            want = text.decode("utf_32_be")
            try:
                got = written.decode("utf_7")
            except UnicodeDecodeError as e:
                print(f"{written!r}: Python cannot read it: {e}")
                continue
            if got != want:
                print(f"{written!r} reads as {got!r}, written from {want!r}")
            else:
                read += 1
    print(f"read {read}")


if __name__ == "__main__":
    main()
