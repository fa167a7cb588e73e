#!/usr/bin/python3
"""Checks how workbooks print, from the workbook (openpyxl) and LibreOffice's PDF of it (pdftotext).

check_print.py <workbook.xlsx> <workbook.pdf> [<workbook.xlsx> <workbook.pdf> ...]
For every visible sheet: set to print its columns on one page width (fit to width, any number
of pages down); the PDF holds no "###" (a number or date wider than its column) and no more
pages than the sheets' rows can fill going down; no caption is cut: a text of the title block
(the rows above the column heads' end) or of column A needs no more width than its cell, the
merged range or the empty cells to its right give it, unless it wraps; so does a bold caption
(a total's) anywhere.
Exits 1 naming every fault."""
import math
import os
import subprocess
import sys

from openpyxl import load_workbook
from openpyxl.utils import get_column_letter, range_boundaries

# The width a text needs and where the title block ends, as the template scripts reckon them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from make_opis_template import header_end as title_rows, text_width as needed  # noqa: E402

DEFAULT_WIDTH = 8.43
ROWS_PER_PAGE = 30


def width(ws, col):
    letter = get_column_letter(col)
    dim = ws.column_dimensions.get(letter)
    if dim is not None and dim.width:
        return dim.width
    # A group of columns sharing one definition is stored under its first letter.
    for d in ws.column_dimensions.values():
        if d.min and d.max and d.min <= col <= d.max and d.width:
            return d.width
    return DEFAULT_WIDTH


def cut_captions(ws):
    faults = []
    merged = {}
    for rng in ws.merged_cells.ranges:
        c1, r1, c2, _ = range_boundaries(str(rng))
        merged[(r1, c1)] = c2
    last = title_rows(ws)
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
        for cell in row:
            if not isinstance(cell.value, str) or cell.value.startswith("=") or not cell.value.strip():
                continue
            if cell.row > last and cell.column != 1 and not (cell.font is not None and cell.font.b):
                continue
            if cell.alignment is not None and cell.alignment.wrap_text:
                continue
            end = merged.get((cell.row, cell.column), cell.column)
            room = sum(width(ws, c) for c in range(cell.column, end + 1))
            if (cell.row, cell.column) not in merged and (cell.alignment is None or cell.alignment.horizontal in (None, "left", "general")):
                c = end + 1
                while c <= ws.max_column + 20 and ws.cell(row=cell.row, column=c).value in (None, ""):
                    room += width(ws, c)
                    c += 1
                    if c > ws.max_column:
                        room = float("inf")
                        break
            if needed(cell) > room:
                faults.append("%s!%s %r needs %.0f, has %.0f" % (ws.title, cell.coordinate, cell.value, needed(cell), room))
    return faults


def main(args):
    faults = []
    for book, pdf in zip(args[0::2], args[1::2]):
        wb = load_workbook(book)
        pages_allowed = 0
        for ws in wb.worksheets:
            if ws.sheet_state != "visible":
                continue
            pages_allowed += max(1, math.ceil(ws.max_row / ROWS_PER_PAGE))
            fit = ws.sheet_properties.pageSetUpPr
            if fit is None or not fit.fitToPage or ws.page_setup.fitToWidth != 1 or ws.page_setup.fitToHeight != 0:
                faults.append("%s: sheet %s does not print on one page width" % (book, ws.title))
            faults += ["%s: %s" % (book, f) for f in cut_captions(ws)]
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, check=True).stdout.decode("utf-8", "replace")
        if "###" in text:
            line = next(l for l in text.splitlines() if "###" in l)
            faults.append("%s: prints ### (%s)" % (pdf, line.strip()[:80]))
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, check=True).stdout.decode()
        pages = int(next(l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")))
        if pages > pages_allowed:
            faults.append("%s: %d pages, the rows fill at most %d" % (pdf, pages, pages_allowed))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
