import subprocess
import sys

from vorn import FailureCategory, ValidationProfile


def test_profile_values_in_order():
    assert [p.value for p in ValidationProfile] == ["1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1"]
    assert ValidationProfile("2u") is ValidationProfile.PDFA_2U
    assert isinstance(ValidationProfile.PDFUA_1, str)


def test_failure_category_values():
    assert [c.value for c in FailureCategory] == ["metadata", "conformance"]


def test_the_enumerations_are_imported_at_their_first_use():
    # In a fresh interpreter: the package alone does not import them; the first use does, and
    # every way of asking gives the classes of vorn._enums.
    code = """
import sys
import vorn
assert "vorn._enums" not in sys.modules
assert {"ValidationProfile", "FailureCategory", "_enums"} <= set(dir(vorn))
from vorn import *
assert ValidationProfile is sys.modules["vorn._enums"].ValidationProfile
assert FailureCategory is vorn._enums.FailureCategory
assert vorn.ValidationProfile is ValidationProfile and "ValidationProfile" in vars(vorn)
try:
    vorn.Unknown
except AttributeError as error:
    assert str(error) == "module 'vorn' has no attribute 'Unknown'"
"""
    subprocess.run([sys.executable, "-c", code], check=True)
