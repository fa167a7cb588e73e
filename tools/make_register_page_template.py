#!/usr/bin/python3
"""Writes resources/RegisterPage.rtf, the register page template (resource RA / MODEL).

Every "#" is one value slot, filled in order by the page generator. The layout below is the
slot table: the heading, the identification block, then each chapter under its title as a
table; the chapters with one record per year print their row titles and codes (taken from
core/rowtitles.cpp, the grids' own titles) against the five year columns. Run:
    /usr/bin/python3 tools/make_register_page_template.py [output]
The output is the same on every run.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
OUT = os.path.join(ROOT, "resources", "RegisterPage.rtf")
ROW_TITLES = os.path.join(ROOT, "core", "rowtitles.cpp")
CONSTANTS = os.path.join(ROOT, "core", "constants.cpp")

YEARS = ["2015", "2016", "2017", "2018", "2019"]
WIDTH = 15700
SLOT = "{\\f1\\fcharset238\\fs16 #}"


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
    return text.replace("\\", "\\\\").replace("{", "\\{").replace("}", "\\}")


def label(text):
    return "{\\f0\\fs14 %s}" % esc(text)


def row(cells, header=False):
    """One table row; cells are (width, content, merge) with merge "", "first" or "next". No row is
    split between two pages; a header row is repeated at the top of every page the table runs onto
    and kept with the row after it."""
    defs = ["\\trowd\\trgaph28\\trleft0\\trkeep" + ("\\trhdr\\trkeepfollow" if header else "")]
    right = 0
    for width, _, merge in cells:
        right += width
        defs.append({"": "", "first": "\\clmgf", "next": "\\clmrg"}[merge])
        defs.append("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%d" % right)
    keep = "\\keepn" if header else ""
    body = "".join("\\pard\\intbl%s %s\\cell " % (keep, content) for _, content, _ in cells)
    return "".join(defs) + "\r\n" + body + "\\row\r\n"


def split(total, n):
    """n widths adding up to total."""
    return [total // n + (1 if i < total % n else 0) for i in range(n)]


def heading(text):
    return "\\pard\\plain\\ql\\sb120\\sa60\\keepn\\f0\\fs20\\b %s\\b0\\par\r\n" % esc(text)


def note(text):
    return "\\pard\\plain\\ql\\keepn\\f0\\fs16\\i %s\\i0\\par\r\n" % esc(text)


def end_table():
    return "\\pard\\plain\\par\r\n"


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
    return "".join(out) + end_table()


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
        for at in range(0, len(labels), 3):
            cells = []
            for text in labels[at:at + 3]:
                cells += [(pair * 2 // 5, label(text), ""), (pair - pair * 2 // 5, SLOT, "")]
            out.append(row(cells))
        out.append(end_table())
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


def yearly_table(titles, cells, years):
    """Row title and code against the years' cells: one slot per row, year and cell."""
    widths = split(WIDTH - TITLE_W - CODE_W, len(years) * len(cells))
    head = [(TITLE_W, label("Denumire"), ""), (CODE_W, label("Cod rand"), "")]
    sub = [(TITLE_W, "", ""), (CODE_W, "", "")]
    at = 0
    for y in years:
        for c, name in enumerate(cells):
            first = len(cells) > 1 and c == 0
            head.append((widths[at], label(y) if c == 0 else "", "first" if first else ("next" if c else "")))
            sub.append((widths[at], label(name), ""))
            at += 1
    out = [row(head, header=True), row(sub, header=True)]
    for r, title in enumerate(titles, 1):
        line = [(TITLE_W, label(title), ""), (CODE_W, label("%02d" % r), "")]
        line += [(w, SLOT, "") for w in widths]
        out.append(row(line))
    return "".join(out) + end_table()


def yearly(code):
    grid, cells = YEARLY[code]
    titles = GRIDS[grid]
    if code == "10b":
        # As the printed form: 2015-2016 in one table, 2017-2019 in the next.
        return heading(title(code)) + note("Anii 2015 - 2016") + yearly_table(titles, cells, YEARS[:2]) + \
            note("Anii 2017 - 2019") + yearly_table(titles, cells, YEARS[2:])
    return heading(title(code)) + yearly_table(titles, cells, YEARS)


# ---------------------------------------------------------------- chapter 2b (264 slots)

def parcels():
    return heading(title("2b")) + \
        list_table(["Denumirea parcelei", "Nr.", "Intravilan ha", "Intravilan ari", "Extravilan ha",
                    "Extravilan ari", "Nr. topografic", "Nr. cadastral", "Categoria de folosinta",
                    "Bloc fizic", "Adresa si mentiuni", "Titular"],
                   [4, 1, 1, 1, 1, 1, 2, 2, 3, 2, 4, 4], 22, numbered=False)


# ---------------------------------------------------------------- chapter 11 (119 slots)

BUILDING_ROWS = ["Suprafata construita desfasurata (mp)", "Tipul cladirii", "Anul terminarii constructiei"]


def buildings():
    addr, zone, name, code = 2600, 900, 3000, 500
    years = split(WIDTH - addr - zone - name - code, 5)
    out = [heading(title("11"))]
    out.append(row([(addr, label("Adresa"), ""), (zone, label("Zona"), ""), (name, label("Denumire"), ""),
                    (code, label("Cod rand"), "")] + [(w, label(y), "") for w, y in zip(years, YEARS)], header=True))
    for block in range(7):
        for r, caption in enumerate(BUILDING_ROWS):
            first = r == 0
            line = [(addr, SLOT if first else "", ""), (zone, SLOT if first else "", ""),
                    (name, label(caption), ""), (code, label("%02d" % (block * 3 + r + 1)), "")]
            out.append(row(line + [(w, SLOT, "") for w in years]))
    return "".join(out) + end_table()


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
        row([(WIDTH, SLOT, "")]) + end_table(),
    ]
    return "".join(out)


HEADER = (
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\r\n"
    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset238 Arial Narrow;}}\r\n"
    "\\paperw16838\\paperh11906\\margl567\\margr567\\margt567\\margb567\\landscape\r\n"
)
TITLE = (
    "\\pard\\qc\\f0\\fs24\\b ROMANIA\\par\r\n"
    "REGISTRUL AGRICOL pentru perioada 2015-2019\\b0\\par\r\n"
)
ORDER = ["2a", "2b", "3", "4a", "4a1", "4b1", "4b2", "4c", "5a", "5b", "5c", "5d", "6", "7", "8", "9",
         "10a", "10b"]
GRIDS = {}
CHAPTERS = {}


def build():
    GRIDS.update(row_titles())
    CHAPTERS.update(chapter_titles())
    parts = [HEADER, TITLE, identification(), members()]
    for code in ORDER:
        parts.append(parcels() if code == "2b" else yearly(code))
    parts += [buildings(), registers(), "}"]
    return "".join(parts).encode("ascii")


def main(path=OUT):
    text = build()
    assert text.count(b"#") == 8600
    with open(path, "wb") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else OUT)
