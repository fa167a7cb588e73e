#!/usr/bin/python3
"""Reads Annex 2 workbooks with openpyxl, independently of the program.

  check_annex2.py dump FILE SHEET FIRST LAST [values]   prints "row col kind value" for every
                                                cell of the rows (kind: s text, n number); with
                                                "values" formulas give their last calculated value
  check_annex2.py merged FILE SHEET             prints the sheet's merged ranges
  check_annex2.py template FILE                checks the template's sheets, markers, formulas
  check_annex2.py fill IN OUT                  writes known values into the input cells
  check_annex2.py recalculated FILE            checks the values LibreOffice calculated from them
"""
import sys

from openpyxl import load_workbook
from openpyxl.utils import get_column_letter as L

NAMES = ["Cap I", "Cap IIa", "Cap IIb", "Cap III", "Cap.IVa", "Cap.IVa1", "Cap.IVb1", "Cap.IVb2", "Cap.IVc",
         "Cap Va", "Cap Vb", "Cap Vc", "Cap Vd", "Cap VI", "Cap VII", "Cap VIII", "Cap IX", "Cap Xa", "Cap Xb",
         "Cap XI", "Cap XIIa", "Cap XII a1", "Cap XII b1", "Cap XII b2", "Cap XII c", "Cap XII d", "Cap XII e",
         "Cap XII f", "Cap XIII"]

# Sheets split by holder group: sheet -> (rows written, first group column of 2015 minus 1).
FOUR = {2: (range(6, 24), 3), 4: (range(5, 22), 3), 5: (range(6, 187), 3), 6: (range(6, 31), 3),
        7: (range(6, 29), 3), 8: (range(6, 30), 3), 9: (range(6, 33), 3), 10: (range(6, 33), 4),
        11: (range(6, 58), 4), 12: (range(6, 11), 3), 13: (range(6, 20), 3), 17: (range(7, 68), 3)}
TEN = {15: range(8, 129), 16: range(7, 92)}
# Production sheets: sheet -> rows.
PRODUCTION = {21: range(8, 180), 22: range(8, 33), 23: range(8, 30), 24: range(8, 32), 25: range(8, 35),
              28: range(8, 16)}
# Unit-total sheets: sheet -> rows written.
UNIT = {14: range(6, 32), 18: range(6, 17), 19: range(7, 27)}


def sheet(wb, n):
    return wb[wb.sheetnames[n - 1]]


def dump(path, n, first, last, values=None):
    ws = sheet(load_workbook(path, data_only=values == "values"), int(n))
    for r in range(int(first), int(last) + 1):
        for c in range(1, ws.max_column + 1):
            v = ws.cell(row=r, column=c).value
            if v is None:
                continue
            kind = "s" if isinstance(v, str) else "n"
            print("%d\t%d\t%s\t%s" % (r, c, kind, v))


def merged(path, n):
    for r in sorted(str(m) for m in sheet(load_workbook(path), int(n)).merged_cells.ranges):
        print(r)


def template(path):
    wb = load_workbook(path)
    bad = []

    def expect(n, ref, value):
        got = sheet(wb, n)[ref].value
        if got != value:
            bad.append("sheet %d %s: %r, expected %r" % (n, ref, got, value))

    if wb.sheetnames != NAMES:
        bad.append("sheets %r" % wb.sheetnames)
    expect(1, "B7", "#JUDET")
    expect(1, "B8", "[LOCALIT]")
    expect(1, "B9", "#SIRUTA")
    for y in range(5):
        col = L(3 + y)
        expect(1, "%s15" % col, 2015 + y)
        expect(1, "%s16" % col, y + 1)
        for row, line in ((17, 1), (18, 2), (20, 4), (21, 5)):
            expect(1, "%s%d" % (col, row), "#A%d_%d" % (y + 1, line))
        expect(1, "%s19" % col, "#AN%d" % (y + 1))
    expect(1, "A19", "#LOCALIT")
    expect(1, "H19", "#DBF")

    expect(3, "A3", "#ANUL")
    for ref, m in (("A8", "#NRTARLAP"), ("B8", "#RAND"), ("C8", "#SUPIN"), ("E8", "#SUPEX"), ("G8", "#TARLA"),
                   ("H8", "#NRCAD"), ("I8", "#CATEG"), ("J8", "#BLOCF"), ("K8", "#MENTIUNI"), ("L8", "#DBF")):
        expect(3, ref, m)
    merged = {str(m) for m in sheet(wb, 3).merged_cells.ranges}
    for m in ("C8:D8", "E8:F8"):
        if m not in merged:
            bad.append("sheet 3: %s not merged" % m)

    for k in range(1, 6):
        total = 4 * k + 1
        expect(20, "%s4" % L(total), 2014 + k)
        expect(20, "%s8" % L(total), "=SUM(%s8:%s8)" % (L(total + 1), L(total + 3)))
    for r, code in ((8, 1), (9, 2), (10, 3)):
        expect(20, "D%d" % r, code)
    expect(20, "E9", "-")
    expect(20, "E10", "-")
    merged = {str(m) for m in sheet(wb, 20).merged_cells.ranges}
    for m in ("A8:A10", "B8:B10"):
        if m not in merged:
            bad.append("sheet 20: %s not merged" % m)

    for n, (rows, base) in FOUR.items():
        ws = sheet(wb, n)
        for r in rows:
            if not ws.cell(row=r, column=1).value and n not in (10, 11):
                bad.append("sheet %d row %d: no caption" % (n, r))
            for y in range(5):
                total = base + 4 * y
                want = "=SUM(%s%d:%s%d)" % (L(total + 1), r, L(total + 3), r)
                if ws.cell(row=r, column=total).value != want:
                    bad.append("sheet %d %s%d: %r" % (n, L(total), r, ws.cell(row=r, column=total).value))
                    break
    for n, rows in TEN.items():
        ws = sheet(wb, n)
        for r in rows:
            for y in range(5):
                for s in range(2):
                    c = 10 * y + 3 + s
                    cols = [L(10 * y + 3 + s + 2 * g) for g in range(1, 4)]
                    want = "=%s%d+%s%d+%s%d" % (cols[0], r, cols[1], r, cols[2], r)
                    if ws.cell(row=r, column=c).value != want:
                        bad.append("sheet %d %s%d: %r" % (n, L(c), r, ws.cell(row=r, column=c).value))
    for n, rows in PRODUCTION.items():
        ws = sheet(wb, n)
        for r in rows:
            if not ws.cell(row=r, column=1).value:
                bad.append("sheet %d row %d: no caption" % (n, r))
            for y in range(5):
                a = 3 + 3 * y
                want = "=%s%d*%s%d/1000" % (L(a), r, L(a + 1), r)
                if ws.cell(row=r, column=a + 2).value != want:
                    bad.append("sheet %d %s%d: %r" % (n, L(a + 2), r, ws.cell(row=r, column=a + 2).value))
    for n, rows in UNIT.items():
        ws = sheet(wb, n)
        for r in rows:
            first = 1
            if not ws.cell(row=r, column=first).value:
                bad.append("sheet %d row %d: no caption" % (n, r))
    heads = sheet(wb, 19)
    for y in range(5):
        for k, name in enumerate(["Total", "Azotoase", "Potasice", "Fosfatice"]):
            c = 10 * y + 3 + 2 * k
            if heads.cell(row=5, column=c).value != name:
                bad.append("sheet 19 %s5: %r" % (L(c), heads.cell(row=5, column=c).value))
    for n in (26, 27, 29):
        ws = sheet(wb, n)
        if not ws["A1"].value or ws.max_row > 5:
            bad.append("sheet %d: title and headings only (%d rows)" % (n, ws.max_row))
    report(bad)


def value(r, c):
    return r * 7 + c


def fill(src, out):
    wb = load_workbook(src)
    for n, (rows, base) in FOUR.items():
        ws = sheet(wb, n)
        for r in rows:
            for y in range(5):
                for g in range(1, 4):
                    ws.cell(row=r, column=base + 4 * y + g, value=value(r, base + 4 * y + g))
    for n, rows in TEN.items():
        ws = sheet(wb, n)
        for r in rows:
            for y in range(5):
                for c in range(10 * y + 5, 10 * y + 11):
                    ws.cell(row=r, column=c, value=value(r, c))
    for n, rows in PRODUCTION.items():
        ws = sheet(wb, n)
        for r in rows:
            for y in range(5):
                ws.cell(row=r, column=3 + 3 * y, value=value(r, 3 + 3 * y) / 100)
                ws.cell(row=r, column=4 + 3 * y, value=value(r, 4 + 3 * y) * 10)
    ws = sheet(wb, 20)
    for k in range(1, 6):
        for g in range(1, 4):
            ws.cell(row=8, column=4 * k + 1 + g, value=value(8, 4 * k + 1 + g))
    wb.save(out)


def recalculated(path):
    wb = load_workbook(path, data_only=True)
    bad = []

    def near(n, r, c, got, want):
        if got is None or abs(got - want) > 1e-6:
            bad.append("sheet %d %s%d: %r, expected %r" % (n, L(c), r, got, want))

    for n, (rows, base) in FOUR.items():
        ws = sheet(wb, n)
        for r in rows:
            for y in range(5):
                t = base + 4 * y
                near(n, r, t, ws.cell(row=r, column=t).value, sum(value(r, t + g) for g in range(1, 4)))
    for n, rows in TEN.items():
        ws = sheet(wb, n)
        for r in rows:
            for y in range(5):
                for s in range(2):
                    c = 10 * y + 3 + s
                    near(n, r, c, ws.cell(row=r, column=c).value, sum(value(r, c + 2 * g) for g in range(1, 4)))
    for n, rows in PRODUCTION.items():
        ws = sheet(wb, n)
        for r in rows:
            for y in range(5):
                a = 3 + 3 * y
                near(n, r, a + 2, ws.cell(row=r, column=a + 2).value,
                     value(r, a) / 100 * (value(r, a + 1) * 10) / 1000)
    ws = sheet(wb, 20)
    for k in range(1, 6):
        t = 4 * k + 1
        near(20, 8, t, ws.cell(row=8, column=t).value, sum(value(8, t + g) for g in range(1, 4)))
    report(bad)


def report(bad):
    for b in bad[:40]:
        print(b)
    if bad:
        print("%d problems" % len(bad))
        sys.exit(1)


if __name__ == "__main__":
    {"dump": dump, "merged": merged, "template": template, "fill": fill, "recalculated": recalculated}[sys.argv[1]](*sys.argv[2:])
