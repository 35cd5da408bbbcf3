"""The rows a filter's conditions keep, read independently of the viewer.

Usage: filter_reference.py FILE.csv FILE.db TABLE CASES.json

CASES.json is a list of cases, each {"search": TEXT or "", "conditions":
[[COLUMN, CONDITION], ...], "numbers": [COLUMN, ...]}: the columns named in
"numbers" compare as numbers. Prints one JSON object: {"csv": [[ids...],
...], "sqlite": [[ids...], ...]}, the first column's values of the rows each
case keeps, in file order.

The CSV is read with Python's csv module; the database with sqlite3, each
value as the text SQLite writes of it (NULL as the empty text). Texts
compare by code points; contains ignores case as Python's casefold does
(the cases keep to letters where that agrees with simple case folding).
"""
import csv
import json
import re
import sqlite3
import sys

NUMBER = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")
DATE = re.compile(r"^\d{4}-\d{2}-\d{2}")


def number(text):
    if NUMBER.match(text):
        return float(text)
    return None


def parse(condition):
    word = condition.strip()
    if word.lower() == "empty":
        return ("empty", None, None)
    if word.lower() == "!empty":
        return ("!empty", None, None)
    lead = condition.lstrip(" \t")
    for op in (">=", "<=", "!=", ">", "<", "=", "~"):
        if lead.startswith(op):
            value = lead[len(op):]
            if op in ("=", "!="):
                value = value.lstrip(" \t")
                if value == "":
                    return ("empty" if op == "=" else "!empty", None, None)
            elif op != "~":
                value = value.strip(" \t")
            return (op, value, None)
    if ".." in word:
        low, high = word.split("..", 1)
        if low.strip() and high.strip():
            return ("..", low.strip(), high.strip())
    return ("contains", condition, None)


def compare_text(cell, end, dates):
    if dates:
        cell = cell[: len(end)]
    return (cell > end) - (cell < end)


def keeps(condition, cell, numeric):
    op, a, b = condition
    if op == "empty":
        return cell == ""
    if op == "!empty":
        return cell != ""
    if op == "=":
        return cell == a
    if op == "!=":
        return cell != a
    if op == "contains":
        return a.casefold() in " ".join(cell.split("\n")).casefold()
    if op == "~":
        return re.search(a, cell, re.IGNORECASE) is not None
    low = a if op in (">", ">=", "..") else None
    high = (b if op == ".." else a) if op in ("<", "<=", "..") else None
    if numeric:
        value = number(cell)
        if value is None:
            return False
        if low is not None and (value < float(low) or (op == ">" and value == float(low))):
            return False
        if high is not None and (value > float(high) or (op == "<" and value == float(high))):
            return False
        return True
    if cell == "":
        return False
    dates = all(DATE.match(end) for end in (low, high) if end is not None)
    if dates and not DATE.match(cell):
        return False
    if low is not None:
        c = compare_text(cell, low, dates)
        if c < 0 or (c == 0 and op == ">"):
            return False
    if high is not None:
        c = compare_text(cell, high, dates)
        if c > 0 or (c == 0 and op == "<"):
            return False
    return True


def kept(header, rows, case):
    index = {name: i for i, name in enumerate(header)}
    conditions = [(index[column], parse(text), column in case["numbers"]) for column, text in case["conditions"]]
    search = case["search"].casefold()
    ids = []
    for row in rows:
        if search and not any(search in " ".join(cell.split("\n")).casefold() for cell in row):
            continue
        if all(i < len(row) and keeps(c, row[i], numeric) for i, c, numeric in conditions):
            ids.append(int(row[0]))
    return ids


def main():
    csv_path, db_path, table, cases_path = sys.argv[1:5]
    cases = json.load(open(cases_path, encoding="utf-8"))
    with open(csv_path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        csv_header = next(reader)
        csv_rows = list(reader)
    db = sqlite3.connect(db_path)
    cursor = db.execute('SELECT * FROM "%s" LIMIT 0' % table.replace('"', '""'))
    db_header = [d[0] for d in cursor.description]
    shown = ", ".join('COALESCE(CAST("%s" AS TEXT), \'\')' % name.replace('"', '""') for name in db_header)
    db_rows = [list(row) for row in db.execute('SELECT %s FROM "%s" ORDER BY rowid' % (shown, table))]
    json.dump({"csv": [kept(csv_header, csv_rows, case) for case in cases],
               "sqlite": [kept(db_header, db_rows, case) for case in cases]}, sys.stdout)


main()
