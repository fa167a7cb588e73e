#!/usr/bin/python3
"""Writes resources/RapC1.xlsx and resources/RapC2b.xlsx, the member and parcel list prints
of the household window.

Header markers #LOCALITATEA, #TIPUL, #VOLUMUL, #POZITIA; the detail row is marked #DBF and
names the list's fields. In the parcel list C and D turn the square metres of R and S into
hectares, and row 9 sums them over the detail rows the program inserts. Run with Debian's
python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_chapter_list_templates.py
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

BOLD = Font(bold=True)
THIN = Side(style="thin")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
CENTRE = Alignment(horizontal="center", vertical="center", wrap_text=True)


def heads(ws, cells, merges, last_col):
    for ref, text in cells:
        ws[ref] = text
    for rng in merges:
        ws.merge_cells(rng)
    for row in (6, 7):
        for col in range(1, last_col + 1):
            cell = ws.cell(row=row, column=col)
            cell.font = BOLD
            cell.border = BOX
            cell.alignment = CENTRE


def detail(ws, row, markers, last_col):
    for col, text in enumerate(markers, start=1):
        if text is not None:
            ws.cell(row=row, column=col, value=text)
    for col in range(1, last_col + 1):
        cell = ws.cell(row=row, column=col)
        cell.border = BOX
        cell.alignment = Alignment(vertical="top", wrap_text=True)


def widths(ws, values):
    for i, width in enumerate(values):
        ws.column_dimensions[chr(ord("A") + i)].width = width


def members(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Cap.1"
    ws["A1"] = "Cap.1 - Componenta gospodariei"
    ws["A1"].font = Font(bold=True, size=12)
    ws["A2"], ws["B2"] = "Localitatea :", "#LOCALITATEA"
    ws["B3"], ws["C3"] = "TIP", "#TIPUL"
    ws["B4"], ws["C4"], ws["D4"], ws["E4"] = "VOLUMUL", "#VOLUMUL", "POZITIA", "#POZITIA"
    for ref in ("B2", "C3", "C4", "E4"):
        ws[ref].font = BOLD
        ws[ref].alignment = Alignment(horizontal="left")
    heads(ws, [
        ("A6", "Numele si prenumele membrilor gospodariei/exploatatiei agricole fara personalitate juridica"),
        ("B6", "Cod rand"), ("C6", "CNP"), ("D6", "Legaturi de rudenie"), ("D7", "Denumire"), ("E7", "Cod"),
        ("F6", "Mentiuni"),
    ], ["A6:A7", "B6:B7", "C6:C7", "D6:E6", "F6:F7"], 6)
    ws["F8"] = "6           |           7"
    detail(ws, 9, ["#NUMEAF", "#RAND", "#CNP", "#DENUM", "#COD", "#SUPS", "#DBF"], 6)
    ws["C9"].number_format = "@"
    widths(ws, (42, 8, 15, 22, 6, 60, 6))
    ws.row_dimensions[6].height = 45
    save_fixed(wb, path)


def parcels(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Raport"
    ws["A1"] = "Cap. 2 b) - Identificarea pe parcele a terenurilor aflate in proprietate"
    ws["A1"].font = Font(bold=True, size=12)
    ws["A3"], ws["B3"] = "Localitatea :", "#LOCALITATEA"
    for col, text in enumerate(["TIP", "#TIPUL", "VOLUMUL", "#VOLUMUL", "POZITIA", "#POZITIA"], start=2):
        ws.cell(row=4, column=col, value=text)
    for ref in ("B3", "C4", "E4", "G4"):
        ws[ref].font = BOLD
        ws[ref].alignment = Alignment(horizontal="left")
    heads(ws, [
        ("A6", "Denumirea parcelei / tarlalei"), ("B6", "Cod rand"),
        ("C6", "     Suprafata - ha"), ("C7", "Intravilan"), ("D7", "Extravilan"),
        ("E6", "Localizarea parcelei/tarla/sola"), ("E7", "Nr.tarla"), ("F7", "Nr.parcela"), ("G7", "Nr.cadastral"),
        ("H6", "Categoria de folosinta"), ("I6", "Bloc fizic"),
        ("J6", "Document justificativ"), ("J7", "Denumire act"), ("K7", "Nr."), ("L7", "Din data"),
        ("M6", "Situat in localitate"),
        ("N6", "Vecinatati"), ("N7", "Nord"), ("O7", "Sud"), ("P7", "Est"), ("Q7", "Vest"),
        ("T6", "Adresa/mentiuni"), ("U6", "Titulari"),
    ], ["A6:A7", "B6:B7", "C6:D6", "E6:G6", "H6:H7", "I6:I7", "J6:L6", "M6:M7", "N6:Q6", "T6:T7", "U6:U7"], 21)
    detail(ws, 8, ["#TARLA", "#RAND", "=R8/10000", "=S8/10000", "#NRTARLA", "#NRPARC", "#NRCAD", "#CATEGTXT",
                   "#BLOCF", "#ACT", "#NRACT", "#DATAELIBT", "#INLOC", "#VECN", "#VECS", "#VECE", "#VECV",
                   "#SUPIN", "#SUPEX", "#MENTIUNI", "#TITULARIS", "#DBF"], 21)
    ws["A9"] = "TOTAL"
    ws["C9"] = "=SUM(C7:C8)"
    ws["D9"] = "=SUM(D7:D8)"
    # Hectares with four decimals; an area of 0 shows as an empty cell.
    for ref in ("C8", "D8", "C9", "D9"):
        ws[ref].number_format = "0.0000;-0.0000;"
    for col in range(1, 22):
        cell = ws.cell(row=9, column=col)
        cell.font = BOLD
        cell.border = BOX
    # Wrapped texts break between words only: the columns hold the longest word the table stores
    # (a 16-character plot and a 32-character parcel number, a 20-character block, a deed number).
    widths(ws, (24, 7, 11, 11, 19, 36, 32, 22, 23, 16, 17, 11, 10, 14, 14, 14, 14, 10, 10, 30, 30, 6))
    # The square metres behind C and D stay out of print.
    for col in ("R", "S"):
        ws.column_dimensions[col].hidden = True
    ws.row_dimensions[6].height = 30
    save_fixed(wb, path)


def main(folder=RESOURCES):
    members(os.path.join(folder, "RapC1.xlsx"))
    parcels(os.path.join(folder, "RapC2b.xlsx"))


if __name__ == "__main__":
    main(*sys.argv[1:])
