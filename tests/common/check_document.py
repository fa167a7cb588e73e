#!/usr/bin/python3
"""How a text document printed: reads the PDF LibreOffice made of it.

    check_document.py PDF VALUES [HEADER ...]

VALUES is a UTF-8 file of the values written into the document, one a line. Faults, one a line,
on stdout; exit status 1 when there is any:
- a type size under 7 pt (the sizes the PDF's text operators set);
- a number not found whole on one line (split over two lines, or cut);
- a word of a text value not found (cut);
- a HEADER text missing from a page on which its table goes on from the page before: given as
  "header|row text", the header must stand on every page after the first that shows the row
  text (a text the table's rows carry); "header|row text|N" also wants the row text on N pages
  at least, so a table meant to run over pages does.
"""
import re
import subprocess
import sys

from check_print import font_sizes

MIN_PT = 7.0


def pages(pdf):
    out = subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True).stdout
    return out.decode("utf-8").split("\f")


def main(args):
    pdf, values_file, headers = args[0], args[1], args[2:]
    faults = []
    sizes = font_sizes(pdf)
    if not sizes:
        faults.append("no text in %s" % pdf)
    elif min(sizes) < MIN_PT:
        faults.append("type of %.1f pt" % min(sizes))
    texts = pages(pdf)
    whole = "\n".join(texts)
    words = set(whole.split())
    values = [v.strip() for v in open(values_file, encoding="utf-8").read().split("\n") if v.strip()]
    written = {}
    for v in values:
        written[v] = written.get(v, 0) + 1
    for v, n in written.items():
        if re.fullmatch(r"-?\d+([.,]\d+)?", v) and len(v) > 1:
            # Whole: no digit or decimal point sticks to it on the same line ("30897569/" counts).
            found = len(re.findall(r"(?<![\d.,])%s(?![\d]|[.,]\d)" % re.escape(v), whole))
            if found < n:
                faults.append("number %s written %d times, found whole %d times" % (v, n, found))
        else:
            # A word may break after its hyphen, as a reader would.
            for w in re.split(r"\s+|(?<=-)", v):
                if w and w not in words and w not in whole:
                    faults.append("text cut: %r of %r" % (w, v))
    for given in headers:
        header, row, *least = given.split("|")
        first = None
        shown = 0
        for p, text in enumerate(texts, 1):
            if row not in text:
                continue
            shown += 1
            if first is None:
                first = p
            elif " ".join(header.split()) not in " ".join(text.split()):
                faults.append("page %d goes on with the table of %r without its header" % (p, header))
        if least and shown < int(least[0]):
            faults.append("the table of %r stands on %d pages, not %s" % (header, shown, least[0]))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
