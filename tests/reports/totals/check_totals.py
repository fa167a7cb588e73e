#!/usr/bin/python3
"""Checks a totals workbook against sums taken straight from the register's tables.

check_totals.py <report.xlsx> <data folder> <year> [<locality>]
Exits 1 naming every cell that differs."""
import os
import sys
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


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name.lower() + ".dbf":
            return DBF(os.path.join(folder, f), load=True, char_decode_errors="replace")
    raise SystemExit("missing table " + name)


def main(report, folder, year, locality=None):
    year = int(year)
    chosen = None
    if locality is not None:
        vols = {r["IDVOL"] for r in table(folder, "Volume") if (r["LOCALIT"] or "").strip() == locality}
        chosen = {r["IDID"] for r in table(folder, "Identificare") if r["IDVOL"] in vols}
    wb = load_workbook(report)
    bad = []
    filled = 0
    for sheet, name, rows, cols in CHAPTERS:
        ws = wb[sheet]
        sums = {}
        for r in table(folder, name):
            if r["ANUL"] != year or (chosen is not None and r["IDID"] not in chosen):
                continue
            for i in range(1, rows + 1):
                for p, _ in cols:
                    v = r.get("%s%d" % (p, i))
                    if v:
                        sums[(p, i)] = sums.get((p, i), Decimal(0)) + Decimal(str(v))
        for i in range(1, rows + 1):
            for j, (p, div) in enumerate(cols):
                s = sums.get((p, i), Decimal(0))
                want = None if s == 0 else float((s / div).quantize(Decimal("0.0001"), ROUND_HALF_EVEN))
                got = ws.cell(row=4 + i, column=3 + j).value
                if isinstance(got, str) and not got.strip():
                    got = None
                if got is not None:
                    filled += 1
                if (want is None) != (got is None) or (want is not None and abs(want - got) > 1e-9):
                    bad.append("%s %s%d: %r, expected %r" % (sheet, p, i, got, want))
    for b in bad[:40]:
        print(b)
    print("filled", filled, "wrong", len(bad))
    sys.exit(1 if bad or filled == 0 else 0)


if __name__ == "__main__":
    main(*sys.argv[1:])
