// The sheet source reads a .xls, a .xlsx and a .csv of the same sheet identically.
#include "platform/workbook/sheetsource.h"

#include "common/sheet_writer.h"
#include "common/peak_memory.h"
#include "common/test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace wb;
using testsupport::TempDir;

namespace {

QStringList grid(const SheetSource& s)
{
    QStringList cells;
    for (int r = 1; r <= s.lastRow(); ++r)
        for (int c = 1; c <= s.lastCol(); ++c) cells << s.text(r, c);
    return cells;
}

} // namespace

TEST(SheetSource, TheThreeKindsReadTheSameText)
{
    TempDir dir;
    const testsupport::SheetRows rows = {
        {QString("Nume"), 5, 1.5, QDate(2019, 2, 1), QVariant(), QString("Ştefan; \"Ţ\""), 0.57},
        {},
        {QVariant(), 12345678901.0, 0.00001, -3, 0.1 + 0.2},
    };
    QStringList first;
    for (const QString ext : {"xls", "xlsx", "csv"}) {
        SCOPED_TRACE(ext.toStdString());
        const QString file = dir.file("foaie." + ext);
        testsupport::writeSheet(file, rows);
        SheetSource s;
        s.open(file);
        EXPECT_EQ(s.lastRow(), 3);
        EXPECT_EQ(s.lastCol(), 7);
        EXPECT_EQ(s.text(1, 2), "5");
        EXPECT_EQ(s.text(1, 3), "1.5");
        EXPECT_EQ(s.text(1, 4), "01.02.2019");
        EXPECT_EQ(s.text(1, 5), "");
        EXPECT_EQ(s.text(1, 6), "Ştefan; \"Ţ\"");
        EXPECT_EQ(s.text(3, 2), "12345678901");
        EXPECT_EQ(s.text(3, 3), "0.00001");
        EXPECT_EQ(s.text(3, 5), "0.3");
        EXPECT_EQ(s.text(9, 9), "");
        if (first.isEmpty()) first = grid(s);
        else EXPECT_EQ(grid(s), first);
    }
}

TEST(SheetSource, CsvSeparatorQuotesAndCodePage)
{
    struct Case { const char* bytes; QStringList row1; QStringList row2; };
    const Case cases[] = {
        {"a,\"b,c\",d\r\n1,2\r\n", {"a", "b,c", "d"}, {"1", "2"}},
        {"a\tb;c\td\n\"x\ny\"\t\"q\"\"\"\n", {"a", "b;c", "d"}, {"x\ny", "q\""}},
        {"nume;loc\n\xBA" "tefan;Bac\xE3u\n", {"nume", "loc"}, {"\u015Ftefan", "Bac\u0103u"}},   // Windows-1250
        {"\xEF\xBB\xBFnume;loc\n\xC8\x99;x;\n", {"nume", "loc"}, {"\u0219", "x"}},               // UTF-8 with BOM
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const QString file = dir.file(QString("t%1.CSV").arg(++n));
        testsupport::writeFile(file, c.bytes);
        SheetSource s;
        s.open(file);
        ASSERT_EQ(s.lastRow(), 2) << n;
        QStringList r1, r2;
        for (int col = 1; col <= c.row1.size(); ++col) r1 << s.text(1, col);
        for (int col = 1; col <= c.row2.size(); ++col) r2 << s.text(2, col);
        EXPECT_EQ(r1, c.row1) << n;
        EXPECT_EQ(r2, c.row2) << n;
    }
}

// Empty lines and trailing empty fields do not count as used, as in a workbook; a quoted
// empty field is a field.
TEST(SheetSource, CsvUsedRangeSkipsTrailingEmptiesButKeepsEmptyLinesInside)
{
    TempDir dir;
    testsupport::writeFile(dir.file("t.csv"), "a;;\n\n\"\";\"\"\"\";\n;;c;;\r\n\n;;\n");
    SheetSource s;
    s.open(dir.file("t.csv"));
    EXPECT_EQ(s.lastRow(), 4);
    EXPECT_EQ(s.lastCol(), 3);
    const QStringList expected[] = {{"a", "", ""}, {"", "", ""}, {"", "\"", ""}, {"", "", "c"}, {"", "", ""}};
    for (int r = 1; r <= 5; ++r) {
        QStringList row;
        for (int col = 1; col <= 3; ++col) row << s.text(r, col);
        EXPECT_EQ(row, expected[r - 1]) << r;
    }
}

TEST(SheetSource, UnreadableFilesAreRefusedWithAMessage)
{
    TempDir dir;
    testsupport::writeFile(dir.file("rau.xls"), "nu este o foaie");
    testsupport::writeFile(dir.file("rau.txt"), "a;b");
    for (const QString name : {"rau.xls", "rau.txt", "lipsa.csv"}) {
        SheetSource s;
        try {
            s.open(dir.file(name));
            ADD_FAILURE() << name.toStdString();
        } catch (const WorkbookError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_FALSE(s.isOpen());
        EXPECT_EQ(s.lastRow(), 0);
    }
}

TEST(SheetSource, CsvInAnEncodingItCannotReadIsRefusedWithAMessage)
{
    TempDir dir;
    const QString text = QStringLiteral("nume;loc\n\u015Etefan;Bac\u0103u\n");
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    for (QChar ch : text) utf16 += QByteArray(reinterpret_cast<const char*>(&ch), 2);   // little-endian here
    const QByteArray utf8 = text.toUtf8();
    struct Case {
        const char* what;
        QByteArray bytes;
        bool read;   // read, and its second row is Ştefan, Bacău; else refused
    };
    const Case cases[] = {
        {"UTF-16 with its mark", utf16, true},
        {"UTF-16 without its mark", utf16.mid(2), false},
        {"UTF-8 with one bad byte", utf8 + "\xFF;x\n", false},
        // Î then Ş form a UTF-8 sequence by chance; the other letters do not.
        {"Windows-1250", "nume;loc\n\xAAtefan;Bac\xE3u\n\xCE\xAAI;x\n", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString file = dir.file(QString("e%1.csv").arg(++n));
        testsupport::writeFile(file, c.bytes);
        SheetSource s;
        try {
            s.open(file);
            EXPECT_TRUE(c.read) << c.what;
            EXPECT_EQ(s.text(2, 1), QStringLiteral("\u015Etefan")) << c.what;
            EXPECT_EQ(s.text(2, 2), QStringLiteral("Bac\u0103u")) << c.what;
        } catch (const WorkbookError& e) {
            EXPECT_FALSE(c.read) << c.what;
            EXPECT_TRUE(e.message().contains("nu este un text UTF-8 sau Windows-1250 valid")) << e.message().toStdString();
        }
    }
}

TEST(SheetSource, HostileWorkbooksAreRefusedWithAMessageInBoundedMemory)
{
    TempDir dir;
    testsupport::writeSheet(dir.file("model.xlsx"), {{QString("a"), 1}});
    // The model's sheet part replaced: by an inline string nested 200,000 deep (7 KB packed),
    // and by 128 MiB of blanks packed a thousand times (a 1 MB bomb of 1 GiB stops at the same
    // check; this one is quicker to make).
    const char* script = R"(
import sys, zipfile
model, nested, bomb = sys.argv[1:4]
def rewrite(target, write_sheet):
    with zipfile.ZipFile(model) as src, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        for info in src.infolist():
            if info.filename == "xl/worksheets/sheet1.xml":
                write_sheet(out, info.filename)
            else:
                out.writestr(info, src.read(info.filename))
def deep(out, name):
    n = 200000
    out.writestr(name, '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
                 '<row r="1"><c r="A1" t="inlineStr"><is>' + "<r>" * n + "</r>" * n + '</is></c></row>'
                 '</sheetData></worksheet>')
def blanks(out, name):
    with out.open(name, "w", force_zip64=True) as f:
        f.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
        block = b" " * (1 << 20)
        for _ in range(128):
            f.write(block)
        f.write(b"</sheetData></worksheet>")
rewrite(nested, deep)
rewrite(bomb, blanks)
)";
    QByteArray err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {"-c", script, dir.file("model.xlsx"), dir.file("adanc.xlsx"), dir.file("bomba.xlsx")},
                               nullptr, &err),
              0)
        << err.constData();
    EXPECT_LT(QFileInfo(dir.file("adanc.xlsx")).size(), 16 * 1024);
    EXPECT_LT(QFileInfo(dir.file("bomba.xlsx")).size(), 1 << 20);
    for (const char* name : {"adanc.xlsx", "bomba.xlsx"}) {
        SheetSource s;
        try {
            s.open(dir.file(name));
            ADD_FAILURE() << name;
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.message().contains("este prea mare sau prea complicat")) << e.message().toStdString();
        }
        EXPECT_FALSE(s.isOpen());
    }
    EXPECT_LT(testsupport::peakMemoryMiB(), 200);
}
