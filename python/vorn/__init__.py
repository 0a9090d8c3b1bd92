"""vorn: conformance validation for PDF/A-1, PDF/A-2, PDF/A-3 and PDF/UA-1 files."""

from ._enums import FailureCategory, ValidationProfile

__all__ = ["FailureCategory", "ValidationProfile"]
