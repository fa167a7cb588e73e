#!/usr/bin/python3
"""Writes a set of one-sheet workbooks, as another register program exports them, from a JSON
description: used by the tests and the benchmark of the full chapter import.

    write_sheet_set.py <description.json> <folder> xls|xlsx

The description maps each file name ("adrROL.xls", "Cap1.xls" ...) to its rows; a row is a list
of cells: a string is a text cell, a number a number cell, null an empty cell and
{"date": "YYYY-MM-DD"} a date cell. With xlsx each name takes the extension ".xlsx".
"""
import datetime
import json
import os
import sys


def cell_value(v):
    if isinstance(v, dict) and "date" in v:
        return datetime.datetime.strptime(v["date"], "%Y-%m-%d")
    return v


def write_xls(path, rows):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    date_style = xlwt.easyxf(num_format_str="DD.MM.YYYY")
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            v = cell_value(v)
            if v is None:
                continue
            if isinstance(v, datetime.datetime):
                sheet.write(r, c, v, date_style)
            else:
                sheet.write(r, c, v)
    book.save(path)


def write_xlsx(path, rows):
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    for r, row in enumerate(rows, start=1):
        for c, v in enumerate(row, start=1):
            v = cell_value(v)
            if v is None:
                continue
            cell = sheet.cell(row=r, column=c, value=v)
            if isinstance(v, datetime.datetime):
                cell.number_format = "DD.MM.YYYY"
    book.save(path)


def main():
    description, folder, kind = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(description, encoding="utf-8") as f:
        files = json.load(f)
    os.makedirs(folder, exist_ok=True)
    for name, rows in files.items():
        base = os.path.splitext(name)[0]
        if kind == "xlsx":
            write_xlsx(os.path.join(folder, base + ".xlsx"), rows)
        else:
            write_xls(os.path.join(folder, base + ".xls"), rows)


if __name__ == "__main__":
    main()
