#!/usr/bin/python3
"""Writes resources/MList.xlsx and resources/MRep.xlsx, the templates of the lists by conditions
and of the position index.

MList (sheet "Tabel"): title in G2, captions in row 6 (A to O), the detail row 7 (A to P) with
#DBF in P. Column O is the pattern of one condition column: its caption [TITLU1] and its value
#VAL1; the list copies it once per further condition.
MRep (sheet "Repertoar"): title in D3, captions in row 5 (A to H), the detail row 6 with #DBF in I.
Run with Debian's python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_condition_list_templates.py
The output is the same on every run.
"""
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Font

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_list_templates import table, wrapped  # noqa: E402
from make_opis_template import save_fixed  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "resources")

def condition_list(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Tabel"
    ws["G2"] = "TABEL NOMINAL"
    ws["G2"].font = Font(bold=True, size=14)
    table(ws, 6,
          ["Nr. crt.", "Localitatea", "TIP", "Volum", "Pozitia", "ROL", "Denumire gospodarie", "CNP",
           "Strada", "Nr.", "Bloc", "Scara", "Etaj", "Ap.", "[TITLU1]"],
          ["%NRCRT", "#LOCALIT", "#TIPRA", "#VOLUM", "#POZ", "#ROL", "#NUME", "#CNP", "#STRADA", "#NR",
           "#BLOC", "#SCARA", "#ETAJ", "#APART", "#VAL1"],
          (7, 20, 5, 7, 7, 9, 34, 15, 22, 6, 6, 6, 6, 6, 18, 6))
    ws.row_dimensions[6].height = 45
    ws["O7"].number_format = "0.0000"
    # Locality, name and street wrap rather than run into the next column and be cut there.
    wrapped(ws, 7, (2, 7, 9))
    # Pages across repeat the columns that identify the household (number to CNP); the list
    # breaks them after the address when it holds more than one condition.
    ws.print_title_cols = "A:H"
    save_fixed(wb, path)


def position_index(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Repertoar"
    ws["D3"] = "REPERTOAR POZITII"
    ws["D3"].font = Font(bold=True, size=14)
    table(ws, 5, ["Nr. crt.", "TIP", "Localitatea", "Denumire gospodarie", "CNP/CUI", "Volum", "Pozitie",
                  "Pag."],
          ["%NRCRT", "#TIPRA", "#LOCALIT", "#NUME", "#CNP", "#VOLUM", "#POZ", "#PAG"],
          (7, 5, 22, 40, 15, 7, 7, 7, 6))
    wrapped(ws, 6, (3, 4))
    save_fixed(wb, path)


def main(folder=RESOURCES):
    condition_list(os.path.join(folder, "MList.xlsx"))
    position_index(os.path.join(folder, "MRep.xlsx"))


if __name__ == "__main__":
    main(*sys.argv[1:])
