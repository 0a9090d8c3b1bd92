from enum import Enum
from typing import Self

__all__ = ["ValidationProfile", "FailureCategory"]

# A member is looked up by its value, as the runtime's Enum.__new__ takes it; without these lines
# checkers see str's constructor, whose parameters the enumerations do not have.
class ValidationProfile(str, Enum):
    def __new__(cls, value: str) -> Self: ...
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
    def __new__(cls, value: str) -> Self: ...
    METADATA = "metadata"
    CONFORMANCE = "conformance"
