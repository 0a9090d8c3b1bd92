from enum import Enum

class ValidationProfile(str, Enum):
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
    METADATA = "metadata"
    CONFORMANCE = "conformance"
