"""Shared fixtures of the Python tests: sample files and the shared corpus."""

from pathlib import Path

import pytest

import vorn

ROOT = Path(__file__).resolve().parents[2]
FIXTURES = ROOT / "tests" / "fixtures"
DEMO_SAMPLE = FIXTURES / "demo" / "sample-pdfa2b.pdf"
ENCRYPTED_SAMPLE = FIXTURES / "load" / "decryptable-empty-password.pdf"
CORPUS = ROOT.parent / "shared" / "corpus" / "verapdf"


def _drivers_built() -> bool:
    try:
        vorn.validate_pdf_bytes(DEMO_SAMPLE.read_bytes(), profile="2b")
    except vorn.ParseError as error:
        return "not built yet" not in str(error)
    except vorn.ValidationError:
        pass
    return True


# Tests that need a real validation wait for the core's drivers.
DRIVERS_BUILT = _drivers_built()
needs_drivers = pytest.mark.skipif(not DRIVERS_BUILT, reason="the validation drivers are not built yet")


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


def _rules_report_failures() -> bool:
    # A file without any metadata fails the identification rules of every PDF/A profile.
    return DRIVERS_BUILT and bool(vorn.validate_pdf_bytes(minimal_pdf(), profile="1b").failures)


# Tests of failures wait for the rules that produce them.
needs_rule_failures = pytest.mark.skipif(not _rules_report_failures(), reason="no rule reports failures yet")
