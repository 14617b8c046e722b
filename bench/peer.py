#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Benchmark peer: converts a whole file with Python's codecs and writes it to stdout.

Usage: peer.py FROM TO FILE [SUBST]
FROM and TO are Python codec names. SUBST, a printf-style format such as '<U+%04X>', replaces
each character that TO cannot encode, the way the converter's --unicode-subst does.
"""

import codecs
import sys


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    errors = "strict"
    if len(argv) == 5:
        fmt = argv[4]
        codecs.register_error("subst", lambda e: ("".join(fmt % ord(c) for c in e.object[e.start:e.end]), e.end))
        errors = "subst"
    with open(argv[3], "rb") as f:
        sys.stdout.buffer.write(f.read().decode(argv[1]).encode(argv[2], errors))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
