#!/usr/bin/python3
"""Writes the templates of the pasture holders, dwellings and annex buildings reports into resources/:
    TabPas.xlsx  TABPAS  holders of natural pastures and hayfields, one line per parcel ("#DBF" row 9)
    Paid.xlsx    PAID    sheet "Adrese" (heads, then the row pattern holding "100" in U) and "Liste"
    Esop.xlsx    ESOP    annex buildings by kind and holder group ("#<g><t>" counts, "#S<g><t>" areas)

The counties of "Liste" come from resources/siruta.txt (41 counties and the capital's six sectors).
Run with Debian's python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_building_report_templates.py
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
AREA = "0.0000"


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


def pasture(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "TABPAS"
    ws["A1"], ws["A2"] = "[JUD]", "[UAT]"
    ws["F1"], ws["F2"] = "[TipP]", "[Localit]"
    ws["A4"] = "TABEL NOMINAL"
    ws["A5"] = "cu persoanele de pe raza localitatii detinatoare de suprafete de pasuni si fanete"
    for row in (4, 5):
        ws.cell(row=row, column=1).font = Font(bold=True, size=12)
        ws.cell(row=row, column=1).alignment = Alignment(horizontal="center")
        ws.merge_cells(start_row=row, start_column=1, end_row=row, end_column=13)
    for col, head in (("A", "Nr. crt."), ("B", "Titular/denumire"), ("C", "Localitatea")):
        boxed(ws, col + "7", head, bold=True)
        boxed(ws, col + "8", None)
        ws.merge_cells(col + "7:" + col + "8")
    parts = ("Suprafata - ha", "Tarla", "Parcela", "Nr.cadastral", "Bloc fizic")
    for first, title in ((4, "PASUNE"), (9, "FANETE")):
        for i, head in enumerate(parts):
            boxed(ws, ws.cell(row=7, column=first + i).coordinate,
                  title if i == 0 else None, bold=True)
            boxed(ws, ws.cell(row=8, column=first + i).coordinate, head, bold=True)
        ws.merge_cells(start_row=7, start_column=first, end_row=7, end_column=first + 4)
    detail = ("%NRCRT", "#NUME", "#LOCALIT", "#SUPP", "#TARLAP", "#PARCP", "#NRCADP", "#BLOCFP",
              "#SUPF", "#TARLAF", "#PARCF", "#NRCADF", "#BLOCFF")
    for col, marker in enumerate(detail, start=1):
        boxed(ws, ws.cell(row=9, column=col).coordinate, marker, fmt=AREA if col in (4, 9) else None)
    ws["N9"] = "#DBF"
    # Holders' names and localities wrap rather than be cut by the area next to them.
    for col in ("B9", "C9"):
        ws[col].alignment = Alignment(wrap_text=True, vertical="top")
    boxed(ws, "C10", "TOTAL", bold=True)
    # From the heads' row down to the detail row: the range grows with the rows put in its place.
    boxed(ws, "D10", "=SUM(D8:D9)", bold=True, fmt=AREA)
    boxed(ws, "I10", "=SUM(I8:I9)", bold=True, fmt=AREA)
    widths = (6, 32, 18, 12, 8, 8, 12, 10, 12, 8, 8, 12, 10)
    for col, width in enumerate(widths, start=1):
        ws.column_dimensions[ws.cell(row=1, column=col).column_letter].width = width
    ws.row_dimensions[8].height = 30
    save_fixed(wb, path)


PAID_HEADS = [
    "NR CRT", "TIP CLADIRE", "RISC SEISMIC", "TIP ADRESA", "JUDET", "LOCALITATE ", "SUBLOCALITATE",
    "TIP STRADA", "STRADA", "NUMAR", "BLOC", "SCARA", "ETAJ", "APARTAMENT", "SUPRAFATA(MP)", "COD POSTAL",
    "TIP PERSOANA", "NUME/DENUMIRE PROPRIETAR", "PRENUME PROPRIETAR", "CNP/CUI PROPRIETAR",
    "COTA PROPRIETAR", "JUDET DOMICILIU", "LOCALITATE  DOMICILIU", "SUBLOCALITATE DOMICILIU",
    "TIP STRADA DOMICILIU", "STRADA DOMICILIU", "NUMAR DOMICILIU", "BLOC DOMICILIU", "SCARA DOMICILIU",
    "ETAJ DOMICILIU", "APARTAMENT DOMICILIU", "COD POSTAL DOMICILIU",
]

# Column widths for what the columns hold: the longest list texts ("FARA RISC SEISMIC",
# "PERSOANA JURIDICA"), county and locality names, owners' names; the rest take 12.
PAID_WIDTHS = {1: 6, 2: 9, 3: 20, 4: 13, 5: 23, 6: 22, 7: 22, 8: 10, 9: 26, 10: 8, 11: 8, 12: 8, 13: 7,
               14: 13, 15: 12, 16: 10, 17: 20, 18: 32, 19: 24, 20: 15, 21: 11, 22: 23, 23: 22, 24: 22,
               25: 12, 26: 26, 27: 11, 28: 9, 29: 9, 30: 9, 31: 13, 32: 12}

# The street kinds of the import format that this program knows: 49, "ALEE" first, "MAG." last.
STREET_KINDS = [
    "ALEE", "BULEVARD", "CALE", "CANTON", "CARTIER", "CHEI", "COLONIE", "CORP", "DRUM", "DRUM FORESTIER",
    "DRUM NATIONAL", "DRUM JUDETEAN", "DRUM COMUNAL", "ESPLANADA", "FERMA", "FUNDAC", "FUNDATURA",
    "GRADINA", "HALTA", "INTRARE", "INTERSECTIE", "LOC", "MAGISTRALA", "PARC", "PARCELA", "PASAJ",
    "PIATA", "PIATETA", "POTECA", "PRELUNGIRE", "RAMPA", "SCUAR", "SECTOR", "SOSEA", "SPLAI", "STRADA",
    "STRADELA", "SUBURBIE", "TARLA", "TRECATOARE", "UZINA", "VALE", "ZONA", "AL.", "BD.", "CAL.",
    "INT.", "SOS.", "MAG.",
]
assert len(STREET_KINDS) == 49 and len(set(STREET_KINDS)) == 49


def counties(siruta):
    """The counties of the SIRUTA list by name, then the capital's sectors."""
    names, sectors = set(), []
    with open(siruta, encoding="utf-8") as f:
        for line in f:
            cols = line.rstrip("\n").split(",")
            if len(cols) < 8:
                continue
            if cols[1] == "MUNICIPIUL BUCURESTI":
                if "SECTORUL" in cols[6] and cols[6] not in sectors:
                    sectors.append(cols[6])
            else:
                names.add(cols[1])
    out = sorted(names) + sorted(sectors)
    assert len(out) == 47, len(out)
    return out


def paid(path, siruta):
    wb = Workbook()
    ws = wb.active
    ws.title = "Adrese"
    for col, head in enumerate(PAID_HEADS, start=1):
        cell = ws.cell(row=1, column=col, value=head)
        cell.font = Font(bold=True)
        cell.alignment = HEAD
        ws.column_dimensions[cell.column_letter].width = PAID_WIDTHS.get(col, 12)
    ws.row_dimensions[1].height = 40
    ws.print_title_rows = "1:1"
    # The row pattern: copied below each written row, it stays as the last row.
    ws["U2"] = "100"
    ws["U2"].data_type = "s"
    lists = wb.create_sheet("Liste")
    columns = (
        ("A", "TipAdresa", ["RURAL BLOC", "RURAL CASA", "URBAN BLOC", "URBAN CASA"]),
        ("C", "TipStrada", STREET_KINDS),
        ("E", "TipPersoana", ["PERSOANA FIZICA", "PERSOANA JURIDICA"]),
        ("H", "Judet", counties(siruta)),
        ("J", "TipCladire", ["A", "B"]),
        ("L", "RiscSeismic", ["FARA RISC SEISMIC", "BULINA ROSIE"]),
    )
    for col, head, values in columns:
        lists[col + "2"] = head
        lists[col + "2"].font = Font(bold=True)
        for i, value in enumerate(values, start=3):
            lists[col + str(i)] = value
        lists.column_dimensions[col].width = 22
    # The look-up lists serve the importing program, not the clerk's paper.
    lists.sheet_state = "hidden"
    save_fixed(wb, path)


ESOP_KINDS = ["Grajduri", "Patule", "Magazii, hambare pentru cereale", "Sura, fanar", "Remize, soproane"]
ESOP_GROUPS = [
    "Gospodarii/exploatatii agricole fara personalitate juridica cu domiciliul in localitate",
    "Persoane cu domiciliul in alte localitati",
    "Unitati cu personalitate juridica care au activitate pe raza localitatii",
]


def esop(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "ESOP"
    ws["A1"] = "Cap.3 Constructii agricole"
    ws["A1"].font = Font(bold=True)
    ws["G1"], ws["H1"] = "ANUL", "#ANUL"
    boxed(ws, "A3", "Nr. crt.", bold=True)
    boxed(ws, "A4", None)
    ws.merge_cells("A3:A4")
    boxed(ws, "B3", None)
    boxed(ws, "B4", None)
    ws.merge_cells("B3:B4")
    for g, head in enumerate(ESOP_GROUPS):
        first = 3 + 2 * g
        boxed(ws, ws.cell(row=3, column=first).coordinate, head, bold=True)
        boxed(ws, ws.cell(row=3, column=first + 1).coordinate, None)
        ws.merge_cells(start_row=3, start_column=first, end_row=3, end_column=first + 1)
        boxed(ws, ws.cell(row=4, column=first).coordinate, "Bucati", bold=True)
        boxed(ws, ws.cell(row=4, column=first + 1).coordinate, "Suprafata (mp)", bold=True)
    for t, text in enumerate(ESOP_KINDS, start=1):
        row = 4 + t
        boxed(ws, "A%d" % row, t)
        boxed(ws, "B%d" % row, text)
        for g in range(1, 4):
            first = 1 + 2 * g
            boxed(ws, ws.cell(row=row, column=first).coordinate, "#%d%d" % (g, t), fmt="0")
            boxed(ws, ws.cell(row=row, column=first + 1).coordinate, "#S%d%d" % (g, t), fmt="0.00")
    for col, width in zip("ABCDEFGH", (8, 32, 22, 14, 22, 14, 22, 14)):
        ws.column_dimensions[col].width = width
    ws.row_dimensions[3].height = 75
    save_fixed(wb, path)


def main(folder=RESOURCES):
    pasture(os.path.join(folder, "TabPas.xlsx"))
    paid(os.path.join(folder, "Paid.xlsx"), os.path.join(RESOURCES, "siruta.txt"))
    esop(os.path.join(folder, "Esop.xlsx"))


if __name__ == "__main__":
    main(*sys.argv[1:])
