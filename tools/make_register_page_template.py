#!/usr/bin/python3
"""Writes resources/RegisterPage.rtf, the register page template (resource RA / MODEL).

Every "#" is one value slot, filled in order by the page generator. The layout below is the
slot table: per chapter its heading and the count of slots, laid out in table rows. Run:
    /usr/bin/python3 tools/make_register_page_template.py [output]
The output is the same on every run.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "RegisterPage.rtf")

# (heading, slots, cells per table row)
LAYOUT = [
    ("Date de identificare", 62, 2),
    ("Capitolul I: Componenta gospodariei / exploatatiei agricole fara personalitate juridica", 100, 5),
    ("Capitolul II a): Terenuri aflate in proprietate", 540, 10),
    ("Capitolul II b): Identificarea pe parcele a terenurilor aflate in proprietate", 264, 12),
    ("Capitolul III: Modul de utilizare a suprafetelor agricole situate pe raza localitatii", 170, 10),
    ("Capitolul IV a): Suprafata arabila situata pe raza localitatii - culturi in teren arabil", 1810, 10),
    ("Capitolul IV a1): Culturi succesive in camp, culturi intercalate, culturi modificate genetic", 250, 10),
    ("Capitolul IV b1): Suprafata arabila cultivata in sere", 115, 5),
    ("Capitolul IV b2): Suprafata cultivata in solarii si alte spatii protejate", 120, 10),
    ("Capitolul IV c): Suprafata cultivata cu legume si cartofi in gradinile familiale", 135, 5),
    ("Capitolul V a): Numarul pomilor pe rod situati pe raza localitatii", 140, 10),
    ("Capitolul V b): Suprafata plantatiilor pomicole si numarul pomilor", 405, 5),
    ("Capitolul V c): Alte plantatii pomicole aflate in teren agricol", 50, 10),
    ("Capitolul V d): Suprafata viilor si a pepinierelor viticole", 140, 10),
    ("Capitolul VI: Suprafetele pe care se aplica ingrasaminte, amendamente, pesticide", 260, 10),
    ("Capitolul VII: Animale domestice si/sau animale salbatice crescute in captivitate", 1210, 10),
    ("Capitolul VIII: Evolutia efectivelor de animale", 850, 10),
    ("Capitolul IX: Utilaje, instalatii pentru agricultura si silvicultura, mijloace de transport", 305, 5),
    ("Capitolul X a): Aplicarea ingrasamintelor, amendamentelor si pesticidelor", 110, 10),
    ("Capitolul X b): Aplicarea ingrasamintelor (anii 2015-2016 si 2017-2019)", 800, 10),
    ("Capitolul XI: Cladiri existente la inceputul anului pe raza localitatii", 119, 17),
    ("Capitolul XII: Atestatul de producator si carnetul de comercializare", 154, 11),
    ("Capitolul XIII: Contracte de arendare / concesiune", 112, 8),
    ("Capitolul XIV: Contracte de arendare", 140, 10),
    ("Capitolul XV a): Contracte de arendare incheiate de gospodarie", 126, 9),
    ("Capitolul XV b): Contracte de concesiune incheiate de gospodarie", 112, 8),
    ("Capitolul XVI: Mentiuni privind sanctiunile aplicate", 1, 1),
]

HEADER = (
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\r\n"
    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset238 Arial Narrow;}}\r\n"
    "\\paperw16838\\paperh11906\\margl567\\margr567\\margt567\\margb567\\landscape\r\n"
)
TITLE = (
    "\\pard\\qc\\f0\\fs24\\b ROMANIA\\par\r\n"
    "REGISTRUL AGRICOL pentru perioada 2015-2019\\b0\\par\r\n"
)
WIDTH = 15700


def table(slots, per_row):
    out = []
    cell = WIDTH // per_row
    left = slots
    while left:
        n = min(per_row, left)
        row = ["\\trowd\\trgaph40"]
        for c in range(1, n + 1):
            row.append("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%d" % (c * cell))
        out.append("".join(row) + "\r\n")
        out.append("".join("\\pard\\intbl{\\f1\\fcharset238\\fs16 #}\\cell " for _ in range(n)) + "\\row\r\n")
        left -= n
    return "".join(out)


def build():
    parts = [HEADER, TITLE]
    for heading, slots, per_row in LAYOUT:
        parts.append("\\pard\\ql\\f0\\fs20\\b %s\\b0\\par\r\n" % heading)
        parts.append(table(slots, per_row))
        parts.append("\\pard\\par\r\n")
    parts.append("}")
    return "".join(parts).encode("ascii")


def main(path=OUT):
    assert sum(s for _, s, _ in LAYOUT) == 8600
    with open(path, "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else OUT)
