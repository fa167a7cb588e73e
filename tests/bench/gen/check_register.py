"""Reads every table of a data folder with dbfread and checks the register's keys.

usage: check_register.py FOLDER
Prints one line per problem and "OK <tables> <records>" at the end when there is none.
"""
import configparser
import os
import sys
from collections import defaultdict

from dbfread import DBF

YEARS = range(2015, 2020)
YEARLY = ["CAP2A", "CAP3", "CAP4A", "CAP4A1", "CAP4B1", "CAP4B2", "CAP4C", "CAP5A", "CAP5B",
          "CAP5C", "CAP5D", "CAP6", "CAP7", "CAP8", "CAP9", "CAP10A", "CAP10B"]
COUNTERS = {"IDVOL": ("VOLUME", "IDVOL"), "IDID": ("IDENTIFICARE", "IDID"),
            "IDADEV": ("ADEVERINTE", "IDADEV"), "IDADEVEL": ("ADEVELIB", "IDADEVEL"),
            "ID15A": ("CAP15A", "ID15A"), "ID15B": ("CAP15B", "ID15B"), "ID12": ("CAP12", "ID12"),
            "ID13": ("CAP13", "ID13"), "ID14": ("CAP14", "ID14"), "IDLOG": ("LOG", "IDLOG")}


def main(folder):
    problems = []
    tables = {}
    records = 0
    for name in sorted(os.listdir(folder)):
        if name.lower().endswith(".dbf"):
            rows = list(DBF(os.path.join(folder, name), encoding="cp1250", char_decode_errors="strict"))
            tables[name[:-4].upper()] = rows
            records += len(rows)
    if len(tables) != 33:
        problems.append("tables: %d, expected 33" % len(tables))

    households = {r["IDID"] for r in tables["IDENTIFICARE"]}
    volumes = {r["IDVOL"] for r in tables["VOLUME"]}
    for r in tables["IDENTIFICARE"]:
        if r["IDVOL"] not in volumes:
            problems.append("IDENTIFICARE %s: volume %s missing" % (r["IDID"], r["IDVOL"]))
    for t in YEARLY + ["CAP1", "CAP2B", "FISIERE", "CAP11", "CAP12", "CAP13", "CAP14", "CAP15A",
                       "CAP15B", "CAP16", "ADEVELIB"]:
        for r in tables[t]:
            if r["IDID"] not in households:
                problems.append("%s: IDID %s names no household" % (t, r["IDID"]))
                break
    for t in YEARLY:
        seen = defaultdict(int)
        for r in tables[t]:
            seen[(r["IDID"], r["ANUL"])] += 1
        for h in households:
            for y in YEARS:
                if seen.get((h, y)) != 1:
                    problems.append("%s: household %s year %s has %s records" % (t, h, y, seen.get((h, y), 0)))
    heads = {(r["IDID"], r["ANUL"]) for r in tables["CAP1"] if r["RAND"] == 1 and r["COD"] == "1"}
    for h in households:
        for y in YEARS:
            if (h, y) not in heads:
                problems.append("CAP1: household %s year %s has no head" % (h, y))
    parcels = {(r["IDID"], r["ANUL"], r["RAND"]) for r in tables["CAP2B"]}
    for r in tables["FISIERE"]:
        if (r["IDID"], r["ANUL"], r["RAND"]) not in parcels:
            problems.append("FISIERE: no parcel for %s" % r)
    for t, key in (("CAP15A", "ID15A"), ("CAP15B", "ID15B")):
        pairs = defaultdict(list)
        for r in tables[t]:
            pairs[r[key]].append(r)
        for k, rows in pairs.items():
            ok = (len(rows) == 2 and rows[0]["IDID"] == rows[1]["IDID2"]
                  and rows[1]["IDID"] == rows[0]["IDID2"]
                  and sorted([rows[0]["SUPDATA"] > 0, rows[1]["SUPDATA"] > 0]) == [False, True]
                  and rows[0]["SUPDATA"] == rows[1]["SUPPRIM"] and rows[1]["SUPDATA"] == rows[0]["SUPPRIM"])
            if not ok:
                problems.append("%s: contract %s is not a mirror pair" % (t, k))
    for r in tables["CAP11"]:
        if r["RAND"] % 3 != 1:
            problems.append("CAP11: row code %s" % r["RAND"])

    ini = configparser.ConfigParser()
    ini.optionxform = str.upper
    with open(os.path.join(folder, "HOLVIK.set"), encoding="cp1250") as f:
        ini.read_file(f)
    for counter, (t, col) in COUNTERS.items():
        largest = max([r[col] for r in tables[t]] or [0])
        value = int(ini["INDEX"].get(counter, "0"))
        if value <= largest:
            problems.append("counter %s = %s, largest %s is %s" % (counter, value, col, largest))

    for p in problems[:50]:
        print(p)
    if not problems:
        print("OK %d %d" % (len(tables), records))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
