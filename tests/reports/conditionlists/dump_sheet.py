#!/usr/bin/python3
"""Prints the first sheet of a workbook from a given row on, one row a line, cells joined by
tabs (an empty cell as nothing, a whole number without decimals), read with openpyxl.
    dump_sheet.py FILE FIRST_ROW
The first line is the sheet's name."""
import sys

from openpyxl import load_workbook


def text(v):
    if v is None:
        return ""
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)


def main(path, first):
    ws = load_workbook(path).worksheets[0]
    print(ws.title)
    for row in ws.iter_rows(min_row=int(first), values_only=True):
        print("\t".join(text(v) for v in row).rstrip("\t"))


if __name__ == "__main__":
    main(*sys.argv[1:])
