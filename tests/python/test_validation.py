"""Validations through the module: results, their classes, errors and threads."""

import copy
import errno
import json
import os
import pickle
import re
import struct
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from vorn import _vorn
from vorn._enums import FailureCategory, ValidationProfile

from conftest import DEMO_SAMPLE, ENCRYPTED_SAMPLE, corpus_files, corpus_profile, minimal_pdf

def test_report_of_a_file_and_of_its_bytes(sample_bytes):
    from_file = _vorn.validate_pdf(DEMO_SAMPLE, profile="2b")
    from_bytes = _vorn.validate_pdf_bytes(sample_bytes, profile="2b")
    assert type(from_file) is _vorn.ValidationReport
    assert from_file.source == str(DEMO_SAMPLE)
    assert from_bytes.source is None
    assert from_file.profile is ValidationProfile.PDFA_2B
    assert json.loads(from_file.to_json()) == {"file": str(DEMO_SAMPLE), **json.loads(from_bytes.to_json())}
    assert str(from_file) == str(from_bytes)
    assert str(from_file).splitlines()[:2] == ["PDF/A validation", "Profile: PDF/A-2b"]
    assert from_file.to_json() == json.dumps(json.loads(from_file.to_json()), separators=(",", ":"),
                                             ensure_ascii=False)
    document = from_file.document
    assert (document.version, document.encrypted, document.page_count) == ("1.7", False, 1)
    assert repr(document) == f'PdfDocument(version="1.7", encrypted=false, page_count=1, ' \
                             f"object_count={document.object_count})"
    rules, checks = from_file.rules, from_file.checks
    assert rules.passed + rules.failed == rules.total
    assert repr(rules) == f"ValidationCounts(total={rules.total}, passed={rules.passed}, failed={rules.failed})"
    assert repr(checks) == f"ValidationCheckCounts(failed={checks.failed})"
    # The demo sample is a PDF/A-2b file that passes every rule.
    assert from_file.is_compliant is True
    assert repr(from_file) == 'ValidationReport(profile="2b", is_compliant=true, failures=0)'
    assert _vorn.is_pdf_compliant(DEMO_SAMPLE, profile="2b") is True
    assert _vorn.is_pdf_compliant_bytes(sample_bytes, profile="2b") is True


@pytest.mark.parametrize("profile", ["2b", ValidationProfile.PDFA_2B, "PDF/A-2b", " pdfa_2B "])
def test_every_form_of_a_profile_gives_the_same_report(sample_bytes, profile):
    report = _vorn.validate_pdf_bytes(sample_bytes, profile=profile)
    assert report.to_json() == _vorn.validate_pdf_bytes(sample_bytes, profile="2b").to_json()


def test_the_declared_profile_is_used_without_one(sample_bytes):
    assert _vorn.validate_pdf_bytes(sample_bytes).profile is ValidationProfile.PDFA_2B


def test_getters_build_new_objects_and_results_are_read_only():
    report = _vorn.validate_pdf(DEMO_SAMPLE, profile="2b")
    assert report.rules is not report.rules
    assert report.document is not report.document
    assert report.failures is not report.failures
    targets = [(report, "is_compliant"), (report, "source"), (report, "failures"), (report.rules, "total"),
               (report.checks, "failed"), (report.document, "page_count")]
    for target, name in targets:
        with pytest.raises(AttributeError):
            setattr(target, name, getattr(target, name))


QUOTED = r'"(?:[^"\\\n]|\\.|\\u\{[0-9a-f]+\})*"'
FAILURE_REPR = re.compile(rf"ValidationFailure\(rule_id=({QUOTED}), category=(Metadata|Conformance), "
                          rf"message=({QUOTED})\)")
ESCAPES = {'"': '"', "\\": "\\", "t": "\t", "r": "\r", "n": "\n", "0": "\0"}


def unquote(quoted: str) -> str:
    """The text of a quoted form (the inverse of the repr's quoting)."""
    return re.sub(r"\\(u\{([0-9a-f]+)\}|.)",
                  lambda m: chr(int(m.group(2), 16)) if m.group(2) else ESCAPES[m.group(1)], quoted[1:-1])


def test_failures_their_reprs_and_object_ids():
    report = _vorn.validate_pdf_bytes(minimal_pdf(), profile="1b")
    assert report.is_compliant is False
    failures = report.failures
    failures.clear()
    assert report.failures, "changing the returned list leaves the report alone"
    with pytest.raises(AttributeError):
        report.failures[0].rule_id = "X"
    failures = list(report.failures)
    for path in corpus_files(40):
        try:
            failures += _vorn.validate_pdf(path, profile=corpus_profile(path)).failures
        except _vorn.ValidationError:
            pass
    kinds = set()
    for failure in failures:
        shown = FAILURE_REPR.fullmatch(repr(failure))
        assert shown, repr(failure)
        assert unquote(shown.group(1)) == failure.rule_id
        assert unquote(shown.group(3)) == failure.message
        assert shown.group(2) == ("Metadata" if failure.category is FailureCategory.METADATA else "Conformance")
        assert isinstance(failure.category, FailureCategory)
        object_id = failure.object_id
        if object_id is None:
            kinds.add("no object")
        else:
            kinds.add("object")
            assert repr(object_id) == f"PdfObjectId({object_id.object_number}, {object_id.generation})"
    assert {"no object", "object"} <= kinds


def test_a_message_with_quotes_and_escapes_is_quoted_again_in_the_repr():
    # An output profile whose device class holds a double quote and a line feed: the message
    # shows the class in its quoted form, and the repr quotes the whole message once more.
    header = bytearray(128)
    header[0:4] = struct.pack(">I", 128)
    header[8:12] = b"\x02\x10\x00\x00"
    header[12:16] = b'x"\ny'
    header[16:24] = b"RGB XYZ "
    header[36:40] = b"acsp"
    profile = b"<< /Length 128 /N 3 >>\nstream\n" + bytes(header) + b"\nendstream"
    intent = b"/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) " \
             b"/DestOutputProfile 4 0 R >>] "
    report = _vorn.validate_pdf_bytes(minimal_pdf(intent, (profile,)), profile="1b")
    [failure] = [f for f in report.failures if f.rule_id == "PDFA1B-OUTPUTINTENT-001"]
    assert failure.message == '4 0: ICC output profile has class "x\\"\\ny", colour space "RGB ", and version 2.1'
    assert repr(failure) == ('ValidationFailure(rule_id="PDFA1B-OUTPUTINTENT-001", category=Conformance, '
                             'message="4 0: ICC output profile has class \\"x\\\\\\"\\\\ny\\", '
                             'colour space \\"RGB \\", and version 2.1")')
    assert failure.category is FailureCategory.CONFORMANCE


def test_a_report_without_failures():
    # The demo sample passes every PDF/A-2b rule.
    report = _vorn.validate_pdf(DEMO_SAMPLE, profile="2b")
    assert report.failures == []
    assert report.is_compliant is True
    assert (report.rules.failed, report.checks.failed) == (0, 0)
    assert report.rules.passed == report.rules.total > 0
    assert repr(report).endswith(", is_compliant=true, failures=0)")


def test_an_encrypted_document_shows_encrypted_true():
    report = _vorn.validate_pdf(ENCRYPTED_SAMPLE, profile="1b")
    assert report.document.encrypted is True
    assert "encrypted=true" in repr(report.document)


def test_a_path_with_invalid_utf8_bytes_is_shown_with_replacement(tmp_path, sample_bytes):
    raw = os.fsencode(tmp_path) + b"/sample-\xff.pdf"
    with open(raw, "wb") as file:
        file.write(sample_bytes)
    report = _vorn.validate_pdf(os.fsdecode(raw), profile="2b")
    assert report.source == str(tmp_path) + "/sample-\ufffd.pdf"


def test_a_header_with_an_invalid_byte_reads_with_replacement():
    report = _vorn.validate_pdf_bytes(minimal_pdf().replace(b"%PDF-1.4", b"%PDF-1.\xc3", 1), profile="1b")
    assert report.document.version == "1.\ufffd"
    assert 'version="1.\ufffd"' in repr(report.document)
    assert "Document: PDF 1.\ufffd, 1 page(s)" in str(report)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda data: _vorn.validate_pdf_bytes(minimal_pdf()), _vorn.ProfileError,
         "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required"),
        (lambda data: _vorn.is_pdf_compliant_bytes(b"not a pdf", profile="1b"), _vorn.ParseError, None),
        (lambda data: _vorn.is_pdf_compliant(os.devnull, profile="1b"), _vorn.ParseError, None),
        (lambda data: _vorn.validate_pdf_bytes(data, limits=_vorn.SafetyLimits(max_input_size=10)),
         _vorn.SafetyLimitError, f"input is {DEMO_SAMPLE.stat().st_size} bytes, exceeding the 10-byte limit"),
        (lambda data: _vorn.validate_pdf(DEMO_SAMPLE, limits=_vorn.SafetyLimits(max_input_size=10)),
         _vorn.SafetyLimitError, f"input is {DEMO_SAMPLE.stat().st_size} bytes, exceeding the 10-byte limit"),
        (lambda data: _vorn.validate_pdf_bytes(data, profile="2b",
                                               limits=_vorn.SafetyLimits(max_decoded_stream_size=16)),
         _vorn.SafetyLimitError, None),
    ],
)
def test_core_errors_become_exceptions(sample_bytes, call, error, message):
    with pytest.raises(error) as raised:
        call(sample_bytes)
    assert type(raised.value) is error
    assert isinstance(raised.value, _vorn.ValidationError)
    if message is not None:
        assert str(raised.value) == message


def test_unlimited_limits_validate_like_the_defaults(sample_bytes):
    lifted = _vorn.validate_pdf_bytes(sample_bytes, profile="2b", limits=_vorn.SafetyLimits.unlimited())
    assert lifted.to_json() == _vorn.validate_pdf_bytes(sample_bytes, profile="2b").to_json()


def test_missing_file_is_a_file_not_found_error(tmp_path):
    missing = tmp_path / "missing.pdf"
    for call in (_vorn.validate_pdf, _vorn.is_pdf_compliant):
        with pytest.raises(FileNotFoundError) as raised:
            call(missing, profile="1b")
        assert type(raised.value) is FileNotFoundError
        assert str(raised.value) == "No such file or directory (os error 2)"
        assert (raised.value.errno, raised.value.filename, raised.value.strerror) == (None, None, None)


def test_a_folder_is_an_os_error(tmp_path):
    with pytest.raises(OSError) as raised:
        _vorn.validate_pdf(tmp_path, profile="1b")
    assert type(raised.value) is OSError
    assert str(raised.value).endswith(f"(os error {errno.EISDIR})")


def test_without_the_enumerations_a_report_is_still_made(monkeypatch, sample_bytes):
    monkeypatch.setitem(sys.modules, "vorn._enums", None)
    report = _vorn.validate_pdf_bytes(sample_bytes)
    assert report.rules.total > 0
    with pytest.raises(ImportError):
        report.profile


def test_limits_held_by_a_validation_are_read_and_pickled_but_not_set(tmp_path, sample_bytes):
    # A FIFO keeps validate_pdf reading, without the interpreter lock, until this test writes.
    fifo = tmp_path / "slow.pdf"
    os.mkfifo(fifo)
    limits = _vorn.SafetyLimits()
    outcome = {}

    def validate():
        outcome["report"] = _vorn.validate_pdf(fifo, profile="2b", limits=limits)

    worker = threading.Thread(target=validate)
    worker.start()
    deadline = time.monotonic() + 30
    while True:
        try:
            # Succeeds once the validation has opened the FIFO, that is while it holds `limits`.
            writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError as error:
            assert error.errno == errno.ENXIO
            assert worker.is_alive() and time.monotonic() < deadline
            time.sleep(0.005)
    try:
        with pytest.raises(RuntimeError) as raised:
            limits.max_object_count = 1
        assert str(raised.value) == "Already borrowed"
        assert limits.max_object_count == 1000000
        assert repr(limits).startswith("SafetyLimits(max_input_size=268435456,")
        # Pickling and copying read the limits as a getter does; the copy is free of the hold.
        for copied in (pickle.loads(pickle.dumps(limits)), copy.deepcopy(limits)):
            assert repr(copied) == repr(limits)
            copied.max_object_count = 1
            assert limits.max_object_count == 1000000
    finally:
        os.write(writer, sample_bytes)
        os.close(writer)
        worker.join(30)
    assert outcome["report"].profile is ValidationProfile.PDFA_2B
    limits.max_object_count = 1
    assert limits.max_object_count == 1


def _outcome(path):
    try:
        report = _vorn.validate_pdf(path, profile=corpus_profile(path))
        return ("report", report.to_json(), str(report), repr(report))
    except _vorn.ValidationError as error:
        return (type(error).__name__, str(error))


def test_eight_threads_give_the_reports_of_one_thread():
    files = corpus_files(64)
    one_thread = [_outcome(path) for path in files]
    with ThreadPoolExecutor(max_workers=8) as pool:
        eight_threads = list(pool.map(_outcome, files))
    assert eight_threads == one_thread
