"""Files written by real producers, made at test time; each test skips without its producer."""

import shutil
import subprocess

import pytest

from vorn import _vorn

# A LibreOffice text document of 400 one-level chapters: its PDF/A-2b export carries 400
# bookmarks side by side.
FLAT_BOOK = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>{}
</office:text></office:body></office:document>"""


def test_libreoffice_export_with_400_bookmarks_validates(tmp_path):
    soffice = shutil.which("soffice")
    if soffice is None:
        pytest.skip("LibreOffice (soffice) is not installed")
    chapters = "".join(f'<text:h text:outline-level="1">Chapter {i}</text:h><text:p>Text {i}.</text:p>'
                       for i in range(1, 401))
    source = tmp_path / "book.fodt"
    source.write_text(FLAT_BOOK.format(chapters), encoding="utf-8")
    options = '{"SelectPdfVersion":{"type":"long","value":"2"},"ExportBookmarks":{"type":"boolean","value":"true"}}'
    subprocess.run([soffice, "--headless", f"-env:UserInstallation=file://{tmp_path / 'profile'}",
                    "--convert-to", f"pdf:writer_pdf_Export:{options}", "--outdir", str(tmp_path), str(source)],
                   check=True, capture_output=True, timeout=240)
    exported = (tmp_path / "book.pdf").read_bytes()
    assert exported.count(b"/Title") >= 400
    # Before, the 258th bookmark at one level ended the validation with the reference-depth limit.
    for profile in ("2b", "ua1"):
        report = _vorn.validate_pdf_bytes(exported, profile=profile)
        assert report.rules.total > 0
