#!/usr/bin/env python3
"""Reads a saved view back the way a user's tools would, for the round-trip
test: read_export.py FORMAT FILE, FORMAT one of csv, tsv, jsonl, md, xlsx.

Prints a line per row (the names first), its cells joined by tabs, each
cell as one of:
  s:HEX   a string, its UTF-8 bytes in hex (bytes that are not UTF-8 kept)
  n:TEXT  a number, as the reader gives it
  z       null, or a cell that is not there
Exits 3 when the reader's module is missing.
"""
import csv
import io
import json
import re
import sys


def string(text):
    return "s:" + text.encode("utf-8", "surrogateescape").hex()


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "surrogateescape")


def read_csv(path):
    return [[string(c) for c in row] for row in csv.reader(io.StringIO(read_text(path), newline=""))]


TSV_ESCAPES = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}


def unescape_tsv(field):
    return re.sub(r"\\(.)", lambda m: TSV_ESCAPES.get(m.group(1), m.group(0)), field)


def read_tsv(path):
    lines = read_text(path).split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [[string(unescape_tsv(f)) for f in line.split("\t")] for line in lines]


class Number(str):
    """A JSON number, kept as its text."""


def json_value(value):
    if value is None:
        return "z"
    if isinstance(value, Number):
        return "n:" + value
    return string(value)


def read_jsonl(path):
    rows = []
    text = read_text(path)
    if not text.endswith("\n") or "\r" in text:
        raise SystemExit("JSON Lines must end each line in LF alone")
    for line in text.split("\n")[:-1]:
        obj = json.loads(line, parse_int=Number, parse_float=Number)
        if not rows:
            rows.append([string(k) for k in obj])
        rows.append([json_value(v) for v in obj.values()])
    return rows


def markdown_cells(line):
    """The cells of a pipe-table line: `\\x` is x, an unescaped | ends a
    cell, <br> is a line break, spaces at a cell's ends are dropped."""
    if not (line.startswith("|") and line.endswith("|")):
        raise SystemExit("not a table line: " + repr(line))
    cells, cell, i = [], "", 1
    while i < len(line):
        c = line[i]
        if c == "\\" and i + 1 < len(line):
            cell += line[i + 1]
            i += 2
        elif c == "|":
            cells.append(cell.strip(" "))
            cell, i = "", i + 1
        elif line.startswith("<br>", i):
            cell += "\n"
            i += 4
        else:
            cell += c
            i += 1
    return cells


def read_md(path):
    lines = read_text(path).split("\n")
    if lines[-1] != "":
        raise SystemExit("the table must end in a line break")
    lines.pop()
    names = markdown_cells(lines[0])
    if markdown_cells(lines[1]) != ["---"] * len(names):
        raise SystemExit("the second line must be the delimiter row")
    return [[string(c) for c in markdown_cells(line)] for line in [lines[0]] + lines[2:]]


def excel_string(text):
    """A sheet's string as Excel shows it: _xHHHH_ is the character HHHH."""
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def read_xlsx(path):
    try:
        import openpyxl
    except ImportError:
        sys.exit(3)
    sheet = openpyxl.load_workbook(path, read_only=True).worksheets[0]
    rows = []
    for row in sheet.iter_rows(values_only=True):
        cells = []
        for value in row:
            if value is None:
                cells.append("z")
            elif isinstance(value, (int, float)):
                cells.append("n:" + repr(value))
            else:
                cells.append(string(excel_string(value)))
        rows.append(cells)
    # A row's last cells may be absent rather than empty.
    width = max((len(r) for r in rows), default=0)
    return [r + ["z"] * (width - len(r)) for r in rows]


def main():
    fmt, path = sys.argv[1], sys.argv[2]
    readers = {"csv": read_csv, "tsv": read_tsv, "jsonl": read_jsonl, "md": read_md, "xlsx": read_xlsx}
    for row in readers[fmt](path):
        print("\t".join(row))


if __name__ == "__main__":
    main()
