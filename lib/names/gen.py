#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Generates the names table (names_table.cc) and the entries of the ICU converters that no
row of names.txt claims (icu_more.cc).

Data sources, in the order in which they claim names (a name that an earlier source gave to
one encoding never goes to another; names are compared folded, see fold()):
  1. names.txt: each row's canonical name, then its own aliases;
  2. the WHATWG Encoding Standard's labels (whatwg-encodings.json), for the rows that carry
     `web=ENCODING`;
  3. Python's codecs (each `py=CODEC`: the codec's name and every alias encodings.aliases
     gives it);
  4. ICU's alias table, read through ICU's C API: every name and alias of each `icu=CONVERTER`
     of a row, then, for every converter ICU's data has that no row names, a row of its own
     over that converter (its entry is generated into icu_more.cc);
  5. the spellings people type for names the sources give (see derived_spellings()).
A name in NOT_OPENED goes to no encoding, whichever source gives it.
Run from this folder: python3 gen.py   (writes both files next to it)
  --out DIR   writes them into DIR instead (the test that compares them with the checked-in
              ones does so)
  --icu N     reads ICU N's libicuuc (by default the newest installed)
Exits with status 3 where a source is missing (no such ICU, no Python codec a row names).
"""
import codecs
import ctypes
import encodings.aliases
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SEPARATORS = "-_. "


def fold(name):
    """A name as lookup compares it: ASCII letters upper-cased, separators dropped. Must agree
    with fold_name() in registry.cc."""
    return "".join(c.upper() if "a" <= c <= "z" else c for c in name if c not in SEPARATORS)


# --- ICU's alias table -------------------------------------------------------------------

def missing(message):
    """A source is missing here: the tables cannot be made (status 3, which a test skips on)."""
    print(message, file=sys.stderr)
    sys.exit(3)


class Icu:
    def __init__(self, version=None):
        uc = None
        for v in [version] if version else range(80, 60, -1):
            try:
                uc = ctypes.CDLL(f"libicuuc.so.{v}")
                self.suffix = f"_{v}"
                break
            except OSError:
                continue
        if uc is None:
            missing("gen.py: ICU" + (f" {version}" if version else "") + "'s libicuuc is not installed")
        self.uc = uc
        P = ctypes.POINTER(ctypes.c_int)
        self.countAvailable = self.fn("ucnv_countAvailable", ctypes.c_int32)
        self.getAvailableName = self.fn("ucnv_getAvailableName", ctypes.c_char_p, ctypes.c_int32)
        self.countAliases = self.fn("ucnv_countAliases", ctypes.c_uint16, ctypes.c_char_p, P)
        self.getAlias = self.fn("ucnv_getAlias", ctypes.c_char_p, ctypes.c_char_p,
                                ctypes.c_uint16, P)
        self.getStandardName = self.fn("ucnv_getStandardName", ctypes.c_char_p, ctypes.c_char_p,
                                       ctypes.c_char_p, P)
        self.open = self.fn("ucnv_open", ctypes.c_void_p, ctypes.c_char_p, P)
        self.getName = self.fn("ucnv_getName", ctypes.c_char_p, ctypes.c_void_p, P)
        self.close = self.fn("ucnv_close", None, ctypes.c_void_p)
        self.version = self.suffix[1:]

    def fn(self, name, res, *args):
        f = getattr(self.uc, name + self.suffix)
        f.restype = res
        f.argtypes = list(args)
        return f

    def available(self):
        return [self.getAvailableName(i).decode() for i in range(self.countAvailable())]

    def aliases(self, converter):
        err = ctypes.c_int(0)
        n = self.countAliases(converter.encode(), ctypes.byref(err))
        out = []
        for i in range(n):
            a = self.getAlias(converter.encode(), i, ctypes.byref(err))
            if a:
                out.append(a.decode())
        return out or [converter]

    def opens(self, name):
        """The converter ICU opens by NAME (an alias may be listed under several)."""
        err = ctypes.c_int(0)
        c = self.open(name.encode(), ctypes.byref(err))
        if not c or err.value > 0:
            return None
        r = self.getName(c, ctypes.byref(err)).decode()
        self.close(c)
        return r

    def own_aliases(self, converter):
        """The converter's aliases that ICU opens it by: an alias that ICU lists under several
        converters goes to the one it opens."""
        return [n for n in self.aliases(converter) if self.opens(n) in (converter, None)]

    def standard_name(self, converter, standard):
        err = ctypes.c_int(0)
        r = self.getStandardName(converter.encode(), standard.encode(), ctypes.byref(err))
        return r.decode() if r else None


# --- names.txt -----------------------------------------------------------------------------

class Row:
    def __init__(self, canonical, names, tags, lineno):
        self.canonical = canonical
        self.names = [canonical] + names  # listing order
        self.tags = tags  # [(key, value)]
        self.lineno = lineno
        self.generated_icu = None  # converter, for rows whose entry icu_more.cc defines

    def tag(self, key):
        return [v for k, v in self.tags if k == key]


def read_rows(path):
    rows = []
    with open(path) as f:
        for lineno, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            tags = []
            if "{" in line:
                line, rest = line.split("{", 1)
                for t in rest.rstrip("}").split():
                    k, v = t.split("=", 1)
                    if k not in ("icu", "gen", "py", "web"):
                        sys.exit(f"names.txt:{lineno}: unknown tag {k}")
                    tags.append((k, v))
            words = line.split()
            rows.append(Row(words[0], words[1:], tags, lineno))
    return rows


# --- claiming ------------------------------------------------------------------------------

# Names that a source gives to a table other than the one they name, and that we do not
# have: they open nothing rather than the wrong table.
NOT_OPENED = {
    "x-MS932_0213": "ICU: code page 932; the name promises its JIS X 0213 extension",
    "EBCDIC": "no source gives it; it names a family of code pages, no one table",
}
NOT_OPENED_FOLDED = {fold(n) for n in NOT_OPENED}


class Table:
    def __init__(self):
        self.owner = {}  # folded name -> row
        self.conflicts = []  # (source, name, the row it wanted, the row that has it)

    def claim(self, row, name, source, fatal=False):
        k = fold(name)
        if not k:
            sys.exit(f"gen.py: the name {name!r} is only separators")
        if k in NOT_OPENED_FOLDED:
            if fatal:
                sys.exit(f"names.txt:{row.lineno}: {name} is a name that opens nothing")
            return False
        if any(c.isspace() for c in name):
            sys.exit(f"gen.py: the name {name!r} has a space; the listing separates names so")
        have = self.owner.get(k)
        if have is None:
            self.owner[k] = row
            if all(fold(n) != k for n in row.names):
                row.names.append(name.upper())
            return True
        if have is not row:
            if fatal:
                sys.exit(f"names.txt:{row.lineno}: {name} is already {have.canonical} "
                         f"(line {have.lineno})")
            self.conflicts.append((source, name, row.canonical, have.canonical))
        return False


# Python codecs that are no character encoding of text, or exist only on Windows.
PY_NOT_ENCODINGS = {
    "base64_codec", "bz2_codec", "hex_codec", "quopri_codec", "rot_13", "uu_codec",
    "zlib_codec", "idna", "punycode", "raw_unicode_escape", "unicode_escape", "charmap",
    "undefined", "mbcs", "oem", "aliases",
}


def python_names():
    by_codec = {}
    for alias, codec in encodings.aliases.aliases.items():
        by_codec.setdefault(codec, []).append(alias)
    import pkgutil
    codec_names = {m.name for m in pkgutil.iter_modules(encodings.__path__)}
    return {c: [c] + sorted(by_codec.get(c, [])) for c in sorted(codec_names)
            if c not in PY_NOT_ENCODINGS}


# ICU converters left out, with the reason: none now. (x11-compound-text, which ICU cannot
# clone safely, has a codec of its own on tables taken from ICU.)
ICU_LEFT_OUT = {}


def generated_canonical(icu, converter, table):
    """The name a converter that no row claims is listed under: its IANA or MIME name, else
    IBM's, else ICU's own, upper-cased, the first that no other encoding has."""
    for std in ("IANA", "MIME", "IBM"):
        n = icu.standard_name(converter, std)
        if n and fold(n) not in table.owner:
            return n.upper()
    return converter.upper()


def derived_spellings(row):
    """The spellings people type for the names a row has: CPnnnn for IBMnnnn (IBM's code
    pages go by both), WINnnnn for WINDOWS-nnnn, MACxxx for X-MAC-xxx. They come last, so a
    CPnnnn that names another table keeps it."""
    out = []
    for n in list(row.names):
        k = fold(n)
        if k.startswith("IBM") and k[3:].isdigit():
            out.append("CP" + k[3:])
        elif k.startswith("WINDOWS") and k[7:].isdigit() and len(k[7:]) <= 4:
            out.append("WIN-" + k[7:])
        elif k.startswith("XMAC") and len(k) > 4:
            out.append("MAC-" + n.upper().split("MAC", 1)[1].lstrip("-_. "))
    return out


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=HERE)
    ap.add_argument("--icu", type=int)
    args = ap.parse_args()
    icu = Icu(args.icu)
    rows = read_rows(os.path.join(HERE, "names.txt"))
    with open(os.path.join(HERE, "whatwg-encodings.json")) as f:
        web = {e["name"]: e["labels"] for g in json.load(f) for e in g["encodings"]}
    py = python_names()
    table = Table()

    for r in rows:
        table.claim(r, r.canonical, "canonical", fatal=True)
    for r in rows:
        for n in list(r.names[1:]):
            table.claim(r, n, "alias", fatal=True)

    web_done = set()
    for r in rows:
        for w in r.tag("web"):
            if w not in web:
                sys.exit(f"names.txt:{r.lineno}: no WHATWG encoding {w}")
            web_done.add(w)
            for label in web[w]:
                table.claim(r, label, "web")
    web_left = sorted(set(web) - web_done - {"replacement", "x-user-defined"})
    if web_left:
        sys.exit(f"gen.py: no row for the WHATWG encodings {web_left}")

    py_done = set()
    for r in rows:
        for c in r.tag("py"):
            if c not in py:
                missing(f"names.txt:{r.lineno}: this Python has no codec {c}")
            codecs.lookup(c)
            py_done.add(c)
            for n in py[c]:
                table.claim(r, n, "python")
    py_left = sorted(set(py) - py_done)

    available = icu.available()
    claimed = set()
    for r in rows:
        for c in r.tag("icu") + r.tag("gen"):
            claimed.add(c)
            for n in icu.own_aliases(c):
                table.claim(r, n, "icu")
        for c in r.tag("gen"):
            if c not in available:
                sys.exit(f"names.txt:{r.lineno}: ICU has no converter {c}")
            r.generated_icu = c
    for c in available:
        if c in claimed or c in ICU_LEFT_OUT:
            continue
        canonical = generated_canonical(icu, c, table)
        r = Row(canonical, [], [("gen", c)], 0)
        r.generated_icu = c
        rows.append(r)
        table.claim(r, canonical, "icu", fatal=True)
        table.claim(r, c, "icu")
        for n in icu.own_aliases(c):
            table.claim(r, n, "icu")

    for r in list(rows):
        for n in derived_spellings(r):
            table.claim(r, n, "derived")

    write_names(rows, table, py_left, icu.version, args.out)
    write_entries(rows, args.out)


def write_names(rows, table, py_left, icu_version, out_dir):
    index = {id(r): i for i, r in enumerate(rows)}
    out = []
    w = out.append
    w("// Generated by lib/names/gen.py from names.txt, the WHATWG labels, Python's codecs and")
    w(f"// ICU {icu_version}'s alias table; do not edit.")
    w("// SPDX-License-Identifier: MIT")
    w("//")
    w("// Names that a later source gave to another encoding than the one that has them:")
    for source, name, wanted, have in table.conflicts:
        w(f"//   {source}: {name} would be {wanted}, is {have}")
    w("// Names that open nothing:")
    for n, why in NOT_OPENED.items():
        w(f"//   {n}: {why}")
    w("// ICU converters left out:")
    for c, why in ICU_LEFT_OUT.items():
        w(f"//   {c}: {why}")
    w("// Python codecs with no encoding here:")
    w("//   " + " ".join(py_left))
    w('#include "registry.h"')
    w("")
    w("namespace versyn {")
    w("")
    w("namespace {")
    w("")
    for i, r in enumerate(rows):
        items = ", ".join(c_string(n) for n in r.names)
        w(f"constexpr const char* row{i}[] = {{{items}}};")
    w("")
    w("}  // namespace")
    w("")
    w("const NameRow name_rows[] = {")
    for i, r in enumerate(rows):
        w(f"    {{row{i}, {len(r.names)}}},")
    w("};")
    w("const size_t name_rows_count = sizeof name_rows / sizeof name_rows[0];")
    w("")
    w("// Sorted by key (bytewise), for binary search.")
    w("const FoldedName folded_names[] = {")
    for k in sorted(table.owner, key=lambda s: s.encode()):
        w(f"    {{{c_string(k)}, {index[id(table.owner[k])]}}},")
    w("};")
    w("const size_t folded_names_count = sizeof folded_names / sizeof folded_names[0];")
    w("")
    w("}  // namespace versyn")
    with open(os.path.join(out_dir, "names_table.cc"), "w") as f:
        f.write("\n".join(out) + "\n")


def write_entries(rows, out_dir):
    out = []
    w = out.append
    w("// Generated by lib/names/gen.py from ICU's list of converters; do not edit.")
    w("// SPDX-License-Identifier: MIT")
    w("// The ICU converters that no hand-written entry uses, each under its own name.")
    w('#include "codecs/icu.h"')
    w('#include "registry.h"')
    w("")
    w("namespace versyn {")
    w("")
    w("const Encoding icu_more_encodings[] = {")
    for r in rows:
        if r.generated_icu:
            w(f"    {{{c_string(r.canonical)}, make_icu_decoder, make_icu_encoder, "
              f"{c_string(r.generated_icu)}, nullptr}},")
    w("};")
    w("const size_t icu_more_encodings_count = sizeof icu_more_encodings / "
      "sizeof icu_more_encodings[0];")
    w("")
    w("}  // namespace versyn")
    with open(os.path.join(out_dir, "icu_more.cc"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
