// Fixed-point reading and formatting, and the area pair cells.
#include "register/chaptervalues.h"

#include <gtest/gtest.h>

using namespace chapters;

// Each text goes through two readers: ParseFixed tells whether the text could be read, while
// ReadFixed returns the value alone. A Fixed counts ten-thousandths, so "0.29" is 2900 and the
// smallest step is 1.
TEST(ChapterValues, ReadsDecimalTextExactly)
{
    struct Case { const char* text; bool ok; Fixed value; };
    const Case cases[] = {
        {"0.29", true, 2900},       // binary floating point would make 28 of it
        {" 1.5 ", true, 15000},
        {"-2", true, -20000},
        {"+3", true, 30000},
        {".5", true, 5000},
        {"5.", true, 50000},
        {"0.00005", true, 1},       // nearest ten-thousandth, halves away from zero
        {"0.000049", true, 0},
        {"-0.00005", true, -1},
        {"12.3456789", true, 123457},
        {"99999999999999", true, 999999999999990000LL},
        {"100000000000001", false, 0},   // beyond what a grid can sum
        {"1,5", false, 0},
        {"1e3", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"1.2.3", false, 0},
        {"abc", false, 0},
    };
    for (const Case& c : cases) {
        Fixed v = -7;
        EXPECT_EQ(ParseFixed(QString::fromLatin1(c.text), &v), c.ok) << c.text;
        // Refused text has to read as 0 here, so the failing rows check the fallback value as well
        // as the refusal.
        EXPECT_EQ(ReadFixed(QString::fromLatin1(c.text)), c.value) << c.text;
    }
    EXPECT_EQ(ReadInteger(u" 42 "), 42);
    EXPECT_EQ(ReadInteger(u"-7"), -7);
    // A decimal point makes the text unreadable as an integer: "1.0" gives 0, not 1.
    EXPECT_EQ(ReadInteger(u"1.0"), 0);
    EXPECT_EQ(ReadInteger(u""), 0);
}

TEST(ChapterValues, FormatsRoundedAndShortest)
{
    // 12350 stands for 1.2350, a half at the second place, and moves away from zero on both signs.
    EXPECT_EQ(FormatFixed(12350, 2), "1.24");
    EXPECT_EQ(FormatFixed(-12350, 2), "-1.24");
    EXPECT_EQ(FormatFixed(12340, 2), "1.23");
    EXPECT_EQ(FormatFixed(20000, 3), "2.000");
    // -0.0040 rounds to zero, and the minus sign has to disappear with it.
    EXPECT_EQ(FormatFixed(-40, 2), "0.00");
    EXPECT_EQ(FormatFixed(5, 0), "0");
    EXPECT_EQ(ShortestText(15000), "1.5");
    EXPECT_EQ(ShortestText(120000), "12");
    EXPECT_EQ(ShortestText(-2500), "-0.25");
    EXPECT_EQ(ShortestText(0), "0");
    // Cutting goes toward zero: 12.3490 becomes 12.3400 where rounding would give 12.35, and the
    // negative value mirrors it instead of dropping to -12.35.
    EXPECT_EQ(TruncateFixed(123490, 2), 123400);
    EXPECT_EQ(TruncateFixed(-123490, 2), -123400);
    EXPECT_EQ(ZeroAsEmptyCell("0.00"), "");
    EXPECT_EQ(ZeroAsEmptyCell("abc"), "");
    EXPECT_EQ(ZeroAsEmptyCell("0.01"), "0.01");
}

TEST(ChapterValues, AreaPairCells)
{
    struct Case { qint64 m2; const char* ha; const char* ari; };
    const Case cases[] = {
        {12345, "1", "23.45"}, {5000, "", "50.00"}, {0, "", ""},
        {100, "", "1.00"},     {10000, "1", ""},    {-12345, "-1", "-23.45"},
        {999999999999LL, "99999999", "99.99"},
    };
    for (const Case& c : cases) {
        // The grid is four columns by one row. Mind the argument order below: WriteHaAri takes the
        // row before the column, cell and ReadHaAri the column before the row.
        ChapterCells g(4, 1);
        WriteHaAri(g, 0, 2, FixedFromInt(c.m2));
        EXPECT_EQ(g.cell(2, 0), c.ha) << c.m2;
        EXPECT_EQ(g.cell(3, 0), c.ari) << c.m2;
        EXPECT_EQ(ReadHaAri(g, 2, 0), c.m2);
    }
    EXPECT_EQ(HaAriSquareMetres(u"", u"0.29"), 29);
    EXPECT_EQ(HaAriSquareMetres(u"2", u"12.349"), 21234);   // cut, not rounded
    EXPECT_EQ(HaAriSquareMetres(u"x", u""), 0);
    // A fraction of a square metre rounds to the hundredth of an are.
    EXPECT_EQ(HaAriTexts(FixedFromInt(1234) + 5000).ari, "12.35");
}

TEST(ChapterValues, SumsOverRows)
{
    ChapterCells g(4, 4);
    WriteHaAri(g, 0, 2, FixedFromInt(12345));
    WriteHaAri(g, 1, 2, FixedFromInt(655));
    g.setCell(2, 2, "abc");
    EXPECT_EQ(SumHaAri(g, 0, 3, 2), FixedFromInt(13000));
    EXPECT_EQ(SumHaAri(g, 2, 1, 2), 0);   // no rows
    // These two cells replace the "23.45" and "6.55" written by WriteHaAri above, so the pair sums
    // have to be checked before this point.
    g.setCell(3, 0, "0.1");
    g.setCell(3, 1, "0.2");
    EXPECT_EQ(SumCells(g, 0, 1, 3), 3000);   // exactly 0.3
}

TEST(ChapterValues, ArithmeticSticksAtTheBounds)
{
    // One below the maximum, so adding 10 would overflow a plain 64-bit sum.
    const Fixed big = std::numeric_limits<Fixed>::max() - 1;
    EXPECT_EQ(FixedAdd(big, 10), std::numeric_limits<Fixed>::max());
    EXPECT_EQ(FixedSub(-big, 10), std::numeric_limits<Fixed>::min());
    EXPECT_EQ(FixedMul(big, -3), std::numeric_limits<Fixed>::min());
    // The second factor is a plain count, not a Fixed: the product is not divided by 10000.
    EXPECT_EQ(FixedMul(-4, 3), -12);
}
