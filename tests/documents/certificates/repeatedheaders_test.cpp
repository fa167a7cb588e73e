// Header rows of certificate tables made to repeat: the RTF rows marked, the .docx rows made
// header rows, and the certificate kept as RTF when that cannot be done.
#include "documents/certificates/repeatedheaders.h"
#include "common/test_support.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The bookmark pair expected for header row k: start and end side by side, so the bookmark
// encloses no text, and k closes the name. Two rows can then never share a mark.
QByteArray mark(int k)
{
    const QByteArray n = certificates::kHeaderMark + QByteArray::number(k);
    return "{\\*\\bkmkstart " + n + "}{\\*\\bkmkend " + n + "}";
}

} // namespace

TEST(RepeatedHeaders, MarksTheFirstCellOfEveryHeaderRow)
{
    // Whole texts are compared, so a byte changed anywhere else fails a case too. A row counts as
    // a header row when its definition carries \trhdr, whether that definition stands before or
    // after the cells, and the mark goes after the first cell's text, right before its \cell.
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
    // The third case has three false row ends: an escaped backslash before "row", the hex
    // character \'5c before "row", and the four bytes announced by \bin4, which spell \row. In the
    // fourth the numbers run on across tables: 1 and 2 in the first, 3 and 4 in the second.
    for (const auto& c : cases) {
        // MarkHeaderRows edits its argument in place, so it gets a copy of the constant case.
        QByteArray rtf = c.rtf;
        certificates::MarkHeaderRows(rtf);
        EXPECT_EQ(rtf, c.expected) << c.name;
    }
}

TEST(RepeatedHeaders, LeadingMarkedRowsBecomeHeaderRows)
{
    // Rows as LibreOffice writes them: properties empty, self-closed or missing, after table
    // exceptions; the mark a bookmark at the start of the first cell's paragraph.
    auto row = [](const QString& text, int k = 0, const QString& props = QStringLiteral("<w:trPr></w:trPr>")) {
        // k = 0 stands for a row without a bookmark, which is how the expected text below is built
        // with the same lambda.
        const QString b = k ? QStringLiteral("<w:bookmarkStart w:id=\"%1\" w:name=\"%2%1\"/><w:bookmarkEnd w:id=\"%1\"/>")
                                  .arg(k).arg(QLatin1String(certificates::kHeaderMark))
                            : QString();
        return QStringLiteral("<w:tr>") + props + QStringLiteral("<w:tc><w:p>") + b + QStringLiteral("<w:r><w:t>") + text
               + QStringLiteral("</w:t></w:r></w:p></w:tc></w:tr>");
    };
    // The accented letters take two bytes in UTF-8 and the last character four, all ahead of the
    // tables, so positions counted in characters would miss the rows in the byte array. The
    // bookmark "Clerk" is no header mark and must come through untouched.
    const QString head = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p><w:bookmarkStart w:id=\"90\" w:name=\"Clerk\"/><w:r><w:t>Suprafaţa ţării 𝔸</w:t></w:r>"
        "<w:bookmarkEnd w:id=\"90\"/></w:p>");
    const QString tail = QStringLiteral("<w:sectPr/></w:body></w:document>");
    const QString exceptions = QStringLiteral("<w:tblPrEx><w:tblBorders/></w:tblPrEx>");
    // The inner table's only row is marked and has no w:trPr at all, so the properties must be
    // created, and in the inner row rather than in the row around it.
    const QString nested = QStringLiteral("<w:tbl><w:tblPr/>") + row(QStringLiteral("n"), 9, QString()) + QStringLiteral("</w:tbl>");
    // The row "late" is marked but follows the unmarked "0,50". Only rows leading their table can
    // repeat, so it must lose its mark without becoming a header row.
    const QString input =
        head + QStringLiteral("<w:tbl><w:tblPr/><w:tblGrid/>") + row(QStringLiteral("Suprafaţa"), 1)
        + row(QStringLiteral("ha"), 2, exceptions + QStringLiteral("<w:trPr/>")) + row(QStringLiteral("0,50"))
        + row(QStringLiteral("late"), 3) + QStringLiteral("</w:tbl><w:p/><w:tbl><w:tblPr/>") + row(QStringLiteral("x"))
        + QStringLiteral("<w:tr><w:tc>") + nested + QStringLiteral("<w:p/></w:tc></w:tr></w:tbl>")
        + QStringLiteral("<w:tbl>") + row(QStringLiteral("y"), 4, exceptions) + QStringLiteral("</w:tbl>") + tail;
    QByteArray xml = input.toUtf8();
    // The result counts tables, not rows: four rows become header rows, two of them in the first
    // table.
    EXPECT_EQ(certificates::RepeatMarkedRows(xml), 3);   // the first table, the nested one, the last
    // The same element is expected whether the properties were empty, self-closed or absent; where
    // there are table exceptions it comes after them.
    const QString header = QStringLiteral("<w:trPr><w:tblHeader/></w:trPr>");
    const QString expected =
        head + QStringLiteral("<w:tbl><w:tblPr/><w:tblGrid/>") + row(QStringLiteral("Suprafaţa"), 0, header)
        + row(QStringLiteral("ha"), 0, exceptions + header) + row(QStringLiteral("0,50")) + row(QStringLiteral("late"))
        + QStringLiteral("</w:tbl><w:p/><w:tbl><w:tblPr/>") + row(QStringLiteral("x")) + QStringLiteral("<w:tr><w:tc><w:tbl><w:tblPr/>")
        + row(QStringLiteral("n"), 0, header) + QStringLiteral("</w:tbl><w:p/></w:tc></w:tr></w:tbl>") + QStringLiteral("<w:tbl>")
        + row(QStringLiteral("y"), 0, exceptions + header) + QStringLiteral("</w:tbl>") + tail;
    EXPECT_EQ(QString::fromUtf8(xml), expected);
}

TEST(RepeatedHeaders, WithoutTheOfficeSuiteTheCertificateStaysRtf)
{
    testsupport::TempDir dir;
    const QString rtf = dir.file(QStringLiteral("12.rtf"));
    // One header row, so that the file does call for the conversion.
    const QByteArray body = "{\\rtf1\\ansi\n\\pard\\intbl Suprafata\\cell\\trowd\\trhdr\\cellx900\\row\n}\n";
    testsupport::writeFile(rtf, body);
    const QByteArray path = qgetenv("PATH");
    // With only the temporary folder on PATH, a program looked up by name is not found.
    qputenv("PATH", dir.path().toLocal8Bit());
    QString why;
    const QString made = certificates::RepeatHeaderRows(rtf, dir.file(QStringLiteral("work")), &why);
    // The environment belongs to the whole process, so PATH is put back before the checks and
    // later tests find their programs.
    qputenv("PATH", path);
    EXPECT_TRUE(made.isEmpty());
    EXPECT_FALSE(why.isEmpty());
    // The certificate must be byte for byte as written, with no header marks left in it.
    EXPECT_EQ(testsupport::readFile(rtf), body);
    EXPECT_EQ(certificates::IssuedDocument(dir.path(), QStringLiteral("12")), rtf);
}

// The files are added from the least preferred to the most preferred, the earlier ones staying in
// place, so each check shows that the new form wins over those already there.
TEST(RepeatedHeaders, TheIssuedDocumentIsTheDocxThenAnEarlierFodtThenTheRtf)
{
    testsupport::TempDir dir;
    const QString base = dir.path() + QStringLiteral("/7");
    testsupport::writeFile(base + QStringLiteral(".rtf"), "{\\rtf1}");
    EXPECT_EQ(certificates::IssuedDocument(dir.path(), QStringLiteral("7")), base + QStringLiteral(".rtf"));
    testsupport::writeFile(base + QStringLiteral(".fodt"), "<office:document/>");
    EXPECT_EQ(certificates::IssuedDocument(dir.path(), QStringLiteral("7")), base + QStringLiteral(".fodt"));
    testsupport::writeFile(base + QStringLiteral(".docx"), "PK");
    EXPECT_EQ(certificates::IssuedDocument(dir.path(), QStringLiteral("7")), base + QStringLiteral(".docx"));
    // IssuedForms returns all the forms present in the same order of preference, so its first
    // entry is the one IssuedDocument picks.
    EXPECT_EQ(certificates::IssuedForms(dir.path(), QStringLiteral("7")),
              (QStringList{base + QStringLiteral(".docx"), base + QStringLiteral(".fodt"), base + QStringLiteral(".rtf")}));
}
