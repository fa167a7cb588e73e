#!/usr/bin/python3
"""Writes resources/Anexa2.xlsx, the template of the centralising tables (Annex 2).

29 sheets, one per chapter of the legal form, in the order the report fills them: title, the
five year blocks, the row captions of the household window's chapter grids (read from
core/rowtitles.cpp) with their codes, the total-locality formula of every year block, the
production formulas of the chapter 12 sheets and the markers the report replaces. Run with
Debian's python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_annex2_template.py
The output is the same on every run.
"""
import os
import sys
from copy import copy

from openpyxl import Workbook
from openpyxl.styles import Alignment, Font
from openpyxl.utils import get_column_letter as L

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_opis_template import save_fixed  # noqa: E402
from make_total_template import row_titles  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "Anexa2.xlsx")
BOLD = Font(bold=True)
WRAP = Alignment(wrap_text=True, vertical="center", horizontal="center")
YEARS = [2015, 2016, 2017, 2018, 2019]
GROUPS = ["Gospodarii / exploatatii agricole individuale cu domiciliul in localitate",
          "Persoane cu domiciliul in alte localitati",
          "Unitati cu personalitate juridica care au activitate in localitate"]
TOTAL = "Total localitate"


def head(ws, row, col, text, span=1):
    c = ws.cell(row=row, column=col, value=text)
    c.font = BOLD
    c.alignment = WRAP
    if span > 1:
        ws.merge_cells(start_row=row, start_column=col, end_row=row, end_column=col + span - 1)


def title(ws, chapter, subtitle):
    ws["A1"] = chapter
    ws["A1"].font = Font(bold=True, size=12)
    ws["A2"] = subtitle
    ws["A2"].font = BOLD
    ws.column_dimensions["A"].width = 55


def code(i):
    return "%02d" % i


def rows_of(ws, first, titles, code_col=2):
    for i, t in enumerate(titles):
        ws.cell(row=first + i, column=1, value=t)
        ws.cell(row=first + i, column=code_col, value=code(i + 1))


def four(ws, first, titles, second=None):
    """Four columns a year: total (formula) and the three holder groups; with `second`, a second
    caption column (one text per row) comes before the codes."""
    shift = 1 if second else 0
    head(ws, first - 1, 1, "Denumire")
    if second:
        head(ws, first - 1, 2, "Specificare")
    head(ws, first - 1, 2 + shift, "Cod rand")
    rows_of(ws, first, titles, 2 + shift)
    if second:
        for i, s in enumerate(second):
            ws.cell(row=first + i, column=2, value=s)
    for y, year in enumerate(YEARS):
        total = 3 + shift + 4 * y
        head(ws, first - 2, total, year, 4)
        head(ws, first - 1, total, TOTAL)
        for g in range(1, 4):
            head(ws, first - 1, total + g, GROUPS[g - 1])
        for r in range(first, first + len(titles)):
            ws.cell(row=r, column=total, value="=SUM(%s%d:%s%d)" % (L(total + 1), r, L(total + 3), r))


def ten(ws, first, titles):
    """Ten columns a year, two semesters: captions and codes open every block, then the two
    totals (formulas) and the semester pairs of the three holder groups."""
    for y, year in enumerate(YEARS):
        base = 10 * y
        head(ws, 4, base + 1, year, 10)
        head(ws, 5, base + 1, "Denumire")
        head(ws, 5, base + 2, "Cod rand")
        head(ws, 5, base + 3, TOTAL, 2)
        for g in range(1, 4):
            head(ws, 5, base + 3 + 2 * g, GROUPS[g - 1], 2)
        for k in range(4):
            head(ws, 6, base + 3 + 2 * k, "Sem. I")
            head(ws, 6, base + 4 + 2 * k, "Sem. II")
        for i, t in enumerate(titles):
            r = first + i
            ws.cell(row=r, column=base + 1, value=t)
            ws.cell(row=r, column=base + 2, value=code(i + 1))
            for s in range(2):
                cols = [L(base + 3 + s + 2 * g) for g in range(1, 4)]
                ws.cell(row=r, column=base + 3 + s, value="=%s%d+%s%d+%s%d" % (cols[0], r, cols[1], r, cols[2], r))
        ws.column_dimensions[L(base + 1)].width = 45
    captioned_blocks(ws)


def captioned_blocks(ws):
    """Each year's block of ten opens with its captions and codes, and prints on a page of its
    own: it repeats the chapter's heading instead of the sheet repeating its first column."""
    for y in range(1, len(YEARS)):
        for r in (1, 2):
            c = ws.cell(row=r, column=10 * y + 1, value=ws.cell(row=r, column=1).value)
            c.font = copy(ws.cell(row=r, column=1).font)
    ws.blocks_captioned = True


def pairs(ws, first, titles, left, right):
    """Unit totals, two columns a year."""
    head(ws, first - 1, 1, "Denumire")
    head(ws, first - 1, 2, "Cod rand")
    rows_of(ws, first, titles)
    for y, year in enumerate(YEARS):
        head(ws, first - 2, 3 + 2 * y, year, 2)
        head(ws, first - 1, 3 + 2 * y, left)
        head(ws, first - 1, 4 + 2 * y, right)


def fertilisers(ws, first, titles):
    for y, year in enumerate(YEARS):
        base = 10 * y
        head(ws, 4, base + 1, year, 10)
        head(ws, 5, base + 1, "Denumire")
        head(ws, 5, base + 2, "Cod rand")
        for k, name in enumerate(["Total", "Azotoase", "Potasice", "Fosfatice"]):
            head(ws, 5, base + 3 + 2 * k, name, 2)
            head(ws, first - 1, base + 3 + 2 * k, "Suprafata (ha)")
            head(ws, first - 1, base + 4 + 2 * k, "Cantitate (kg)")
        for i, t in enumerate(titles):
            ws.cell(row=first + i, column=base + 1, value=t)
            ws.cell(row=first + i, column=base + 2, value=code(i + 1))
        ws.column_dimensions[L(base + 1)].width = 45
    captioned_blocks(ws)


def production(ws, titles, codes=None):
    """Chapter 12: area, average yield and total production (t = ha x kg/ha / 1000) a year."""
    first = 8
    head(ws, 6, 1, "Denumire")
    head(ws, 6, 2, "Cod rand")
    for i, t in enumerate(titles):
        r = first + i
        ws.cell(row=r, column=1, value=t)
        ws.cell(row=r, column=2, value=code(codes[i] if codes else i + 1))
    for y, year in enumerate(YEARS):
        a = 3 + 3 * y
        head(ws, 5, a, year, 3)
        head(ws, 6, a, "Suprafata (ha)")
        head(ws, 6, a + 1, "Productia medie (kg/ha)")
        head(ws, 6, a + 2, "Productia totala (tone)")
        for r in range(first, first + len(titles)):
            ws.cell(row=r, column=a + 2, value="=%s%d*%s%d/1000" % (L(a), r, L(a + 1), r))


def positions(ws):
    ws["A1"] = "ANEXA 2"
    ws["A1"].font = Font(bold=True, size=12)
    ws["A2"] = "TABELE CENTRALIZATOARE ale registrului agricol"
    ws["A2"].font = BOLD
    ws["A7"], ws["B7"] = "Judetul", "#JUDET"
    ws["A8"], ws["B8"] = "Unitatea administrativ-teritoriala", "[LOCALIT]"
    ws["A9"], ws["B9"] = "Cod SIRUTA", "#SIRUTA"
    ws["A11"] = "CAPITOLUL I"
    ws["A11"].font = BOLD
    ws["A12"] = "Numarul de pozitii inscrise in registrul agricol"
    head(ws, 14, 1, "Specificare")
    head(ws, 14, 2, "Cod rand")
    head(ws, 14, 3, "Numar de pozitii", 5)
    for y, year in enumerate(YEARS):
        head(ws, 15, 3 + y, year)
        ws.cell(row=16, column=3 + y, value=y + 1)
    ws["A16"], ws["B16"] = "A", "B"
    lines = [
        (17, "Pozitii pentru gospodariile cu domiciliul in localitate - total", "01", 1),
        (18, "din care: in satul resedinta", "02", 2),
        (20, "Pozitii pentru persoanele cu domiciliul in alte localitati", "04", 4),
        (21, "Pozitii pentru unitatile cu personalitate juridica care au activitate in localitate", "05", 5),
    ]
    for r, text, c, n in lines:
        ws.cell(row=r, column=1, value=text)
        ws.cell(row=r, column=2, value=c)
        for y in range(5):
            ws.cell(row=r, column=3 + y, value="#A%d_%d" % (y + 1, n))
    # One row per other locality of the unit, repeated by the report.
    ws["A19"] = "#LOCALIT"
    for y in range(5):
        ws.cell(row=19, column=3 + y, value="#AN%d" % (y + 1))
    ws["H19"] = "#DBF"


def parcels(ws):
    title(ws, "CAPITOLUL II", "b) Identificarea pe parcele a terenurilor aflate in proprietate")
    ws["A3"] = "#ANUL"
    heads = [(1, "Denumirea parcelei / locul parcelei", 1), (2, "Cod rand", 1),
             (3, "Suprafata in intravilan", 2), (5, "Suprafata in extravilan", 2),
             (7, "Nr. topografic al parcelei", 1), (8, "Nr. cadastral / nr. carte funciara", 1),
             (9, "Categoria de folosinta", 1), (10, "Nr. bloc fizic", 1), (11, "Mentiuni", 1)]
    for col, text, span in heads:
        head(ws, 4, col, text, span)
        if span == 1:
            ws.merge_cells(start_row=4, start_column=col, end_row=6, end_column=col)
    for col in (3, 5):
        head(ws, 5, col, "ha")
        head(ws, 5, col + 1, "ari")
    for col in range(1, 12):
        ws.cell(row=7, column=col, value=col)
    marks = {1: "#NRTARLAP", 2: "#RAND", 3: "#SUPIN", 5: "#SUPEX", 7: "#TARLA", 8: "#NRCAD",
             9: "#CATEG", 10: "#BLOCF", 11: "#MENTIUNI", 12: "#DBF"}
    for col, m in marks.items():
        ws.cell(row=8, column=col, value=m)
    ws.merge_cells("C8:D8")
    ws.merge_cells("E8:F8")
    # Parcel names, use categories and remarks are long: they wrap between words instead of
    # being cut by the cell beside them.
    for col in (1, 7, 9, 11):
        ws.cell(row=8, column=col).alignment = Alignment(wrap_text=True, vertical="top")
    ws.column_dimensions["I"].width = 24


def buildings(ws):
    title(ws, "CAPITOLUL XI", "Cladiri existente la inceputul anului pe raza localitatii")
    for k in range(1, 6):
        total = 4 * k + 1
        head(ws, 4, total, YEARS[k - 1], 4)
        head(ws, 6, total, TOTAL)
        for g in range(1, 4):
            head(ws, 6, total + g, GROUPS[g - 1])
        ws.cell(row=8, column=total, value="=SUM(%s8:%s8)" % (L(total + 1), L(total + 3)))
    head(ws, 6, 1, "Adresa cladirii")
    head(ws, 6, 2, "Zona")
    head(ws, 6, 3, "Specificare")
    head(ws, 6, 4, "Cod rand")
    ws["C8"] = "Suprafata construita la sol (mp)"
    ws["C9"] = "Tipul cladirii"
    ws["C10"] = "Anul terminarii constructiei"
    for i, r in enumerate(range(8, 11), start=1):
        ws.cell(row=r, column=4, value=i)
    ws["E9"] = "-"
    ws["E10"] = "-"
    ws.merge_cells("A8:A10")
    ws.merge_cells("B8:B10")
    # Each caption on one line: the block's three rows stand one under the other, and a long
    # address wraps in its merged cell (the last row grows when it needs more).
    ws["A8"].alignment = Alignment(wrap_text=True, vertical="top")
    ws["B8"].alignment = Alignment(vertical="top")
    ws.column_dimensions["B"].width = 6
    ws.column_dimensions["C"].width = 34
    ws.column_dimensions["D"].width = 6
    # Pages across name each row: address, zone, caption and code repeat beside the years.
    ws.print_title_cols = "A:D"


def only_heads(ws, chapter, subtitle, captions):
    title(ws, chapter, subtitle)
    head(ws, 5, 1, "Denumire")
    head(ws, 5, 2, "Cod rand")
    for y, year in enumerate(YEARS):
        head(ws, 4, 3 + 3 * y, year, 3)
        for k, c in enumerate(captions):
            head(ws, 5, 3 + 3 * y + k, c)


def main(out=OUT):
    t = row_titles()
    wb = Workbook()
    ws = wb.active
    ws.title = "Cap I"
    positions(ws)

    def sheet(name, chapter, subtitle):
        s = wb.create_sheet(name)
        title(s, chapter, subtitle)
        return s

    four(sheet("Cap IIa", "CAPITOLUL II", "a) Terenuri aflate in proprietate (ha)"), 6, t["cap2as"])
    parcels(wb.create_sheet("Cap IIb"))
    four(sheet("Cap III", "CAPITOLUL III", "Modul de utilizare a suprafetelor agricole (ha)"), 5, t["cap3s"])
    four(sheet("Cap.IVa", "CAPITOLUL IV", "a) Suprafata arabila cultivata (ha)"), 6, t["cap4as"])
    four(sheet("Cap.IVa1", "CAPITOLUL IV", "a1) Culturi succesive in camp (ha)"), 6, t["cap4a1s"])
    four(sheet("Cap.IVb1", "CAPITOLUL IV", "b1) Suprafata cultivata in sere (ha)"), 6, t["cap4b1s"])
    four(sheet("Cap.IVb2", "CAPITOLUL IV", "b2) Suprafata cultivata in solarii (ha)"), 6, t["cap4b2s"])
    four(sheet("Cap.IVc", "CAPITOLUL IV", "c) Culturi in gradini familiale (ha)"), 6, t["cap4cs"])

    # 5a: items 1 to 13 as a bearing and a young row, item 14 in one row.
    trees = t["cap5as"]
    names, second = [], []
    for i in range(13):
        names += [trees[i], ""]
        second += ["pe rod", "tineri"]
    names.append(trees[13])
    second.append("total")
    four(sheet("Cap Va", "CAPITOLUL V", "a) Pomi fructiferi razleti (numar)"), 6, names, second)

    # 5b: register items in the annex order, items 26 and 27 with an area row only.
    orchards = t["cap5bs"]
    annex = {j: j for j in range(1, 24)}
    annex.update({26: 24, 24: 25, 25: 26, 27: 27})   # annex item -> register item
    names, second = [], []
    for j in range(1, 26):
        names += [orchards[annex[j] - 1], ""]
        second += ["suprafata (ha)", "numar pomi"]
    for j in (26, 27):
        names.append(orchards[annex[j] - 1])
        second.append("suprafata (ha)")
    four(sheet("Cap Vb", "CAPITOLUL V", "b) Suprafata plantatiilor pomicole si numarul pomilor"), 6, names, second)

    four(sheet("Cap Vc", "CAPITOLUL V", "c) Alte plantatii pomicole (ha)"), 6, t["cap5cs"])
    four(sheet("Cap Vd", "CAPITOLUL V", "d) Vii, pepiniere viticole si hameisti (ha)"), 6, t["cap5ds"])
    pairs(sheet("Cap VI", "CAPITOLUL VI", "Suprafete care se irigau"), 6, t["cap6s"], "ha", "ari")
    ten(sheet("Cap VII", "CAPITOLUL VII", "Animale domestice (capete)"), 8, t["cap7s"])
    ten(sheet("Cap VIII", "CAPITOLUL VIII", "Evolutia efectivelor de animale (capete)"), 7, t["cap8s"])
    four(sheet("Cap IX", "CAPITOLUL IX", "Utilaje, instalatii, mijloace de transport (bucati)"), 7, t["cap9s"])
    pairs(sheet("Cap Xa", "CAPITOLUL X", "a) Aplicarea ingrasamintelor, amendamentelor si pesticidelor"), 6,
          t["cap10as"], "Suprafata (ha)", "Cantitate (kg)")
    fertilisers(sheet("Cap Xb", "CAPITOLUL X", "b) Utilizarea ingrasamintelor chimice (in echivalent substanta activa)"), 7, t["cap10bs"])
    buildings(wb.create_sheet("Cap XI"))

    crops = t["cap4as"]
    production(sheet("Cap XIIa", "CAPITOLUL XII", "a) Productia vegetala obtinuta pe suprafetele cultivate in camp"),
               crops[:171] + [crops[173]], list(range(1, 173)))
    production(sheet("Cap XII a1", "CAPITOLUL XII", "a1) Productia obtinuta din culturi succesive in camp"),
               t["cap4a1s"])
    production(sheet("Cap XII b1", "CAPITOLUL XII", "b1) Productia obtinuta in sere"), t["cap4b1s"][:22])
    production(sheet("Cap XII b2", "CAPITOLUL XII", "b2) Productia obtinuta in solarii"), t["cap4b2s"])
    production(sheet("Cap XII c", "CAPITOLUL XII", "c) Productia obtinuta in gradinile familiale"), t["cap4cs"])
    only_heads(wb.create_sheet("Cap XII d"), "CAPITOLUL XII", "d) Productia pomicola",
               ["Numar pomi pe rod", "Productia medie (kg/pom)", "Productia totala (tone)"])
    only_heads(wb.create_sheet("Cap XII e"), "CAPITOLUL XII", "e) Productia de fructe din livezi",
               ["Suprafata (ha)", "Productia medie (kg/ha)", "Productia totala (tone)"])
    vines = t["cap5ds"]
    production(sheet("Cap XII f", "CAPITOLUL XII", "f) Productia de struguri si hamei"),
               [vines[0], "Vii nobile pentru struguri de vin", vines[1], vines[2], vines[3], vines[5], vines[4],
                vines[11]])
    only_heads(wb.create_sheet("Cap XIII"), "CAPITOLUL XIII", "Productia animala",
               ["Cantitate", "U.M.", "Observatii"])
    save_fixed(wb, out)


if __name__ == "__main__":
    main(*sys.argv[1:])
