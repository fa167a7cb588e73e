#!/usr/bin/python3
"""Writes resources/TipGosp.xlsx, resources/C1.xlsx, resources/EviPop.xlsx and the templates of
the household lists (BordMembri, NrMem, ListaPers) and of the street index (NomStradal,
NomStradal2, NomStradal3), of the census lists (L1-L4, LN) and of the accounting reports (CCT,
CCC, CCTC): the main window's household-type list, census list C1, the population list and the
lists under "Liste Persoane", "Nomenclator stradal", "Recensamant general agricol 2020" and
"Raport Contabilitate / Curte Conturi".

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
from openpyxl.utils import get_column_letter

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
        ws.column_dimensions[get_column_letter(i + 1)].width = w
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
    ws["E8"].number_format = "dd.mm.yyyy"
    save_fixed(wb, path)


def titled(sheet, title):
    wb = Workbook()
    ws = wb.active
    ws.title = sheet
    ws["A2"] = title
    ws["A2"].font = Font(bold=True, size=14)
    return wb, ws


def household_composition(path):
    wb, ws = titled("Componenta", "Centralizator cu componenta gospodariilor")
    table(ws, 4, ["ROL", "Denumire gospodarie", "C.N.P.", "Componenta gospodariei", "Grad de rudenie"],
          ["#ROL", "#NUME1", "#CNP1", "#NUME", "#GRAD"], (10, 36, 15, 36, 18, 6))
    save_fixed(wb, path)


def family_size(path):
    wb, ws = titled("Centr.Nr.Membri", "CENTRALIZATOR NUMAR MEMBRI PE FAMILIE")
    ws["A3"] = "#anulx"
    table(ws, 5, ["Nr. crt.", "Localitatea", "Numar membri", "Numar familii"],
          ["%NRCRT", "#LOCALIT", "#NRM", "#NRFAM"], (8, 30, 14, 14, 6))
    save_fixed(wb, path)


def persons_by_age(path):
    wb, ws = titled("Lista_Nr", "LISTA NUMARULUI DE PERSOANE PE GOSPODARIE")
    ws["A3"] = "#nascute"
    table(ws, 5, ["Nr. crt.", "Localitatea", "Volum", "Pozitia", "ROL", "Denumire gospodarie", "Nr. persoane"],
          ["%NRCRT", "#LOCALIT", "#VOLUM", "#POZ", "#ROL", "#NUME1", "#NRP"], (8, 24, 8, 8, 10, 36, 12, 6))
    save_fixed(wb, path)


def street_header(ws):
    ws["A1"] = "U.A.T."
    ws["B1"] = "#Localitatea"
    ws["B1"].font = BOLD


def streets_by_household(path):
    wb, ws = titled("NomStradal", "Nomenclator stradal")
    street_header(ws)
    table(ws, 4, ["Nr. crt.", "Localitatea", "Denumire gospodarie", "Denumire strada", "Numar", "TIP"],
          ["%NRCRT", "#Localit", "#NUME", "#STRADA", "#NR", "#TIPRA"], (8, 24, 36, 28, 10, 6, 6))
    save_fixed(wb, path)


def streets(path):
    wb, ws = titled("NomStradal", "Nomenclator stradal")
    street_header(ws)
    table(ws, 4, ["Nr. crt.", "Localitatea", "Denumire strada", "Nr."],
          ["%NRCRT", "#Localit", "#STRADA", "#NRLOC"], (8, 24, 30, 10, 6))
    # The caption's second line sits in the detail row's place; the detail row moves one down.
    ws.move_range("A5:E5", rows=1)
    ws["D5"] = "locuinte"
    ws["D5"].font = BOLD
    ws["D5"].alignment = Alignment(horizontal="center")
    ws["C7"] = "TOTAL LOCUINTE"
    ws["C7"].font = BOLD
    # The detail row is copied above itself, so the sum runs from the captions to the row above.
    ws["D7"] = "=SUM(D5:D6)"
    ws["D7"].font = BOLD
    save_fixed(wb, path)


def streets_odd_even(path):
    wb, ws = titled("NomStrNr", "Lista localitatilor componente strazilor cu numarul cladirilor")
    ws["A1"] = "[UAT]"
    ws["A1"].font = BOLD
    table(ws, 5, ["Nr. crt.", "Localitatea", "Strada", "Cu sot", "", "Fara sot", ""],
          ["%NRCRT", "#LOCALIT", "#STRADA", "#PMIN", "#PMAX", "#IMIN", "#IMAX"], (8, 24, 30, 10, 10, 10, 10, 6))
    ws.move_range("A6:H6", rows=1)
    for col, text in zip("DEFG", ("de la Nr.", "la Nr.", "de la Nr.", "la Nr.")):
        c = ws["%s6" % col]
        c.value = text
        c.font = BOLD
        c.border = BOX
        c.alignment = Alignment(horizontal="center")
    ws.merge_cells("D5:E5")
    ws.merge_cells("F5:G5")
    ws.print_title_rows = "5:6"
    save_fixed(wb, path)


CENSUS_FORMS = {
    1: "exploatatiilor agricole fara personalitate juridica cu domiciliul in localitate",
    2: "exploatatiilor agricole fara personalitate juridica cu domiciliul in alta localitate",
    3: "unitatilor cu personalitate juridica cu sediul in localitate",
    4: "unitatilor cu personalitate juridica cu sediul in alta localitate",
}


def census_header(ws, form):
    ws["A1"] = "ROMÂNIA"
    ws["A2"] = "RECENSĂMÂNTUL GENERAL AGRICOL 2020"
    ws["H1"] = form
    for c in ("A1", "A2", "H1"):
        ws[c].font = BOLD
    for row, (caption, marker) in enumerate((("Judetul", "[JUDET]"), ("Comuna", "[COMUNA]"),
                                             ("Localitatea", "[SAT]"), ("Data completarii", "[DATA]")), start=3):
        ws.cell(row=row, column=1, value=caption)
        ws.cell(row=row, column=3, value=marker).font = BOLD
    ws["A8"] = "LISTA"
    ws["A8"].font = Font(bold=True, size=14)


def census_list(path, n):
    wb = Workbook()
    ws = wb.active
    ws.title = "L%d" % n
    census_header(ws, "Formular L%d" % n)
    ws["A9"] = CENSUS_FORMS[n]
    titles = ["Nr. crt.", "Numele si prenumele / denumirea"]
    markers = ["%NRCRT", "#NUME"]
    if n in (2, 4):
        titles += ["Judetul", "Localitatea"]
        markers += ["#JUD", "#LOC"]
    titles += ["Strada", "Numarul", "ID APIA", "SAU ha", "SAU ari", "Animale"]
    markers += ["#STRADA", "#NR", "#NUI1", "#SHA", "#SARI", "#CUANIM"]
    table(ws, 11, titles, markers, [8, 36] + [16] * (len(titles) - 2) + [6])
    # Names, county, locality and street names ("MUNICIPIUL BUCURESTI") wrap rather than be cut.
    wrapped(ws, 12, range(2, len(titles) - 4))
    save_fixed(wb, path)


def census_ln(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "LN"
    census_header(ws, "Formularul N")
    ws["A9"] = "exploatatiilor care detin teren agricol pe care nu il utilizeaza si nu il dau in folosinta"
    for i, t in enumerate(["Nr. crt.", "Numele si prenumele / denumirea", "Strada", "Numarul", "Suprafata"], start=1):
        ws.cell(row=11, column=i, value=t).font = BOLD
    save_fixed(wb, path)


LAND_PAIRS = (1, 2, 3, 5, 8, 9, 11, 12, 13, 14, 16, 15)
LAND_CAPTIONS = ("Teren arabil", "Pasuni", "Fanete", "Vii pe rod", "Livezi pe rod", "Gradini familiale (ha)",
                 "Paduri si vegetatie", "din care paduri", "Drumuri si cai", "Teren constructii", "Teren cu ape",
                 "Neproductiiv")
IDENTITY = ["#VOLUM", "#POZ", "#TIPRA", "#ROL", "#NUMEP", "#CNP", "#LOCALIT", "#ADRESA"]
IDENTITY_TITLES = ["Volum", "Pozitia", "Tip", "Rol", "Nume", "CNP / CUI", "Localitatea", "Adresa"]
# Names, codes and addresses print whole; the land and building columns stay narrow.
IDENTITY_WIDTHS = [7, 7, 5, 9, 30, 14, 16, 30]


def wrapped(ws, row, columns):
    """Names and addresses of the detail row wrap between words: cut by the next column they
    would lose their ends."""
    for col in columns:
        ws.cell(row=row, column=col).alignment = Alignment(wrap_text=True, vertical="top")


def accounts_land(path):
    wb, ws = titled("Raport", "TERENURI AFLATE IN PROPRIETATE PE RAZA LOCALITATII")
    ws["A3"] = "[Loc]"
    titles = IDENTITY_TITLES + ["Domiciliul"]
    markers = IDENTITY + ["#DOMICILIUL"]
    for i, caption in zip(LAND_PAIRS, LAND_CAPTIONS):
        titles += [caption + " Intrav.", caption + " Extrav."]
        markers += ["#INTRA%d" % i, "#EXTRA%d" % i]
    # The totals of a large commune run to 100,000 ha with four decimals.
    table(ws, 5, titles, markers, IDENTITY_WIDTHS + [30] + [13] * (len(titles) - 9) + [6])
    wrapped(ws, 6, (5, 7, 8, 9))
    # Pages across repeat what identifies the household: volume, position, type, roll, name.
    ws.print_title_cols = "A:E"
    # The detail row is copied above itself, so each sum runs from the captions to the row above.
    ws.cell(row=7, column=5, value="TOTAL").font = BOLD
    for col in range(10, len(titles) + 1):
        letter = get_column_letter(col)
        ws.cell(row=7, column=col, value="=SUM(%s5:%s6)" % (letter, letter)).font = BOLD
    save_fixed(wb, path)


def accounts_buildings(path):
    wb, ws = titled("Raport Cladiri", "CONSTRUCTII PE RAZA LOCALITATII")
    ws["A3"] = "[Loc]"
    titles = IDENTITY_TITLES + ["Zona", "Tip", "Cladiri Suprafata (mp)", "Cladiri Anul (constr.)",
                                "Cladiri-Anexe Suprafata (mp)", "Cladiri-Anexe Anul (constr.)"]
    markers = IDENTITY + ["#ZONA", "#TIP", "#SUPRAFC", "#ANULTC", "#SUPRAFA", "#ANULTA"]
    table(ws, 5, titles, markers, IDENTITY_WIDTHS + [8] * (len(titles) - 8) + [6])
    wrapped(ws, 6, (5, 7, 8))
    ws.print_title_cols = "A:E"
    save_fixed(wb, path)


def accounts_cumulated(path):
    wb, ws = titled("Contabilitate", "REGISTRUL MATRICOL")
    ws["A1"] = "[ANUL]"
    ws["A3"] = "[Loc]"
    titles = ["Rol", "Nume", "CNP / CUI", "Localitatea", "Adresa", "Domiciliul"]
    markers = ["#ROL", "#NUMEP", "#CNP", "#LOCALIT", "#ADRESA", "#DOMICILIUL"]
    for group in ("LOCUINTE", "CLADIRI-ANEXE"):
        for material in ("Beton, caramida", "Lemn, chirpici"):
            titles += ["%s %s mp" % (group, material), "%s %s Anul" % (group, material)]
    markers += ["#LOCBSUP", "#LOCBAN", "#LOCLSUP", "#LOCLAN", "#ANXBSUP", "#ANXBAN", "#ANXLSUP", "#ANXLAN"]
    intra = (("Curti-cladiri (mp)", 14), ("Gradini familiale", 9), ("Arabil", 1), ("Vii", 5), ("Livezi", 8),
             ("Pasuni-fanete", 2), ("Ape si balti", 16))
    extra = (("Constructii", 14), ("Arabil", 1), ("Vii", 5), ("Livezi", 8), ("Paduri", 12), ("Pasuni-fanete", 2),
             ("Ape si balti", 16), ("Nepro- ductiv", 15))
    titles += ["TEREN INTRAVILAN " + t for t, _ in intra] + ["TEREN EXTRAVILAN " + t for t, _ in extra]
    markers += ["#INTRA%d" % i for _, i in intra] + ["#EXTRA%d" % i for _, i in extra]
    # The total in hectares: the intravilan constructions are in square metres, and the arable
    # column already holds the family gardens (its pair is rows 1 + 9), so the gardens' own column
    # is left out of the sum.
    built = get_column_letter(len(markers) - len(extra) - len(intra) + 1)
    first = get_column_letter(len(markers) - len(extra) - len(intra) + 3)
    last = get_column_letter(len(markers))
    titles.append("Total teren int.+extr.")
    markers.append("=%s6/10000+SUM(%s6:%s6)" % (built, first, last))
    table(ws, 5, titles, markers, [9, 30, 14, 16, 30, 30] + [8] * (len(titles) - 6) + [6])
    wrapped(ws, 6, (2, 4, 5, 6))
    save_fixed(wb, path)


def main(folder=RESOURCES):
    household_types(os.path.join(folder, "TipGosp.xlsx"))
    population(os.path.join(folder, "EviPop.xlsx"))
    census_c1(os.path.join(folder, "C1.xlsx"))
    household_composition(os.path.join(folder, "BordMembri.xlsx"))
    family_size(os.path.join(folder, "NrMem.xlsx"))
    persons_by_age(os.path.join(folder, "ListaPers.xlsx"))
    streets_by_household(os.path.join(folder, "NomStradal.xlsx"))
    streets(os.path.join(folder, "NomStradal2.xlsx"))
    streets_odd_even(os.path.join(folder, "NomStradal3.xlsx"))
    for n in range(1, 5):
        census_list(os.path.join(folder, "L%d.xlsx" % n), n)
    census_ln(os.path.join(folder, "LN.xlsx"))
    accounts_land(os.path.join(folder, "CCT.xlsx"))
    accounts_buildings(os.path.join(folder, "CCC.xlsx"))
    accounts_cumulated(os.path.join(folder, "CCTC.xlsx"))


if __name__ == "__main__":
    main(*sys.argv[1:])
