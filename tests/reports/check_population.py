"""Selects the population list from the tables with dbfread and compares it with a written list.

usage: check_population.py DATADIR XLSX YEAR LOCALITY SEX FROM TO
LOCALITY "" for any, SEX 0/1/2, FROM and TO as yyyy-mm-dd (FROM "" for no lower bound).
Prints "OK <rows>" when the workbook holds exactly the expected persons in locality order.
"""
import datetime
import os
import sys
import unicodedata

from dbfread import DBF
from openpyxl import load_workbook


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name.lower() + ".dbf":
            return list(DBF(os.path.join(folder, f), encoding="cp1250"))
    raise SystemExit("missing " + name)


def key(text):
    return "".join(c for c in unicodedata.normalize("NFKD", text.upper()) if not unicodedata.combining(c))


def main(folder, xlsx, year, locality, sex, start, end):
    vols = {v["IDVOL"]: v for v in table(folder, "Volume")}
    ids = {i["IDID"]: i for i in table(folder, "Identificare")}
    start = datetime.date.fromisoformat(start) if start else None
    end = datetime.date.fromisoformat(end)
    expected = []
    for c in table(folder, "Cap1"):
        i = ids.get(c["IDID"])
        v = vols.get(i["IDVOL"]) if i else None
        if not v or c["ANUL"] != int(year) or (c["DECEDAT"] or "").strip() == "DA":
            continue
        if v["TIPRA"] != 1 or (i["ANULAT"] or "").strip() == "DA":
            continue
        if locality and (v["LOCALIT"] or "").strip() != locality:
            continue
        if not (c["NUME"] or "").strip() and not (c["PRENUME"] or "").strip():
            continue
        # A member without a personal code (no sex, no birth date) counts as sex "1", born
        # 30.12.1899; the list leaves such a date empty.
        if sex != "0" and ((c["CODSEX"] or "").strip() or "1") != sex:
            continue
        born = c["DATAN"] or datetime.date(1899, 12, 30)
        if born > end or (start and born < start):
            continue
        name = (c["NUME"] or "").strip() + " " + (c["INIT"] or "").strip() + ". " + (c["PRENUME"] or "").strip()
        expected.append(((v["LOCALIT"] or "").strip(), name, (c["CNP"] or "").strip(),
                         (born - datetime.date(1899, 12, 30)).days or None, int(i["POZ"])))
    ws = load_workbook(xlsx).active
    got = []
    for row in ws.iter_rows(min_row=8, values_only=True):
        if row[0] is None:
            break
        # The birth date reads as a date (a date format), not as a bare day number; an unknown
        # one is left empty.
        if row[4] is not None and not isinstance(row[4], datetime.datetime):
            print("birth date %r is not a date" % (row[4],))
            return 1
        days = (row[4].date() - datetime.date(1899, 12, 30)).days if row[4] is not None else None
        got.append((str(row[1] or "").strip(), " ".join(str(row[2] or "").split(" ")).strip(),
                    str(row[3] or "").strip(), days, int(row[5] or 0)))
    norm = lambda r: (r[0], " ".join(r[1].split()), r[2], -1 if r[3] is None else r[3], r[4])
    if sorted(map(norm, got)) != sorted(map(norm, expected)):
        print("rows differ: %d written, %d expected" % (len(got), len(expected)))
        print(sorted(set(map(norm, got)) ^ set(map(norm, expected)))[:5])
        return 1
    order = [key(r[0]) for r in got]
    if order != sorted(order):
        print("localities out of order")
        return 1
    print("OK %d" % len(got))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
