"""The type stubs agree with the module (checked when mypy is installed)."""

import subprocess
import sys

import pytest


def test_stubs_match_the_module():
    pytest.importorskip("mypy")
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "vorn._vorn"], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
