#!/usr/bin/env python3
"""Writes tests/data/remote-operations.json from the host's operation lists.

The page's routing tests read the JSON to check that every command the page sends to a host names
an operation the host has; a core test keeps the file equal to the compiled table. Run it after
changing src/boundary/operation_lists.cpp:

    python3 scripts/remote_operations_json.py          # rewrite the file
    python3 scripts/remote_operations_json.py --check  # exit 1 when the file is out of date
"""
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = ROOT / "src" / "boundary" / "operation_lists.cpp"
TARGET = ROOT / "tests" / "data" / "remote-operations.json"

LIST_START = re.compile(r"constexpr BoundaryOperation (k\w+)\[\] = \{")
ENTRY = re.compile(
    r'\{"([a-z0-9_]+)",\s*[^,]+,\s*Area::(\w+),\s*K::(\w+)(?:,\s*(true|false))?\s*\}'
)
JOINED = re.compile(r'\{"(\w+)",\s*(k\w+)\}')


def read_table(text: str) -> list[dict]:
    lists: dict[str, list[dict]] = {}
    current = None
    for line in text.splitlines():
        start = LIST_START.search(line)
        if start:
            current = start.group(1)
            lists[current] = []
            continue
        if current is None:
            continue
        if line.strip() == "};":
            current = None
            continue
        entry = ENTRY.search(line)
        if entry:
            name, area, kind, stores = entry.groups()
            lists[current].append(
                {"name": name, "area": area, "kind": kind, "stores_on_read": stores == "true"}
            )
    # The table is the lists joined in the order kLists names them.
    order = JOINED.findall(text[text.index("constexpr OperationList kLists[]"):])
    rows = []
    for list_name, variable in order:
        for row in lists[variable]:
            rows.append({"list": list_name, **row})
    return rows


def render(rows: list[dict]) -> str:
    lines = [json.dumps(row, separators=(", ", ": ")) for row in rows]
    return "[\n  " + ",\n  ".join(lines) + "\n]\n"


def main() -> int:
    rows = read_table(SOURCE.read_text())
    names = [row["name"] for row in rows]
    if len(set(names)) != len(names):
        print("an operation is listed twice", file=sys.stderr)
        return 1
    text = render(rows)
    if "--check" in sys.argv[1:]:
        if not TARGET.exists() or TARGET.read_text() != text:
            print(f"{TARGET.relative_to(ROOT)} is out of date: run {sys.argv[0]}", file=sys.stderr)
            return 1
        return 0
    TARGET.write_text(text)
    print(f"{len(rows)} operations written to {TARGET.relative_to(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
