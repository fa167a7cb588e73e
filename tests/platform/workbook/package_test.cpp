// Zip packages read and written whole: the parts come back as written, in their order, under a
// folder named with Romanian letters; a file that is no zip is a clear error, not a crash.
#include "platform/workbook/package.h"
#include "platform/workbook/workbook.h"

#include "common/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Package, PartsComeBackAsWrittenAndInOrder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QString::fromUtf8("Mădălina/Documente"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/POZ0.docx");
    const std::vector<wb::PackagePart> parts = {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                                {QStringLiteral("word/document.xml"), QByteArray(300000, 'x') + "#"},
                                                {QStringLiteral("word/empty.xml"), QByteArray()}};
    QString why;
    ASSERT_TRUE(wb::writePackage(path, parts, &why)) << why.toStdString();
    const QByteArray bytes = testsupport::readFile(path);
    EXPECT_LT(bytes.size(), 10000);   // deflated
    std::vector<wb::PackagePart> read = wb::readPackage(bytes, path);
    ASSERT_EQ(read.size(), parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(read[i].name, parts[i].name);
        EXPECT_EQ(read[i].data, parts[i].data) << parts[i].name.toStdString();
    }
    EXPECT_EQ(wb::findPart(read, QStringLiteral("word/document.xml")), &read[1]);
    EXPECT_EQ(wb::findPart(read, QStringLiteral("word/styles.xml")), nullptr);
}

TEST(Package, NoZipIsAnErrorNamingTheFile)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("<office:document/>"), QByteArray("PK\x03\x04 cut", 9)}) {
        try {
            wb::readPackage(bytes, QStringLiteral("C:/Adeverinte/7.docx"));
            ADD_FAILURE() << "read: " << bytes.constData();
        } catch (const wb::WorkbookError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Fisierul \"C:/Adeverinte/7.docx\" este deteriorat!"));
        }
    }
    // A folder that is not there: false with the reason, nothing written.
    QString why;
    EXPECT_FALSE(wb::writePackage(QStringLiteral("/nu/exista/x.docx"), {{QStringLiteral("a"), "b"}}, &why));
    EXPECT_FALSE(why.isEmpty());
}
