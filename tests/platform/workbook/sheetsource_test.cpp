// The sheet source reads a .xls, a .xlsx and a .csv of the same sheet identically.
#include "platform/workbook/sheetsource.h"

#include "common/sheet_writer.h"
#include "common/test_support.h"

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
