#!/usr/bin/python3
"""check_print.py sees each fault a page shows beside its neighbours: a small workbook printed
by LibreOffice with the fault, and mended, for each check. Run: check_print_test.py [soffice]"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

from openpyxl import Workbook  # noqa: E402
from openpyxl.chart import BarChart, Reference  # noqa: E402
from openpyxl.styles import Alignment, Font  # noqa: E402
from openpyxl.worksheet.pagebreak import Break  # noqa: E402

import check_print  # noqa: E402
import make_annex2_template as annex2  # noqa: E402
import make_opis_template as opis  # noqa: E402


def rows(ws, first, count, columns, value=lambda r, c: r * 100 + c + 0.25):
    for r in range(first, first + count):
        for c in columns:
            ws.cell(row=r, column=c, value=value(r, c)).number_format = "0.00_ "


def sheet(*heads):
    """A workbook whose first row holds the captions, repeated on every page."""
    wb = Workbook()
    ws = wb.active
    for c, t in enumerate(heads, start=1):
        ws.cell(row=1, column=c, value=t).font = Font(bold=True)
    ws.print_title_rows = "1:1"
    return wb, ws


def heading(mended):
    wb = Workbook()
    ws = wb.active
    ws["A1"] = "LISTA GOSPODARIILOR"
    ws["A1"].font = Font(bold=True, size=14)
    for c, t in enumerate(["Nume", "Suprafata"], start=1):
        ws.cell(row=3, column=c, value=t).font = Font(bold=True)
    for r in range(4, 60):
        ws.cell(row=r, column=1, value="GOSPODAR %d" % r)
    rows(ws, 4, 56, [2])
    ws.column_dimensions["A"].width = 30
    ws.print_title_rows = "1:3"
    if not mended:
        ws.row_breaks.append(Break(id=3))
    return wb


def years(mended):
    """Annex 2's year blocks: five years of four columns after a wide caption column."""
    wb = Workbook()
    ws = wb.active
    annex2.title(ws, "CAPITOLUL II", "a) Terenuri aflate in proprietate (ha)")
    titles = ["Teren arabil %d" % i for i in range(1, 19)]
    annex2.four(ws, 6, titles)
    for y in range(5):
        # A label wider than one column: cut where its block is split.
        ws.cell(row=4, column=3 + 4 * y).value = "Anul agricol %d" % annex2.YEARS[y]
    for y in range(5):
        rows(ws, 6, 18, range(4 + 4 * y, 7 + 4 * y))
    return wb


def conditions(mended):
    """A list whose last column would print alone on pages across."""
    wb = Workbook()
    ws = wb.active
    heads = ["Nr. crt.", "Localitatea", "TIP", "Volum", "Pozitia", "ROL", "Denumire", "CNP", "Strada", "Nr.",
             "Bloc", "Scara", "Etaj", "Ap.", "Cap. 2a", "Cap. 7", "Cap. 9"]
    widths = (7, 20, 5, 7, 7, 9, 34, 15, 22, 6, 6, 6, 6, 6, 18, 18, 18)
    for c, (t, w) in enumerate(zip(heads, widths), start=1):
        ws.cell(row=3, column=c, value=t).font = Font(bold=True)
        ws.column_dimensions[opis.get_column_letter(c)].width = w
    for r in range(4, 40):
        texts = [r - 3, "DEALU", 1, 2, r, "R%d" % r, "POPESCU ION %d" % r, "1%012d" % r, "PRINCIPALA", r]
        for c, v in enumerate(texts, start=1):
            ws.cell(row=r, column=c, value=v)
    rows(ws, 4, 36, range(15, 18))
    ws.print_title_rows = "3:3"
    ws.page_setup.orientation = "landscape"
    if mended:
        ws.print_title_cols = "A:H"
        ws.col_breaks.append(Break(id=14))
    return wb


def uneven(mended):
    wb, ws = sheet("Adresa", "Suprafata")
    for r in range(2, 6):
        a = ws.cell(row=r, column=1, value="ANTOFILOAIA, STRADA PRIMARIEI NUMARUL %d BLOC A" % r)
        a.alignment = Alignment(wrap_text=True, vertical="top")
        n = ws.cell(row=r, column=2, value=r + 0.5)
        n.number_format = "0.00_ "
        if mended:
            n.alignment = Alignment(vertical="top")
        ws.row_dimensions[r].height = 30
    ws.column_dimensions["A"].width = 25
    return wb


def split_number(mended):
    wb, ws = sheet("Parcela", "Nr. cadastral")
    for r in range(2, 6):
        ws.cell(row=r, column=1, value="TARLA %d" % r)
        ws.cell(row=r, column=2, value="1234567%d" % r).alignment = Alignment(wrap_text=True, vertical="top")
        ws.cell(row=r, column=1).alignment = Alignment(vertical="top")
    ws.column_dimensions["B"].width = 14 if mended else 5
    return wb


def chart(mended):
    """The totals' chart: its values in a hidden column, plotted only when hidden cells are."""
    wb, ws = sheet("Denumire", "Cod rand", "Suprafata (ha)")
    for r in range(2, 8):
        ws.cell(row=r, column=1, value="Teren %d" % r)
        ws.cell(row=r, column=2, value="%02d" % (r - 1))
        ws.cell(row=r, column=3, value=r * 1.5).number_format = "0.00_ "
        ws.cell(row=r, column=5, value="=C%d" % r)
    ws.column_dimensions["E"].hidden = True
    c = BarChart()
    c.title = "Suprafete"
    c.visible_cells_only = not mended
    c.add_data(Reference(ws, min_col=5, min_row=2, max_row=7))
    c.set_categories(Reference(ws, min_col=2, min_row=2, max_row=7))
    c.legend = None
    ws.add_chart(c, "A10")
    ws.column_dimensions["A"].width = 40   # the chart stays within the printed columns
    ws.print_area = "A1:C30"
    return wb


def separator(mended):
    wb, ws = sheet("Capitol", "Suprafata")
    ws["A2"], ws["B2"] = "II b)", 12.34
    ws["B2"].number_format = "0.00_ "
    ws["A3"] = "III"
    if mended:
        ws["B3"] = 11.66
        ws["B3"].number_format = "0.00_ "
    else:
        ws["B3"] = "11,66"
        ws["B3"].alignment = Alignment(horizontal="right")
    return wb


def titles_hold_rows(mended):
    """An income form: captions, rows of products with their products' sums, a bold total beside
    them; the print titles must be the captions alone."""
    wb, ws = sheet("Cod", "Denumire", "Cantitate", "Coeficient", "Venit")
    for r in range(2, 80):
        ws.cell(row=r, column=1, value="%d" % (100 + r))
        ws.cell(row=r, column=2, value="Produs %d" % r)
        ws.cell(row=r, column=4, value=r).number_format = "0_ "
        ws.cell(row=r, column=5, value="=C%d*D%d" % (r, r)).number_format = "0.00_ "
    ws["G4"], ws["H4"] = "VENIT NET", "=SUM(E2:E79)"
    ws["G4"].font = ws["H4"].font = Font(bold=True)
    ws.print_title_rows = "1:1" if mended else "1:4"
    return wb


def empty_list(mended):
    """A list with no row: the template's detail row with its markers, or the rows taken out."""
    wb, ws = sheet("Nr. crt.", "Numele si prenumele", "CNP", "Localitatea")
    ws.column_dimensions["B"].width = 30
    ws.column_dimensions["C"].width = 16
    if not mended:
        for c, m in enumerate(("%NRCRT", "#NUME1", "#CNP1", "#LOCALIT"), start=1):
            ws.cell(row=2, column=c, value=m)
    else:
        ws["A3"] = "Nu exista gospodarii de tipul ales."
    return wb


# fixture, the fault's words, the template scripts' mending left out of the faulty layout
CASES = [(heading, "holds only the title rows", ()),
         (years, "without its label", ("block_breaks",)),
         (conditions, "one data column", ("block_breaks",)),
         (uneven, "its cells stand", ("row_alignment",)),
         (split_number, "not printed whole as often", ("fit_captions",)),
         (chart, "draws no mark", ()),
         (separator, "two decimal separators", ()),
         (titles_hold_rows, "repeat rows of the table", ()),
         (empty_list, "template marker", ())]


def main(soffice="soffice"):
    work = tempfile.mkdtemp()
    try:
        books = []
        for make, _, skip in CASES:
            for mended in (False, True):
                path = os.path.join(work, "%s_%s.xlsx" % (make.__name__, "mended" if mended else "fault"))
                # The faulty layout is saved without the mending that would hide its fault.
                kept = {name: getattr(opis, name) for name in skip}
                if not mended:
                    for name in skip:
                        setattr(opis, name, lambda *args: None)
                try:
                    opis.save_fixed(make(mended), path)
                finally:
                    for name, f in kept.items():
                        setattr(opis, name, f)
                books.append(path)
        subprocess.run([soffice, "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                        "--convert-to", "pdf", "--outdir", work] + books, check=True, capture_output=True)
        failed = []
        for make, fault, _ in CASES:
            for mended in (False, True):
                book = os.path.join(work, "%s_%s.xlsx" % (make.__name__, "mended" if mended else "fault"))
                found = check_print.check_book(book, book[:-5] + ".pdf")
                seen = [f for f in found if fault in f]
                if not mended and not seen:
                    failed.append("%s: %r not seen, only %s" % (make.__name__, fault, found))
                if mended and found:
                    failed.append("%s mended: %s" % (make.__name__, found))
        for f in failed:
            print(f)
        return 1 if failed else 0
    finally:
        if os.environ.get("PRINT_CHECK_KEEP"):
            shutil.copytree(work, os.environ["PRINT_CHECK_KEEP"], dirs_exist_ok=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
