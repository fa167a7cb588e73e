// The recomputation that runs before a chapter record is written, chapter by chapter.
#include "register/chapterediting.h"
#include "register/chaptertotals.h"

#include <gtest/gtest.h>

using namespace chapters;

namespace {

// A chapter's grid as the operator leaves it: cells typed through the take-over rule,
// then the save's recomputation for the last of them.
struct Sheet {
    // Must stay declared before cells, whose initialiser reads it.
    const ChapterGrid& g;
    ChapterCells cells;
    QStringList messages;

    explicit Sheet(Chapter c) : g(ChapterGridOf(c)), cells(NewChapterCells(g)) {}

    // Row by register row code, as the rules name them.
    QString at(int col, int code) const { return cells.cell(col, code - 1); }
    // Stores the text as it is, with neither the take-over rule nor a recomputation, so a test can
    // set up values that disagree with each other. Row codes count from 1 and cell rows from 0.
    void put(int col, int code, const QString& text) { cells.setCell(col, code - 1, text); }
    // An area fills two neighbouring cells, hectares in col and ares in col + 1: 14000 square
    // metres become 1 and 40.00. WriteHaAri takes the row before the column, ReadHaAri the column
    // before the row.
    void area(int col, int code, qint64 m2) { WriteHaAri(cells, code - 1, col, FixedFromInt(m2)); }
    qint64 area(int col, int code) const { return ReadHaAri(cells, col, code - 1); }

    // One edit as the window makes it: the text passes the take-over rule, is stored, and the
    // chapter is recomputed for that cell. Only the chapter 4c tests pass gardens, the area in
    // square metres to compare with chapter 2a.
    QStringList type(int col, int code, const QString& text, qint64 gardens = 0) {
        put(col, code, ValoarePreluata(g, col, code - 1, text).Value);
        messages = RecomputeChapter(g, cells, col, code - 1, gardens);
        return messages;
    }
};

} // namespace

TEST(Chapter2a, IntravilanAndExtravilanSplitLocalitate)
{
    Sheet s(Chapter::C2a);
    s.area(4, 1, 10000);                      // L = 1 ha in row 1
    s.type(9, 1, "60");                       // 60 ares into I
    EXPECT_EQ(s.area(8, 1), 6000);
    EXPECT_EQ(s.area(10, 1), 4000);           // E = 40 ares
    EXPECT_EQ(s.at(11, 1), "40.00");
    EXPECT_EQ(s.area(2, 1), 10000);           // T = L + A

    s.type(4, 1, "2");                        // 2 ha into L
    EXPECT_EQ(s.area(8, 1), 6000);            // I kept
    EXPECT_EQ(s.at(10, 1), "1");
    EXPECT_EQ(s.at(11, 1), "40.00");          // E = 1 ha 40 ares

    s.area(6, 1, 3000);                       // A takes no part in the split
    s.type(9, 1, "70");
    EXPECT_EQ(s.area(10, 1), 13000);
    EXPECT_EQ(s.area(2, 1), 23000);
    // Totals of the sheet.
    EXPECT_EQ(s.area(4, 10), 20000);
    EXPECT_EQ(s.area(2, 18), 23000);
    EXPECT_TRUE(s.messages.isEmpty());
}

TEST(Chapter2a, ExtravilanCannotExceedLocalitate)
{
    Sheet s(Chapter::C2a);
    s.area(4, 3, 5000);
    s.type(11, 3, "80");
    EXPECT_EQ(s.area(10, 3), 5000);
    EXPECT_EQ(s.area(8, 3), 0);
    // A zero area leaves both cells empty instead of writing 0.
    EXPECT_EQ(s.at(8, 3), "");
    EXPECT_EQ(s.at(9, 3), "");
}

TEST(Chapter2a, GardensAndBuildingsKeepExtravilan)
{
    Sheet s(Chapter::C2a);
    s.area(8, 9, 1000);                       // I = 10 ares, E = 0
    s.type(5, 9, "12");                       // 12 ares into L
    EXPECT_EQ(s.area(8, 9), 1200);
    EXPECT_EQ(s.area(10, 9), 0);

    // L above I but below E: intravilan never goes negative, I + E stays L.
    s.area(4, 14, 0);
    s.area(8, 14, 1000);
    s.area(10, 14, 5000);
    s.type(5, 14, "30");
    EXPECT_EQ(s.area(8, 14), 0);
    EXPECT_EQ(s.area(10, 14), 3000);
    EXPECT_EQ(s.area(4, 14), 3000);
}

// Rows 5 and 6 are parts of row 4, row 8 is part of row 7 and row 12 of row 11. When the parts
// exceed the parent, the parent is brought up to them.
TEST(Chapter2a, OfWhichRowsRaiseTheirParents)
{
    Sheet s(Chapter::C2a);
    for (int col : {4, 6, 8, 10})
        s.area(col, 4, 1000);
    s.area(2, 4, 2000);
    s.area(4, 5, 2000);
    s.area(8, 5, 2000);
    s.area(2, 5, 2000);
    s.area(4, 6, 500);
    s.area(10, 6, 500);
    s.type(10, 6, "");                        // E keeps its 5 ares: I = 0, E = L
    // Rows 5 and 6 add up to T 2500, L 2500, I 2000 and E 500. Row 4 takes these values, so its E
    // goes down from 1000 to 500 while A stays, and T is no longer L + A in this row.
    EXPECT_EQ(s.area(2, 4), 2500);
    EXPECT_EQ(s.area(4, 4), 2500);
    EXPECT_EQ(s.area(8, 4), 2000);
    EXPECT_EQ(s.area(10, 4), 500);
    EXPECT_EQ(s.area(6, 4), 1000);            // Alte local. stays

    s.area(2, 8, 700);
    s.area(4, 8, 700);
    s.area(2, 12, 900);
    s.area(8, 12, 900);
    // An edit in row 1 is enough to raise rows 7 and 11: the parents are checked on every
    // recomputation, not only when one of their parts is edited.
    s.type(5, 1, "");
    EXPECT_EQ(s.area(2, 7), 700);
    EXPECT_EQ(s.area(4, 7), 700);
    EXPECT_EQ(s.area(2, 11), 900);
    EXPECT_EQ(s.area(8, 11), 900);
    // 10 = 1+2+3+4+7+9, 17 = 11+13+14+15+16, 18 = 10+17 in every column.
    EXPECT_EQ(s.area(2, 10), 2500 + 700);
    EXPECT_EQ(s.area(6, 10), 1000);
    EXPECT_EQ(s.area(2, 17), 900);
    EXPECT_EQ(s.area(2, 18), 2500 + 700 + 900);
}

// Row 17 is row 1 plus row 2 minus row 9. First 10000 + 3000 - 8000 gives 5000; with 10000 more in
// row 13 it becomes 13000 - 18000 = -5000.
TEST(Chapter3, NegativeUtilisedAreaIsReportedAndKept)
{
    Sheet s(Chapter::C3);
    s.area(2, 1, 10000);
    s.area(2, 4, 2000);
    s.area(2, 8, 1000);
    s.area(2, 2, 999999);                     // stale total, recomputed
    EXPECT_TRUE(s.type(3, 10, "80").isEmpty());
    EXPECT_EQ(s.area(2, 2), 3000);
    EXPECT_EQ(s.area(2, 9), 8000);
    EXPECT_EQ(s.area(2, 17), 5000);

    s.area(2, 13, 10000);
    // The 5 ares in row 16 do not enter row 9, which stays at 8000 + 10000.
    const QStringList m = s.type(3, 16, "5");
    EXPECT_EQ(s.area(2, 9), 18000);
    EXPECT_EQ(s.area(2, 17), -5000);
    // The negative area is written to the sheet and only reported, so the operator sees by how
    // much the rows disagree.
    EXPECT_EQ(s.at(3, 17), "-50.00");
    EXPECT_EQ(m, QStringList{"Randul 17 este incorect!!"});
}

TEST(Chapter4a, ComputedRowsOfAFilledSheet)
{
    // Every row k, computed ones too, starts at k ares; the computed ones are replaced.
    Sheet s(Chapter::C4a);
    // Different values in all rows make a missed or doubled row change the sum. The start values
    // of the computed rows are wrong on purpose: a total built on another total comes out right
    // only if that one is computed first.
    for (int k = 1; k <= 181; ++k)
        s.area(2, k, k * 100);
    RecomputeChapter(s.g, s.cells, 3, 1);
    // Row 181 shows such a chain: 13664 from row 177, 179 from row 178 and 180 from row 180 make
    // 14023.
    const struct { int row; qint64 ares; } expected[] = {
        {1, 189}, {20, 141}, {62, 2251}, {93, 654}, {105, 7406},
        {177, 13664}, {178, 179}, {181, 14023},
    };
    for (const auto& e : expected)
        EXPECT_EQ(s.area(2, e.row), e.ares * 100) << e.row;
    // 13664 ares are split into 136 hectares and 64.00 ares.
    EXPECT_EQ(s.at(2, 177), "136");
    EXPECT_EQ(s.at(3, 177), "64.00");
}

TEST(Chapter4a1, Totals)
{
    Sheet s(Chapter::C4a1);
    for (int k = 1; k <= 25; ++k)
        s.area(2, k, k * 100);
    RecomputeChapter(s.g, s.cells, 3, 1);
    EXPECT_EQ(s.area(2, 1), 4400);            // 2..9
    EXPECT_EQ(s.area(2, 12), 4200);           // 13..15
    // Row 11 (1100), rows 16 to 22 (13300) and the recomputed row 12 (4200). Row 12 must therefore
    // be ready before row 10.
    EXPECT_EQ(s.area(2, 10), 1100 + 13300 + 4200);
    // Rows 24 and 25, 2400 + 2500.
    EXPECT_EQ(s.area(2, 23), 4900);
}

TEST(Chapter4b, OfWhichAndTotals)
{
    for (Chapter c : {Chapter::C4b1, Chapter::C4b2}) {
        Sheet s(c);
        s.put(2, 9, "5.00");
        s.put(2, 2, "100.00");
        s.put(2, 18, "7.25");
        s.type(2, 10, "8.5");
        // Row 10 is part of row 9, so 8.50 raises the 5.00 there. Row 1 then adds 100.00 and 8.50,
        // and row 23 adds the 7.25 of row 17 to that.
        EXPECT_EQ(s.at(2, 9), "8.50");
        EXPECT_EQ(s.at(2, 1), "108.50");      // 2..16 without row 10
        EXPECT_EQ(s.at(2, 17), "7.25");
        EXPECT_EQ(s.at(2, 23), "115.75");
    }
}

TEST(Chapter4c, GardensLimitAndChapter2aGardens)
{
    Sheet s(Chapter::C4c);
    s.put(2, 2, "1000.00");
    s.put(2, 5, "400.00");
    s.put(2, 6, "50.00");
    s.put(2, 7, "50.00");                     // of which row 6: not counted twice
    // Replaces the 1000.00 above, so rows 2, 5 and 6 give 950 + 400 + 50 = 1400.
    s.put(2, 2, "950.00");
    // The limit of 1500 leaves room for 100, and the typed 200 is lowered to that. The other rows
    // are not touched: the cell just edited gives way.
    const QStringList m = s.type(2, 25, "200", 1200);
    EXPECT_EQ(s.at(2, 25), "100.00");
    EXPECT_EQ(s.at(2, 24), "100.00");
    EXPECT_EQ(s.at(2, 1), "1400.00");
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0], "Totalul gradinii familiale poate fi maxim 1500 mp!");
    // Compared after the lowering: 1400 + 100 = 1500 differs from 1200. With 1500 passed in below,
    // both messages are gone.
    EXPECT_EQ(m.last(), "Suprafata totala difera de cea de la Cap.2a), cod 9 = 1200 mp!");

    EXPECT_TRUE(s.type(2, 25, "100", 1500).isEmpty());
}

TEST(Chapter4c, EditedCellNeverGoesNegative)
{
    Sheet s(Chapter::C4c);
    s.put(2, 2, "1700.00");                   // already above the limit before the edit
    // The sheet is 250 over the limit with the new 50, more than the cell can give back. It stops
    // at 0.00 instead of -200, and the total stays above the limit with the message shown.
    const QStringList m = s.type(2, 3, "50", 1750);
    EXPECT_EQ(s.at(2, 3), "0.00");
    EXPECT_EQ(s.at(2, 1), "1700.00");
    EXPECT_EQ(m.first(), "Totalul gradinii familiale poate fi maxim 1500 mp!");
    EXPECT_EQ(m.last(), "Suprafata totala difera de cea de la Cap.2a), cod 9 = 1750 mp!");
}

TEST(Chapter4c, RowSixFollowsItsOfWhichRowAfterTheTotal)
{
    Sheet s(Chapter::C4c);
    s.put(2, 6, "10.00");
    // Row 1 is summed while row 6 still holds 10.00, and only then does row 7 raise row 6 to
    // 30.00. The second save picks the new value up.
    s.type(2, 7, "30", 10);
    EXPECT_EQ(s.at(2, 1), "10.00");           // the old row 6 until the next save
    EXPECT_EQ(s.at(2, 6), "30.00");
    s.type(2, 7, "30", 30);
    EXPECT_EQ(s.at(2, 1), "30.00");
}

TEST(Chapter5, Totals)
{
    Sheet a(Chapter::C5a);
    a.put(2, 2, "3");
    a.put(2, 14, "100");                      // enters no rule
    a.type(2, 13, "4");
    a.type(3, 5, "2.7");
    EXPECT_EQ(a.at(2, 1), "7");
    // The 2.7 ends as 2 in the total: the fraction is cut off, not rounded to 3.
    EXPECT_EQ(a.at(3, 1), "2");

    Sheet b(Chapter::C5b);
    for (int k = 3; k <= 27; ++k) {
        b.area(2, k, 100);
        b.put(4, k, "1");
    }
    // Types the value the cell already has, only to start the recomputation.
    b.type(4, 3, "1");
    // 1 = 2 + 13..22 + 8 + 25 + 26, with 2 = 3..7 and 8 = 9..12
    EXPECT_EQ(b.area(2, 2), 500);
    EXPECT_EQ(b.area(2, 8), 400);
    // Rows 23, 24 and 27 also hold 100 but are not in the sum. In column 4 the same rule gives 5 +
    // 10 + 4 + 2 = 21.
    EXPECT_EQ(b.area(2, 1), 500 + 1000 + 400 + 200);
    EXPECT_EQ(b.at(4, 1), "21");

    Sheet c(Chapter::C5c);
    c.area(2, 2, 100);
    c.type(3, 3, "2.5");
    EXPECT_EQ(c.area(2, 1), 350);

    Sheet d(Chapter::C5d);
    d.area(2, 6, 100);
    d.type(3, 5, "1");
    // Rows 5 and 6 hold 100 each, yet the total is 100, so only one of them is counted.
    EXPECT_EQ(d.area(2, 1), 100);
}

TEST(Chapter6, Totals)
{
    Sheet s(Chapter::C6);
    for (int k = 2; k <= 25; ++k)
        s.area(2, k, 100);
    // One are is the 100 square metres already there, so the sheet stays even and the sums simply
    // count rows: 18 in row 1 and 5 more in row 26.
    s.type(3, 2, "1");
    EXPECT_EQ(s.area(2, 1), 1800);
    EXPECT_EQ(s.area(2, 26), 1800 + 500);
}

TEST(Chapter7, OfWhichRowsRaiseParents)
{
    Sheet s(Chapter::C7);
    s.put(2, 3, "2");
    s.put(2, 5, "1");
    s.type(2, 4, "5");
    // Row 4 is part of row 3 and raises it from 2 to 5; with the 1 of row 5, row 2 becomes 6.
    EXPECT_EQ(s.at(2, 3), "5");
    EXPECT_EQ(s.at(2, 2), "6");
    EXPECT_EQ(s.at(2, 1), "6");
    // Each semester has its own column, and an edit in one must not write totals into the other.
    EXPECT_EQ(s.at(3, 2), "");                // semester II untouched

    s.put(3, 57, "4");
    s.put(3, 58, "3");
    s.put(3, 56, "2");
    s.put(3, 69, "10");
    s.put(3, 68, "10");                       // the total of the previous save
    s.type(3, 76, "20");                      // 76 > 75 raises 75, then both stop at 68
    // Here the old 2 is replaced by the sum of rows 57 and 58, 4 + 3.
    EXPECT_EQ(s.at(3, 56), "7");
    EXPECT_EQ(s.at(3, 68), "10");
    EXPECT_EQ(s.at(3, 75), "10");
    EXPECT_EQ(s.at(3, 76), "10");

    s.put(2, 81, "1");
    s.put(2, 121, "2");
    s.type(2, 27, "3");
    EXPECT_EQ(s.at(2, 79), "3");
    EXPECT_EQ(s.at(2, 26), "3");
    // The 6 from before plus 3: rows 26 and 79 both show 3, but only one 3 reaches the total.
    EXPECT_EQ(s.at(2, 1), "9");
}

TEST(Chapter8, SemestersCarryOver)
{
    Sheet s(Chapter::C8);
    s.put(2, 1, "10");
    s.put(2, 2, "3");
    s.put(2, 6, "4");
    s.put(2, 18, "2");
    s.put(3, 1, "99");                        // a typed start of semester II is overwritten
    s.put(3, 22, "1");
    QStringList m = s.type(2, 23, "5");
    // Start plus entries minus exits: 10 + 3 - 4.
    EXPECT_EQ(s.at(2, 9), "9");
    EXPECT_EQ(s.at(2, 26), "-3");             // the negative end stays in the cell
    // Semester II starts from the end of semester I, so the typed 99 gives way to 9. The negative
    // end is carried over too: -3 less the exit of 1 in row 22 gives -4 in row 26.
    EXPECT_EQ(s.at(3, 1), "9");
    EXPECT_EQ(s.at(3, 18), "-3");
    EXPECT_EQ(s.at(3, 26), "-4");
    EXPECT_EQ(s.at(3, 9), "9");
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0], "Valoare anormala la Randul 26, Sem.I !!");
    EXPECT_EQ(m[1], "Valoare anormala la Randul 26, Sem.II !!");

    s.put(2, 10, "20");                       // cows above all bovines
    m = s.type(2, 23, "");
    EXPECT_EQ(s.at(2, 10), "10");
    EXPECT_EQ(s.at(2, 17), "20");             // computed before row 10 was lowered
    // Semester II first receives the 20 of row 17 and is then limited by its own row 1, which is
    // 9.
    EXPECT_EQ(s.at(3, 10), "9");
    EXPECT_TRUE(m.isEmpty());
}

TEST(Chapter8, EveryBlockEndsWhereItsRowsSay)
{
    Sheet s(Chapter::C8);
    for (int k = 1; k <= 85; ++k)
        s.put(2, k, "1");
    // Only the first message is checked, and it is the one for row 17, the only block that ends
    // below zero.
    EXPECT_EQ(s.type(2, 80, "1").first(), "Valoare anormala la Randul 17, Sem.I !!");
    const int ends[] = {9, 17, 26, 35, 44, 53, 62, 71, 79, 85};
    // start + entries - exits: 1 + 3 - 4 mostly; cows 1 + 2 - 4; bees 1 + 3 - 3; fish 1 + 2 - 2
    const char* want[] = {"", "-1", "", "", "", "", "", "", "1", "1"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(s.at(2, ends[i]), want[i]) << ends[i];
}

TEST(Chapter10a, RaisedTotalsAndMissingHalves)
{
    Sheet s(Chapter::C10a);
    s.put(2, 10, "1.00");
    s.put(3, 10, "5.000");
    s.put(2, 9, "0.50");
    s.put(2, 2, "2.00");
    s.put(3, 2, "1.000");
    s.put(2, 1, "1.00");
    const QStringList m = s.type(2, 6, "3");
    // Row 10 is part of row 9 and row 2 part of row 1. Area and quantity are raised separately, so
    // an empty quantity in the parent is filled from the part.
    EXPECT_EQ(s.at(2, 9), "1.00");
    EXPECT_EQ(s.at(3, 9), "5.000");
    EXPECT_EQ(s.at(2, 1), "2.00");
    EXPECT_EQ(s.at(3, 1), "1.000");
    // Rows 9 and 1 also lacked a quantity before the save but received one from their parts, so
    // only row 6 is reported.
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m.last(), "La linia 6 lipseste Suprafata sau cantitatea!");
}

TEST(Chapter10b, RowTotalsAndSections)
{
    Sheet s(Chapter::C10b);
    s.put(4, 3, "1.00");
    s.put(6, 3, "2.00");
    s.type(8, 3, "0.5");
    // Areas stand in the even columns with two decimals and quantities in the odd ones with three.
    // Column 2 adds columns 4, 6 and 8: 1.00 + 2.00 + 0.50.
    EXPECT_EQ(s.at(2, 3), "3.50");
    EXPECT_EQ(s.at(3, 3), "");
    s.put(5, 3, "10");
    s.type(9, 3, "0.25");
    EXPECT_EQ(s.at(3, 3), "10.250");
    s.put(5, 17, "1.5");                      // not the edited row: its total stays
    s.type(4, 16, "2");
    EXPECT_EQ(s.at(2, 16), "2.00");
    EXPECT_EQ(s.at(3, 17), "");
    EXPECT_EQ(s.at(2, 2), "3.50");
    EXPECT_EQ(s.at(2, 15), "2.00");
    EXPECT_EQ(s.at(2, 1), "5.50");
    // Sections add up each column on its own, so the 1.5 of row 17 reaches rows 15 and 1 in column
    // 5, although column 3 of that row was never computed.
    EXPECT_EQ(s.at(5, 15), "1.500");
    EXPECT_EQ(s.at(5, 1), "11.500");
    EXPECT_EQ(s.at(3, 1), "10.250");
}

TEST(Chapter9, NoRule)
{
    Sheet s(Chapter::C9);
    s.put(2, 1, "5");
    EXPECT_TRUE(s.type(2, 2, "3").isEmpty());
    EXPECT_EQ(s.at(2, 1), "5");
}

TEST(RecomputeChapter, GridOfAnotherShapeIsLeftAlone)
{
    // The cells do not have the shape of the chapter 3 grid passed with them. The function must
    // notice this and return without a message or a write.
    ChapterCells cells(4, 3);
    cells.setCell(2, 0, "5");
    EXPECT_TRUE(RecomputeChapter(ChapterGridOf(Chapter::C3), cells, 3, 0).isEmpty());
    EXPECT_EQ(cells.cell(2, 0), "5");
}
