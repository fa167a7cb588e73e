#!/usr/bin/python3
"""Checks how workbooks print, from the workbook (openpyxl) and LibreOffice's PDF of it.

check_print.py <workbook.xlsx> <workbook.pdf> [<workbook.xlsx> <workbook.pdf> ...]
The PDF itself: no type under 7 pt (the sizes its text is set in); no fallback face (pdffonts);
no "###" (a number or date wider than its column); every page carries a text of its sheet's
title rows (the print titles, within the title columns when the sheet repeats some); every value
written (a text or a number as its format shows it) is found whole on the pages, a wrapped text
word by word; no more pages than the rows and the pages across can fill. The workbook: every
number keeps a margin from its border (a padded format or an indent); every font names a face;
every printed sheet repeats title rows; no text is cut: a text needs no more width than its
cell, the merged range or the empty cells to its right give it, unless it wraps.
What a measure of single pages does not see: no page holds only a sheet's title rows while its
rows follow on the next; a page that prints columns of a block (the captions under a caption
merged over several columns, such as a year's) carries a label of its sheet's blocks; no page
across carries one data column where the page beside it carries many; the cells of a row that a
wrapped text makes taller stand alike (one vertical alignment); every number of the workbook is
found whole as often as it is written (a number broken over two lines or glued to the next
cell's text is missing once), counted among the words of the layout text; every chart draws
marks (its pages rendered have coloured pixels) when its rows hold a number; one decimal
separator in the document; no print title row holds a row of the table (a formula); no page
prints a template marker (a word of capitals after % or #; PRINT_CHECK_TEMPLATES=1 for the
unfilled templates, which print theirs).
Exits 1 naming every fault."""
import collections
import decimal
import math
import os
import re
import subprocess
import sys
import zlib

from openpyxl import load_workbook
from openpyxl.utils import get_column_letter, range_boundaries

# The width a text needs and the printable widths, as the template scripts reckon them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from make_opis_template import (LANDSCAPE_PX, NOT_NUMBERS, PORTRAIT_PX, column_px,  # noqa: E402
                                printed_columns, text_width as needed)

DEFAULT_WIDTH = 8.43
ROWS_PER_PAGE = 30
SMALLEST = 6.95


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


def hidden(ws, col):
    dim = ws.column_dimensions.get(get_column_letter(col))
    return dim is not None and dim.hidden


def wraps(cell):
    return cell.alignment is not None and bool(cell.alignment.wrap_text)


def shown(cell):
    """The text a cell prints, None when it cannot be told (a formula) or prints nothing."""
    v = cell.value
    if v is None or (isinstance(v, str) and (v.startswith("=") or not v.strip())):
        return None
    if isinstance(v, bool):
        return None
    if isinstance(v, (int, float)):
        # "_ " keeps a blank's width beside the number and prints nothing.
        fmt = re.sub(r"_.", "", str(cell.number_format or "General"))
        m = re.match(r"^[#,]*0(?:\.(0*)(#*))?", fmt)
        if m:
            # Halves round up from the shortest decimal of the number, as LibreOffice does
            # (0.235 prints 0.24, not "%.2f"'s 0.23).
            fixed, optional = len(m.group(1) or ""), len(m.group(2) or "")
            s = str(decimal.Decimal(repr(float(v))).quantize(decimal.Decimal(1).scaleb(-(fixed + optional)),
                                                              rounding=decimal.ROUND_HALF_UP))
            if optional:
                # "#" places print only digits that are not trailing zeros, and no lone point.
                whole, _, frac = s.partition(".")
                frac = frac[:fixed] + frac[fixed:].rstrip("0")
                s = whole + ("." + frac if frac else "")
            if fmt.count(";") >= 2 and float(s) == 0:
                return None   # the zero section prints nothing
            return s
        if fmt == "General":
            return ("%.10g" % v) if v != int(v) or abs(v) >= 1e10 else str(int(v))
        return None
    if hasattr(v, "strftime"):
        return None
    return " ".join(str(v).split())


def title_rows(ws):
    t = ws.print_title_rows
    if not t:
        return None
    a, b = str(t).split("!")[-1].replace("$", "").split(":")
    return int(a), int(b)


def title_columns(ws):
    t = ws.print_title_cols
    if not t:
        return None
    a, b = str(t).split("!")[-1].replace("$", "").split(":")
    return range_boundaries(a + "1")[0], range_boundaries(b + "1")[0]


def cut_texts(ws):
    faults = []
    max_col, max_row = ws.max_column, ws.max_row   # each reading scans every cell
    merged = {}
    for rng in ws.merged_cells.ranges:
        c1, r1, c2, _ = range_boundaries(str(rng))
        merged[(r1, c1)] = c2
    for row in ws.iter_rows(min_row=1, max_row=max_row):
        for cell in row:
            if not isinstance(cell.value, str) or cell.value.startswith("=") or not cell.value.strip():
                continue
            if wraps(cell) or hidden(ws, cell.column) or cell.value.lstrip()[:1] in ("#", "%"):
                continue
            end = merged.get((cell.row, cell.column), cell.column)
            room = sum(width(ws, c) for c in range(cell.column, end + 1))
            if (cell.row, cell.column) not in merged and (cell.alignment is None or cell.alignment.horizontal in (None, "left", "general")):
                c = end + 1
                # Past the print area's edge nothing prints; past the used columns all is blank.
                edge = printed_columns(ws)[-1] if ws.print_area else max_col + 20
                while c <= edge and ws.cell(row=cell.row, column=c).value in (None, ""):
                    room += width(ws, c)
                    c += 1
                    if c > max_col and not ws.print_area:
                        room = float("inf")
                        break
            if needed(cell) > room:
                faults.append("%s!%s %r needs %.0f, has %.0f" % (ws.title, cell.coordinate, cell.value, needed(cell), room))
    return faults


def font_sizes(pdf):
    """The type sizes the PDF sets its text in (LibreOffice writes them scaled, in "Tf")."""
    data = open(pdf, "rb").read()
    sizes = []
    for m in re.finditer(rb"stream\r?\n(.*?)endstream", data, re.S):
        try:
            body = zlib.decompress(m.group(1))
        except zlib.error:
            body = m.group(1)
        sizes += [float(s) for s in re.findall(rb"/F\d+\s+([0-9.]+)\s+Tf", body)]
    return sizes


def words(text):
    """A wrapped text's pieces: LibreOffice breaks lines at blanks and after "-", "/", "+", "."."""
    return [p for w in text.split() for p in re.split(r"(?<=[-/+.])", w) if p.strip("-/+.")]


def flat(text):
    return " ".join(text.split())


def sheet_titles(ws):
    rows = title_rows(ws)
    if rows is None:
        return []
    cols = title_columns(ws)
    texts = []
    for r in range(rows[0], rows[1] + 1):
        for c in range(1, ws.max_column + 1):
            if cols and not cols[0] <= c <= cols[1]:
                continue
            s = shown(ws.cell(row=r, column=c))
            if s and not hidden(ws, c):
                texts.append(s)
    return texts


def title_block_texts(ws):
    """Every text of the title rows, all columns."""
    rows = title_rows(ws)
    if rows is None:
        return []
    return [s for r in range(rows[0], rows[1] + 1) for c in range(1, ws.max_column + 1)
            for s in [shown(ws.cell(row=r, column=c))] if s and not hidden(ws, c)]


def blocks(ws):
    """The labels of the sheet's blocks of columns (captions of the title rows merged over several
    columns) and the captions under them (the block's own column captions)."""
    rows = title_rows(ws)
    if rows is None:
        return [], []
    labels, under = [], []
    spans = []
    cols = title_columns(ws)
    for rng in ws.merged_cells.ranges:
        c1, r1, c2, r2 = range_boundaries(str(rng))
        # A caption over the repeated columns too is the sheet's heading, not a block's label.
        if c2 > c1 and rows[0] <= r1 <= rows[1] and not (cols and c1 <= cols[1] and c2 >= cols[0]):
            s = shown(ws.cell(row=r1, column=c1))
            if s:
                labels.append(s)
                spans.append((c1, c2, r2))
    for c1, c2, r2 in spans:
        for r in range(r2 + 1, rows[1] + 1):
            for c in range(c1, c2 + 1):
                if cols and cols[0] <= c <= cols[1]:
                    continue
                s = shown(ws.cell(row=r, column=c))
                if s and s not in labels and not s.isdigit():
                    under.append(s)
    return labels, under


def fields(page):
    """How many columns a page prints: the fields (apart by 2+ blanks) of its fullest line."""
    return max((len(re.split(r"\s{2,}", l.strip())) for l in page.splitlines() if l.strip()), default=0)


def uneven_rows(ws):
    """Rows that a wrapped text makes taller whose cells stand at different heights."""
    faults = []
    merged = set()   # cells of a range but its first, and ranges over several rows
    for rng in ws.merged_cells.ranges:
        c1, r1, c2, r2 = range_boundaries(str(rng))
        merged.update((r, c) for r in range(r1, r2 + 1) for c in range(c1, c2 + 1)
                      if r2 > r1 or (r, c) != (r1, c1))
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
        filled = [c for c in row if c.value not in (None, "") and (c.row, c.column) not in merged
                  and not hidden(ws, c.column) and str(c.value).strip().upper() != "#DBF"]
        if not any(wraps(c) for c in filled):
            continue
        where = {(c.alignment.vertical if c.alignment is not None else None) or "bottom" for c in filled}
        if len(where) > 1:
            faults.append("%s!%d: its cells stand %s" % (ws.title, row[0].row, " and ".join(sorted(where))))
    return faults


def table_rows_in_titles(ws):
    """Print title rows that hold rows of the table (a sum, a product: a formula), which every
    page would print again as if they were headings."""
    rows = title_rows(ws)
    if rows is None:
        return []
    found = [r for r in range(rows[0], rows[1] + 1)
             if any(isinstance(c.value, str) and c.value.startswith("=") for c in ws[r])]
    if not found:
        return []
    return ["%s: the print titles (rows %d-%d) repeat rows of the table on every page, such as row %d"
            % (ws.title, rows[0], rows[1], found[0])]


MARKER = re.compile(r"(?<![\w%#])[%#][A-Z][A-Z0-9_]+\b")


def markers(pages):
    """Template markers left on the pages (a word of capitals after % or #)."""
    out = []
    for n, page in enumerate(pages, start=1):
        m = MARKER.search(page)
        if m:
            out.append("page %d prints the template marker %s" % (n, m.group(0)))
    return out


def numbers_written(ws, columns):
    """The numbers a sheet prints: numeric cells as their format shows them, and the words of
    texts made of digits only (a cadastral number, a street number)."""
    out = []
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
        for cell in row:
            if cell.column not in columns or hidden(ws, cell.column):
                continue
            v = cell.value
            if isinstance(v, (int, float)) and not isinstance(v, bool):
                s = shown(cell)
                if s:
                    out.append(s)
            elif isinstance(v, str) and not v.startswith("=") and v.lstrip()[:1] not in ("#", "%"):
                out += [w for w in v.split() if w.isdigit() and len(w) > 1]
    return out


DOT = re.compile(r"(?<![\w.,])\d+\.\d+(?![\w.,])")
COMMA = re.compile(r"(?<![\w.,])\d+,\d+(?![\w.,])")


def separators(text):
    """Faults: numbers written with a decimal point and others with a decimal comma."""
    dots, commas = DOT.findall(text), COMMA.findall(text)
    if dots and commas:
        return ["two decimal separators: %s and %s" % (dots[0], commas[0])]
    return []


def coloured_pixels(pdf, page):
    """Pixels of a colour (not grey) on the page rendered small: the marks a chart draws."""
    _, _, data = rendered(pdf, page, gray=False, dpi=30)
    n = 0
    for i in range(0, len(data) - 2, 3):
        r, g, b = data[i], data[i + 1], data[i + 2]
        if max(r, g, b) - min(r, g, b) > 60:
            n += 1
    return n


def rendered(pdf, page, gray=True, dpi=72):
    """The page as pixels: width, height, bytes (one per pixel in gray, else three)."""
    ppm = subprocess.run(["pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page)] + (["-gray"] if gray else [])
                         + [pdf], capture_output=True, check=True).stdout
    _, w, h, _, data = ppm.split(maxsplit=4)   # P5 or P6, width, height, maximum
    return int(w), int(h), data


def inked_words(pdf, page):
    """The words of the page that leave ink where the text says they stand: a text that a cell
    drawn over it hides (a merged caption under the repeated columns) is in the text, not inked."""
    html = subprocess.run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), pdf, "-"],
                          capture_output=True, check=True).stdout.decode("utf-8", "replace")
    w, h, data = rendered(pdf, page)
    out = set()
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', html):
        x0, y0, x1, y1 = (int(float(v)) for v in m.groups()[:4])
        if any(data[y * w + x] < 160 for y in range(max(0, y0), min(h, y1 + 1))
               for x in range(max(0, x0), min(w, x1 + 1))):
            out.add(m.group(5))
    return out


def chart_rows(ws):
    """The charts of a sheet with the rows their values come from."""
    out = []
    for chart in getattr(ws, "_charts", []):
        rows = set()
        for series in chart.series:
            ref = series.val.numRef.f if series.val is not None and series.val.numRef is not None else ""
            m = re.search(r"\$?[A-Z]+\$?(\d+):\$?[A-Z]+\$?(\d+)", ref or "")
            if m:
                rows.update(range(int(m.group(1)), int(m.group(2)) + 1))
        out.append(rows)
    return out


def check_book(book, pdf):
    faults = []
    wb = load_workbook(book)
    sheets = [ws for ws in wb.worksheets if ws.sheet_state == "visible"]
    pages_allowed = 0
    for ws in sheets:
        columns = printed_columns(ws)
        wide = sum(column_px(ws, c) for c in columns)
        room = LANDSCAPE_PX if ws.page_setup.orientation == "landscape" else PORTRAIT_PX
        scale = (ws.page_setup.scale or 100) / 100.0
        across = 1 if (ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage) \
            else math.ceil(wide * scale / room) + 1
        # A row taller than one line (its wrapped texts) takes the room of as many.
        lines = sum(max(1.0, (ws.row_dimensions[r].height or 15) / 15) if r in ws.row_dimensions else 1
                    for r in range(1, ws.max_row + 1))
        pages_allowed += max(1, math.ceil(lines / ROWS_PER_PAGE)) * across
        if title_rows(ws) is None and ws.max_row > ROWS_PER_PAGE:
            faults.append("%s: sheet %s repeats no title rows" % (book, ws.title))
        faults += ["%s: %s" % (book, f) for f in cut_texts(ws)]
        faults += ["%s: %s" % (book, f) for f in uneven_rows(ws)]
        faults += ["%s: %s" % (book, f) for f in table_rows_in_titles(ws)]
    for font in wb._fonts:
        if not font.name:
            faults.append("%s: a font names no face" % book)
            break

    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, check=True).stdout.decode("utf-8", "replace")
    pages = text.split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    if "###" in text:
        line = next(l for l in text.splitlines() if "###" in l)
        faults.append("%s: prints ### (%s)" % (pdf, line.strip()[:80]))
    if len(pages) > pages_allowed:
        faults.append("%s: %d pages, the rows fill at most %d" % (pdf, len(pages), pages_allowed))
    # The faces LibreOffice embedded: a fallback face means a named one had no metric twin.
    fonts = subprocess.run(["pdffonts", pdf], capture_output=True, check=True).stdout.decode("utf-8", "replace")
    for line in fonts.splitlines()[2:]:
        if "DejaVu" in line:
            faults.append("%s: printed in a fallback face (%s)" % (pdf, line.split()[0]))
    sizes = font_sizes(pdf)
    if sizes and min(sizes) < SMALLEST:
        faults.append("%s: type of %.1f pt (under 7 pt)" % (pdf, min(sizes)))

    # Pages come sheet after sheet: each must carry a title text of its sheet or of the next.
    titles = [[flat(t) for t in sheet_titles(ws)] for ws in sheets]
    at = 0
    for n, page in enumerate(pages, start=1):
        body = flat(page)
        if not body:
            continue
        k = at
        while k < len(sheets) and not any(all(w in body for w in words(t)) for t in titles[k]):
            k += 1
        if k == len(sheets):
            faults.append("%s: page %d carries no title row text of sheet %s" % (pdf, n, sheets[at].title))
        else:
            at = k
    faults += ["%s: %s" % (pdf, f) for f in page_faults(pdf, pages, owners(pages, titles), sheets)]
    faults += ["%s: %s" % (pdf, f) for f in separators(text)]
    if not os.environ.get("PRINT_CHECK_TEMPLATES"):   # a template prints its markers by design
        faults += ["%s: %s" % (pdf, f) for f in markers(pages)]

    whole = flat(text)
    tokens = set(whole.split())
    found = {}

    def printed(value):
        # A word stands alone in the layout text; else (glued to a neighbour, several words)
        # it is searched for, once per distinct value.
        if value not in found:
            found[value] = value in tokens or value in whole
        return found[value]

    flush = []
    missing = []
    for ws in sheets:
        columns = set(printed_columns(ws))
        for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
            for cell in row:
                if cell.column not in columns or hidden(ws, cell.column):
                    continue
                s = shown(cell)
                if s is None:
                    continue
                if isinstance(cell.value, (int, float)) and not isinstance(cell.value, bool) \
                        and "_" not in str(cell.number_format) and not (cell.alignment and cell.alignment.indent) \
                        and not (cell.alignment and cell.alignment.horizontal in NOT_NUMBERS):
                    flush.append("%s!%s" % (ws.title, cell.coordinate))
                if isinstance(cell.value, str) and cell.value.lstrip()[:1] in ("#", "%"):
                    continue   # a marker the fill replaces
                if wraps(cell) and isinstance(cell.value, str):
                    parts = words(s)
                else:
                    parts = [s]
                for p in parts:
                    if not printed(p):
                        missing.append("%s!%s %r" % (ws.title, cell.coordinate, p))
    if flush:
        faults.append("%s: %d numbers printed flush against their cell's border, such as %s"
                      % (book, len(flush), "; ".join(flush[:8])))
    if missing:
        faults.append("%s: %d values not found whole, such as %s" % (pdf, len(missing), "; ".join(missing[:8])))
    # Each number as often as the sheets write it: a copy broken over two lines or glued to the
    # next cell's text is missing once, even where the same number prints whole elsewhere.
    written = collections.Counter(n for ws in sheets for n in numbers_written(ws, set(printed_columns(ws))))
    words_printed = collections.Counter(text.split())
    short = ["%s (%d of %d)" % (n, words_printed[n], k) for n, k in written.items() if words_printed[n] < k]
    if short:
        faults.append("%s: %d numbers not printed whole as often as written, such as %s"
                      % (pdf, len(short), "; ".join(short[:8])))
    return faults


def owners(pages, titles):
    """Page number -> the index of the sheet it prints: sheet after sheet, a sheet's pages go on
    until a page carries the longest title text of a later sheet that no other sheet has (such
    as its chapter's subtitle), word for word."""
    own = [[t for t in ts if sum(t in other for other in titles) == 1] for ts in titles]
    own = [[max(ts, key=len)] if ts else [] for ts in own]   # the longest: a word or two may be anywhere
    out = {}
    at = 0
    for n, page in enumerate(pages, start=1):
        tokens = set(words(flat(page)))
        if not tokens:
            continue
        for k in range(at + 1, len(titles)):
            if any(all(w in tokens for w in words(t)) for t in own[k]):
                at = k
                break
        out[n] = at
    return out


def page_faults(pdf, pages, owner, sheets):
    """Faults of pages seen beside their neighbours."""
    faults = []
    heads = [set(w for t in title_block_texts(ws) for w in words(flat(t))) for ws in sheets]
    block = [blocks(ws) for ws in sheets]
    repeated, across = [], []
    for ws in sheets:
        cols = title_columns(ws)
        repeated.append(cols[1] - cols[0] + 1 if cols else 0)
        # Pages across: a sheet printed at a scale, wider than the page.
        fit = ws.sheet_properties.pageSetUpPr is not None and ws.sheet_properties.pageSetUpPr.fitToPage
        room = LANDSCAPE_PX if ws.page_setup.orientation == "landscape" else PORTRAIT_PX
        across.append(not fit and sum(column_px(ws, c) for c in printed_columns(ws)) * (ws.page_setup.scale or 100)
                      / 100.0 > room)
    width = {n: fields(pages[n - 1]) for n in owner}
    ink = {}

    def inked(n):
        if n not in ink:
            ink[n] = inked_words(pdf, n)
        return ink[n]
    for n, k in sorted(owner.items()):
        page = pages[n - 1]
        body = flat(page)
        same_next = owner.get(n + 1) == k
        # Only the title rows, and the sheet's rows follow on the next page.
        if same_next and heads[k] and all(w in heads[k] or w.isdigit() for w in words(body)) \
                and not all(w in heads[k] or w.isdigit() for w in words(flat(pages[n]))):
            faults.append("page %d holds only the title rows of sheet %s; its rows follow on page %d"
                          % (n, sheets[k].title, n + 1))
        labels, under = block[k]
        if labels and any(all(w in body for w in words(flat(u))) for u in under) \
                and not any(all(w in inked(n) for w in flat(l).split() if any(ch.isalnum() for ch in w))
                            for l in labels):
            faults.append("page %d of sheet %s prints columns of a block without its label (%s)"
                          % (n, sheets[k].title, ", ".join(labels[:5])))
        data = width[n] - repeated[k]
        beside = [width[m] - repeated[k] for m in (n - 1, n + 1) if owner.get(m) == k]
        if across[k] and data <= 1 and beside and max(beside) >= 4:
            faults.append("page %d of sheet %s carries one data column, the page beside it %d"
                          % (n, sheets[k].title, max(beside)))
    for k, ws in enumerate(sheets):
        for rows in chart_rows(ws):
            if not any(isinstance(c.value, (int, float)) and not isinstance(c.value, bool) and c.value
                       for r in rows for c in ws[r]):
                continue   # nothing to draw
            mine = [n for n, o in owner.items() if o == k]
            if mine and not any(coloured_pixels(pdf, n) > 20 for n in mine):
                faults.append("a chart of sheet %s draws no mark (pages %s)" % (ws.title, ",".join(map(str, mine))))
    return faults


def main(args):
    faults = []
    keep = os.environ.get("PRINT_CHECK_KEEP")   # a folder that keeps the files judged, to look at
    for book, pdf in zip(args[0::2], args[1::2]):
        if keep:
            os.makedirs(keep, exist_ok=True)
            for f in (book, pdf):
                with open(f, "rb") as src, open(os.path.join(keep, os.path.basename(f)), "wb") as dst:
                    dst.write(src.read())
        faults += check_book(book, pdf)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
