#!/usr/bin/python3
"""Checks a totals workbook against sums taken straight from the register's tables.

check_totals.py <report.xlsx> <data folder> <year> [--locality L] [--type T] [--titles FILE]
                [--recalculated FILE]
--titles names a file of the household window's row titles, "<grid>\t<row>\t<title>" a line;
--recalculated the report after LibreOffice opened and saved it again.
Exits 1 naming every cell that differs."""
import argparse
import datetime
import os
import sys
import zipfile
from decimal import ROUND_HALF_EVEN, Decimal

from dbfread import DBF
from openpyxl import load_workbook

# sheet, table, rows, (prefix, divisor) in the sheet's column order
CHAPTERS = [
    ("Cap.2a)", "Cap2A", 18, [("LOC", 10000), ("INTRA", 10000), ("EXTRA", 10000)]),
    ("Cap.3", "Cap3", 17, [("S", 10000)]),
    ("Cap.4a)", "Cap4A", 181, [("S", 10000)]),
    ("Cap.4a1)", "Cap4A1", 25, [("S", 10000)]),
    ("Cap.4b1)", "Cap4B1", 23, [("S", 100)]),
    ("Cap.4b2)", "Cap4B2", 24, [("S", 100)]),
    ("Cap.4c)", "Cap4C", 27, [("S", 100)]),
    ("Cap.5a)", "Cap5A", 14, [("R", 1), ("T", 1)]),
    ("Cap.5b)", "Cap5B", 27, [("S", 10000), ("N", 1)]),
    ("Cap.5c)", "Cap5C", 5, [("S", 10000)]),
    ("Cap.5d)", "Cap5D", 14, [("S", 10000)]),
    ("Cap.6", "Cap6", 26, [("S", 10000)]),
    ("Cap.7", "Cap7", 121, [("SEMI", 1), ("SEMII", 1)]),
    ("Cap.8", "Cap8", 85, [("SEMI", 1), ("SEMII", 1)]),
    ("Cap.9", "Cap9", 61, [("N", 1)]),
    ("Cap.10a)", "Cap10A", 11, [("S", 100), ("C", 1000)]),
    ("Cap.10b)", "Cap10B", 20, [("TS", 100), ("TC", 1000), ("AZS", 100), ("AZC", 1000),
                                ("FOS", 100), ("FOC", 1000), ("POS", 100), ("POC", 1000)]),
]
CHARTS = 8


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name.lower() + ".dbf":
            return DBF(os.path.join(folder, f), load=True, char_decode_errors="replace")
    raise SystemExit("missing table " + name)


def blank(v):
    return v is None or (isinstance(v, str) and not v.strip())


def text(v):
    return "" if v is None else str(v).strip()


def number(v):
    return Decimal(0) if blank(v) else Decimal(str(v))


def day(v):
    if blank(v):
        return None
    if isinstance(v, datetime.datetime):
        return v.date()
    if isinstance(v, datetime.date):
        return v
    return datetime.datetime.strptime(str(v).strip(), "%d.%m.%Y").date()


def rows_below(ws, first, stop):
    """The detail rows from `first` until the row whose column D is `stop` (or the sheet's end)."""
    r = first
    out = []
    while r <= ws.max_row and text(ws.cell(row=r, column=4).value) != stop:
        out.append(r)
        r += 1
    return out, r


def main():
    a = argparse.ArgumentParser()
    a.add_argument("report")
    a.add_argument("folder")
    a.add_argument("year", type=int)
    a.add_argument("--locality")
    a.add_argument("--type", type=int)
    a.add_argument("--titles")
    a.add_argument("--recalculated")
    o = a.parse_args()

    volumes = {r["IDVOL"]: r for r in table(o.folder, "Volume")
               if (o.locality is None or text(r["LOCALIT"]) == o.locality)
               and (o.type is None or int(r["TIPRA"] or 0) == o.type)}
    households = table(o.folder, "Identificare")
    filtered = o.locality is not None or o.type is not None
    # Cancelled households are summed; only the summary leaves them out.
    chosen = {r["IDID"] for r in households if r["IDVOL"] in volumes} if filtered else None
    wb = load_workbook(o.report)
    bad = []
    filled = 0

    ws = wb["Rezumat"]
    want_head = ("Localitatea " + o.locality) if o.locality is not None else ""
    if text(ws["A6"].value) != want_head:
        bad.append("Rezumat A6: %r, expected %r" % (ws["A6"].value, want_head))
    want_type = ("TIP %d" % o.type) if o.type is not None else ""
    if text(ws["C6"].value) != want_type:
        bad.append("Rezumat C6: %r, expected %r" % (ws["C6"].value, want_type))
    counts = {}
    for r in households:
        if r["IDVOL"] in volumes and text(r["ANULAT"]) != "DA":
            v = volumes[r["IDVOL"]]
            key = (text(v["LOCALIT"]), int(v["TIPRA"]), int(v["VOLUM"]))
            counts[key] = counts.get(key, 0) + 1
    detail, total_row = rows_below(ws, 9, "TOTAL POZITII")
    got = sorted((text(ws.cell(row=r, column=2).value), int(number(ws.cell(row=r, column=3).value)),
                  int(number(ws.cell(row=r, column=4).value)), int(number(ws.cell(row=r, column=5).value)))
                 for r in detail)
    want = sorted(k + (n,) for k, n in counts.items())
    if got != want:
        bad.append("Rezumat: %d volume rows %r..., expected %d %r..." % (len(got), got[:3], len(want), want[:3]))
    if text(ws.cell(row=total_row, column=4).value) != "TOTAL POZITII":
        bad.append("Rezumat: no TOTAL POZITII row")

    titles = {}
    if o.titles:
        for line in open(o.titles, encoding="utf-8").read().splitlines():
            grid, row, title = line.split("\t", 2)
            titles[(grid.lower(), int(row))] = title

    for sheet, name, rows, cols in CHAPTERS:
        ws = wb[sheet]
        sums = {}
        for r in table(o.folder, name):
            if r["ANUL"] != o.year or (chosen is not None and r["IDID"] not in chosen):
                continue
            for i in range(1, rows + 1):
                for p, _ in cols:
                    v = r.get("%s%d" % (p, i))
                    if v:
                        sums[(p, i)] = sums.get((p, i), Decimal(0)) + Decimal(str(v))
        for i in range(1, rows + 1):
            if o.titles:
                want_title = titles.get((name.lower() + "s", i))
                if ws.cell(row=4 + i, column=1).value != want_title:
                    bad.append("%s title %d: %r, expected %r" % (sheet, i, ws.cell(row=4 + i, column=1).value, want_title))
                if ws.cell(row=4 + i, column=2).value != "%02d" % i:
                    bad.append("%s code %d: %r" % (sheet, i, ws.cell(row=4 + i, column=2).value))
            for j, (p, div) in enumerate(cols):
                s = sums.get((p, i), Decimal(0))
                want = None if s == 0 else float((s / div).quantize(Decimal("0.0001"), ROUND_HALF_EVEN))
                got = ws.cell(row=4 + i, column=3 + j).value
                if blank(got):
                    got = None
                if got is not None:
                    filled += 1
                if (want is None) != (got is None) or (want is not None and abs(want - got) > 1e-9):
                    bad.append("%s %s%d: %r, expected %r" % (sheet, p, i, got, want))

    # Buildings: one row per type of the year, areas of 0 left out.
    k = o.year - 2014
    per_type = {}
    for r in table(o.folder, "Cap11"):
        area = number(r["SUPRAF%d" % k])
        if area > 0 and (chosen is None or r["IDID"] in chosen):
            t = text(r["TIP%d" % k])
            n, s = per_type.get(t, (0, Decimal(0)))
            per_type[t] = (n + 1, s + area)
    ws = wb["Cap.11"]
    got = [(text(ws.cell(row=r, column=1).value), int(number(ws.cell(row=r, column=2).value)),
            number(ws.cell(row=r, column=3).value).quantize(Decimal("0.01")))
           for r in range(5, ws.max_row + 1) if not blank(ws.cell(row=r, column=2).value)]
    want = [(t, n, s.quantize(Decimal("0.01"))) for t, (n, s) in sorted(per_type.items())]
    if got != want or not want:
        bad.append("Cap.11: %r, expected %r" % (got[:5], want[:5]))

    # Certificates: every household's, by date and number, whatever the filters.
    want = sorted(((day(r["ATESTDATA"]) or datetime.date.min, text(r["ATESTNR"]))
                   for r in table(o.folder, "Cap12")))
    ws = wb["Cap.12"]
    got = [(day(ws.cell(row=r, column=9).value) or datetime.date.min, text(ws.cell(row=r, column=8).value))
           for r in range(5, ws.max_row + 1) if not blank(ws.cell(row=r, column=1).value)]
    if got != want or not want:
        bad.append("Cap.12: %d rows %r..., expected %d %r..." % (len(got), got[:3], len(want), want[:3]))

    if o.recalculated:
        positions = sum(counts.values())
        ws = load_workbook(o.recalculated, data_only=True)["Rezumat"]
        _, r = rows_below(ws, 9, "TOTAL POZITII")
        total = ws.cell(row=r, column=5).value
        if total != positions:
            bad.append("recalculated TOTAL POZITII: %r, expected %d" % (total, positions))
        with zipfile.ZipFile(o.recalculated) as z:
            charts = [n for n in z.namelist() if n.startswith("xl/charts/chart")]
        if len(charts) != CHARTS:
            bad.append("recalculated: %d charts, expected %d" % (len(charts), CHARTS))

    for b in bad[:40]:
        print(b)
    print("filled", filled, "wrong", len(bad))
    sys.exit(1 if bad or filled == 0 else 0)


if __name__ == "__main__":
    main()
