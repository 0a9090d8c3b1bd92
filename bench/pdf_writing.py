"""Small writers of generated PDF files for the benchmarks."""
from __future__ import annotations

import zlib
from pathlib import Path
from typing import Iterable

MIB = 1024 * 1024


def stream(entries: bytes, data: bytes, compress: bool = True) -> bytes:
    """A stream object with `entries` in its dictionary, its data Flate-compressed unless told not to."""
    if compress:
        data = zlib.compress(data, 9)
        entries += b" /Filter /FlateDecode"
    return b"<< /Length %d %s >>\nstream\n" % (len(data), entries) + data + b"\nendstream"


def write_numbered_pdf(path: Path, bodies: Iterable[bytes], catalog_last: bool = False,
                       trailer_entries: bytes = b"") -> None:
    """Writes a PDF whose object i + 1 is the i-th body, the catalog first (or last), with a
    classic cross-reference table and `trailer_entries` in its trailer, streaming to disk so
    that large files need little memory."""
    temporary = path.with_suffix(".tmp")
    offsets: list[int] = []
    position = 0
    with open(temporary, "wb", buffering=8 * MIB) as out:

        def write(data: bytes) -> None:
            nonlocal position
            out.write(data)
            position += len(data)

        write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        for number, body in enumerate(bodies, start=1):
            offsets.append(position)
            write(b"%d 0 obj\n" % number)
            write(body)
            write(b"\nendobj\n")
        xref = position
        write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1))
        for first in range(0, len(offsets), 65536):
            write(b"".join(b"%010d 00000 n \n" % offset for offset in offsets[first:first + 65536]))
        root = len(offsets) if catalog_last else 1
        write(b"trailer\n<< /Size %d /Root %d 0 R %s>>\nstartxref\n%d\n%%%%EOF\n"
              % (len(offsets) + 1, root, trailer_entries, xref))
    temporary.rename(path)
