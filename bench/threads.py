#!/usr/bin/env python3
"""Speed-up of validating corpus files on eight Python threads instead of one.

The module releases the interpreter lock for the whole of reading and validating, so threads
should validate side by side. Runs the installed `vorn` (`pip install .` first) over the files
of ../shared/corpus/verapdf, each with the profile named by its folder, once on one thread and
once on eight, checks that both runs give the same outcomes, and prints the times. For scale it
also times a reference that is known to run in parallel (hashlib hashing large buffers, which
releases the lock too) on the same thread counts: on a loaded machine that is the ceiling.

    .venv/bin/python bench/threads.py [--files N] [--threads T] [--rounds R]
"""

from __future__ import annotations

import argparse
import hashlib
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import vorn

CORPUS = Path(__file__).resolve().parent.parent.parent / "shared" / "corpus" / "verapdf"


def outcome(path: Path) -> tuple[str, ...]:
    try:
        report = vorn.validate_pdf(path, profile=path.relative_to(CORPUS).parts[0])
        return ("report", report.to_json())
    except vorn.ValidationError as error:
        return (type(error).__name__, str(error))


def timed(files: list[Path], threads: int, rounds: int) -> tuple[float, list[tuple[str, ...]]]:
    best = float("inf")
    results: list[tuple[str, ...]] = []
    for _ in range(rounds):
        start = time.perf_counter()
        with ThreadPoolExecutor(max_workers=threads) as pool:
            results = list(pool.map(outcome, files))
        best = min(best, time.perf_counter() - start)
    return best, results


def reference(threads: int, rounds: int) -> float:
    buffer = bytes(16 * 1024 * 1024)
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        with ThreadPoolExecutor(max_workers=threads) as pool:
            list(pool.map(lambda _: hashlib.sha256(buffer).digest(), range(32)))
        best = min(best, time.perf_counter() - start)
    return best


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=0, help="at most this many files (0: all)")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=3, help="best of this many runs")
    args = parser.parse_args()
    if not CORPUS.is_dir():
        print(f"no corpus at {CORPUS}")
        return 1
    files = sorted(CORPUS.rglob("*.pdf"))
    if args.files:
        files = files[:: max(1, len(files) // args.files)][: args.files]
    size = sum(f.stat().st_size for f in files)
    outcome(files[0])  # warm up the import and the reader
    one, serial = timed(files, 1, args.rounds)
    many, parallel = timed(files, args.threads, args.rounds)
    print(f"{len(files)} files, {size / 1e6:.1f} MB, {os.cpu_count()} CPUs, best of {args.rounds}")
    print(f"1 thread:   {one:7.3f} s")
    print(f"{args.threads} threads: {many:7.3f} s")
    print(f"speed-up:   {one / many:7.2f}x")
    ref_one, ref_many = reference(1, args.rounds), reference(args.threads, args.rounds)
    print(f"reference speed-up (sha256, {args.threads} threads): {ref_one / ref_many:.2f}x; "
          f"load average {os.getloadavg()[0]:.1f}")
    print("same outcomes on both runs:", parallel == serial)
    return 0 if parallel == serial else 1


if __name__ == "__main__":
    sys.exit(main())
