// What may be typed in the chapter grids and how a value is normalised for its column.
#include "register/chapterediting.h"

#include <gtest/gtest.h>

using namespace chapters;

// Each case offers one key to one grid cell, with columns and rows counted from zero. Comma, minus
// and backspace are refused with an empty message, whereas a digit typed into a computed cell is
// refused with a text for the operator.
TEST(FiltrareValoare, Characters)
{
    struct Case { Chapter chapter; int col; int row; char ch; bool allowed; const char* message; };
    // A point passes only where the column takes decimals: in C2a, column 4 holds whole hectares
    // and refuses it, column 5 holds ari and accepts it. Row 8 of C2a has its own limit of 15 ari,
    // so a digit in its hectares column 6 is refused while the ari column 7 stays open.
    const Case cases[] = {
        {Chapter::C3, 3, 2, ',', false, ""},
        {Chapter::C10b, 5, 3, '-', false, ""},
        {Chapter::C3, 3, 2, '\b', false, ""},
        {Chapter::C3, 3, 2, '7', true, ""},
        {Chapter::C3, 3, 2, '.', true, ""},
        {Chapter::C3, 2, 2, '.', false, ""},                     // hectares
        {Chapter::C3, 2, 0, '1', false, "Aceasta linie/coloana se calculeaza automat !!"},
        {Chapter::C2a, 4, 0, '.', false, ""},
        {Chapter::C2a, 5, 0, '.', true, ""},
        {Chapter::C2a, 4, 9, '1', false, "Aceasta linie/coloana se calculeaza automat !!"},
        {Chapter::C2a, 5, 17, '1', false, "Aceasta linie/coloana se calculeaza automat !!"},
        {Chapter::C2a, 3, 0, '1', false, "Aceasta linie/coloana se calculeaza automat !!"},
        {Chapter::C2a, 6, 8, '1', false, "Gradinile familiale nu pot fi mai mari de 15 ari !"},
        {Chapter::C2a, 7, 8, '1', true, ""},
        {Chapter::C10b, 3, 4, '1', false, "Aceasta linie/coloana se calculeaza automat !!"},
        {Chapter::C10b, 4, 14, '1', false, "Aceasta linie/coloana se calculeaza automat !!"},
        {Chapter::C10b, 4, 3, '.', true, ""},
        {Chapter::C5a, 3, 3, '.', true, ""},
        {Chapter::C5a, 2, 3, '.', false, ""},
        {Chapter::C7, 3, 2, '.', false, ""},
        {Chapter::C7, 3, 1, '5', false, "Aceasta linie/coloana se calculeaza automat !!"},
        {Chapter::C9, 2, 0, '5', true, ""},
        {Chapter::C4c, 2, 23, '5', false, "Aceasta linie/coloana se calculeaza automat !!"},
        {Chapter::C4c, 2, 24, '.', true, ""},
    };
    for (const Case& c : cases) {
        const FilterResult r = FiltrareValoare(ChapterGridOf(c.chapter), c.col, c.row, QChar(c.ch));
        EXPECT_EQ(r.Allowed, c.allowed) << int(c.chapter) << " " << c.col << "," << c.row << " " << c.ch;
        // QString compares null and empty as equal, so a result whose message was never set still
        // matches "".
        EXPECT_EQ(r.Message, QString::fromLatin1(c.message)) << int(c.chapter) << " " << c.ch;
    }
}

// Decimals are cut to the column's width and a result of zero becomes a blank cell, so "0.004"
// gives "" and not "0.00". Text that is no number is blanked too, without a message.
TEST(ValoarePreluata, Normalisation)
{
    struct Case { Chapter chapter; int col; int row; const char* typed; const char* value; const char* message; };
    // An ari column beside a hectares column stops at 99.99, because 100 ari are already one
    // hectare; C4b1 has no such pair and keeps 1500.00. The "0.29" cases guard against binary
    // fractions, since 0.29 * 100 falls just below 29 and plain truncation would give 0.28. Column
    // 4 of C10b rounds instead of cutting: 1.235 becomes 1.24.
    const Case cases[] = {
        {Chapter::C2a, 5, 8, "20", "15.00", "Gradinile familiale au maxim 15 ari !"},
        {Chapter::C2a, 5, 8, "12.5", "12.50", ""},
        {Chapter::C2a, 5, 0, "150", "99.99", ""},
        {Chapter::C2a, 5, 0, "12.349", "12.34", ""},
        {Chapter::C2a, 5, 0, "0.004", "", ""},
        {Chapter::C2a, 4, 0, "007", "7", ""},
        {Chapter::C2a, 4, 0, "", "", ""},
        {Chapter::C3, 3, 3, "99.999", "99.99", ""},
        {Chapter::C3, 3, 3, "0.29", "0.29", ""},
        {Chapter::C5b, 4, 3, "12", "12", ""},
        {Chapter::C4c, 2, 2, "10.129", "10.12", ""},
        {Chapter::C4c, 2, 2, "0.004", "", ""},
        {Chapter::C4b1, 2, 2, "1500", "1500.00", ""},
        {Chapter::C5a, 3, 2, "2.5", "2", ""},
        {Chapter::C8, 2, 2, "0.9", "", ""},
        {Chapter::C9, 2, 2, "abc", "", ""},
        {Chapter::C10b, 5, 3, "1.2", "1.200", ""},
        {Chapter::C10b, 4, 3, "1.234", "1.23", ""},
        {Chapter::C10b, 4, 3, "1.235", "1.24", ""},
        {Chapter::C10a, 2, 3, "0", "", ""},
        {Chapter::C10a, 3, 3, "2.125", "2.125", ""},
    };
    for (const Case& c : cases) {
        const TakeOverResult r =
            ValoarePreluata(ChapterGridOf(c.chapter), c.col, c.row, QString::fromLatin1(c.typed));
        EXPECT_EQ(r.Value, QString::fromLatin1(c.value)) << int(c.chapter) << " " << c.typed;
        EXPECT_EQ(r.Message, QString::fromLatin1(c.message)) << int(c.chapter) << " " << c.typed;
    }
}

TEST(Cap3SCellChanging, ComputedRowsCannotBeEntered)
{
    for (int row = 0; row < 17; ++row) {
        // Rows count from zero here too. True from Cap3SCellChanging means the cell may be
        // entered, so the expectation is the negation of this flag.
        const bool computed = row == 0 || row == 1 || row == 8 || row == 16;
        EXPECT_EQ(Cap3SCellChanging(3, row), !computed) << row;
    }
}
