#!/usr/bin/python3
"""Writes the .xlsx fixtures of the workbook and template tests into tests/fixtures/workbook.

Run with Debian's python3 (python3-openpyxl). The output is deterministic: fixed document
properties and zip timestamps, so re-running it gives the same files.
"""
import datetime
import io
import os
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Font, PatternFill
from openpyxl.workbook.defined_name import DefinedName

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "workbook")
FIXED = datetime.datetime(2026, 1, 1, 0, 0, 0)


def normalise(path):
    """Rewrites the zip with fixed timestamps so the file is reproducible."""
    with zipfile.ZipFile(path) as z:
        items = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in items:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


def save(wb, name):
    wb.properties.created = FIXED
    wb.properties.modified = FIXED
    path = os.path.join(OUT, name)
    wb.save(path)
    normalise(path)


def styled():
    """A report-like sheet: title, headings, one styled detail row with a merge, a SUM below."""
    wb = Workbook()
    ws = wb.active
    ws.title = "Date"
    ws["A1"] = "Situatie"
    ws["A1"].font = Font(bold=True)
    ws.merge_cells("A1:E1")
    for col, text in zip("ABDE", ["Nr", "Nume", "Suma", "Data"]):
        ws[col + "3"] = text
    ws.merge_cells("B3:C3")
    fill = PatternFill("solid", fgColor="FFFF00")
    ws["A4"] = 1
    ws["B4"] = "Ion Popescu"
    ws["D4"] = 12.5
    ws["D4"].number_format = "0.00"
    ws["D4"].fill = fill
    ws["E4"] = datetime.date(2026, 3, 1)
    ws["E4"].number_format = "dd.mm.yyyy"
    ws["F4"] = "=D4*2"
    ws.merge_cells("B4:C4")
    ws.row_dimensions[4].height = 21
    ws["A5"] = "TOTAL"
    ws["D5"] = "=SUM(D3:D4)"
    ws["D5"].number_format = "0.00"
    ws["A7"] = "Nota"
    ws.conditional_formatting.add("D4", CellIsRule(operator="greaterThan", formula=["100"], fill=fill))
    ws.column_dimensions["B"].width = 30
    ws.column_dimensions["C"].width = 12
    wb.defined_names.append(DefinedName("Total", attr_text="Date!$D$5"))
    other = wb.create_sheet("Alta")
    other["A1"] = "Dublu"
    other["B1"] = "=Date!D5*2"
    other["A2"] = True
    save(wb, "styled.xlsx")


def blocks():
    """A block of three rows (merged address cells, a formula per block) as building lists use."""
    wb = Workbook()
    ws = wb.active
    ws.title = "Cap XI"
    ws["A6"] = "Adresa"
    ws["D6"] = "Cod"
    ws["A8"] = "#ADR"
    ws["B8"] = "#ZONA"
    ws.merge_cells("A8:A10")
    ws.merge_cells("B8:B10")
    ws["C8"] = "Suprafata"
    ws["C9"] = "Tip"
    ws["C10"] = "An"
    for r, code in ((8, 1), (9, 2), (10, 3)):
        ws["D%d" % r] = code
    ws["E8"] = "=F8+G8+H8"
    ws["E9"] = "-"
    ws["E10"] = "-"
    ws["A12"] = "Sfarsit"
    save(wb, "blocks.xlsx")


def columns():
    """A list heading with a pattern column O, as the lists by conditions use."""
    wb = Workbook()
    ws = wb.active
    ws.title = "Tabel"
    heads = ["Nr. crt.", "Localitatea", "TIP", "Volum", "Pozitia", "ROL", "Denumire gospodarie",
             "CNP", "Strada", "Nr.", "Bloc", "Scara", "Etaj", "Ap.", "[TITLU1]"]
    marks = ["%NRCRT", "#LOCALIT", "#TIPRA", "#VOLUM", "#POZ", "#ROL", "#NUME", "#CNP", "#STRADA",
             "#NR", "#BLOC", "#SCARA", "#ETAJ", "#APART", "#VAL1", "#DBF"]
    for i, t in enumerate(heads):
        ws.cell(row=6, column=i + 1, value=t)
    for i, t in enumerate(marks):
        ws.cell(row=7, column=i + 1, value=t)
    ws.cell(row=7, column=15).number_format = "0.0000"
    ws["P9"] = "=SUM(O7:O8)"
    ws.column_dimensions["O"].width = 17
    ws.column_dimensions["P"].width = 5
    save(wb, "columns.xlsx")


def markers():
    """Templates of the spreadsheet template services: sheet 1 one detail row, sheet 2 two."""
    wb = Workbook()
    ws = wb.active
    ws.title = "Model"
    ws["A1"] = "#LOCALIT"
    ws["B1"] = "  #localit "
    ws["C1"] = "Loc: #LOCALIT"
    ws["D1"] = "[Loc]"
    ws["A2"] = "#SUMA"
    ws["B2"] = "#suma"
    ws["C2"] = "Primaria [comuna] judetul [JUDET]"
    ws["D2"] = "[COMUNA]"
    ws["E2"] = "[AN]"
    ws["E2"].number_format = "0"
    heads = ["Nr", "Nume", "Eticheta", "Suma", "Cod", "Data", "Altul"]
    for i, t in enumerate(heads):
        ws.cell(row=4, column=i + 1, value=t)
    detail = ["%NRCRT", " #nume ", "Eticheta #NUME", "#SUMA", "#COD", "#DATA", "#NECUNOSCUT", "#DBF"]
    for i, t in enumerate(detail):
        ws.cell(row=5, column=i + 1, value=t)
    ws["D5"].number_format = "0.00"
    ws["F5"].number_format = "dd.mm.yyyy"
    ws["A6"] = "TOTAL"
    ws["D6"] = "=SUM(D4:D5)"
    two = wb.create_sheet("Doua")
    two["A1"] = "Titlu"
    for r in (3, 5):
        two.cell(row=r, column=1, value="%NRCRT")
        two.cell(row=r, column=2, value="#NUME")
        two.cell(row=r, column=3, value="#DBF")
    two["A4"] = "Intre"
    two["A7"] = "Jos"
    save(wb, "markers.xlsx")


def bench():
    """One sheet with a detail row of ten fields, formats per column and totals below."""
    wb = Workbook()
    ws = wb.active
    ws.title = "Lista"
    ws["A1"] = "[TITLU]"
    ws.merge_cells("A1:K1")
    heads = ["Nr", "Nume", "Localitate", "Volum", "Pozitie", "Suprafata", "Suma", "Data", "CNP",
             "Strada", "Obs"]
    marks = ["%NRCRT", "#NUME", "#LOCALIT", "#VOLUM", "#POZ", "#SUPRAFATA", "#SUMA", "#DATA",
             "#CNP", "#STRADA", "#OBS", "#DBF"]
    for i, t in enumerate(heads):
        ws.cell(row=3, column=i + 1, value=t)
    for i, t in enumerate(marks):
        ws.cell(row=4, column=i + 1, value=t)
    ws["F4"].number_format = "0.0000"
    ws["G4"].number_format = "0.00"
    ws["H4"].number_format = "dd.mm.yyyy"
    ws["A5"] = "TOTAL"
    ws["F5"] = "=SUM(F3:F4)"
    ws["G5"] = "=SUM(G3:G4)"
    save(wb, "bench.xlsx")


def handmade():
    """A package written by hand: a namespace prefix, inline and rich strings, shared formulas,
    a calculation chain and a part no reader knows."""
    ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    files = {}
    files["[Content_Types].xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Default Extension="bin" ContentType="application/octet-stream"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        '<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>'
        '</Types>')
    files["_rels/.rels"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>' % rel)
    files["xl/workbook.xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<x:workbook xmlns:x="%s" xmlns:r="%s"><x:sheets>'
        '<x:sheet name="Foaie unu" sheetId="1" r:id="rId1"/></x:sheets>'
        '<x:definedNames><x:definedName name="Lista">\'Foaie unu\'!$A$2:$C$4</x:definedName></x:definedNames>'
        '</x:workbook>' % (ns, rel))
    files["xl/_rels/workbook.xml.rels"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>'
        '<Relationship Id="rId3" Type="%s/sharedStrings" Target="/xl/sharedStrings.xml"/>'
        '<Relationship Id="rId4" Type="%s/calcChain" Target="calcChain.xml"/>'
        '</Relationships>' % (rel, rel, rel, rel))
    files["xl/styles.xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<x:styleSheet xmlns:x="%s"><x:fonts count="1"><x:font><x:sz val="11"/></x:font></x:fonts>'
        '<x:fills count="1"><x:fill><x:patternFill patternType="none"/></x:fill></x:fills>'
        '<x:borders count="1"><x:border/></x:borders>'
        '<x:cellStyleXfs count="1"><x:xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></x:cellStyleXfs>'
        '<x:cellXfs count="2"><x:xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
        '<x:xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></x:cellXfs>'
        '</x:styleSheet>' % ns)
    files["xl/sharedStrings.xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<x:sst xmlns:x="%s" count="2" uniqueCount="2">'
        '<x:si><x:t>Ţară</x:t></x:si>'
        '<x:si><x:r><x:rPr><x:b/></x:rPr><x:t xml:space="preserve">Bogat </x:t></x:r>'
        '<x:r><x:t>scris</x:t></x:r><x:rPh sb="0" eb="1"><x:t>ignorat</x:t></x:rPh></x:si>'
        '</x:sst>' % ns)
    files["xl/worksheets/sheet1.xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<x:worksheet xmlns:x="%s"><x:dimension ref="A1:C4"/><x:sheetData>'
        '<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="B1" t="s"><x:v>1</x:v></x:c>'
        '<x:c r="C1" t="inlineStr"><x:is><x:t>Linie_x000D_</x:t></x:is></x:c></x:row>'
        '<x:row r="2"><x:c r="A2"><x:v>1</x:v></x:c><x:c r="B2"><x:v>10</x:v></x:c>'
        '<x:c r="C2"><x:f t="shared" ref="C2:C4" si="0">A2*B2</x:f><x:v>10</x:v></x:c></x:row>'
        '<x:row r="3"><x:c r="A3"><x:v>2</x:v></x:c><x:c r="B3"><x:v>20</x:v></x:c>'
        '<x:c r="C3"><x:f t="shared" si="0"/><x:v>40</x:v></x:c></x:row>'
        '<x:row r="4"><x:c r="A4" s="1"><x:v>46082</x:v></x:c><x:c r="B4" t="b"><x:v>1</x:v></x:c>'
        '<x:c r="C4"><x:f t="shared" si="0"/><x:v>0</x:v></x:c><x:c r="D4" t="e"><x:v>#DIV/0!</x:v></x:c></x:row>'
        '</x:sheetData><x:dataValidations count="1"><x:dataValidation type="whole" sqref="A2:A4"'
        ' showInputMessage="1" prompt="Linia 1&#10;Linia 2"><x:formula1>0</x:formula1>'
        '</x:dataValidation></x:dataValidations></x:worksheet>' % ns)
    files["xl/calcChain.xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<calcChain xmlns="%s"><c r="C2" i="1"/><c r="C3"/><c r="C4"/></calcChain>' % ns)
    files["xl/unknown/part.bin"] = bytes(range(256)) * 4
    path = os.path.join(OUT, "handmade.xlsx")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data if isinstance(data, bytes) else data.encode("utf-8"))


def main():
    os.makedirs(OUT, exist_ok=True)
    styled()
    blocks()
    columns()
    markers()
    bench()
    handmade()
    # A file that is not a workbook at all.
    with open(os.path.join(OUT, "damaged.xlsx"), "wb") as f:
        f.write(b"PK\x03\x04 not really a zip archive")
    # A zip archive holding no workbook.
    with zipfile.ZipFile(os.path.join(OUT, "notworkbook.xlsx"), "w") as z:
        z.writestr(zipfile.ZipInfo("nota.txt", date_time=(2026, 1, 1, 0, 0, 0)), "nimic")
    # A workbook whose sheet is cut off in the middle.
    with zipfile.ZipFile(os.path.join(OUT, "styled.xlsx")) as src:
        items = [(i.filename, src.read(i.filename)) for i in src.infolist()]
    with zipfile.ZipFile(os.path.join(OUT, "badsheet.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in items:
            if name == "xl/worksheets/sheet1.xml":
                data = data[: len(data) // 2]
            z.writestr(zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0)), data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
