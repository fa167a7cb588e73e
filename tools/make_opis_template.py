#!/usr/bin/python3
"""Writes resources/ModelOpis.xlsx, the volume index template of the household list.

Header markers #LOCALIT, #TIP, #VOLUM; the detail row is marked #DBF and carries
#POZ, #PAG, #NUMEAF, #ROL, #ADRESAAF. Run with Debian's python3 (python3-openpyxl):
    /usr/bin/python3 tools/make_opis_template.py
The output is the same on every run (fixed document dates).
"""
import datetime
import io
import math
import os
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side
from openpyxl.utils import get_column_letter
from openpyxl.worksheet.page import PageMargins
from openpyxl.worksheet.properties import PageSetupProperties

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


# Printable width of an A4 sheet with 1 cm margins, in the width units of columns (about one
# character of the default font each).
PORTRAIT_WIDTH = 100
DEFAULT_COLUMN_WIDTH = 8.43
DATE_WIDTH = 11


def sheet_width(ws):
    """The used columns' widths added up."""
    return sum((ws.column_dimensions[get_column_letter(c)].width or DEFAULT_COLUMN_WIDTH)
               if get_column_letter(c) in ws.column_dimensions else DEFAULT_COLUMN_WIDTH
               for c in range(1, ws.max_column + 1))


def detail_row(ws):
    """The row of the "#DBF" marker, 0 when the sheet has none."""
    for row in ws.iter_rows():
        for cell in row:
            if isinstance(cell.value, str) and cell.value.strip().upper() == "#DBF":
                return cell.row
    return 0


def text_width(cell):
    """About the width a text cell needs, in column width units."""
    size = (cell.font.sz or 11) if cell.font else 11
    factor = size / 11.0 * (1.1 if cell.font is not None and cell.font.b else 1.0)
    return len(str(cell.value)) * factor + 1


def header_end(ws):
    """The last row of the title block: the print titles' end, else row 5."""
    if ws.print_title_rows:
        return int(str(ws.print_title_rows).split(":")[-1].lstrip("$"))
    return 5


def fit_captions(ws):
    """Widens the columns whose captions would be cut by a filled neighbour: the title block's
    texts, bold captions anywhere (a total's) and the row captions of column A (past 70 units
    these wrap instead)."""
    merged = set()
    for rng in ws.merged_cells.ranges:
        for row in ws.iter_rows(min_row=rng.min_row, max_row=rng.max_row, min_col=rng.min_col, max_col=rng.max_col):
            merged.update(c.coordinate for c in row)
    last = header_end(ws)
    for row in ws.iter_rows():
        for cell in row:
            letter = get_column_letter(cell.column)
            if "yy" in str(cell.number_format).lower() and (ws.column_dimensions[letter].width or 0) < DATE_WIDTH:
                ws.column_dimensions[letter].width = DATE_WIDTH   # a date wider than its column prints "###"
            if not isinstance(cell.value, str) or cell.value.startswith("=") or cell.coordinate in merged:
                continue
            if cell.alignment is not None and cell.alignment.wrap_text:
                continue
            letter = get_column_letter(cell.column)
            have = ws.column_dimensions[letter].width if letter in ws.column_dimensions and \
                ws.column_dimensions[letter].width else DEFAULT_COLUMN_WIDTH
            need = text_width(cell)
            if need <= have:
                continue
            if ws.cell(row=cell.row, column=cell.column + 1).value in (None, ""):
                continue   # it runs on over the empty cell
            if cell.column == 1 and need > 70:
                ws.column_dimensions[letter].width = max(have, 70)
                cell.alignment = cell.alignment.copy(wrap_text=True, vertical="top")
            elif cell.column == 1 or cell.row <= last or (cell.font is not None and cell.font.b):
                ws.column_dimensions[letter].width = math.ceil(need)


def wrapped_heights(ws, below):
    """Rows above `below` (0: every row) tall enough for the lines of their wrapped texts; a
    spreadsheet program keeps a row's height as stored."""
    for row in ws.iter_rows(max_row=(below - 1) if below else ws.max_row):
        lines = 1
        size = 11
        for cell in row:
            if not isinstance(cell.value, str) or cell.alignment is None or not cell.alignment.wrap_text:
                continue
            letter = get_column_letter(cell.column)
            have = ws.column_dimensions[letter].width if letter in ws.column_dimensions and \
                ws.column_dimensions[letter].width else DEFAULT_COLUMN_WIDTH
            lines = max(lines, math.ceil(text_width(cell) * 1.15 / have))
            size = max(size, (cell.font.sz or 11) if cell.font else 11)
        if lines > 1:
            r = row[0].row
            height = math.ceil(lines * 15 * size / 11.0)
            if (ws.row_dimensions[r].height or 0) < height:
                ws.row_dimensions[r].height = height


def page_setup(wb):
    """Every sheet prints its columns on one A4 page width: landscape when they are wider than a
    portrait page, scaled to the width, as many pages down as it takes; the rows above a detail
    row (its title and column heads) repeat on every page. A sheet that sets its own keeps it."""
    for ws in wb.worksheets:
        if ws.sheet_state != "visible":
            continue
        row = detail_row(ws)
        if not ws.print_title_rows and row > 1:
            ws.print_title_rows = "1:%d" % (row - 1)
        fit_captions(ws)
        wrapped_heights(ws, row)
        setup = ws.page_setup
        setup.paperSize = ws.PAPERSIZE_A4
        if setup.orientation is None:
            setup.orientation = "landscape" if sheet_width(ws) > PORTRAIT_WIDTH else "portrait"
        ws.sheet_properties.pageSetUpPr = PageSetupProperties(fitToPage=True)
        setup.fitToWidth = 1
        setup.fitToHeight = 0
        ws.page_margins = PageMargins(left=0.4, right=0.4, top=0.5, bottom=0.5, header=0.2, footer=0.2)


def save_fixed(wb, path):
    """Saves the workbook so that the file is byte for byte the same on every run."""
    page_setup(wb)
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
