"""Shared fixtures of the Python tests: sample files and the shared corpus."""

import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
FIXTURES = ROOT / "tests" / "fixtures"
DEMO_SAMPLE = FIXTURES / "demo" / "sample-pdfa2b.pdf"
ENCRYPTED_SAMPLE = FIXTURES / "load" / "decryptable-empty-password.pdf"
CORPUS = ROOT.parent / "shared" / "corpus" / "verapdf"


def readme_limits() -> dict[str, int]:
    """The safety limits README.md's table documents, in its order, with their defaults."""
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    table = readme.split("| Limit | Default |\n|---|---|\n", 1)[1].split("\n\n", 1)[0]
    return {name: int(value) for name, value in re.findall(r"^\| `(\w+)` \| (\d+)", table, re.MULTILINE)}


@pytest.fixture(scope="session")
def sample_bytes() -> bytes:
    return DEMO_SAMPLE.read_bytes()


def corpus_files(limit: int) -> list[Path]:
    """Up to `limit` corpus files spread over every folder; skips when the corpus is absent."""
    if not CORPUS.is_dir():
        pytest.skip("the shared corpus is not available")
    files = sorted(CORPUS.rglob("*.pdf"))
    step = max(1, len(files) // limit)
    return files[::step][:limit]


def minimal_pdf(catalog_entries: bytes = b"", extra_objects: tuple[bytes, ...] = ()) -> bytes:
    """A one-page PDF 1.4 file with a correct cross-reference table and no metadata; the extra
    objects are numbered from 4."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R " + catalog_entries + b">>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        *extra_objects,
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def corpus_profile(path: Path) -> str:
    """The profile named by the corpus folder ("PDF_A-2b", "PDF_UA-1"), which the parser reads."""
    return path.relative_to(CORPUS).parts[0]

