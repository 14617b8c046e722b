#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The encodings that go through ICU's stateful converters, both ways, beside uconv.

    python3 bench/stateful.py [ICONV] [--size 16M] [--repeat 3] [--cpu N] [--markdown]

Each encoding converts a generated corpus (bench/gen_corpus.py) from UTF-8 (encode) and back
(decode, from our encoding of the same text, which uconv reads too: uconv's own IMAP output of
text with line ends is unfinished at the end), with the utility and with uconv on one CPU,
the programs taking turns; the table gives the median wall times and ours / uconv's. The last
rows time X11-COMPOUND-TEXT's first use on a few bytes beside the start-up of UTF-8 to
ISO-8859-1. Nothing is built here.
"""

import argparse
import os
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_corpus  # noqa: E402
import run  # noqa: E402

# (our name, uconv's name, kind of text)
ENCODINGS = [
    ("ISO-2022-CN", "ISO-2022-CN", "chinese"),
    ("ISO-2022-CN-EXT", "ISO-2022-CN-EXT", "chinese"),
    ("UTF-7", "UTF-7", "mixed"),
    ("IMAP-MAILBOX-NAME", "IMAP-mailbox-name", "mixed"),
    ("SCSU", "SCSU", "mixed"),
    ("BOCU-1", "BOCU-1", "mixed"),
    ("ISCII-DEV", "ISCII,version=0", "hindi"),
    ("LMBCS-1", "LMBCS-1", "western"),
    ("IBM-930", "ibm-930_P120-1999", "japanese"),
    ("X11-COMPOUND-TEXT", "x11-compound-text", "chinese"),
]
TARGET_RATIO = 1.0       # ours / uconv, both ways
TARGET_FIRST_USE = 2.0   # X11-COMPOUND-TEXT's first use / the start-up of UTF-8 > ISO-8859-1


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("iconv", nargs="?", default=os.path.join(run.REPO, "build", "iconv"))
    ap.add_argument("--size", default="16M", help="UTF-8 input size per encoding")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--startup-runs", type=int, default=50)
    ap.add_argument("--cpu", default="last", help="CPU to run on: N, last or none")
    ap.add_argument("--uconv", default="/usr/bin/uconv")
    ap.add_argument("--corpus-dir")
    ap.add_argument("--markdown", action="store_true")
    a = ap.parse_args(argv)
    iconv = os.path.abspath(a.iconv)
    if not os.access(iconv, os.X_OK) or not os.access(a.uconv, os.X_OK):
        run.log("stateful.py: needs the built utility and uconv")
        return 2
    if a.cpu != "none":
        cpus = sorted(os.sched_getaffinity(0))
        os.sched_setaffinity(0, {cpus[-1] if a.cpu == "last" else int(a.cpu)})
    folder = os.path.abspath(a.corpus_dir or os.path.join(os.path.dirname(iconv), "bench-corpus"))
    size = gen_corpus.parse_size(a.size)
    scratch = os.path.join(folder, "stateful")
    os.makedirs(scratch, exist_ok=True)

    rows, ok = [], True
    for ours, theirs, kind in ENCODINGS:
        text = gen_corpus.corpus_path(folder, kind, "utf-8", size)
        encoded = os.path.join(scratch, "%s-%s-%d" % (ours, kind, size))
        if not os.path.exists(encoded):
            with open(encoded + ".tmp", "wb") as out:
                run.subprocess.run([iconv, "-f", "UTF-8", "-t", ours, text], stdout=out,
                                   check=True, env=run.CHILD_ENV)
            os.replace(encoded + ".tmp", encoded)
        for way, src, dst, path in (("encode", "UTF-8", ours, text),
                                    ("decode", ours, "UTF-8", encoded)):
            usrc, udst = ("utf-8", theirs) if way == "encode" else (theirs, "utf-8")
            progs = [("ours", [iconv, "-f", src, "-t", dst, path]),
                     ("uconv", [a.uconv, "-f", usrc, "-t", udst, path])]
            res = run.measure(progs, a.repeat, 1, scratch)
            t_ours, t_uconv = res["ours"]["median_s"], res["uconv"]["median_s"]
            ratio = t_ours / t_uconv if t_ours and t_uconv else None
            ok = ok and ratio is not None and ratio <= TARGET_RATIO
            rows.append((ours, way, t_ours, t_uconv, ratio, res["ours"]["error"]))
            run.log("  %s %s: %s" % (ours, way, "%.2f" % ratio if ratio else "failed"))

    # First use: a few bytes, so that what is timed is the start-up and the tables.
    startups = {}
    for name, to, text in (("UTF-8 > ISO-8859-1", "ISO-8859-1", "Caf\u00e9\n"),
                           ("UTF-8 > X11-COMPOUND-TEXT", "X11-COMPOUND-TEXT",
                            "Caf\u00e9 \u4e2d\u6587\n")):
        tiny = os.path.join(scratch, "tiny-%s.txt" % to)
        with open(tiny, "wb") as f:
            f.write(text.encode())
        res = run.measure([(name, [iconv, "-f", "UTF-8", "-t", to, tiny])], a.startup_runs, 1,
                          scratch)
        startups[name] = res[name]["median_s"]
    first = startups["UTF-8 > X11-COMPOUND-TEXT"] / startups["UTF-8 > ISO-8859-1"]
    ok = ok and first <= TARGET_FIRST_USE

    fig = lambda t: "%.3f" % t if t else "-"
    if a.markdown:
        print("| encoding | way | ours s | uconv s | ours / uconv |\n|---|---|---|---|---|")
        for ours, way, t1, t2, ratio, err in rows:
            print("| %s | %s | %s | %s | %s |" % (ours, way, fig(t1), fig(t2),
                                                "%.2f" % ratio if ratio else err))
    else:
        print("%-18s %-7s %9s %9s %12s" % ("encoding", "way", "ours s", "uconv s", "ours/uconv"))
        for ours, way, t1, t2, ratio, err in rows:
            print("%-18s %-7s %9s %9s %12s" % (ours, way, fig(t1), fig(t2),
                                              "%.2f" % ratio if ratio else err))
    print("first use of X11-COMPOUND-TEXT: %.1f ms, UTF-8 > ISO-8859-1: %.1f ms, ratio %.2f" %
          (startups["UTF-8 > X11-COMPOUND-TEXT"] * 1e3, startups["UTF-8 > ISO-8859-1"] * 1e3, first))
    print("targets (ours at most %.1f x uconv both ways, first use at most %.1f x): %s" %
          (TARGET_RATIO, TARGET_FIRST_USE, "met" if ok else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
