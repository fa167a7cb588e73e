#!/usr/bin/python3
"""Writes the lease contract report templates into resources/:
    Arenda1.xlsx     ARENDA1     one line per running contract (commune, county, parties, area)
    Arenda2.xlsx     ARENDA2     one line per lessee with the area of the running contracts
    ArendaStat.xlsx  ARENDASTAT  the contracts running in the working year
    DubArenda.xlsx   DUBARENDA   parcels given in lease by more than one contract in a period

The detail row is marked "#DBF" (repeated once per record); "%NRCRT" is the running number.
Run with Debian's python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_lease_templates.py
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

THIN = Side(style="thin")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
HEAD = Alignment(horizontal="center", vertical="center", wrap_text=True)

# (head, detail marker, number format, width); a None marker leaves the detail cell empty.
ARENDA1 = [
    ("Nr. \nCrt.", "%NRCRT", "0", 6),
    ("UAT", "#UAT", None, 18),
    ("Judet", "#JUDET", None, 14),
    ("Nr. Inregistrare\n la UAT", "#NRCON", None, 14),
    ("Data inregistrare\n la UAT", "#DATACON", "dd.mm.yyyy", 14),
    ("Nume/Denumire\n  Arendator", "#ARENDATOR", None, 32),
    ("Nume/Denumire\nArendas(persoana fizică, II, IF, PFA, persoana juridică)", "#ARENDAS", None, 36),
    ("Suprafata \ncontractata(ha)", "#SUP", "0.0000", 14),
]
ARENDA2 = [
    ("Nr. crt.", "%NRCRT", "0", 8),
    ("Nume/Denumire ARENDAS", "#NUME", None, 40),
    ("Suprafata Contractata (ha)", "#SUP", "0.0000", 16),
    ("Incadrare juridica (PF, PFA, II, SRL, SA, alte pers.juridice)", None, None, 30),
]
ARENDASTAT = [
    ("Localitate", "#LOCALIT", None, 20),
    ("Nr. contract", "#NRCON", None, 14),
    ("Perioada arendare", "#PERIOADA", None, 24),
    ("Suprafata arendata (ha)", "#SUPDATA", "0.0000", 14),
    ("Categoria de folosinta arabil/pasune", "#CATEGS", None, 16),
    ("Redeventa lei/produse agricole", "#REDEVENTA", "0.00", 16),
]
DUBARENDA = [
    ("Nr. crt.", "%NRCRT", "0", 7),
    ("Localitatea", "#LOCALIT", None, 18),
    ("TIP", "#TIPRA", "0", 5),
    ("Volum", "#VOLUM", "0", 7),
    ("Pozitia", "#POZ", "0", 8),
    # Narrow enough for all eleven columns to print on one page across; long names wrap.
    ("Denumire gospodarie", "#NUME", None, 30),
    # As wide as the longest block, plot and parcel numbers the register stores: one word each.
    ("Bloc fizic", "#BLOCF", None, 23),
    ("Denumire tarla", "#TARLA", None, 16),
    ("Numar tarla", "#NRTARLA", None, 19),
    ("Parcela", "#NRPARC", None, 36),
    ("Numar arendari", "#NRA", "0", 10),
]


def table(ws, columns, head_row):
    """Heads in head_row, the detail row under them, "#DBF" right of it."""
    detail = head_row + 1
    for col, (head, marker, fmt, width) in enumerate(columns, start=1):
        cell = ws.cell(row=head_row, column=col, value=head)
        cell.font = Font(bold=True)
        cell.alignment = HEAD
        cell.border = BOX
        cell = ws.cell(row=detail, column=col, value=marker)
        cell.border = BOX
        if fmt:
            cell.number_format = fmt
        elif marker:
            # Names wrap between words rather than be cut by the next column.
            cell.alignment = Alignment(wrap_text=True, vertical="top")
        ws.column_dimensions[cell.column_letter].width = width
    ws.cell(row=detail, column=len(columns) + 1, value="#DBF")
    ws.row_dimensions[head_row].height = 60


def simple(name, columns, path):
    wb = Workbook()
    ws = wb.active
    ws.title = name
    table(ws, columns, 1)
    save_fixed(wb, path)


def double_lease(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "DUBARENDA"
    ws["B1"] = "Lista parcelelor date in arenda de mai multe ori"
    ws["B1"].font = Font(bold=True, size=12)
    ws["B2"] = "[perioada]"
    for cell in ("B1", "B2"):
        ws[cell].alignment = Alignment(horizontal="center")
    ws.merge_cells("B1:J1")
    ws.merge_cells("B2:J2")
    table(ws, DUBARENDA, 4)
    save_fixed(wb, path)


def main(folder=RESOURCES):
    simple("ARENDA1", ARENDA1, os.path.join(folder, "Arenda1.xlsx"))
    simple("ARENDA2", ARENDA2, os.path.join(folder, "Arenda2.xlsx"))
    simple("ARENDASTAT", ARENDASTAT, os.path.join(folder, "ArendaStat.xlsx"))
    double_lease(os.path.join(folder, "DubArenda.xlsx"))


if __name__ == "__main__":
    main(*sys.argv[1:])
