from . import _enums as _enums
from . import _vorn as _vorn
from ._enums import FailureCategory as FailureCategory
from ._enums import ValidationProfile as ValidationProfile
from ._vorn import *

# Written out: type checkers read only a literal list (tests/python/test_stubs.py holds it to the
# package's).
__all__ = [
    "ValidationError",
    "ParseError",
    "SafetyLimitError",
    "ProfileError",
    "SafetyLimits",
    "PdfObjectId",
    "ValidationFailure",
    "ValidationCounts",
    "ValidationCheckCounts",
    "PdfDocument",
    "ValidationReport",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "validate_pdf",
    "validate_pdf_bytes",
    "ValidationProfile",
    "FailureCategory",
]
