// The recalculation of chapter 2a from the parcel sums of one household, without a window.
#include "register/landrecalc.h"

#include <gtest/gtest.h>

using namespace landrecalc;

namespace {

// LOC = INTRA + EXTRA and TOT = LOC + ALTE on every row, and the three total rows.
void expectIdentities(const Chapter2a& a, const char* what)
{
    // Rows are numbered from 1 as on the form; row 0 of the array is not used.
    for (int r = 1; r <= RowCount; ++r) {
        EXPECT_EQ(a.at(r, Loc), a.at(r, Intra) + a.at(r, Extra)) << what << " row " << r;
        EXPECT_EQ(a.at(r, Tot), a.at(r, Loc) + a.at(r, Alte)) << what << " row " << r;
    }
    for (int c = 0; c < ColumnCount; ++c) {
        const auto C = Column(c);
        // Rows 5, 6 and 8 are "of which" parts of rows above them, as row 12 is in the next sum.
        // Adding them would count their area twice.
        EXPECT_EQ(a.at(10, C), a.at(1, C) + a.at(2, C) + a.at(3, C) + a.at(4, C) + a.at(7, C) + a.at(9, C)) << what;
        EXPECT_EQ(a.at(17, C), a.at(11, C) + a.at(13, C) + a.at(14, C) + a.at(15, C) + a.at(16, C)) << what;
        EXPECT_EQ(a.at(18, C), a.at(10, C) + a.at(17, C)) << what;
    }
}

// Row r as {TOT, LOC, ALTE, INTRA, EXTRA}.
using RowValues = std::array<qint64, ColumnCount>;

} // namespace

TEST(LandRecalc, CategoryRows)
{
    // The index is the category and the value its row: category 5 goes to row 7. A 0 means the
    // category has no row, as for 0 and 12.
    const int rows[] = {0, 1, 2, 3, 4, 7, 9, 11, 13, 14, 15, 16, 0};
    for (int c = 0; c <= 12; ++c) EXPECT_EQ(RowOfCategory(c), rows[c]) << c;
    EXPECT_EQ(RowOfCategory(-3), 0);
}

TEST(LandRecalc, CasesOfOneHousehold)
{
    // Stale values everywhere: a row that the recalculation fails to rebuild or clamp shows up as
    // 9999.
    Chapter2a stored;   // every row 9999 in every column
    for (auto& row : stored.Rows) row.fill(9999);
    Chapter2a fitting;   // "of which" rows under their parents, outside values kept
    fitting.at(4, Loc) = 100;   // parents are rebuilt; only rows 5, 6, 8, 12 count
    fitting.at(5, Loc) = 30, fitting.at(5, Intra) = 10, fitting.at(5, Extra) = 20;
    fitting.at(8, Loc) = 5, fitting.at(8, Intra) = 5;
    fitting.at(3, Alte) = 700;

    struct Case {
        const char* name;
        Chapter2a stored;
        // Each sum is category, inside the locality or not, intravilan area, extravilan area.
        std::vector<ParcelSum> sums;
        // False means the parcels outside the locality are left out and the stored ALTE column
        // stays.
        bool others;
        std::vector<std::pair<int, RowValues>> expected;   // rows not listed are all 0
    };
    // In the second case the inside parcel gives LOC 300 + 200 = 500, the outside one ALTE 1000 +
    // 50 = 1050, so TOT is 1550. In the vines case row 5 holds 9999 and is cut to its parent, row
    // 4; row 8 falls to 0 with its empty parent, row 7. In the last case the 5000 outside is
    // ignored and row 3 keeps its 700, so row 10 is 700 + 100 + 7 = 807.
    const Case cases[] = {
        {"one intravilan parcel", {}, {{1, true, 5000, 0}}, true,
         {{1, {5000, 5000, 0, 5000, 0}}, {10, {5000, 5000, 0, 5000, 0}}, {18, {5000, 5000, 0, 5000, 0}}}},
        {"inside and outside the locality", {}, {{1, true, 300, 200}, {1, false, 1000, 50}}, true,
         {{1, {1550, 500, 1050, 300, 200}}, {10, {1550, 500, 1050, 300, 200}}, {18, {1550, 500, 1050, 300, 200}}}},
        {"no parcels", stored, {}, true, {}},
        {"orchards and gardens", {}, {{5, true, 0, 800}, {6, true, 40, 0}}, true,
         {{7, {800, 800, 0, 0, 800}}, {9, {40, 40, 0, 40, 0}}, {10, {840, 840, 0, 40, 800}},
          {18, {840, 840, 0, 40, 800}}}},
        {"forests and waters", {}, {{7, true, 0, 900}, {11, false, 60, 0}}, true,
         {{11, {900, 900, 0, 0, 900}}, {16, {60, 0, 60, 0, 0}}, {17, {960, 900, 60, 0, 900}},
          {18, {960, 900, 60, 0, 900}}}},
        {"vines above their parent clamped in all columns", stored, {{4, true, 100, 50}, {4, false, 10, 0}}, true,
         {{4, {160, 150, 10, 100, 50}}, {5, {160, 150, 10, 100, 50}}, {8, {0, 0, 0, 0, 0}},
          {10, {160, 150, 10, 100, 50}}, {18, {160, 150, 10, 100, 50}}}},
        {"without other localities: outside parcels ignored, ALTE kept", fitting,
         {{4, true, 60, 40}, {3, false, 5000, 0}, {5, true, 7, 0}}, false,
         {{3, {700, 0, 700, 0, 0}}, {4, {100, 100, 0, 60, 40}}, {5, {30, 30, 0, 10, 20}}, {7, {7, 7, 0, 7, 0}},
          {8, {5, 5, 0, 5, 0}}, {10, {807, 107, 700, 67, 40}}, {18, {807, 107, 700, 67, 40}}}},
    };
    for (const Case& c : cases) {
        std::vector<int> skipped;
        const Chapter2a a = Recalculate(c.stored, c.sums, c.others, &skipped);
        EXPECT_TRUE(skipped.empty()) << c.name;
        expectIdentities(a, c.name);
        for (int r = 1; r <= RowCount; ++r) {
            // Starts as zeros, so a value landing in a row the case does not list fails the test.
            RowValues want{};
            for (const auto& [row, values] : c.expected)
                if (row == r) want = values;
            EXPECT_EQ(a.Rows[size_t(r)], want) << c.name << " row " << r;
        }
    }
}

TEST(LandRecalc, UnknownCategoriesAreSkipped)
{
    std::vector<int> skipped;
    // Only category 2 has a row. The skipped 10 and 5 must not leak into the total, which stays 30
    // and not 45.
    const Chapter2a a = Recalculate({}, {{0, true, 10, 0}, {2, true, 30, 0}, {12, false, 5, 0}}, true, &skipped);
    EXPECT_EQ(skipped, (std::vector<int>{0, 12}));
    EXPECT_EQ(a.at(2, Tot), 30);
    EXPECT_EQ(a.at(18, Tot), 30);
}
