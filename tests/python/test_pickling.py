"""Results and limits cross process boundaries: pickle, copy and process pools."""

import copy
import os
import pickle
import shutil
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor

import pytest
from conftest import DEMO_SAMPLE, ENCRYPTED_SAMPLE, FIXTURES

import vorn
from vorn import _vorn

# Declares PDF/A-1b and fails it, with failures on objects and without.
FAILING_SAMPLE = FIXTURES / "producers" / "weasyprint-a-1b.pdf"
# Declares no profile: validate_pdf without one raises ProfileError.
UNDECLARED_SAMPLE = FIXTURES / "producers" / "gs-type1-compat11.pdf"

CLASSES = {vorn.SafetyLimits, vorn.PdfObjectId, vorn.ValidationFailure, vorn.ValidationCounts,
           vorn.ValidationCheckCounts, vorn.PdfDocument, vorn.ValidationReport}


def shown(value):
    """All that Python shows of a value: for an object of the package's classes its type, repr and
    attributes (nested objects alike), and for a report its text and JSON too; any other value with
    its type, so an enumeration member is told from its text."""
    if isinstance(value, list):
        return [shown(item) for item in value]
    if type(value) not in CLASSES:
        return type(value), value
    facts = {"type": type(value), "repr": repr(value)}
    for name, member in vars(type(value)).items():
        if type(member).__name__ == "getset_descriptor":
            facts[name] = shown(getattr(value, name))
    if isinstance(value, vorn.ValidationReport):
        facts["str"], facts["json"] = str(value), value.to_json()
    return facts


@pytest.fixture(scope="module")
def samples(tmp_path_factory):
    """A value of each class, with the cases that matter."""
    failing = vorn.validate_pdf(FAILING_SAMPLE)
    on_object = next(failure for failure in failing.failures if failure.object_id is not None)
    # A path whose bytes are not UTF-8: the report holds them as given and shows U+FFFD.
    odd_path = tmp_path_factory.mktemp("paths") / os.fsdecode(b"sample-\xff.pdf")
    shutil.copyfile(DEMO_SAMPLE, odd_path)
    return {
        "SafetyLimits": vorn.SafetyLimits(max_object_count=5, max_table_span=0),
        "SafetyLimits.unlimited": vorn.SafetyLimits.unlimited(),
        "PdfObjectId": on_object.object_id,
        "ValidationFailure on an object": on_object,
        "ValidationFailure without object": next(
            failure for failure in failing.failures if failure.object_id is None),
        "ValidationCounts": failing.rules,
        "ValidationCheckCounts": failing.checks,
        "PdfDocument encrypted": vorn.validate_pdf(ENCRYPTED_SAMPLE, profile="1b").document,
        "ValidationReport failed": failing,
        "ValidationReport of bytes": vorn.validate_pdf_bytes(DEMO_SAMPLE.read_bytes(),
                                                             profile="ua1"),
        "ValidationReport compliant, of a path that is not UTF-8": vorn.validate_pdf(odd_path),
    }


WAYS = {f"pickle protocol {protocol}":
        (lambda value, protocol=protocol: pickle.loads(pickle.dumps(value, protocol)))
        for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1)}
WAYS["copy.copy"] = copy.copy
WAYS["copy.deepcopy"] = copy.deepcopy


@pytest.mark.parametrize("way", WAYS)
@pytest.mark.parametrize("name", [
    "SafetyLimits", "SafetyLimits.unlimited", "PdfObjectId", "ValidationFailure on an object",
    "ValidationFailure without object", "ValidationCounts", "ValidationCheckCounts",
    "PdfDocument encrypted", "ValidationReport failed", "ValidationReport of bytes",
    "ValidationReport compliant, of a path that is not UTF-8"])
def test_each_class_arrives_as_itself(samples, name, way):
    value = samples[name]
    arrived = WAYS[way](value)
    assert arrived is not value
    assert shown(arrived) == shown(value)


def test_the_samples_hold_the_cases_they_are_named_for(samples):
    assert samples["PdfDocument encrypted"].encrypted is True
    assert samples["ValidationReport of bytes"].source is None
    odd = samples["ValidationReport compliant, of a path that is not UTF-8"]
    assert odd.is_compliant and odd.source.endswith("sample-\ufffd.pdf")


def outcome(call, *arguments, **keywords):
    """What a call returns, or the type and text of what it raises, as comparable values."""
    try:
        return shown(call(*arguments, **keywords))
    except Exception as error:
        return type(error), str(error)


def test_a_pool_of_two_processes_gives_what_the_parent_gets():
    paths = [DEMO_SAMPLE, FAILING_SAMPLE]
    few_objects = vorn.SafetyLimits(max_object_count=10)
    calls = [((path,), {"limits": vorn.SafetyLimits()}) for path in [*paths, UNDECLARED_SAMPLE]]
    # The worker obeys the limits it is sent.
    calls.append(((FAILING_SAMPLE,), {"limits": few_objects}))
    expected = [outcome(vorn.validate_pdf, *arguments, **keywords) for arguments, keywords in calls]
    kinds = [entry["type"] if isinstance(entry, dict) else entry[0] for entry in expected]
    assert kinds == [vorn.ValidationReport, vorn.ValidationReport, vorn.ProfileError,
                     vorn.SafetyLimitError]
    assert any(isinstance(failure["object_id"], dict) for failure in expected[1]["failures"])
    with ProcessPoolExecutor(max_workers=2) as pool:
        mapped = list(pool.map(vorn.validate_pdf, paths))
        futures = [pool.submit(vorn.validate_pdf, *arguments, **keywords)
                   for arguments, keywords in calls]
        received = [outcome(future.result) for future in futures]
    assert [shown(report) for report in mapped] == expected[:2]
    assert received == expected


def test_a_pickled_report_loads_in_an_interpreter_that_has_not_imported_the_package(tmp_path):
    report = vorn.validate_pdf(FAILING_SAMPLE)
    code = ("import pickle, sys\nreport = pickle.load(sys.stdin.buffer)\n"
            "print(repr(report.failures[0]), report.to_json())")
    done = subprocess.run([sys.executable, "-c", code], input=pickle.dumps(report), cwd=tmp_path,
                          capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout.decode() == f"{report.failures[0]!r} {report.to_json()}\n"


# The state of a compliant report of bytes under PDF/A-2b.
STATE = (None, "2b", True, (1, 1, 0), (0,), (b"1.7", False, 1, 9), ())


@pytest.mark.parametrize(
    "cls, state",
    [
        (vorn.SafetyLimits, ()),  # constructible: it pickles through its constructor
        (int, (1,)),
        (vorn.PdfObjectId, (1,)),
        (vorn.PdfObjectId, [1, 0]),
        (vorn.PdfObjectId, (2**32, 0)),
        (vorn.PdfObjectId, (1, 2**16)),
        (vorn.PdfObjectId, (-1, 0)),
        (vorn.ValidationFailure, ("PDFA1B-XMP-001", b"text", None, "metadata")),
        (vorn.ValidationFailure, (b"PDFA1B-XMP-001", b"text", None, "other")),
        (vorn.ValidationReport, (None, "PDF/A-2b", *STATE[2:])),
        (vorn.ValidationReport, (None, "2b", 1, *STATE[3:])),
        (vorn.ValidationReport, (*STATE[:6], ((b"R", b"m", (1, 0, 0), "metadata"),))),
    ],
)
def test_restoring_refuses_a_state_that_does_not_fit_the_class(cls, state):
    with pytest.raises(TypeError):
        _vorn._restore(cls, state)


def test_restoring_a_state_that_fits():
    # The refused report states above each differ from this one in one place.
    report = _vorn._restore(vorn.ValidationReport, STATE)
    assert repr(report) == 'ValidationReport(profile="2b", is_compliant=true, failures=0)'
    assert "_restore" not in vorn.__all__ and not hasattr(vorn, "_restore")
