"""The module surface: attributes, signatures, argument conversion and error mapping."""

import pydoc
import re
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

import pytest
from conftest import minimal_pdf

import vorn
from vorn import _vorn

ALL = [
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
]


def test_all_lists_the_fifteen_attributes_in_order():
    assert _vorn.__all__ == ALL
    assert _vorn.__doc__ == ""
    assert vorn.__all__ == ALL + ["ValidationProfile", "FailureCategory"]
    for name in vorn.__all__:
        assert getattr(vorn, name) is (getattr(_vorn, name) if name in ALL else getattr(vorn._enums, name))


@pytest.mark.parametrize(
    "function, signature",
    [
        (_vorn.validate_pdf, "(path, *, profile=None, limits=None)"),
        (_vorn.validate_pdf_bytes, "(data, *, profile=None, limits=None)"),
        (_vorn.is_pdf_compliant, "(path, *, profile=None, limits=None)"),
        (_vorn.is_pdf_compliant_bytes, "(data, *, profile=None, limits=None)"),
    ],
)
def test_functions_show_their_signature(function, signature):
    assert function.__text_signature__ == signature


@pytest.mark.parametrize(
    "name, base", [("ValidationError", Exception), ("ParseError", _vorn.ValidationError),
                   ("SafetyLimitError", _vorn.ValidationError), ("ProfileError", _vorn.ValidationError)]
)
def test_exception_types(name, base):
    error_type = getattr(_vorn, name)
    assert error_type.__bases__ == (base,)
    assert (error_type.__module__, error_type.__name__) == ("vorn", name)
    assert str(error_type("some text")) == "some text"


def test_help_shows_the_public_names_under_the_package():
    text = pydoc.render_doc(vorn, renderer=pydoc.plaintext)
    functions = text.split("\nFUNCTIONS\n", 1)[1].split("\nDATA\n", 1)[0]
    assert re.findall(r"^    (\w+)\(", functions, re.MULTILINE) == sorted(
        name for name in vorn.__all__ if not isinstance(getattr(vorn, name), type))
    # The class tree names the package's own classes without their module.
    tree = text.split("\nCLASSES\n", 1)[1].split("\n    \n", 1)[0]
    shown = set(re.findall(r"^ {8,}(\w+)", tree, re.MULTILINE))
    assert shown == {name for name in vorn.__all__ if isinstance(getattr(vorn, name), type)}
    assert "builtins.SafetyLimits" not in text and "_vorn." not in text and "_enums." not in text


def limited(data: bytes, **limits: int) -> object:
    """validate_pdf_bytes under the limits named, built where it runs (so that a value the limits
    refuse raises there)."""
    return vorn.validate_pdf_bytes(data, limits=vorn.SafetyLimits(**limits))


# Calls that raise each kind of exception the package raises: (function, arguments, keywords).
RAISING_CALLS = [
    (vorn.validate_pdf_bytes, (b"not a pdf",), {"profile": "1b"}),  # ParseError
    (vorn.validate_pdf_bytes, (minimal_pdf(),), {}),  # ProfileError
    (limited, (minimal_pdf(),), {"max_input_size": 10}),  # SafetyLimitError
    (vorn.validate_pdf, ("/nonexistent/file.pdf",), {}),  # FileNotFoundError
    (vorn.is_pdf_compliant, ("/",), {"profile": "1b"}),  # OSError
    (vorn.validate_pdf_bytes, ("text",), {}),  # TypeError with its note
    (vorn.validate_pdf_bytes, (b"",), {"profile": "9z"}),  # ValueError
    (limited, (b"",), {"max_input_size": -1}),  # OverflowError
]


def raised_by(function, arguments, keywords) -> BaseException:
    try:
        function(*arguments, **keywords)
    except Exception as error:
        return error
    raise AssertionError("the call did not raise")


def test_exceptions_reach_the_parent_process_as_themselves():
    expected = [raised_by(*call) for call in RAISING_CALLS]
    assert {type(error).__name__ for error in expected} == {
        "ParseError", "ProfileError", "SafetyLimitError", "FileNotFoundError", "OSError", "TypeError",
        "ValueError", "OverflowError"}
    with ProcessPoolExecutor(max_workers=2) as pool:
        futures = [pool.submit(function, *arguments, **keywords) for function, arguments, keywords in RAISING_CALLS]
        received = [future.exception() for future in futures]
    for local, remote in zip(expected, received):
        assert type(remote) is type(local)
        assert str(remote) == str(local)
        assert getattr(remote, "__notes__", None) == getattr(local, "__notes__", None)


def public_surface():
    """Each public name of the package, and each attribute and method of the module's classes."""
    for name in vorn.__all__:
        value = getattr(vorn, name)
        yield name, value
        if isinstance(value, type) and name in ALL:
            for attribute, member in vars(value).items():
                if not attribute.startswith("_") and not isinstance(member, int):
                    yield f"{name}.{attribute}", getattr(value, attribute)


@pytest.mark.parametrize("name, value", [pytest.param(*entry, id=entry[0]) for entry in public_surface()])
def test_public_surface_is_documented(name, value):
    assert value.__doc__ and value.__doc__.strip(), f"{name} has no docstring"


def test_module_can_be_imported_in_a_fresh_interpreter_from_another_folder(tmp_path):
    import subprocess

    code = "import vorn; print(vorn.SafetyLimits().max_reference_depth)"
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, check=True)
    assert done.stdout == "256\n"
    assert done.stderr == ""


class BytesPath:
    def __fspath__(self):
        return b"/tmp/x.pdf"


class NotAnInt:
    pass


# Errors of the argument conversion: (call, exception class, message, note or None).
ARGUMENT_ERRORS = [
    (lambda: _vorn.validate_pdf_bytes(bytearray(b"%PDF")), TypeError,
     "'bytearray' object is not an instance of 'bytes'", "data"),
    (lambda: _vorn.is_pdf_compliant_bytes(memoryview(b"%PDF")), TypeError,
     "'memoryview' object is not an instance of 'bytes'", "data"),
    (lambda: _vorn.validate_pdf_bytes("%PDF"), TypeError, "'str' object is not an instance of 'bytes'", "data"),
    (lambda: _vorn.validate_pdf_bytes(None), TypeError, "'None' is not an instance of 'bytes'", "data"),
    (lambda: _vorn.validate_pdf(b"/tmp/x.pdf"), TypeError, "'bytes' object is not an instance of 'str'", "path"),
    (lambda: _vorn.is_pdf_compliant(BytesPath()), TypeError, "'bytes' object is not an instance of 'str'", "path"),
    (lambda: _vorn.validate_pdf("/tmp/a\0b.pdf"), ValueError, "embedded null byte", "path"),
    (lambda: _vorn.validate_pdf(Path("/tmp/a\0b.pdf")), ValueError, "embedded null byte", "path"),
    (lambda: _vorn.validate_pdf(12), TypeError, None, "path"),
    (lambda: _vorn.validate_pdf_bytes(b"", limits={}), TypeError,
     "'dict' object is not an instance of 'SafetyLimits'", "limits"),
    (lambda: _vorn.validate_pdf_bytes(b"", limits={}, profile=3), TypeError,
     "'dict' object is not an instance of 'SafetyLimits'", "limits"),
    (lambda: _vorn.validate_pdf_bytes(b"", profile=3), TypeError,
     "profile must be a ValidationProfile, a string, or None", None),
    (lambda: _vorn.validate_pdf_bytes(b"", profile=" 2b x "), ValueError, "unknown validation profile:  2b x ", None),
    (lambda: _vorn.validate_pdf_bytes(b"", profile=""), ValueError, "unknown validation profile: ", None),
    (lambda: _vorn.validate_pdf_bytes(), TypeError, None, None),
    (lambda: _vorn.validate_pdf_bytes(b"", None), TypeError, None, None),
    (lambda: _vorn.validate_pdf_bytes(b"", profil="2b"), TypeError, None, None),
    (lambda: _vorn.validate_pdf_bytes(b"", data=b""), TypeError, None, None),
]


@pytest.mark.parametrize("call, error, message, parameter", ARGUMENT_ERRORS)
def test_argument_errors(call, error, message, parameter):
    with pytest.raises(error) as raised:
        call()
    assert type(raised.value) is error
    if message is not None:
        assert str(raised.value) == message
    notes = getattr(raised.value, "__notes__", [])
    assert notes == ([f"while processing '{parameter}'"] if parameter else [])


def test_a_setter_converts_its_value_before_it_holds_the_limits():
    limits = _vorn.SafetyLimits()

    class ValidatesWhileConverted:
        def __index__(self):
            # The setter has no hold yet, so a validation may share the object meanwhile.
            with pytest.raises(_vorn.ValidationError):
                _vorn.validate_pdf_bytes(b"", profile="1b", limits=limits)
            return 5

    limits.max_table_span = ValidatesWhileConverted()
    assert limits.max_table_span == 5


def test_profile_is_converted_before_the_enumerations_are_needed_for_anything_else(monkeypatch):
    monkeypatch.setitem(sys.modules, "vorn._enums", None)
    with pytest.raises(ImportError):
        _vorn.validate_pdf_bytes(b"%PDF-1.4", profile="2b")
    # Without a profile nothing is imported: the call reaches the core.
    with pytest.raises(_vorn.ValidationError):
        _vorn.validate_pdf_bytes(b"not a pdf")


def test_a_member_whose_value_is_not_text_is_refused(monkeypatch):
    fake_enumeration = type("ValidationProfile", (), {})
    monkeypatch.setattr(vorn._enums, "ValidationProfile", fake_enumeration)
    member = fake_enumeration()
    member.value = 2
    with pytest.raises(TypeError) as raised:
        _vorn.validate_pdf_bytes(b"", profile=member)
    assert not hasattr(raised.value, "__notes__")
