// The workbook templates the program carries, as a printer gets them through LibreOffice.
#include "common/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(CarriedWorkbooks, PrintReadablyWithTitlesOnEveryPageAndNothingCut)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    const QDir resources(QStringLiteral(SHARED_DATA_DIR));
    QStringList books;
    for (const QString& f : resources.entryList({QStringLiteral("*.xlsx")}, QDir::Files))
        books << resources.filePath(f);
    ASSERT_GE(books.size(), 40);
    testsupport::TempDir out;
    QByteArray report;
    // Unfilled, the templates print their markers; every other measure holds.
    qputenv("PRINT_CHECK_TEMPLATES", "1");
    EXPECT_EQ(testsupport::checkPrinted(soffice, books, out.path(), &report), 0) << report.constData();
}
