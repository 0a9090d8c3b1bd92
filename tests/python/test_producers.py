"""Files written by real producers: made at test time (such a test skips without its producer), and
the committed export of the same source, tested everywhere."""

import importlib.util
import shutil

import pytest

from vorn import _vorn

from conftest import FIXTURES

PRODUCERS = FIXTURES / "producers"


def producer_fixtures():
    """The fixture generator (tests/fixtures/producers/make_producer_fixtures.py) as a module."""
    generator = importlib.util.spec_from_file_location("make_producer_fixtures",
                                                       PRODUCERS / "make_producer_fixtures.py")
    module = importlib.util.module_from_spec(generator)
    generator.loader.exec_module(module)
    return module


def assert_validates_with_400_bookmarks(exported: bytes):
    assert exported.count(b"/Title") >= 400
    # Before, the 258th bookmark at one level ended the validation with the reference-depth limit.
    for profile in ("2b", "ua1"):
        report = _vorn.validate_pdf_bytes(exported, profile=profile)
        assert report.rules.total > 0


# A LibreOffice text document of 400 one-level chapters: its PDF/A-2b export carries 400
# bookmarks side by side.
def test_libreoffice_export_with_400_bookmarks_validates(tmp_path):
    soffice = shutil.which("soffice")
    if soffice is None:
        pytest.skip("LibreOffice (soffice) is not installed")
    exported = producer_fixtures().export_book(soffice, tmp_path)
    assert exported is not None, "LibreOffice did not export the book"
    assert_validates_with_400_bookmarks(exported.read_bytes())


def test_the_committed_libreoffice_export_with_400_bookmarks_validates():
    assert_validates_with_400_bookmarks((PRODUCERS / producer_fixtures().BOOK_OUTPUT).read_bytes())
