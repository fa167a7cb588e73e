#!/usr/bin/python3
"""Selects a household or street list from the tables with dbfread and compares it with the
written workbook (openpyxl).

usage: check_lists.py KIND XLSX DATADIR YEAR [FROM TO DECEASED]
KIND: composition, familysize, byage (FROM, TO as yyyy-mm-dd, DECEASED 0/1), households,
streets, oddeven. Prints "OK <rows>" or what differs."""
import datetime
import os
import sys

from dbfread import DBF
from openpyxl import load_workbook

KIN = ["cap de gospodarie", "sot/sotie", "fiu/fiica", "alte rude", "neinrudit"]


def table(folder, name):
    for f in os.listdir(folder):
        if f.lower() == name.lower() + ".dbf":
            return list(DBF(os.path.join(folder, f), encoding="cp1250"))
    raise SystemExit("missing " + name)


def t(v):
    return "" if v is None else str(v).strip()


def cancelled(i):
    return t(i["ANULAT"]) == "DA"


def sheet_rows(ws, first, width, stop=None):
    rows = []
    for r in range(first, ws.max_row + 1):
        row = tuple(ws.cell(row=r, column=c).value for c in range(1, width + 1))
        if stop is not None and stop in row:
            break
        if all(v is None or t(v) == "" for v in row):
            break
        rows.append(tuple(None if (v is None or t(v) == "") else v for v in row))
    return rows


def num(v):
    return int(v) if v not in (None, "") else None


def relation(code):
    code = t(code)
    if not code.isdigit():
        return KIN[4]
    return KIN[int(code) - 1] if 1 <= int(code) <= 5 else ""


def member_name(c):
    name = " ".join((t(c["NUME"]) + " " + t(c["INIT"]) + ". " + t(c["PRENUME"])).split())
    name = name.replace(" .", "", 1)
    return name if len(name) >= 3 else ""


def main(kind, xlsx, folder, year, *more):
    year = int(year)
    vols = {v["IDVOL"]: v for v in table(folder, "Volume")}
    ids = {i["IDID"]: i for i in table(folder, "Identificare")}
    ws = load_workbook(xlsx).active

    if kind in ("composition", "familysize", "byage"):
        members = [c for c in table(folder, "Cap1") if c["ANUL"] == year and c["IDID"] in ids
                   and ids[c["IDID"]]["IDVOL"] in vols and vols[ids[c["IDID"]]["IDVOL"]]["TIPRA"] == 1]
    if kind == "composition":
        rows = []
        for c in members:
            i = ids[c["IDID"]]
            v = vols[i["IDVOL"]]
            name = member_name(c)
            if cancelled(i) or not name:
                continue
            rol = t(i["ROL"])
            rows.append(((t(v["LOCALIT"]), v["VOLUM"], i["POZ"], t(c["COD"])),
                         [int(rol) if rol.isdigit() and int(rol) else None, t(i["NUME1"]) or None,
                          t(c["CNP"]) or None, name, relation(c["COD"]) or None]))
        rows.sort(key=lambda r: r[0])
        last = "??"
        want = []
        for _, r in rows:
            holder = r[1] or ""
            if holder == last:
                r[0] = r[1] = None
            else:
                last = holder
            want.append(tuple(r))
        got = [(num(r[0]), r[1], r[2], r[3], r[4]) for r in sheet_rows(ws, 5, 5)]
        # Members of one household in relation order; equal codes may come either way.
        same = sorted(got, key=str) == sorted(want, key=str) and \
            [r[:2] for r in got] == [r[:2] for r in want]
    elif kind == "familysize":
        per = {}
        for c in members:
            per[c["IDID"]] = per.get(c["IDID"], 0) + 1
        fam = {}
        for idid, n in per.items():
            key = (t(vols[ids[idid]["IDVOL"]]["LOCALIT"]), n)
            fam[key] = fam.get(key, 0) + 1
        want = [(k[0], k[1], n) for k, n in sorted(fam.items())]
        got = [(r[1], num(r[2]), num(r[3])) for r in sheet_rows(ws, 6, 4)]
        same = got == want
    elif kind == "byage":
        start, end = (datetime.date.fromisoformat(d) for d in more[:2])
        deceased = more[2] == "1"
        per = {}
        for c in members:
            i = ids[c["IDID"]]
            if cancelled(i) or (not deceased and t(c["DECEDAT"]) == "DA"):
                continue
            if c["DATAN"] is None or not (start <= c["DATAN"] <= end):
                continue
            v = vols[i["IDVOL"]]
            key = (t(v["LOCALIT"]), v["VOLUM"], i["POZ"], t(i["ROL"]) or None, t(i["NUME1"]) or None)
            per[key] = per.get(key, 0) + 1
        want = sorted(k + (n,) for k, n in per.items())
        got_rows = [(r[1], num(r[2]), num(r[3]), None if r[4] is None else t(r[4]), r[5], num(r[6]))
                    for r in sheet_rows(ws, 6, 7)]
        order = [(r[0], r[3] or "") for r in got_rows]
        same = sorted(got_rows, key=str) == sorted(want, key=str) and order == sorted(order)
        got = got_rows
    else:
        listed = []
        for i in ids.values():
            v = vols.get(i["IDVOL"])
            if v is None or cancelled(i) or v["TIPRA"] not in (1, 2, 3):
                continue
            b = "3" if v["TIPRA"] == 3 else "1"
            listed.append((t(v["LOCALIT"]).upper(), t(i["NUME" + b]), t(i["STRADA" + b]).upper(),
                           t(i["NR" + b]), int(b)))
        if kind == "households":
            want = sorted(listed, key=lambda r: (r[4], r[0], r[2], r[3], r[1]))
            got = [(t(r[1]), t(r[2]), t(r[3]), t(r[4]), num(r[5])) for r in sheet_rows(ws, 5, 6)]
            want = [(r[0], r[1], r[2], r[3], r[4]) for r in want]
            same = sorted(got) == sorted(want) and [g[4] for g in got] == [w[4] for w in want]
        elif kind == "streets":
            per = {}
            for r in listed:
                per[(r[0], r[2])] = per.get((r[0], r[2]), 0) + 1
            want = [(k[0], k[1], n) for k, n in sorted(per.items())]
            got = [(t(r[1]), t(r[2]), num(r[3])) for r in sheet_rows(ws, 6, 4, "TOTAL LOCUINTE")]
            same = sorted(got) == sorted(want)
        else:
            ranges = {}
            for r in listed:
                digits = "".join(ch for ch in r[3] if "0" <= ch <= "9")
                n = int(digits) if digits and int(digits) < 2 ** 31 else 0
                ev, od = ranges.setdefault((r[0], r[2]), ([], []))
                if n > 0:
                    (ev if n % 2 == 0 else od).append(n)
            want = [(k[0], k[1] or None, min(e) if e else None, max(e) if e else None,
                     min(o) if o else None, max(o) if o else None)
                    for k, (e, o) in sorted(ranges.items()) if e or o]
            got = [(t(r[1]), r[2], num(r[3]), num(r[4]), num(r[5]), num(r[6])) for r in sheet_rows(ws, 7, 7)]
            same = sorted(got, key=str) == sorted(want, key=str)
    if not same:
        print("rows differ: %d written, %d expected" % (len(got), len(want)))
        print("written ", got[:6])
        print("expected", want[:6])
        print("only written ", sorted(set(map(str, got)) - set(map(str, want)))[:4])
        print("only expected", sorted(set(map(str, want)) - set(map(str, got)))[:4])
        return 1
    print("OK %d" % len(got))
    return 0 if got else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
