#!/usr/bin/python3
"""Checks an export folder "RAN_<ddMMyyyy>" against the receiving server's rules the export
has to meet, and prints, per chapter folder, the number of documents and of documents that
break each rule.

    /usr/bin/python3 bench/check_national_export.py EXPORT_DIR [--data DATA_DIR]

With --data (the register the export was made from) the floors stored in Identificare.dbf are
checked against the addresses of CAP0_12 (python3-dbfread).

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
    """(surname, first names) -> personal code, and the head's code, of a CAP1 document."""
    names, head, first_row = {}, None, None
    for m in root.iter("membru_gospodarie"):
        d = m.find("dateMembruGospodarie")
        cnp = d.find("cnp").get("value", "") if d is not None and d.find("cnp") is not None else ""
        key = (upper(text(d.find("nume"))), upper(text(d.find("prenume"))))
        names.setdefault(key, cnp)
        if text(m.find("codLegaturaRudenie")) == "1" and head is None:
            head = cnp
        if text(m.find("codRand")) == "1":
            first_row = cnp
    return names, head if head is not None else first_row


def main(argv):
    if not argv or argv[0].startswith("-"):
        print(__doc__)
        return 2
    folder = argv[0]
    data = argv[argv.index("--data") + 1] if "--data" in argv else None
    chapters = sorted(d for d in os.listdir(folder) if os.path.isdir(os.path.join(folder, d)))
    docs = {c: sorted(f for f in os.listdir(os.path.join(folder, c)) if f.endswith(".xml")) for c in chapters}
    identified = set(docs.get("CAP0_12", [])) | set(docs.get("CAP0_34", []))
    members = {}
    for f in docs.get("CAP1", []):
        root = load(os.path.join(folder, "CAP1", f))
        if root is not None:
            members[f] = members_of(root)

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
            if code == "2b":
                names = members.get(f, ({}, None))[0]
                for o in root.iter("proprietar"):
                    key = (upper(text(o.find("nume"))), upper(text(o.find("prenume"))))
                    cnp = o.find("cnp").get("value", "")
                    expected = names.get(key) or (PLACEHOLDER if key != ("", "") else "0")
                    if cnp != expected:
                        rules.add("owner")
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
            if code == "12":
                series = [text(a.find("serieNumar")) for a in root.iter("atestat_producator")]
                if len(series) != len(set(series)):
                    rules.add("series")
            counts["documents"] += 1
            for r in rules:
                counts[r] += 1
            if rules:
                counts["refused"] += 1
        broken[c] = counts

    total = collections.Counter()
    print("| chapter | documents | refused | by rule |")
    print("|---|---|---|---|")
    for c, counts in broken.items():
        total.update(counts)
        rules = ", ".join("%s %d" % (r, n) for r, n in sorted(counts.items()) if r not in ("documents", "refused"))
        print("| %s | %d | %d | %s |" % (c, counts["documents"], counts["refused"], rules or "-"))
    rules = ", ".join("%s %d" % (r, n) for r, n in sorted(total.items()) if r not in ("documents", "refused"))
    print("| all | %d | %d | %s |" % (total["documents"], total["refused"], rules or "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
