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
needs_drivers = pytest.mark.skipif(not _drivers_built(), reason="the validation drivers are not built yet")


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
