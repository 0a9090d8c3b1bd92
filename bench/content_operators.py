"""Content execution per operator and on content far larger than its file, for
`bench/run.py --only operators` and `--only content-bombs`.

`operators`: for each operator shape, a one-page file whose content stream is 8 MiB of that
operator alone (with the resources it names), executed by `vorn_bench_content`, which times the
execution alone (decoding, scanning, parsing and running, after the preparation); the table gives
processor nanoseconds per decoded byte, best of --rounds runs. Check: no operator over 25 ns per
decoded byte.

`content_bombs`: small files whose decoded content is hundreds of times their size, validated
whole under the default limits. Check: each ends within 2 s of processor time, with a report or an
error naming a true bound.
"""

from __future__ import annotations

from pathlib import Path

from pdf_writing import stream, write_numbered_pdf

MIB = 1024 * 1024
CONTENT_BYTES = 8 * MIB
MAX_NS_PER_BYTE = 25.0
BOMB_CPU_SECONDS = 2.0

IMAGE = stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
               b"\x80\x80\x80", compress=False)
SHADING = (b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0]"
           b" /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>")
EXTGSTATE = b"<< /Type /ExtGState /LW 1 >>"
FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
CAL_RGB = b"[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]"


def repeated(unit: bytes) -> bytes:
    return unit * (CONTENT_BYTES // len(unit))


def numbered(template: bytes) -> bytes:
    """`template` with %d replaced by 0, 1, 2, ... until the content holds CONTENT_BYTES."""
    parts = []
    size = 0
    number = 0
    while size < CONTENT_BYTES:
        part = template % number
        parts.append(part)
        size += len(part)
        number += 1
    return b"".join(parts)


# (label, content, resources as (category, name, object body) triples)
OPERATORS = [
    ("0 g", lambda: repeated(b"0 g\n"), []),
    ("1 0 0 rg", lambda: repeated(b"1 0 0 rg\n"), []),
    ("1 0 0 RG", lambda: repeated(b"1 0 0 RG\n"), []),
    ("/Im0 Do", lambda: repeated(b"/Im0 Do\n"), [(b"XObject", b"Im0", IMAGE)]),
    ("/Sh0 sh", lambda: repeated(b"/Sh0 sh\n"), [(b"Shading", b"Sh0", SHADING)]),
    ("/GS0 gs", lambda: repeated(b"/GS0 gs\n"), [(b"ExtGState", b"GS0", EXTGSTATE)]),
    ("TJ", lambda: b"BT /F1 12 Tf\n" + repeated(b"[(Hello) -250 (world)] TJ\n") + b"ET\n",
     [(b"Font", b"F1", FONT)]),
    ("Tj", lambda: b"BT /F1 12 Tf\n" + repeated(b"(Hello world) Tj\n") + b"ET\n", [(b"Font", b"F1", FONT)]),
    ("[1 2] 0 d", lambda: repeated(b"[1 2] 0 d\n"), []),
    ("BDC <</MCID n>>", lambda: numbered(b"/P <</MCID %d>> BDC EMC\n"), []),
    ("Tf", lambda: repeated(b"/F1 12 Tf\n"), [(b"Font", b"F1", FONT)]),
    ("q Q", lambda: repeated(b"q Q\n"), []),
    ("cs sc", lambda: repeated(b"/CS0 cs 0.1 0.2 0.3 sc\n"), [(b"ColorSpace", b"CS0", CAL_RGB)]),
    ("re f", lambda: repeated(b"10 10 50 50 re f\n"), []),
    ("BMC EMC", lambda: repeated(b"/P BMC EMC\n"), []),
    ("cm", lambda: repeated(b"1 0 0 1 0 0 cm\n"), []),
    ("m l n", lambda: repeated(b"0 0 m 10 10 l n\n"), []),
]


def file_name(label: str) -> str:
    safe = "".join(c if c.isalnum() else "-" for c in label).strip("-")
    return f"vorn-bench-operator-{safe}.pdf"


def write_operator_pdf(path: Path, content: bytes, resources: list[tuple[bytes, bytes, bytes]]) -> None:
    """Catalog 1, pages 2, page 3, content 4 (Flate), then the resources from object 5."""
    categories: dict[bytes, list[bytes]] = {}
    bodies = []
    for number, (category, name, body) in enumerate(resources, start=5):
        categories.setdefault(category, []).append(b"/%s %d 0 R" % (name, number))
        bodies.append(body)
    entries = b" ".join(b"/%s << %s >>" % (category, b" ".join(names)) for category, names in categories.items())
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << %s >> /Contents 4 0 R >>"
               % entries,
               stream(b"", content), *bodies]
    write_numbered_pdf(path, objects)


def parse_fields(stdout: str) -> dict[str, str]:
    return dict(item.split("=", 1) for item in stdout.split() if "=" in item)


def best_cpu_ns_per_byte(run_child, command: list[str], rounds: int) -> tuple[float, int, str]:
    """The least processor time of the execution per decoded byte over `rounds` runs."""
    best = None
    decoded = 0
    for _ in range(max(1, rounds)):
        run = run_child(command)
        fields = parse_fields(run.stdout)
        if run.returncode != 0 or "cpu_seconds" not in fields:
            return 0.0, 0, run.stdout.strip()
        decoded = int(fields["decoded"])
        seconds = float(fields["cpu_seconds"])
        best = seconds if best is None else min(best, seconds)
    return best * 1e9 / max(decoded, 1), decoded, ""


def section_operators(context, run_child) -> None:
    binary = context.tool("vorn_bench_content")
    if binary is None:
        return
    print(f"\n## Content execution per operator ({CONTENT_BYTES // MIB} MiB of each, processor ns per decoded"
          f" byte, best of {context.rounds})")
    print(f"{'operator':<18} {'file KB':>8} {'decoded MiB':>11} {'ns/byte':>8}")
    for label, content, resources in OPERATORS:
        path = Path("/tmp") / file_name(label)
        if not path.exists():
            write_operator_pdf(path, content(), resources)
        ns, decoded, error = best_cpu_ns_per_byte(run_child, [str(binary), str(path)], context.rounds)
        if error:
            context.failures.append(f"content execution of {label!r} failed: {error}")
            continue
        print(f"{label:<18} {path.stat().st_size / 1e3:>8.1f} {decoded / MIB:>11.2f} {ns:>8.1f}", flush=True)
        if ns > MAX_NS_PER_BYTE:
            context.failures.append(f"operator {label!r}: {ns:.1f} ns per decoded byte (at most {MAX_NS_PER_BYTE:.0f})")


def gray_pages(stream_count: int, stream_bytes: int) -> list[bytes]:
    """One page whose /Contents names `stream_count` streams of `stream_bytes` of `0 g`, each a
    separate (equal) object, Flate-compressed."""
    data = b"0 g\n" * (stream_bytes // 4)
    contents = b" ".join(b"%d 0 R" % (4 + k) for k in range(stream_count))
    return [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents [%s] >>" % contents,
            *[stream(b"", data) for _ in range(stream_count)]]


BOMBS = [
    ("12 MiB of 0 g", "vorn-bench-bomb-gray-12mib.pdf", lambda: gray_pages(1, 12 * MIB)),
    ("7 x 31 MiB of 0 g", "vorn-bench-bomb-gray-7x31mib.pdf", lambda: gray_pages(7, 31 * MIB)),
]


def section_content_bombs(context, run_child) -> None:
    binary = context.tool("vorn_bench_validate")
    if binary is None:
        return
    print("\n## Content far larger than its file (default limits, processor seconds of the whole validation)")
    print(f"{'shape':<20} {'file KB':>8} {'cpu s':>7} {'RSS MiB':>8}  outcome")
    for label, name, bodies in BOMBS:
        path = Path("/tmp") / name
        if not path.exists():
            write_numbered_pdf(path, bodies())
        run = min((run_child([str(binary), str(path), "--profile", "2b"]) for _ in range(max(1, context.rounds))),
                  key=lambda r: r.cpu_seconds)
        outcome = run.stdout.strip().split(" ", 1)[1] if " " in run.stdout.strip() else run.stdout.strip()
        print(f"{label:<20} {path.stat().st_size / 1e3:>8.1f} {run.cpu_seconds:>7.2f} {run.max_rss_bytes / MIB:>8.1f}"
              f"  {outcome[:70]}", flush=True)
        if run.cpu_seconds > BOMB_CPU_SECONDS:
            context.failures.append(f"{label}: {run.cpu_seconds:.2f} s of processor time (at most {BOMB_CPU_SECONDS:.0f})")
