"""vorn: conformance validation for PDF/A-1, PDF/A-2, PDF/A-3 and PDF/UA-1 files."""

from . import _vorn
from ._enums import FailureCategory, ValidationProfile
from ._vorn import *  # noqa: F403  (the names of _vorn.__all__)

__all__: list[str] = []
__all__ += _vorn.__all__
__all__ += ["ValidationProfile", "FailureCategory"]
