"""The public corpus one process per file: CPU time of an exhaustive validation against
`qpdf --check` of the same file, for `bench/run.py --only corpus-ratio`.

Every PDF below ../shared/corpus/verapdf is validated under the profile its folder names
(vorn_bench_validate) and checked by `qpdf --check`, each the best of --rounds runs by CPU time
(user + system of the child). Prints the median, 90th and 99th percentile and the maximum of the
per-file ratio vorn / qpdf, the ratio of the summed times, the same with each program's start-up
taken out (vorn on a missing file, `qpdf --version`: most corpus files take a few milliseconds,
about as long as starting either program), and the files of the highest ratios.
The ratio must stay at most 1.0 at the median and 1.5 at the 99th percentile.
"""

from __future__ import annotations

import os
import shutil
from pathlib import Path

CORPUS = Path(__file__).resolve().parent.parent.parent / "shared" / "corpus" / "verapdf"


def percentile(values: list[float], fraction: float) -> float:
    """The value at `fraction` of the sorted values (nearest rank)."""
    ordered = sorted(values)
    rank = max(0, min(len(ordered) - 1, round(fraction * len(ordered) + 0.5) - 1))
    return ordered[rank]


def section(context, best_run) -> None:
    validate = context.tool("vorn_bench_validate")
    qpdf = shutil.which("qpdf")
    if validate is None:
        return
    if qpdf is None or not CORPUS.is_dir():
        context.failures.append("corpus ratio: qpdf or the corpus is missing")
        return
    files = sorted(CORPUS.rglob("*.pdf"))
    print(f"\n## Corpus, one process per file: exhaustive vorn / qpdf --check CPU ({len(files)} files, "
          f"best of {context.rounds}; load average {os.getloadavg()[0]:.1f} at the start)", flush=True)
    vorn_start = best_run([str(validate), str(CORPUS / "missing.pdf")], 10).cpu_seconds
    qpdf_start = best_run([qpdf, "--version"], 10).cpu_seconds
    rows = []
    errors = 0
    for path in files:
        profile = path.relative_to(CORPUS).parts[0]
        vorn = best_run([str(validate), str(path), "--profile", profile], context.rounds)
        check = best_run([qpdf, "--check", str(path)], context.rounds)
        if vorn.returncode != 0:
            errors += 1
        rows.append((vorn.cpu_seconds / max(check.cpu_seconds, 1e-4), vorn.cpu_seconds, check.cpu_seconds, path))
    ratios = [row[0] for row in rows]
    vorn_total = sum(row[1] for row in rows)
    qpdf_total = sum(row[2] for row in rows)
    median, p90, p99 = (percentile(ratios, f) for f in (0.5, 0.9, 0.99))
    print(f"ratio median {median:.2f}, p90 {p90:.2f}, p99 {p99:.2f}, max {max(ratios):.2f}; "
          f"summed CPU vorn {vorn_total:.2f} s, qpdf {qpdf_total:.2f} s ({vorn_total / max(qpdf_total, 1e-6):.2f}); "
          f"load average {os.getloadavg()[0]:.1f} at the end", flush=True)
    count = len(rows)
    print(f"start-up CPU vorn {vorn_start * 1e3:.1f} ms, qpdf {qpdf_start * 1e3:.1f} ms; summed CPU without it "
          f"vorn {vorn_total - count * vorn_start:.2f} s, qpdf {qpdf_total - count * qpdf_start:.2f} s "
          f"({(vorn_total - count * vorn_start) / max(qpdf_total - count * qpdf_start, 1e-6):.2f})", flush=True)
    print(f"{'ratio':>6} {'vorn s':>7} {'qpdf s':>7} {'KB':>7}  file (highest ratios)")
    for ratio, vorn_seconds, qpdf_seconds, path in sorted(rows, key=lambda row: -row[0])[:12]:
        print(f"{ratio:>6.2f} {vorn_seconds:>7.3f} {qpdf_seconds:>7.3f} {path.stat().st_size / 1e3:>7.1f}  "
              f"{path.relative_to(CORPUS)}")
    if errors:
        context.failures.append(f"corpus ratio: {errors} validations exited with an error")
    if median > 1.0 or p99 > 1.5:
        context.failures.append(f"corpus ratio: median {median:.2f} (at most 1.0), p99 {p99:.2f} (at most 1.5)")
