#!/usr/bin/env python3
"""Reads qx40-read output back with Python's own parsers and prints one line per input:
group, number, then name, value and count or measure as hex of their UTF-8 bytes, tab-separated.
Fails (exit 1, message on stderr) on output that breaks the format's rules.

Usage: read_output_rows.py json|csv|table FILE
"""
import csv
import io
import json
import re
import sys

HEADINGS = ["group", "n", "name", "value", "count/measure"]
EXTRA = {"digital": "count", "analog": "measure", "temperature": None}


def from_json(data):
    document = json.loads(data.decode("utf-8"))  # strict: the output must be valid UTF-8
    if list(document) != list(EXTRA):
        raise ValueError(f"groups {list(document)}")
    for group, objects in document.items():
        extra = EXTRA[group]
        for obj in objects:
            keys = ["n", "name", "value"] + ([extra] if extra else [])
            if list(obj) != keys or type(obj["n"]) is not int:
                raise ValueError(f"{group} object {obj}")
            yield [group, str(obj["n"]), obj["name"], obj["value"], obj[extra] if extra else ""]


def from_csv(data):
    if not data.endswith(b"\r\n"):
        raise ValueError("the last record does not end in CR LF")
    text = data.decode("utf-8", "surrogateescape")
    records = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if records[0] != HEADINGS:
        raise ValueError(f"header {records[0]}")
    for record in records[1:]:
        if len(record) != len(HEADINGS):
            raise ValueError(f"record {record}")
        yield record


ESCAPES = {"\\": "\\", "r": "\r", "n": "\n", "t": "\t"}


def unescaped(cell):
    """The text of a table cell, its escapes undone; fails on a backslash that starts none."""
    parts = re.split(r"\\(x[0-9a-f]{2}|.)", cell, flags=re.DOTALL)
    for i in range(1, len(parts), 2):
        escape = parts[i]
        if escape.startswith("x") and len(escape) == 3:
            parts[i] = chr(int(escape[1:], 16))
        elif escape in ESCAPES:
            parts[i] = ESCAPES[escape]
        else:
            raise ValueError(f"escape \\{escape} in {cell!r}")
    if any("\\" in text for text in parts[::2]):
        raise ValueError(f"a backslash that starts no escape in {cell!r}")
    return "".join(parts)


def from_table(data):
    text = data.decode("utf-8")
    if any(ord(c) < 0x20 and c != "\n" or 0x7F <= ord(c) <= 0x9F for c in text):
        raise ValueError("a control character reaches the terminal")
    lines = text.split("\n")
    if lines.pop() != "":
        raise ValueError("the last line has no line break")
    heading = lines[0]
    if heading.split() != HEADINGS:
        raise ValueError(f"heading {heading!r}")
    # One line per input; name, value and count/measure start where their headings start,
    # group and n come before.
    starts = [m.start() for m in re.finditer(r"\S+", heading)][2:]
    for line in lines[1:]:
        front = line[: starts[0]].split()
        if len(front) != 2:
            raise ValueError(f"row {line!r}")
        cells = [line[a:b].rstrip(" ") for a, b in zip(starts, starts[1:] + [None])]
        yield front + [unescaped(cell) for cell in cells]


def main():
    fmt, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as output:
        data = output.read()
    rows = {"json": from_json, "csv": from_csv, "table": from_table}[fmt](data)
    for row in rows:
        hexed = [cell.encode("utf-8", "surrogateescape").hex() for cell in row[2:]]
        print("\t".join(row[:2] + hexed))


if __name__ == "__main__":
    try:
        main()
    except (ValueError, KeyError, IndexError, csv.Error) as error:
        sys.exit(f"read_output_rows.py: {error}")
