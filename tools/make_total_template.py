#!/usr/bin/python3
"""Writes resources/ModelTotal.xlsx, the template of the totals per chapter.

Sheet 1 is the summary (header markers, the detail row marked #DBF, the "TOTAL POZITII" sum);
sheets 2 to 18 carry one row per register row with a value cell "#<P>T<i>" per summed column;
sheet 19 the buildings per type, sheet 20 the producer certificates. The row titles are read from
core/rowtitles.cpp, the household window's own, so both show the same words. Run with Debian's
python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_total_template.py
The output is the same on every run.
"""
import os
import re
import sys

from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.chart.text import RichText
from openpyxl.drawing.text import CharacterProperties, Font, Paragraph, ParagraphProperties
from openpyxl.styles import Alignment, Font as CellFont
from openpyxl.utils import get_column_letter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_opis_template import save_fixed  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "ModelTotal.xlsx")
ROW_TITLES = os.path.join(HERE, "..", "core", "rowtitles.cpp")
BOLD = CellFont(bold=True)

# sheet name, chapter heading, subtitle, rows, column prefixes with their captions
CHAPTERS = [
    ("Cap.2a)", "CAPITOLUL II", "a) Terenuri aflate in proprietate", 18,
     [("LOC", "In localitate (ha)"), ("INTRA", "In localitate - intravilan (ha)"),
      ("EXTRA", "In localitate - extravilan (ha)")]),
    ("Cap.3", "CAPITOLUL III", "Modul de utilizare a suprafetelor agricole", 17, [("S", "Suprafata (ha)")]),
    ("Cap.4a)", "CAPITOLUL IV", "a) Suprafata arabila cultivata", 181, [("S", "Suprafata (ha)")]),
    ("Cap.4a1)", "CAPITOLUL IV", "a1) Culturi succesive in camp", 25, [("S", "Suprafata (ha)")]),
    ("Cap.4b1)", "CAPITOLUL IV", "b1) Suprafata cultivata in sere", 23, [("S", "Suprafata (mp)")]),
    ("Cap.4b2)", "CAPITOLUL IV", "b2) Suprafata cultivata in solarii", 24, [("S", "Suprafata (mp)")]),
    ("Cap.4c)", "CAPITOLUL IV", "c) Culturi in gradini familiale", 27, [("S", "Suprafata (mp)")]),
    ("Cap.5a)", "CAPITOLUL V", "a) Numarul pomilor pe rod", 14, [("R", "Pomi pe rod"), ("T", "Pomi tineri")]),
    ("Cap.5b)", "CAPITOLUL V", "b) Suprafata plantatiilor pomicole", 27, [("S", "Suprafata (ha)"), ("N", "Numar pomi")]),
    ("Cap.5c)", "CAPITOLUL V", "c) Alte plantatii pomicole", 5, [("S", "Suprafata (ha)")]),
    ("Cap.5d)", "CAPITOLUL V", "d) Vii, pepiniere viticole si hameisti", 14, [("S", "Suprafata (ha)")]),
    ("Cap.6", "CAPITOLUL VI", "Suprafete cu sisteme de irigatii", 26, [("S", "Suprafata (ha)")]),
    ("Cap.7", "CAPITOLUL VII", "Animale domestice", 121, [("SEMI", "Semestrul I"), ("SEMII", "Semestrul II")]),
    ("Cap.8", "CAPITOLUL VIII", "Evolutia efectivelor de animale", 85, [("SEMI", "Semestrul I"), ("SEMII", "Semestrul II")]),
    ("Cap.9", "CAPITOLUL IX", "Utilaje, instalatii, mijloace de transport", 61, [("N", "Numar")]),
    ("Cap.10a)", "CAPITOLUL X", "a) Aplicarea ingrasamintelor, amendamentelor si pesticidelor", 11,
     [("S", "Suprafata (ha)"), ("C", "Cantitate (kg)")]),
    ("Cap.10b)", "CAPITOLUL X", "b) Utilizarea ingrasamintelor chimice (in echivalent substanta activa)", 20,
     [("TS", "Total suprafata (ha)"), ("TC", "Total cantitate (kg)"), ("AZS", "Azotoase suprafata (ha)"),
      ("AZC", "Azotoase cantitate (kg)"), ("FOS", "Fosfatice suprafata (ha)"), ("FOC", "Fosfatice cantitate (kg)"),
      ("POS", "Potasice suprafata (ha)"), ("POC", "Potasice cantitate (kg)")]),
]
# Each sheet's grid in the household window.
GRIDS = {"Cap.2a)": "cap2as", "Cap.3": "cap3s", "Cap.4a)": "cap4as", "Cap.4a1)": "cap4a1s",
         "Cap.4b1)": "cap4b1s", "Cap.4b2)": "cap4b2s", "Cap.4c)": "cap4cs", "Cap.5a)": "cap5as",
         "Cap.5b)": "cap5bs", "Cap.5c)": "cap5cs", "Cap.5d)": "cap5ds", "Cap.6": "cap6s", "Cap.7": "cap7s",
         "Cap.8": "cap8s", "Cap.9": "cap9s", "Cap.10a)": "cap10as", "Cap.10b)": "cap10bs"}
CHARTED = {"Cap.2a)", "Cap.3", "Cap.5a)", "Cap.5b)", "Cap.5c)", "Cap.6", "Cap.7", "Cap.10b)"}


def row_titles(path=ROW_TITLES):
    """Grid name -> its row titles, from the title tables and their name list."""
    text = open(path, encoding="ascii").read()
    arrays = {}
    for name, count, body in re.findall(r"const char\* const (\w+)\[(\d+)\] = \{(.*?)\n\};", text, re.S):
        titles = re.findall(r'"([^"]*)"', body)
        if len(titles) != int(count):
            raise SystemExit("%s: %d titles, %s expected" % (name, len(titles), count))
        arrays[name] = titles
    grids = {}
    for grid, rows, array in re.findall(r'\{"(\w+)", (\d+), (\w+)\}', text):
        if len(arrays[array]) != int(rows):
            raise SystemExit("%s: %d rows, %s expected" % (grid, len(arrays[array]), rows))
        grids[grid.lower()] = arrays[array]
    return grids


def summary(ws):
    ws["A1"] = "[Primaria]"
    ws["A2"] = "[Judetul]"
    ws["C3"] = "REZUMAT"
    ws["C4"] = "REGISTRU AGRICOL"
    ws["C5"] = "[ANUL]"
    ws["A6"] = "[Localitatea]"
    ws["C6"] = "[TipRA]"
    for i, t in enumerate(["Nr.crt.", "Localitatea", "TIP", "Volumul", "Nr.pozitii"], start=1):
        ws.cell(row=8, column=i, value=t).font = BOLD
    for i, m in enumerate(["%NRCRT", "#LOCALIT", "#TIPRA", "#VOLUM", "#NRPOZ", "#DBF"], start=1):
        ws.cell(row=9, column=i, value=m)
    for col, width in zip("ABCDE", (8, 34, 6, 16, 12)):
        ws.column_dimensions[col].width = width
    ws["D10"] = "TOTAL POZITII"
    ws["D10"].font = BOLD
    # The detail row is copied above itself, so the sum runs from the captions to the row above.
    ws["E10"] = "=SUM(E8:E9)"


def chapter(ws, titles, name, heading, subtitle, rows, columns):
    ws["A1"] = heading
    ws["A1"].font = BOLD
    ws["A2"] = subtitle
    ws["A4"] = "Denumire"
    ws.column_dimensions["A"].width = 60
    ws["B4"] = "Cod rand"
    if name != "Cap.2a)" and name != "Cap.5c)":
        ws["C3"] = "[ANUL]"
    for j, (_, caption) in enumerate(columns):
        ws.cell(row=4, column=3 + j, value=caption).font = BOLD
        # Room for a sum of the whole unit with four decimals ("123456.7891").
        ws.column_dimensions[get_column_letter(3 + j)].width = 14
    for i in range(1, rows + 1):
        ws.cell(row=4 + i, column=1, value=titles[i - 1])
        ws.cell(row=4 + i, column=2, value="%02d" % i)
        for j, (p, _) in enumerate(columns):
            ws.cell(row=4 + i, column=3 + j, value="#%sT%d" % (p, i))
    if name in CHARTED:
        # The chart reads formula copies of the first rows' values, so it follows the values.
        # The copies stay out of print: their column is hidden, and the chart plots hidden cells.
        last = min(rows, 10)
        col = 4 + len(columns) + 1
        for i in range(1, last + 1):
            ws.cell(row=4 + i, column=col, value="=IF(ISNUMBER(C%d),C%d,0)" % (4 + i, 4 + i))
        ws.column_dimensions[get_column_letter(col)].hidden = True
        chart = BarChart()
        chart.title = subtitle
        chart.visible_cells_only = False
        chart.add_data(Reference(ws, min_col=col, min_row=5, max_row=4 + last))
        chart.set_categories(Reference(ws, min_col=2, min_row=5, max_row=4 + last))
        chart.legend = None
        # Its own type size and face: LibreOffice would scale the chart's text with the chart.
        chart.txPr = RichText(p=[Paragraph(pPr=ParagraphProperties(defRPr=CharacterProperties(
            sz=900, latin=Font(typeface="Arial"))), endParaRPr=CharacterProperties(sz=900))])
        # Below the table: beside it, it would widen the page and shrink the type.
        ws.add_chart(chart, "A%d" % (4 + rows + 3))
        # The table and the chart (about 15 rows tall) print; the copies right of them do not.
        ws.print_area = "A1:%s%d" % (get_column_letter(2 + len(columns)), 4 + rows + 3 + 16)


def main(out=OUT):
    wb = Workbook()
    ws = wb.active
    ws.title = "Rezumat"
    summary(ws)
    grids = row_titles()
    for c in CHAPTERS:
        titles = grids[GRIDS[c[0]]]
        if len(titles) != c[3]:
            raise SystemExit("%s: %d titles for %d rows" % (c[0], len(titles), c[3]))
        chapter(wb.create_sheet(c[0]), titles, *c)
    ws = wb.create_sheet("Cap.11")
    ws["A1"] = "CAPITOLUL XI"
    ws["A2"] = "Cladiri pe tipuri"
    for i, t in enumerate(["Tip", "Numar cladiri", "Suprafata (mp)"], start=1):
        ws.cell(row=4, column=i, value=t).font = BOLD
    for i, m in enumerate(["#TIP", "#T1", "#S1", "#DBF"], start=1):
        ws.cell(row=5, column=i, value=m)
    # A commune's built area runs to six digits of square metres: room for them and the cents.
    ws.column_dimensions["C"].width = 16
    ws["C5"].number_format = "0.00_ "
    ws = wb.create_sheet("Cap.12")
    ws["A1"] = "CAPITOLUL XII"
    ws["A2"] = "Atestate de producator si carnete de comercializare"
    titles = ["Nr.crt.", "Aviz nr.", "Aviz data", "Produs 1", "Produs 2", "Produs 3", "Produs 4",
              "Atestat nr.", "Atestat data", "Carnet seria", "Carnet nr.", "Carnet data"]
    marks = ["%NRCRT", "#AVIZNR", "#AVIZDATA", "#PROD1", "#PROD2", "#PROD3", "#PROD4", "#ATESTNR",
             "#ATESTDATA", "#CARSERIA", "#CARNR", "#CARDATA", "#DBF"]
    for i, t in enumerate(titles, start=1):
        ws.cell(row=4, column=i, value=t).font = BOLD
    for i, m in enumerate(marks, start=1):
        c = ws.cell(row=5, column=i, value=m)
        if m.endswith("DATA"):
            c.number_format = "dd.mm.yyyy"
        if m.startswith("#PROD"):
            # A product's name wraps between words rather than being cut by the next one.
            c.alignment = Alignment(wrap_text=True, vertical="top")
            ws.column_dimensions[get_column_letter(i)].width = 16
    save_fixed(wb, out)


if __name__ == "__main__":
    main(*sys.argv[1:])
