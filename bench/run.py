#!/usr/bin/env python3
"""Benchmarks of vorn (`make bench`).

Each benchmark is one section: a function that receives the shared context (build directory,
input files) and prints its own table. Add a section by writing such a function and listing
it in SECTIONS.

Inputs: two generated PDFs of many small objects (50 MB and 250 MB, written once into /tmp,
with a valid cross-reference table) and the largest real PDF of ../shared/corpus when it exists;
the `real` section uses files of real producers instead (bench/realistic.py, sized by --scale).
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

sys.path.insert(0, str(Path(__file__).resolve().parent))

from pdf_writing import stream, write_numbered_pdf  # noqa: E402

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
    cpu_seconds: float = 0.0  # user and system time of the child and what it waited for


@dataclass
class Context:
    build: Path
    files: list[Path] = field(default_factory=list)
    failures: list[str] = field(default_factory=list)
    scale: float = 1.0
    rounds: int = 3

    def tool(self, name: str) -> Path | None:
        """The bench program `name` of the build, or None (noted as a failure) when it is not built."""
        path = self.build / "bench" / name
        if path.exists():
            return path
        self.failures.append(f"{path} is missing: build first")
        return None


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
    return Run(seconds, wall, max_rss, os.waitstatus_to_exitcode(status), stdout.strip(),
               usage.ru_utime + usage.ru_stime)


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
    """Writes a PDF of many small objects (dictionaries, arrays, strings, small streams), the
    catalog last, in one pass."""
    payload = b"BT /F1 12 Tf 72 712 Td (Hello, small stream) Tj ET"

    def bodies():
        size = len(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        number = 0
        while size + 20 * number < target_bytes:
            number += 1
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
            size += len(b"%d 0 obj\n\nendobj\n" % number) + len(body)
            yield body
        yield b"<< /Type /Catalog >>"

    write_numbered_pdf(path, bodies(), catalog_last=True)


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
    binary = context.tool("vorn_bench_raw_scan")
    if binary is None:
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
    binary = context.tool("vorn_bench_prepare")
    if binary is None:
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
    binary = context.tool("vorn_bench_raw_scan")
    if binary is None:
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
    binary = context.tool("vorn_bench_validate")
    if binary is None:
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
    binary = context.tool("vorn_bench_content")
    if binary is None:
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
    objects are the byte strings `objects` yields."""
    catalog = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"]
    write_numbered_pdf(path, itertools.chain(catalog, objects))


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
    the 250 MB file of small objects prepared under them. Then the large object tables
    (bench/hostile_tables.py)."""
    prepare = context.tool("vorn_bench_prepare")
    validate = context.tool("vorn_bench_validate")
    if prepare is None or validate is None:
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
    import hostile_tables
    hostile_tables.section(context, run_child, best_run, growth_exponent)


def best_run(command: list[str], rounds: int) -> Run:
    """The run of least CPU time of `rounds` runs, with the largest peak memory of them all."""
    runs = [run_child(command) for _ in range(max(1, rounds))]
    best = min(runs, key=lambda run: run.cpu_seconds)
    best.max_rss_bytes = max(run.max_rss_bytes for run in runs)
    return best


def section_real(context: Context) -> None:
    """Files of real producers (bench/realistic.py, generated once; --scale grows them): CPU time
    and peak memory of exhaustive and lazy validation beside `qpdf --check`, best of --rounds
    runs. Memory is held to 1.3 x input + 64 MiB + the decoded content of the pages (what the
    content execution decodes), CPU time to 0.8 x qpdf --check, and the lazy run to 0.9 x the
    exhaustive one when the document fails."""
    import realistic

    validate = context.tool("vorn_bench_validate")
    content = context.tool("vorn_bench_content")
    qpdf = shutil.which("qpdf")
    if validate is None or content is None:
        return
    if qpdf is None:
        context.failures.append("qpdf is missing")
        return
    print(f"\n## Realistic files (scale {context.scale}, best of {context.rounds}, CPU seconds; "
          f"load average {os.getloadavg()[0]:.1f})")
    print(f"{'file':<34} {'MB':>7} {'exh cpu':>8} {'lazy cpu':>8} {'qpdf cpu':>8} {'exh/qpdf':>8}"
          f" {'lazy/exh':>8} {'RSS MiB':>8} {'content MiB':>11} {'bound MiB':>9} {'qpdf MiB':>8}  outcome")
    for name, path, profile in realistic.realistic_set(context.scale):
        size = path.stat().st_size
        command = [str(validate), str(path), "--profile", profile]
        exhaustive = best_run(command, context.rounds)
        lazy = best_run([*command, "--lazy"], context.rounds)
        check = best_run([qpdf, "--check", str(path)], context.rounds)
        decoded = 0
        for item in run_child([str(content), str(path)]).stdout.split():
            if item.startswith("decoded="):
                decoded = int(item.split("=", 1)[1])
        bound = 1.3 * size + 64 * MIB + decoded
        ratio = exhaustive.cpu_seconds / max(check.cpu_seconds, 1e-6)
        lazy_ratio = lazy.cpu_seconds / max(exhaustive.cpu_seconds, 1e-6)
        outcome = exhaustive.stdout.split(" ", 1)[1] if " " in exhaustive.stdout else exhaustive.stdout
        print(f"{name[:34]:<34} {size / 1e6:>7.1f} {exhaustive.cpu_seconds:>8.3f} {lazy.cpu_seconds:>8.3f}"
              f" {check.cpu_seconds:>8.3f} {ratio:>8.2f} {lazy_ratio:>8.2f} {exhaustive.max_rss_bytes / MIB:>8.1f}"
              f" {decoded / MIB:>11.1f} {bound / MIB:>9.1f} {check.max_rss_bytes / MIB:>8.1f}  {outcome[:40]}",
              flush=True)
        if exhaustive.returncode != 0 or lazy.returncode != 0:
            context.failures.append(f"{path.name}: a validation exited with an error")
        if exhaustive.max_rss_bytes > bound:
            context.failures.append(f"{path.name}: peak memory {exhaustive.max_rss_bytes / MIB:.0f} MiB is over "
                                    f"1.3 x input + 64 MiB + decoded content ({bound / MIB:.0f} MiB)")
        if ratio > 0.8:
            context.failures.append(f"{path.name}: exhaustive CPU is {ratio:.2f} x qpdf --check (at most 0.8)")
        if "compliant=no" in lazy.stdout and lazy_ratio > 0.9:
            context.failures.append(f"{path.name}: the lazy run costs {lazy_ratio:.2f} x the exhaustive one")


def section_memory_series(context: Context) -> None:
    """Peak memory of exhaustive validation against the input's size: the Ghostscript text and
    LibreOffice tagged files of bench/realistic.py at four sizes (x1, x2, x4, x8, of about 3 to
    30 MB), beside `qpdf --check`. Each peak is held to 1.3 x input + 64 MiB, and the slope of a
    generator's peaks (least squares, MiB of peak per MiB of input) to 1.5."""
    import realistic

    validate = context.tool("vorn_bench_validate")
    qpdf = shutil.which("qpdf")
    if validate is None:
        return
    # (name, generator, the generator's scale of x1, profile)
    series = [("Ghostscript text", realistic.gs_text, 2.0, "2b"),
              ("LibreOffice tagged", realistic.lo_book, 1.875, "2a")]
    print("\n## Memory series: peak memory of exhaustive validation against the input size")
    print(f"{'file':<30} {'size':>5} {'MiB':>7} {'RSS MiB':>8} {'bound MiB':>9} {'qpdf MiB':>8}  outcome")
    for name, generator, scale, profile in series:
        points = []
        for factor in (1, 2, 4, 8):
            path = generator(scale * factor)
            if path is None:
                print(f"(could not generate the {name} file: producer missing or failed)")
                break
            size = path.stat().st_size
            run = run_child([str(validate), str(path), "--profile", profile])
            check = run_child([qpdf, "--check", str(path)]) if qpdf else None
            bound = 1.3 * size + 64 * MIB
            outcome = run.stdout.split(" ", 1)[1] if " " in run.stdout else run.stdout
            print(f"{name[:30]:<30} {'x' + str(factor):>5} {size / MIB:>7.1f} {run.max_rss_bytes / MIB:>8.1f}"
                  f" {bound / MIB:>9.1f} {check.max_rss_bytes / MIB if check else 0:>8.1f}  {outcome[:40]}",
                  flush=True)
            if run.returncode != 0:
                context.failures.append(f"{path.name}: the validation exited with an error")
            if run.max_rss_bytes > bound:
                context.failures.append(f"{path.name}: peak memory {run.max_rss_bytes / MIB:.1f} MiB is over "
                                        f"1.3 x input + 64 MiB ({bound / MIB:.1f} MiB)")
            points.append((size / MIB, run.max_rss_bytes / MIB))
        if len(points) < 2:
            continue
        mean_x = sum(x for x, _ in points) / len(points)
        mean_y = sum(y for _, y in points) / len(points)
        slope = (sum((x - mean_x) * (y - mean_y) for x, y in points)
                 / sum((x - mean_x) ** 2 for x, _ in points))
        print(f"{name}: {slope:.2f} MiB of peak per MiB of input (at most 1.5)", flush=True)
        if slope > 1.5:
            context.failures.append(f"{name}: peak memory grows by {slope:.2f} MiB per MiB of input (at most 1.5)")


# ---------------------------------------------------------------------------------------
# Hostile structure shapes: tree walks, shared objects and tables that a validation must finish
# in time and memory linear in the input.

def flate_stream(data: bytes, entries: bytes = b"") -> bytes:
    return stream(entries, data)


def refs(numbers) -> bytes:
    return b" ".join(b"%d 0 R" % n for n in numbers)


class Bodies:
    """Object bodies numbered from 1 in order of `add`."""

    def __init__(self) -> None:
        self.items: list[bytes] = []

    def add(self, body: bytes = b"null") -> int:
        self.items.append(body)
        return len(self.items)

    def set(self, number: int, body: bytes) -> None:
        self.items[number - 1] = body


def one_page(extra_catalog: bytes = b"", page_entries: bytes = b"") -> tuple[Bodies, int]:
    """A catalog (object 1), a page tree (2) and one page (3); returns the bodies and the page."""
    bodies = Bodies()
    bodies.add(b"<< /Type /Catalog /Pages 2 0 R " + extra_catalog + b">>")
    bodies.add(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    bodies.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_entries + b">>")
    return bodies, 3


def shape_role_map_cycle(scale: int) -> list[bytes]:
    """N Link annotations whose elements' types lie in an M-entry role-map cycle (N = M)."""
    count = 250 * scale
    bodies, _ = one_page(b"/StructTreeRoot 4 0 R /MarkInfo << /Marked true >> ",
                         b"/Annots 5 0 R /Tabs /S ")
    role_map = b" ".join(b"/T%d /T%d" % (i, (i + 1) % count) for i in range(count))
    first_annotation = 8
    first_element = first_annotation + count
    bodies.add(b"<< /Type /StructTreeRoot /RoleMap << " + role_map + b" >> /ParentTree 6 0 R /K 7 0 R >>")
    bodies.add(b"[" + refs(range(first_annotation, first_annotation + count)) + b"]")
    bodies.add(b"<< /Nums [" + b" ".join(b"%d %d 0 R" % (i, first_element + i) for i in range(count)) + b"] >>")
    bodies.add(b"<< /S /Document /P 4 0 R /K [" + refs(range(first_element, first_element + count)) + b"] >>")
    for i in range(count):
        bodies.add(b"<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /F 4 /StructParent %d /Contents (x) >>" % i)
    for i in range(count):
        bodies.add(b"<< /S /T%d /P 7 0 R >>" % i)
    return bodies.items


def shape_parent_tree_shared_kid(scale: int) -> list[bytes]:
    """A parent tree listing one kid 1,250 x scale times, the kid holding 28,125 x scale pairs."""
    kids, pairs = 1250 * scale, 28125 * scale
    bodies, _ = one_page(b"/StructTreeRoot 4 0 R ", b"/Annots [5 0 R] /Tabs /S ")
    bodies.add(b"<< /Type /StructTreeRoot /ParentTree 6 0 R >>")
    bodies.add(b"<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /F 4 /StructParent 1 /Contents (x) >>")
    bodies.add(b"<< /Kids [" + b"7 0 R " * kids + b"] >>")
    bodies.add(b"<< /Nums [" + b"".join(b"%d 8 0 R " % i for i in range(pairs)) + b"] >>")
    bodies.add(b"<< /S /Link >>")
    return bodies.items


def shape_shared_annotations(scale: int) -> list[bytes]:
    """25 x scale pages sharing one /Annots array of 625 x scale direct annotations."""
    pages, annotations = 25 * scale, 625 * scale
    bodies = Bodies()
    bodies.add(b"<< /Type /Catalog /Pages 2 0 R >>")
    bodies.add(b"<< /Type /Pages /Kids [" + refs(range(4, 4 + pages)) + b"] /Count %d >>" % pages)
    bodies.add(b"[" + b"<< /Type /Annot /Subtype /Text /Rect [10 10 20 20] /F 4 /Contents (x) >> " * annotations + b"]")
    for _ in range(pages):
        bodies.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 3 0 R >>")
    return bodies.items


def shape_deep_outline(scale: int) -> list[bytes]:
    """56,250 x scale outline items in chains 250 deep (/First), the chains linked by /Next."""
    items, depth = 56250 * scale, 250
    bodies, _ = one_page(b"/Outlines 4 0 R ")
    first = 5
    bodies.add(b"<< /Type /Outlines /First %d 0 R >>" % first)
    for i in range(items):
        entries = b"<< /Title (x) "
        if i % depth != depth - 1 and i + 1 < items:
            entries += b"/First %d 0 R " % (first + i + 1)
        if i % depth == 0 and i + depth < items:
            entries += b"/Next %d 0 R " % (first + i + depth)
        bodies.add(entries + b">>")
    return bodies.items


def shape_flat_outline(scale: int) -> list[bytes]:
    """1,000 x scale outline items at one level."""
    items = 1000 * scale
    bodies, _ = one_page(b"/Outlines 4 0 R ")
    bodies.add(b"<< /Type /Outlines /First 5 0 R >>")
    for i in range(items):
        bodies.add(b"<< /Title (x) " + (b"/Next %d 0 R " % (6 + i) if i + 1 < items else b"") + b">>")
    return bodies.items


def shape_field_chain(scale: int) -> list[bytes]:
    """A chain of 6,250 x scale fields, each the only /Kids entry of the one above, each with /AA."""
    depth = 6250 * scale
    bodies, _ = one_page(b"/AcroForm << /Fields [4 0 R] >> ")
    for i in range(depth):
        kids = b"/Kids [%d 0 R] " % (5 + i) if i + 1 < depth else b""
        bodies.add(b"<< /T (f) /AA << >> " + kids + b">>")
    return bodies.items


def shape_shared_note_id(scale: int) -> list[bytes]:
    """1,000 Notes sharing one /ID string of 640 KB x scale."""
    notes = 1000
    bodies, _ = one_page(b"/StructTreeRoot 4 0 R /MarkInfo << /Marked true >> ")
    bodies.add(b"<< /Type /StructTreeRoot /K [" + refs(range(6, 6 + notes)) + b"] >>")
    bodies.add(b"(" + b"a" * (640_000 * scale) + b")")
    for _ in range(notes):
        bodies.add(b"<< /S /Note /P 4 0 R /ID 5 0 R >>")
    return bodies.items


def table_document(rows: list[bytes], extra: list[bytes]) -> list[bytes]:
    """A tagged page whose structure tree holds one table (object 5) of the given /K entries;
    `extra` are objects 6, 7, ..."""
    bodies, _ = one_page(b"/StructTreeRoot 4 0 R /MarkInfo << /Marked true >> ")
    bodies.add(b"<< /Type /StructTreeRoot /K [5 0 R] >>")
    bodies.add(b"<< /S /Table /P 4 0 R /K [" + b" ".join(rows) + b"] >>")
    for body in extra:
        bodies.add(body)
    return bodies.items


def shape_shared_headers_id(scale: int) -> list[bytes]:
    """A 900 x 900 table whose TDs all name one /Headers id of 64 KB x scale (rows shared)."""
    size = 900
    header_row = b"<< /S /TR /K [<< /S /TH >> " + b"<< /S /TD /A 7 0 R >> " * (size - 1) + b"] >>"
    return table_document([header_row] + [b"6 0 R"] * (size - 1), [
        b"<< /S /TR /K [" + b"<< /S /TD /A 7 0 R >> " * size + b"] >>",
        b"<< /O /Table /Headers [8 0 R] >>",
        b"(" + b"h" * (64_000 * scale) + b")",
    ])


def shape_wide_first_row(scale: int) -> list[bytes]:
    """A table whose first row spans 1,048,576 columns over 62,500 x scale rows sharing one TR."""
    first = b"<< /S /TR /K [<< /S /TD /A << /O /Table /ColSpan 1048576 >> >>] >>"
    return table_document([first] + [b"6 0 R"] * (62_500 * scale), [b"<< /S /TR /K [<< /S /TD >>] >>"])


def shape_shared_rows(scale: int) -> list[bytes]:
    """An N x N table of one shared row, N = 990 x scale."""
    size = 990 * scale
    return table_document([b"6 0 R"] * size, [b"<< /S /TR /K [" + b"<< /S /TD >> " * size + b"] >>"])


def shape_many_headers(scale: int) -> list[bytes]:
    """19 x scale tables of 30 x 30 cells, each TD naming 10 /Headers ids of its table's THs."""
    tables, size = 19 * scale, 30
    bodies, _ = one_page(b"/StructTreeRoot 4 0 R /MarkInfo << /Marked true >> ")
    bodies.add(b"<< /Type /StructTreeRoot /K [" + refs(range(5, 5 + tables)) + b"] >>")
    headers = b"[" + b" ".join(b"(h%d)" % i for i in range(10)) + b"]"
    for _ in range(tables):
        header_row = b"<< /S /TR /K [" + b"".join(b"<< /S /TH /ID (h%d) >> " % (i % 10) for i in range(size)) + b"] >>"
        cell = b"<< /S /TD /A << /O /Table /Headers " + headers + b" >> >> "
        row = b"<< /S /TR /K [" + cell * size + b"] >>"
        bodies.add(b"<< /S /Table /P 4 0 R /K [" + header_row + b" " + b" ".join([row] * (size - 1)) + b"] >>")
    return bodies.items


def shape_shared_xfa_stream(scale: int) -> list[bytes]:
    """An /XFA array naming one stream of 32 MB (compressed) 125 x scale times."""
    entries = 125 * scale
    bodies, _ = one_page(b"/AcroForm << /Fields [] /XFA 4 0 R >> ")
    bodies.add(b"[" + b" ".join(b"(p%d) 5 0 R" % i for i in range(entries)) + b"]")
    bodies.add(flate_stream(b" " * 32_000_000))
    return bodies.items


def embedded_pdf(content_bytes: int) -> bytes:
    """A small PDF whose one page has `content_bytes` of (compressed) content."""
    import io
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
               flate_stream(b"0 0 m\n" * (content_bytes // 6))]
    out = io.BytesIO()
    out.write(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(out.tell())
        out.write(b"%d 0 obj\n" % number + body + b"\nendobj\n")
    xref = out.tell()
    out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
    out.write(b"".join(b"%010d 00000 n \n" % offset for offset in offsets))
    out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref))
    return out.getvalue()


def embedded_files(streams: list[bytes]) -> list[bytes]:
    """One page, and a /Filespec dictionary for each of `streams` (embedded-file streams), named
    f00000, f00001, ... in the catalog's embedded-file name tree."""
    bodies, _ = one_page(b"/Names << /EmbeddedFiles 4 0 R >> ")
    first, count = 5, len(streams)
    bodies.add(b"<< /Names [" + b" ".join(b"(f%05d) %d 0 R" % (i, first + i) for i in range(count)) + b"] >>")
    for i in range(count):
        bodies.add(b"<< /Type /Filespec /F (f%d.pdf) /UF (f%d.pdf) /EF << /F %d 0 R >> /AFRelationship /Data >>"
                   % (i, i, first + count + i))
    for data in streams:
        bodies.add(data)
    return bodies.items


def shape_embedded_content(scale: int) -> list[bytes]:
    """19 x scale embedded PDFs, each with 32 MB of page content."""
    inner = flate_stream(embedded_pdf(32_000_000), b"/Type /EmbeddedFile /Subtype /application#2Fpdf ")
    return embedded_files([inner] * (19 * scale))


def small_objects_pdf(target: int, salt: int) -> bytes:
    """A PDF of about `target` bytes: an empty page, then small dictionaries of numbers, names,
    strings and references, each file its own (`salt`)."""
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"]
    size = 0
    while size < target:
        number = len(bodies) + 1
        body = b"<< /A %d /B [%d 0 R (s%d) /N%d] >>" % (number + salt, number - 1, number, number % 97)
        bodies.append(body)
        size += len(body) + 40
    out = [b"%PDF-1.7\n"]
    position = len(out[0])
    offsets = []
    for number, body in enumerate(bodies, start=1):
        offsets.append(position)
        text = b"%d 0 obj\n" % number + body + b"\nendobj\n"
        out.append(text)
        position += len(text)
    out.append(b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1))
    out += [b"%010d 00000 n \n" % offset for offset in offsets]
    out.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, position))
    return b"".join(out)


def shape_embedded_distinct(scale: int) -> list[bytes]:
    """s embedded PDFs of 1 MB of small objects each, all distinct (each is prepared, and tried
    as PDF/A-1b and PDF/A-2b)."""
    return embedded_files([flate_stream(small_objects_pdf(1_000_000, i),
                                        b"/Type /EmbeddedFile /Subtype /application#2Fpdf ")
                           for i in range(scale)])


HOSTILE_STRUCTURE_SHAPES = [
    ("role-map-cycle", "Link annotations typed inside a role-map cycle (250s x 250s)", shape_role_map_cycle, "ua1"),
    ("parent-tree-kid", "parent tree naming one kid 1,250s times, 28,125s pairs", shape_parent_tree_shared_kid, "ua1"),
    ("shared-annots", "25s pages sharing one /Annots of 625s direct annotations", shape_shared_annotations, "2b"),
    ("deep-outline", "56,250s outline items in chains 250 deep", shape_deep_outline, "ua1"),
    ("flat-outline", "1,000s outline items at one level", shape_flat_outline, "ua1"),
    ("field-chain", "6,250s form fields nested one in the other", shape_field_chain, "2b"),
    ("note-id", "1,000 Notes sharing one 640s KB /ID", shape_shared_note_id, "ua1"),
    ("headers-id", "900 x 900 table, every TD names one 64s KB /Headers id", shape_shared_headers_id, "ua1"),
    ("many-headers", "19s tables of 30 x 30 cells, 10 /Headers ids per TD", shape_many_headers, "ua1"),
    ("wide-first-row", "first row /ColSpan 1048576 over 62,500s shared rows", shape_wide_first_row, "ua1"),
    ("shared-rows", "990s x 990s table of one shared row", shape_shared_rows, "ua1"),
    ("xfa-stream", "/XFA naming one 32 MB stream 125s times", shape_shared_xfa_stream, "ua1"),
    ("embedded-content", "19s embedded PDFs with 32 MB of page content each", shape_embedded_content, "2b"),
    ("embedded-distinct", "s distinct embedded PDFs of 1 MB of small objects", shape_embedded_distinct, "2b"),
]

# Shapes of files that are legitimate, however large: they must get a report, never an error.
LEGITIMATE_STRUCTURE_SHAPES = {"many-headers"}


def growth_exponent(small: float, large: float, factor: float, floor: float = 0.0) -> float | None:
    """The exponent e with large = small x factor^e; values below `floor` count as `floor` (times
    under 50 ms are mostly start-up). None when a value is not positive."""
    import math
    small, large = max(small, floor), max(large, floor)
    if small <= 0 or large <= 0:
        return None
    return math.log(large / small) / math.log(factor)


def section_hostile_structure(context: Context) -> None:
    """Time and peak memory of whole validations of generated hostile structure shapes at the
    scales 1, 4 and 16 (s in the descriptions), beside `qpdf --check`. Under the default limits
    the largest must end (report or error) in under 2 s of processor time (the wall time is
    printed too: on a shared machine it is mostly waiting) within 8 x input + 256 MiB; under the
    unlimited limits processor time and memory must grow at most linearly from 4 to 16
    (exponent <= 1.1) where both runs finish, or end in an error."""
    validate = context.tool("vorn_bench_validate")
    if validate is None:
        return
    qpdf = shutil.which("qpdf")
    # The peak memory of a validation of one empty page: what the process holds whatever the
    # input, subtracted before growth is measured.
    empty_page = Path("/tmp") / "vorn-structure-empty-page.pdf"
    write_numbered_pdf(empty_page, one_page()[0].items)
    baseline = run_child([str(validate), str(empty_page), "--profile", "2b"]).max_rss_bytes
    print("\n## Hostile structure shapes: whole validations (s = scale)")
    print(f"(a validation of one empty page peaks at {baseline / MIB:.1f} MiB)")
    print(f"{'shape':<17} {'s':>3} {'MB':>7} {'limits':>9} {'s':>7} {'cpu s':>6} {'RSS MiB':>8} {'bound MiB':>9}"
          f" {'qpdf s':>7} {'qpdf MiB':>9}  result")
    for name, description, generate, profile in HOSTILE_STRUCTURE_SHAPES:
        print(f"# {name}: {description}", flush=True)
        unlimited_runs: dict[int, Run] = {}
        sizes: dict[int, int] = {}
        for scale in (1, 4, 16):
            path = Path("/tmp") / f"vorn-structure-{name}-{scale}x.pdf"
            if not path.exists():
                write_numbered_pdf(path, generate(scale))
            size = path.stat().st_size
            sizes[scale] = size
            modes = [("unlimited", ["--unlimited"])]
            if scale == 16:
                modes.insert(0, ("default", []))
            check = run_child([qpdf, "--check", str(path)]) if qpdf and scale == 16 else None
            for limits, extra in modes:
                run = run_child([str(validate), str(path), "--profile", profile, *extra])
                bound = 8 * size + 256 * MIB
                result = run.stdout.split(" ", 1)[1] if " " in run.stdout else run.stdout
                line = f"{name:<17} {scale:>3} {size / 1e6:>7.2f} {limits:>9} {run.wall_seconds:>7.2f}"
                line += f" {run.cpu_seconds:>6.2f}"
                line += f" {run.max_rss_bytes / MIB:>8.1f} {bound / MIB:>9.0f}"
                if check:
                    line += f" {check.wall_seconds:>7.2f} {check.max_rss_bytes / MIB:>9.1f}"
                else:
                    line += f" {'':>7} {'':>9}"
                print(f"{line}  {result[:90]}", flush=True)
                if name in LEGITIMATE_STRUCTURE_SHAPES and "error=" in run.stdout:
                    context.failures.append(f"{path.name}: a legitimate file ended in an error")
                if limits == "default":
                    # A legitimate file is judged by its outcome and its memory: however large, it
                    # must get a report (the 2 s bound is for the hostile shapes).
                    if run.cpu_seconds > 2.0 and name not in LEGITIMATE_STRUCTURE_SHAPES:
                        context.failures.append(f"{path.name}: {run.cpu_seconds:.1f} s of processor time under "
                                                f"the default limits")
                    if run.max_rss_bytes > bound:
                        context.failures.append(f"{path.name}: {run.max_rss_bytes / MIB:.0f} MiB under the default "
                                                f"limits, beyond {bound / MIB:.0f} MiB")
                else:
                    unlimited_runs[scale] = run
        small, large = unlimited_runs[4], unlimited_runs[16]
        if "error=" in small.stdout or "error=" in large.stdout:
            continue
        factor = sizes[16] / sizes[4]
        # Time below 50 ms and memory below the process's baseline say nothing about growth.
        time_exponent = growth_exponent(small.cpu_seconds, large.cpu_seconds, factor)
        memory_exponent = growth_exponent(max(small.max_rss_bytes - baseline, MIB),
                                          max(large.max_rss_bytes - baseline, MIB), factor)
        print(f"  growth 4s -> 16s (unlimited): time exponent {time_exponent:.2f}, memory exponent "
              f"{memory_exponent:.2f}", flush=True)
        if large.cpu_seconds > 0.05 and time_exponent is not None and time_exponent > 1.1:
            context.failures.append(f"{name}: time grows with exponent {time_exponent:.2f} under unlimited limits")
        if large.max_rss_bytes > 64 * MIB and memory_exponent is not None and memory_exponent > 1.1:
            context.failures.append(f"{name}: memory grows with exponent {memory_exponent:.2f} under unlimited limits")


def section_hostile_fonts(context: Context) -> None:
    """Whole validations of the hostile font shapes (bench/hostile_fonts.py) beside `qpdf --check`.
    Under the default limits each full shape must end, with a report or a documented error, in
    under 2 s of processor time (user and system; the wall time is printed too, and on a shared
    machine it is mostly waiting) and within 8 x input + 256 MiB. Under the unlimited limits each generator also runs
    at three sizes (1, 4, 16), and the exponent of time and memory against the input size is
    printed (at most 1.1, or the run ends in an error naming a bound)."""

    from hostile_fonts import SHAPES

    validate = context.tool("vorn_bench_validate")
    if validate is None:
        return
    qpdf = shutil.which("qpdf")
    print("\n## Hostile font shapes: whole validation (profile 2u) and qpdf --check")
    print(f"{'shape':<28} {'scale':>5} {'KB':>8} {'limits':>9} {'s':>7} {'cpu s':>6} {'RSS MiB':>8}"
          f" {'bound MiB':>9} {'qpdf s':>7} {'qpdf MiB':>8}  result")
    directory = Path("/tmp/vorn-hostile-fonts")
    directory.mkdir(exist_ok=True)

    def measure(name: str, scale: int, limits: str) -> tuple[int, Run]:
        path = directory / f"{name}-{scale}.pdf"
        if not path.exists():
            write_numbered_pdf(path, generators[name](scale))
        command = [str(validate), str(path), "--profile", "2u"]
        if limits == "unlimited":
            command.append("--unlimited")
        run = run_child(command)
        size = path.stat().st_size
        line = f"{name[:28]:<28} {scale:>5} {size / 1e3:>8.1f} {limits:>9} {run.seconds:>7.2f}"
        line += f" {run.cpu_seconds:>6.2f}"
        line += f" {run.max_rss_bytes / MIB:>8.1f} {(8 * size + 256 * MIB) / MIB:>9.0f}"
        if qpdf:
            check = run_child([qpdf, "--check", str(path)])
            line += f" {check.wall_seconds:>7.2f} {check.max_rss_bytes / MIB:>8.1f}"
        result = run.stdout.split(" ", 1)[1] if " " in run.stdout else run.stdout
        print(f"{line}  {result[:80]}", flush=True)
        return size, run

    generators = {name: generator for name, _, generator, _ in SHAPES}
    for name, description, _, full in SHAPES:
        size, run = measure(name, full, "default")
        if run.cpu_seconds > 2.0 or run.max_rss_bytes > 8 * size + 256 * MIB or run.returncode != 0:
            context.failures.append(f"{name} ({description}): {run.cpu_seconds:.2f} s of processor time, "
                                    f"{run.max_rss_bytes / MIB:.0f} MiB under the default limits")
    print("\n### Growth under the unlimited limits (exponents of time and peak memory over the generator's size)")
    for name, description, _, _ in SHAPES:
        points = [measure(name, scale, "unlimited") for scale in (1, 4, 16)]
        (_, run_1), _, (_, run_16) = points
        if "error=" in run_16.stdout:
            print(f"{name:<28} ends in an error at 16x", flush=True)
            continue
        # The generator's size, not the file's: compressed streams hardly grow the file.
        time_exponent = growth_exponent(run_1.cpu_seconds, run_16.cpu_seconds, 16, floor=0.05)
        memory_exponent = growth_exponent(run_1.max_rss_bytes, run_16.max_rss_bytes, 16)
        print(f"{name:<28} time exponent {time_exponent:.2f}, memory exponent {memory_exponent:.2f}", flush=True)
        if time_exponent > 1.1 or memory_exponent > 1.1:
            context.failures.append(f"{name}: grows with exponent {time_exponent:.2f} (time), "
                                    f"{memory_exponent:.2f} (memory) under the unlimited limits")


def section_hostile_content(context: Context) -> None:
    """Hostile content shapes (bench/hostile_content.py)."""
    import hostile_content
    hostile_content.section(context, run_child, growth_exponent)


def section_operators(context: Context) -> None:
    """Content execution per operator, 8 MiB of each (bench/content_operators.py)."""
    import content_operators
    content_operators.section_operators(context, run_child)


def section_content_bombs(context: Context) -> None:
    """Files whose decoded content is far larger than themselves (bench/content_operators.py)."""
    import content_operators
    content_operators.section_content_bombs(context, run_child)


def section_corpus_ratio(context: Context) -> None:
    """The public corpus one process per file against qpdf --check (bench/corpus_ratio.py)."""
    import corpus_ratio
    corpus_ratio.section(context, best_run)


SECTIONS = [section_raw_scan, section_bare_streams, section_preparation, section_peak_memory, section_validation,
            section_content, section_operators, section_content_bombs, section_hostile, section_hostile_content, section_hostile_structure, section_hostile_fonts,
            section_real, section_memory_series, section_corpus_ratio]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="CMake build directory")
    parser.add_argument("--only", action="append", help="run only the named sections (e.g. raw_scan)")
    parser.add_argument("--scale", type=float, default=1.0, help="size of the realistic files (1: seconds each)")
    parser.add_argument("--rounds", type=int, default=3, help="runs per measurement of the realistic files")
    args = parser.parse_args()
    context = Context(build=(ROOT / args.build).resolve() if not os.path.isabs(args.build) else Path(args.build),
                      scale=args.scale, rounds=args.rounds)
    global EXEC_WRAPPER
    EXEC_WRAPPER = context.build / "bench" / "vorn_bench_exec"
    # Section names are written with hyphens or underscores alike (hostile-structure).
    only = {name.replace("-", "_") for name in args.only} if args.only else None
    if not only or only - {"real", "memory_series", "corpus_ratio"}:
        context.files = bench_inputs()
    for section in SECTIONS:
        name = section.__name__.removeprefix("section_")
        if only and name not in only:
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
