#!/usr/bin/env python3
"""Writes a one-sheet workbook for the import tests.

usage: make_sheet.py OUTPUT ROWS_JSON
ROWS_JSON is a file holding a list of rows, each a list of cells (row 1 first); a number
becomes a number cell, a text a text cell, null an empty cell. OUTPUT ending in ".xls" is
written by xlwt, ".xlsx" by openpyxl.
"""
import json
import sys


def main():
    out, rows_file = sys.argv[1], sys.argv[2]
    with open(rows_file, encoding="utf-8") as f:
        rows = json.load(f)
    if out.lower().endswith(".xlsx"):
        import openpyxl
        book = openpyxl.Workbook()
        sheet = book.active
        for r, row in enumerate(rows, start=1):
            for c, value in enumerate(row, start=1):
                if value is not None:
                    sheet.cell(row=r, column=c, value=value)
        book.save(out)
    else:
        import xlwt
        book = xlwt.Workbook(encoding="utf-8")
        sheet = book.add_sheet("Foaie1")
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                if value is not None:
                    sheet.write(r, c, value)
        book.save(out)


if __name__ == "__main__":
    main()
