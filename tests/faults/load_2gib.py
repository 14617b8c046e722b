#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Load test: streams 2 GiB through the utility over pipes and checks the output against a
reference computed independently with Python's codecs, with the utility's memory flat.

    tests/faults/load_2gib.py BUILD/iconv [--mib N]

For UTF-8 -> UTF-16LE and SHIFT_JIS -> UTF-8: the input is a pseudo-random sequence of text
blocks of odd sizes, so the utility's 4096-byte reads cut characters everywhere. The input
is written by one thread while the main thread reads and hashes the output; the reference
hash is built from Python's encoding of the same blocks. The utility's resident memory is
sampled all along: its peak must stay small and must not grow between the first tenth of
the run and the end. Takes about a minute per conversion; not part of the unit suites.
"""
import argparse
import hashlib
import subprocess
import sys
import threading
import time

BLOCKS = 24


def lcg(seed):
    while True:
        seed = (seed * 6364136223846793005 + 1442695040888963407) % 2**64
        yield seed >> 33


def sjis_safe_pool():
    # Characters whose Shift_JIS mapping is the same in every common table: ASCII without
    # the two bytes vendors disagree on (0x5C, 0x7E), half-width katakana, hiragana,
    # katakana and the first level of JIS X 0208 kanji.
    pool = [chr(c) for c in range(0x20, 0x7F) if c not in (0x5C, 0x7E)] + ["\n"]
    pool += [chr(c) for c in range(0xFF61, 0xFFA0)]
    pool += [chr(c) for c in range(0x3041, 0x3094)]
    pool += [chr(c) for c in range(0x30A1, 0x30F7)]
    for lead in range(0x88, 0x99):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            try:
                ch = bytes([lead, trail]).decode("shift_jis")
            except UnicodeDecodeError:
                continue
            if len(ch) == 1 and 0x4E00 <= ord(ch) <= 0x9FFF:
                pool.append(ch)
    return pool


def unicode_pool():
    pool = [chr(c) for c in range(0x20, 0x7F)] + ["\n", "\t"]
    pool += [chr(c) for c in range(0xA0, 0x250)]        # Latin
    pool += [chr(c) for c in range(0x391, 0x3CA)]       # Greek
    pool += [chr(c) for c in range(0x410, 0x450)]       # Cyrillic
    pool += [chr(c) for c in range(0x4E00, 0x4E00 + 2000)]  # CJK
    pool += [chr(c) for c in range(0xAC00, 0xAC00 + 500)]   # Hangul
    pool += [chr(c) for c in range(0x1F600, 0x1F650)]   # outside the BMP: UTF-16 pairs
    return pool


def make_blocks(pool, seed):
    rnd = lcg(seed)
    blocks = []
    for i in range(BLOCKS):
        n = 30000 + next(rnd) % 170000 + i  # odd, varied sizes
        # Runs of ASCII now and then, as real text has.
        chars = []
        while len(chars) < n:
            if next(rnd) % 4 == 0:
                chars.extend("plain ascii words go here " * (1 + next(rnd) % 8))
            else:
                chars.extend(pool[next(rnd) % len(pool)] for _ in range(1 + next(rnd) % 64))
        blocks.append("".join(chars[:n]))
    return blocks


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def run(iconv, src, dst, src_codec, dst_codec, pool, total):
    blocks = make_blocks(pool, seed=len(src) * 7919 + len(dst))
    inputs = [b.encode(src_codec) for b in blocks]
    outputs = [b.encode(dst_codec) for b in blocks]
    order = []
    rnd, size = lcg(12345), 0
    while size < total:
        k = next(rnd) % BLOCKS
        order.append(k)
        size += len(inputs[k])

    proc = subprocess.Popen([iconv, "-f", src, "-t", dst], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, env={"LC_ALL": "C.UTF-8"}, bufsize=0)
    expected = hashlib.sha1()
    expected_len = 0
    samples = []  # (bytes read so far, RSS in KiB)
    state = {"read": 0, "done": False}

    def feed():
        nonlocal expected_len
        try:
            for k in order:
                proc.stdin.write(inputs[k])
                expected.update(outputs[k])
                expected_len += len(outputs[k])
        except BrokenPipeError:
            pass
        proc.stdin.close()

    def watch():
        while not state["done"]:
            r = rss_kib(proc.pid)
            if r is not None:
                samples.append((state["read"], r))
            time.sleep(0.2)

    start = time.monotonic()
    writer = threading.Thread(target=feed)
    watcher = threading.Thread(target=watch)
    writer.start()
    watcher.start()
    got = hashlib.sha1()
    while True:
        chunk = proc.stdout.read(1 << 20)
        if not chunk:
            break
        got.update(chunk)
        state["read"] += len(chunk)
    status = proc.wait()
    state["done"] = True
    writer.join()
    watcher.join()
    secs = time.monotonic() - start

    problems = []
    if status != 0:
        problems.append(f"exit status {status}")
    if state["read"] != expected_len or got.digest() != expected.digest():
        problems.append(f"output differs from the reference ({state['read']} bytes, "
                        f"expected {expected_len})")
    if len(samples) < 5:
        problems.append("too few memory samples")
    else:
        early = [r for n, r in samples if n <= expected_len // 10] or [samples[0][1]]
        peak = max(r for _, r in samples)
        if peak > 64 * 1024:
            problems.append(f"peak resident memory {peak} KiB")
        if peak > max(early) + 8 * 1024:
            problems.append(f"memory grew from {max(early)} KiB to {peak} KiB")
    peak = max((r for _, r in samples), default=0)
    print(f"{src} -> {dst}: {size / 2**20:.0f} MiB in, {state['read'] / 2**20:.0f} MiB out, "
          f"{secs:.1f} s ({size / 2**20 / secs:.0f} MiB/s), peak RSS {peak} KiB: "
          + ("; ".join(problems) if problems else "ok"))
    return not problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("iconv")
    ap.add_argument("--mib", type=int, default=2048, help="input size of each conversion")
    args = ap.parse_args()
    total = args.mib << 20
    ok = run(args.iconv, "UTF-8", "UTF-16LE", "utf-8", "utf-16-le", unicode_pool(), total)
    ok &= run(args.iconv, "SHIFT_JIS", "UTF-8", "shift_jis", "utf-8", sjis_safe_pool(), total)
    print("load test " + ("passed" if ok else "FAILED"))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
