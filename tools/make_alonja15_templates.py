#!/usr/bin/python3
"""Writes resources/Alonja15a.xlsx and resources/Alonja15b.xlsx, the annexes of the register
page's lease and concession tables.

Row 1 the title, row 2 "- continuare -", row 3 "#Descriere", row 5 the column heads, row 6 the
detail row (one marker per column of the annex table and "#DBF"). Run with Debian's python3:
    /usr/bin/python3 tools/make_alonja15_templates.py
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

RESOURCES = os.path.join(HERE, "..", "resources")

# Column, caption, number format, width.
COLUMNS = [
    ("NRC", "Nr. crt.", "0", 6),
    ("NUME", "Numele si prenumele / denumirea", None, 34),
    ("NRCON", "Nr. contract", None, 12),
    ("DATACON", "Data contract", "dd.mm.yyyy", 12),
    ("PER0", "Perioada de la", "dd.mm.yyyy", 12),
    ("PER1", "pana la", "dd.mm.yyyy", 12),
    ("SUPRAF", "Suprafata (ha)", "0.0000", 11),
    ("CATEGS", "Categoria de folosinta", None, 24),
    ("BLOCF", "Bloc fizic", None, 20),
]
RENT = ("REDEVENTA", "Redeventa (lei)", "0.##", 12)


def build(title, sheet, columns, path):
    wb = Workbook()
    ws = wb.active
    ws.title = sheet
    bold = Font(bold=True)
    thin = Side(style="thin")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)
    centre = Alignment(horizontal="center", vertical="center", wrap_text=True)
    last = len(columns)

    ws["A1"] = title
    ws["A1"].font = Font(bold=True, size=12)
    ws["A2"] = "- continuare -"
    ws["A2"].alignment = Alignment(horizontal="center")
    ws.merge_cells(start_row=2, start_column=1, end_row=2, end_column=last)
    ws["A3"] = "#Descriere"
    ws["A3"].font = bold
    for col, (name, caption, fmt, width) in enumerate(columns, start=1):
        head = ws.cell(row=5, column=col, value=caption)
        head.font = bold
        head.border = box
        head.alignment = centre
        cell = ws.cell(row=6, column=col, value="#" + name)
        cell.border = box
        if fmt:
            cell.number_format = fmt
        ws.column_dimensions[head.column_letter].width = width
    ws.cell(row=6, column=last + 1, value="#DBF")
    # Names, contract numbers, categories and blocks wrap between words rather than be cut.
    wrapped(ws, 6, [i for i, c in enumerate(columns, start=1) if c[0] in ("NUME", "NRCON", "CATEGS", "BLOCF")])
    save_fixed(wb, path)


def main(folder=RESOURCES):
    build("Cap. XV a) - Contracte de arendare", "Alonja_Cap.15a", COLUMNS + [RENT],
          os.path.join(folder, "Alonja15a.xlsx"))
    build("Cap. XV b) - Contracte de concesiune", "Alonja_Cap.15b", COLUMNS,
          os.path.join(folder, "Alonja15b.xlsx"))


if __name__ == "__main__":
    main(*sys.argv[1:])
