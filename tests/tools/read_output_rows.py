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


def from_table(data):
    lines = data.decode("utf-8").split("\n")
    if lines.pop() != "":
        raise ValueError("the last line has no line break")
    heading = lines[0]
    if heading.split() != HEADINGS:
        raise ValueError(f"heading {heading!r}")
    # name, value and count/measure start where their headings start; group and n come before.
    starts = [m.start() for m in re.finditer(r"\S+", heading)][2:]
    rows = []
    for line in lines[1:]:
        cells = [line[a:b].rstrip(" ") for a, b in zip(starts, starts[1:] + [None])]
        front = line[: starts[0]].split()
        if front:
            rows.append(front + [[cell] for cell in cells])
        else:  # a value that goes on on the next line
            for kept, cell in zip(rows[-1][2:], cells):
                kept.append(cell)
    for row in rows:
        # A cell's lines come back joined as the reply joined them; a cell that ends before
        # its last line has no more of them.
        cells = ["\r\n".join(part).rstrip("\r\n") if len(part) > 1 else part[0] for part in row[2:]]
        yield row[:2] + cells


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
