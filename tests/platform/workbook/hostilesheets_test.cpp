// Sheets made to flood memory or to pass for another charset get a message, in bounded memory.
// Each test runs in a process of its own, so each measures its own peak.
#include "platform/workbook/sheetsource.h"

#include "common/hostile_files.h"
#include "common/peak_memory.h"
#include "common/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace wb;
using testsupport::TempDir;

namespace {

// The message an open gives, empty when it opened.
QString openMessage(SheetSource& s, const QString& file)
{
    // Turns a refusal into text the tests can compare, and checks on each refusal that the source
    // is left closed. An exception of another type is not caught here and fails the test.
    try {
        s.open(file);
        return {};
    } catch (const WorkbookError& e) {
        EXPECT_FALSE(s.isOpen());
        return e.message();
    }
}

void runPython(const char* script, const QStringList& args)
{
    QByteArray err;
    // The script is passed as text, so its arguments start at sys.argv[1]. A fatal assertion
    // leaves this helper alone, not the test that called it; the error output is printed to
    // explain the later failures.
    ASSERT_EQ(testsupport::run(testsupport::debianPython(), QStringList{"-c", script} + args, nullptr, &err, 300000), 0)
        << err.constData();
}

} // namespace

TEST(HostileSheets, CsvTooLargeOrOfTooManyFieldsIsRefusedInBoundedMemory)
{
    TempDir dir;
    // 300 MB that cost no disk: refused by its size before a byte is read.
    QFile sparse(dir.file("mare.csv"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(qint64(300) << 20));
    sparse.close();
    // 13000000 separators take about 12.4 MiB, well below the size limit, so this file gets past
    // the first check and is refused for its 13000001 empty fields.
    testsupport::writeFile(dir.file("campuri.csv"), QByteArray(13000000, ';'));
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"mare.csv", "Fisierul \"mare.csv\" este prea mare sau prea complicat pentru a fi citit: are peste 48 MB."},
        {"campuri.csv", "Fisierul are peste 12000000 de celule: este prea mare pentru a fi citit."},
    };
    for (const auto& c : cases) {
        SheetSource s;
        // Just the start is compared, so the advice that may follow the reason is free to change.
        EXPECT_TRUE(openMessage(s, dir.file(c.file)).startsWith(c.message)) << c.file;
    }
    // The peak covers the whole run so far, so one check serves both files. Holding the 300 MB
    // file in memory would by itself break the limit.
    EXPECT_LT(testsupport::peakMemoryMiB(), 200);
}

TEST(HostileSheets, CsvLettersInUtf8BesideAStrayByteAreRefusedNotGuessed)
{
    TempDir dir;
    // The letter U+0103 takes two bytes here, C4 83, while Windows-1250 writes it as the single
    // byte E3. The cases below differ in which of these they contain.
    const QByteArray utf8 = QStringLiteral("nume;loc\nIon;Bac\u0103u\n").toUtf8();
    const struct {
        const char* what;
        QByteArray bytes;
        const char* read;   // row 2, column 2; empty: refused
    } cases[] = {
        {"UTF-8, one letter and one stray byte", testsupport::utf8WithAStrayByte(QStringLiteral("nume;loc\nIon;Bac\u0103u\n")), ""},
        {"the stray byte first", "Ana;Ia\xFEi\n" + utf8, ""},
        {"Windows-1250 whose letters pair into no UTF-8 letter", "nume;loc\nIon;Bac\xE3u\n\xCE\xAAI;x\n", "Bac\u0103u"},
        {"valid UTF-8", utf8, "Bac\u0103u"},
    };
    // Numbers the files from 1 and also picks the line expected in the message, so reordering the
    // cases means changing the condition below.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.file(QString("t%1.csv").arg(++n));
        testsupport::writeFile(file, c.bytes);
        SheetSource s;
        const QString message = openMessage(s, file);
        // Tests the first character: an empty expected text means the file must be refused.
        if (*c.read) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_EQ(s.text(2, 2), QString::fromUtf8(c.read));
        } else {
            EXPECT_TRUE(message.contains(QString("t%1.csv\" nu este un text UTF-8 sau Windows-1250 valid: "
                                                   "are litere scrise in UTF-8, dar si octeti care nu sunt UTF-8 (primul pe linia %2)")
                                               .arg(n)
                                               .arg(n == 1 ? 3 : 1)))
                << message.toStdString();
        }
    }
}

// A sheet whose DIMENSIONS record claims 65536 x 256 cells is refused before FreeXL makes room
// for them; workbooks in a small stream and in a large one still read.
TEST(HostileSheets, XlsDeclaringMoreCellsThanItMayIsRefusedInBoundedMemory)
{
    TempDir dir;
    testsupport::writeXlsSet(dir.path(), 3000);
    // Ordinary workbooks come first, to show that the limit does not turn away valid files,
    // whether their stream is small or large.
    for (const auto& [file, last] : {std::pair("mic.xls", 2), std::pair("lung.xls", 3000)}) {
        SheetSource s;
        EXPECT_TRUE(openMessage(s, dir.file(file)).isEmpty()) << file;
        EXPECT_EQ(s.lastRow(), last) << file;
        // The first column repeats its row number, so reading "r3000" from row 3000 shows that the
        // rows were not shifted or cut short.
        EXPECT_EQ(s.text(last, 1), QString("r%1").arg(last)) << file;
    }
    SheetSource s;
    // The count in the message is the declared 65536 * 256 = 16777216, not the number of cells
    // actually stored, and it is measured against a limit of 2000000.
    EXPECT_EQ(openMessage(s, dir.file("umflat.xls")).toStdString(),
              "Fisierul \"umflat.xls\" este prea mare sau prea complicat pentru a fi citit: foile lui spun ca au "
              "16777216 de celule, peste 2000000.\rImpartiti-l in fisiere mai mici sau salvati-l din nou si reluati importul.");
    EXPECT_LT(testsupport::peakMemoryMiB(), 200);
}

namespace {

// An .xlsx of one sheet whose rows are written from the last up.
void writeRowsUpwards(const QString& file, int rows, int cols)
{
    // The first cell of a row is the text "r" and its number, the others are r * cols + k: row 2
    // of 3 columns holds r2, 7, 8. Cells carry no reference of their own, so their column follows
    // from their position. A test can thus work out what any cell must contain.
    runPython(R"py(
import sys, zipfile
target, rows, cols = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml",
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '</Types>')
    z.writestr("_rels/.rels",
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>')
    z.writestr("xl/workbook.xml",
        '<workbook %s %s><sheets><sheet name="Foaie1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel))
    z.writestr("xl/_rels/workbook.xml.rels",
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
        '</Relationships>')
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
        f.write(('<worksheet %s><sheetData>' % ns).encode())
        # Numbers that differ, so the part does not pack like a bomb.
        for r in range(rows, 0, -1):
            rest = "".join("<c><v>%d</v></c>" % (r * cols + k) for k in range(1, cols))
            f.write(('<row r="%d"><c t="inlineStr"><is><t>r%d</t></is></c>%s</row>' % (r, r, rest)).encode())
        f.write(b"</sheetData></worksheet>")
)py",
              {file, QString::number(rows), QString::number(cols)});
}

} // namespace

// Rows out of order are read in a second pass into their sorted texts, not into a workbook
// held whole.
TEST(HostileSheets, XlsxRowsOutOfOrderReadInBoundedMemory)
{
    TempDir dir;
    const QString file = dir.file("invers.xlsx");
    // 100000 rows of 12 make 1200000 cells, below the cap of 2000000 for rows out of order, so
    // this sheet must open.
    writeRowsUpwards(file, 100000, 12);
    SheetSource s;
    ASSERT_TRUE(openMessage(s, file).isEmpty());
    EXPECT_EQ(s.lastRow(), 100000);
    EXPECT_EQ(s.lastCol(), 12);
    EXPECT_EQ(s.text(1, 1), "r1");
    EXPECT_EQ(s.text(100000, 1), "r100000");
    // Column 12 is k = 11, so the cell holds 54321 * 12 + 11 = 651863. A row from the middle shows
    // that the sorting holds beyond the two ends.
    EXPECT_EQ(s.text(54321, 12), QString::number(54321 * 12 + 11));
    // One column past the last gives an empty text, not an error or a cell of the next row.
    EXPECT_EQ(s.text(54321, 13), "");
    EXPECT_LT(testsupport::peakMemoryMiB(), 200);
}

TEST(HostileSheets, XlsxRowsOutOfOrderBeyondTheCapAreRefusedInBoundedMemory)
{
    TempDir dir;
    const QString file = dir.file("invers.xlsx");
    // 20000 * 101 = 2020000 cells, just over the cap, though the sheet has far fewer rows than the
    // one that opens.
    writeRowsUpwards(file, 20000, 101);
    SheetSource s;
    EXPECT_EQ(openMessage(s, file).toStdString(),
              "Fisierul \"invers.xlsx\" este prea mare sau prea complicat pentru a fi citit: randurile foii nu sunt "
              "in ordine si are peste 2000000 de celule.\rImpartiti-l in fisiere mai mici sau salvati-l din nou si "
              "reluati importul.");
    // The refusal itself has to stay within the limit too: the rows read before the cap is reached
    // must not pile up.
    EXPECT_LT(testsupport::peakMemoryMiB(), 200);
}
