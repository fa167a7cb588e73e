#!/usr/bin/python3
"""Writes resources/TipGosp.xlsx, resources/C1.xlsx and resources/EviPop.xlsx, the templates of
the main window's household-type list, census list C1 and the population list.

TipGosp: header marker [UAT]; the detail row (marked #DBF) carries %NRCRT, #NUME1, #CNP1,
#LOCALIT. C1: header markers [COMUNA], [JUDET], [DATA]; the detail row carries %NRCRT and
#LOCALIT. EviPop: header markers #Localitatea, #Sex, #DataNasterii in C1:C3; the detail row carries
the person's and the household's fields. Run with Debian's python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_list_templates.py
The output is the same on every run.
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_opis_template import save_fixed  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "resources")

BOLD = Font(bold=True)
THIN = Side(style="thin")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)


def table(ws, row, titles, markers, widths):
    """Column titles at row, the detail row below them, the row marker right of the table."""
    for i, (t, m) in enumerate(zip(titles, markers), start=1):
        head = ws.cell(row=row, column=i, value=t)
        head.font = BOLD
        head.border = BOX
        head.alignment = Alignment(horizontal="center", wrap_text=True)
        ws.cell(row=row + 1, column=i, value=m).border = BOX
    ws.cell(row=row + 1, column=len(titles) + 1, value="#DBF")
    for i, w in enumerate(widths):
        ws.column_dimensions[chr(ord("A") + i)].width = w
    ws.print_title_rows = "%d:%d" % (row, row)


def household_types(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "TipGosp"
    ws["A1"] = "[UAT]"
    ws["A1"].font = BOLD
    ws["A3"] = "LISTA GOSPODARIILOR DE TIPUL MARCAT"
    ws["A3"].font = Font(bold=True, size=14)
    table(ws, 5, ["Nr. crt.", "Nume si prenume", "CNP", "Localitatea"],
          ["%NRCRT", "#NUME1", "#CNP1", "#LOCALIT"], (8, 40, 16, 30, 6))
    save_fixed(wb, path)


def census_c1(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "C1"
    ws["A1"] = "Judetul"
    ws["B1"] = "[JUDET]"
    ws["A2"] = "Comuna"
    ws["B2"] = "[COMUNA]"
    for c in ("B1", "B2"):
        ws[c].font = BOLD
    ws["A4"] = "RECENSAMANTUL GENERAL AGRICOL 2020 - LISTA LOCALITATILOR (C1)"
    ws["A4"].font = Font(bold=True, size=14)
    table(ws, 6, ["Nr. crt.", "Localitatea componenta", "Observatii"],
          ["%NRCRT", "#LOCALIT", ""], (8, 40, 30, 6))
    ws["A9"] = "Data: [DATA]"
    save_fixed(wb, path)


def population(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "EviPop"
    for row, (caption, marker) in enumerate((("Localitatea", "#Localitatea"), ("Sex", "#Sex"),
                                             ("Data Nasterii", "#DataNasterii")), start=1):
        ws.cell(row=row, column=1, value=caption)
        ws.cell(row=row, column=3, value=marker).font = BOLD
    ws["A5"] = "Evidenta populatiei"
    ws["A5"].font = Font(bold=True, size=14)
    table(ws, 7, ["Nr. crt.", "Localitatea", "Nume si prenume", "CNP", "Data nasterii", "Pozitia",
                  "Volum", "Strada", "Nr.", "Bloc", "Scara", "Etaj", "Apart."],
          ["%NRCRT", "#Localit", "#NUMEP", "#CNP", "#DATAN", "#POZ", "#Volum", "#Strada1", "#Nr1",
           "#Bloc1", "#Scara1", "#Etaj1", "#Apart1"], (7, 20, 34, 15, 12, 8, 7, 24, 6, 6, 6, 6, 7, 6))
    save_fixed(wb, path)


def main(folder=RESOURCES):
    household_types(os.path.join(folder, "TipGosp.xlsx"))
    population(os.path.join(folder, "EviPop.xlsx"))
    census_c1(os.path.join(folder, "C1.xlsx"))


if __name__ == "__main__":
    main(*sys.argv[1:])
