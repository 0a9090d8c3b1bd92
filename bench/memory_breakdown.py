#!/usr/bin/env python3
"""What the heap of one validation holds at its peak, by kind of holder.

    python3 bench/memory_breakdown.py FILE [--profile CODE] [--massif OUT] [--keep]

Runs `vorn_bench_validate FILE` under valgrind's massif (every snapshot detailed) and prints,
for the heap's peak and for the point where the heap less the loaded object model peaks, how
much each holder had: the input read whole, the object model (dictionaries, arrays, streams,
strings and names of the loaded objects), the object table, the raw scan's tables, the
cross-reference table, decoded content and the rest. The second point is what a validation
would need at most if the loaded objects were not held: the floor below which no change to
the model's representation can bring the peak. `--massif OUT` reads an existing massif output
instead of running one. valgrind must be installed; the run takes about 50 times the
validation's own time.
"""
from __future__ import annotations

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

MIB = 1 << 20
ROOT = Path(__file__).resolve().parent.parent

# (holder, patterns of a frame): an allocation belongs to the first holder one of whose
# patterns a frame of its stack matches, frames read from the allocation outwards.
HOLDERS = [
    ("input", [r"validation::read_file", r"bench::read_input"]),
    ("object table", [r"(?<!Raw)ObjectTable::", r"reader\.hpp:866\b"]),
    ("cross-reference table", [r"XrefTable::"]),
    ("raw scan", [r"RawObjectTable::", r"RawOffsetList::", r"RawStreamIndex", r"scan_raw_index"]),
    ("model: dictionaries", [r"PdfDictionary::new_node", r"PdfDictionary::from_entries"]),
    ("model: arrays", [r"PdfObject::array_moved_from", r"PdfObject::array\b"]),
    ("model: streams", [r"read_stream_data", r"PdfObject::stream\b", r"\(reader\.hpp:540\)"]),
    ("model: names and strings", [r"PdfNamePool::", r"PdfObject::(name|string)\b",
                                  r"values::PlainObjectParser::read_", r"reader_copy\.cpp"]),
    ("decoded content", [r"DecodedContentCache", r"decode_stream", r"reader_filters\.cpp"]),
]
MODEL = {name for name, _ in HOLDERS if name.startswith("model:")}
COMPILED = [(name, [re.compile(p) for p in patterns]) for name, patterns in HOLDERS]


def holder_of(frames: list[str]) -> str:
    for frame in frames:
        for name, patterns in COMPILED:
            if any(p.search(frame) for p in patterns):
                return name
    return "other"


def snapshots(text: str):
    """(heap bytes, {holder: bytes}) of each detailed snapshot of a massif output."""
    for block in text.split("#-----------\nsnapshot=")[1:]:
        heap = int(re.search(r"mem_heap_B=(\d+)", block).group(1))
        if "heap_tree=detailed" not in block:
            continue
        tree = block.split("heap_tree=detailed\n", 1)[1].splitlines()
        holders: dict[str, int] = {}
        stack: list[str] = []
        for line in tree[1:]:
            match = re.match(r"^( *)n(\d+): (\d+) (.*)$", line)
            if not match:
                continue
            depth = len(match.group(1))
            del stack[depth - 1:]
            stack.append(match.group(4))
            if match.group(2) == "0":  # a leaf: its bytes are counted once, along its stack
                name = holder_of(stack)
                holders[name] = holders.get(name, 0) + int(match.group(3))
        yield heap, holders


def report(label: str, heap: int, holders: dict[str, int]) -> None:
    print(f"\n{label}: heap {heap / MIB:.1f} MiB")
    for name, size in sorted(holders.items(), key=lambda item: -item[1]):
        print(f"  {name:<28} {size / MIB:>8.1f} MiB")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("file", type=Path, nargs="?")
    parser.add_argument("--profile", default="2b")
    parser.add_argument("--massif", type=Path, help="read this massif output instead of running one")
    parser.add_argument("--build", type=Path, default=ROOT / "build")
    args = parser.parse_args()
    if args.massif is None:
        if args.file is None:
            parser.error("a FILE or --massif is needed")
        if shutil.which("valgrind") is None:
            print("valgrind is not installed", file=sys.stderr)
            return 2
        out = Path(tempfile.mkstemp(prefix="vorn-massif-")[1])
        command = ["valgrind", "--tool=massif", "--detailed-freq=1", "--max-snapshots=200",
                   "--depth=40", f"--massif-out-file={out}",
                   str(args.build / "bench" / "vorn_bench_validate"), str(args.file),
                   "--profile", args.profile]
        subprocess.run(command, check=True, capture_output=True)
        text = out.read_text(errors="replace")
        out.unlink()
    else:
        text = args.massif.read_text(errors="replace")
    points = list(snapshots(text))
    if not points:
        print("no detailed snapshot in the massif output", file=sys.stderr)
        return 2
    heap, holders = max(points, key=lambda point: point[0])
    report("peak of the heap", heap, holders)
    model = sum(size for name, size in holders.items() if name in MODEL)
    print(f"  {'(object model together)':<28} {model / MIB:>8.1f} MiB")
    without = [(h - sum(s for n, s in held.items() if n in MODEL), h, held) for h, held in points]
    rest, heap, holders = max(without, key=lambda point: point[0])
    report("peak of the heap less the object model", rest, {n: s for n, s in holders.items() if n not in MODEL})
    return 0


if __name__ == "__main__":
    sys.exit(main())
