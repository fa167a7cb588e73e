#!/usr/bin/python3
"""Checks an export folder "RAN_<ddMMyyyy>" against the receiving server's rules the export
has to meet, and prints, per chapter folder, the number of documents and of documents that
break each rule.

    /usr/bin/python3 bench/check_national_export.py EXPORT_DIR [--data DATA_DIR] [--year YEAR]
                                                    [--errors EroriRAN.txt]

With --data (the register the export was made from) the floors stored in Identificare.dbf are
checked against the addresses of CAP0_12 (python3-dbfread). With --errors, the list of the
documents the run left out (EroriRAN): none of them may be in the folder, and with --data and
--year every document the register holds for the year must be either in the folder or listed.

Rules (the server's validation and the types of its conversion helpers):
  whole       quantities the server types as whole positive numbers carry digits only, as
              value= attributes
  nomenclator codNomenclator of 4a1 is 181 + row, of 4c 254 + row, of the other table
              chapters the row itself
  rows        a table chapter carries every row of its form, totals included
  owner       a parcel owner named as a member of the household (CAP1) carries that
              member's personal code; one named as nobody the placeholder
  head        the head's code of CAP0_12 is the code of chapter 1's head
  nr          every succession notice carries its registration number
  series      a household's producer certificates differ in serieNumar
  identity    every household with a chapter document has an identification document
  legal       a type 1 household of holding type 2 carries elementeJuridice (PFA, II or
              IF), no other one does
  floor       (with --data) a stored floor is written in the household's addresses
  totals      a total row of a table chapter is the sum of the rows it adds up as written
              (areas as hectares x 10000 + ares x 100), an "of which" row no more than its
              parent; in 2a every row's total is its local and elsewhere areas together
  initial     a parcel owner carrying a member's code carries that member's father's initial
  country     a succession heir's address carries a country code (digits, not 0)
  year        a building carries its year of completion (a whole number above 0)
  party       a contract's party carries its code: 13 digits for a person, a fiscal code (not
              empty, not 0) for an entity
  product     a producer certificates document names each product once
  shared      a member's code (chapter 1) is neither another household's head (CAP0_12) nor
              a member of a household before it
  id          codXml is 32 digits in groups 8-4-4-4-12 and no two documents share one
  listed      (with --errors) a document listed as left out is not in the folder
  unlisted    (with --errors, --data, --year) a document of the register is in the folder or
              listed as left out
"""
import collections
import os
import re
import sys
import xml.etree.ElementTree as ET

PLACEHOLDER = "5050505050500"
ROWS = {"2a": 18, "3": 17, "4a": 181, "4a1": 25, "4b1": 23, "4b2": 24, "4c": 27, "5a": 14, "5b": 27,
        "5c": 5, "5d": 14, "6": 26, "7": 121, "8": 85, "9": 61, "10a": 11, "10b": 20}
NOMENCLATOR_BASE = {"4a1": 181, "4c": 254}
WHOLE = {
    "4b1": {"nrMP"}, "4b2": {"nrMP"}, "4c": {"nrMP"},
    "5a": {"nrPomiPeRod", "nrPomiTineri"}, "5b": {"nrPomiPeRod", "nrHA"},
    "10a": {"nrHA", "nrKG"},
    "10b": {"nrHAazotoase", "nrHAfosfatice", "nrHApotasice", "nrKGazotoase", "nrKGfosfatice",
            "nrKGpotasice", "totalHA", "totalKG"},
    "7": {"nrCapete"}, "8": {"nrCapete"}, "9": {"nrBucati"},
    "2a": {"altelocHA", "localHA", "totalHA"}, "3": {"nrHA"}, "4a": {"nrHA"}, "4a1": {"nrHA"},
    "5c": {"nrHA"}, "5d": {"nrHA"}, "6": {"nrHA"},
    "11": {"suprafataConstruitaDesfasurataMP", "suprafataConstruitaLaSolMP"},
    "14": {"pretRON", "suprafataHA"},
    "15a": {"suprafataMP"}, "15b": {"suprafataMP"},
    "2b": {"intravilanHA", "extravilanHA"},
}
DIGITS = re.compile(r"^[0-9]+$")
CODE_ID = re.compile(r"^[0-9]{8}-[0-9]{4}-[0-9]{4}-[0-9]{4}-[0-9]{12}$")


def span(a, b):
    return list(range(a, b + 1))


# Totals of the table chapters: (row, rows added, rows taken away, "=" or ">="), per value.
TOTALS = {
    "2a": [(10, [1, 2, 3, 4, 7, 9], [], "="), (17, [11, 13, 14, 15, 16], [], "="), (18, [10, 17], [], "=")],
    "3": [(2, span(3, 8), [], "="), (9, span(10, 15), [], "="), (17, [1, 2], [9], "=")],
    "4a": [(1, span(2, 19), [], "="), (20, span(21, 26), [], "="), (27, span(28, 30), [], "="),
           (31, span(32, 34), [], "="), (35, span(36, 37), [], "="), (38, span(39, 47), [], "="),
           (48, span(49, 53), [], "="), (54, span(55, 61), [], "="), (62, span(63, 92), [74], "="),
           (93, span(94, 98) + [174], [], "="), (99, span(100, 104), [], "="), (106, span(107, 122), [], "="),
           (123, span(124, 126), [], "="), (127, span(128, 130), [], "="), (132, span(133, 134), [], "="),
           (135, span(136, 141), [], "="), (142, span(143, 144), [], "="), (145, span(146, 149), [], "="),
           (150, span(151, 164), [], "="), (165, span(166, 168), [], "="),
           (105, [106, 123, 127, 131, 132, 135, 142, 145, 150, 165], [], "="),
           (177, [1, 20, 27, 31, 35, 38, 48, 54, 62, 93, 99, 105] + span(169, 176), [174], "="),
           (181, span(177, 180), [179], "=")],
    "4a1": [(1, span(2, 9), [], "="), (12, span(13, 15), [], "="), (10, [11, 12] + span(16, 22), [], "="),
            (23, span(24, 25), [], "=")],
    "4b1": [(9, [10], [], ">="), (1, span(2, 16), [10], "="), (17, span(18, 22), [], "="), (23, [1, 17], [], "=")],
    "4c": [(6, [7], [], ">="), (1, span(2, 23), [7], "="), (24, span(25, 27), [], "=")],
    "5a": [(1, span(2, 13), [], "=")],
    "5b": [(2, span(3, 7), [], "="), (8, span(9, 12), [], "="), (1, [2, 8, 25, 26] + span(13, 22), [], "=")],
    "5c": [(1, [2, 3], [], "=")],
    "5d": [(1, span(2, 5), [], "=")],
    "6": [(1, span(2, 19), [], "="), (26, [1] + span(21, 25), [], "=")],
    "10b": [(2, span(3, 14), [], "="), (15, span(16, 20), [], "="), (1, [2, 15], [], "=")],
}
TOTALS["4b2"] = TOTALS["4b1"]
# The values of a row: an area pair by its ares element (square metres), or a single value.
PAIRS = {"altelocARI": "altelocHA", "localARI": "localHA", "totalARI": "totalHA", "nrARI": "nrHA"}
# 10b: each row's totals are its three substances together.
ROW_SUMS = {"10b": [("totalHA", ["nrHAazotoase", "nrHAfosfatice", "nrHApotasice"]),
                    ("totalKG", ["nrKGazotoase", "nrKGfosfatice", "nrKGpotasice"])],
            "2a": [("totalARI", ["localARI", "altelocARI"])]}
LISTED = re.compile(r"IDID: ([0-9]+) (CAP[0-9a-z_]+): ")


def text(node):
    return (node.text or "").strip() if node is not None else ""


def upper(s):
    """A name part compared without regard to case and spacing; "." stands for no name."""
    s = " ".join(s.upper().split())
    return "" if s == "." else s


def load(path):
    try:
        return ET.parse(path).getroot()
    except ET.ParseError:
        return None


def members_of(root):
    """(surname, first names) -> personal code, the head's code, and code -> father's initial,
    of a CAP1 document."""
    names, head, first_row, initials = {}, None, None, {}
    for m in root.iter("membru_gospodarie"):
        d = m.find("dateMembruGospodarie")
        cnp = d.find("cnp").get("value", "") if d is not None and d.find("cnp") is not None else ""
        key = (upper(text(d.find("nume"))), upper(text(d.find("prenume"))))
        names.setdefault(key, cnp)
        initials.setdefault(cnp, upper(text(d.find("initialaTata"))))
        if text(m.find("codLegaturaRudenie")) == "1" and head is None:
            head = cnp
        if text(m.find("codRand")) == "1":
            first_row = cnp
    return names, head if head is not None else first_row, initials


def row_values(code, row):
    """The values of a table chapter's row by element, areas in square metres."""
    values = {}
    for e in row:
        name = e.tag
        if name in PAIRS.values():
            continue
        v = float(e.get("value", "0") or 0)
        if name in PAIRS:
            hectares = row.find(PAIRS[name])
            v = round(float(hectares.get("value", "0") or 0)) * 10000 + round(v * 100)
        values[name] = v
    return values


def totals_hold(code, chapter):
    rows = {int(r.get("codRand")): row_values(code, r) for r in chapter}
    for target, parts in ROW_SUMS.get(code, []):
        for v in rows.values():
            if target in v and abs(v[target] - sum(v.get(p, 0) for p in parts)) > 1e-6:
                return False
    for target, plus, minus, op in TOTALS.get(code, []):
        if target not in rows:
            continue
        for name in rows[target]:
            total = sum(rows.get(k, {}).get(name, 0) for k in plus) - sum(rows.get(k, {}).get(name, 0) for k in minus)
            written = rows[target][name]
            if (op == "=" and abs(written - total) > 1e-6) or (op == ">=" and written < total - 1e-6):
                return False
    return True


def expected_documents(data, year):
    """chapter folder -> households the register holds a document for in the working year."""
    from dbfread import DBF
    names = {f.lower(): f for f in os.listdir(data)}

    def rows(n):
        return DBF(os.path.join(data, names[n.lower()]), encoding="cp1250", char_decode_errors="replace")
    volumes = {int(r["IDVOL"]): int(r["TIPRA"] or 0) for r in rows("Volume.dbf")}
    types = {int(r["IDID"]): volumes[int(r["IDVOL"] or 0)] for r in rows("Identificare.dbf")
             if (r["ANULAT"] or "") != "DA" and int(r["IDVOL"] or 0) in volumes}
    live = set(types)

    def of(n, keep):
        return {int(r["IDID"]) for r in rows(n) if keep(r)} & live
    out = {"CAP0_12": {i for i, t in types.items() if t in (1, 2)},
           "CAP0_34": {i for i, t in types.items() if t in (3, 4)}}
    out["CAP1"] = of("Cap1.dbf", lambda r: int(r["ANUL"]) == year) & out["CAP0_12"]
    for c in ROWS:
        out["CAP" + c] = of("Cap" + c + ".dbf", lambda r: int(r["ANUL"]) == year)
    out["CAP2b"] = of("Cap2b.dbf", lambda r: int(r["ANUL"]) == year and (r["INLOC"] or "") == "DA")
    out["CAP11"] = of("Cap11.dbf", lambda r: (r["SUPRAF%d" % (year - 2014)] or 0) > 0)
    for c in ("12", "13", "14", "15a", "15b"):
        out["CAP" + c] = of("Cap" + c + ".dbf", lambda r: True)
    texts = {}
    for r in sorted(rows("Cap16.dbf"), key=lambda r: (r["IDID"], r["RAND"])):
        texts[int(r["IDID"])] = texts.get(int(r["IDID"]), "") + (r["OBS"] or "")
    out["CAP16"] = {i for i, t in texts.items() if any(ch > " " for ch in t)} & live
    return out


def main(argv):
    if not argv or argv[0].startswith("-"):
        print(__doc__)
        return 2
    folder = argv[0]
    data = argv[argv.index("--data") + 1] if "--data" in argv else None
    year = int(argv[argv.index("--year") + 1]) if "--year" in argv else None
    errors = argv[argv.index("--errors") + 1] if "--errors" in argv else None
    listed = collections.defaultdict(set)
    if errors:
        with open(errors, encoding="utf-8") as f:
            for line in f:
                m = LISTED.search(line)
                if m:
                    listed[m.group(2)].add(int(m.group(1)))
    chapters = sorted(d for d in os.listdir(folder) if os.path.isdir(os.path.join(folder, d)))
    docs = {c: sorted(f for f in os.listdir(os.path.join(folder, c)) if f.endswith(".xml")) for c in chapters}
    identified = set(docs.get("CAP0_12", [])) | set(docs.get("CAP0_34", []))
    members = {}
    for f in docs.get("CAP1", []):
        root = load(os.path.join(folder, "CAP1", f))
        if root is not None:
            members[f] = members_of(root)
    # Which households name each code: heads of CAP0_12, members of CAP1.
    heads = collections.defaultdict(set)
    for f in docs.get("CAP0_12", []):
        root = load(os.path.join(folder, "CAP0_12", f))
        node = root.find(".//gospodar/cnp") if root is not None else None
        if node is not None:
            heads[node.get("value", "")].add(f)
    named = collections.defaultdict(set)
    for f, (names, head, initials) in members.items():
        for cnp in initials:
            named[cnp].add(f)
    ids = collections.Counter()

    floors = {}
    if data:
        from dbfread import DBF
        for r in DBF(os.path.join(data, "Identificare.dbf"), encoding="cp1250", char_decode_errors="replace"):
            floors["%d.xml" % int(r["IDID"])] = ((r.get("ETAJ1") or "").strip(), (r.get("ETAJ2") or "").strip())

    broken = collections.OrderedDict()
    for c in chapters:
        code = c[3:]
        counts = collections.Counter()
        for f in docs[c]:
            root = load(os.path.join(folder, c, f))
            if root is None:
                counts["well-formed"] += 1
                continue
            rules = set()
            if f not in identified:
                rules.add("identity")
            code_id = root.find("HEADER/codXml")
            code_id = code_id.get("value", "") if code_id is not None else ""
            ids[code_id] += 1
            if not CODE_ID.match(code_id):
                rules.add("id")
            if int(f[:-4]) in listed.get(c, ()):
                rules.add("listed")
            for name in WHOLE.get(code, ()):
                for e in root.iter(name):
                    if not DIGITS.match(e.get("value", "")) or (e.text or "").strip():
                        rules.add("whole")
            if code in ROWS:
                chapter = root.find("BODY/gospodarie/anRaportare")[0]
                rows = [int(r.get("codRand")) for r in chapter]
                if sorted(rows) != list(range(1, ROWS[code] + 1)):
                    rules.add("rows")
                base = NOMENCLATOR_BASE.get(code, 0)
                if any(int(r.get("codNomenclator")) != base + int(r.get("codRand")) for r in chapter):
                    rules.add("nomenclator")
                if not totals_hold(code, chapter):
                    rules.add("totals")
            if code == "2b":
                names, _, initials = members.get(f, ({}, None, {}))
                for o in root.iter("proprietar"):
                    key = (upper(text(o.find("nume"))), upper(text(o.find("prenume"))))
                    cnp = o.find("cnp").get("value", "")
                    expected = names.get(key) or (PLACEHOLDER if key != ("", "") else "0")
                    if cnp != expected:
                        rules.add("owner")
                    if cnp in initials and initials[cnp] != upper(text(o.find("initialaTata"))):
                        rules.add("initial")
            if code == "1":
                for cnp in members.get(f, ({}, None, {}))[2]:
                    if cnp in ("", PLACEHOLDER):
                        continue
                    # The server takes the heads first, then the households in order: the
                    # later of two households naming one member refuses it.
                    earlier = {g for g in named.get(cnp, set()) if int(g[:-4]) < int(f[:-4])}
                    if heads.get(cnp, set()) - {f} or earlier:
                        rules.add("shared")
            if code == "11":
                for b in root.iter("cladire"):
                    year_text = text(b.find("anulTerminarii"))
                    if not DIGITS.match(year_text) or int(year_text) < 1:
                        rules.add("year")
            if code in ("15a", "15b"):
                for k in list(root.iter("contract_arendare")) + list(root.iter("contract_concesiune")):
                    for p in k:
                        if p.tag.endswith("PF") and not re.match(r"^[0-9]{13}$", p.find("cnp").get("value", "")):
                            rules.add("party")
                        if p.tag.endswith("RC") and p.find("cui").get("value", "").strip() in ("", "0"):
                            rules.add("party")
            if code == "0_12":
                data_node = root.find(".//date_identificare_gospodarie_PF")
                head = data_node.find("gospodar/cnp").get("value", "")
                if f in members and members[f][1] is not None and members[f][1] != head:
                    rules.add("head")
                legal = data_node.find("elementeJuridice")
                wanted = text(data_node.find("tipDetinator")) == "1" and text(data_node.find("tipExploatatie")) == "2"
                if wanted != (legal is not None) or (legal is not None and (
                        text(legal.find("formaOrganizareRC")) not in ("PFA", "II", "IF") or
                        not legal.find("cui").get("value", "").strip())):
                    rules.add("legal")
                if f in floors:
                    home, fiscal = floors[f]
                    if home and data_node.find("adresaGospodarie/etaj") is None:
                        rules.add("floor")
                    if fiscal and text(data_node.find("tipDetinator")) == "2" and \
                            data_node.find("domiciliuFiscalRo/etaj") is None:
                        rules.add("floor")
            if code == "13":
                if any(not text(n.find("nr")) for n in root.iter("cerere_sau_sesizare")):
                    rules.add("nr")
                for country in root.iter("codTara"):
                    if not DIGITS.match(text(country)) or int(text(country)) == 0:
                        rules.add("country")
            if code == "12":
                series = [text(a.find("serieNumar")) for a in root.iter("atestat_producator")]
                if len(series) != len(set(series)):
                    rules.add("series")
                products = [upper(p.get("denumire", "")) for p in root.iter("produs")]
                if len(products) != len(set(products)):
                    rules.add("product")
            counts["documents"] += 1
            for r in rules:
                counts[r] += 1
            if rules:
                counts["refused"] += 1
        broken[c] = counts

    # A codXml given to two documents: each of them is refused.
    for c in chapters:
        for f in docs[c]:
            root = load(os.path.join(folder, c, f))
            node = root.find("HEADER/codXml") if root is not None else None
            if node is not None and ids[node.get("value", "")] > 1:
                broken[c]["id"] += 1
                broken[c]["refused"] += 1
    # Documents of the register neither written nor listed as left out.
    left_out = sum(len(v) for v in listed.values())
    if errors and data and year:
        for c, households in expected_documents(data, year).items():
            present = {int(f[:-4]) for f in docs.get(c, [])}
            missing = households - present - listed.get(c, set())
            if missing:
                broken.setdefault(c, collections.Counter())["unlisted"] += len(missing)

    total = collections.Counter()
    print("| chapter | documents | refused | by rule |")
    print("|---|---|---|---|")
    for c, counts in broken.items():
        total.update(counts)
        rules = ", ".join("%s %d" % (r, n) for r, n in sorted(counts.items()) if r not in ("documents", "refused"))
        print("| %s | %d | %d | %s |" % (c, counts["documents"], counts["refused"], rules or "-"))
    rules = ", ".join("%s %d" % (r, n) for r, n in sorted(total.items()) if r not in ("documents", "refused"))
    print("| all | %d | %d | %s |" % (total["documents"], total["refused"], rules or "-"))
    if errors:
        print("left out and listed in EroriRAN: %d" % left_out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
