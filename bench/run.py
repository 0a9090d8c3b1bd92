#!/usr/bin/env python3
"""Benchmarks of vorn (`make bench`).

Each benchmark is one section: a function that receives the shared context (build directory,
input files) and prints its own table. Add a section by writing such a function and listing
it in SECTIONS.

Inputs: two generated PDFs of many small objects (50 MB and 250 MB, written once into /tmp,
with a valid cross-reference table) and the largest real PDF of ../shared/corpus when it exists.
Every measurement runs in a child process started through the exec wrapper (bench/exec_peak.cpp),
which reports the child's own peak resident memory.
"""

from __future__ import annotations

import argparse
import itertools
import os
import shutil
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

MIB = 1024 * 1024
ROOT = Path(__file__).resolve().parent.parent
CORPUS = ROOT.parent / "shared" / "corpus"


@dataclass
class Run:
    seconds: float  # measured by the child itself when it reports it, else wall time
    wall_seconds: float
    max_rss_bytes: int
    returncode: int
    stdout: str


@dataclass
class Context:
    build: Path
    files: list[Path] = field(default_factory=list)
    failures: list[str] = field(default_factory=list)


# The small program that starts each measured command and reports its peak memory
# (bench/exec_peak.cpp); set by main() from the build directory.
EXEC_WRAPPER: Path | None = None


def run_child(command: list[str], wrapped: bool = True) -> Run:
    """Runs a command, returning its time and its peak resident memory.

    A child started from this (large) process takes this process's resident size as its peak:
    the kernel records the peak of the old address space at exec, and that holds for fork and
    posix_spawn alike. So the command is started through the exec wrapper, which forks it from
    a small process and reports the child's own peak on its standard error, as /usr/bin/time
    does. Without the wrapper (or with `wrapped` false) the peak comes from os.wait4 and is
    only an upper bound.
    """
    use_wrapper = wrapped and EXEC_WRAPPER is not None and EXEC_WRAPPER.exists()
    if use_wrapper:
        command = [str(EXEC_WRAPPER), *command]
    read_end, write_end = os.pipe()
    report_read, report_write = os.pipe()
    actions = [
        (os.POSIX_SPAWN_DUP2, write_end, 1),
        (os.POSIX_SPAWN_DUP2, report_write, 2) if use_wrapper else (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_CLOSE, read_end),
        (os.POSIX_SPAWN_CLOSE, write_end),
        (os.POSIX_SPAWN_CLOSE, report_read),
        (os.POSIX_SPAWN_CLOSE, report_write),
    ]
    start = time.perf_counter()
    pid = os.posix_spawnp(command[0], command, os.environ, file_actions=actions)
    os.close(write_end)
    os.close(report_write)
    with os.fdopen(read_end, "rb") as pipe:
        stdout = pipe.read().decode(errors="replace")
    with os.fdopen(report_read, "rb") as pipe:
        report = pipe.read().decode(errors="replace")
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    seconds = wall
    for item in stdout.split():
        if item.startswith("seconds="):
            seconds = float(item.split("=", 1)[1])
    max_rss = usage.ru_maxrss * 1024
    for item in report.split():
        if item.startswith("max_rss_kib="):
            max_rss = int(item.split("=", 1)[1]) * 1024
    return Run(seconds, wall, max_rss, os.waitstatus_to_exitcode(status), stdout.strip())


def time_peak_kib(command: list[str]) -> int | None:
    """The peak resident memory of `command` in KiB as /usr/bin/time -f %M measures it."""
    if not Path("/usr/bin/time").exists():
        return None
    read_end, write_end = os.pipe()
    actions = [
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_DUP2, write_end, 2),
        (os.POSIX_SPAWN_CLOSE, read_end),
        (os.POSIX_SPAWN_CLOSE, write_end),
    ]
    pid = os.posix_spawn("/usr/bin/time", ["/usr/bin/time", "-f", "peak=%M", *command], os.environ,
                         file_actions=actions)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        text = pipe.read().decode(errors="replace")
    os.waitpid(pid, 0)
    for item in text.split():
        if item.startswith("peak="):
            return int(item.split("=", 1)[1])
    return None


# ---------------------------------------------------------------------------------------
# Inputs


def generate_pdf(path: Path, target_bytes: int) -> None:
    """Writes a PDF of many small objects (dictionaries, arrays, strings, small streams)
    with a classic cross-reference table, in one pass."""
    offsets: list[int] = []
    position = 0
    temporary = path.with_suffix(".tmp")
    with open(temporary, "wb", buffering=8 * MIB) as out:

        def write(data: bytes) -> None:
            nonlocal position
            out.write(data)
            position += len(data)

        write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        number = 0
        payload = b"BT /F1 12 Tf 72 712 Td (Hello, small stream) Tj ET"
        while position + 20 * len(offsets) < target_bytes:
            number += 1
            offsets.append(position)
            kind = number % 4
            if kind == 0:
                body = b"<< /Type /Annot /Subtype /Link /Rect [0 0 %d 20] /Border [0 0 0] /P %d 0 R >>" % (
                    number % 600, max(1, number - 1))
            elif kind == 1:
                body = b"[%d 0 R %d.5 (text %d) /Name%d true null <48656C6C6F>]" % (
                    max(1, number - 2), number % 1000, number, number % 97)
            elif kind == 2:
                body = b"<< /Length %d /Filter /Nothing >>\nstream\n%s\nendstream" % (len(payload), payload)
            else:
                body = b"<< /Title (Object %d) /Kids [%d 0 R] /Count %d >>" % (number, max(1, number - 3), number % 50)
            write(b"%d 0 obj\n%s\nendobj\n" % (number, body))
        number += 1
        offsets.append(position)
        write(b"%d 0 obj\n<< /Type /Catalog >>\nendobj\n" % number)
        xref = position
        write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1))
        for first in range(0, len(offsets), 65536):
            write(b"".join(b"%010d 00000 n \n" % offset for offset in offsets[first:first + 65536]))
        write(b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, number, xref))
    temporary.rename(path)


def bench_inputs() -> list[Path]:
    files = []
    for megabytes in (50, 250):
        path = Path(f"/tmp/vorn-bench-{megabytes}mb.pdf")
        if not path.exists():
            print(f"generating {path} ...", flush=True)
            generate_pdf(path, megabytes * 1000 * 1000)
        files.append(path)
    if CORPUS.is_dir():
        pdfs = [p for p in CORPUS.rglob("*") if p.is_file() and p.suffix.lower() == ".pdf"]
        if pdfs:
            files.append(max(pdfs, key=lambda p: p.stat().st_size))
    else:
        print(f"(no corpus at {CORPUS}: skipping the real file)")
    return files


# ---------------------------------------------------------------------------------------
# Sections


def section_raw_scan(context: Context) -> None:
    """The raw file-structure scan against `qpdf --check` on the same files."""
    binary = context.build / "bench" / "vorn_bench_raw_scan"
    if not binary.exists():
        context.failures.append(f"{binary} is missing: build first")
        return
    qpdf = shutil.which("qpdf")
    print("\n## Raw file-structure scan (object count unlimited, all other limits default)")
    header = f"{'file':<28} {'MB':>8} {'scan s':>8} {'scan MB/s':>10} {'scan RSS MiB':>13} {'RSS-input':>10}"
    header += f" {'qpdf s':>8} {'qpdf MB/s':>10} {'qpdf RSS MiB':>13}"
    print(header)
    rates = {}
    for path in context.files:
        size = path.stat().st_size
        megabytes = size / 1e6
        scan = run_child([str(binary), str(path), "--max-object-count", str(2**64 - 1)])
        if scan.returncode != 0:
            context.failures.append(f"scan of {path} failed: {scan.stdout}")
            continue
        line = f"{path.name[:28]:<28} {megabytes:>8.1f} {scan.seconds:>8.3f} {megabytes / scan.seconds:>10.1f}"
        line += f" {scan.max_rss_bytes / MIB:>13.1f} {(scan.max_rss_bytes - size) / MIB:>10.1f}"
        if qpdf:
            check = run_child([qpdf, "--check", str(path)])
            line += f" {check.wall_seconds:>8.3f} {megabytes / check.wall_seconds:>10.1f} {check.max_rss_bytes / MIB:>13.1f}"
            if check.wall_seconds <= scan.wall_seconds:
                context.failures.append(f"{path.name}: the scan ({scan.wall_seconds:.2f} s) is not faster than qpdf --check")
        print(line, flush=True)
        print(f"    {scan.stdout}")
        rates[path] = megabytes / scan.seconds
        if path.name.startswith("vorn-bench-250mb") and scan.max_rss_bytes > size + 128 * MIB:
            context.failures.append(f"{path.name}: peak memory {scan.max_rss_bytes / MIB:.0f} MiB exceeds input + 128 MiB")
    generated = [rates[p] for p in rates if p.name.startswith("vorn-bench-")]
    if len(generated) == 2:
        ratio = generated[1] / generated[0]
        print(f"throughput 250 MB / 50 MB: {ratio:.2f} (1.0 means linear)")
        if ratio < 0.6:
            context.failures.append(f"the scan does not look linear: throughput ratio {ratio:.2f}")


def largest_corpus_files(count: int) -> list[Path]:
    if not CORPUS.is_dir():
        return []
    pdfs = [p for p in CORPUS.rglob("*") if p.is_file() and p.suffix.lower() == ".pdf"]
    return sorted(pdfs, key=lambda p: p.stat().st_size, reverse=True)[:count]


def generated_and_largest_files(context: Context) -> list[Path]:
    """The generated files, then the five largest corpus files."""
    files = [p for p in context.files if p.name.startswith("vorn-bench-")]
    return files + [p for p in largest_corpus_files(5) if p not in files]


def section_preparation(context: Context) -> None:
    """Preparation for validation (raw scan, repair, reader load, page list, summary) against
    `qpdf --check` on the generated files and the largest corpus files. Both are timed as whole
    child processes (reading the file included); preparation must not be slower (10 % and 20 ms
    of slack for timer noise on small files)."""
    binary = context.build / "bench" / "vorn_bench_prepare"
    if not binary.exists():
        context.failures.append(f"{binary} is missing: build first")
        return
    qpdf = shutil.which("qpdf")
    files = generated_and_largest_files(context)
    print("\n## Preparation for validation (object count unlimited, all other limits default)")
    header = f"{'file':<28} {'MB':>8} {'prep s':>8} {'prep wall':>10} {'prep RSS MiB':>13}"
    header += f" {'qpdf wall':>10} {'qpdf RSS MiB':>13}"
    print(header)
    for path in files:
        size = path.stat().st_size
        prepare = run_child([str(binary), str(path), "--max-object-count", str(2**64 - 1)])
        if prepare.returncode != 0:
            context.failures.append(f"preparation of {path} failed: {prepare.stdout}")
            continue
        line = f"{path.name[:28]:<28} {size / 1e6:>8.1f} {prepare.seconds:>8.3f} {prepare.wall_seconds:>10.3f}"
        line += f" {prepare.max_rss_bytes / MIB:>13.1f}"
        if qpdf:
            check = run_child([qpdf, "--check", str(path)])
            line += f" {check.wall_seconds:>10.3f} {check.max_rss_bytes / MIB:>13.1f}"
            if prepare.wall_seconds > check.wall_seconds * 1.1 + 0.02:
                context.failures.append(
                    f"{path.name}: preparation ({prepare.wall_seconds:.2f} s) is slower than qpdf --check "
                    f"({check.wall_seconds:.2f} s)")
        print(line, flush=True)
        print(f"    {prepare.stdout}")
        phases = run_child([str(binary), str(path), "--max-object-count", str(2**64 - 1), "--phases"])
        print(f"    phases: {phases.stdout}")



def generate_bare_streams(path: Path, target_bytes: int) -> None:
    """Writes a file made only of empty `stream`/`endstream` pairs: 17 input bytes per stream,
    the shape that costs the stream index the most per input byte (no object limit applies)."""
    unit = b"stream\nendstream "
    temporary = path.with_suffix(".tmp")
    with open(temporary, "wb", buffering=8 * MIB) as out:
        out.write(b"%PDF-1.4\n")
        block = unit * 65536
        written = 9
        while written + len(block) <= target_bytes:
            out.write(block)
            written += len(block)
        out.write(unit * ((target_bytes - written) // len(unit)))
    temporary.rename(path)


def section_bare_streams(context: Context) -> None:
    """Peak memory of the raw scan over a file of bare streams only."""
    binary = context.build / "bench" / "vorn_bench_raw_scan"
    if not binary.exists():
        context.failures.append(f"{binary} is missing: build first")
        return
    path = Path("/tmp/vorn-bench-bare-streams-250mb.pdf")
    if not path.exists():
        print(f"generating {path} ...", flush=True)
        generate_bare_streams(path, 250 * 1000 * 1000)
    size = path.stat().st_size
    print("\n## Raw scan of bare streams only (default limits)")
    print(f"{'file':<34} {'MB':>8} {'scan s':>8} {'scan RSS MiB':>13} {'RSS-input MiB':>14} {'(RSS-input)/input':>18}")
    scan = run_child([str(binary), str(path)])
    if scan.returncode != 0:
        context.failures.append(f"scan of {path} failed: {scan.stdout}")
        return
    extra = scan.max_rss_bytes - size
    print(f"{path.name[:34]:<34} {size / 1e6:>8.1f} {scan.seconds:>8.3f} {scan.max_rss_bytes / MIB:>13.1f}"
          f" {extra / MIB:>14.1f} {extra / size:>18.2f}")
    print(f"    {scan.stdout}")
    if extra > 1.25 * size:
        context.failures.append(f"{path.name}: the index takes {extra / size:.2f} bytes per input byte (at most 1.25)")


def section_peak_memory(context: Context) -> None:
    """The peak memory that run_child reports, checked against /usr/bin/time -f %M on small and
    large runs of vorn and qpdf: they must agree within 10 % and 2 MiB."""
    binary = context.build / "bench" / "vorn_bench_prepare"
    qpdf = shutil.which("qpdf")
    if EXEC_WRAPPER is None or not EXEC_WRAPPER.exists():
        context.failures.append("the exec wrapper vorn_bench_exec is missing: build first")
        return
    files = largest_corpus_files(1) + [p for p in context.files if p.name.startswith("vorn-bench-50mb")]
    commands = []
    for path in files:
        commands.append([str(binary), str(path), "--max-object-count", str(2**64 - 1)])
        if qpdf:
            commands.append([qpdf, "--check", str(path)])
    print("\n## Peak memory of children: exec wrapper beside /usr/bin/time -f %M (and the unwrapped os.wait4 figure)")
    print(f"{'command':<44} {'wrapper MiB':>12} {'time MiB':>9} {'unwrapped MiB':>14}")
    for command in commands:
        wrapped = run_child(command)
        unwrapped = run_child(command, wrapped=False)
        reference = time_peak_kib(command)
        name = f"{Path(command[0]).name} {Path(command[1]).name if len(command) == 2 else Path(command[1]).name}"
        if command[0] == qpdf:
            name = f"qpdf --check {Path(command[2]).name}"
        line = f"{name[:44]:<44} {wrapped.max_rss_bytes / MIB:>12.1f}"
        line += f" {reference / 1024:>9.1f}" if reference is not None else f" {'-':>9}"
        line += f" {unwrapped.max_rss_bytes / MIB:>14.1f}"
        print(line, flush=True)
        if reference is not None:
            difference = abs(wrapped.max_rss_bytes - reference * 1024)
            if difference > 0.1 * reference * 1024 + 2 * MIB:
                context.failures.append(f"{name}: the wrapper's peak {wrapped.max_rss_bytes / MIB:.1f} MiB differs from "
                                        f"/usr/bin/time's {reference / 1024:.1f} MiB")


def section_validation(context: Context) -> None:
    """Whole validations through the entry operations, exhaustive and lazy, of the generated
    files and the largest corpus files, beside `qpdf --check` on the same files. Each is timed
    as a whole child process; the generated files declare no profile and are checked as PDF/A-2b.
    Every run must end in a report, an answer or an error message (exit code 0)."""
    binary = context.build / "bench" / "vorn_bench_validate"
    if not binary.exists():
        context.failures.append(f"{binary} is missing: build first")
        return
    qpdf = shutil.which("qpdf")
    files = generated_and_largest_files(context)
    print("\n## Validation, exhaustive and lazy (object count unlimited, all other limits default)")
    header = f"{'file':<28} {'MB':>8} {'exh wall':>9} {'exh RSS MiB':>12} {'lazy wall':>10} {'lazy RSS MiB':>13}"
    header += f" {'qpdf wall':>10} {'qpdf RSS MiB':>13}"
    print(header)
    for path in files:
        size = path.stat().st_size
        extra = ["--max-object-count", str(2**64 - 1)]
        if path.name.startswith("vorn-bench-"):
            extra += ["--profile", "2b"]
        exhaustive = run_child([str(binary), str(path), *extra])
        lazy = run_child([str(binary), str(path), "--lazy", *extra])
        line = f"{path.name[:28]:<28} {size / 1e6:>8.1f} {exhaustive.wall_seconds:>9.3f}"
        line += f" {exhaustive.max_rss_bytes / MIB:>12.1f} {lazy.wall_seconds:>10.3f} {lazy.max_rss_bytes / MIB:>13.1f}"
        if qpdf:
            check = run_child([qpdf, "--check", str(path)])
            line += f" {check.wall_seconds:>10.3f} {check.max_rss_bytes / MIB:>13.1f}"
        print(line, flush=True)
        print(f"    exhaustive: {exhaustive.stdout}")
        print(f"    lazy:       {lazy.stdout}")
        for run, road in ((exhaustive, "exhaustive"), (lazy, "lazy")):
            if run.returncode != 0:
                context.failures.append(f"{road} validation of {path.name} exited with {run.returncode}")


def generate_content_pdf(path: Path, unit: bytes, content_bytes: int) -> None:
    """Writes a one-page PDF whose only content stream repeats `unit` to `content_bytes`."""
    content = unit * (content_bytes // len(unit))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>"
        b" /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    temporary = path.with_suffix(".tmp")
    temporary.write_bytes(out)
    temporary.rename(path)


def section_content(context: Context) -> None:
    """Content execution (after preparation, which is not timed) on the largest corpus files and
    on generated files with large content streams, beside `qpdf --check` of the same files."""
    binary = context.build / "bench" / "vorn_bench_content"
    if not binary.exists():
        context.failures.append(f"{binary} is missing: build first")
        return
    generated = [
        (Path("/tmp/vorn-bench-content-mixed-30mb.pdf"),
         b"BT /F1 12 Tf 10 10 Td (Hello world, this is text) Tj ET 1 0 0 RG 0 0 m 100 100 l S q 0.5 g 10 10 50 50 re f Q\n",
         30 * 1000 * 1000, []),
        (Path("/tmp/vorn-bench-content-gray-100mb.pdf"), b"0 g\n", 100 * 1000 * 1000, ["--unlimited"]),
    ]
    qpdf = shutil.which("qpdf")
    print("\n## Content execution (default limits; the 100 MB stream with lifted limits)")
    print(f"{'file':<34} {'MB':>8} {'exec s':>8} {'MB/s':>8} {'RSS MiB':>9} {'qpdf wall':>10} {'qpdf RSS MiB':>13}")
    runs = [(path, unit, size, flags) for path, unit, size, flags in generated]
    runs += [(path, None, 0, []) for path in largest_corpus_files(5)]
    for path, unit, size, flags in runs:
        if unit is not None and not path.exists():
            print(f"generating {path} ...", flush=True)
            generate_content_pdf(path, unit, size)
        execution = run_child([str(binary), str(path), *flags])
        if execution.returncode != 0:
            context.failures.append(f"content execution of {path} failed: {execution.stdout}")
            continue
        decoded = 0
        for item in execution.stdout.split():
            if item.startswith("decoded="):
                decoded = int(item.split("=", 1)[1])
        rate = decoded / 1e6 / execution.seconds if execution.seconds > 0 else 0.0
        line = f"{path.name[:34]:<34} {path.stat().st_size / 1e6:>8.1f} {execution.seconds:>8.3f} {rate:>8.1f}"
        line += f" {execution.max_rss_bytes / MIB:>9.1f}"
        if qpdf:
            check = run_child([qpdf, "--check", str(path)])
            line += f" {check.wall_seconds:>10.3f} {check.max_rss_bytes / MIB:>13.1f}"
        print(line, flush=True)


def write_hostile_pdf(path: Path, objects) -> None:
    """Writes a PDF whose objects 1 and 2 are a catalog and an empty page tree and whose further
    objects are the byte strings `objects` yields, with a classic cross-reference table."""
    temporary = path.with_suffix(".tmp")
    offsets: list[int] = []
    position = 0
    with open(temporary, "wb", buffering=8 * MIB) as out:

        def write(data: bytes) -> None:
            nonlocal position
            out.write(data)
            position += len(data)

        write(b"%PDF-1.7\n")
        bodies = iter(objects)
        for number, body in enumerate(
                [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"], start=1):
            offsets.append(position)
            write(b"%d 0 obj\n%s\nendobj\n" % (number, body))
        for body in bodies:
            offsets.append(position)
            write(b"%d 0 obj\n" % (len(offsets)))
            write(body)
            write(b"\nendobj\n")
        xref = position
        write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1))
        for first in range(0, len(offsets), 65536):
            write(b"".join(b"%010d 00000 n \n" % offset for offset in offsets[first:first + 65536]))
        write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref))
    temporary.rename(path)


def nested_dictionary(depth: int) -> bytes:
    return b"<< /A " * depth + b"0" + b" >>" * depth


# The hostile shapes: (file name, description, generator of the bodies after the catalog and
# the page tree, whether the shape stays within the default limits).
HOSTILE_SHAPES = [
    ("vorn-hostile-one-array-16mb.pdf", "one array of 8,000,000 zeros",
     lambda: [b"[" + b"0 " * 8_000_000 + b"]"], False),
    ("vorn-hostile-1m-arrays-32mb.pdf", "16 arrays of 999,999 zeros (1M values each)",
     lambda: (b"[" + b"0 " * 999_999 + b"]" for _ in range(16)), True),
    ("vorn-hostile-deep-dicts-29mb.pdf", "16,000 dictionaries nested 200 deep",
     lambda: (nested_dictionary(200) for _ in range(16_000)), True),
    ("vorn-hostile-tiny-objects-42mb.pdf", "999,000 objects of one integer each",
     lambda: (b"%d" % (i % 10) for i in range(999_000)), True),
    ("vorn-hostile-1m-arrays-damaged-32mb.pdf",
     "the 1M-value arrays behind one unreadable object (a lenient load)",
     lambda: itertools.chain([b"]]]"], (b"[" + b"0 " * 999_999 + b"]" for _ in range(16))), True),
    ("vorn-hostile-empty-arrays-32mb.pdf", "16 arrays of 999,990 empty arrays",
     lambda: (b"[" + b"[]" * 999_990 + b"]" for _ in range(16)), True),
    ("vorn-hostile-small-arrays-24mb.pdf", "16 arrays of 499,999 arrays [0] (over the value ceiling)",
     lambda: (b"[" + b"[0]" * 499_999 + b"]" for _ in range(16)), False),
    ("vorn-hostile-small-strings-48mb.pdf", "16 arrays of 999,999 strings (a) (over the value ceiling)",
     lambda: (b"[" + b"(a)" * 999_999 + b"]" for _ in range(16)), False),
    ("vorn-hostile-names-16mb.pdf", "16 arrays of 333,333 names /a",
     lambda: (b"[" + b"/a " * 333_333 + b"]" for _ in range(16)), True),
]


# Shapes rewritten by qpdf from one of the above: (file name, description, source, qpdf arguments).
DERIVED_HOSTILE_SHAPES = [
    ("vorn-hostile-names-objstm-16mb.pdf", "the names shape in object streams", "vorn-hostile-names-16mb.pdf",
     ["--preserve-unreferenced", "--object-streams=generate", "--compress-streams=n"]),
    ("vorn-hostile-names-aes-16mb.pdf", "the names shape encrypted (AES-256, empty password)",
     "vorn-hostile-names-16mb.pdf", ["--preserve-unreferenced", "--encrypt", "", "", "256", "--"]),
]


def section_hostile(context: Context) -> None:
    """Peak resident memory of preparation on generated hostile shapes, divided by the input
    size, beside `qpdf --check` on the same file. Within the default limits, preparation must
    stay within 8 x input + 256 MiB; a shape beyond them must end in an error within that
    bound. The one-array file is also prepared and validated under the unlimited limits, and
    the 250 MB file of small objects prepared under them."""
    prepare = context.build / "bench" / "vorn_bench_prepare"
    validate = context.build / "bench" / "vorn_bench_validate"
    if not prepare.exists() or not validate.exists():
        context.failures.append(f"{prepare} or {validate} is missing: build first")
        return
    qpdf = shutil.which("qpdf")
    unlimited = ["--max-object-count", str(2**64 - 1)]
    print("\n## Hostile shapes: peak memory of preparation (default limits unless marked) and of qpdf --check")
    print(f"{'file':<36} {'MB':>7} {'limits':>9} {'s':>7} {'RSS MiB':>8} {'RSS/input':>9} {'bound MiB':>9}"
          f" {'qpdf s':>7} {'qpdf MiB':>9} {'B/value':>7}  result")
    runs = []
    for name, description, bodies, within in HOSTILE_SHAPES:
        path = Path("/tmp") / name
        if not path.exists():
            print(f"generating {path} ({description}) ...", flush=True)
            write_hostile_pdf(path, bodies())
        runs.append((path, [str(prepare), str(path), "--held"], "default", within))
        if name.startswith("vorn-hostile-one-array"):
            runs.append((path, [str(prepare), str(path), *unlimited], "unlimited", None))
            runs.append((path, [str(validate), str(path), "--profile", "2b", *unlimited], "validate", None))
    for name, description, source, arguments in DERIVED_HOSTILE_SHAPES:
        path = Path("/tmp") / name
        if not path.exists() and qpdf:
            print(f"generating {path} ({description}) ...", flush=True)
            temporary = path.with_suffix(".tmp")
            run_child([qpdf, str(Path("/tmp") / source), *arguments, str(temporary)], wrapped=False)
            temporary.rename(path)
        if path.exists():
            runs.append((path, [str(prepare), str(path), "--held"], "default", True))
    for path in context.files:
        if path.name.startswith("vorn-bench-250mb"):
            runs.append((path, [str(prepare), str(path), *unlimited], "unlimited", None))
    checked: dict[Path, Run] = {}
    for path, command, limits, within in runs:
        size = path.stat().st_size
        run = run_child(command)
        bound = 8 * size + 256 * MIB
        line = f"{path.name[:36]:<36} {size / 1e6:>7.1f} {limits:>9} {run.wall_seconds:>7.2f}"
        line += f" {run.max_rss_bytes / MIB:>8.1f} {run.max_rss_bytes / size:>9.2f} {bound / MIB:>9.0f}"
        if qpdf and path not in checked:
            checked[path] = run_child([qpdf, "--check", str(path)])
        if qpdf:
            line += f" {checked[path].wall_seconds:>7.2f} {checked[path].max_rss_bytes / MIB:>9.1f}"
        # The loaded document's heap bytes per value it holds (prepare --held), where measured.
        per_value = run.stdout.split("bytes_per_value=", 1)[1].split()[0] if "bytes_per_value=" in run.stdout else "-"
        line += f" {per_value:>7}"
        result = run.stdout.split("error=", 1)[1] if "error=" in run.stdout else "ok"
        print(f"{line}  {result[:70]}", flush=True)
        if limits == "default" and run.max_rss_bytes > bound:
            context.failures.append(f"{path.name}: preparation peaks at {run.max_rss_bytes / MIB:.0f} MiB, "
                                    f"beyond 8 x input + 256 MiB ({bound / MIB:.0f} MiB)")
        if limits == "default" and within is False and result == "ok":
            context.failures.append(f"{path.name}: a shape beyond the default limits was prepared without an error")
        if limits == "default" and within and result != "ok":
            context.failures.append(f"{path.name}: preparation failed within the default limits: {result}")


def section_hostile_content(context: Context) -> None:
    """Hostile content shapes (bench/hostile_content.py)."""
    import hostile_content
    hostile_content.section(context, run_child)


SECTIONS = [section_raw_scan, section_bare_streams, section_preparation, section_peak_memory, section_validation,
            section_content, section_hostile, section_hostile_content]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="CMake build directory")
    parser.add_argument("--only", action="append", help="run only the named sections (e.g. raw_scan)")
    args = parser.parse_args()
    context = Context(build=(ROOT / args.build).resolve() if not os.path.isabs(args.build) else Path(args.build))
    global EXEC_WRAPPER
    EXEC_WRAPPER = context.build / "bench" / "vorn_bench_exec"
    context.files = bench_inputs()
    for section in SECTIONS:
        name = section.__name__.removeprefix("section_")
        if args.only and name not in [only.replace("-", "_") for only in args.only]:
            continue
        section(context)
    if context.failures:
        print("\nFAILED:")
        for failure in context.failures:
            print(f"  - {failure}")
        return 1
    print("\nall benchmark acceptance checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
