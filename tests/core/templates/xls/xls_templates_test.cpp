// The two spreadsheet template services over real queries and the .xlsx fixtures.
#include "core/routines.h"
#include "core/templates/workbookreplace.h"
#include "core/templates/workbookexport.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"

#include "common/test_support.h"
#include "common/recording_shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

using testsupport::RecordingShell;

QString fixture(const QString& name)
{
    return QStringLiteral(TEST_FIXTURES "/workbook/") + name;
}

// Gives each test a fresh folder, a recording shell and a table of three records. The records
// cover the edge cases of a fill: a zero amount and a missing date for Ana, the text "0" for Ion,
// and an empty code for Vasile.
class XlsTemplates : public ::testing::Test {
protected:
    TempDir dir;
    RecordingShell shell;
    TForm1Routines owner;
    QString table;

    void SetUp() override
    {
        shell::setCurrent(&shell);
        // Numbered reports are saved in ProgDir, while the working copies of TExpXLSOLE go to
        // TempDir, a folder that is not created here.
        owner.ProgDir = dir.path();
        owner.TempDir = dir.file("Temp/TmpRA");
        table = dir.file("Lista.dbf");
        sql::Database& db = sql::Database::instance();
        db.exec("CREATE TABLE \"" + table + "\" (NUME CHAR(20), SUMA DECIMAL(10,2), COD CHAR(5), DATA DATE)");
        const QString ins = "INSERT INTO \"" + table + "\" (NUME, SUMA, COD, DATA) VALUES (?, ?, ?, ?)";
        db.exec(ins, {"Ion", 12.5, "0", QDate(2026, 3, 1)});
        db.exec(ins, {"Ana", 0, "7", QVariant()});
        db.exec(ins, {"Vasile", 3, "", QDate(2025, 12, 31)});
    }
    // The recording shell is a member of the fixture, so the global pointer has to be cleared
    // before the fixture is destroyed.
    void TearDown() override { shell::setCurrent(nullptr); }

    // The condition goes in as a further SQL line. The records come in the order of insertion,
    // Ion, Ana, Vasile, and the tests count rows on that.
    void open(sql::Query& q, const QString& where = {})
    {
        q.SQL << "SELECT NUME, SUMA, COD, DATA" << "FROM \"" + table + "\"";
        if (!where.isEmpty()) q.SQL << where;
        q.Open();
    }
};

// Reads the cells of a saved workbook with openpyxl: rows r1..r2, columns 1..8 of a sheet.
QJsonArray readBack(const QString& path, const QString& sheet, int r1, int r2)
{
    TempDir tmp;
    const QString script = tmp.file("read.py");
    // Reading with openpyxl keeps the check independent of the workbook code under test. Loaded
    // this way, a formula cell gives its text, such as "=SUM(D4:D6)", and not a computed value.
    testsupport::writeFile(script, QStringLiteral(R"(import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]
rows = []
for r in range(int(sys.argv[3]), int(sys.argv[4]) + 1):
    rows.append([None if c.value is None else str(c.value) for c in ws[r][:8]])
print(json.dumps(rows))
)").toUtf8());
    QByteArray out, err;
    EXPECT_EQ(testsupport::run(testsupport::debianPython(),
                               {script, path, sheet, QString::number(r1), QString::number(r2)}, &out, &err),
              0)
        << err.constData();
    // If the script failed, its output does not parse and the array is empty. row() then returns
    // an empty list and the comparison fails without a crash.
    return QJsonDocument::fromJson(out).array();
}

QStringList row(const QJsonArray& rows, int i)
{
    QStringList out;
    // An empty cell is written as "-", which keeps it apart from a cell holding an empty string.
    for (const auto& v : rows[i].toArray()) out << (v.isNull() ? QStringLiteral("-") : v.toString());
    return out;
}

} // namespace

TEST_F(XlsTemplates, FillRepeatsTheDetailRowFromTheCurrentRecord)
{
    TExportXLSModel x(owner);
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx")));
    sql::Query q;
    open(q);
    // The fill starts at the current record, so Ana and Vasile are written and Ion is not. Two
    // records turn detail row 5 into rows 5 and 6, which pushes TOTAL from row 6 to row 7 and
    // stretches the sum to D6. The query is back on record 2 afterwards.
    q.SetRecNo(2);
    x.FillFromDataSet(q);
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_EQ(x.XCell.cellText(7, 1), "TOTAL");
    EXPECT_EQ(x.XCell.cellFormula(7, 4), "SUM(D4:D6)");
    x.SaveReport(true);
    ASSERT_EQ(x.OutputFile, dir.file("Rap0.xlsx"));
    // Saving with true also opens the report through the shell; in either case the path is left in
    // OutputFile.
    EXPECT_EQ(shell.opened, QStringList{x.OutputFile});
    EXPECT_FALSE(x.XCell.isOpen());

    const QJsonArray rows = readBack(x.OutputFile, "Model", 5, 7);
    // Running number; " #nume " is the field, "Eticheta #NUME" is not; a numeric 0 is an empty
    // cell, the text "0" stays; dates as day numbers under the cell's date format; an unknown
    // field's marker stays visible; the "#DBF" cell is empty.
    EXPECT_EQ(row(rows, 0), QStringList({"1", "Ana", "Eticheta #NUME", "-", "7", "-", "#NECUNOSCUT", "-"}));
    EXPECT_EQ(row(rows, 1), QStringList({"2", "Vasile", "Eticheta #NUME", "3", "-", "2025-12-31 00:00:00",
                                         "#NECUNOSCUT", "-"}));
    EXPECT_EQ(row(rows, 2).mid(0, 4), QStringList({"TOTAL", "-", "-", "=SUM(D4:D6)"}));
}

TEST_F(XlsTemplates, FillWritesTextZeroAndNumbersByFieldType)
{
    TExportXLSModel x(owner);
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx")));
    sql::Query q;
    open(q);
    // From the first record, all three are written to rows 5 to 7 and TOTAL lands on row 8. The
    // field's type decides the cell: a decimal becomes a number, the character "0" stays text and
    // a date stays a date. Row 6 is a copy and must carry the number format of the detail row.
    x.FillFromDataSet(q);
    EXPECT_EQ(x.XCell.cell(5, 4).toDouble(), 12.5);
    EXPECT_EQ(x.XCell.cell(5, 5), QVariant(QStringLiteral("0")));
    EXPECT_EQ(x.XCell.cell(5, 6), QVariant(QDate(2026, 3, 1)));
    EXPECT_EQ(x.XCell.cellFormat(6, 4), "0.00");
    EXPECT_EQ(x.XCell.cellText(8, 1), "TOTAL");
}

TEST_F(XlsTemplates, EmptyQueryDeletesOnlyTheDetailRow)
{
    TExportXLSModel x(owner);
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx")));
    sql::Query q;
    open(q, "WHERE NUME = 'nimeni'");
    ASSERT_EQ(q.RecordCount(), 0);
    // With no records the detail row goes away: TOTAL moves up from row 6 to row 5 and the sum
    // shrinks to D4:D4. The heading in row 4 is untouched.
    x.FillFromDataSet(q);
    EXPECT_EQ(x.XCell.cellText(4, 2), "Nume");
    EXPECT_EQ(x.XCell.cellText(5, 1), "TOTAL");
    EXPECT_EQ(x.XCell.cellFormula(5, 4), "SUM(D4:D4)");
    EXPECT_EQ(x.XCell.lastRow(), 5);
}

TEST_F(XlsTemplates, OnlyTheLowerOfTwoDetailRowsRepeats)
{
    TExportXLSModel x(owner);
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx")));
    x.SelectSheet(2);
    x.SelectSheet(3);   // no such sheet: stays on 2
    sql::Query q;
    open(q);
    // Only the lower detail row, row 5, is repeated, giving rows 5 to 7. The upper one keeps its
    // #NUME marker, though its cell in column 3 is emptied.
    x.FillFromDataSet(q);
    EXPECT_EQ(x.XCell.cellText(3, 2), "#NUME");
    EXPECT_FALSE(x.XCell.cell(3, 3).isValid());
    EXPECT_EQ(x.XCell.cellText(4, 1), "Intre");
    EXPECT_EQ(x.XCell.cellText(5, 2), "Ion");
    EXPECT_EQ(x.XCell.cellText(7, 2), "Vasile");
    EXPECT_EQ(x.XCell.cellText(9, 1), "Jos");
}

// Every cell, formula, format and merged range of the active sheet.
QStringList sheetDump(const wb::Workbook& book)
{
    // Cells go row by row with their position in the text, so a shifted row shows up as a
    // difference at its first cell. Merged ranges follow, as they belong to no single cell.
    QStringList out;
    for (int r = 1; r <= book.lastRow(); ++r)
        for (int c = 1; c <= book.lastCol(); ++c)
            out << QStringLiteral("%1,%2 %3 %4 %5 %6")
                       .arg(r)
                       .arg(c)
                       .arg(book.cell(r, c).toString(), book.cellFormula(r, c), book.cellFormat(r, c))
                       .arg(book.rowHeight(r));
    for (const wb::CellRange& m : book.mergedRanges())
        out << QStringLiteral("merge %1 %2 %3 %4").arg(m.row1).arg(m.col1).arg(m.row2).arg(m.col2);
    return out;
}

TEST_F(XlsTemplates, FillFromACursorMakesTheSheetOfTheQuery)
{
    // Past one and several blocks of copies, and none at all.
    const QString ins = "INSERT INTO \"" + table + "\" (NUME, SUMA, COD, DATA) VALUES (?, ?, ?, ?)";
    // With the three records of the fixture this makes 703 rows. The conditions below then give
    // 703, 301, 0 and 1 rows: the 301 are Ana and the 300 added rows whose i % 7 is 0, 1 or 2.
    for (int i = 0; i < 700; ++i)
        sql::Database::instance().exec(ins, {QStringLiteral("P%1").arg(i), i % 7, QString::number(i), QDate(2020, 1, 1).addDays(i)});
    for (const char* where : {"", "WHERE SUMA < 3 AND NUME <> 'P5'", "WHERE NUME = 'nimeni'", "WHERE NUME = 'Ion'"}) {
        for (int sheet : {1, 2}) {
            SCOPED_TRACE(std::string(where) + " sheet " + std::to_string(sheet));
            TExportXLSModel byQuery(owner), byCursor(owner);
            ASSERT_TRUE(byQuery.OpenTemplate(fixture("markers.xlsx")));
            ASSERT_TRUE(byCursor.OpenTemplate(fixture("markers.xlsx")));
            byQuery.SelectSheet(sheet);
            byCursor.SelectSheet(sheet);
            sql::Query q;
            open(q, QLatin1String(where));
            byQuery.FillFromDataSet(q);
            // The same statement as in open(), so that any difference between the two sheets comes
            // from the way of filling and not from the data.
            sql::Cursor c;
            c.SQL << "SELECT NUME, SUMA, COD, DATA" << "FROM \"" + table + "\"" << QLatin1String(where);
            c.Open();
            byCursor.FillFromCursor(c);
            // A cursor fill consumes the rows to the end, whereas a query is put back on the
            // record it was on.
            EXPECT_TRUE(c.Eof());
            // The cursor's rows went straight into the sheet's text: compared as saved.
            const QString queried = dir.file("query.xlsx"), walked = dir.file("cursor.xlsx");
            byQuery.XCell.save(queried, true);
            byCursor.XCell.save(walked, true);
            // Both files are loaded again as plain workbooks. The sheet has to be selected in
            // each, because the dump reads the active sheet only.
            wb::Workbook a, b;
            a.open(queried);
            b.open(walked);
            a.setActiveSheet(sheet);
            b.setActiveSheet(sheet);
            EXPECT_EQ(sheetDump(b), sheetDump(a));
        }
    }
}

TEST_F(XlsTemplates, ReplaceMatchesTheWholeTrimmedCell)
{
    TExportXLSModel x(owner);
    EXPECT_FALSE(x.OpenTemplate(dir.file("lipsa.xlsx")));
    EXPECT_FALSE(x.Opened);
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx")));
    EXPECT_TRUE(x.Opened);
    // Case and outer spaces are ignored, but the marker must fill the whole cell: "Loc: #LOCALIT"
    // in column 3 stays. An amount of 0 empties its cells instead of writing a zero.
    x.ReplaceText("#Localit", "Sat Nou");
    EXPECT_EQ(x.XCell.cellText(1, 1), "Sat Nou");
    EXPECT_EQ(x.XCell.cellText(1, 2), "Sat Nou");
    EXPECT_EQ(x.XCell.cellText(1, 3), "Loc: #LOCALIT");
    x.ReplaceAmount("#SUMA", 0);
    EXPECT_FALSE(x.XCell.cell(2, 1).isValid());
    EXPECT_FALSE(x.XCell.cell(2, 2).isValid());
    // The copy of row 1 goes in as row 2, so everything below moves down by one and TOTAL goes
    // from row 6 to row 7.
    x.InsertRowCopy(1);
    EXPECT_EQ(x.XCell.cellText(2, 3), "Loc: #LOCALIT");
    EXPECT_EQ(x.XCell.cellText(7, 1), "TOTAL");
}

TEST_F(XlsTemplates, ReplaceAmountWritesANumber)
{
    TExportXLSModel x(owner);
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx")));
    // The marker is given in lower case on purpose. The cells must hold a number, not its text, so
    // that formulas can use them.
    x.ReplaceAmount("#suma", 1234.56);
    EXPECT_EQ(x.XCell.cell(2, 1), QVariant(1234.56));
    EXPECT_EQ(x.XCell.cell(2, 2), QVariant(1234.56));
}

TEST_F(XlsTemplates, ReportNamesSkipLockedGivenAndEarlierReports)
{
    TExportXLSModel x(owner);
    // Four ways for a name to be taken: Rap0 has a file and a lock, Rap1 a file, and Rap2 only the
    // lock file that LibreOffice keeps beside an open document. Rap3 is the first one free.
    testsupport::writeFile(dir.file("Rap0.xlsx"), "deschis");
    testsupport::writeFile(dir.file(".~lock.Rap0.xlsx#"), "lock");
    testsupport::writeFile(dir.file("Rap1.xlsx"), "vechi");
    testsupport::writeFile(dir.file(".~lock.Rap2.xlsx#"), "lock");
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx")));
    x.SaveReport(false);
    // A report of an earlier run is kept: the next report takes a name no file has.
    EXPECT_EQ(x.OutputFile, dir.file("Rap3.xlsx"));
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_EQ(testsupport::readFile(dir.file("Rap0.xlsx")), QByteArray("deschis"));
    EXPECT_EQ(testsupport::readFile(dir.file("Rap1.xlsx")), QByteArray("vechi"));
    // Reopening the report as a template and saving gives the next name: Rap3 was handed out.
    ASSERT_TRUE(x.OpenTemplate(x.OutputFile));
    x.SaveReport(true);
    EXPECT_EQ(x.OutputFile, dir.file("Rap4.xlsx"));
    EXPECT_EQ(shell.opened, QStringList{dir.file("Rap4.xlsx")});
    // Opens the latest report again without saving, so the shell sees a second request and no new
    // name is used.
    x.OpenLastReport();
    EXPECT_EQ(shell.opened.size(), 2);
    // Names 0 to 100 all taken by earlier reports: the count goes on.
    QDir().mkpath(dir.file("plin"));
    for (int n = 0; n <= 100; ++n)
        testsupport::writeFile(dir.file(QStringLiteral("plin/Rap%1.xlsx").arg(n)), "x");
    // The report object was built while the owner still had the old folder. The new one takes
    // effect because ProgDir is read from the owner later on.
    owner.ProgDir = dir.file("plin");
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx")));
    x.SaveReport(false);
    EXPECT_EQ(x.OutputFile, dir.file("plin/Rap101.xlsx"));
    EXPECT_EQ(testsupport::readFile(dir.file("plin/Rap100.xlsx")), QByteArray("x"));
}

TEST_F(XlsTemplates, AutomationKindReplacesInsideTextAndKeepsNumbers)
{
    TExpXLSOLE x(owner);
    EXPECT_FALSE(x.OpenTemplate(dir.file("lipsa.xlsx"), true));
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx"), true));
    EXPECT_FALSE(x.UseOle);
    EXPECT_EQ(x.WorkFile, owner.TempDir + "/XLSTmp0.xlsx");
    // Unlike TExportXLSModel, this kind replaces a marker inside longer text. A marker that fills
    // its cell and gets a number leaves a number there, read back as 2026.0.
    x.Replace("[COMUNA]", "Bran");
    x.Replace("[an]", 2026);
    EXPECT_EQ(x.GetCell(2, 3), QVariant(QStringLiteral("Primaria Bran judetul [JUDET]")));
    EXPECT_EQ(x.GetCell(2, 4), QVariant(QStringLiteral("Bran")));
    EXPECT_EQ(x.GetCell(2, 5), QVariant(2026.0));
    EXPECT_FALSE(x.GetCell(3, 1).isValid());
    const int last = x.XCell.lastRow();
    // A count of zero or less must change nothing. The insertion of two rows below moves the
    // "#DBF" cell from row 5 to row 7.
    x.InsertRows(5, 0);
    x.InsertRows(5, -1);
    EXPECT_EQ(x.XCell.lastRow(), last);
    x.InsertRows(5, 2);
    EXPECT_EQ(x.XCell.lastRow(), last + 2);
    EXPECT_EQ(x.GetCell(7, 8), QVariant(QStringLiteral("#DBF")));
}

TEST_F(XlsTemplates, AutomationKindFillsTheUpperRowFromTheFirstRecord)
{
    TExpXLSOLE x(owner);
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx"), false));
    x.XCell.setActiveSheet(2);
    sql::Query q;
    open(q);
    // This kind starts from the first record wherever the query stands, then returns to record 3.
    // It repeats the upper detail row, row 3, where TExportXLSModel takes the lower one.
    q.SetRecNo(3);
    x.FillFromDataSet(q);
    EXPECT_EQ(q.RecNo(), 3);
    QStringList names;
    for (int r = 3; r <= 5; ++r) names << x.XCell.cellText(r, 2);
    EXPECT_EQ(names, QStringList({"Ion", "Ana", "Vasile"}));
    EXPECT_EQ(x.XCell.cell(5, 1).toDouble(), 3.0);
    EXPECT_FALSE(x.XCell.cell(4, 3).isValid());
    EXPECT_EQ(x.XCell.cellText(6, 1), "Intre");
    EXPECT_EQ(x.XCell.cellText(7, 3), "#DBF");   // the lower row keeps its markers
    // Saving to show moves WorkFile from TempDir to the report folder, so its path must be read
    // after this call.
    x.SaveAndClose(true);
    EXPECT_TRUE(QFile::exists(x.WorkFile));
    // Shown, it is kept beside the reports, out of the temporary folder.
    EXPECT_EQ(QFileInfo(x.WorkFile).absolutePath(), QFileInfo(owner.ProgDir).absoluteFilePath());
    EXPECT_EQ(shell.opened, QStringList{x.WorkFile});
    const QJsonArray rows = readBack(x.WorkFile, "Doua", 3, 3);
    EXPECT_EQ(row(rows, 0).mid(0, 3), QStringList({"1", "Ion", "-"}));
}

// A list with no row prints no marker: its detail row says there is nothing to list.
TEST_F(XlsTemplates, AutomationKindWithNoRecordsSaysSoInPlaceOfTheMarkers)
{
    TExpXLSOLE x(owner);
    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx"), false));
    sql::Query q;
    open(q, "WHERE NUME = 'nimeni'");
    // The detail row is kept and not deleted, so TOTAL stays on row 6. Its first cell takes the
    // notice and no other cell may still begin with # or %.
    x.FillFromDataSet(q);
    EXPECT_EQ(x.XCell.cellText(5, 1), QString::fromUtf8(kNothingToList));
    for (int c = 2; c <= x.XCell.lastCol(); ++c) {
        const QString text = x.XCell.cellText(5, c).trimmed();
        EXPECT_FALSE(text.startsWith('#') || text.startsWith('%')) << c << ": " << text.toStdString();
    }
    EXPECT_FALSE(x.XCell.cell(5, 8).isValid());
    EXPECT_EQ(x.XCell.cellText(6, 1), "TOTAL");
    x.SaveAndClose(false);
    EXPECT_TRUE(QFile::exists(x.WorkFile));
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_F(XlsTemplates, AutomationKindReadsASheetOfAnyKindAsText)
{
    // Read as a sheet of text and not as a workbook, so XCell stays closed and 1.5 comes back as a
    // string. The last line holds only a separator and does not count, which gives two rows.
    testsupport::writeFile(dir.file("foaie.csv"), "Nume;Suma\n\"Ion\";1.5\n;\n");
    TExpXLSOLE x(owner);
    ASSERT_TRUE(x.OpenTemplate(dir.file("foaie.csv"), false));
    EXPECT_FALSE(x.XCell.isOpen());
    EXPECT_EQ(x.LastRow(), 2);
    EXPECT_EQ(x.LastCol(), 2);
    EXPECT_EQ(x.GetText(2, 1), "Ion");
    EXPECT_EQ(x.GetCell(2, 2), QVariant(QStringLiteral("1.5")));
    EXPECT_FALSE(x.GetCell(3, 1).isValid());
    // There is no workbook to save, so no working file appears, and the sheet is dropped: LastRow
    // falls to 0.
    x.SaveAndClose(false);
    EXPECT_FALSE(QFile::exists(x.WorkFile));
    EXPECT_EQ(x.LastRow(), 0);

    ASSERT_TRUE(x.OpenTemplate(fixture("markers.xlsx"), false));
    x.Replace("[COMUNA]", "Bran");
    EXPECT_EQ(x.GetText(2, 4), "Bran");   // the sheet reads the workbook as it is now
    EXPECT_EQ(x.LastRow(), x.XCell.lastRow());

    // A file that exists but cannot be read as a workbook throws, while a missing file only makes
    // OpenTemplate return false.
    testsupport::writeFile(dir.file("rau.xls"), "nu");
    EXPECT_THROW(x.OpenTemplate(dir.file("rau.xls"), false), wb::WorkbookError);
}
