"""vorn: conformance validation for PDF/A-1, PDF/A-2, PDF/A-3 and PDF/UA-1 files.

validate_pdf(path) and validate_pdf_bytes(data) return a ValidationReport;
is_pdf_compliant(path) and is_pdf_compliant_bytes(data) answer True or False,
faster. Each takes the keyword arguments profile (a ValidationProfile or its
code, such as "2b"; by default the profile the document declares) and limits
(a SafetyLimits). A validation that cannot finish raises ParseError,
SafetyLimitError or ProfileError, all of them ValidationError (or OSError
when the file cannot be read).
"""

import sys as _sys

from . import _vorn
from ._vorn import *  # noqa: F403  (the names of _vorn.__all__)

__all__ = [*_vorn.__all__, "ValidationProfile", "FailureCategory"]

# The enumerations are imported at their first use, not with the package: their module imports
# `enum`, which costs more than the rest of the package, and a run that names no profile and
# reads no profile or category never needs them (a process per file pays the import each time).
# Type checkers read them from __init__.pyi.
_ON_FIRST_USE = frozenset({"ValidationProfile", "FailureCategory", "_enums"})


class _Package(type(_sys)):
    """The package's module class: it finds the enumerations at their first use. Defined here
    rather than as the module's own __getattr__ and __dir__, which help() would list as functions
    of the package."""

    def __getattr__(self, name: str) -> object:
        if name not in _ON_FIRST_USE:
            raise AttributeError(f"module {self.__name__!r} has no attribute {name!r}")
        # Not `from . import _enums`: that asks this module for the attribute first, which is here.
        __import__(self.__name__ + "._enums")
        enums = _sys.modules[self.__name__ + "._enums"]
        if name == "_enums":
            return enums
        value = getattr(enums, name)
        setattr(self, name, value)
        return value

    def __dir__(self) -> list[str]:
        return sorted(set(self.__dict__) | _ON_FIRST_USE)


_sys.modules[__name__].__class__ = _Package
