"""vorn: conformance validation for PDF/A-1, PDF/A-2, PDF/A-3 and PDF/UA-1 files."""

from ._enums import FailureCategory, ValidationProfile
from ._vorn import (
    PdfDocument,
    PdfObjectId,
    ParseError,
    ProfileError,
    SafetyLimitError,
    SafetyLimits,
    ValidationCheckCounts,
    ValidationCounts,
    ValidationError,
    ValidationFailure,
    ValidationReport,
    is_pdf_compliant,
    is_pdf_compliant_bytes,
    validate_pdf,
    validate_pdf_bytes,
)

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
