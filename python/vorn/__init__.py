"""vorn: conformance validation for PDF/A-1, PDF/A-2, PDF/A-3 and PDF/UA-1 files.

validate_pdf(path) and validate_pdf_bytes(data) return a ValidationReport;
is_pdf_compliant(path) and is_pdf_compliant_bytes(data) answer True or False,
faster. Each takes the keyword arguments profile (a ValidationProfile or its
code, such as "2b"; by default the profile the document declares) and limits
(a SafetyLimits). A validation that cannot finish raises ParseError,
SafetyLimitError or ProfileError, all of them ValidationError (or OSError
when the file cannot be read).
"""

from . import _vorn
from ._enums import FailureCategory, ValidationProfile
from ._vorn import *  # noqa: F403  (the names of _vorn.__all__)

__all__: list[str] = []
__all__ += _vorn.__all__
__all__ += ["ValidationProfile", "FailureCategory"]
