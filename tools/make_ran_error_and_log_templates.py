#!/usr/bin/python3
"""Writes two report templates into resources/:
    RanError.xlsx    RANERROR    the national register's refusals by household place and chapter
    LogFinante.xlsx  LOGFINANTE  sheet "Situatie": the action-log entries the finance department needs

The detail row is marked "#DBF" (repeated once per record); "%NRCRT" is the running number.
Run with Debian's python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_ran_error_and_log_templates.py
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

# (head, detail marker, number format, width)
RANERROR = [
    ("Nr. crt.", "%NRCRT", "0", 7),
    ("Fisier", "#IDID", "0", 10),
    ("Localitatea", "#LOCALIT", None, 20),
    ("Tip", "#TIPRA", "0", 5),
    ("Vol.", "#VOLUM", "0", 6),
    ("Poz.", "#POZ", "0", 6),
    ("Cap.", "#CAP", None, 9),
    ("Problema", "#EROARE", None, 90),
]
LOGFINANTE = [
    ("Nr. crt.", "%NRCRT", "0", 8),
    ("Data", "#DATAL", "dd.mm.yyyy", 12),
    ("Ora", "#ORA", None, 10),
    ("Actiunea", "#ACTIUNE", None, 80),
    ("Operator", "#UTILIZATOR", None, 24),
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
        ws.column_dimensions[cell.column_letter].width = width
    ws.cell(row=detail, column=len(columns) + 1, value="#DBF")


def ran_error(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "RANERROR"
    ws["A1"] = "Probleme de raportare R.A.N."
    ws["A1"].font = Font(bold=True, size=12)
    ws["A1"].alignment = Alignment(horizontal="center")
    ws.merge_cells("A1:H1")
    table(ws, RANERROR, 3)
    ws["H4"].alignment = Alignment(wrap_text=True, vertical="top")
    save_fixed(wb, path)


def log_finance(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Situatie"
    table(ws, LOGFINANTE, 1)
    save_fixed(wb, path)


def main(folder=RESOURCES):
    ran_error(os.path.join(folder, "RanError.xlsx"))
    log_finance(os.path.join(folder, "LogFinante.xlsx"))


if __name__ == "__main__":
    main(*sys.argv[1:])
