#!/usr/bin/env python3
"""Validates the bundled sample (a PDF/A-2b file written by Ghostscript) and prints its report
as plain text and as JSON."""

import sys
from pathlib import Path

import vorn

SAMPLE = Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "demo" / "sample-pdfa2b.pdf"


def main() -> int:
    try:
        report = vorn.validate_pdf(SAMPLE)  # the profile the file declares
    except vorn.ValidationError as error:
        print(f"{type(error).__name__}: {error}")
        return 1
    print(f"Validated {SAMPLE.name} as {report.profile.value}:\n")
    print(report, end="")
    print("\nJSON:")
    print(report.to_json())
    return 0


if __name__ == "__main__":
    sys.exit(main())
