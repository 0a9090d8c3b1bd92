from . import _enums as _enums
from . import _vorn as _vorn
from ._enums import FailureCategory as FailureCategory
from ._enums import ValidationProfile as ValidationProfile
from ._vorn import *

__all__: list[str]
