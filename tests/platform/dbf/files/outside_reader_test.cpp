// A table file the program writes, opened by LibreOffice's dBase import. (Its text is compared
// in ASCII: the import takes the text as a DOS code page whatever the language driver says; the
// Windows-1250 letters are checked with python3-dbfread in table_file_test.cpp.)
#include "platform/dbf/dbf.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

TEST(TableFile, LibreOfficeOpensAProgramWrittenTable)
{
    REQUIRE_READER(soffice, "soffice");
    TempDir dir;
    dbf::create(dir.file("Cap1.dbf"), {dbf::Field::character("NUME", 30), dbf::Field::decimal("SUPRAF", 10, 4),
                                       dbf::Field::decimal("NR", 5)});
    {
        auto t = dbf::Table::open(dir.file("Cap1.dbf"), dbf::Table::Write);
        t->append({QStringLiteral("BAILE TARII"), 12.5, 3});
        t->append({QStringLiteral("ALBAC"), 0.0125, -7});
    }
    QByteArray err;
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, dir.file("Cap1.dbf"), "csv:Text - txt - csv (StarCalc):44,34,76",
                                              dir.path(), &err),
              0)
        << err.constData();
    QList<QByteArray> lines = testsupport::readFile(dir.file("Cap1.csv")).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << lines.join('|').constData();
    struct Row {
        const char* name;
        double area;
        int nr;
    } expected[] = {{"BAILE TARII", 12.5, 3}, {"ALBAC", 0.0125, -7}};
    for (int i = 0; i < 2; ++i) {
        const QStringList cells = QString::fromUtf8(lines[i + 1].trimmed()).split(',');
        ASSERT_EQ(cells.size(), 3) << lines[i + 1].constData();
        QString name = cells[0];
        name.remove('"');
        EXPECT_EQ(name, QString::fromUtf8(expected[i].name));
        EXPECT_DOUBLE_EQ(cells[1].toDouble(), expected[i].area);
        EXPECT_EQ(cells[2].toInt(), expected[i].nr);
    }
}
