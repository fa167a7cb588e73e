#!/usr/bin/python3
"""Writes resources/Alonja11.xlsx, the building annex of the register page, also the chapter 11
print template of the household window (which writes its own title and uses column J).

Row 2 the title, row 3 "#Descriere", rows 5-7 the column heads, rows 8-10 the three-row block
of one building (the program repeats it once per building). Run with Debian's python3:
    /usr/bin/python3 tools/make_alonja11_template.py
The output is the same on every run (fixed document dates).
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_opis_template import save_fixed  # noqa: E402

OUT = os.path.join(HERE, "..", "resources", "Alonja11.xlsx")


def main(path=OUT):
    wb = Workbook()
    ws = wb.active
    ws.title = "Alonja_Cap.11"
    bold = Font(bold=True)
    thin = Side(style="thin")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)
    centre = Alignment(horizontal="center", vertical="center", wrap_text=True)

    ws["A2"] = "Alonja la Cap.XI - Constructii existente pe raza localitatii"
    ws["A2"].font = Font(bold=True, size=12)
    ws["A3"] = "#Descriere"
    ws["A3"].font = bold

    ws["A5"] = "Date privind identificarea cladirii"
    ws.merge_cells("A5:B5")
    ws["D5"] = "Cod rand"
    ws.merge_cells("D5:D6")
    for i, year in enumerate(range(2015, 2020)):
        ws.cell(row=5, column=5 + i, value=year)
        ws.merge_cells(start_row=5, start_column=5 + i, end_row=6, end_column=5 + i)
        ws.cell(row=7, column=5 + i, value=i + 1)
    ws["J5"] = "Observatii"
    ws.merge_cells("J5:J6")
    ws["A6"] = "Adresa cladirii"
    ws["B6"] = "Zona"
    for col, letter in enumerate("ABCD", start=1):
        ws.cell(row=7, column=col, value=letter)
    for row in (5, 6, 7):
        for col in range(1, 11):
            cell = ws.cell(row=row, column=col)
            cell.font = bold
            cell.border = box
            cell.alignment = centre

    titles = ["Suprafata construita desfasurata -mp", "Tipul cladirii", "Anul terminarii"]
    formats = ["0.00", "@", "0"]
    for i, title in enumerate(titles):
        row = 8 + i
        ws.cell(row=row, column=3, value=title)
        ws.cell(row=row, column=4, value=i + 1)
        for col in range(1, 11):
            cell = ws.cell(row=row, column=col)
            cell.border = box
            if 5 <= col <= 9:
                cell.number_format = formats[i]
                cell.alignment = Alignment(horizontal="right")
        ws.cell(row=row, column=4).alignment = Alignment(horizontal="center")

    for col, width in zip("ABCDEFGHIJ", (40, 6, 34, 9, 11, 11, 11, 11, 11, 40)):
        ws.column_dimensions[col].width = width

    save_fixed(wb, path)

if __name__ == "__main__":
    main(*sys.argv[1:])
