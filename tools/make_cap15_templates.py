#!/usr/bin/python3
"""Writes resources/CAP15A.xlsx and resources/CAP15B.xlsx, the print templates of the lease and
concession contract pages of the household window.

Row 1 the title, rows 2-3 the column heads, row 5 the detail row (repeated once per listed
contract, "#DBF" marks it), row 6 the totals. Run with Debian's python3:
    /usr/bin/python3 tools/make_cap15_templates.py
The output is the same on every run (fixed document dates).
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_opis_template import save_fixed  # noqa: E402

RESOURCES = os.path.join(HERE, "..", "resources")

LEASE = {
    "title": "Cap.XV a",
    "heads": ["Nr. crt.", "Nume si prenume arendas / arendator", "Numărul contractului de arendă",
              "Data încheierii contractului de arendă", "Perioada de arendare", None,
              "Suprafata parcelei arendate", None, "Categoria de folosintă", "Nr. bloc fizic",
              "Redeventa (lei)", "Tarla", "Numar Tarla", "Numar Parcela"],
    "fields": ["NO", "NUME", "NRCON", "DATACON", "PER0", "PER1", "SUPDATA", "SUPPRIM", "CATEGS",
               "BLOCF", "REDEVENTA", "TARLA", "NRTARLA", "NRPARC"],
}
CONCESSION = {
    "title": "Cap.XV b",
    "heads": ["Nr. crt.", "Nume si prenume concedent/ concesionar", "Numărul contractului de concesiune",
              "Data încheierii contractului de concesiune", "Perioada de concesiune", None,
              "Suprafata parcelei concesionate", None, "Categoria de folosintă", "Nr. bloc fizic",
              "Tarla", "Numar Tarla", "Numar Parcela"],
    "fields": ["NO", "NUME", "NRCON", "DATACON", "PER0", "PER1", "SUPDATA", "SUPPRIM", "CATEGS",
               "BLOCF", "TARLA", "NRTARLA", "NRPARC"],
}
FORMATS = {"DATACON": "dd.mm.yyyy", "PER0": "dd.mm.yyyy", "PER1": "dd.mm.yyyy",
           "SUPDATA": "0.0000", "SUPPRIM": "0.0000", "REDEVENTA": "0.00", "NO": "0"}
# A contract, block, plot or parcel number is one word: its column holds the longest the table
# stores. Names, categories and plots wrap between words.
WIDTHS = {"NO": 6, "NUME": 34, "NRCON": 26, "DATACON": 12, "PER0": 12, "PER1": 12, "SUPDATA": 11,
          "SUPPRIM": 11, "CATEGS": 18, "BLOCF": 23, "REDEVENTA": 12, "TARLA": 18, "NRTARLA": 19,
          "NRPARC": 36}
WRAPPED = ("NUME", "NRCON", "CATEGS", "BLOCF", "TARLA", "NRTARLA", "NRPARC")


def build(spec, path):
    wb = Workbook()
    ws = wb.active
    ws.title = spec["title"].replace(".", "")
    bold = Font(bold=True)
    thin = Side(style="thin")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)
    centre = Alignment(horizontal="center", vertical="center", wrap_text=True)
    fields = spec["fields"]
    n = len(fields)

    ws.cell(row=1, column=1, value=spec["title"]).font = Font(bold=True, size=12)
    for col, head in enumerate(spec["heads"], start=1):
        if head is not None:
            ws.cell(row=2, column=col, value=head)
    # The period and the area are two columns under one head each.
    ws.merge_cells(start_row=2, start_column=5, end_row=2, end_column=6)
    ws.merge_cells(start_row=2, start_column=7, end_row=2, end_column=8)
    for col, sub in ((5, "De la"), (6, "Pana la"), (7, "Data"), (8, "Primita")):
        ws.cell(row=3, column=col, value=sub)
    for col in range(1, n + 1):
        if col not in (5, 6, 7, 8):
            ws.merge_cells(start_row=2, start_column=col, end_row=3, end_column=col)
        for row in (2, 3):
            cell = ws.cell(row=row, column=col)
            cell.font = bold
            cell.border = box
            cell.alignment = centre
    ws.row_dimensions[2].height = 45

    for col, field in enumerate(fields, start=1):
        cell = ws.cell(row=5, column=col, value="#" + field)
        cell.border = box
        if field in FORMATS:
            cell.number_format = FORMATS[field]
        if field in WRAPPED:
            cell.alignment = Alignment(wrap_text=True, vertical="top")
        ws.column_dimensions[cell.column_letter].width = WIDTHS[field]
    ws.cell(row=5, column=n + 1, value="#DBF")

    ws.cell(row=6, column=5, value="TOTAL").font = bold
    # Row 4 stays empty: the sums' ranges grow with the copies of the detail row.
    for col in (7, 8):
        letter = ws.cell(row=6, column=col).column_letter
        cell = ws.cell(row=6, column=col, value="=SUM(%s4:%s5)" % (letter, letter))
        cell.number_format = "0.0000"
        cell.font = bold
    save_fixed(wb, path)


def main(folder=RESOURCES):
    build(LEASE, os.path.join(folder, "CAP15A.xlsx"))
    build(CONCESSION, os.path.join(folder, "CAP15B.xlsx"))


if __name__ == "__main__":
    main(*sys.argv[1:])
