#!/usr/bin/env python3
# Writes one sheet as .xls (xlwt) or .xlsx (openpyxl) from the JSON file argv[1]:
#   {"path": "...", "rows": [[cell, ...], ...]}
# A cell is null (empty), a number, a text, or {"date": "YYYY-MM-DD"}.
import datetime, json, sys

with open(sys.argv[1], encoding="utf-8") as f:
    spec = json.load(f)
path, rows = spec["path"], spec["rows"]

def value(c):
    if isinstance(c, dict) and "date" in c:
        return datetime.datetime.strptime(c["date"], "%Y-%m-%d")
    return c

if path.lower().endswith(".xls"):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Foaie1")
    datestyle = xlwt.easyxf(num_format_str="DD.MM.YYYY")
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            v = value(cell)
            if v is None:
                continue
            if isinstance(v, datetime.datetime):
                sheet.write(r, c, v, datestyle)
            else:
                sheet.write(r, c, v)
    book.save(path)
else:
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            v = value(cell)
            if v is None:
                continue
            cell = sheet.cell(row=r + 1, column=c + 1, value=v)
            if isinstance(v, datetime.datetime):
                cell.number_format = "DD.MM.YYYY"
    book.save(path)
