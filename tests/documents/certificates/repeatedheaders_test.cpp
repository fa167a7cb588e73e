// Header rows of certificate tables made to repeat: the RTF rows marked, the flat ODT rows
// moved into the table's header rows, and the certificate kept as RTF when that cannot be done.
#include "documents/certificates/repeatedheaders.h"
#include "common/test_support.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QByteArray mark(int k)
{
    const QByteArray n = certificates::kHeaderMark + QByteArray::number(k);
    return "{\\*\\bkmkstart " + n + "}{\\*\\bkmkend " + n + "}";
}

} // namespace

TEST(RepeatedHeaders, MarksTheFirstCellOfEveryHeaderRow)
{
    const struct {
        const char* name;
        QByteArray rtf, expected;
    } cases[] = {
        {"definition after the cells",
         "\\pard\\intbl A\\cell B\\cell\n\\trowd \\irow0\\trhdr\\cellx100\\cellx200\n\\row\n"
         "\\pard\\intbl 1\\cell 2\\cell\n\\trowd \\irow1\\cellx100\\cellx200\n\\row\n",
         "\\pard\\intbl A" + mark(1) + "\\cell B\\cell\n\\trowd \\irow0\\trhdr\\cellx100\\cellx200\n\\row\n"
         "\\pard\\intbl 1\\cell 2\\cell\n\\trowd \\irow1\\cellx100\\cellx200\n\\row\n"},
        {"definition before the cells, repeated at the row's end",
         "\\trowd\\trhdr\\cellx100 \\pard\\intbl H\\cell {\\trowd\\trhdr\\cellx100\\row}"
         "\\trowd\\cellx100 \\pard\\intbl V\\cell {\\trowd\\cellx100\\row}",
         "\\trowd\\trhdr\\cellx100 \\pard\\intbl H" + mark(1) + "\\cell {\\trowd\\trhdr\\cellx100\\row}"
         "\\trowd\\cellx100 \\pard\\intbl V\\cell {\\trowd\\cellx100\\row}"},
        {"escaped backslashes, hex characters and binary data are no control words",
         "\\pard\\intbl a\\\\row \\'5crow {\\bin4 \\row}\\cell\\trowd\\cellx9\\row "
         "\\pard\\intbl b\\cell\\trowd\\trhdr\\cellx9\\row",
         "\\pard\\intbl a\\\\row \\'5crow {\\bin4 \\row}\\cell\\trowd\\cellx9\\row "
         "\\pard\\intbl b" + mark(1) + "\\cell\\trowd\\trhdr\\cellx9\\row"},
        {"two tables, two header rows each",
         "\\intbl a\\cell\\trowd\\trhdr\\row\\intbl b\\cell\\trowd\\trhdr\\row\\intbl c\\cell\\trowd\\row"
         "\\pard\\par\\intbl d\\cell\\trowd\\trhdr\\row\\intbl e\\cell\\trowd\\trhdr\\row",
         "\\intbl a" + mark(1) + "\\cell\\trowd\\trhdr\\row\\intbl b" + mark(2) + "\\cell\\trowd\\trhdr\\row"
         "\\intbl c\\cell\\trowd\\row\\pard\\par\\intbl d" + mark(3) + "\\cell\\trowd\\trhdr\\row\\intbl e" + mark(4)
         + "\\cell\\trowd\\trhdr\\row"},
        {"no header row", "\\intbl a\\cell\\trowd\\cellx9\\row", "\\intbl a\\cell\\trowd\\cellx9\\row"},
    };
    for (const auto& c : cases) {
        QByteArray rtf = c.rtf;
        certificates::MarkHeaderRows(rtf);
        EXPECT_EQ(rtf, c.expected) << c.name;
    }
}

TEST(RepeatedHeaders, LeadingMarkedRowsBecomeHeaderRows)
{
    auto row = [](const QString& text, int k = 0) {
        const QString b = k ? QStringLiteral("<text:bookmark text:name=\"%1%2\"/>").arg(QLatin1String(certificates::kHeaderMark)).arg(k)
                            : QString();
        return QStringLiteral("<table:table-row><table:table-cell><text:p>") + text + b
               + QStringLiteral("</text:p></table:table-cell></table:table-row>");
    };
    const QString head = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
        "<text:p>Suprafaţa ţării 𝔸 <text:bookmark text:name=\"Clerk\"/></text:p>");
    const QString tail = QStringLiteral("</office:text></office:body></office:document>");
    const QString nested = QStringLiteral("<table:table>") + row(QStringLiteral("n"), 9) + QStringLiteral("</table:table>");
    const QString input = head + QStringLiteral("<table:table><table:table-column/>") + row(QStringLiteral("Suprafaţa"), 1)
                          + row(QStringLiteral("ha"), 2) + row(QStringLiteral("0,50")) + row(QStringLiteral("late"), 3)
                          + QStringLiteral("</table:table><table:table>") + row(QStringLiteral("x"))
                          + QStringLiteral("<table:table-row><table:table-cell>") + nested
                          + QStringLiteral("</table:table-cell></table:table-row></table:table>") + tail;
    QByteArray fodt = input.toUtf8();
    EXPECT_EQ(certificates::RepeatMarkedRows(fodt), 2);   // the first table and the nested one
    const QString expected =
        head + QStringLiteral("<table:table><table:table-column/><table:table-header-rows>") + row(QStringLiteral("Suprafaţa"))
        + row(QStringLiteral("ha")) + QStringLiteral("</table:table-header-rows>") + row(QStringLiteral("0,50"))
        + row(QStringLiteral("late")) + QStringLiteral("</table:table><table:table>") + row(QStringLiteral("x"))
        + QStringLiteral("<table:table-row><table:table-cell><table:table><table:table-header-rows>") + row(QStringLiteral("n"))
        + QStringLiteral("</table:table-header-rows></table:table></table:table-cell></table:table-row></table:table>") + tail;
    EXPECT_EQ(QString::fromUtf8(fodt), expected);
}

TEST(RepeatedHeaders, WithoutTheOfficeSuiteTheCertificateStaysRtf)
{
    testsupport::TempDir dir;
    const QString rtf = dir.file(QStringLiteral("12.rtf"));
    const QByteArray body = "{\\rtf1\\ansi\n\\pard\\intbl Suprafata\\cell\\trowd\\trhdr\\cellx900\\row\n}\n";
    testsupport::writeFile(rtf, body);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit());
    QString why;
    const QString made = certificates::RepeatHeaderRows(rtf, dir.file(QStringLiteral("work")), &why);
    qputenv("PATH", path);
    EXPECT_TRUE(made.isEmpty());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(testsupport::readFile(rtf), body);
    EXPECT_EQ(certificates::IssuedDocument(dir.path(), QStringLiteral("12")), rtf);
}
