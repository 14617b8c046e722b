#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Benchmark of a built iconv against ICU's uconv, Python's codecs and cat, on generated corpora.

    python3 bench/run.py [ICONV] [--quick] [--sizes 1M,64M] [--workloads 1,4,10] ...

ICONV is the built utility (default: build/iconv in this source tree); nothing is built here.
iconv-nohook beside it (the same build following no positions), when built, gets a row of
its own: what positions cost.
Corpora are generated deterministically into a folder beside ICONV (--corpus-dir to change it).
See bench/README.md for what is measured and how.
"""

import argparse
import datetime
import hashlib
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_corpus  # noqa: E402

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH_DIR)
MIB = 1 << 20

# (iconv name, Python codec name, uconv name)
UTF8 = ("UTF-8", "utf-8", "utf-8")
UTF16LE = ("UTF-16LE", "utf-16-le", "utf-16le")
SJIS = ("SHIFT_JIS", "shift_jis", "shift_jis")
EUCJP = ("EUC-JP", "euc_jp", "euc-jp")
GB18030 = ("GB18030", "gb18030", "gb18030")
CP1252 = ("WINDOWS-1252", "cp1252", "windows-1252")
ASCII = ("ASCII", "ascii", "us-ascii")
LATIN1 = ("ISO-8859-1", "latin-1", "iso-8859-1")
SUBST = "<U+%04X>"


class Workload:
    def __init__(self, num, name, kind, src, dst, subst=None, startup=False,
                 max_uconv=None, max_python=None):
        self.num, self.name, self.kind, self.src, self.dst = num, name, kind, src, dst
        self.subst, self.startup = subst, startup
        self.max_uconv = max_uconv or MAX_RATIO_UCONV
        self.max_python = max_python or MAX_RATIO_PYTHON

    def iconv_argv(self, iconv, path):
        argv = [iconv, "-f", self.src[0], "-t", self.dst[0]]
        if self.subst:
            argv.append("--unicode-subst=" + self.subst)
        return argv + [path]

    def peer_argv(self, python, path):
        argv = [python, os.path.join(BENCH_DIR, "peer.py"), self.src[1], self.dst[1], path]
        return argv + ([self.subst] if self.subst else [])

    def uconv_argv(self, uconv, path):
        """None where uconv cannot do the same: it has no substitution formats."""
        if self.subst or not uconv:
            return None
        return [uconv, "-f", self.src[2], "-t", self.dst[2], path]


# Targets the numbers are judged by.
MAX_RATIO_PYTHON = 0.45
MAX_RATIO_UCONV = 0.7
MAX_RATIO_UCONV_ASCII = 0.25  # English UTF-8 > UTF-16LE
# Text that changes script every one to three words (workloads 11 on).
MAX_RATIO_PYTHON_SWITCHING = 0.35
MAX_RATIO_UCONV_SWITCHING = 0.5
MAX_RATIO_NOHOOK = 1.15
MAX_RSS_KIB = 8 * 1024
MAX_RSS_GROWTH_KIB = 1024
MAX_STARTUP_RATIO_CAT = 1.5


def switching(num, name, kind, src, dst):
    return Workload(num, name, kind, src, dst, max_uconv=MAX_RATIO_UCONV_SWITCHING,
                    max_python=MAX_RATIO_PYTHON_SWITCHING)


WORKLOADS = [
    Workload(1, "English UTF-8 > UTF-16LE", "english", UTF8, UTF16LE, max_uconv=MAX_RATIO_UCONV_ASCII),
    Workload(2, "mixed scripts UTF-8 > UTF-16LE", "mixed", UTF8, UTF16LE),
    Workload(3, "mixed scripts UTF-16LE > UTF-8", "mixed", UTF16LE, UTF8),
    Workload(4, "Japanese SHIFT_JIS > UTF-8", "japanese", SJIS, UTF8),
    Workload(5, "Japanese UTF-8 > EUC-JP", "japanese", UTF8, EUCJP),
    Workload(6, "Chinese GB18030 > UTF-8", "chinese", GB18030, UTF8),
    Workload(7, "Western WINDOWS-1252 > UTF-8", "western", CP1252, UTF8),
    Workload(8, "5% non-ASCII UTF-8 > ASCII, --unicode-subst", "accented", UTF8, ASCII, subst=SUBST),
    Workload(9, "mixed scripts UTF-8 > UTF-8", "mixed", UTF8, UTF8),
    Workload(10, "start-up: 1 KiB UTF-8 > ISO-8859-1", "latin1", UTF8, LATIN1, startup=True),
    switching(11, "switching scripts UTF-8 > UTF-16LE", "wordmix", UTF8, UTF16LE),
    switching(12, "switching scripts UTF-16LE > UTF-8", "wordmix", UTF16LE, UTF8),
    switching(13, "Japanese words, spaces SHIFT_JIS > UTF-8", "ja-spaced", SJIS, UTF8),
    switching(14, "Japanese words, spaces UTF-8 > EUC-JP", "ja-spaced", UTF8, EUCJP),
    switching(15, "Chinese words, spaces GB18030 > UTF-8", "zh-spaced", GB18030, UTF8),
    switching(16, "Western words WINDOWS-1252 > UTF-8", "western-switching", CP1252, UTF8),
    switching(17, "switching scripts UTF-8 > UTF-8", "wordmix", UTF8, UTF8),
    switching(18, "markup around CJK UTF-8 > UTF-16LE", "markup", UTF8, UTF16LE),
    switching(19, "emoji among Latin UTF-8 > UTF-16LE", "emoji-latin", UTF8, UTF16LE),
]
STARTUP_SIZE = 1024

CHILD_ENV = dict(os.environ, LC_ALL="C.UTF-8")
TIME_BIN = "/usr/bin/time"


def log(msg):
    sys.stderr.write(msg + "\n")
    sys.stderr.flush()


# ---------------------------------------------------------------- running programs


def timed_run(argv):
    """Wall time of one run, output and errors to /dev/null. Returns (seconds, exit status)."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, CHILD_ENV, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    return elapsed, os.waitstatus_to_exitcode(status)


def rss_run(argv, scratch):
    """Peak resident set of one run in KiB, through /usr/bin/time.

    Not from our own wait4: a child spawned from this process inherits, in its maximum RSS,
    the high-water mark of this (much larger) Python process at exec time. /usr/bin/time is
    small, so what it reports is the child's own. Returns (KiB or None, status, stderr text).
    """
    have_time = os.access(TIME_BIN, os.X_OK)
    out = os.path.join(scratch, "time.out")
    cmd = ([TIME_BIN, "-f", "%M", "-o", out] if have_time else []) + argv
    p = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, env=CHILD_ENV)
    kib = None
    if have_time:
        with open(out) as f:
            lines = [ln for ln in f.read().split("\n") if ln.strip()]
        # With a failing child, time writes "Command exited with non-zero status N" first.
        if lines and lines[-1].strip().isdigit():
            kib = int(lines[-1])
    return kib, p.returncode, p.stderr.decode("utf-8", "replace")


def output_digest(argv):
    """SHA-256 of a run's standard output, read in pieces; (digest, status, stderr)."""
    h = hashlib.sha256()
    with tempfile.TemporaryFile() as err:
        p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err,
                             env=CHILD_ENV)
        for block in iter(lambda: p.stdout.read(1 << 16), b""):
            h.update(block)
        p.wait()
        err.seek(0)
        return h.hexdigest(), p.returncode, err.read().decode("utf-8", "replace")


def first_line(text):
    return (text.strip().split("\n") or [""])[0][:100]


# ---------------------------------------------------------------- measurements


def measure(programs, repeat, warmup, scratch):
    """Runs each program `repeat` times, interleaved so that drift hits them all alike.

    The first warm-up run of each program is the one under /usr/bin/time that gives its peak
    RSS; a program whose warm-up fails is not timed.
    """
    res = {}
    for name, argv in programs:
        kib, status, err = rss_run(argv, scratch)
        res[name] = {"rss_kib": kib, "status": status, "error": first_line(err) if status else "",
                     "times": []}
        for _ in range(max(warmup - 1, 0)):
            timed_run(argv)
    live = [(n, a) for n, a in programs if res[n]["status"] == 0]
    for _ in range(repeat):
        for name, argv in live:
            t, status = timed_run(argv)
            res[name]["times"].append(t)
            if status:
                res[name]["status"] = status
    for r in res.values():
        r["median_s"] = statistics.median(r["times"]) if r["times"] and not r["status"] else None
    return res


def check_output(w, iconv, python, uconv, path):
    """Whether the converter writes exactly what Python's codecs and uconv write for the file."""
    ours, status, err = output_digest(w.iconv_argv(iconv, path))
    if status:
        return "exit %d" % status
    verdicts = []
    for who, argv in (("python", w.peer_argv(python, path)), ("uconv", w.uconv_argv(uconv, path))):
        if argv is None:
            continue
        theirs, pstatus, _ = output_digest(argv)
        verdicts.append("no ref " + who if pstatus else None if ours == theirs else "DIFF " + who)
    bad = [v for v in verdicts if v]
    return ", ".join(bad) if bad else "same"


def callgrind(w, iconv, path, outdir):
    """Instructions executed (callgrind's Ir) for converting `path`; None if it failed."""
    out = os.path.join(outdir, "callgrind.w%d.%s.out" % (w.num, os.path.basename(path)))
    p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out]
                       + w.iconv_argv(iconv, path), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=CHILD_ENV)
    if p.returncode or not os.path.exists(out):
        return None, out
    with open(out) as f:
        for line in f:
            m = re.match(r"(summary|totals):\s*(\d+)", line)
            if m:
                return int(m.group(2)), out
    return None, out


# ---------------------------------------------------------------- report


def fmt_size(n):
    for unit, scale in (("GiB", 1 << 30), ("MiB", MIB), ("KiB", 1 << 10)):
        if n >= scale and n % scale == 0:
            return "%d %s" % (n // scale, unit)
    return "%d B" % n


def fmt_time(s):
    if s is None:
        return "-"
    return "%.1f ms" % (s * 1e3) if s < 10 else "%.2f s" % s


def fmt_rss(kib):
    return "-" if kib is None else "%.1f MiB" % (kib / 1024)


def fmt_ratio(a, b):
    return "-" if a is None or b is None or b == 0 else "%.2f" % (a / b)


def table(header, rows, markdown):
    if markdown:
        lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
        lines += ["| " + " | ".join(r) + " |" for r in rows]
        return "\n".join(lines)
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    def line(r):
        return "  ".join(c.ljust(w) if i < 2 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths)))
    return "\n".join([line(header), line(["-" * w for w in widths])] + [line(r) for r in rows])


def shown_path(path):
    """How the report names a program: relative to the project root when it lies inside, else
    by its name alone, so that no report (nor a table copied from one) names a folder of the
    machine it ran on."""
    if not path:
        return path
    path = os.path.abspath(path)
    if path.startswith(REPO + os.sep):
        return os.path.relpath(path, REPO)
    return os.path.basename(path)


def machine_info(iconv, python):
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    # The tree's revision says what was built only when the utility was built from this tree.
    inside = os.path.abspath(iconv).startswith(REPO + os.sep)
    rev = subprocess.run(["git", "-C", REPO, "describe", "--always", "--dirty"], capture_output=True,
                         text=True).stdout.strip() if inside and shutil.which("git") else ""
    pyver = subprocess.run([python, "-c", "import sys; print(sys.version.split()[0])"],
                           capture_output=True, text=True).stdout.strip()
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "nproc": len(os.sched_getaffinity(0)),
        "cpu": cpu,
        "kernel": platform.release(),
        "iconv": shown_path(iconv),
        "source": rev,
        "python": "%s (%s)" % (shown_path(python), pyver),
        "cat": shown_path(shutil.which("cat")),
    }


# ---------------------------------------------------------------- main


def parse_args(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("iconv", nargs="?", default=os.path.join(REPO, "build", "iconv"),
                    help="the built utility (default: build/iconv of this tree)")
    ap.add_argument("--quick", action="store_true",
                    help="a try-out in seconds: 1 MiB inputs, 3 runs, 20 start-ups, small callgrind")
    ap.add_argument("--sizes", help="input sizes of every workload but 10, e.g. 1M,64M (default 64M)")
    ap.add_argument("--workloads", help="which workloads, e.g. 1,4,10 (default all)")
    ap.add_argument("--repeat", type=int, help="timed runs per program (default 5)")
    ap.add_argument("--warmup", type=int, help="untimed runs first (default 1, the RSS run)")
    ap.add_argument("--startup-runs", type=int, help="runs of workload 10 (default 200)")
    ap.add_argument("--callgrind", help="workloads to count instructions of (default 1,4; 'none')")
    ap.add_argument("--callgrind-size", help="input size for the instruction count (default 4M)")
    ap.add_argument("--flat-workload", type=int, default=2,
                    help="workload of the memory flatness check (default 2)")
    ap.add_argument("--flat-sizes", help="the two sizes of the flatness check (default 1M,256M; "
                    "'none' skips it)")
    ap.add_argument("--uconv", default=shutil.which("uconv") or "",
                    help="ICU's uconv, a peer (default: the one on PATH; '' leaves it out)")
    ap.add_argument("--nohook", help="the utility built without positions (default: "
                    "iconv-nohook beside ICONV, when there; '' leaves it out)")
    ap.add_argument("--python", default="/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK)
                    else sys.executable, help="interpreter of the Python peer")
    ap.add_argument("--corpus-dir", help="where corpora go (default: bench-corpus beside ICONV)")
    ap.add_argument("--no-check", action="store_true",
                    help="skip comparing the converter's output with Python's")
    ap.add_argument("--markdown", action="store_true", help="print the tables in Markdown")
    ap.add_argument("--json", help="also write all figures to this file")
    ap.add_argument("--cpu", default="last",
                    help="CPU that every program runs on: a number, 'last' (the highest one "
                    "allowed, the default) or 'none' (wherever the scheduler puts them)")
    a = ap.parse_args(argv)
    q = a.quick
    a.sizes = [gen_corpus.parse_size(s) for s in (a.sizes or ("1M" if q else "64M")).split(",")]
    a.workloads = ([int(s) for s in a.workloads.split(",")] if a.workloads
                   else [w.num for w in WORKLOADS])
    a.repeat = a.repeat if a.repeat is not None else (3 if q else 5)
    a.warmup = a.warmup if a.warmup is not None else 1
    a.startup_runs = a.startup_runs or (20 if q else 200)
    cg = a.callgrind or "1,4"
    a.callgrind = [] if cg == "none" else [int(s) for s in cg.split(",")]
    a.callgrind_size = gen_corpus.parse_size(a.callgrind_size or ("256K" if q else "4M"))
    fs = a.flat_sizes or ("1M,16M" if q else "1M,256M")
    a.flat_sizes = [] if fs == "none" else [gen_corpus.parse_size(s) for s in fs.split(",")]
    work_numbers = [w.num for w in WORKLOADS]
    if a.repeat < 1 or any(n not in work_numbers for n in a.workloads + a.callgrind):
        ap.error("workloads are numbered 1 to %d and --repeat must be at least 1" % len(WORKLOADS))
    allowed = os.sched_getaffinity(0)
    if a.cpu == "none":
        a.cpu = None
    elif a.cpu == "last":
        a.cpu = max(allowed)
    elif not a.cpu.isdigit() or int(a.cpu) not in allowed:
        ap.error("--cpu: one of %s, 'last' or 'none'" % ",".join(map(str, sorted(allowed))))
    else:
        a.cpu = int(a.cpu)
    return a


def main(argv):
    a = parse_args(argv)
    iconv = os.path.abspath(a.iconv)
    if not os.access(iconv, os.X_OK):
        log("run.py: no executable at %s: build it first" % iconv)
        return 2
    nohook = a.nohook if a.nohook is not None else os.path.join(os.path.dirname(iconv), "iconv-nohook")
    nohook = os.path.abspath(nohook) if nohook and os.access(nohook, os.X_OK) else None
    uconv = a.uconv if a.uconv and os.access(a.uconv, os.X_OK) else None
    corpus_dir = os.path.abspath(a.corpus_dir or os.path.join(os.path.dirname(iconv), "bench-corpus"))
    work = {w.num: w for w in WORKLOADS}
    cat = shutil.which("cat")
    info = machine_info(iconv, a.python)
    info["nohook"], info["uconv"] = shown_path(nohook), shown_path(uconv)
    # On a shared machine the cores differ in speed from one moment to the next; with every
    # program (children inherit this) on the same one, each ratio compares like with like.
    if a.cpu is not None:
        os.sched_setaffinity(0, {a.cpu})
    info["pinned_cpu"] = a.cpu
    result = {"machine": info, "workloads": [], "callgrind": [], "flat": None}
    targets = []

    def corpus(w, size):
        log("  corpus %s %s %s" % (w.kind, w.src[1], fmt_size(size)))
        return gen_corpus.corpus_path(corpus_dir, w.kind, w.src[1], size)

    with tempfile.TemporaryDirectory(prefix="bench-") as scratch:
        rows = []
        for num in a.workloads:
            w = work[num]
            for size in ([STARTUP_SIZE] if w.startup else a.sizes):
                log("workload %d: %s, %s" % (num, w.name, fmt_size(size)))
                path = corpus(w, size)
                programs = [("iconv", w.iconv_argv(iconv, path))]
                if nohook:
                    programs.append(("nohook", w.iconv_argv(nohook, path)))
                if w.uconv_argv(uconv, path):
                    programs.append(("uconv", w.uconv_argv(uconv, path)))
                programs += [("python", w.peer_argv(a.python, path)), ("cat", [cat, path])]
                check = "-" if a.no_check else check_output(w, iconv, a.python, uconv, path)
                if w.startup:
                    res = measure(programs, a.startup_runs, max(a.warmup, 10), scratch)
                else:
                    res = measure(programs, a.repeat, a.warmup, scratch)
                ours, py, ct = (res[n]["median_s"] for n in ("iconv", "python", "cat"))
                nh, uc = (res[n]["median_s"] if n in res else None for n in ("nohook", "uconv"))
                rec = {"workload": num, "name": w.name, "size": size, "check": check, "runs": res}
                result["workloads"].append(rec)
                note = res["iconv"]["error"].replace(iconv, "iconv").replace(corpus_dir + os.sep, "")
                mibs = "-" if ours is None or w.startup else "%.0f" % (size / MIB / ours)
                rows.append([str(num), w.name, fmt_size(size) + (" x%d" % a.startup_runs if w.startup else ""),
                             fmt_time(ours), mibs, fmt_rss(res["iconv"]["rss_kib"] if ours else None),
                             fmt_time(nh), fmt_time(uc), fmt_time(py), fmt_rss(res["python"]["rss_kib"]),
                             fmt_time(ct), fmt_ratio(ours, nh), fmt_ratio(ours, uc), fmt_ratio(ours, py),
                             fmt_ratio(ours, ct), check if not note else note])
                if ours is not None:
                    if w.startup:
                        targets.append(("w%d time/cat <= %.1f" % (num, MAX_STARTUP_RATIO_CAT),
                                        ours / ct <= MAX_STARTUP_RATIO_CAT))
                    else:
                        targets.append(("w%d %s time/python <= %.2f" % (num, fmt_size(size), w.max_python),
                                        ours / py <= w.max_python))
                        limit = w.max_uconv
                        if uc:
                            targets.append(("w%d %s time/uconv <= %.2f" % (num, fmt_size(size), limit),
                                            ours / uc <= limit))
                        if nh:
                            targets.append(("w%d %s time/nohook <= %.2f" % (num, fmt_size(size), MAX_RATIO_NOHOOK),
                                            ours / nh <= MAX_RATIO_NOHOOK))
                    kib = res["iconv"]["rss_kib"]
                    if kib is not None:
                        targets.append(("w%d peak RSS <= 8 MiB" % num, kib <= MAX_RSS_KIB))

        cg_rows = []
        if a.callgrind and not shutil.which("valgrind"):
            log("valgrind not found: no instruction counts")
        elif a.callgrind:
            empty = os.path.join(scratch, "empty")
            open(empty, "wb").close()
            for num in a.callgrind:
                w = work[num]
                log("callgrind: workload %d, %s" % (num, fmt_size(a.callgrind_size)))
                path = corpus(w, a.callgrind_size)
                total, out = callgrind(w, iconv, path, os.path.dirname(path))
                base, _ = callgrind(w, iconv, empty, scratch)
                rec = {"workload": num, "size": a.callgrind_size, "ir": total, "ir_empty": base,
                       "profile": shown_path(out)}
                result["callgrind"].append(rec)
                per = "-" if total is None else "%.1f" % (total / a.callgrind_size)
                net = "-" if total is None or base is None else "%.1f" % ((total - base) / a.callgrind_size)
                cg_rows.append([str(num), w.name, fmt_size(a.callgrind_size),
                                "-" if total is None else "{:,}".format(total),
                                "-" if base is None else "{:,}".format(base), per, net])

        flat_rows = []
        if a.flat_sizes:
            w = work[a.flat_workload]
            got = []
            for size in a.flat_sizes:
                log("memory: workload %d, %s" % (w.num, fmt_size(size)))
                path = corpus(w, size)
                kib, status, err = rss_run(w.iconv_argv(iconv, path), scratch)
                got.append(kib if status == 0 else None)
                flat_rows.append([str(w.num), w.name, fmt_size(size),
                                  fmt_rss(kib) if status == 0 else first_line(err)])
            result["flat"] = {"workload": w.num, "sizes": a.flat_sizes, "rss_kib": got}
            if None not in got and len(got) > 1:
                growth = max(got) - min(got)
                targets.append(("w%d RSS growth %s to %s <= 1 MiB" % (w.num, fmt_size(a.flat_sizes[0]),
                                fmt_size(a.flat_sizes[-1])), growth <= MAX_RSS_GROWTH_KIB))

    print("Machine: %d CPUs, %s, Linux %s; %s" % (info["nproc"], info["cpu"], info["kernel"], info["date"]))
    print("iconv: %s (source %s); without positions: %s" % (info["iconv"], info["source"] or "?",
                                                          info["nohook"] or "-"))
    print("peers: %s, %s, %s" % (info["uconv"] or "no uconv", info["python"], info["cat"]))
    print("Median of %d runs after %d warm-up (workload 10: median of %d runs); output to /dev/null; %s.\n"
          % (a.repeat, a.warmup, a.startup_runs,
             "every program on CPU %d" % a.cpu if a.cpu is not None else "not pinned to a CPU"))
    print(table(["#", "workload", "input", "iconv", "MiB/s", "RSS", "nohook", "uconv", "python", "py RSS",
                 "cat", "/nohook", "/uconv", "/python", "/cat", "output"], rows, a.markdown))
    if cg_rows:
        print("\nInstructions (callgrind Ir), per input byte; 'net' leaves out the cost of an empty input:\n")
        print(table(["#", "workload", "input", "Ir", "Ir empty input", "Ir/byte", "net Ir/byte"], cg_rows,
                    a.markdown))
    if flat_rows:
        print("\nPeak RSS against input size:\n")
        print(table(["#", "workload", "input", "iconv RSS"], flat_rows, a.markdown))
    if targets:
        missed = [name for name, ok in targets if not ok]
        print("\nTargets: %d of %d met%s" % (len(targets) - len(missed), len(targets),
                                              "; missed: " + ", ".join(missed) if missed else ""))
    if a.json:
        with open(a.json, "w") as f:
            json.dump(result, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
