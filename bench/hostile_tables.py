"""Large object tables for `bench/run.py --only hostile` (the object-table part of that section).

Shapes whose cost is the number of cross-reference entries, not the input size:
- `xref-one-offset`: a cross-reference stream of 62,500 x scale entries in use that all give the
  offset of one object (about 11 KB at 16x: the entries compress to almost nothing);
  `xref-zero-offset` the same at offset 0 (qpdf reads each as null without rebuilding its
  table); `objstm-one-member` the same naming an object stream of one member; `table-one-stream`
  a classic table of as many entries at the header of a stream whose /Length ends its data early
  (about 20 MB at 16x). Past 65,536 such entries naming objects written nowhere the load ends
  (an internal ceiling), before qpdf reads any of them;
- `free-rows`: a cross-reference stream of 62,500 x scale rows, all free but two (qpdf's opening
  of it is the cost);
- `objstm-integers`: 62,500 x scale objects, integers, stored 100 to an object stream, with a
  cross-reference stream (about 9 MB at 16x);
- `stream-lengths`: 9,375 x scale streams whose /Length (5) ends their data early, in a classic
  table (about 12 MB at 16x): each is a stream whose length qpdf recovers, and each of its
  recoveries walks its whole table (qpdf --check takes minutes at 16x, so it runs at 1x only);
- `stream-lengths-indirect`: the same with each /Length an object of its own (the integer 5).
- `strings-open`: 7,500 x scale objects written on one line, each inside the literal string of the
  one before, every string open to the end of the input (about 4 MB at 16x); `strings-open-escaped`
  the same with every later "(" an escaped byte of the strings before it. The reader reads each
  such string once for all objects, qpdf reads it again for each object it is given: what qpdf
  reads so ends the load at 4 x the input + 64 MiB, so under the default limits these shapes
  must end with that error, and their growth is measured there (the unlimited limits let qpdf
  read the square of the scale);
- `strings-closing-far`: the same with every string closed by a run of ")" at the end, after
  which each object but the first is junk: the reader reads each object's string to that end
  before it declines the object (and qpdf would again), and what it reads so ends the load at
  4 x the input + 64 MiB; `strings-after-values` and `strings-after-integers` the same with each
  string after a value ("(a)", 5) that qpdf reads it for, looking for "endobj";
- `members-in-strings`: one stored object stream of 5,000 x scale members, each inside the string
  of the one before, closed by the run of ")" at the end (about 1.8 MB at 16x): qpdf reads all
  members of a stream at once, each holding the rest of the data; the reader reads them before
  it, and what it reads ends the load at 4 x the input and its decoded object streams + 64 MiB.
At 16x the first two hold 10^6 entries, the default `max_object_count`. Under the default limits
the 16x file must be prepared and validated in under 2 s of processor time, within its memory
bound (256 MiB; the peak of `qpdf --check` of the same file; 8 x the input + 256 MiB); under the
unlimited limits the processor time and peak memory of a validation must grow at most linearly
from 1x to 16x (exponent <= 1.1). Each figure is the least processor time of --rounds runs (and
their largest peak).
"""

from __future__ import annotations

import zlib
from pathlib import Path

MIB = 1024 * 1024
ENTRIES_PER_SCALE = 62_500
MEMBERS_PER_STREAM = 100


def xref_stream_object(number: int, rows: list[bytes], widths: tuple[int, int, int], size: int,
                       root: int = 1) -> bytes:
    """The text of cross-reference stream `number` listing `rows` (already packed) from object 0."""
    data = zlib.compress(b"".join(rows), 9)
    return (b"%d 0 obj\n<< /Type /XRef /Size %d /W [%d %d %d] /Root %d 0 R /Filter /FlateDecode"
            b" /Length %d >>\nstream\n" % (number, size, *widths, root, len(data))
            + data + b"\nendstream\nendobj\n")


def write_with_xref_stream(path: Path, head: bytes, xref_object: bytes, xref_offset: int) -> None:
    temporary = path.with_suffix(".tmp")
    temporary.write_bytes(head + xref_object + b"startxref\n%d\n%%%%EOF\n" % xref_offset)
    temporary.rename(path)


def row(kind: int, field: int, generation: int = 0) -> bytes:
    """A cross-reference stream row of the widths (1, 4, 2)."""
    return bytes([kind]) + field.to_bytes(4, "big") + generation.to_bytes(2, "big")


def write_entries_shape(path: Path, scale: int, entry: bytes, extra: bytes = b"") -> None:
    """Objects 1 (catalog) and 2 (empty page tree) written, then `extra` (object 3, when given);
    every further row of the cross-reference stream up to the stream itself (the last one) is
    `entry`, which may name the catalog's offset (at 1 + 4 + 2 bytes: see `row`)."""
    entries = ENTRIES_PER_SCALE * scale
    head = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    catalog = len(head)
    head += b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    pages = len(head)
    head += b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
    rows = [row(0, 0, 65535), row(1, catalog), row(1, pages)]
    if extra:
        rows.append(row(1, len(head)))
        head += b"3 0 obj\n" + extra + b"\nendobj\n"
    xref_offset = len(head)
    rows += [entry.replace(b"CATALOG", catalog.to_bytes(4, "big"))] * (entries - len(rows))
    rows.append(row(1, xref_offset))
    write_with_xref_stream(path, head, xref_stream_object(entries, rows, (1, 4, 2), entries + 1),
                           xref_offset)


def shape_xref_one_offset(path: Path, scale: int) -> None:
    """Every entry after the page tree gives the catalog's offset."""
    write_entries_shape(path, scale, b"\x01CATALOG\x00\x00")


def shape_xref_zero_offset(path: Path, scale: int) -> None:
    """Every entry after the page tree gives offset 0 (qpdf reads each as null, no table rebuilt)."""
    write_entries_shape(path, scale, row(1, 0))


def shape_objstm_one_member(path: Path, scale: int) -> None:
    """Every entry after object 3, an object stream of one member (object 4), names that stream."""
    data = b"4 0\n5"
    write_entries_shape(path, scale, row(2, 3, 0),
                        b"<< /Type /ObjStm /N 1 /First 4 /Length %d >>\nstream\n%s\nendstream"
                        % (len(data), data))


def shape_free_rows(path: Path, scale: int) -> None:
    """Every row after the page tree is free."""
    write_entries_shape(path, scale, row(0, 0, 65535))


def shape_objstm_integers(path: Path, scale: int) -> None:
    """Catalog 1 and page tree 2 written plainly, then integers 3... in object streams of 100,
    then the cross-reference stream (object `entries`, so that the file holds exactly `entries`
    objects in use: the object streams are numbered past the members)."""
    entries = ENTRIES_PER_SCALE * scale
    streams = -(-(entries - 3) // (MEMBERS_PER_STREAM + 1))
    members = entries - 3 - streams
    first_stream = 3 + members
    chunks = [b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"]
    position = len(chunks[0])
    offsets = {}

    def add(number: int, body: bytes) -> None:
        nonlocal position
        offsets[number] = position
        text = b"%d 0 obj\n" % number + body + b"\nendobj\n"
        chunks.append(text)
        position += len(text)

    add(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    add(2, b"<< /Type /Pages /Kids [] /Count 0 >>")
    placed = {}
    for k in range(streams):
        numbers = range(3 + k * MEMBERS_PER_STREAM, min(3 + (k + 1) * MEMBERS_PER_STREAM, 3 + members))
        bodies = [b"%d" % n for n in numbers]
        header, at = [], 0
        for n, body in zip(numbers, bodies):
            header.append(b"%d %d" % (n, at))
            at += len(body) + 1
        header_text = b" ".join(header) + b"\n"
        data = zlib.compress(header_text + b" ".join(bodies), 9)
        number = first_stream + k
        for index, n in enumerate(numbers):
            placed[n] = (number, index)
        add(number, b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
            % (len(numbers), len(header_text), len(data)) + data + b"\nendstream")
    xref_number = entries
    xref_offset = position
    rows = [bytes([0]) + (0).to_bytes(4, "big") + (65535).to_bytes(2, "big")]
    for n in range(1, entries + 1):
        if n == xref_number:
            rows.append(bytes([1]) + xref_offset.to_bytes(4, "big") + bytes(2))
        elif n in placed:
            stream_number, index = placed[n]
            rows.append(bytes([2]) + stream_number.to_bytes(4, "big") + index.to_bytes(2, "big"))
        else:
            rows.append(bytes([1]) + offsets[n].to_bytes(4, "big") + bytes(2))
    write_with_xref_stream(path, b"".join(chunks),
                           xref_stream_object(xref_number, rows, (1, 4, 2), entries + 1), xref_offset)


STREAMS_PER_SCALE = 9_375


def write_classic(path: Path, bodies: list[bytes]) -> None:
    """Objects 1... with `bodies`, then a classic cross-reference table and trailer (root 1)."""
    chunks = [b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"]
    position = len(chunks[0])
    offsets = []
    for number, body in enumerate(bodies, 1):
        offsets.append(position)
        text = b"%d 0 obj\n" % number + body + b"\nendobj\n"
        chunks.append(text)
        position += len(text)
    finish_classic(path, chunks, offsets, position)


def finish_classic(path: Path, chunks: list[bytes], offsets: list[int], position: int) -> None:
    """Writes `chunks` (objects 1... at `offsets`, `position` bytes) with a classic table and
    trailer (root 1) after them."""
    chunks.append(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1))
    chunks += [b"%010d 00000 n \n" % offset for offset in offsets]
    chunks.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
                  % (len(offsets) + 1, position))
    temporary = path.with_suffix(".tmp")
    temporary.write_bytes(b"".join(chunks))
    temporary.rename(path)


def stream_pages() -> list[bytes]:
    return [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"]


def shape_stream_lengths(path: Path, scale: int) -> None:
    """A page, then 9,375s streams of ten bytes whose /Length says 5."""
    stream = b"<< /Length 5 >>stream\nabcdefghij\nendstream"
    write_classic(path, stream_pages() + [stream] * (STREAMS_PER_SCALE * scale))


def shape_stream_lengths_indirect(path: Path, scale: int) -> None:
    """A page, then 9,375s streams of ten bytes, each followed by its /Length object, 5."""
    bodies = stream_pages()
    for _ in range(STREAMS_PER_SCALE * scale):
        bodies.append(b"<< /Length %d 0 R >>stream\nabcdefghij\nendstream" % (len(bodies) + 2))
        bodies.append(b"5")
    write_classic(path, bodies)


OBJECTS_INSIDE_STRINGS_PER_SCALE = 7_500


def write_inside_strings(path: Path, scale: int, opening: bytes, closing: bytes = b"") -> None:
    """Catalog 1 and page tree 2, then 7,500s objects written on one line after a comment sign
    (so that none starts a line), each "n 0 obj" followed by `opening`, then `closing`, in a
    classic table."""
    chunks = [b"%PDF-1.4\n"]
    position = len(chunks[0])
    offsets = []
    for number, body in ((1, b"<< /Type /Catalog /Pages 2 0 R >>"),
                         (2, b"<< /Type /Pages /Kids [] /Count 0 >>")):
        offsets.append(position)
        text = b"%d 0 obj\n%s\nendobj\n" % (number, body)
        chunks.append(text)
        position += len(text)
    chunks.append(b"% ")
    position += 2
    for number in range(3, 3 + OBJECTS_INSIDE_STRINGS_PER_SCALE * scale):
        offsets.append(position)
        text = b"%d 0 obj %s " % (number, opening)
        chunks.append(text)
        position += len(text)
    chunks.append(closing + b"\n")
    finish_classic(path, chunks, offsets, position + len(closing) + 1)


def shape_strings_open(path: Path, scale: int) -> None:
    """Objects each written inside the literal string of the one before, every string open to
    the end of the input (about 260 KB at 1x)."""
    write_inside_strings(path, scale, b"[(")


def shape_strings_closing_far(path: Path, scale: int) -> None:
    """Objects each written inside the literal string of the one before, every string closed only
    by the run of ")" at the end, after which every object but the first is junk."""
    count = OBJECTS_INSIDE_STRINGS_PER_SCALE * scale
    write_inside_strings(path, scale, b"[(", b")" * count + b"]\nendobj\n")


def shape_strings_open_escaped(path: Path, scale: int) -> None:
    """The same with each string opened just after a name ending in a backslash: the "(" of every
    later object is an escaped byte inside the strings before it."""
    write_inside_strings(path, scale, b"[/a\\(")


def shape_table_one_stream(path: Path, scale: int) -> None:
    """A classic table of 62,500s entries, all after the page tree at the header of object 3, a
    stream whose /Length (5) ends its data early."""
    chunks = [b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"]
    position = len(chunks[0])
    offsets = []
    for number, body in enumerate([b"<< /Type /Catalog /Pages 2 0 R >>",
                                   b"<< /Type /Pages /Kids [] /Count 0 >>",
                                   b"<< /Length 5 >>stream\nabcdefghij\nendstream"], 1):
        offsets.append(position)
        text = b"%d 0 obj\n" % number + body + b"\nendobj\n"
        chunks.append(text)
        position += len(text)
    offsets += [offsets[2]] * (ENTRIES_PER_SCALE * scale - 3)
    finish_classic(path, chunks, offsets, position)


def shape_strings_after_values(path: Path, scale: int) -> None:
    """Objects each written inside the string that follows the value of the one before, "(a)",
    every string closed only by the run of ")" at the end: qpdf reads that string for every
    object, looking for its "endobj"."""
    write_inside_strings(path, scale, b"(a) (", b")" * (OBJECTS_INSIDE_STRINGS_PER_SCALE * scale))


def shape_strings_after_integers(path: Path, scale: int) -> None:
    """The same with the integer 5 for each value (qpdf reads the string after it twice: for a
    reference, then for "endobj")."""
    write_inside_strings(path, scale, b"5 (", b")" * (OBJECTS_INSIDE_STRINGS_PER_SCALE * scale))


MEMBERS_INSIDE_STRINGS_PER_SCALE = 5_000


def shape_members_inside_strings(path: Path, scale: int) -> None:
    """One object stream (stored) of 5,000s members, each written inside the string of the one
    before, every string closed only by the run of ")" at the end: each member holds the rest of
    the data, and qpdf reads all members of a stream at once."""
    count = MEMBERS_INSIDE_STRINGS_PER_SCALE * scale
    numbers = range(3, 3 + count)
    bodies = [b"(%d " % n for n in numbers]
    header, at = [], 0
    for n, body in zip(numbers, bodies):
        header.append(b"%d %d" % (n, at))
        at += len(body)
    header_text = b" ".join(header) + b"\n"
    data = header_text + b"".join(bodies) + b")" * count
    stream_number = 3 + count
    head = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = [len(head)]
    head += b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    offsets.append(len(head))
    head += b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
    stream_offset = len(head)
    head += (b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n"
             % (stream_number, count, len(header_text), len(data)) + data + b"\nendstream\nendobj\n")
    xref_offset = len(head)

    def entry(kind: int, field: int, index: int = 0) -> bytes:
        return bytes([kind]) + field.to_bytes(4, "big") + index.to_bytes(3, "big")

    rows = [entry(0, 0, 65535), entry(1, offsets[0]), entry(1, offsets[1])]
    rows += [entry(2, stream_number, index) for index in range(count)]
    rows += [entry(1, stream_offset), entry(1, xref_offset)]
    write_with_xref_stream(path, head, xref_stream_object(stream_number + 1, rows, (1, 4, 3),
                                                          stream_number + 2), xref_offset)


def input_bound(size: int) -> int:
    return 8 * size + 256 * MIB


# (name, description, writer of the file at a scale, memory bound under the default limits at 16x:
# a number of bytes, a function of the input size, or None for "at most qpdf --check", scales at
# which qpdf --check runs)
SHAPES = [
    ("xref-one-offset", "xref stream, 62,500s entries in use at one offset", shape_xref_one_offset,
     256 * MIB, (1, 4, 16)),
    ("xref-zero-offset", "xref stream, 62,500s entries in use at offset 0", shape_xref_zero_offset,
     input_bound, (1, 4, 16)),
    ("objstm-one-member", "xref stream, 62,500s entries in an object stream of one member",
     shape_objstm_one_member, input_bound, (1, 4, 16)),
    ("table-one-stream", "table, 62,500s entries at a stream whose /Length ends early",
     shape_table_one_stream, input_bound, (1, 4, 16)),
    ("free-rows", "xref stream, 62,500s rows, all free but the catalog's and page tree's",
     shape_free_rows, input_bound, (1, 4, 16)),
    ("objstm-integers", "62,500s integers in object streams of 100", shape_objstm_integers, None,
     (1, 4, 16)),
    ("stream-lengths", "9,375s streams whose /Length ends their data early", shape_stream_lengths,
     input_bound, (1,)),
    ("stream-lengths-indirect", "the same with each /Length an object of its own",
     shape_stream_lengths_indirect, input_bound, (1,)),
    ("strings-open", "7,500s objects each inside the string of the one before, open to the end",
     shape_strings_open, input_bound, ()),
    ("strings-open-escaped", "the same with every later \"(\" escaped in the strings before it",
     shape_strings_open_escaped, input_bound, ()),
    ("strings-closing-far", "the same with every string closed only at the end",
     shape_strings_closing_far, input_bound, ()),
    ("strings-after-values", "7,500s objects each inside the string after the value (a) before",
     shape_strings_after_values, input_bound, (1,)),
    ("strings-after-integers", "the same with the value 5", shape_strings_after_integers,
     input_bound, (1,)),
    ("members-in-strings", "5,000s object-stream members each inside the string of the one before",
     shape_members_inside_strings, input_bound, (1,)),
]

# Shapes that end under the default limits with the error that begins so (checked at 16x; the
# strings end at every scale, the entries naming objects written nowhere from 4x on, past the
# ceiling of 65,536), and that are not run under the unlimited limits (qpdf reads each object's
# string to the end of the input: the square of the scale; the ceiling on entries holds there
# too). Their growth is measured under the default limits.
UNWRITTEN = "cross-reference entries in use that name objects written nowhere exceed"
ENDING = {
    "xref-one-offset": UNWRITTEN,
    "xref-zero-offset": UNWRITTEN,
    "objstm-one-member": UNWRITTEN,
    "table-one-stream": UNWRITTEN,
    "strings-open": "bytes of strings left open to the end of the input that qpdf read exceed",
    "strings-open-escaped":
        "bytes of strings left open to the end of the input that qpdf read exceed",
    "strings-closing-far": "bytes of objects that the reader read exceed",
    "strings-after-values": "bytes of objects that the reader read exceed",
    "strings-after-integers": "bytes of objects that the reader read exceed",
    "members-in-strings": "bytes of objects that the reader read exceed",
}


def section(context, run_child, best_run, growth_exponent) -> None:
    import shutil

    prepare = context.tool("vorn_bench_prepare")
    validate = context.tool("vorn_bench_validate")
    if prepare is None or validate is None:
        return
    qpdf = shutil.which("qpdf")
    unlimited = {"prepare": ["--max-object-count", str(2**64 - 1)], "validate": ["--unlimited"]}
    print("\n## Large object tables: preparation and validation (2b) beside qpdf --check (s = scale)")
    print(f"{'shape':<23} {'s':>3} {'KB':>8} {'limits':>9} {'prep cpu':>8} {'prep MiB':>8} {'val cpu':>7}"
          f" {'val MiB':>8} {'bound MiB':>9} {'qpdf cpu':>8} {'qpdf MiB':>8}  result")
    for name, description, write, bound, qpdf_scales in SHAPES:
        print(f"# {name}: {description}", flush=True)
        growth: dict[int, object] = {}
        for scale in (1, 4, 16):
            path = Path("/tmp") / f"vorn-hostile-table-{name}-{scale}x.pdf"
            if not path.exists():
                write(path, scale)
            size = path.stat().st_size
            check = run_child([qpdf, "--check", str(path)]) if qpdf and scale in qpdf_scales else None
            ending = ENDING.get(name)
            if ending:
                runs = ("default",)
            else:
                runs = ("default", "unlimited") if scale == 16 else ("unlimited",)
            for limits in runs:
                extra = unlimited if limits == "unlimited" else {"prepare": [], "validate": []}
                prepared = best_run([str(prepare), str(path), *extra["prepare"]], context.rounds)
                validated = best_run([str(validate), str(path), "--profile", "2b", *extra["validate"]],
                                     context.rounds)
                if callable(bound):
                    limit = bound(size)
                else:
                    limit = bound if bound is not None else (check.max_rss_bytes if check else 0)
                result = validated.stdout.split(" ", 1)[1] if " " in validated.stdout else validated.stdout
                line = (f"{name:<23} {scale:>3} {size / 1e3:>8.1f} {limits:>9} {prepared.cpu_seconds:>8.2f}"
                        f" {prepared.max_rss_bytes / MIB:>8.1f} {validated.cpu_seconds:>7.2f}"
                        f" {validated.max_rss_bytes / MIB:>8.1f} {limit / MIB:>9.1f}")
                if check:
                    line += f" {check.cpu_seconds:>8.2f} {check.max_rss_bytes / MIB:>8.1f}"
                else:
                    line += f" {'-':>8} {'-':>8}"
                print(f"{line}  {result[:60]}", flush=True)
                if limits == "unlimited" or ending:
                    growth[scale] = validated
                if limits == "unlimited" or (ending and scale != 16):
                    continue
                cpu = max(prepared.cpu_seconds, validated.cpu_seconds)
                peak = max(prepared.max_rss_bytes, validated.max_rss_bytes)
                if cpu > 2.0:
                    context.failures.append(f"{name} 16x: {cpu:.2f} s of processor time under the default limits")
                if limit and peak > limit:
                    context.failures.append(f"{name} 16x: peak {peak / MIB:.0f} MiB beyond {limit / MIB:.0f} MiB")
                if ending:
                    for run in (prepared, validated):
                        if f'error="{ending}' not in run.stdout:
                            context.failures.append(f"{name} 16x: did not end with \"{ending}...\"")
                elif "error=" in validated.stdout or "error=" in prepared.stdout:
                    context.failures.append(f"{name} 16x: ended in an error within the default limits")
        small, large = growth[1], growth[16]
        time_exponent = growth_exponent(small.cpu_seconds, large.cpu_seconds, 16, floor=0.05)
        memory_exponent = growth_exponent(small.max_rss_bytes, large.max_rss_bytes, 16)
        measured = "default" if name in ENDING else "unlimited"
        print(f"  growth 1s -> 16s ({measured}): time exponent {time_exponent:.2f}, memory exponent "
              f"{memory_exponent:.2f}", flush=True)
        if time_exponent > 1.1 or memory_exponent > 1.1:
            context.failures.append(f"{name}: grows with exponent {time_exponent:.2f} (time), "
                                    f"{memory_exponent:.2f} (memory) under the {measured} limits")
