"""The seven classes: names, construction, SafetyLimits values and borrow rules, reprs."""

import pytest
from conftest import readme_limits

from vorn import _vorn

RESULT_CLASSES = ["PdfObjectId", "ValidationFailure", "ValidationCounts", "ValidationCheckCounts", "PdfDocument",
                  "ValidationReport"]

# The defaults as README.md documents them (tests/python/test_limits.py holds the table to the list
# of limits).
DEFAULTS = readme_limits()
U64_MAX = 18446744073709551615


@pytest.mark.parametrize("name", ["SafetyLimits"] + RESULT_CLASSES)
def test_classes_are_heap_types_of_the_package_without_instance_dictionary(name):
    cls = getattr(_vorn, name)
    assert (cls.__module__, cls.__qualname__) == ("vorn", name)
    assert "__dict__" not in dir(cls)
    assert cls.__eq__ is object.__eq__ and cls.__hash__ is object.__hash__


@pytest.mark.parametrize("name", RESULT_CLASSES)
def test_result_classes_cannot_be_constructed(name):
    with pytest.raises(TypeError):
        getattr(_vorn, name)()


def test_safety_limits_signature_and_documentation():
    assert _vorn.SafetyLimits.__text_signature__ == "(*, " + ", ".join(f"{n}=None" for n in DEFAULTS) + ")"
    assert _vorn.SafetyLimits.unlimited.__text_signature__ == "()"
    assert _vorn.SafetyLimits.unlimited.__doc__ == "Disable all configurable safety limits. Use only with trusted files."


def test_defaults_constructor_and_class_attributes():
    limits = _vorn.SafetyLimits()
    assert {name: getattr(limits, name) for name in DEFAULTS} == DEFAULTS
    for name, value in DEFAULTS.items():
        constant = "DEFAULT_" + name.upper()
        assert getattr(_vorn.SafetyLimits, constant) == value
        assert getattr(limits, constant) == value
    assert repr(limits) == "SafetyLimits(" + ", ".join(f"{n}={v}" for n, v in DEFAULTS.items()) + ")"


class Indexable:
    def __index__(self):
        return 77


@pytest.mark.parametrize(
    "keyword, value, expected",
    [
        ("max_object_count", None, 1000000),
        ("max_reference_depth", 0, 0),
        ("max_table_span", True, 1),
        ("max_input_size", U64_MAX, U64_MAX),
        ("max_xref_revisions", Indexable(), 77),
    ],
)
def test_constructor_converts_each_keyword(keyword, value, expected):
    limits = _vorn.SafetyLimits(**{keyword: value})
    assert getattr(limits, keyword) == expected
    assert all(getattr(limits, n) == v for n, v in DEFAULTS.items() if n != keyword)


@pytest.mark.parametrize(
    "args, kwargs, error, named",
    [
        ((1,), {}, TypeError, "SafetyLimits.__new__"),
        ((), {"max_pages": 1}, TypeError, "SafetyLimits.__new__"),
        ((), {"max_input_size": -1}, OverflowError,
         "argument 'max_input_size': a limit is an int from 0 to 18446744073709551615"),
        ((), {"max_input_size": 2**64}, OverflowError, "argument 'max_input_size'"),
        ((), {"max_input_size": 1.0}, TypeError, "max_input_size"),
        ((), {"max_table_span": 3, "max_input_size": "1"}, TypeError, "max_input_size"),
    ],
)
def test_constructor_refusals(args, kwargs, error, named):
    with pytest.raises(error) as raised:
        _vorn.SafetyLimits(*args, **kwargs)
    assert named in str(raised.value)


def test_unlimited_lifts_every_limit_and_is_a_static_method():
    for limits in (_vorn.SafetyLimits.unlimited(), _vorn.SafetyLimits().unlimited()):
        assert type(limits) is _vorn.SafetyLimits
        assert all(getattr(limits, name) == U64_MAX for name in DEFAULTS)


@pytest.mark.parametrize(
    "value, error",
    [(None, TypeError), (1.5, TypeError), (-1, OverflowError), (2**64, OverflowError)],
)
def test_setter_refusals_keep_the_old_value(value, error):
    limits = _vorn.SafetyLimits(max_table_span=9)
    with pytest.raises(error) as raised:
        limits.max_table_span = value
    assert "attribute 'max_table_span'" in str(raised.value)
    assert limits.max_table_span == 9


def test_setter_stores_and_deletion_is_refused():
    limits = _vorn.SafetyLimits()
    limits.max_table_span = 3
    limits.max_input_size = Indexable()
    assert (limits.max_table_span, limits.max_input_size) == (3, 77)
    with pytest.raises(AttributeError) as raised:
        del limits.max_table_span
    assert str(raised.value) == "property has no deleter"
    assert limits.max_table_span == 3
    with pytest.raises(AttributeError):
        limits.max_pages = 1


def test_equality_is_identity():
    a, b = _vorn.SafetyLimits(), _vorn.SafetyLimits()
    assert a != b and a == a
    assert hash(a) != hash(b) or a is not b
