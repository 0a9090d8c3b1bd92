"""The one list of safety limits (VORN_SAFETY_LIMITS in vorn_validation/src/document/limits.hpp)
and every place that names them for users: the class, its stub and README.md's table, each with
every limit of the list, in its order and with its default."""

import ast
import re

from conftest import ROOT, readme_limits

from vorn import _vorn

HEADER = ROOT / "vorn_validation" / "src" / "document" / "limits.hpp"
STUB = ROOT / "python" / "vorn" / "_vorn.pyi"


def listed_limits() -> dict[str, int]:
    return {name: int(value) for name, value in re.findall(r"^\s*LIMIT\((\w+), (\d+),", HEADER.read_text(), re.MULTILINE)}


def stub_class() -> ast.ClassDef:
    tree = ast.parse(STUB.read_text())
    return next(node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == "SafetyLimits")


def test_the_list_is_read():
    assert listed_limits()["max_object_count"] == 1000000


def test_the_class_holds_every_limit_of_the_list():
    listed = listed_limits()
    attributes = [name for name, value in vars(_vorn.SafetyLimits).items() if type(value).__name__ == "getset_descriptor"]
    assert attributes == list(listed)
    assert {name: getattr(_vorn.SafetyLimits, "DEFAULT_" + name.upper()) for name in listed} == listed
    assert _vorn.SafetyLimits.__text_signature__ == "(*, " + ", ".join(f"{name}=None" for name in listed) + ")"
    for name in listed:
        assert getattr(_vorn.SafetyLimits, name).__doc__, name


def test_readme_documents_every_limit_with_its_default():
    assert list(readme_limits().items()) == list(listed_limits().items())


def test_the_stub_declares_every_limit():
    stub = stub_class()
    annotated = [node.target.id for node in stub.body if isinstance(node, ast.AnnAssign)]
    constructor = next(node for node in stub.body if isinstance(node, ast.FunctionDef) and node.name == "__new__")
    names = list(listed_limits())
    assert annotated == ["DEFAULT_" + name.upper() for name in names] + names
    assert [argument.arg for argument in constructor.args.kwonlyargs] == names
