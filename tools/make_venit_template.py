#!/usr/bin/python3
"""Writes resources/Venit.xlsx, the social-aid income form (sheet "UDE").

Rows 2 to 76: group, category code, caption, the quantity (column D, filled by the program),
the coefficient in euros per unit (G) and H = D*G; F7 sums H2:H76. E15-E18 stay empty for the
household's headings. Run with Debian's python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_venit_template.py
The output is the same on every run (fixed document dates).
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Font

from make_opis_template import save_fixed

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "Venit.xlsx")

ROWS = [
    ("P1", "120", "Grau comun", 170),
    ("P1", "121", "Grau dur", 74),
    ("P1", "122", "Secara", 75),
    ("P1", "123", "Orz", 112),
    ("P1", "123", "Orzoaica", 112),
    ("P1", "124", "Ovaz", 90),
    ("P1", "125", "Amestecuri de cereale de vara ", 198),
    ("P1", "126", "Porumb boabe", 237),
    ("P1", "127", "Orez", 52),
    ("P1", "128", "Alte cereale", 198),
    ("P1", "360", "Mazare, fasole de camp si lupin dulce", 254),
    ("P1", "361", "Linte, naut si mazariche", 183),
    ("P1", "330", "Alte culturi proteice", 235),
    ("P1", "130", "Cartofi", 1051),
    ("P1", "131", "Sfecla de zahar - fara seminceri", 720),
    ("P1", "331", "Rapita", 195),
    ("P1", "332", "Floarea soarelui ", 173),
    ("P1", "333", "Soia", 244),
    ("P1", "364", "In pentru ulei ", 428),
    ("P1", "334", "Altele (ricin, mac, mustar,  s.a)", 64),
    ("P1", "133", "Hamei (fara seminceri)", 1379),
    ("P1", "134", "Tutun ", 485),
    ("P1", "345", "Pl.medicinale, condimentare, aromatice", 64),
    ("P1", "373", "In pentru fibra", 125),
    ("P1", "374", "Canepa", 187),
    ("P1", "348", "Alte culturi industriale(inclusiv in,canepa pt fibra)", 301),
    ("P1", "136", "Legume proaspete, pepeni, capsuni in camp", 1690),
    ("P2", "137", "Legume proaspete, pepeni,capsuni in gradina", 1353),
    ("P2", "138", "Legume proaspete, pepeni,capsuni in sistem protejat", 25113),
    ("P2", "139", "Ciuperci ( 100 m2 )", 11384),
    ("P2", "140", "Flori, plante ornamentale cult. in aer liber", 5298),
    ("P2", "141", "Flori,  plante ornamentale cult. in sist. protejat", 16900),
    ("P1", "142", "Seminte de iarba (graminee si legumin.furaj)", 288),
    ("P1", "143", "Alte seminte (pt hortic,cult arabile fara cereale,cartofi)", 288),
    ("P1", "144", "Culturi furajere radacinoase (sf. furajera, morcovi furajeri)", 332),
    ("P1", "326", "Porumb furajer pentru siloz", 189),
    ("P1", "327", "Alte cereale pentru siloz", 149),
    ("P1", "328", "Alte plante furajere", 189),
    ("P1", "147", "Terenuri productive si necultivate - inclusiv supr. impadurite", 75),
    ("P1", "148", "Alte culturi arabile neincluse ", 149),
    ("P4", "150", "Pajisti si pasuni permanente ", 80),
    ("P4", "151", "Pasuni sarace, de obicei nefertilizate si necultivate", 14),
    ("P3", "349", "Livezi de mar, par", 836),
    ("P3", "350", "Livezi de prun, piersic, cais, cires", 836),
    ("P3", "351", "Livezi de nuc, alun, migdal, castan", 269),
    ("P3", "352", "Livezi de coacaz, smochin, zmeur", 269),
    ("P3", "285", "Struguri pentru masa", 927),
    ("P3", "286", "Struguri pentru vin de calitate", 672),
    ("P3", "287", "Struguri pentru vin de masa", 604),
    ("P2", "157", "Pepiniere fara silvicultura", 1657),
    ("P3", "158", "Alte culturi permanente(rachita, salcie)", 965),
    ("P4", "22", "Cabaline ", 57),
    ("P4", "23", "Vitei pt ingrasat", 138),
    ("P4", "24", "Vitei sub un an", 138),
    ("P4", "25", "Taurasi de la 1 la 2 ani", 72),
    ("P4", "26", "Vitele de la 1 la 2 ani", 59),
    ("P4", "27", "Taurasi de 2 ani si mai mult", 194),
    ("P4", "28", "Juninci de reproductie", 87),
    ("P4", "29", "Vitele  pt \u00eengrasat ", 98),
    ("P4", "30", "Vaci de lapte ", 391),
    ("P4", "31", "Vaci de lapte la reforma ", 98),
    ("P4", "32", "Alte vaci ", 98),
    ("", "33", "Stupi", 28),
    ("P5", "34", "Iepuri, femele pt. prasila ", 25),
    ("P4", "38", "Caprine, femele pt. prasila ", 57),
    ("P4", "39", "Alte caprine", 3),
    ("P4", "40", "Oi mame", 17),
    ("P4", "41", "Alte ovine", 6),
    ("P5", "43", "Purcei ", 24),
    ("P5", "44", "Scroafe pt reproductie", 17),
    ("P5", "45", "Porci pt \u00eengrasat", 115),
    ("P5", "46", "Alte porcine", 115),
    ("P5", "47", "Pui de carne", 9),
    ("P5", "48", "Gaini ouatoare ", 5),
    ("P5", "49", "Alte pasari", 11),
]


def main(path=OUT):
    assert len(ROWS) == 75
    wb = Workbook()
    ws = wb.active
    ws.title = "UDE"
    bold = Font(bold=True)
    heads = {"A1": "Grupa", "B1": "Cod", "C1": "Denumire", "D1": "SUPRAFATA sau NUMAR ANIMALE",
             "G1": "Coeficient (euro)", "H1": "Venit (euro)"}
    for cell, text in heads.items():
        ws[cell] = text
        ws[cell].font = bold
        ws[cell].alignment = Alignment(wrap_text=True, vertical="center")
    for i, (group, code, caption, coefficient) in enumerate(ROWS, start=2):
        if group:
            ws.cell(row=i, column=1, value=group)
        ws.cell(row=i, column=2, value=code)
        ws.cell(row=i, column=3, value=caption)
        ws.cell(row=i, column=7, value=coefficient)
        ws.cell(row=i, column=8, value="=D%d*G%d" % (i, i))
    ws["E7"] = "VENITUL NET (EURO)"
    ws["E7"].font = bold
    ws["F7"] = "=SUM(H2:H76)"
    ws["F7"].font = bold
    # C holds the longest caption whole beside the quantity filled into D.
    for col, width in zip("ABCDEFGH", (7, 7, 57, 16, 24, 14, 12, 12)):
        ws.column_dimensions[col].width = width
    # The household's lines (E15 to E18) keep within E and F: a long holder's name wraps.
    for row, lines in ((15, 1), (16, 1), (17, 1), (18, 3)):
        ws.merge_cells(start_row=row, start_column=5, end_row=row, end_column=6)
        ws.cell(row=row, column=5).alignment = Alignment(wrap_text=True)   # bottom, as its row's other cells
        ws.row_dimensions[row].height = 13 * lines
    ws.print_title_rows = "1:1"   # the captions; the net income below them is a row of the table
    save_fixed(wb, path)


if __name__ == "__main__":
    main(*sys.argv[1:])
