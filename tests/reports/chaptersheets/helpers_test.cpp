// The readings of the full chapter import: exact decimals, whole numbers, dates, addresses,
// mention pieces, land categories and the file set's names.
#include "reports/chaptersheetimport.h"

#include "common/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace chaptersheets;

// Scaled reads digits rather than going through a binary double, where 0.29 times a power of ten
// can land just below the whole number. Extra decimals are cut, not rounded: "1.23456" with 4
// decimals gives 12345, and "1.5" with 0 gives 1. A comma counts as the decimal point and outer
// blanks are ignored. A text that is not wholly a plain decimal, such as "1e3" or "1 000", gives
// 0.
TEST(ChapterSheetReadings, ScaledFromTheDecimalText)
{
    const struct {
        const char* text;
        int decimals;
        qint64 value;
    } cases[] = {
        {"1.23", 4, 12300}, {"0.57", 4, 5700}, {"1.23", 2, 123}, {"0.29", 4, 2900},
        {"12", 4, 120000}, {"1,5", 4, 15000}, {"-0.5", 2, -50}, {"1.23456", 4, 12345},
        {" 3.1 ", 2, 310}, {".5", 2, 50}, {"7.", 0, 7}, {"1.5", 0, 1},
        {"", 4, 0}, {"abc", 4, 0}, {"1.2.3", 4, 0}, {"1e3", 4, 0}, {"-", 4, 0}, {"1 000", 4, 0},
        {"12'; DROP TABLE x", 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scaled(QString::fromUtf8(c.text), c.decimals), c.value) << c.text << " x" << c.decimals;
}

// Whole is stricter than Scaled: "7.0" and "1e2" are refused although their values are whole. The
// return value tells a read 0 from a refused text.
TEST(ChapterSheetReadings, WholeNumbers)
{
    const struct {
        const char* text;
        bool whole;
        qint64 value;
    } cases[] = {{"7", true, 7}, {" -2 ", true, -2}, {"+3", true, 3}, {"7.5", false, 0},
                 {"7.0", false, 0}, {"x7", false, 0}, {"", false, 0}, {"1e2", false, 0}};
    for (const auto& c : cases) {
        qint64 v = 0;
        EXPECT_EQ(Whole(QString::fromUtf8(c.text), v), c.whole) << c.text;
        // The number is compared only for accepted texts, so nothing is promised about v after a
        // refusal.
        if (c.whole) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // The digits inside "pag. 3" are not picked out; the fallback comes back instead.
    EXPECT_EQ(WholeOr(QStringLiteral("pag. 3"), 0), 0);
}

// An impossible or empty date becomes 31.12.1899, and a short one is padded to two digits.
// BuildingAddress drops "str." with an empty street but keeps "nr." even without a number. UpperAZ
// and LowerAZ change only the plain letters, so ă and ş keep their case.
TEST(ChapterSheetReadings, TextsOfTheChapterRows)
{
    const struct {
        QString got, want;
    } cases[] = {
        {DateOr18991231(QStringLiteral("01.02.1980")), QStringLiteral("01.02.1980")},
        {DateOr18991231(QStringLiteral("1.2.1980")), QStringLiteral("01.02.1980")},
        {DateOr18991231(QStringLiteral("31.02.1990")), QStringLiteral("31.12.1899")},
        {DateOr18991231(QString()), QStringLiteral("31.12.1899")},
        {BuildingAddress(QStringLiteral("X"), QStringLiteral("7")), QStringLiteral("str.X nr.7")},
        {BuildingAddress(QString(), QStringLiteral("7")), QStringLiteral("nr.7")},
        {BuildingAddress(QString(), QString()), QStringLiteral("nr.")},
        {UpperAZ(QStringLiteral("popescu ăşi")), QStringLiteral("POPESCU ăşI")},
        {LowerAZ(QStringLiteral("VII Ş")), QStringLiteral("vii Ş")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// An unknown or empty name falls back to 1, which is also the code of "arabil", so a result of 1
// does not prove a match.
TEST(ChapterSheetReadings, LandCategoryByShortNameInAnyCase)
{
    const struct {
        const char* text;
        int code;
    } cases[] = {{"arabil", 1}, {"VII", 4}, {"Livezi", 5}, {"ape", 11}, {"padure", 1}, {"", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(LandCategory(QString::fromUtf8(c.text)), c.code) << c.text;
}

TEST(ChapterSheetReadings, MentionPiecesOf120)
{
    const QStringList pieces = MentionPieces(QString(250, QLatin1Char('a')));
    // Stops the test here on a wrong count, because the indexes below would then run past the
    // list.
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].size(), 120);
    EXPECT_EQ(pieces[1].size(), 120);
    EXPECT_EQ(pieces[2].size(), 10);
    EXPECT_TRUE(MentionPieces(QString()).isEmpty());
}

TEST(ChapterSheetReadings, SetFilesFoundByBaseNameAndExtension)
{
    testsupport::TempDir dir;
    // Cap7 exists in both formats, so the extension argument has to decide; cap8 exists only as
    // .xlsx and shows the fallback to the other format.
    for (const char* name : {"CAP7.XLS", "Cap7.xlsx", "cap8.xlsx"})
        testsupport::writeFile(dir.file(QLatin1String(name)), "x");
    EXPECT_EQ(QFileInfo(FindSetFile(dir.path(), QStringLiteral("Cap7.xls"), QStringLiteral("xlsx"))).fileName(),
              QStringLiteral("Cap7.xlsx"));
    EXPECT_EQ(QFileInfo(FindSetFile(dir.path(), QStringLiteral("Cap7.xls"), QStringLiteral("xls"))).fileName(),
              QStringLiteral("CAP7.XLS"));
    EXPECT_EQ(QFileInfo(FindSetFile(dir.path(), QStringLiteral("Cap8.xls"), QStringLiteral("xls"))).fileName(),
              QStringLiteral("cap8.xlsx"));
    EXPECT_TRUE(FindSetFile(dir.path(), QStringLiteral("Cap9.xls"), QStringLiteral("xls")).isEmpty());
}

// Entries for one file are gathered even when another file comes between them, and the wording
// changes between "1 rand" and "2 randuri".
TEST(ChapterSheetReadings, SkippedRowsNamePerFile)
{
    SkippedRows s;
    EXPECT_EQ(s.Text(), QString());
    s.Add(QStringLiteral("adrROL.xls"));
    s.Add(QStringLiteral("Cap7.xls"));
    s.Add(QStringLiteral("adrROL.xls"));
    EXPECT_EQ(s.Total(), 3);
    EXPECT_EQ(s.Text(), QStringLiteral("adrROL.xls: 2 randuri\rCap7.xls: 1 rand"));
}
