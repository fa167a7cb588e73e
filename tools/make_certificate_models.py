#!/usr/bin/env python3
"""Writes the carried certificate models (resources/certificates/*.rtf).

Run: python3 tools/make_certificate_models.py [output folder]
(the folder defaults to resources/certificates). The output depends on nothing but this script, so it regenerates byte for byte.
Text is Windows-1250 written as \\'hh escapes; every marker stays whole on one line, since
the program replaces markers line by line.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "certificates")
ROW_TITLES = os.path.join(HERE, "..", "core", "rowtitles.cpp")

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


def row(cells, widths, irow, bold=False, header=None, keep=False):
    """One table row; the row definition "\\trowd \\irow<k>" closes it, as the issue relies on."""
    s = ""
    for c in cells:
        s += r"\pard\intbl" + (r"\keepn" if keep else "") + " " + (r"\b " if bold else "") + t(c) \
            + (r"\b0" if bold else "") + r"\cell" + "\n"
    # Header rows are marked to repeat on every page the table runs onto, for readers that honour it.
    # A row never splits over two pages (\\trkeep): a parcel's cells stay beside each other.
    s += r"\trowd \irow%d%s\trkeep\trgaph70" % (irow, r"\trhdr" if (bold if header is None else header) else "")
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
    # The closing sentence keeps with the signatures: neither opens a page alone.
    s += para("Eliberăm prezenta pentru a-i servi la [Serveste].", r"\keepn\qj\fi567\fs24")
    s += para("", r"\keepn\fs24")
    s += row(["PRIMAR,", "", "SECRETAR,"], [3200, 3200, 3200], 0, True, header=False, keep=True)
    s += row(["[PRIMAR]", "", "[Secretar]"], [3200, 3200, 3200], 1)
    s += para("") + para("Întocmit", r"\fs20") + para("[Intocmit]", r"\fs20")
    return s + "}\n"


def cap3_titles(path=ROW_TITLES):
    """Chapter III's row titles as the household window shows them (core/rowtitles.cpp)."""
    with open(path, encoding="utf-8") as f:
        body = re.search(r"const char\* const kCap3STitles\[17\] = \{(.*?)\n\};", f.read(), re.S).group(1)
    titles = re.findall(r'"([^"]*)"', body)
    assert len(titles) == 17
    return titles


CAP3 = cap3_titles()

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
    # Tables kept whole with their heading (every row keeps with the next): a table that fits a page
    # moves to the next one rather than split. The rows issuing adds for more parcels keep with no
    # next row (a chain longer than a page cannot be kept); the header rows repeat over the pages.
    s += para("Capitolul II b) Identificarea pe parcele a terenurilor aflate în proprietate", r"\keepn\b\fs22")
    w = [2400, 2400, 2400, 2400]
    s += row(["Suprafaţa", "", "Categoria de folosinţă", "Blocul fizic"], w, 0, True, keep=True)
    s += row(["ha", "ari", "", ""], w, 1, True, keep=True)
    for n in range(1, 11):
        s += row([".h%d." % n, ".a%d." % n, ".c%d." % n, ".b%d." % n], w, n + 1, keep=True)
    s += para("")
    s += para("Perioada de păşunat: ................................", r"\fs22")
    s += para("Capitolul III Modul de utilizare a suprafeţelor agricole situate pe raza localităţii",
              r"\keepn\b\fs22")
    # Each row under chapter III's own title, sub-rows indented as in the household window. The
    # row definitions are written "\\trowd\\irow<k>", so only the parcel table above holds the
    # "\\trowd \\irow10" and "\\trowd \\irow11" that issuing looks for.
    w3 = [6000, 800, 1400, 1400]
    s += row(["Denumire", "Cod rând", "ha", "ari"], w3, 0, True, keep=True).replace(r"\trowd \irow", r"\trowd\irow")
    for n, caption in enumerate(CAP3, start=1):
        indent = r"\li284" if caption.startswith(" ") else ""
        cells = [caption.strip(), "%02d" % n, "[Cap3CR%dha]" % n, "[Cap3CR%dari]" % n]
        text = row(cells, w3, n, keep=True).replace(r"\trowd \irow", r"\trowd\irow")
        s += text.replace(r"\pard\intbl\keepn ", r"\pard\intbl\keepn" + indent + " ", 1)
    # The closing sentence and the signatures keep with the table's last rows: none of them
    # opens a page alone, and a title never stands at a page foot without its name.
    s += para("", r"\keepn\fs24")
    s += para("Prezenta adeverinţă s-a eliberat în baza datelor înscrise în registrul agricol, "
              "conform legii, pentru anul [ANUL].", r"\keepn\qj\fi567\fs22")
    s += para("PRIMARUL [LOCART] [Localitatea]", r"\keepn\b\fs22") + para("[PRIMAR]", r"\keepn\fs22")
    s += para("SECRETARUL [LOCART] [LOCALITATEA]", r"\keepn\b\fs22") + para("[SECRETAR]", r"\fs22")
    s += para("Inspector registrul agricol: [Intocmit]", r"\fs22")
    s += para("Inspector taxe locale: ................................", r"\fs22")
    for note in LEGEND:
        s += para(note, r"\fs18")
    return s + "}\n"


# Every marker issuing a certificate fills, in the order of the certificate form's filling.
MARKERS = [
    ("[JUDET] / [Judet]", "judeţul unităţii", "ILFOV"),
    ("[TIPLOC]", "felul unităţii (la definirea tipului)", "COMUNA"),
    ("[LOCALITATEA] / [Localitatea]", "numele unităţii", "BERCENI"),
    ("[LocArt] / [LOCART]", "felul unităţii, articulat", "comunei"),
    ("[SAT]", "localitatea (satul) gospodăriei", "DUDU"),
    ("[TaxaT] / [Chitanta]", "taxa de timbru şi chitanţa (la definirea tipului)", "Incasat taxa de timbru 2 lei"),
    ("[Nr] / [NR]", "numărul adeverinţei", "125"),
    ("[DataAdev]", "data adeverinţei", "14.03.2019"),
    ("[CHITNR] / [CHITDATA]", "chitanţa taxei de timbru", "4512 / 14.03.2019"),
    ("[Titular]", "titularul, cu CNP", "POPESCU ION CNP 1800101123456"),
    ("[Titular2]", "a doua persoană, cu CNP şi calitatea", " si POPESCU ANA CNP ..."),
    ("[TITULAR2FARACNP]", "a doua persoană, fără CNP", "POPESCU ANA"),
    ("[NumeCap]", "capul gospodăriei / denumirea persoanei juridice", "POPESCU ION"),
    ("[NRPERS]", "numărul membrilor, în cifre şi litere", "3 (trei)"),
    ("[CNP]", "codul titularului (tip 3, 4: persoana juridică detaliată)", "1800101123456"),
    ("[CUI] / [NUI]", "codul fiscal şi numărul unic de identificare", "RO123456 / 98765"),
    ("[SOCIETATE]", "numele gospodăriei / persoanei juridice", "SC AGRO SRL"),
    ("[SEDIU]", "sediul (tip 3, 4) sau domiciliul fiscal (tip 1, 2)", "Str. Mare nr. 5"),
    ("[PJDETALIAT]", "persoana juridică cu sediul, subunitatea şi reprezentantul", "SC AGRO SRL ..."),
    ("[Adresa]", "domiciliul", "Str. Mare nr. 5"),
    ("[STR1] / [NR1]", "strada şi numărul gospodăriei", "Mare / 5"),
    ("[ANUL]", "anul de lucru", "2019"),
    ("[Vol] / [Poz] / [Tip] / [ROL]", "volumul, poziţia, tipul, rolul", "3 / 45 / 1 / 45"),
    ("[Cap1]", "membrii gospodăriei, pe un rând", "POPESCU ION CNP ... in calitate de ..."),
    ("[CAP1L]", "membrii gospodăriei, câte unul pe rând, cu sexul", "POPESCU ION CNP ..., sex M, ..."),
    ("[Cap2a] ... [Cap16], [Venit]", "textele capitolelor (câte un marcaj pe capitol)", "..."),
    ("[VENITLUNAR]", "venitul lunar", "125 lei;"),
    ("[CAP2AREZUMAT]", "cap. II a): intravilan, construcţii, extravilan", "0,50 ha intravilan, din care ..."),
    ("[CAP2AINTRAV]", "cap. II a): intravilan, din care construcţii", "0,50 ha intravilan, din care 120 mp constructii"),
    ("[CAP2AR<n>]", "cap. II a), rândul n (1, 2, 3, 4, 5, 7, 8, 12), total", "1,25 ha"),
    ("[CAP2A1+2+3] / [CAP2A4+7+9] / [CAP2A10] / [CAP2A11]", "cap. II a), în localitate", "1,25 ha"),
    ("[APIACAP2B]", "cap. II b), prima parcelă: blocul, suprafaţa, categoria", " BF 123 1,25 ha; ..."),
    ("[Cap3CR<n>ha] / [Cap3CR<n>ari]", "capitolul III, rândul n (1-17): ha, ari", "1 / 25"),
    ("[CAP4AR2+10+11+12]", "cap. IV a), rândurile 2, 10, 11, 12", "1,25"),
    ("[CAP4AC<n>]", "cap. IV a), rândul n (2, 3, 9, 10): ha", "0,50"),
    ("[CAP4AC<n>]", "cap. IV a), rândul n (11, 12, 39, 62, 97, 98): ha, 4 zecimale", "0,5000"),
    ("[CAP5BC1HA]", "cap. V b), rândul 1: ha, 4 zecimale", "0,2500"),
    ("[CAP5DC1]", "cap. V d), rândul 1: ha, 4 zecimale", "0,1000"),
    ("[CAP7C<n>]", "cap. VII, rândul n (1, 41, 56, 68, 78), capete", "2"),
    ("[CAP7C30+36]", "cap. VII, rândurile 30 şi 36, capete", "5"),
    ("[CASA1] / [CASA1FaraAn]", "prima locuinţă, cu / fără anul construcţiei", "locuinta cu suprafata ..."),
    ("[CAP11DET]", "construcţiile cu detaliile lor", "Constructia 1: Tip A ..."),
    (".h<n>. .a<n>. .c<n>. .b<n>.", "parcela n: ha, ari, categoria, blocul", "0 / 50 / A / 123"),
    (".CD<n>. .P<n>. .T<n>. .N<n>.", "parcela n: nr. cadastral, parcela, tarlaua, nr. tarla", "123 / 5 / T / 12"),
    (".ACT<n>. .I<n>. .E<n>.", "parcela n: actul, intravilan şi extravilan (mp)", "TP 12 / 5000 / 0"),
    (".TOTAL.", "suprafaţa tuturor parcelelor, ha", "1,75"),
    (".AVN<n>. .AVD<n>. .PROD1<n>. ... .PROD4<n>.", "capitolul 12, rândul n: avizul, produsele",
     "12 / 10.01.2019 / ROŞII"),
    (".ATN<n>. .ATD<n>. .CARS<n>. .CARN<n>. .CARD<n>.", "capitolul 12: atestatul, carnetul",
     "7 / 10.01.2019 / AB / 15 / 12.01.2019"),
    (".15AN<n>. .15AC<n>. .15AD<n>. .15AP<n>.", "capitolul 15a, rândul n: partea, contractul, perioada",
     "IONESCU ANA / 3 / 01.02.2019"),
    (".15AS<n>. .15AF<n>. .15AB<n>. .15AR<n>.", "capitolul 15a: suprafaţa, categoria, blocul, redevenţa",
     "1,2500 / Arabil / 123 / 500"),
    (".15BN<n>. ... .15BB<n>.", "capitolul 15b, ca la 15a, fără redevenţă", "PRIMĂRIA / 8"),
    ("[AlteMentiuni]", "alte menţiuni", "-"),
    ("[Serveste]", "scopul", "A.P.I.A."),
    ("[PRIMAR] / [Secretar] / [Intocmit]", "semnăturile", "IONESCU VASILE"),
]


def help_doc():
    s = HEADER
    s += para("Explicaţii pentru modelele de adeverinţă", r"\qc\b\fs28")
    s += para("Un model poate conţine marcajele de mai jos; la eliberare fiecare se înlocuieşte "
              "cu valoarea gospodăriei. Marcajele se scriu între paranteze drepte sau între puncte, fără spaţii.",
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
    # The numbered markers issuing a certificate fills for chapters 12, 15a and 15b.
    tables = [
        ("12", ["Aviz nr.", "din", "Produs 1", "Produs 2", "Produs 3", "Produs 4", "Atestat nr.",
                "din", "Carnet seria", "nr.", "din"],
         ["AVN", "AVD", "PROD1", "PROD2", "PROD3", "PROD4", "ATN", "ATD", "CARS", "CARN", "CARD"]),
        ("15a", ["Partea", "Contract", "Data", "Perioada", "ha", "Categoria", "Blocul", "Redevenţa"],
         ["15AN", "15AC", "15AD", "15AP", "15AS", "15AF", "15AB", "15AR"]),
        ("15b", ["Partea", "Contract", "Data", "Perioada", "ha", "Categoria", "Blocul"],
         ["15BN", "15BC", "15BD", "15BP", "15BS", "15BF", "15BB"]),
    ]
    for cap, heads, prefixes in tables:
        s += para("")
        s += para("Tabel capitolul %s (se copiază în model):" % cap, r"\b\fs22")
        w = [9600 // len(heads)] * len(heads)
        s += row(heads, w, 0, True)
        for n in range(1, 4):
            s += row([".%s%d." % (p, n) for p in prefixes], w, n)
    return s + "}\n"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    os.makedirs(out, exist_ok=True)
    for name, text in (("Adv.rtf", generic()), ("APIA.rtf", apia(False)),
                       ("APIAPJ.rtf", apia(True)), ("HelpMA.rtf", help_doc())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(text.encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
