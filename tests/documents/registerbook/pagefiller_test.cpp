#include "documents/registerbook/pagefiller.h"
#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace registerpage;

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
QString templatePath() { return QStringLiteral(SHARED_DATA_DIR "/RegisterPage.rtf"); }
} // namespace

TEST(PageFiller, FillsSlotsByteExact)
{
    struct Case { const char* tpl; QStringList values; const char* expected; };
    const Case cases[] = {
        {"a#b\rc#\nd#\r\ne", {"1", "2", "3"}, "a1b\r\nc2\r\nd3\r\ne\r\n\r\n"},
        {"{#}{#}", {"x"}, "{x}{#}\r\n\r\n"},               // surplus slot stays
        {"{#}", {"x", "y", "z"}, "{x}\r\n\r\n"},           // surplus values dropped
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString out = dir.filePath(QStringLiteral("o.rtf"));
        ASSERT_TRUE(FillSlots(c.tpl, c.values, out));
        EXPECT_EQ(readAll(out), QByteArray(c.expected)) << c.tpl;
    }
}

TEST(PageFiller, StepsEveryHundredSlots)
{
    QTemporaryDir dir;
    int steps = 0;
    const QByteArray tpl(250, '#');
    ASSERT_TRUE(FillSlots(tpl, QStringList(250, QStringLiteral("v")), dir.filePath(QStringLiteral("o")),
                          [&] { ++steps; }));
    EXPECT_EQ(steps, 2);
}

TEST(PageFiller, StoredTextsCannotActAsRtf)
{
    EXPECT_EQ(PageText(QStringLiteral("a}b{c\\d")), QStringLiteral("a\\}b\\{c\\\\d"));
    EXPECT_EQ(PageText(QString::fromUtf8("Ş")), QStringLiteral("\\'aa"));
}

TEST(RegisterPageTemplate, RegeneratedByteForByteWithEverySlot)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("RA.rtf"));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(TEST_SOURCE_DIR "/../tools/make_register_page_template.py"), out});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QByteArray made = readAll(out);
    EXPECT_EQ(made, readAll(templatePath()));
    EXPECT_EQ(made.count('#'), kSlotCount);
    EXPECT_EQ(made.count("{\\f1\\fcharset238\\fs16 #}"), kSlotCount);   // each in a 238 font run
    int total = 0;
    for (const ChapterSlots& c : kChapters)
        total += c.Count;
    EXPECT_EQ(total, kSlotCount);
}

TEST(RegisterPageTemplate, LibreOfficeReadsSlotsUnderTheirHeadings)
{
    REQUIRE_READER(soffice, "soffice");
    QTemporaryDir dir;
    QStringList values;
    for (int i = 1; i <= kSlotCount; ++i)
        values << QString::number(i);
    values[0] = PageText(QStringLiteral("a}b{c\\d"));
    values[1] = PageText(QString::fromUtf8("Ştefăneşti"));
    const QString page = dir.filePath(QStringLiteral("POZ0.rtf"));
    ASSERT_TRUE(FillSlots(readAll(templatePath()), values, page));
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, page, QStringLiteral("txt:Text"), dir.path()), 0);
    const QString text = QString::fromUtf8(readAll(dir.filePath(QStringLiteral("POZ0.txt"))));
    EXPECT_TRUE(text.contains(QStringLiteral("a}b{c\\d")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Ştefăneşti")));
    struct Heading { const char* title; int first; };
    for (const Heading& h : {Heading{"Capitolul II a)", 163}, Heading{"Capitolul XI:", 7837},
                             Heading{"Capitolul XVI:", 8600}}) {
        const qsizetype at = text.indexOf(QLatin1String(h.title));
        ASSERT_GE(at, 0) << h.title;
        const qsizetype line = text.indexOf(QLatin1Char('\n'), at);
        EXPECT_EQ(text.mid(line + 1).section(QLatin1Char('\n'), 0, 0).trimmed(), QString::number(h.first))
            << h.title;
    }
    EXPECT_FALSE(text.contains(QLatin1Char('#')));
}
