#!/usr/bin/env python3
"""Speed-up of validating on several Python threads instead of one, per thread count.

The module releases the interpreter lock for the whole of reading and validating, so threads
should validate side by side. Runs the installed `vorn` (`pip install .` first) over a set of
files, once per thread count, checks that every run gives the outcomes of the one-thread run, and
prints the time and speed-up per thread count. Beside it, in the same run, a pure-CPU reference
that is known to run in parallel (hashlib hashing large buffers, which releases the lock too) is
timed on the same thread counts: on a shared, loaded machine that reference is the ceiling.

Sets: `corpus` (the files of ../shared/corpus/verapdf, each with the profile named by its
folder) or `real` (the realistic files of bench/realistic.py, generated when missing, each
validated --repeat times so that the threads have work of even size).

    .venv/bin/python bench/threads.py [--set corpus|real] [--files N] [--threads 1,2,4,8]
                                      [--rounds R] [--scale S] [--repeat K]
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


def outcome(job: tuple[Path, str]) -> tuple[str, ...]:
    path, profile = job
    try:
        report = vorn.validate_pdf(path, profile=profile)
        return ("report", report.to_json())
    except vorn.ValidationError as error:
        return (type(error).__name__, str(error))


def timed(jobs: list[tuple[Path, str]], threads: int, rounds: int) -> tuple[float, float, list[tuple[str, ...]]]:
    """The best wall time of `rounds` runs, the process CPU time of that run, and the outcomes."""
    best, best_cpu = float("inf"), 0.0
    results: list[tuple[str, ...]] = []
    for _ in range(rounds):
        start, start_cpu = time.perf_counter(), time.process_time()
        with ThreadPoolExecutor(max_workers=threads) as pool:
            results = list(pool.map(outcome, jobs))
        seconds = time.perf_counter() - start
        if seconds < best:
            best, best_cpu = seconds, time.process_time() - start_cpu
    return best, best_cpu, results


def reference(threads: int, rounds: int) -> tuple[float, float]:
    buffer = bytes(16 * 1024 * 1024)
    best, best_cpu = float("inf"), 0.0
    for _ in range(rounds):
        start, start_cpu = time.perf_counter(), time.process_time()
        with ThreadPoolExecutor(max_workers=threads) as pool:
            list(pool.map(lambda _: hashlib.sha256(buffer).digest(), range(32)))
        seconds = time.perf_counter() - start
        if seconds < best:
            best, best_cpu = seconds, time.process_time() - start_cpu
    return best, best_cpu


def corpus_jobs(count: int) -> list[tuple[Path, str]]:
    files = sorted(CORPUS.rglob("*.pdf"))
    if count:
        files = files[:: max(1, len(files) // count)][:count]
    return [(path, path.relative_to(CORPUS).parts[0]) for path in files]


def real_jobs(scale: float, repeat: int) -> list[tuple[Path, str]]:
    sys.path.insert(0, str(Path(__file__).resolve().parent))
    import realistic

    files = [(path, profile) for _, path, profile in realistic.realistic_set(scale)]
    return files * repeat


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--set", choices=["corpus", "real"], default="corpus")
    parser.add_argument("--files", type=int, default=0, help="at most this many corpus files (0: all)")
    parser.add_argument("--threads", default="1,2,4,8", help="thread counts, comma-separated")
    parser.add_argument("--rounds", type=int, default=3, help="best of this many runs")
    parser.add_argument("--scale", type=float, default=1.0, help="size of the realistic files")
    parser.add_argument("--repeat", type=int, default=8, help="validations of each realistic file per run")
    args = parser.parse_args()
    counts = sorted({int(n) for n in args.threads.split(",")} | {1})
    if args.set == "corpus":
        if not CORPUS.is_dir():
            print(f"no corpus at {CORPUS}")
            return 1
        jobs = corpus_jobs(args.files)
    else:
        jobs = real_jobs(args.scale, args.repeat)
    if not jobs:
        print("no files to validate")
        return 1
    size = sum(path.stat().st_size for path, _ in jobs)
    outcome(jobs[0])  # warm up the import and the reader
    print(f"{args.set}: {len(jobs)} validations, {size / 1e6:.1f} MB, {os.cpu_count()} CPUs, best of {args.rounds}, "
          f"load average {os.getloadavg()[0]:.1f} at the start")
    # CPU/wall is the number of cores the run kept busy; CPU x is the CPU time against the
    # one-thread run (above 1 when threads cost each other work, whatever the machine's load).
    print(f"{'threads':>7} {'vorn s':>8} {'speed-up':>9} {'CPU s':>7} {'CPU/wall':>8} {'CPU x':>6}"
          f" {'reference s':>12} {'ref speed-up':>13} {'ref CPU/wall':>12}")
    serial: list[tuple[str, ...]] = []
    same = True
    base = base_cpu = ref_base = 0.0
    for threads in counts:
        seconds, cpu, results = timed(jobs, threads, args.rounds)
        ref_seconds, ref_cpu = reference(threads, args.rounds)
        if threads == 1:
            serial, base, base_cpu, ref_base = results, seconds, cpu, ref_seconds
        same = same and results == serial
        print(f"{threads:>7} {seconds:>8.3f} {base / seconds:>8.2f}x {cpu:>7.2f} {cpu / seconds:>8.2f}"
              f" {cpu / max(base_cpu, 1e-6):>6.2f} {ref_seconds:>12.3f} {ref_base / ref_seconds:>12.2f}x"
              f" {ref_cpu / ref_seconds:>12.2f}", flush=True)
    print(f"load average {os.getloadavg()[0]:.1f} at the end; same outcomes on every run: {same}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
