"""The type stubs agree with the package, as its users check them (when mypy is installed)."""

import subprocess
import sys

import pytest

import vorn


def run(arguments: list[str], folder) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", *arguments], cwd=folder, capture_output=True, text=True)


def test_stubs_match_the_package(tmp_path):
    pytest.importorskip("mypy")
    done = run(["mypy.stubtest", "vorn"], tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr


def test_every_name_of_a_star_import_type_checks(tmp_path):
    pytest.importorskip("mypy")
    user = tmp_path / "user.py"
    user.write_text("from vorn import *\n\n" + "".join(f"print({name})\n" for name in vorn.__all__) + """
report: ValidationReport = validate_pdf_bytes(b"", profile=ValidationProfile("2b"), limits=SafetyLimits())
category: FailureCategory = report.failures[0].category
""")
    done = run(["mypy", "--strict", "--cache-dir", str(tmp_path / "cache"), str(user)], tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
