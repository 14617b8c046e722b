#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The benchmark's report names no folder of the machine it ran on: the utility relative to
the project root (or by its name, when built elsewhere), the peers by their names.

    python3 bench/report_test.py ICONV
"""

import os
import re
import subprocess
import sys
import tempfile

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH_DIR)


def main(iconv):
    iconv = os.path.abspath(iconv)
    inside = iconv.startswith(REPO + os.sep)
    want = os.path.relpath(iconv, REPO) if inside else os.path.basename(iconv)
    failures = []
    with tempfile.TemporaryDirectory(prefix="bench-report-") as corpus:
        for extra in ([], ["--markdown"]):
            # The start-up workload alone, a few runs: the report, not the figures, is tested.
            argv = [sys.executable, os.path.join(BENCH_DIR, "run.py"), iconv, "--workloads", "10",
                    "--startup-runs", "2", "--repeat", "1", "--warmup", "1", "--callgrind", "none",
                    "--flat-sizes", "none", "--corpus-dir", corpus] + extra
            p = subprocess.run(argv, capture_output=True, text=True)
            if p.returncode:
                failures.append("%s: exit %d\n%s" % (" ".join(extra), p.returncode, p.stderr))
                continue
            lines = p.stdout.split("\n")
            head = [ln for ln in lines if ln.startswith("iconv: ")]
            if len(head) != 1 or not head[0].startswith("iconv: %s (source " % want):
                failures.append("the utility is not named %s: %s" % (want, head))
            # A path of two parts or more (the ratio columns are "/cat" and so on); output goes
            # to /dev/null, which is the same on every machine.
            for ln in lines:
                for m in re.finditer(r"(?<![\w.])/[\w.+-]+(/[\w.+-]+)+", ln):
                    if m.group(0) != "/dev/null":
                        failures.append("an absolute path in the report: " + ln)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
