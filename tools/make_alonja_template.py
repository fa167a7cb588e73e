#!/usr/bin/python3
"""Writes resources/Alonja.xlsx, the annex of the register page's parcel table.

Row 1 the title, row 2 "- continuare -", row 3 "#Descriere", rows 5-6 the column heads of the
page's table, row 7 the detail row (one marker per column of the work table and "#DBF").
Run with Debian's python3:
    /usr/bin/python3 tools/make_alonja_template.py
The output is the same on every run (fixed document dates).
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_list_templates import wrapped  # noqa: E402
from make_opis_template import save_fixed  # noqa: E402

OUT = os.path.join(HERE, "..", "resources", "Alonja.xlsx")

COLUMNS = ["TARLA", "RAND", "BHI", "BAI", "BHE", "BAE", "NRTARLA", "NRCAD", "CATEG", "BLOCF",
           "MENTIUNI", "TITULARI"]


def main(path=OUT):
    wb = Workbook()
    ws = wb.active
    ws.title = "Cap2b"
    bold = Font(bold=True)
    thin = Side(style="thin")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)
    centre = Alignment(horizontal="center", vertical="center", wrap_text=True)

    ws["A1"] = "Cap. 2 b) - Identificarea pe parcele a terenurilor aflate in proprietate"
    ws["A1"].font = Font(bold=True, size=12)
    ws["A2"] = "- continuare -"
    ws["A2"].alignment = Alignment(horizontal="center")
    ws.merge_cells("A2:L2")
    ws["A3"] = "#Descriere"
    ws["A3"].font = bold

    ws["A5"] = "Denumirea parcelei/ tarlalei/ solei"
    ws.merge_cells("A5:A6")
    ws["B5"] = "Cod rand"
    ws.merge_cells("B5:B6")
    ws["C5"] = "Intravilan"
    ws.merge_cells("C5:D5")
    ws["E5"] = "Extravilan"
    ws.merge_cells("E5:F5")
    for col, head in zip("CDEF", ("ha", "ari", "ha", "ari")):
        ws[col + "6"] = head
    heads = {"G": "Nr. topografic al parcelei", "H": "Nr. cadastral/ Nr. carte funciara",
             "I": "Categoria de folosinta", "J": "Nr. bloc fizic",
             "K": "Adresa si mentiuni", "L": "Titular"}
    for col, head in heads.items():
        ws[col + "5"] = head
        ws.merge_cells(col + "5:" + col + "6")
    for row in (5, 6):
        for col in range(1, 13):
            cell = ws.cell(row=row, column=col)
            cell.font = bold
            cell.border = box
            cell.alignment = centre

    formats = {"BHI": "0", "BAI": "0.00", "BHE": "0", "BAE": "0.00"}
    for i, name in enumerate(COLUMNS):
        cell = ws.cell(row=7, column=1 + i, value="#" + name)
        cell.border = box
        if name in formats:
            cell.number_format = formats[name]
    ws.cell(row=7, column=13, value="#DBF")

    # The texts wrap between words; the columns hold the longest word the register stores (a
    # 32-character parcel number, a 20-character block).
    wrapped(ws, 7, (1, 7, 8, 9, 10, 11, 12))
    for col, width in zip("ABCDEFGHIJKL", (28, 6, 6, 7, 6, 7, 36, 32, 26, 23, 30, 40)):
        ws.column_dimensions[col].width = width

    save_fixed(wb, path)


if __name__ == "__main__":
    main(*sys.argv[1:])
