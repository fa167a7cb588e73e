#!/usr/bin/python3
"""Writes resources/ModelOpis.xlsx, the volume index template of the household list.

Header markers #LOCALIT, #TIP, #VOLUM; the detail row is marked #DBF and carries
#POZ, #PAG, #NUMEAF, #ROL, #ADRESAAF. Run with Debian's python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_opis_template.py
The output is the same on every run (fixed document dates).
"""
import datetime
import io
import os
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "ModelOpis.xlsx")


def main(path=OUT):
    wb = Workbook()
    ws = wb.active
    ws.title = "Opis"
    bold = Font(bold=True)
    thin = Side(style="thin")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)

    ws["A1"] = "OPISUL VOLUMULUI"
    ws["A1"].font = Font(bold=True, size=14)
    ws["A3"] = "Localitatea"
    ws["B3"] = "#LOCALIT"
    ws["C3"] = "Tip"
    ws["D3"] = "#TIP"
    ws["E3"] = "Volumul"
    ws["F3"] = "#VOLUM"
    for c in ("B3", "D3", "F3"):
        ws[c].font = bold
        ws[c].alignment = Alignment(horizontal="left")

    titles = ["Pozitia", "Pagina", "Denumire gospodarie", "ROL unic", "Domiciliul"]
    for i, t in enumerate(titles, start=1):
        cell = ws.cell(row=5, column=i, value=t)
        cell.font = bold
        cell.border = box
        cell.alignment = Alignment(horizontal="center")
    markers = ["#POZ", "#PAG", "#NUMEAF", "#ROL", "#ADRESAAF"]
    for i, m in enumerate(markers, start=1):
        cell = ws.cell(row=6, column=i, value=m)
        cell.border = box
    # The row marker sits right of the table; the fill empties it.
    ws.cell(row=6, column=6, value="#DBF")

    for col, width in zip("ABCDEF", (9, 9, 42, 12, 60, 6)):
        ws.column_dimensions[col].width = width
    ws.print_title_rows = "5:5"

    save_fixed(wb, path)


def save_fixed(wb, path):
    """Saves the workbook so that the file is byte for byte the same on every run."""
    fixed = datetime.datetime(2020, 1, 1)
    wb.properties.created = fixed
    wb.properties.modified = fixed
    wb.properties.creator = "Registrul agricol"
    buf = io.BytesIO()
    wb.save(buf)
    # Fixed entry dates in the zip container.
    with zipfile.ZipFile(io.BytesIO(buf.getvalue())) as src, \
            zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            info = zipfile.ZipInfo(item.filename, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            dst.writestr(info, src.read(item.filename))

if __name__ == "__main__":
    main(*sys.argv[1:])
