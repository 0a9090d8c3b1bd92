#!/usr/bin/env python3
"""Prints the full JSON report of every PDF below the given folders under each of the nine
profiles, one line per file and profile: "PATH<TAB>PROFILE<TAB>JSON", or the exception's type
and text in place of the JSON. Run it before and after a change and diff the two outputs: a
change that should leave every report alone shows no line.

    .venv/bin/python bench/profile_reports.py tests/fixtures > /tmp/before.txt

It runs the installed package (`make test-python` installs it into .venv); `--jobs N` runs N
worker processes, and the output is sorted whatever the order the workers finish in.
"""

from __future__ import annotations

import argparse
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

PROFILES = ("1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1")


def reports(path: str) -> list[str]:
    import vorn

    lines = []
    for profile in PROFILES:
        try:
            text = vorn.validate_pdf(path, profile=profile).to_json()
        except Exception as error:  # every outcome is written, errors included
            text = f"{type(error).__name__}: {error}"
        lines.append(f"{path}\t{profile}\t{text}")
    return lines


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="+", type=Path)
    parser.add_argument("--jobs", type=int, default=1)
    args = parser.parse_args()
    files = sorted(str(p) for folder in args.folders for p in folder.rglob("*.pdf"))
    with ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for lines in pool.map(reports, files, chunksize=8):
            for line in lines:
                print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
