from vorn import FailureCategory, ValidationProfile


def test_profile_values_in_order():
    assert [p.value for p in ValidationProfile] == ["1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1"]
    assert ValidationProfile("2u") is ValidationProfile.PDFA_2U
    assert isinstance(ValidationProfile.PDFUA_1, str)


def test_failure_category_values():
    assert [c.value for c in FailureCategory] == ["metadata", "conformance"]
