#!/usr/bin/python3
"""Prints the first sheet of a lease report read with openpyxl:
    dump_lease.py FILE            "merged<TAB>ranges..." then "<row><TAB>cells..." for each row
    dump_lease.py FILE formats R  the number formats of row R
A date cell prints as dd.mm.yyyy, a whole number without decimals, an empty cell as nothing,
a line break inside a cell as \\n."""
import datetime
import sys

from openpyxl import load_workbook


def text(v):
    if v is None:
        return ""
    if isinstance(v, datetime.datetime):
        return v.strftime("%d.%m.%Y")
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v).replace("\n", "\\n")


def main(path, what=None, row=None):
    ws = load_workbook(path).worksheets[0]
    if what == "formats":
        print("\t".join(c.number_format for c in ws[int(row)]))
        return
    print("\t".join(["merged"] + sorted(str(r) for r in ws.merged_cells.ranges)))
    for cells in ws.iter_rows():
        values = [text(c.value) for c in cells]
        print("\t".join([str(cells[0].row)] + values).rstrip("\t"))


if __name__ == "__main__":
    main(*sys.argv[1:])
