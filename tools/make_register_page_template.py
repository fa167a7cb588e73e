#!/usr/bin/python3
"""Writes resources/RegisterPage.docx, the register page template (resource RA / MODEL), a
WordprocessingML document that every office suite opens: its tables' header rows (w:tblHeader)
are repeated on every page they run onto, and no row is split between two pages (w:cantSplit).

Every "#" is one value slot, filled in order by the page generator. The layout below is the
slot table: the heading, the identification block, then each chapter under its title as a
table; the chapters with one record per year print their row titles and codes (taken from
core/rowtitles.cpp, the grids' own titles) against the five year columns. Each slot is the
one text of its paragraph's one run, so the program fills it with runs of its own. Run:
    /usr/bin/python3 tools/make_register_page_template.py [output]
The output is the same on every run (parts stored, not deflated, under a fixed date).
"""
import os
import re
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
OUT = os.path.join(ROOT, "resources", "RegisterPage.docx")
ROW_TITLES = os.path.join(ROOT, "core", "rowtitles.cpp")
CONSTANTS = os.path.join(ROOT, "core", "constants.cpp")

YEARS = ["2015", "2016", "2017", "2018", "2019"]
WIDTH = 15700
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


def para(style, text=None):
    """A paragraph of the style, holding the text (already XML) in one run."""
    run = '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % text if text is not None else ""
    return '<w:p><w:pPr><w:pStyle w:val="%s"/></w:pPr>%s</w:p>' % (style, run)


SLOT = para("S", "#")


def row_titles(path=ROW_TITLES):
    """The grids' row titles: grid name -> list of titles, as the C++ table holds them."""
    with open(path, encoding="ascii") as f:
        src = f.read()
    arrays = {}
    for name, body in re.findall(r"const char\* const (k\w+)\[\d+\] = \{(.*?)\n\};", src, re.S):
        arrays[name] = [s.replace('\\"', '"').replace("\\\\", "\\")
                        for s in re.findall(r'"((?:[^"\\]|\\.)*)"', body)]
    grids = {}
    for grid, rows, array in re.findall(r'\{"(\w+)", (\d+), (k\w+)\}', src):
        assert len(arrays[array]) == int(rows), grid
        grids[grid] = arrays[array]
    return grids


def chapter_titles(path=CONSTANTS):
    """The register's chapter titles (the constant list the household window shows), by table."""
    with open(path, encoding="utf-8") as f:
        src = f.read()
    body = re.search(r"const QStringList ChapterTitles = \{(.*?)\n\};", src, re.S).group(1)
    titles = re.findall(r'QStringLiteral\("((?:[^"\\]|\\.)*)"\)', body)
    keys = ["VOLUME", "ID", "1", "2a", "2b", "3", "4a", "4a1", "4b1", "4b2", "4c", "5a", "5b", "5c", "5d", "6",
            "7", "8", "9", "10a", "10b", "11", "12", "13", "14", "15a", "15b", "16"]
    return dict(zip(keys, titles))


NUMBERS = {"1": "I", "2a": "II a)", "2b": "II b)", "3": "III", "4a": "IV a)", "4a1": "IV a1)", "4b1": "IV b1)",
           "4b2": "IV b2)", "4c": "IV c)", "5a": "V a)", "5b": "V b)", "5c": "V c)", "5d": "V d)", "6": "VI",
           "7": "VII", "8": "VIII", "9": "IX", "10a": "X a)", "10b": "X b)", "11": "XI", "12": "XII",
           "13": "XIII", "14": "XIV", "15a": "XV a)", "15b": "XV b)", "16": "XVI"}


def title(code):
    """A chapter's heading: its number on the form and its legal title."""
    return "Capitolul %s: %s" % (NUMBERS[code], CHAPTERS[code])


def esc(text):
    """Text as XML (its runs keep their blanks)."""
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def label(text):
    return para("L", esc(text))


def row(cells, header=False):
    """One table row; cells are (width, content, merge) with merge "", "first" or "next", content
    a paragraph ("" for an empty cell). Header rows are repeated at the top of every page the
    table runs onto; no row is split between two pages."""
    return {"cells": cells, "header": header}


def split(total, n):
    """n widths adding up to total."""
    return [total // n + (1 if i < total % n else 0) for i in range(n)]


def heading(text):
    return para("H", esc(text)) + "\r\n"


def note(text):
    return para("N", esc(text)) + "\r\n"


TABLES = [0]


BORDER = "".join('<w:%s w:val="single" w:sz="4" w:space="0" w:color="000000"/>' % side
                 for side in ("top", "left", "bottom", "right", "insideH", "insideV"))
MARGIN = "".join('<w:%s w:w="17" w:type="dxa"/>' % side for side in ("top", "left", "bottom", "right"))


def table(rows):
    """The rows as one table: its columns are every cell edge of every row, each cell spanning
    the columns between its edges; merged cells ("first" then "next") become one. Header rows
    are repeated on every page the table runs onto and keep with the first row after them."""
    edges = {0}
    for r in rows:
        right = 0
        for width, _, _ in r["cells"]:
            right += width
            edges.add(right)
    edges = sorted(edges)
    TABLES[0] += 1
    out = ['<w:tbl><w:tblPr><w:tblW w:w="%d" w:type="dxa"/><w:tblBorders>%s</w:tblBorders>'
           '<w:tblLayout w:type="fixed"/><w:tblCellMar>%s</w:tblCellMar></w:tblPr><w:tblGrid>'
           % (edges[-1], BORDER, MARGIN)]
    for left, right in zip(edges, edges[1:]):
        out.append('<w:gridCol w:w="%d"/>' % (right - left))
    out.append("</w:tblGrid>\r\n")
    heads = [r for r in rows if r["header"]]
    assert rows[:len(heads)] == heads
    for r in rows:
        # Merged cells: a "first" cell takes the widths of the "next" cells after it.
        cells = []
        for width, content, merge in r["cells"]:
            if merge == "next":
                cells[-1][0] += width
            else:
                cells.append([width, content])
        out.append("<w:tr><w:trPr><w:cantSplit/>%s</w:trPr>" % ("<w:tblHeader/>" if r["header"] else ""))
        right = 0
        for width, content in cells:
            left, right = right, right + width
            span = edges.index(right) - edges.index(left)
            if r["header"]:
                # Kept with the next row: no page ends on a table's header.
                content = (content or para("L")).replace('"/></w:pPr>', '"/><w:keepNext/></w:pPr>')
            out.append('<w:tc><w:tcPr><w:tcW w:w="%d" w:type="dxa"/>%s</w:tcPr>%s</w:tc>'
                       % (width, '<w:gridSpan w:val="%d"/>' % span if span > 1 else "", content or para("L")))
        out.append("</w:tr>\r\n")
    out.append("</w:tbl>\r\n")
    return "".join(out)


def list_table(headers, widths, rows, numbered=True):
    """A table of `rows` rows, one slot per column, with a header row; optional running number."""
    lead = [(500, label("Nr. crt."), "")] if numbered else []
    cells = split(WIDTH - (500 if numbered else 0), sum(widths))
    at = 0
    sizes = []
    for w in widths:
        sizes.append(sum(cells[at:at + w]))
        at += w
    out = [row(lead + [(s, label(h), "") for s, h in zip(sizes, headers)], header=True)]
    for r in range(1, rows + 1):
        number = [(500, label(str(r)), "")] if numbered else []
        out.append(row(number + [(s, SLOT, "") for s in sizes]))
    return table(out)


# ---------------------------------------------------------------- identification (62 slots)

ADDRESS = ["Strada", "Nr.", "Bloc", "Scara", "Etaj", "Apartament"]
IDENTIFICATION = [
    ("", ["Judetul", "Comuna / Orasul / Municipiul", "Localitatea (satul)", "Cod SIRUTA",
          "Tip registru", "Volumul", "Pozitia nr.", "Rol nominal unic"]),
    ("Adresa gospodariei", ADDRESS + ["Cod exploatatie", "Numar unic de identificare", "CNP / CIF"]),
    ("Domiciliul fiscal", ["Adresa", "Judetul", "Localitatea", "Cod SIRUTA"]),
    ("Tipul exploatatiei agricole", [
        "01 Gospodarie individuala",
        "02 Persoana fizica autorizata, intreprindere individuala sau familiala"]),
    ("Persoana juridica", ["Denumirea", "Judetul", "Localitatea", "Cod SIRUTA"] + ADDRESS),
    ("Reprezentantul legal", ["Numele si prenumele", "Localitatea", "Cod SIRUTA"] + ADDRESS),
    ("Subunitatea", ["Denumirea", "Localitatea sediului"] + ADDRESS),
    # The entity's codes come after the subunit in slot order: their own group, named for whom they are.
    ("Persoana juridica / subunitatea: coduri", [
        "Cod exploatatie (persoana juridica sau subunitatea)",
        "Numar unic de identificare al persoanei juridice", "Cod fiscal al persoanei juridice"]),
    ("Tipul exploatatiei (persoane juridice)", [
        "03 Regie autonoma", "04 Societate agricola", "05 Societate comerciala",
        "06 Societate cu capital de stat", "07 Institut de cercetare",
        "08 Unitate administrativ-teritoriala", "09 Institutie publica", "10 Cooperativa",
        "11 Alte forme"]),
]


def identification():
    out = [heading("Date de identificare")]
    pair = WIDTH // 3
    for group, labels in IDENTIFICATION:
        if group:
            out.append(note(group))
        rows = []
        for at in range(0, len(labels), 3):
            cells = []
            for text in labels[at:at + 3]:
                cells += [(pair * 2 // 5, label(text), ""), (pair - pair * 2 // 5, SLOT, "")]
            rows.append(row(cells))
        out.append(table(rows))
    return "".join(out)


# ---------------------------------------------------------------- chapter 1 (100 slots)

def members():
    return heading(title("1")) + \
        list_table(["Numele si prenumele", "Cod numeric personal",
                    "Legatura de rudenie / membru al familiei", "Cod", "Mentiuni"],
                   [4, 2, 4, 1, 5], 20)


# ---------------------------------------------------------------- yearly chapters

HA = ["ha", "ari"]
YEARLY = {
    "2a": ("Cap2aS",
           ["Total ha", "Total ari", "In loc. ha", "In loc. ari", "Alte loc. ha", "Alte loc. ari"]),
    "3": ("Cap3S", HA),
    "4a": ("Cap4aS", HA),
    "4a1": ("Cap4A1S", HA),
    "4b1": ("Cap4b1S", ["Suprafata"]),
    "4b2": ("Cap4b2S", ["Suprafata"]),
    "4c": ("Cap4cS",
           ["Suprafata"]),
    "5a": ("Cap5aS", ["Pe rod", "Tineri"]),
    "5b": ("Cap5bS", ["ha", "ari", "Nr. pomi"]),
    "5c": ("Cap5cS", HA),
    "5d": ("Cap5dS", HA),
    "6": ("Cap6S", HA),
    "7": ("Cap7S",
          ["Sem. I", "Sem. II"]),
    "8": ("Cap8S", ["Sem. I", "Sem. II"]),
    "9": ("Cap9S", ["Numar"]),
    "10a": ("Cap10aS",
            ["Suprafata", "Cantitate"]),
    "10b": ("Cap10bS",
            ["Supr. total", "Cant. total", "Supr. N", "Cant. N", "Supr. P", "Cant. P", "Supr. K", "Cant. K"]),
}
TITLE_W, CODE_W = 3600, 450


def weighted(total, weights):
    """Widths adding up to total, in the proportions of weights."""
    edges = [total * sum(weights[:i]) // sum(weights) for i in range(len(weights) + 1)]
    return [b - a for a, b in zip(edges, edges[1:])]


def yearly_table(titles, cells, years, title_w=None, weights=None):
    """Row title and code against the years' cells: one slot per row, year and cell. weights,
    one per cell of a year, share the width out unevenly (all alike when not given)."""
    # The widest grid (chapter 2a, 30 cells) narrows its titles so that "-23.45" fits a cell.
    if title_w is None:
        title_w = TITLE_W if len(years) * len(cells) <= 24 else 2400
    widths = weighted(WIDTH - title_w - CODE_W, (weights or [1] * len(cells)) * len(years))
    head = [(title_w, label("Denumire"), ""), (CODE_W, label("Cod rand"), "")]
    sub = [(title_w, "", ""), (CODE_W, "", "")]
    at = 0
    for y in years:
        for c, name in enumerate(cells):
            first = len(cells) > 1 and c == 0
            head.append((widths[at], label(y) if c == 0 else "", "first" if first else ("next" if c else "")))
            sub.append((widths[at], label(name), ""))
            at += 1
    out = [row(head, header=True), row(sub, header=True)]
    for r, title in enumerate(titles, 1):
        line = [(title_w, label(title), ""), (CODE_W, label("%02d" % r), "")]
        line += [(w, SLOT, "") for w in widths]
        out.append(row(line))
    return table(out)


def yearly(code):
    grid, cells = YEARLY[code]
    titles = GRIDS[grid]
    if code == "10b":
        # As the printed form: 2015-2016 in one table, 2017-2019 in the next.
        # Three years of eight cells: the titles narrower and the quantities (thousandths of
        # a kilogram, up to "12345.678") wider than the surfaces ("999.99"), so that no number
        # is broken over two lines.
        return heading(title(code)) + note("Anii 2015 - 2016") + yearly_table(titles, cells, YEARS[:2]) + \
            note("Anii 2017 - 2019") + yearly_table(titles, cells, YEARS[2:], 1500, [9, 14] * 4)
    return heading(title(code)) + yearly_table(titles, cells, YEARS)


# ---------------------------------------------------------------- chapter 2b (264 slots)

def parcels():
    return heading(title("2b")) + \
        list_table(["Denumirea parcelei", "Nr.", "Intravilan ha", "Intravilan ari", "Extravilan ha",
                    "Extravilan ari", "Nr. topografic", "Nr. cadastral", "Categoria de folosinta",
                    "Bloc fizic", "Adresa si mentiuni", "Titular"],
                   # Location (T.16 P.32), cadastral number (30) and block (20) as wide as
                   # their longest stored text: a number never wraps.
                   [3, 1, 1, 1, 1, 1, 5, 5, 3, 3, 4, 3], 22, numbered=False)


# ---------------------------------------------------------------- chapter 11 (119 slots)

BUILDING_ROWS = ["Suprafata construita desfasurata (mp)", "Tipul cladirii", "Anul terminarii constructiei"]


def buildings():
    addr, zone, name, code = 2600, 900, 3000, 500
    years = split(WIDTH - addr - zone - name - code, 5)
    out = []
    out.append(row([(addr, label("Adresa"), ""), (zone, label("Zona"), ""), (name, label("Denumire"), ""),
                    (code, label("Cod rand"), "")] + [(w, label(y), "") for w, y in zip(years, YEARS)], header=True))
    for block in range(7):
        for r, caption in enumerate(BUILDING_ROWS):
            first = r == 0
            line = [(addr, SLOT if first else "", ""), (zone, SLOT if first else "", ""),
                    (name, label(caption), ""), (code, label("%02d" % (block * 3 + r + 1)), "")]
            out.append(row(line + [(w, SLOT, "") for w in years]))
    return heading(title("11")) + table(out)


# ---------------------------------------------------------------- chapters 12 to 16

CONTRACT = ["Numele si prenumele / denumirea", "Nr. contract", "Data contract", "Perioada de la",
            "pana la", "Suprafata (ha)", "Categoria de folosinta", "Bloc fizic"]


def registers():
    out = [
        heading(title("12")),
        list_table(["Nr. aviz consultativ", "Data aviz", "Produs 1", "Produs 2", "Produs 3", "Produs 4",
                    "Nr. atestat", "Data atestat", "Seria carnet", "Nr. carnet", "Data carnet"],
                   [2, 2, 3, 3, 3, 3, 2, 2, 2, 2, 2], 14),
        heading(title("13")),
        list_table(["Numele defunctului", "Data decesului", "Numele succesorului", "Localitatea",
                    "Strada si nr.", "Nr. inregistrare", "Data inregistrare", "Biroul notarial"],
                   [4, 2, 4, 3, 3, 2, 2, 3], 14),
        heading(title("14")),
        list_table(["Nr. oferta", "Data oferta", "Suprafata (ha)", "Nr. carte funciara", "Nr. aviz final",
                    "Data aviz", "Nr. adeverinta", "Data adeverinta", "Cumparator", "Pret (lei)"],
                   [2, 2, 2, 2, 2, 2, 2, 2, 4, 2], 14),
        heading(title("15a")),
        list_table(CONTRACT + ["Redeventa"], [4, 2, 2, 2, 2, 2, 3, 2, 2], 14),
        heading(title("15b")),
        list_table(CONTRACT, [4, 2, 2, 2, 2, 2, 3, 2], 14),
        heading(title("16")),
        table([row([(WIDTH, SLOT, "")])]),
    ]
    return "".join(out)


# Fonts by the names the register's forms use; the print path takes their metric-compatible
# faces. No colour is written: every "#" of the document is a slot.
def fonts(face):
    return '<w:rFonts w:ascii="%s" w:hAnsi="%s" w:cs="%s"/>' % (face, face, face)


def size(points):
    return '<w:sz w:val="%d"/><w:szCs w:val="%d"/>' % (points * 2, points * 2)


STYLES = [
    # id, name, paragraph properties, run properties
    ("L", "Eticheta", "", ""),
    ("S", "Valoare", "", fonts("Arial Narrow") + size(8)),
    ("H", "Titlu capitol", '<w:keepNext/><w:spacing w:before="120" w:after="60"/>', "<w:b/><w:bCs/>" + size(10)),
    ("N", "Nota", "<w:keepNext/>", "<w:i/><w:iCs/>" + size(8)),
    ("T", "Titlu", '<w:jc w:val="center"/>', "<w:b/><w:bCs/>" + size(12)),
]


def styles():
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<w:styles xmlns:w="%s">'
           '<w:docDefaults><w:rPrDefault><w:rPr>%s%s<w:lang w:val="ro-RO"/></w:rPr></w:rPrDefault>'
           '<w:pPrDefault><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/>'
           '</w:pPr></w:pPrDefault></w:docDefaults>\r\n'
           '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>\r\n'
           % (W, fonts("Arial"), size(7))]
    for sid, name, ppr, rpr in STYLES:
        out.append('<w:style w:type="paragraph" w:customStyle="1" w:styleId="%s"><w:name w:val="%s"/>'
                   '<w:basedOn w:val="Normal"/>%s%s</w:style>\r\n'
                   % (sid, name, "<w:pPr>%s</w:pPr>" % ppr if ppr else "", "<w:rPr>%s</w:rPr>" % rpr if rpr else ""))
    out.append("</w:styles>\r\n")
    return "".join(out)


CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '<Override PartName="/word/styles.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
    '</Types>\r\n')
PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="word/document.xml"/></Relationships>\r\n')
DOCUMENT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
    'Target="styles.xml"/></Relationships>\r\n')
HEADER = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
          '<w:document xmlns:w="%s"><w:body>\r\n' % W)
# A4 landscape, 1 cm margins: 15,704 twips of line, the tables' 15,700.
FOOTER = ('<w:p/><w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>'
          '<w:pgMar w:top="567" w:right="567" w:bottom="567" w:left="567" w:header="0" w:footer="0" w:gutter="0"/>'
          '</w:sectPr></w:body></w:document>\r\n')
TITLE = para("T", "ROMANIA") + "\r\n" + para("T", "REGISTRUL AGRICOL pentru perioada 2015-2019") + "\r\n"
ORDER = ["2a", "2b", "3", "4a", "4a1", "4b1", "4b2", "4c", "5a", "5b", "5c", "5d", "6", "7", "8", "9",
         "10a", "10b"]
GRIDS = {}
CHAPTERS = {}


def document():
    GRIDS.update(row_titles())
    CHAPTERS.update(chapter_titles())
    TABLES[0] = 0
    parts = [TITLE, identification(), members()]
    for code in ORDER:
        parts.append(parcels() if code == "2b" else yearly(code))
    parts += [buildings(), registers()]
    text = HEADER + "".join(parts) + FOOTER
    # Two tables with nothing between them would be read as one.
    assert "</w:tbl>\r\n<w:tbl>" not in text
    return text.encode("utf-8")


def build():
    """The package's parts, in archive order."""
    return [("[Content_Types].xml", CONTENT_TYPES.encode("utf-8")), ("_rels/.rels", PACKAGE_RELS.encode("utf-8")),
            ("word/document.xml", document()), ("word/_rels/document.xml.rels", DOCUMENT_RELS.encode("utf-8")),
            ("word/styles.xml", styles().encode("utf-8"))]


def main(path=OUT):
    parts = build()
    assert parts[2][1].count(b"#") == 8600
    assert not any(b"#" in data for name, data in parts if name != "word/document.xml")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            z.writestr(info, data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else OUT)
