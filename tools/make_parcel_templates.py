#!/usr/bin/python3
"""Writes the templates of the parcel search list and of the ownership deeds list into resources/:
    MParc.xlsx    MPARC    sheet "Selectie": heads in rows 5-6, the detail row 7 (A to V, "#DBF" in W),
                           TOTAL in K8 with the intravilan sum in L8, the extravilan sum in M8, L8+M8 in N8
    BordTit.xlsx  BORDTIT  heads in rows 4-5, the detail row 6 (A to K, "#DBF" in L), TOTAL in H7 with
                           the sums in J7 and K7, J7+K7 in K8
The sums run from the heads down to the detail row, so they grow with the rows put in its place.
Run with Debian's python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_parcel_templates.py
The output is the same on every run.
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_opis_template import save_fixed  # noqa: E402

RESOURCES = os.path.join(HERE, "..", "resources")

THIN = Side(style="thin")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
HEAD = Alignment(horizontal="center", vertical="center", wrap_text=True)


def boxed(ws, ref, value, bold=False, fmt=None):
    cell = ws[ref]
    cell.value = value
    cell.border = BOX
    if bold:
        cell.font = Font(bold=True)
        cell.alignment = HEAD
    if fmt:
        cell.number_format = fmt
    return cell


def widths(ws, values):
    for col, width in enumerate(values, start=1):
        ws.column_dimensions[ws.cell(row=1, column=col).column_letter].width = width


def parcel_list(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Selectie"
    ws["G3"] = "LISTA PARCELE"
    ws["G3"].font = Font(bold=True, size=14)
    heads = [("Nr.", "crt."), ("Localitatea", None), ("TIP", None), ("Volum", None), ("Pozitia", None),
             ("ROL", None), ("Denumire", "gospodarie"), ("Denumire", "tarla"), ("Numar", "tarla"),
             ("Parcela", "numarul"), ("Categoria", None), ("Suprafata", "intrav. -ha-"),
             ("Suprafata", "extrav. -ha-"), ("Arendas", None), ("Act de proprietate", "/ Data"),
             ("Numar", "act"), ("Numar", "cadastral"), ("Bloc", "fizic")]
    for col, (top, bottom) in enumerate(heads, start=1):
        boxed(ws, ws.cell(row=5, column=col).coordinate, top, bold=True)
        boxed(ws, ws.cell(row=6, column=col).coordinate, bottom, bold=True)
    for col, head in enumerate(("Nord", "Sud", "Est", "Vest"), start=19):
        boxed(ws, ws.cell(row=5, column=col).coordinate, "Vecinatati" if col == 19 else None, bold=True)
        boxed(ws, ws.cell(row=6, column=col).coordinate, head, bold=True)
    ws.merge_cells("S5:V5")
    detail = ("%NRCRT", "#LOCALIT", "#TIPRA", "#VOLUM", "#POZ", "#ROL", "#NUME1", "#TARLA", "#NRTARLA",
              "#NRPARC", "#CATEGS", "#SUPINC", "#SUPEXC", "#ARENDAT", "#ACTDATA", "#ACTNR", "#NRCAD",
              "#BLOCF", "#VECN", "#VECS", "#VECE", "#VECV")
    for col, marker in enumerate(detail, start=1):
        boxed(ws, ws.cell(row=7, column=col).coordinate, marker, fmt="0.0000" if col in (12, 13) else None)
    ws["W7"] = "#DBF"
    # Texts wrap between words rather than be cut by the next column.
    for col in (2, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22):
        ws.cell(row=7, column=col).alignment = Alignment(wrap_text=True, vertical="top")
    boxed(ws, "K8", "TOTAL", bold=True)
    boxed(ws, "L8", "=SUM(L6:L7)", bold=True, fmt="0.0000")
    boxed(ws, "M8", "=SUM(M6:M7)", bold=True, fmt="0.0000")
    boxed(ws, "N8", "=L8+M8", bold=True, fmt="0.0000")
    # A plot, parcel, deed, cadastral or block number is one word as long as the register holds.
    widths(ws, (6, 18, 5, 7, 7, 9, 30, 16, 19, 36, 22, 11, 11, 14, 26, 17, 33, 23, 14, 14, 14, 14))
    save_fixed(wb, path)


def deeds_list(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "BORDTIT"
    ws["F2"] = "Borderou acte de proprietate"
    ws["F2"].font = Font(bold=True, size=14)
    for col, (top, bottom) in enumerate((("Nr.", "crt."), ("Localitatea", None), ("TIP", None),
                                         ("Vol.", None), ("Poz.", None), ("Denumire gospodarie", None)),
                                        start=1):
        boxed(ws, ws.cell(row=4, column=col).coordinate, top, bold=True)
        boxed(ws, ws.cell(row=5, column=col).coordinate, bottom, bold=True)
    for col, head in zip("GHI", ("Denumire", "Numar", "Din data")):
        boxed(ws, col + "4", "Act de proprietate" if col == "G" else None, bold=True)
        boxed(ws, col + "5", head, bold=True)
    ws.merge_cells("G4:I4")
    for col, head in zip("JK", ("Intravilan", "Extravilan")):
        boxed(ws, col + "4", head, bold=True)
        boxed(ws, col + "5", "- ha -", bold=True)
    detail = ("%NRCRT", "#LOCALIT", "#TIPRA", "#VOLUM", "#POZ", "#NUME", "#ACT", "#NRACT", "#DATAELIB",
              "#SUPIN", "#SUPEX")
    formats = {9: "dd.mm.yyyy", 10: "0.00", 11: "0.00"}
    for col, marker in enumerate(detail, start=1):
        boxed(ws, ws.cell(row=6, column=col).coordinate, marker, fmt=formats.get(col))
    ws["L6"] = "#DBF"
    # Localities, households' names and deeds wrap rather than be cut by the next column.
    for col in ("B6", "F6", "G6"):
        ws[col].alignment = Alignment(wrap_text=True, vertical="top")
    boxed(ws, "H7", "TOTAL", bold=True)
    boxed(ws, "J7", "=SUM(J5:J6)", bold=True, fmt="0.00")
    boxed(ws, "K7", "=SUM(K5:K6)", bold=True, fmt="0.00")
    boxed(ws, "K8", "=J7+K7", bold=True, fmt="0.00")
    widths(ws, (6, 18, 5, 6, 6, 32, 24, 10, 11, 11, 11))
    save_fixed(wb, path)


def main(folder=RESOURCES):
    parcel_list(os.path.join(folder, "MParc.xlsx"))
    deeds_list(os.path.join(folder, "BordTit.xlsx"))


if __name__ == "__main__":
    main(*sys.argv[1:])
