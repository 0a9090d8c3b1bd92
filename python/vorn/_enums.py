"""Enumerations shared by the vorn package and its native module."""

from enum import Enum

__all__ = ["ValidationProfile", "FailureCategory"]


class ValidationProfile(str, Enum):
    """A conformance profile, named by its short code."""

    __module__ = "vorn"  # the name users import it by

    PDFA_1B = "1b"
    PDFA_1A = "1a"
    PDFA_2B = "2b"
    PDFA_2A = "2a"
    PDFA_2U = "2u"
    PDFA_3B = "3b"
    PDFA_3A = "3a"
    PDFA_3U = "3u"
    PDFUA_1 = "ua1"


class FailureCategory(str, Enum):
    """Whether a failure concerns the document's metadata or its conformance otherwise."""

    __module__ = "vorn"

    METADATA = "metadata"
    CONFORMANCE = "conformance"
