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
import re
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.cell.cell import MergedCell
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
        if m in ("#NUMEAF", "#ADRESAAF"):
            # Long names and addresses wrap between words rather than be cut.
            cell.alignment = Alignment(wrap_text=True, vertical="top")
    # The row marker sits right of the table; the fill empties it.
    ws.cell(row=6, column=6, value="#DBF")

    for col, width in zip("ABCDEF", (9, 9, 58, 12, 60, 6)):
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


def _face_widths():
    """Arial's advance widths, regular and bold, in thousandths of the type size: the table the
    workbook layer measures with (platform/workbook/textwidths.inc)."""
    src = open(os.path.join(HERE, "..", "platform", "workbook", "textwidths.inc")).read()
    first = int(re.search(r"kWidthsFirst = (0x[0-9A-Fa-f]+)", src).group(1), 16)
    tables = {name: [int(v) for v in body.replace("\n", " ").split(",") if v.strip()]
              for name, body in re.findall(r"kArial(\w*)Widths\[\d+\] = \{(.*?)\};", src, re.S)}
    return first, tables[""], tables["Bold"]


WIDTHS_FIRST, ARIAL, ARIAL_BOLD = _face_widths()
POINTS_PER_UNIT, UNIT_MARGIN = 5.5, 1.5


def text_points(text, size, bold):
    """Points a text takes in Arial of the size, as the workbook layer reckons them."""
    table = ARIAL_BOLD if bold else ARIAL
    total = 0
    for ch in text:
        k = ord(ch) - WIDTHS_FIRST
        total += table[k] if 0 <= k < len(table) and table[k] else 722
    return total * size / 1000.0


def wrapped_lines(text, width, size, bold):
    """Lines a text takes wrapped between words in a column `width` units wide: the workbook
    layer's rule (platform/workbook/textwidth.cpp), so that template and filled rows agree."""
    room = max(size, width * POINTS_PER_UNIT - UNIT_MARGIN)
    blank = text_points(" ", size, bold)
    lines = 0
    for piece in str(text).split("\n"):
        here, used = 1, 0.0
        for word in piece.split():
            w = text_points(word, size, bold)
            if used > 0 and used + blank + w <= room:
                used += blank + w
                continue
            if used > 0:
                here += 1
            if w <= room:
                used = w
                continue
            used = 0.0
            for ch in word:
                c = text_points(ch, size, bold)
                if used > 0 and used + c > room:
                    here += 1
                    used = 0.0
                used += c
        lines += here
    return max(1, lines)


def row_points(lines, size):
    """The height of a row of that many lines of the size, as the workbook layer sets it."""
    return math.ceil(lines * size * 1.3 + 3)


def text_width(cell):
    """About the width a text cell needs, in column width units."""
    size = (cell.font.sz or 11) if cell.font else 11
    factor = size / 11.0 * (1.1 if cell.font is not None and cell.font.b else 1.0)
    return len(str(cell.value)) * factor + 1


def heads_end(ws):
    """A sheet with no detail row: its column heads end with the last row of bold cells in its
    top block (0 when none is past the title lines)."""
    end = 0
    for row in ws.iter_rows(min_row=1, max_row=min(ws.max_row, 12)):
        # A row of plain numbers or sums is the table's: a bold total below it is no head.
        if any((isinstance(c.value, (int, float)) or str(c.value).startswith("="))
               and not (c.font is not None and c.font.b) for c in row if c.value not in (None, "")):
            break
        if row[0].row >= 3 and any(c.value not in (None, "") and c.font is not None and c.font.b for c in row):
            end = row[0].row
    return end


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
    spans = {}
    for rng in ws.merged_cells.ranges:
        spans[(rng.min_row, rng.min_col)] = rng.max_col
        for row in ws.iter_rows(min_row=rng.min_row, max_row=rng.max_row, min_col=rng.min_col, max_col=rng.max_col):
            merged.update(c.coordinate for c in row)
    last = header_end(ws)
    for row in ws.iter_rows():
        for cell in row:
            letter = get_column_letter(cell.column)
            if "yy" in str(cell.number_format).lower() and (ws.column_dimensions[letter].width or 0) < DATE_WIDTH:
                ws.column_dimensions[letter].width = DATE_WIDTH   # a date wider than its column prints "###"
            if not isinstance(cell.value, str) or cell.value.startswith("="):
                continue
            if cell.alignment is not None and cell.alignment.wrap_text:
                widen_to_longest_word(ws, cell, spans.get((cell.row, cell.column), cell.column))
                continue
            if cell.coordinate in merged:
                continue
            letter = get_column_letter(cell.column)
            have = ws.column_dimensions[letter].width if letter in ws.column_dimensions and \
                ws.column_dimensions[letter].width else DEFAULT_COLUMN_WIDTH
            need = text_width(cell)
            if need <= have:
                continue
            if ws.cell(row=cell.row, column=cell.column + 1).value in (None, "") and \
                    (not ws.print_area or cell.column < printed_columns(ws)[-1]):
                continue   # it runs on over the empty cell
            if need > 70 or (cell.column != 1 and cell.row > last and have >= 30):
                if cell.column == 1:
                    ws.column_dimensions[letter].width = max(have, 70)
                cell.alignment = cell.alignment.copy(wrap_text=True, vertical="top")
            else:
                ws.column_dimensions[letter].width = math.ceil(need)


def column_width(ws, col):
    letter = get_column_letter(col)
    dim = ws.column_dimensions[letter] if letter in ws.column_dimensions else None
    return dim.width if dim is not None and dim.width else DEFAULT_COLUMN_WIDTH


def widen_to_longest_word(ws, cell, end):
    """A wrapped text breaks between words only when its longest word fits the cell (or its
    merged range); the range's last column takes what is missing."""
    words = str(cell.value).split()
    if not words:
        return
    size = (cell.font.sz or 11) if cell.font else 11
    factor = size / 11.0 * (1.1 if cell.font is not None and cell.font.b else 1.0)
    need = max(len(w) for w in words) * factor + 1.5
    have = sum(column_width(ws, c) for c in range(cell.column, end + 1))
    if need > have:
        ws.column_dimensions[get_column_letter(end)].width = math.ceil(column_width(ws, end) + need - have)


def row_alignment(ws):
    """A row that a wrapped text makes taller reads as one line only when all its cells stand
    alike: every cell of a row with a wrapped text takes that text's vertical alignment, the
    empty ones too (the report writes its numbers there)."""
    for row in ws.iter_rows(max_col=ws.max_column):
        wrapped = [c.alignment.vertical for c in row
                   if c.value not in (None, "") and c.alignment is not None and c.alignment.wrap_text]
        if not wrapped:
            continue
        vertical = wrapped[0] or "bottom"
        for cell in row:
            if isinstance(cell, MergedCell):
                continue   # a merged range stands as its first cell does
            if isinstance(cell.value, str) and cell.value.strip().upper() == "#DBF":
                continue   # the detail marker prints nothing
            if (cell.alignment.vertical or "bottom") != vertical:
                cell.alignment = cell.alignment.copy(vertical=vertical)


def wrapped_heights(ws, below):
    """Rows above `below` (0: every row) tall enough for the lines of their wrapped texts,
    measured with the face's widths; a spreadsheet program keeps a row's height as stored, so a
    row of one line keeps the default (a row twice as tall as its text reads as two)."""
    spans = {(rng.min_row, rng.min_col): rng for rng in ws.merged_cells.ranges}
    for row in ws.iter_rows(max_row=(below - 1) if below else ws.max_row):
        need = 0
        for cell in row:
            if not isinstance(cell.value, str) or cell.alignment is None or not cell.alignment.wrap_text:
                continue
            rng = spans.get((cell.row, cell.column))
            if rng is not None and rng.max_row > rng.min_row:
                continue   # a range over several rows is sized by its author
            end = rng.max_col if rng is not None else cell.column
            have = sum(column_width(ws, c) for c in range(cell.column, end + 1))
            size = (cell.font.sz or 11) if cell.font else 11
            bold = bool(cell.font is not None and cell.font.b)
            lines = wrapped_lines(" ".join(cell.value.split(" ")).strip(), have, size, bold)
            if lines > 1:
                need = max(need, row_points(lines, size))
        if need:
            r = row[0].row
            if (ws.row_dimensions[r].height or 0) < need:
                ws.row_dimensions[r].height = need


# Printable widths in pixels at 96 dpi (A4 less the 0.4" side margins) and a column's width:
# seven pixels a width unit and five of padding; LibreOffice measures a little wider.
PORTRAIT_PX = (8.27 - 0.8) * 96
LANDSCAPE_PX = (11.69 - 0.8) * 96
MEASURE = 1.1
SMALLEST_PRINTED = 7.0
FONT = "Arial"
FONT_SIZE = 10


def column_px(ws, col):
    letter = get_column_letter(col)
    dim = ws.column_dimensions[letter] if letter in ws.column_dimensions else None
    if dim is not None and dim.hidden:
        return 0
    width = dim.width if dim is not None and dim.width else DEFAULT_COLUMN_WIDTH
    return (width * 7 + 5) * MEASURE


def printed_columns(ws):
    """The columns that print: the print area's, else the used ones."""
    if ws.print_area:
        from openpyxl.utils import range_boundaries
        area = ws.print_area[0] if isinstance(ws.print_area, list) else ws.print_area
        first, _, last, _ = range_boundaries(str(area).split(",")[0].split("!")[-1].replace("$", ""))
        return range(first, last + 1)
    return range(1, ws.max_column + 1)


def smallest_font(ws):
    sizes = [(c.font.sz or FONT_SIZE) for row in ws.iter_rows() for c in row
             if c.value not in (None, "") and c.font is not None]
    return min(sizes) if sizes else FONT_SIZE


PAD = "_ "
NOT_NUMBERS = ("left", "center", "centerContinuous", "fill", "justify", "distributed")


def padded(fmt):
    """The number format with a blank's width kept right of its numbers (each of its number
    sections; an empty section, which prints nothing, stays empty). Dates and texts as they are."""
    fmt = str(fmt or "General")
    low = fmt.lower()
    if "@" == fmt or any(k in low for k in ("yy", "dd", "mm", "hh", "ss")):
        return fmt
    sections = fmt.split(";")
    for i, part in enumerate(sections[:3]):
        if part and "@" not in part and not part.endswith(PAD):
            sections[i] = part + PAD
    return ";".join(sections)


def number_margins(ws):
    """Numbers keep off the cell's right border (a spreadsheet program prints them flush against
    it): every cell that holds or will hold a number (a number, a formula, a marker the fill
    replaces) and is not aligned left or centred gets the padded format of its own."""
    for row in ws.iter_rows():
        for cell in row:
            v = cell.value
            if isinstance(v, bool) or (v is None and not cell.has_style):
                continue   # an unstyled cell takes the default style, padded in styles.xml
            if isinstance(v, str) and not v.lstrip()[:1] in ("#", "%", "="):
                continue
            if isinstance(v, str) and v.strip().upper() == "#DBF":
                continue
            if cell.alignment is not None and cell.alignment.horizontal in NOT_NUMBERS:
                continue
            cell.number_format = padded(cell.number_format)


def page_setup(wb):
    """Every sheet prints on A4: portrait when its columns fit a portrait page, else landscape
    scaled to the page width as long as its smallest type stays at 7 pt or more; a sheet wider
    than that prints at that scale on pages across, its row captions (column A) repeated. The
    rows above a detail row (its title and column heads) repeat on every page. A sheet that
    sets its own keeps it."""
    for ws in wb.worksheets:
        if ws.sheet_state != "visible":
            continue
        row = detail_row(ws)
        if not ws.print_title_rows and row > 1:
            ws.print_title_rows = "1:%d" % (row - 1)
        elif not ws.print_title_rows and heads_end(ws):
            ws.print_title_rows = "1:%d" % heads_end(ws)
        fit_captions(ws)
        row_alignment(ws)
        wrapped_heights(ws, row)
        number_margins(ws)
        setup = ws.page_setup
        setup.paperSize = ws.PAPERSIZE_A4
        wide = sum(column_px(ws, c) for c in printed_columns(ws))
        if setup.orientation is None:
            setup.orientation = "landscape" if wide > PORTRAIT_PX else "portrait"
        room = LANDSCAPE_PX if setup.orientation == "landscape" else PORTRAIT_PX
        least = SMALLEST_PRINTED / smallest_font(ws)
        if wide * least <= room:
            ws.sheet_properties.pageSetUpPr = PageSetupProperties(fitToPage=True)
            setup.fitToWidth = 1
            setup.fitToHeight = 0
        else:
            ws.sheet_properties.pageSetUpPr = PageSetupProperties(fitToPage=False)
            setup.scale = math.ceil(least * 100)
            # Blocks that open with their own captions (blocks_captioned) need no repeated ones.
            if not ws.print_title_cols and not getattr(ws, "blocks_captioned", False):
                ws.print_title_cols = "A:A"
            if not ws.col_breaks.brk:
                block_breaks(ws, room / (setup.scale / 100.0))
        ws.page_margins = PageMargins(left=0.4, right=0.4, top=0.5, bottom=0.5, header=0.2, footer=0.2)


def block_breaks(ws, room):
    """Pages across break between blocks of columns: a caption merged over several columns of
    the title rows (a year over its four columns) prints whole above its columns on one page.
    Manual breaks where a page would run past the blocks that fill it, the last two pages
    evened out so that neither carries a column or two alone; a block wider than a page is left
    to the spreadsheet program."""
    rows = ws.print_title_rows
    if not rows:
        return
    first_row, last_row = (int(r.lstrip("$")) for r in str(rows).split(":"))
    inside = set()   # c: a block goes on from column c to c + 1
    for rng in ws.merged_cells.ranges:
        if rng.max_col > rng.min_col and rng.min_row <= last_row and rng.max_row >= first_row:
            inside.update(range(rng.min_col, rng.max_col))
    from openpyxl.utils import range_boundaries
    from openpyxl.worksheet.pagebreak import Break
    titles = range(0)
    if ws.print_title_cols:
        a, b = str(ws.print_title_cols).replace("$", "").split(":")
        titles = range(range_boundaries(a + "1")[0], range_boundaries(b + "1")[0] + 1)
    # The detail marker's column prints nothing once the rows are filled: no page for it.
    marker = [c.column for row in ws.iter_rows() for c in row
              if isinstance(c.value, str) and c.value.strip().upper() == "#DBF"]
    columns = [c for c in printed_columns(ws)
               if not (c in marker and sum(1 for (cell,) in ws.iter_rows(min_col=c, max_col=c)
                                           if cell.value not in (None, "")) == 1)]
    if not columns:
        return
    repeated = sum(column_px(ws, c) for c in titles)

    def wide(start, end):
        """A page from column start to end: the title columns it repeats and its own."""
        own = sum(column_px(ws, c) for c in range(start, end + 1) if c not in titles or start == columns[0])
        return own + (repeated if start != columns[0] else 0)

    ends = [c for c in columns if c not in inside and c not in titles]   # where a page may end
    breaks = []
    start = columns[0]
    for c in columns:
        fits = [e for e in ends if start <= e < c]
        if wide(start, c) > room and fits:
            breaks.append(fits[-1])
            start = fits[-1] + 1
    if breaks:
        # The last two pages share their columns evenly, as far as the blocks allow.
        first = breaks[-2] + 1 if len(breaks) > 1 else columns[0]
        last = columns[-1]
        options = [e for e in ends if first <= e < last and wide(first, e) <= room and wide(e + 1, last) <= room]
        if options:
            breaks[-1] = min(options, key=lambda e: abs(wide(first, e) - wide(e + 1, last)))
    for e in breaks:
        ws.col_breaks.append(Break(id=e))


def absolute(ref):
    """'Sheet'!7:7 -> 'Sheet'!$7:$7, 'Sheet'!A:B -> 'Sheet'!$A:$B, 'Sheet'!A1:C9 -> $A$1:$C$9:
    LibreOffice keeps print ranges only when they are absolute."""
    def one(m):
        return "!" + ":".join(re.sub(r"\$?([A-Z]*)\$?([0-9]*)", lambda p: ("$" + p.group(1) if p.group(1) else "") +
                                     ("$" + p.group(2) if p.group(2) else ""), part)
                              for part in m.group(1).split(":"))
    return re.sub(r"!([$A-Z0-9:]+)", one, ref)


def padded_default(styles):
    """The default cell style pads its numbers too: the fill writes numbers into cells that had
    no style of their own."""
    ids = [int(i) for i in re.findall(r'<numFmt numFmtId="(\d+)"', styles)]
    have = re.search(r'<numFmt numFmtId="(\d+)" formatCode="General%s"/>' % PAD, styles)
    new_id = int(have.group(1)) if have else max(ids + [163]) + 1
    entry = '<numFmt numFmtId="%d" formatCode="General%s"/>' % (new_id, PAD)
    styles = styles.replace('<numFmts count="0"/>', "")
    if have:
        pass
    elif "<numFmts" in styles:
        styles = re.sub(r'<numFmts count="(\d+)">', lambda m: '<numFmts count="%d">' % (int(m.group(1)) + 1), styles, 1)
        styles = styles.replace("</numFmts>", entry + "</numFmts>", 1)
    else:
        styles = re.sub(r"(<styleSheet[^>]*>)", lambda m: m.group(1) + '<numFmts count="1">' + entry + "</numFmts>", styles, 1)

    def first_xf(m):
        return re.sub(r'<xf numFmtId="0"', '<xf numFmtId="%d" applyNumberFormat="1"' % new_id, m.group(0), 1)
    return re.sub(r"<cellXfs [^>]*>.*?</cellXfs>", first_xf, styles, 1, flags=re.S)


def named_fonts(styles):
    """Every font of the workbook names a face that LibreOffice has or substitutes metric for
    metric; the default is Arial 10, not the theme's face."""
    def font(m):
        body = re.sub(r"<scheme [^>]*/>", "", m.group(1))
        if "<name " not in body:
            body += '<name val="%s"/>' % FONT
        body = re.sub(r'<name val="Calibri"/>', '<name val="%s"/>' % FONT, body)
        body = re.sub(r'<sz val="11"/>', '<sz val="%d"/>' % FONT_SIZE, body)
        if "<sz " not in body:
            body += '<sz val="%d"/>' % FONT_SIZE
        return "<font>" + body + "</font>"
    return re.sub(r"<fonts [^>]*>.*?</fonts>",
                  lambda m: re.sub(r"<font>(.*?)</font>", font, m.group(0).replace("<font/>", "<font></font>")),
                  styles, flags=re.S)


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
            data = src.read(item.filename)
            if item.filename == "xl/workbook.xml":
                data = re.sub(r"(<definedName [^>]*>)([^<]*)(</definedName>)",
                              lambda m: m.group(1) + absolute(m.group(2)) + m.group(3), data.decode()).encode()
            elif item.filename == "xl/styles.xml":
                data = padded_default(named_fonts(data.decode())).encode()
            dst.writestr(info, data)

if __name__ == "__main__":
    main(*sys.argv[1:])
