/*
 * Checks reading, editing and saving of .xlsx workbooks. The editing tests open a fixture, change
 * rows, columns or cells in memory, and check the result there, in the saved file, or in both.
 * Saved files are read back by openpyxl through the python() helper, by LibreOffice, or by a new
 * Workbook, so that a mistake shared by the writer and its own reader can still show. Rows
 * streamed straight to the file are compared, part by part, with the same rows made by cell
 * copies. The last tests deal with the heights of rows whose texts wrap. Fixtures are only read,
 * and results go to a temporary folder that each test makes for itself.
 */
#include "platform/workbook/textwidth.h"
#include "platform/workbook/workbook.h"
#include "platform/ui/dialogparts.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace wb;
using testsupport::TempDir;

namespace {

// TEST_FIXTURES has to be a string literal given by the build, because it is joined to the next
// literal at compile time. The path is not checked, so a test can also name a file that does not
// exist.
QString fixture(const QString& name)
{
    return QStringLiteral(TEST_FIXTURES "/workbook/") + name;
}

// Runs a Python snippet (openpyxl) with the workbook path as sys.argv[1]; it prints JSON.
QJsonObject python(const QString& path, const QString& code)
{
    TempDir dir;
    QString script = dir.file("read.py");
    // The imports are put in front here, so a snippet can use json, sys, zipfile and openpyxl
    // straight away. Line numbers in a Python error count these two lines as well.
    testsupport::writeFile(script, ("import json, sys, zipfile\nimport openpyxl\n" + code).toUtf8());
    QByteArray out, err;
    int rc = testsupport::run(testsupport::debianPython(), {script, path}, &out, &err);
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded and the function goes on. Output that is not JSON then gives an empty object, and
    // the caller's own checks see empty strings and zeros after the real error.
    EXPECT_EQ(rc, 0) << err.constData();
    return QJsonDocument::fromJson(out).object();
}

} // namespace

TEST(Workbook, OpensAndReadsCellsTyped)
{
    Workbook wb;
    wb.open(fixture("styled.xlsx"));
    ASSERT_EQ(wb.sheetCount(), 2);
    EXPECT_EQ(wb.sheetName(2), "Alta");
    EXPECT_EQ(wb.sheetIndex("alta"), 2);
    // Sheets are numbered from 1, which leaves 0 free to mean that no sheet has the name. The line
    // above shows that the case of the letters does not matter.
    EXPECT_EQ(wb.sheetIndex("Nu"), 0);
    EXPECT_EQ(wb.activeSheet(), 1);
    EXPECT_EQ(wb.lastRow(), 7);
    EXPECT_EQ(wb.lastCol(), 6);
    EXPECT_EQ(wb.cell(1, 1), QVariant(QStringLiteral("Situatie")));
    EXPECT_EQ(wb.cell(4, 1).typeId(), QMetaType::Double);
    EXPECT_EQ(wb.cell(4, 4).toDouble(), 12.5);
    // A date is stored as a number, and the cell's format is what makes it come back as a QDate,
    // while D4 in the same row stays a double.
    EXPECT_EQ(wb.cell(4, 5), QVariant(QDate(2026, 3, 1)));
    EXPECT_EQ(wb.cellText(4, 5), "01.03.2026");
    EXPECT_FALSE(wb.cell(2, 1).isValid());
    EXPECT_FALSE(wb.cell(5, 4).isValid());   // a formula with no stored result
    EXPECT_EQ(wb.cellFormula(5, 4), "SUM(D3:D4)");
    EXPECT_EQ(wb.cellFormat(4, 4), "0.00");
    EXPECT_EQ(wb.rowHeight(4), 21.0);
    wb.setActiveSheet(2);
    EXPECT_EQ(wb.cell(2, 1), QVariant(true));
    // The workbook has two sheets, so the request for a third is ignored and sheet 2 stays active.
    wb.setActiveSheet(3);
    EXPECT_EQ(wb.activeSheet(), 2);
}

TEST(Workbook, ReadsSharedInlineRichStringsAndSharedFormulas)
{
    Workbook wb;
    wb.open(fixture("handmade.xlsx"));
    EXPECT_EQ(wb.sheetName(1), "Foaie unu");
    EXPECT_EQ(wb.cellText(1, 1), QStringLiteral("Ţară"));
    EXPECT_EQ(wb.cellText(1, 2), "Bogat scris");
    EXPECT_EQ(wb.cellText(1, 3), "Linie\r");
    EXPECT_EQ(wb.cellFormula(3, 3), "A3*B3");
    // The formula is shared between C3 and C4, so the text for C4 has to be derived by moving the
    // references down one row: A3*B3 becomes A4*B4.
    EXPECT_EQ(wb.cellFormula(4, 3), "A4*B4");
    EXPECT_EQ(wb.cell(3, 3).toDouble(), 40.0);
    EXPECT_EQ(wb.cell(4, 1), QVariant(QDate(2026, 3, 1)));
    EXPECT_EQ(wb.cell(4, 2), QVariant(true));
    // An error value in a cell is read as its text; it does not make the read fail.
    EXPECT_EQ(wb.cellText(4, 4), "#DIV/0!");
}

TEST(Workbook, DamagedOrMissingFileIsAnError)
{
    Workbook wb;
    // One Workbook goes through all four files, so each failed open must leave it closed and able
    // to take the next.
    for (const QString& f : {fixture("damaged.xlsx"), fixture("nu-exista.xlsx"), fixture("notworkbook.xlsx"),
                             fixture("badsheet.xlsx")}) {
        try {
            wb.open(f);
            ADD_FAILURE() << f.toStdString();
        } catch (const WorkbookError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_FALSE(wb.isOpen());
    }
}

TEST(Workbook, RowCopiesCarryStylesMergesAndGrowTheTotal)
{
    TempDir dir;
    Workbook wb;
    wb.open(fixture("styled.xlsx"));
    // The arguments are the first row, the number of rows, the row to insert before, and the
    // number of copies. Inserting before the copied row itself moves the original down: the copies
    // take rows 4 to 6, the original is now row 7, the total moves from row 5 to row 8, and the
    // note from row 7 to row 10.
    wb.insertRowCopies(4, 1, 4, 3);
    for (int r = 4; r <= 7; ++r) {
        EXPECT_EQ(wb.cellText(r, 2), "Ion Popescu") << r;
        EXPECT_EQ(wb.cellFormat(r, 4), "0.00") << r;
        EXPECT_EQ(wb.rowHeight(r), 21.0) << r;
        // A relative reference follows its copy, so each row multiplies its own column D.
        EXPECT_EQ(wb.cellFormula(r, 6), QStringLiteral("D%1*2").arg(r)) << r;
    }
    // The range was D3:D4. It grows because the insertion falls inside it, which is what lets a
    // total cover the rows added above it.
    EXPECT_EQ(wb.cellFormula(8, 4), "SUM(D3:D7)");
    EXPECT_EQ(wb.cellText(10, 1), "Nota");
    for (int r = 5; r <= 7; ++r) wb.setNumber(r, 4, r * 10);
    QString out = dir.file("out.xlsx");
    wb.save(out);

    QJsonObject o = python(out, R"(
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Date"]
print(json.dumps({
  "merges": sorted(str(m) for m in ws.merged_cells.ranges),
  "d": [ws.cell(row=r, column=4).value for r in range(4, 9)],
  "fmt": [ws.cell(row=r, column=4).number_format for r in range(4, 8)],
  "fill": [ws.cell(row=r, column=4).fill.fgColor.rgb for r in range(4, 8)],
  "heights": [ws.row_dimensions[r].height for r in range(4, 8)],
  "date": str(ws["E6"].value),
  "other": wb["Alta"]["B1"].value,
  "name": wb.defined_names["Total"].attr_text,
  "cf": [str(r.sqref) for r in ws.conditional_formatting],
  "nota": ws["A10"].value,
}))
)");
    QStringList merges;
    for (const auto& m : o["merges"].toArray()) merges << m.toString();
    // The merge of B4:C4 is now there once for each of the four rows, while the title in row 1 and
    // the header in row 3 keep theirs.
    EXPECT_EQ(merges, QStringList({"A1:E1", "B3:C3", "B4:C4", "B5:C5", "B6:C6", "B7:C7"}));
    QJsonArray d = o["d"].toArray();
    EXPECT_EQ(d[0].toDouble(), 12.5);
    EXPECT_EQ(d[1].toDouble(), 50);
    // openpyxl gives formulas with the leading equals sign, and cellFormula gives them without it.
    EXPECT_EQ(d[4].toString(), "=SUM(D3:D7)");
    for (const auto& f : o["fmt"].toArray()) EXPECT_EQ(f.toString(), "0.00");
    for (const auto& f : o["fill"].toArray()) EXPECT_EQ(f.toString(), "00FFFF00");
    for (const auto& h : o["heights"].toArray()) EXPECT_EQ(h.toDouble(), 21);
    EXPECT_EQ(o["date"].toString(), "2026-03-01 00:00:00");
    // The formula stands on the other sheet and the name belongs to the workbook, yet both pointed
    // at the total in D5 and have to follow it to D8.
    EXPECT_EQ(o["other"].toString(), "=Date!D8*2");
    EXPECT_EQ(o["name"].toString(), "Date!$D$8");
    // The original's range moved with it to D7, and the copies were added as D4:D6 in the same
    // rule, so no second rule appears.
    EXPECT_EQ(o["cf"].toArray().first().toString(), "D7 D4:D6");
    EXPECT_EQ(o["nota"].toString(), "Nota");
}

TEST(Workbook, LibreOfficeComputesTheGrownTotal)
{
    REQUIRE_READER(soffice, "soffice");
    TempDir dir;
    Workbook wb;
    wb.open(fixture("styled.xlsx"));
    wb.insertRowCopies(4, 1, 4, 3);
    for (int r = 5; r <= 7; ++r) wb.setNumber(r, 4, r * 10);
    wb.save(dir.file("out.xlsx"));
    QByteArray err;
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, dir.file("out.xlsx"), "csv", dir.path(), &err), 0)
        << err.constData();
    QList<QByteArray> lines = testsupport::readFile(dir.file("out.csv")).split('\n');
    ASSERT_GT(lines.size(), 8);
    // The number, not LibreOffice's text of it ("192.5" or "192.50" by the cell's format).
    const QList<QByteArray> cells = lines[7].trimmed().split(',');
    ASSERT_GE(cells.size(), 4) << lines[7].constData();
    EXPECT_EQ(cells[0], "TOTAL");
    EXPECT_DOUBLE_EQ(cells[3].toDouble(), 192.5) << lines[7].constData();
}

TEST(Workbook, BlockCopiesBelowKeepTheirMergesAndFormulas)
{
    Workbook wb;
    wb.open(fixture("blocks.xlsx"));
    // Rows 8 to 10 are copied twice in front of row 11, right below the block. The blocks then
    // start at rows 8, 11 and 14, and what followed them moves down six rows.
    wb.insertRowCopies(8, 3, 11, 2);
    EXPECT_EQ(wb.cellText(18, 1), "Sfarsit");
    std::vector<CellRange> merges = wb.mergedRanges();
    for (int top : {8, 11, 14}) {
        EXPECT_NE(std::find(merges.begin(), merges.end(), CellRange{top, 1, top + 2, 1}), merges.end()) << top;
        EXPECT_NE(std::find(merges.begin(), merges.end(), CellRange{top, 2, top + 2, 2}), merges.end()) << top;
        EXPECT_EQ(wb.cellFormula(top, 5), QStringLiteral("F%1+G%1+H%1").arg(top));
        EXPECT_EQ(wb.cellText(top + 1, 5), "-");
        EXPECT_EQ(wb.cell(top + 2, 4).toDouble(), 3.0);
    }
    // Two merges in each of three blocks. The count excludes strays that the lookups above would
    // not notice.
    EXPECT_EQ(merges.size(), 6u);
}

TEST(Workbook, ColumnCopiesCarryWidthAndFormat)
{
    TempDir dir;
    Workbook wb;
    wb.open(fixture("columns.xlsx"));
    // The two copies go in front of column 15, so the original ends up in column 17 (Q) and its
    // right neighbour in column 18 (R). That neighbour's formula sums the original column and
    // therefore now reads Q7:Q8.
    wb.insertColumnCopies(15, 1, 15, 2);
    for (int c = 15; c <= 17; ++c) {
        EXPECT_EQ(wb.cellText(6, c), "[TITLU1]");
        EXPECT_EQ(wb.cellFormat(7, c), "0.0000");
    }
    EXPECT_EQ(wb.cellText(7, 18), "#DBF");
    EXPECT_EQ(wb.cellFormula(9, 18), "SUM(Q7:Q8)");
    // Zero copies is a valid request that changes nothing; the last column stays 18.
    wb.insertColumnCopies(15, 1, 15, 0);
    EXPECT_EQ(wb.lastCol(), 18);
    wb.save(dir.file("out.xlsx"));
    // One width entry in the file can cover several columns, from min to max, so the script
    // spreads each entry over its columns before picking 15 to 18.
    QJsonObject o = python(dir.file("out.xlsx"), R"(
ws = openpyxl.load_workbook(sys.argv[1]).active
w = {}
for d in ws.column_dimensions.values():
    for c in range(d.min, d.max + 1):
        w[c] = d.width
print(json.dumps({"w": [w.get(c) for c in range(15, 19)]}))
)");
    QJsonArray w = o["w"].toArray();
    EXPECT_EQ(w[0].toDouble(), 17);
    EXPECT_EQ(w[1].toDouble(), 17);
    EXPECT_EQ(w[2].toDouble(), 17);
    EXPECT_EQ(w[3].toDouble(), 5);
}

TEST(Workbook, ColumnBlockCopiesCarryMergesAndMoveFormulas)
{
    Workbook wb;
    wb.open(fixture("blocks.xlsx"));
    // Columns A and B are copied in front of column C, and the old C:E become E:G. The formula
    // that stood in E8 as F8+G8+H8 is now in G8, and its references have moved by the same two
    // columns.
    wb.insertColumnCopies(1, 2, 3, 1);
    EXPECT_EQ(wb.cellText(8, 3), "#ADR");
    EXPECT_EQ(wb.cellText(8, 4), "#ZONA");
    EXPECT_EQ(wb.cellText(8, 5), "Suprafata");
    EXPECT_EQ(wb.cellFormula(8, 7), "H8+I8+J8");
    std::vector<CellRange> merges = wb.mergedRanges();
    EXPECT_EQ(merges, (std::vector<CellRange>{{8, 1, 10, 1}, {8, 2, 10, 2}, {8, 3, 10, 3}, {8, 4, 10, 4}}));
    wb.insertColumnCopies(5, 3, 8, 1);   // C:E of the template, now E:G, copied after them
    // The copy stands three columns to the right of its original. The insertion first pushes the
    // original's references from H:J to K:M, as the next line shows, and the copy's then lie three
    // further on, at N:P.
    EXPECT_EQ(wb.cellFormula(8, 10), "N8+O8+P8");
    EXPECT_EQ(wb.cellFormula(8, 7), "K8+L8+M8");
}

TEST(Workbook, DeletingRowsShrinksRangesAndLosesDeletedReferences)
{
    TempDir dir;
    Workbook wb;
    wb.open(fixture("styled.xlsx"));
    // Removes the only data row. The total moves up to row 4 and its range shrinks from D3:D4 to
    // D3:D3, still written as a range. The merge of the deleted row goes with it.
    wb.deleteRows(4, 1);
    EXPECT_EQ(wb.cellText(4, 1), "TOTAL");
    EXPECT_EQ(wb.cellFormula(4, 4), "SUM(D3:D3)");
    EXPECT_EQ(wb.mergedRanges(), (std::vector<CellRange>{{1, 1, 1, 5}, {3, 2, 3, 3}}));
    // Now the total itself goes. The formula on the other sheet and the defined name, both
    // pointing at it, have nothing left to refer to and become #REF!, while the note arrives in
    // row 5.
    wb.deleteRows(4, 1);
    wb.save(dir.file("out.xlsx"));
    QJsonObject o = python(dir.file("out.xlsx"), R"(
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps({"other": wb["Alta"]["B1"].value, "name": wb.defined_names["Total"].attr_text,
                  "cf": len(wb["Date"].conditional_formatting), "a5": wb["Date"]["A5"].value}))
)");
    EXPECT_EQ(o["other"].toString(), "=Date!#REF!*2");
    EXPECT_EQ(o["name"].toString(), "Date!#REF!");
    EXPECT_EQ(o["cf"].toInt(), 0);
    EXPECT_EQ(o["a5"].toString(), "Nota");
}

TEST(Workbook, WritesKeepTheCellStyle)
{
    TempDir dir;
    Workbook wb;
    wb.open(fixture("styled.xlsx"));
    // The ampersand and the angle brackets have a meaning in XML, so they come back unchanged only
    // if they are escaped on writing.
    wb.setText(4, 4, QStringLiteral("Ştefan & <Ana>"));
    // In this file format _xHHHH_ stands for a character, so _x0041_ meant as plain text would
    // come back as A unless its underscore is escaped. The character 0x01 cannot stand in XML at
    // all and needs that same notation.
    wb.setText(4, 5, QStringLiteral("_x0041_\x01"));
    wb.setNumber(5, 4, 7);              // replaces the formula
    // B7 must also end up with a date format, or the file would show a bare serial number; the
    // check of b7fmt below covers it.
    wb.setDate(7, 2, QDate(2025, 12, 31));
    // An empty QVariant clears the cell's value, which openpyxl then reports as None.
    wb.setValue(4, 1, QVariant());
    wb.setValue(3, 1, 0.25);
    EXPECT_EQ(wb.cell(7, 2), QVariant(QDate(2025, 12, 31)));
    EXPECT_TRUE(wb.cellFormula(5, 4).isEmpty());
    wb.save(dir.file("out.xlsx"));
    QJsonObject o = python(dir.file("out.xlsx"), R"(
ws = openpyxl.load_workbook(sys.argv[1])["Date"]
print(json.dumps({"d4": ws["D4"].value, "fmt": ws["D4"].number_format, "d5": ws["D5"].value,
                  "b7": str(ws["B7"].value), "b7fmt": ws["B7"].number_format, "a4": ws["A4"].value,
                  "a3": ws["A3"].value}))
)");
    EXPECT_EQ(o["d4"].toString(), QStringLiteral("Ştefan & <Ana>"));
    EXPECT_EQ(o["fmt"].toString(), "0.00");
    EXPECT_EQ(o["d5"].toDouble(), 7);
    EXPECT_EQ(o["b7"].toString(), "2025-12-31 00:00:00");
    EXPECT_EQ(o["b7fmt"].toString(), "dd.mm.yyyy");
    EXPECT_TRUE(o["a4"].isNull());
    EXPECT_EQ(o["a3"].toDouble(), 0.25);

    // The escaped text in E4 is checked only by reading it back with this class, which must return
    // exactly the characters that were set.
    Workbook again;
    again.open(dir.file("out.xlsx"));
    EXPECT_EQ(again.cellText(4, 4), QStringLiteral("Ştefan & <Ana>"));
    EXPECT_EQ(again.cellText(4, 5), QStringLiteral("_x0041_\x01"));
}

TEST(Workbook, SaveNeverOverwritesUnlessAsked)
{
    TempDir dir;
    QString out = dir.file("Rap0.xlsx");
    // The file in the way is not a workbook, so its unchanged bytes after the refusal show that
    // nothing was written before the check.
    testsupport::writeFile(out, "ocupat");
    Workbook wb;
    wb.open(fixture("styled.xlsx"));
    EXPECT_THROW(wb.save(out), WorkbookError);
    EXPECT_EQ(testsupport::readFile(out), QByteArray("ocupat"));
    wb.save(out, true);
    Workbook back;
    back.open(out);
    EXPECT_EQ(back.cellText(1, 1), "Situatie");
    // Saving over the file the workbook came from.
    back.setText(1, 1, "Alt titlu");
    // The source is also the target here, so the third opening shows that the file was still
    // written whole, with the new title in it.
    back.save(out, true);
    Workbook third;
    third.open(out);
    EXPECT_EQ(third.cellText(1, 1), "Alt titlu");
}

// An account or a folder named with Romanian letters: the file goes to libzip in the encoding
// it takes, and a refusal names the path whole wherever its text is shown.
TEST(Workbook, SavesAndOpensInAFolderNamedWithRomanianLetters)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("Mădălina/Documente Ştiinţă"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString out = folder + QStringLiteral("/Rap0.xlsx");
    Workbook wb;
    wb.open(fixture("styled.xlsx"));
    wb.setText(1, 1, QStringLiteral("Ţară"));
    wb.save(out);
    Workbook back;
    back.open(out);
    EXPECT_EQ(back.cellText(1, 1), QStringLiteral("Ţară"));

    try {
        // Saved without the overwrite flag onto the file written above, so it has to be refused.
        // The exception is caught by its base type, which is what errorText takes, and the message
        // must contain the path with its Romanian letters intact.
        wb.save(out);
        ADD_FAILURE() << "a second save over the file without leave";
    } catch (const std::exception& e) {
        EXPECT_TRUE(dialogparts::errorText(e).contains(out)) << e.what();
    }
}

TEST(Workbook, KeepsUnknownPartsAndDropsTheStaleCalculationChain)
{
    TempDir dir;
    Workbook wb;
    wb.open(fixture("handmade.xlsx"));
    // One copy of row 2 goes in front of row 3, so the rows that share a formula move to 4 and 5.
    // The validation range and the defined name each gain a row and end at row 5.
    wb.insertRowCopies(2, 1, 3, 1);
    wb.save(dir.file("out.xlsx"));
    // python() passes a single path, so the original is copied next to the result and the script
    // finds it by swapping the file name.
    QFile::copy(fixture("handmade.xlsx"), dir.file("src.xlsx"));
    QJsonObject r = python(dir.file("out.xlsx"), R"(
src = zipfile.ZipFile(sys.argv[1].replace("out.xlsx", "src.xlsx"))
z = zipfile.ZipFile(sys.argv[1])
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
print(json.dumps({
  "same": z.read("xl/unknown/part.bin") == src.read("xl/unknown/part.bin")
          and z.read("xl/sharedStrings.xml") == src.read("xl/sharedStrings.xml"),
  "calc": "xl/calcChain.xml" in z.namelist(),
  "ct": "calcChain" in z.read("[Content_Types].xml").decode(),
  "c": [ws.cell(row=r, column=3).value for r in range(2, 6)],
  "a1": ws["A1"].value, "list": wb.defined_names["Lista"].attr_text,
  "dv": [str(ws.data_validations.dataValidation[0].sqref), ws.data_validations.dataValidation[0].prompt],
}))
)");
    EXPECT_TRUE(r["same"].toBool());
    EXPECT_EQ(r["dv"].toArray()[0].toString(), "A2:A5");
    EXPECT_EQ(r["dv"].toArray()[1].toString(), "Linia 1\nLinia 2");
    // The chain lists the formula cells by address, and those addresses are out of date once a row
    // is inserted. The part and its entry in the content types have to go together, since an entry
    // must not name a part that is not there.
    EXPECT_FALSE(r["calc"].toBool());
    EXPECT_FALSE(r["ct"].toBool());
    QJsonArray c = r["c"].toArray();
    EXPECT_EQ(c[0].toString(), "=A2*B2");
    EXPECT_EQ(c[1].toString(), "=A3*B3");
    EXPECT_EQ(c[2].toString(), "=A4*B4");
    EXPECT_EQ(c[3].toString(), "=A5*B5");
    EXPECT_EQ(r["a1"].toString(), QStringLiteral("Ţară"));
    EXPECT_EQ(r["list"].toString(), "'Foaie unu'!$A$2:$C$5");
}

namespace {

// Fills `copies` copies of a block the way a report does: each copy's first cell gets a text
// and the copy's number, the rest stays as the block has it.
struct StreamCase {
    const char* file;
    int first, rows;
    // Replace leaves exactly `copies` blocks where the template stood, and none for 0. Extend
    // counts the template as the first block, so both 0 and 1 leave its rows in place and only 1
    // fills them.
    Workbook::Place place;
    int copies;
};

// A template on the target's type, so the same two calls fill a Workbook and a stream of rows. The
// angle brackets and the ampersand in the text bring the escaping of both writers into the
// comparison.
void fillCopy(auto& target, int row, int j)
{
    target.setText(row, 1, QStringLiteral("Rand %1 <&>").arg(j));
    target.setNumber(row, 4, j * 1.25);
}

// The entries of two packages whose contents differ, and openpyxl's verdict on the second.
QString packageDifferences(const QString& a, const QString& b)
{
    TempDir dir;
    const QString script = dir.file("compare.py");
    // Compares the unpacked contents of the parts and the order of their names, so differences in
    // packing do not count. A part present only in the first package makes the read raise an
    // error, one present only in the second gives "names", and testzip verifies the checksums.
    testsupport::writeFile(script, R"(
import sys, zipfile, openpyxl
a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
assert b.testzip() is None
diff = [n for n in a.namelist() if a.read(n) != b.read(n)]
if a.namelist() != b.namelist(): diff.append("names")
openpyxl.load_workbook(sys.argv[2])
print(" ".join(diff))
)");
    QByteArray out, err;
    const int rc = testsupport::run(testsupport::debianPython(), {script, a, b}, &out, &err);
    // An empty result means that the packages agree and openpyxl accepts the second. If the script
    // fails, its error text is returned, so the comparison with "" fails and shows the reason.
    return rc == 0 ? QString::fromUtf8(out).trimmed() : QString::fromUtf8(err);
}

} // namespace

TEST(Workbook, StreamedRowCopiesWriteTheFileThatCellCopiesWrite)
{
    const StreamCase cases[] = {
        {"styled.xlsx", 4, 1, Workbook::Place::Replace, 0},
        {"styled.xlsx", 4, 1, Workbook::Place::Replace, 1},
        {"styled.xlsx", 4, 1, Workbook::Place::Replace, 5},
        {"styled.xlsx", 4, 1, Workbook::Place::Replace, 30000},   // several deflated chunks
        {"blocks.xlsx", 8, 3, Workbook::Place::Extend, 0},
        {"blocks.xlsx", 8, 3, Workbook::Place::Extend, 1},
        {"blocks.xlsx", 8, 3, Workbook::Place::Extend, 4},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x%2").arg(c.file).arg(c.copies).toStdString());
        TempDir dir;
        Workbook cells;
        cells.open(fixture(c.file));
        const int k = c.copies;
        if (c.place == Workbook::Place::Replace) {
            cells.insertRowCopies(c.first, c.rows, c.first, k);
            // The copies were inserted before the original, which therefore stands right after
            // them. With row 4 and five copies these take rows 4 to 8, and row 9 is deleted; with
            // no copies, row 4 itself goes.
            cells.deleteRows(c.first + k * c.rows, c.rows);
        } else {
            // The template is the first of the k blocks, so k - 1 copies are added below it. For k
            // = 0 this asks for -1 copies, which has to change nothing.
            cells.insertRowCopies(c.first, c.rows, c.first + c.rows, k - 1);
        }
        for (int j = 0; j < k; ++j) fillCopy(cells, c.first + j * c.rows, j);
        cells.save(dir.file("cells.xlsx"));

        Workbook streamed;
        streamed.open(fixture(c.file));
        auto rows = streamed.streamRowCopies(c.first, c.rows, c.place);
        ASSERT_TRUE(rows);
        for (int j = 0; j < k; ++j) {
            // next() must come before row() and the setters, as it moves the stream to the next
            // copy. row() is then the first row of that copy: 8, 11, 14 and 17 for four blocks of
            // three rows.
            rows->next();
            EXPECT_EQ(rows->row(), c.first + j * c.rows);
            fillCopy(*rows, rows->row(), j);
        }
        // Ends the stream before the row count is compared and the file is saved; lastRow has to
        // include the streamed rows by then.
        rows->finish();
        EXPECT_EQ(streamed.lastRow(), cells.lastRow());
        streamed.save(dir.file("streamed.xlsx"));
        EXPECT_EQ(packageDifferences(dir.file("cells.xlsx"), dir.file("streamed.xlsx")).toStdString(), "");
    }
}

TEST(Workbook, StreamedRowsAreFinalAndRowsBelowStayFree)
{
    TempDir dir;
    Workbook wb;
    wb.open(fixture("styled.xlsx"));
    {
        // An empty pointer means that the block cannot be streamed, as a second stream is refused
        // while this one is open. A change to the rows during that time throws instead.
        auto open = wb.streamRowCopies(4, 1, Workbook::Place::Replace);
        ASSERT_TRUE(open);
        EXPECT_FALSE(wb.streamRowCopies(9, 1, Workbook::Place::Replace));   // one at a time
        EXPECT_THROW(wb.insertRowCopies(9, 1, 9, 1), WorkbookError);
        open->next();
        open->next();
    }   // finished when it goes
    // Two rows took the place of row 4, so the total stands in row 6 and covers D3:D5.
    EXPECT_EQ(wb.cellFormula(6, 4), "SUM(D3:D5)");
    // Streamed rows are not kept as cells: B4 reads as empty here although the saved file holds
    // "Ion Popescu" there. For the same reason they can no longer be written to.
    EXPECT_FALSE(wb.cell(4, 2).isValid());
    EXPECT_THROW(wb.setText(5, 1, "x"), WorkbookError);
    // Deleting row 3 would move the finished rows up, and the insertion of a column would alter
    // them, so both are refused. Row changes below them, as in the insertion that follows, remain
    // possible.
    EXPECT_THROW(wb.deleteRows(3, 1), WorkbookError);
    EXPECT_THROW(wb.insertColumnCopies(1, 1, 2, 1), WorkbookError);
    wb.insertRowCopies(6, 1, 7, 1);
    wb.setText(8, 1, "Sub lista");
    EXPECT_EQ(wb.cellText(8, 1), "Sub lista");
    // A block whose formula refers to another sheet is not streamed.
    wb.setActiveSheet(2);
    // No stream is open any more, so the refusal comes from the block itself: the formula in B1
    // refers to the other sheet.
    EXPECT_FALSE(wb.streamRowCopies(1, 1, Workbook::Place::Replace));
    wb.save(dir.file("out.xlsx"));
    QJsonObject o = python(dir.file("out.xlsx"), R"(
ws = openpyxl.load_workbook(sys.argv[1])["Date"]
print(json.dumps({"b": [ws.cell(row=r, column=2).value for r in (4, 5)], "a8": ws["A8"].value}))
)");
    EXPECT_EQ(o["b"].toArray().at(0).toString(), "Ion Popescu");
    EXPECT_EQ(o["b"].toArray().at(1).toString(), "Ion Popescu");
    EXPECT_EQ(o["a8"].toString(), "Sub lista");
}

// LibreOffice prints a row at its stored height: a row whose wrapped texts need more lines gets
// the height of its longest, whether written as cells or streamed; others keep theirs.
TEST(Workbook, RowsOfWrappedTextsGetTheHeightOfTheirLines)
{
    TempDir dir;
    const QString made = dir.file("wrapped.xlsx");
    QByteArray err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {"-c",
                                "import sys\n"
                                "from openpyxl import Workbook\n"
                                "from openpyxl.styles import Alignment, Font\n"
                                "wb = Workbook(); ws = wb.active\n"
                                "for row in (1, 2, 4):\n"
                                "    for col in (1, 2, 3):\n"
                                "        c = ws.cell(row=row, column=col, value='x')\n"
                                "        c.font = Font(name='Arial', size=10)\n"
                                "        c.alignment = Alignment(wrap_text=(col != 3))\n"
                                "ws.merge_cells('B2:C2')\n"
                                "ws.row_dimensions[4].height = 60\n"
                                "ws['A5'] = '#DBF'\n"
                                "ws['A5'].alignment = Alignment(wrap_text=True)\n"
                                "for col, width in (('A', 10), ('B', 10), ('C', 30)):\n"
                                "    ws.column_dimensions[col].width = width\n"
                                "wb.save(sys.argv[1])\n",
                                made},
                               nullptr, &err),
              0)
        << err.constData();
    const QString words = QStringLiteral("unu doi trei patru cinci sase sapte opt noua zece");
    Workbook book;
    book.open(made);
    book.setText(1, 1, words);                                  // wraps in a narrow column
    // The third column has no wrapping, so its text, though twice as long, must not influence the
    // height of row 1.
    book.setText(1, 3, words + words);                          // does not wrap: one line
    book.setText(2, 2, QStringLiteral("unu doi trei patru cinci"));   // fits its merged range
    book.setText(4, 1, QStringLiteral("A\nB\nC"));              // three lines in a tall row
    auto rows = book.streamRowCopies(5, 1, Workbook::Place::Replace);
    ASSERT_TRUE(rows);
    // Each text fills one copy of row 5, so the short one lands in row 5 and the long one in row
    // 6. A carriage return with its line feed must count as one break, which makes three lines.
    for (const QString& text : {QStringLiteral("scurt"), QStringLiteral("POPESCU ION\r\nPOPESCU ANA\r\nRUS DAN")}) {
        rows->next();
        rows->setText(rows->row(), 1, text);
    }
    rows->finish();
    book.save(dir.file("out.xlsx"));
    // A row without a stored height gives None, which the script turns into 0, so a 0 below means
    // that the row was left at its default height.
    const QJsonObject heights = python(dir.file("out.xlsx"),
                                       "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                       "print(json.dumps({str(r): ws.row_dimensions[r].height or 0 for r in range(1, 7)}))\n");
    EXPECT_GE(heights["1"].toDouble(), 4 * 12.5);   // about six words a line of 10
    EXPECT_EQ(heights["2"].toDouble(), 0);
    // Three lines at 12.5 points need 37.5, less than the 60 the row already has, and a height is
    // not reduced to fit.
    EXPECT_EQ(heights["4"].toDouble(), 60);          // three lines fit the height it has
    EXPECT_EQ(heights["5"].toDouble(), 0);
    EXPECT_GE(heights["6"].toDouble(), 3 * 12.5);
}

// A block of three rows beside an address merged over them (a building: area, type, year):
// the rows keep one line each, and an address longer than three lines makes the block's last
// row taller, never its first, so each value stays beside its own caption.
TEST(Workbook, TextMergedOverRowsGrowsTheBlocksLastRow)
{
    TempDir dir;
    const QString made = dir.file("block.xlsx");
    QByteArray err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {"-c",
                                "import sys\n"
                                "from openpyxl import Workbook\n"
                                "from openpyxl.styles import Alignment, Font\n"
                                "wb = Workbook(); ws = wb.active\n"
                                "ws['A1'] = 'x'\n"
                                "ws['A1'].font = Font(name='Arial', size=10)\n"
                                "ws['A1'].alignment = Alignment(wrap_text=True, vertical='top')\n"
                                "for r, t in ((1, 'Suprafata'), (2, 'Tipul'), (3, 'Anul')):\n"
                                "    ws.cell(row=r, column=2, value=t)\n"
                                "ws.merge_cells('A1:A3')\n"
                                "ws.column_dimensions['A'].width = 20\n"
                                "wb.save(sys.argv[1])\n",
                                made},
                               nullptr, &err),
              0)
        << err.constData();
    const QString shortText = QStringLiteral("DEALU, STR. MORII");
    const QString longText = QStringLiteral("DEALU, loc.BUCURESTI SECTORUL 1 STR. VIILOR nr.49 bl.B5 sc.A et.8 ap.66 "
                                            "INTRAREA FANTANII");
    // The expected count comes from the same function that the test of widths below checks on its
    // own. The assertion after it makes sure that the address really needs more than the three
    // rows it is merged over.
    const int lines = wb::wrappedLines(longText, 20, 10, false);
    ASSERT_GT(lines, 3);
    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "placed");
        Workbook book;
        book.open(made);
        if (streamed) {
            // The block is three rows high, so the short address fills rows 1 to 3 and the long
            // one rows 4 to 6. The other branch builds the same layout with one copy inserted
            // before row 4.
            auto rows = book.streamRowCopies(1, 3, Workbook::Place::Replace);
            ASSERT_TRUE(rows);
            for (const QString& text : {shortText, longText}) {
                rows->next();
                rows->setText(rows->row(), 1, text);
            }
            rows->finish();
        } else {
            book.insertRowCopies(1, 3, 4, 1);
            book.setText(1, 1, shortText);
            book.setText(4, 1, longText);
        }
        const QString out = dir.file(streamed ? "streamed.xlsx" : "placed.xlsx");
        book.save(out);
        const QJsonObject h = python(out,
                                     "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                     "print(json.dumps({str(r): ws.row_dimensions[r].height or 0 for r in range(1, 7)}))\n");
        for (const char* r : {"1", "2", "3", "4", "5"})
            EXPECT_EQ(h[r].toDouble(), 0) << r;
        // Rows 4 and 5 keep the default height, counted as 12.8 points each, and row 6 has to
        // supply the rest. For four lines that is at least 50 - 25.6 = 24.4 points.
        EXPECT_GE(2 * 12.8 + h["6"].toDouble(), lines * 12.5);
    }
}

// The lines of a wrapped text come from the face's widths, as LibreOffice prints them (30 units
// hold 29 digits of Arial 10, 37 of Arial 8): an address that fits keeps the row one line tall.
TEST(Workbook, WrappedLinesFollowTheFacesWidths)
{
    struct Case {
        const char* text;
        // The column's width in the units of the workbook, not in points or characters; the number
        // of letters that fit depends on the letters themselves.
        double width;
        int size;
        bool bold;
        int lines;
    };
    // The same address takes 1, 2 and 3 lines as the width falls from 30 to 20 to 10. At size 10,
    // 29 digits fill a width of 30 and one more starts a second line. Thirty narrow letters fit
    // where wide ones need several lines, and a single word longer than the line is split inside.
    // A line feed starts a new line whatever the width.
    const Case cases[] = {
        {"ANTOFILOAIA, STR. PRIMARIEI", 30, 10, false, 1},
        {"ANTOFILOAIA, STR. PRIMARIEI", 20, 10, false, 2},
        {"ANTOFILOAIA, STR. PRIMARIEI", 10, 10, false, 3},
        {"12345678901234567890123456789", 30, 10, false, 1},
        {"123456789012345678901234567890", 30, 10, false, 2},
        {"123456789012345678901234567890123456", 30, 8, false, 1},
        {"123456789012", 10, 8, false, 1},
        // LibreOffice breaks it in three: near the edge a line counts as full.
        {"loc.BUCURESTI SECTORUL 1 STR. MORII nr.65 bl.B4 sc.A et.2 ap.18", 30, 10, false, 3},
        {"iiiiiiiiiiiiiiiiiiiiiiiiiiiiii", 15, 10, false, 1},
        {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 15, 10, false, 7},
        {"MMMMMMMMMMMMMMMMMMMMMMMM", 20, 10, false, 2},
        {"MMMMMMMMMMMMMMMMMMMMMMMM", 30, 10, true, 2},
        {"UNU\nDOI", 30, 10, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wb::wrappedLines(QString::fromUtf8(c.text), c.width, c.size, c.bold), c.lines)
            << c.text << " " << c.width << " " << c.size;
}
