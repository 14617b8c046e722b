#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Generates table8_tables.cc: the single-byte tables that ICU's data lacks or defines otherwise.

Data sources:
  - Python's codecs module (each such table is Python's charmap codec of that name);
  - X.Org's font encoding files (Debian's xfonts-encodings, /usr/share/fonts/X11/encodings),
    for VISCII, TCVN 5712, ARMSCII-8 and MULELAO-1: unlisted bytes up to 0xA0 map to
    themselves, as in those files, and the others are unassigned; the corrections below;
  - Apple's Mac OS tables and the Atari ST table as Unicode publishes them (data/): codes that
    map to a sequence, or carry a corporate-zone variant tag, are left out; a direction tag is
    dropped; the controls 0x00-0x1F and 0x7F, which the files leave out, are themselves.
Where two bytes give one character, the first writes it and the other reads one way.
Run from this folder: python3 gen.py > table8_tables.cc   (exits 3 when a source is missing)
"""
import codecs
import gzip
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
X11_DIR = "/usr/share/fonts/X11/encodings"

# (variable, source, name): source "py" is Python's codec NAME, "x11" X.Org's file NAME,
# "data" Unicode's file NAME in data/.
TABLES = [
    ("table8_iso8859_16", "py", "iso8859_16"),
    ("table8_mac_iceland", "py", "mac_iceland"),
    ("table8_mac_croatian", "py", "mac_croatian"),
    ("table8_mac_romania", "py", "mac_romanian"),
    ("table8_tis620", "py", "tis_620"),
    # Python's codecs that ICU's data lacks, or has in another vendor's table (ICU's ibm-1006
    # and ibm-1051 differ from the published CP1006 and HP Roman-8 in a few codes).
    ("table8_cp1006", "py", "cp1006"),
    ("table8_koi8_t", "py", "koi8_t"),
    ("table8_kz1048", "py", "kz1048"),
    ("table8_ptcp154", "py", "ptcp154"),
    ("table8_mac_arabic", "py", "mac_arabic"),
    ("table8_mac_farsi", "py", "mac_farsi"),
    ("table8_hp_roman8", "py", "hp_roman8"),
    ("table8_palmos", "py", "palmos"),
]
# The DOS code pages as Microsoft and Unicode define them (ICU's are IBM's, which move the
# controls 0x1A, 0x1C and 0x7F and differ in a few letters).
TABLES += [(f"table8_cp{n}", "py", f"cp{n}") for n in (
    437, 720, 737, 775, 850, 852, 855, 856, 857, 858, 860, 861, 862, 863, 864, 865, 866, 869,
    1125)]
# Regional tables that no codec here had.
TABLES += [
    ("table8_viscii", "x11", "viscii1.1-1"),
    ("table8_tcvn", "x11", "tcvn-0"),
    ("table8_armscii8", "x11", "armscii-8"),
    ("table8_mulelao", "x11", "mulelao-1"),
    ("table8_mac_hebrew", "data", "hebrew.txt"),
    ("table8_mac_thai", "data", "thai.txt"),
    ("table8_mac_celtic", "data", "CELTIC.TXT"),
    ("table8_mac_gaelic", "data", "GAELIC.TXT"),
    ("table8_mac_inuit", "data", "INUIT.TXT"),
    ("table8_mac_symbol", "data", "symbol.txt"),
    ("table8_mac_dingbats", "data", "dingbat.txt"),
    ("table8_atarist", "data", "ATARIST.TXT"),
]
# TCVN 5712 writes a letter that it has no code for as a letter it has and a tone mark.
TONE_MARKS = (0x0300, 0x0309, 0x0303, 0x0301, 0x0323)
COMPOSED = {"table8_tcvn"}


# The X.Org files' stand-ins and slips, with the character the standard has (or None: the
# byte stays unassigned).
X11_FIXES = {
    "tcvn-0": {
        # The five combining tone marks, which the file leaves out.
        0xB0: (0x0300, "combining grave accent, left out by the file"),
        0xB1: (0x0309, "combining hook above, left out by the file"),
        0xB2: (0x0303, "combining tilde, left out by the file"),
        0xB3: (0x0301, "combining acute accent, left out by the file"),
        0xB4: (0x0323, "combining dot below, left out by the file"),
    },
    "armscii-8": {
        0xA1: (None, "the eternity sign, a Hangul code point (U+FFA1) in the file"),
        0xA5: (0x0028, "left parenthesis, as the file's comment says (its code is U+002A)"),
    },
}


def x11_table(name):
    path = os.path.join(X11_DIR, name + ".enc.gz")
    if not os.path.exists(path):
        sys.stderr.write(f"gen.py: {path} is missing (Debian package xfonts-encodings)\n")
        sys.exit(3)
    table = [b if b <= 0xA0 else None for b in range(256)]
    notes = []
    with gzip.open(path, "rt", encoding="ascii") as f:
        for line in f:
            words, _, comment = line.partition("#")
            words = words.split()
            if not words or not words[0].startswith("0x"):
                continue
            nums = [int(w, 16) for w in words]
            first, last, u = (nums[0], nums[0], nums[1]) if len(nums) == 2 else nums
            for b in range(first, last + 1):
                table[b] = u + b - first
            # A few codes of the Vietnamese files are slips: the comment's letter is meant.
            if not comment.strip().startswith("LATIN "):
                continue
            try:
                named = ord(unicodedata.lookup(comment.strip()))
            except KeyError:
                continue
            if len(nums) == 2 and named != u:
                table[first] = named
                notes.append(f"0x{first:02X} U+{named:04X}: the file's comment names it; its "
                             f"code is U+{u:04X}")
    for b, (u, why) in X11_FIXES.get(name, {}).items():
        table[b] = u
        notes.append(f"0x{b:02X} " + (f"U+{u:04X}" if u is not None else "unassigned") +
                     f": {why}")
    return table, notes


def unicode_table(filename):
    """One of Unicode's mapping files in data/ (Apple's, Atari's)."""
    table = [b if b < 0x20 or b == 0x7F else None for b in range(256)]
    notes = []
    with open(os.path.join(HERE, "data", filename), encoding="utf-8", errors="replace") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) < 2 or not words[0].startswith("0x"):
                continue
            b = int(words[0], 16)
            u = words[1]
            for tag in ("<LR>+", "<RL>+"):
                u = u.replace(tag, "")
            if "+" in u:
                notes.append(f"0x{b:02X} left out: {words[1]} is a sequence")
                table[b] = None
                continue
            table[b] = int(u, 16)
    return table, notes


def first_byte_pairs(table):
    """Each character with the first byte that gives it."""
    pairs = {}
    for b, u in enumerate(table):
        if u is not None and u not in pairs:
            pairs[u] = b
    return pairs


def decode_table(codec):
    table = []
    for b in range(256):
        try:
            s = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            table.append(None)
            continue
        assert len(s) == 1, (codec, b)
        table.append(ord(s))
    return table


def python_pairs(codec, table):
    # Round-trip pairs only: where two bytes share a character, the one Python encodes it to,
    # but an ASCII character keeps its ASCII byte (Python's Arabic and Farsi Macintosh codecs
    # write the right-to-left duplicates of punctuation and space).
    pairs = {}
    for b, u in enumerate(table):
        if u is not None and u not in pairs and chr(u).encode(codec) == bytes([b]):
            pairs[u] = b
    for b in range(0x80):
        if table[b] == b:
            pairs[b] = b
    return pairs


def composed_pairs(pairs):
    """Each character that is a letter of PAIRS with one of the tone marks, canonically, and
    has no code of its own: the two codes."""
    seqs = {}
    for base, bb in pairs.items():
        for mark in TONE_MARKS:
            if mark not in pairs or base in TONE_MARKS:
                continue
            c = unicodedata.normalize("NFC", chr(base) + chr(mark))
            if len(c) == 1 and ord(c) not in pairs and ord(c) not in seqs:
                seqs[ord(c)] = (bb, pairs[mark])
    return seqs


def build(var, source, name):
    notes = []
    if source == "py":
        table = decode_table(name)
        pairs = python_pairs(name, table)
        label = f"Python's {name}"
    else:
        table, notes = x11_table(name) if source == "x11" else unicode_table(name)
        pairs = first_byte_pairs(table)
        label = f"X.Org's {name}" if source == "x11" else name
    for b, u in enumerate(table):
        if u is not None and pairs.get(u) != b:
            notes.append(f"0x{b:02X} reads one way: U+{u:04X} is 0x{pairs[u]:02X}'s")
    seqs = composed_pairs(pairs) if var in COMPOSED else {}
    return table, pairs, seqs, label, notes


def main():
    built = [(var,) + build(var, source, name) for var, source, name in TABLES]
    print("// Generated by lib/codecs/tables/gen.py from Python's codecs, X.Org's font encoding")
    print("// files and Unicode's mapping files in tables/data; do not edit.")
    print("// SPDX-License-Identifier: MIT")
    print('#include "codecs/table8.h"')
    print()
    print("namespace versyn {")
    print()
    print("namespace {")
    for var, table, pairs, seqs, label, notes in built:
        print()
        print(f"// {label}: {len(pairs)} characters.")
        for n in notes:
            print(f"//   {n}")
        print(f"constexpr Table8Pair {var}_pairs[] = {{")
        items = sorted(pairs.items())
        for i in range(0, len(items), 6):
            row = ", ".join(f"{{0x{u:04X}, 0x{b:02X}}}" for u, b in items[i:i + 6])
            print(f"    {row},")
        print("};")
        if seqs:
            print(f"// {len(seqs)} characters written as a letter and a tone mark.")
            print(f"constexpr Table8Seq {var}_seqs[] = {{")
            items = sorted(seqs.items())
            for i in range(0, len(items), 4):
                row = ", ".join(f"{{0x{u:04X}, {{0x{a:02X}, 0x{m:02X}}}}}"
                                for u, (a, m) in items[i:i + 4])
                print(f"    {row},")
            print("};")
    print()
    print("}  // namespace")
    for var, table, pairs, seqs, label, notes in built:
        print()
        print(f"const Table8 {var} = {{")
        print("    {")
        for i in range(0, 256, 8):
            row = ", ".join("kUnmapped" if u is None else f"0x{u:04X}" for u in table[i:i + 8])
            print(f"        {row},")
        print("    },")
        print(f"    {var}_pairs,")
        print(f"    sizeof {var}_pairs / sizeof {var}_pairs[0],")
        if seqs:
            print(f"    {var}_seqs,")
            print(f"    sizeof {var}_seqs / sizeof {var}_seqs[0],")
        else:
            print("    nullptr,")
            print("    0,")
        print("};")
    print()
    print("}  // namespace versyn")


if __name__ == "__main__":
    main()
