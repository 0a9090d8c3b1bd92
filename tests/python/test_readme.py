"""README.md as a new user reads it: its Python examples run, and the Debian packages it lists
are those the build names when one is missing."""

import json
import re
import shutil

from conftest import DEMO_SAMPLE, ROOT

import vorn

README = (ROOT / "README.md").read_text(encoding="utf-8")


def test_python_examples_run(tmp_path, monkeypatch, capsys):
    for name in ("invoice.pdf", "scan.pdf", "upload.pdf"):
        shutil.copy(DEMO_SAMPLE, tmp_path / name)
    monkeypatch.chdir(tmp_path)
    examples = re.findall(r"```python\n(.*?)```", README, re.DOTALL)
    assert len(examples) >= 2
    namespace: dict = {}
    for example in examples:
        exec(compile(example, "README.md", "exec"), namespace)
    assert isinstance(namespace["ok"], bool)
    assert capsys.readouterr().out.startswith("True 2b\n")


def apt_packages(text: str) -> set[str]:
    """The packages of every "apt-get install" command in `text`, with its continued lines."""
    commands = re.findall(r"apt-get install((?:[^\n\\\"]|\\\n)*)", text)
    return {word for command in commands for word in command.replace("\\\n", " ").split()}


def test_debian_packages_are_those_the_build_names():
    dependencies = (ROOT / "cmake" / "Dependencies.cmake").read_text()
    named = set(re.findall(r"^vorn_find_library\(\w+ (\S+)", dependencies, re.MULTILINE))
    named |= set(re.findall(r"list\(APPEND vorn_missing_packages ([\w-]+)\)", dependencies))
    named |= apt_packages((ROOT / "vorn_python" / "CMakeLists.txt").read_text())
    assert {"libqpdf-dev", "pkg-config", "nlohmann-json3-dev", "python3-dev"} <= named
    assert apt_packages(README) == named | {"g++"}
    install_deps = (ROOT / "scripts" / "install-deps").read_text()
    listed = re.search(r"APT_PACKAGES=\((.*?)\)", install_deps, re.DOTALL).group(1).split()
    assert apt_packages(README) <= set(listed)


def test_the_json_table_names_the_keys_a_report_writes():
    table = README.split("| JSON key | Python attribute |\n|---|---|\n", 1)[1].split("\n\n", 1)[0]
    rows = re.findall(r"^\| `([\w\[\]\.]+)`(.*?) \|", table, re.MULTILINE)  # (key, the rest of its cell)
    report = json.loads(vorn.validate_pdf(DEMO_SAMPLE, profile="ua1").to_json())
    failure = next(entry for entry in report["failures"] if entry["object_id"] is not None)
    assert [key for key, _ in rows if "." not in key] == list(report)
    assert [key.split(".")[1] for key, _ in rows if key.startswith("failures[i].")] == list(failure)
    # The members a row writes out ({"total": ..., ...}) are those of the report, in order.
    for key, cell in rows:
        members = re.findall(r'"(\w+)": \.\.\.', cell)
        if members:
            value = report[key] if "." not in key else failure[key.split(".")[1]]
            assert members == list(value), key
