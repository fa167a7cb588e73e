#!/usr/bin/env python3
"""Writes the carried certificate models (resources/certificates/*.rtf).

Run from the repository root: python3 tools/make_certificate_models.py
The output depends on nothing but this script, so it regenerates byte for byte.
Text is Windows-1250 written as \\'hh escapes; every marker stays whole on one line, since
the program replaces markers line by line.
"""
import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "certificates")

HEADER = (r"{\rtf1\ansi\ansicpg1250\deff0" "\n"
          r"{\fonttbl{\f0\froman\fcharset238 Times New Roman;}}" "\n"
          r"\paperw11906\paperh16838\margl1134\margr1134\margt1134\margb1134" "\n")


def t(text):
    """Text as RTF: Windows-1250 bytes outside ASCII as \\'hh."""
    out = []
    for ch in text:
        if ch in "\\{}":
            out.append("\\" + ch)
        elif ord(ch) < 128:
            out.append(ch)
        else:
            out.append("\\'%02x" % ch.encode("cp1250")[0])
    return "".join(out)


def para(text, fmt=r"\fs24"):
    return r"\pard\plain" + "\n" + fmt + " " + t(text) + "\n" + r"\par" + "\n"


def row(cells, widths, irow, bold=False):
    """One table row; the row definition "\\trowd \\irow<k>" closes it, as the issue relies on."""
    s = ""
    for c in cells:
        s += r"\pard\intbl " + (r"\b " if bold else "") + t(c) + (r"\b0" if bold else "") + r"\cell" + "\n"
    s += r"\trowd \irow%d\trgaph70" % irow
    x = 0
    for w in widths:
        x += w
        s += r"\clbrdrt\brdrs\clbrdrl\brdrs\clbrdrb\brdrs\clbrdrr\brdrs\cellx%d" % x
    return s + "\n" + r"\row" + "\n"


def generic():
    s = HEADER
    s += para("[TaxaT]") + para("[Chitanta]")
    s += para("R O M Â N I A", r"\qc\b\fs24")
    s += para("JUDEŢUL [JUDET]", r"\qc\b\fs24")
    s += para("[TIPLOC] [LOCALITATEA]", r"\qc\b\fs24")
    s += para("Nr. [Nr] din [DataAdev]", r"\qc\fs24")
    s += para("A D E V E R I N Ţ Ă,", r"\qc\b\fs32")
    s += para("Primăria [LocArt] [Localitatea], judeţul [Judet], adevereşte prin prezenta că "
              "[Titular][Titular2], cu domiciliul în [Adresa], figurează în evidenţa noastră, "
              "respectiv în Registru agricol pe anul [ANUL], în volumul [Vol], poziţia [Poz], "
              "tip [Tip], având:", r"\qj\fi567\fs24")
    # The line the program repeats once per chapter: it starts with the paragraph mark.
    s += r"\pard\plain\qj\fs24" + "\n" + r"\par [Continut]" + "\n"
    s += para("") + para("[AlteMentiuni]", r"\qj\fs24")
    s += para("Eliberăm prezenta pentru a-i servi la [Serveste].", r"\qj\fi567\fs24")
    s += para("")
    s += row(["PRIMAR,", "", "SECRETAR,"], [3200, 3200, 3200], 0, True)
    s += row(["[PRIMAR]", "", "[Secretar]"], [3200, 3200, 3200], 1)
    s += para("") + para("Întocmit", r"\fs20") + para("[Intocmit]", r"\fs20")
    return s + "}\n"


CAP3 = ["Suprafaţa agricolă în folosinţă", "Arabil", "Păşuni naturale", "Fâneţe naturale",
        "Vii, pepiniere viticole şi hameişti", "Livezi de pomi, pepiniere, arbuşti fructiferi",
        "Grădini familiale", "Suprafaţa agricolă dată", "Terenuri forestiere",
        "Drumuri şi căi ferate", "Ape şi bălţi", "Curţi, clădiri", "Alte suprafeţe",
        "Terenuri degradate şi neproductive", "Suprafaţa totală", "Suprafaţa în proprietate",
        "Suprafaţa primită"]

LEGEND = [
    "1) Se completează denumirea unităţii administrativ-teritoriale.",
    "2) Se completează datele de identificare ale titularului.",
    "3) Se completează codul numeric personal sau codul unic de înregistrare.",
    "4) Se completează anul pentru care s-au înscris datele în registrul agricol.",
    "5) Suprafaţa se înscrie în hectare şi ari.",
    "6) Categoria de folosinţă a terenului.",
    "7) Numărul blocului fizic."]


def apia(legal):
    s = HEADER
    s += para("Anexa nr. 1", r"\qr\b\fs20")
    s += para("(Anexa nr. 1 la Ordinul nr. 619/2015)", r"\qr\fs20")
    s += para("ROMÂNIA", r"\b\fs24") + para("JUDEŢUL [JUDET]", r"\b\fs24")
    s += para("PRIMARUL [LOCART]", r"\b\fs24") + para("[Localitatea]", r"\b\fs24")
    s += para("Nr. [NR] / [DataAdev]", r"\fs24")
    s += para("ADEVERINŢĂ", r"\qc\b\fs28")
    ident = "CUI/NUI [CUI]/ [NUI]" if legal else "CNP [CNP]"
    s += para("Prin prezenta se atestă că [NumeCap], cu domiciliul/sediul în [Adresa], " + ident
              + ", figurează înscris(ă) în registrul agricol pe anul [ANUL], rol nr. [ROL], tip [TIP], "
              "volumul [VOL], poziţia [POZ], cu următoarele date:", r"\qj\fi567\fs22")
    s += para("Capitolul II b) Identificarea pe parcele a terenurilor aflate în proprietate", r"\b\fs22")
    w = [2400, 2400, 2400, 2400]
    s += row(["Suprafaţa", "", "Categoria de folosinţă", "Blocul fizic"], w, 0, True)
    s += row(["ha", "ari", "", ""], w, 1, True)
    for n in range(1, 11):
        s += row([".h%d." % n, ".a%d." % n, ".c%d." % n, ".b%d." % n], w, n + 1)
    s += para("")
    s += para("Perioada de păşunat: ................................", r"\fs22")
    s += para("Capitolul III Modul de utilizare a suprafeţelor agricole situate pe raza localităţii",
              r"\b\fs22")
    # Two halves side by side (codes 01-09 and 10-17), so no row here reaches \irow10.
    w3 = [2200, 500, 800, 700, 2200, 500, 800, 700]
    s += row(["Categoria", "Cod", "ha", "ari"] * 2, w3, 0, True)
    for n in range(1, 10):
        cells = [CAP3[n - 1], "%02d" % n, "[Cap3CR%dha]" % n, "[Cap3CR%dari]" % n]
        m = n + 9
        cells += ([CAP3[m - 1], "%02d" % m, "[Cap3CR%dha]" % m, "[Cap3CR%dari]" % m]
                  if m <= 17 else ["", "", "", ""])
        s += row(cells, w3, n)
    s += para("")
    s += para("Prezenta adeverinţă s-a eliberat în baza datelor înscrise în registrul agricol, "
              "conform legii, pentru anul [ANUL].", r"\qj\fi567\fs22")
    s += para("PRIMARUL [LOCART] [Localitatea]", r"\b\fs22") + para("[PRIMAR]", r"\fs22")
    s += para("SECRETARUL [LOCART] [LOCALITATEA]", r"\b\fs22") + para("[SECRETAR]", r"\fs22")
    s += para("Inspector registrul agricol: [Intocmit]", r"\fs22")
    s += para("Inspector taxe locale: ................................", r"\fs22")
    for note in LEGEND:
        s += para(note, r"\fs18")
    return s + "}\n"


MARKERS = [
    ("[JUDET] / [Judet]", "judeţul unităţii", "ILFOV"),
    ("[TIPLOC]", "felul unităţii", "COMUNA"),
    ("[LOCALITATEA] / [Localitatea]", "numele unităţii", "BERCENI"),
    ("[LocArt]", "felul unităţii, articulat", "comunei"),
    ("[Nr] / [NR]", "numărul adeverinţei", "125"),
    ("[DataAdev]", "data adeverinţei", "14.03.2019"),
    ("[CHITNR] / [CHITDATA]", "chitanţa taxei de timbru", "4512 / 14.03.2019"),
    ("[Titular] / [Titular2]", "titularul şi a doua persoană", "POPESCU ION"),
    ("[NumeCap]", "capul gospodăriei", "POPESCU ION"),
    ("[CNP] / [CUI] / [NUI]", "codul titularului", "1800101123456"),
    ("[Adresa]", "domiciliul", "Str. Mare nr. 5"),
    ("[ANUL]", "anul de lucru", "2019"),
    ("[Vol] / [Poz] / [Tip] / [ROL]", "volumul, poziţia, tipul, rolul", "3 / 45 / 1 / 45"),
    ("[Cap1] ... [Cap16], [Venit]", "textele capitolelor", "..."),
    ("[Cap3CR<n>ha] / [Cap3CR<n>ari]", "capitolul III, rândul n", "1 / 25"),
    (".h<n>. .a<n>. .c<n>. .b<n>.", "parcela n: ha, ari, categoria, blocul", "0 / 50 / A / 123"),
    ("[AlteMentiuni]", "alte menţiuni", "-"),
    ("[Serveste]", "scopul", "A.P.I.A."),
    ("[PRIMAR] / [Secretar] / [Intocmit]", "semnăturile", "IONESCU VASILE"),
]


def help_doc():
    s = HEADER
    s += para("Explicaţii pentru modelele de adeverinţă", r"\qc\b\fs28")
    s += para("Un model poate conţine marcajele de mai jos; la eliberare fiecare se înlocuieşte "
              "cu valoarea gospodăriei. Marcajele se scriu între paranteze drepte, fără spaţii.",
              r"\qj\fs22")
    w = [3600, 3400, 2600]
    s += row(["Marcaj", "Ce se scrie", "Exemplu"], w, 0, True)
    for k, (m, what, ex) in enumerate(MARKERS, start=1):
        s += row([m, what, ex], w, k)
    s += para("")
    s += para("Tabel de parcele (se copiază în model):", r"\b\fs22")
    wp = [2400, 2400, 2400, 2400]
    s += row(["ha", "ari", "Categoria", "Blocul fizic"], wp, 0, True)
    for n in range(1, 11):
        s += row([".h%d." % n, ".a%d." % n, ".c%d." % n, ".b%d." % n], wp, n)
    for cap in ("12", "15a", "15b"):
        s += para("")
        s += para("Tabel capitolul %s:" % cap, r"\b\fs22")
        s += row(["Nr.", "Text"], [1200, 8400], 0, True)
        for n in range(1, 6):
            s += row([str(n), "[Cap%sR%d]" % (cap, n)], [1200, 8400], n)
    return s + "}\n"


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, text in (("Adv.rtf", generic()), ("APIA.rtf", apia(False)),
                       ("APIAPJ.rtf", apia(True)), ("HelpMA.rtf", help_doc())):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(text.encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
