/*
 * Checks that cell names and ranges are parsed and written correctly, and that references follow
 * when rows or columns are inserted or deleted, or a formula is copied. Small builders describe
 * one change each; a table runs such changes through formulas, and the last test applies them to
 * range lists and single ranges. The functions under test rewrite their argument in place, so each
 * check compares the changed value. Rows and columns count from 1 throughout.
 */
#include "platform/workbook/cellref.h"

#include <gtest/gtest.h>

using namespace wb;

namespace {

// The new rows go in before row `at`: with at 4 and n 3, the old row 4 becomes row 7. Each builder
// sets just the fields its kind of change needs.
RefOp insertRows(int at, int n) { RefOp op; op.kind = RefOp::InsertRows; op.at = at; op.count = n; return op; }
RefOp deleteRows(int at, int n) { RefOp op; op.kind = RefOp::DeleteRows; op.at = at; op.count = n; return op; }
RefOp insertCols(int at, int n) { RefOp op; op.kind = RefOp::InsertCols; op.at = at; op.count = n; return op; }
RefOp translate(int dr, int dc) { RefOp op; op.kind = RefOp::Translate; op.dr = dr; op.dc = dc; return op; }

struct FormulaCase {
    const char* before;
    RefOp op;
    // True when the formula stands on the changed sheet, so that its unqualified references move
    // too.
    bool home;
    const char* after;
};

} // namespace

TEST(CellRef, NamesAndParsing)
{
    EXPECT_EQ(columnName(1), "A");
    EXPECT_EQ(columnName(26), "Z");
    EXPECT_EQ(columnName(27), "AA");
    // The letters count in base 26 without a zero: X, F, D are 24, 6, 4, and 24*676 + 6*26 + 4 =
    // 16384, the last column.
    EXPECT_EQ(columnName(16384), "XFD");
    int r = 0, c = 0;
    // The dollar signs are accepted and dropped; AB is 1*26 + 2 = 28.
    EXPECT_TRUE(parseCell("$AB$12", r, c));
    EXPECT_EQ(r, 12);
    EXPECT_EQ(c, 28);
    // XFE would be column 16385, one past the last, and rows start at 1, so A0 is no cell either.
    EXPECT_FALSE(parseCell("XFE1", r, c));
    EXPECT_FALSE(parseCell("A0", r, c));
    CellRange range;
    // Corners given in reverse are put in order, so the range reads back from its top left cell.
    EXPECT_TRUE(parseRange("C4:A1", range));
    EXPECT_EQ(rangeName(range), "A1:C4");
}

TEST(CellRef, FormulaReferencesMoveLikeASpreadsheet)
{
    const FormulaCase cases[] = {
        // A range spanning the insertion grows; one starting at it moves.
        {"SUM(D3:D4)", insertRows(4, 3), true, "SUM(D3:D7)"},
        {"SUM(D4:D4)", insertRows(4, 3), true, "SUM(D7:D7)"},
        {"$D$5+D3", insertRows(4, 1), true, "$D$6+D3"},
        // Not the changed sheet: only references qualified with its name move.
        {"D5*2", insertRows(4, 1), false, "D5*2"},
        {"Date!D5*2+D5", insertRows(4, 1), false, "Date!D6*2+D5"},
        {"'date'!D5", insertRows(4, 1), false, "'date'!D6"},
        {"Alta!D5", insertRows(4, 1), true, "Alta!D5"},
        // Text, function names and other workbooks are left alone.
        {"\"D5\"&LOG10(D5)", insertRows(4, 1), true, "\"D5\"&LOG10(D6)"},
        {"[1]Date!D5+D5", insertRows(4, 1), true, "[1]Date!D5+D6"},
        {"Tabel1[Col]+A9", insertRows(4, 1), true, "Tabel1[Col]+A10"},
        {"SUM(5:7)+SUM(B:B)", insertRows(6, 2), true, "SUM(5:9)+SUM(B:B)"},
        // Deletion: a deleted single cell is lost, a range shrinks.
        {"SUM(D3:D6)+D8", deleteRows(4, 2), true, "SUM(D3:D4)+D6"},
        {"D4*2", deleteRows(4, 1), true, "#REF!*2"},
        {"Date!D5", deleteRows(5, 1), false, "Date!#REF!"},
        {"SUM(D4:D5)", deleteRows(4, 2), true, "SUM(#REF!)"},
        // Columns.
        {"SUM(O7:O8)+N1", insertCols(15, 2), true, "SUM(Q7:Q8)+N1"},
        {"SUM(N7:O8)", insertCols(15, 2), true, "SUM(N7:Q8)"},
        // A copied formula: relative parts follow, absolute parts stay.
        {"F8+$G8+H$8+$I$8", translate(3, 0), true, "F11+$G11+H$8+$I$8"},
        {"Alta!B2", translate(0, 1), true, "Alta!C2"},
        {"TRUE+#REF!", translate(1, 1), true, "TRUE+#REF!"},
    };
    for (const auto& c : cases) {
        std::string f = c.before;
        // "Date" is the changed sheet's name. For SUM(D3:D6)+D8 with rows 4 and 5 deleted, the
        // start stays at 3, the end goes from 6 to 4, and D8 becomes D6.
        applyToFormula(f, c.op, c.home, "Date");
        EXPECT_EQ(f, c.after) << c.before;
    }
}

TEST(CellRef, TranslationOffTheSheetGivesRefError)
{
    std::string f = "A1+B2";
    // Moving A1 up one row would give row 0, so it is lost, while B2 still fits as B1.
    EXPECT_TRUE(applyToFormula(f, translate(-1, 0), true, {}));
    EXPECT_EQ(f, "#REF!+B1");
}

TEST(CellRef, SqrefListsDropVanishedParts)
{
    std::string s = "A1:B2 D4 F4:F9";
    // D4 lies wholly in the deleted row and leaves the list; F4:F9 loses one of its six rows;
    // A1:B2 is above and stays.
    EXPECT_TRUE(applyToSqref(s, deleteRows(4, 1)));
    EXPECT_EQ(s, "A1:B2 F4:F8");
    // The order is first row, first column, last row, last column: A8:A10. Inserting at 11, just
    // below it, must not stretch it, yet the call still returns true; inserting at 8 moves it
    // whole to rows 11 to 13.
    CellRange merge{8, 1, 10, 1};
    EXPECT_TRUE(applyToRange(merge, insertRows(11, 3)));
    EXPECT_EQ(merge, (CellRange{8, 1, 10, 1}));
    EXPECT_TRUE(applyToRange(merge, insertRows(8, 3)));
    EXPECT_EQ(merge, (CellRange{11, 1, 13, 1}));
}
