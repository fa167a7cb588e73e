/*
 * Rebuilds the computed rows of one chapter grid in place. RecomputeChapter picks the chapter's
 * routine, which reads and writes cells through small column adapters, so the grid itself is the
 * only state and a later rule sees what an earlier one wrote. That makes statement order part of
 * the arithmetic: child rows are corrected first, subtotals follow, and totals that read those
 * subtotals come last. Rows listed as part of another row are left out of sums or subtracted again
 * so that nothing counts twice. Checks only append messages.
 */
#include "register/chaptertotals.h"

#include <initializer_list>

namespace chapters {

namespace {

// Rows are named by register row code k (grid row k - 1) in every helper below.

// An area pair column: whole square metres through the hectare/are cells.
struct AreaCol {
    // Held by reference, so set() and copy() change the caller's grid at once and the next at() or
    // sum() reads the new value.
    ChapterCells& g;
    int c;
    Fixed at(int k) const { return FixedFromInt(ReadHaAri(g, c, k - 1)); }
    Fixed sum(int a, int b) const { return SumHaAri(g, a - 1, b - 1, c); }
    // WriteHaAri and SumHaAri take rows before the column, while ReadHaAri and setCell take the
    // column first. All are plain integers, so a swapped pair would still compile.
    void set(int k, Fixed v) { WriteHaAri(g, k - 1, c, v); }
    // Moves the texts of both cells as they stand, with no reading or reformatting in between.
    void copy(int to, int from) {
        g.setCell(c, to - 1, g.cell(c, from - 1));
        g.setCell(c + 1, to - 1, g.cell(c + 1, from - 1));
    }
};

// A decimal column: square metres or hectares (2 decimals), kilograms (3).
struct DecCol {
    ChapterCells& g;
    int c;
    int decimals;
    Fixed at(int k) const { return ReadFixed(g.cell(c, k - 1)); }
    Fixed sum(int a, int b) const { return SumCells(g, a - 1, b - 1, c); }
    // Rounds to the column's decimals, so a following at() returns the rounded value: 1.005 in a
    // two-decimal column reads back as 1.01. Zero is stored as an empty cell.
    void set(int k, Fixed v) { g.setCell(c, k - 1, ZeroAsEmptyCell(FormatFixed(v, decimals))); }
    void copy(int to, int from) { g.setCell(c, to - 1, g.cell(c, from - 1)); }
};

// A count column: single cells read as integers, ranges summed and cut to an integer.
struct CountCol {
    ChapterCells& g;
    int c;
    qint64 at(int k) const { return ReadInteger(g.cell(c, k - 1)); }
    // Ranges are added as decimals and cut once at the end, unlike at(), which accepts digits
    // only. Two cells of "1.5" sum to 3 here, whereas at() reads each of them as 0.
    qint64 sum(int a, int b) const { return IntegerPart(SumCells(g, a - 1, b - 1, c)); }
    void set(int k, qint64 v) { g.setCell(c, k - 1, CountText(v)); }
    void copy(int to, int from) { g.setCell(c, to - 1, g.cell(c, from - 1)); }
};

// Sums scattered rows. It works for counts as well as areas because Fixed is itself a qint64, and
// FixedAdd only adds with saturation, whatever the unit.
template <typename Col>
auto plus(const Col& col, std::initializer_list<int> rows) {
    decltype(col.at(1)) s = 0;
    for (int k : rows)
        s = FixedAdd(s, col.at(k));
    return s;
}

// First settles the edited row (T = L + A, and I + E brought back to L), then corrects parent
// rows, then totals the columns. An edit position outside the grid skips the first step only.
void chapter2a(ChapterCells& cells, int editCol, int editRow) {
    AreaCol T{cells, 2}, L{cells, 4}, A{cells, 6}, I{cells, 8}, E{cells, 10};
    if (editRow >= 0 && editRow < cells.rowCount()) {
        const int k = editRow + 1;
        const Fixed l = L.at(k), a = A.at(k);
        Fixed i = I.at(k), e = E.at(k);
        T.set(k, FixedAdd(l, a));
        // I and E split L; A takes no part in the split.
        switch (editCol) {
        case 4: case 5:
            if (k == 9 || k == 14) {
                if (l > i) {
                    i = FixedSub(l, e);
                    if (i < 0) {   // L between I and E: nothing is left for intravilan
                        i = 0;
                        e = l;
                    }
                } else {
                    i = l;
                    e = 0;
                }
            } else if (l > i) {
                e = FixedSub(l, i);
            } else {
                i = l;
                e = 0;
            }
            break;
        case 6: case 7: case 8: case 9:
            if (i < l) {
                e = FixedSub(l, i);
            } else {
                i = l;
                e = 0;
            }
            break;
        case 10: case 11:
            if (l > e) {
                i = FixedSub(l, e);
            } else {
                e = l;
                i = 0;
            }
            break;
        default:
            break;
        }
        I.set(k, i);
        E.set(k, e);
    }
    // T alone decides whether a parent row is too small; the correction is then made in these four
    // columns together, A excepted.
    const std::initializer_list<AreaCol*> tlie{&T, &L, &I, &E};
    if (FixedAdd(T.at(5), T.at(6)) > T.at(4))
        for (AreaCol* x : tlie)
            x->set(4, FixedAdd(x->at(5), x->at(6)));
    if (T.at(7) < T.at(8))
        for (AreaCol* x : tlie)
            x->copy(7, 8);
    if (T.at(11) < T.at(12))
        for (AreaCol* x : tlie)
            x->copy(11, 12);
    // Rows 5, 6, 8 and 12 stay out of the sums because they are parts of rows 4, 7 and 11. Row 18
    // reads rows 10 and 17, so it must come after both.
    for (AreaCol* x : {&T, &L, &A, &I, &E}) {
        x->set(10, plus(*x, {1, 2, 3, 4, 7, 9}));
        x->set(17, plus(*x, {11, 13, 14, 15, 16}));
        x->set(18, plus(*x, {10, 17}));
    }
}

// Row 17 is the balance of rows 1 and 2 less row 9, so both subtotals are written first. A
// negative balance stays in the grid and adds the message.
void chapter3(ChapterCells& cells, QStringList& messages) {
    AreaCol S{cells, 2};
    S.set(2, S.sum(3, 8));
    S.set(9, S.sum(10, 15));
    S.set(17, FixedSub(plus(S, {1, 2}), S.at(9)));
    if (S.at(17) < 0)
        messages << kMsgCap3Row17;
}

void chapter4a(ChapterCells& cells) {
    AreaCol S{cells, 2};
    S.set(1, S.sum(2, 19));
    S.set(20, S.sum(21, 26));
    S.set(27, S.sum(28, 30));
    S.set(31, S.sum(32, 34));
    S.set(35, S.sum(36, 37));
    S.set(38, S.sum(39, 47));
    S.set(48, S.sum(49, 53));
    S.set(54, S.sum(55, 61));

    // Row 74 lies inside the range but must not count in row 62, so it is taken out again.
    S.set(62, FixedSub(S.sum(63, 92), S.at(74)));
    // Row 174 is counted here, outside its own range, which is why the total in row 177 subtracts
    // it from 169..176.
    S.set(93, FixedAdd(S.sum(94, 98), S.at(174)));
    S.set(99, S.sum(100, 104));

    S.set(106, S.sum(107, 122));
    S.set(123, S.sum(124, 126));
    S.set(127, S.sum(128, 130));
    S.set(132, S.sum(133, 134));
    S.set(135, S.sum(136, 141));
    S.set(142, S.sum(143, 144));
    S.set(145, S.sum(146, 149));
    S.set(150, S.sum(151, 164));
    S.set(165, S.sum(166, 168));

    // Row 131 is the one term here that is entered directly; the others are subtotals and must
    // already be written.
    S.set(105, plus(S, {106, 123, 127, 131, 132, 135, 142, 145, 150, 165}));

    S.set(177, FixedSub(FixedAdd(plus(S, {1, 20, 27, 31, 35, 38, 48, 54, 62, 93, 99, 105}),
                                 S.sum(169, 176)),
                        S.at(174)));
    // Row 179 is a part of row 178, so the parent is raised to it at least. Row 181 then subtracts
    // 179 from the range to count it once.
    if (S.at(179) > S.at(178))
        S.copy(178, 179);
    S.set(181, FixedSub(S.sum(177, 180), S.at(179)));
}

void chapter4a1(ChapterCells& cells) {
    AreaCol S{cells, 2};
    S.set(1, S.sum(2, 9));
    // Row 12 must precede row 10, which reads it. Rows 13 to 15 reach row 10 only through this
    // subtotal.
    S.set(12, S.sum(13, 15));
    S.set(10, FixedAdd(FixedAdd(S.at(11), S.sum(16, 22)), S.at(12)));
    S.set(23, S.sum(24, 25));
}

void chapter4b(ChapterCells& cells) {
    DecCol S{cells, 2, 2};
    // Raising row 9 to its part, row 10, has to happen before the sum, which includes row 9 and
    // drops row 10.
    if (S.at(9) < S.at(10))
        S.copy(9, 10);
    S.set(1, FixedSub(S.sum(2, 16), S.at(10)));
    S.set(17, S.sum(18, 22));
    S.set(23, plus(S, {1, 17}));
}

// Keeps the combined total v + p within 1500 by lowering the cell just edited. With v = 1400 and p
// = 200 after typing 200 in row 25, the excess is 100, the cell becomes 100.00 and p drops to 100.
void chapter4c(ChapterCells& cells, int editCol, int editRow, qint64 gardens,
               QStringList& messages) {
    DecCol S{cells, 2, 2};
    const Fixed limit = 1500 * kFixedOne;
    Fixed v = FixedSub(S.sum(2, 23), S.at(7));
    Fixed p = S.sum(25, 27);
    if (FixedAdd(v, p) > limit) {
        const Fixed excess = FixedSub(FixedAdd(v, p), limit);
        if (editCol == 2 && editRow >= 0 && editRow < cells.rowCount()) {
            const Fixed value = ReadFixed(cells.cell(editCol, editRow));
            // Never below zero: when the excess is larger than the cell, the cell goes to 0
            // and the total stays above the limit (the message says so).
            const Fixed lowered = value > excess ? FixedSub(value, excess) : 0;
            // What the cell really lost, which is less than the excess when the cell stopped at
            // zero.
            const Fixed taken = FixedSub(value, lowered);
            cells.setCell(editCol, editRow, FormatFixed(lowered, 2));
            const int code = editRow + 1;
            // Only a row that counts in a total lowers that total (row 7 is part of row 6).
            if (code >= 2 && code <= 23 && code != 7)
                v = FixedSub(v, taken);
            else if (code >= 25 && code <= 27)
                p = FixedSub(p, taken);
        }
        messages << kMsgGardensTotal;
    }
    // Compares the total after any lowering, exactly and in fixed point, with the whole square
    // metres of chapter 2a.
    if (FixedAdd(v, p) != FixedFromInt(gardens))
        messages << GardensDifferMessage(gardens);
    S.set(1, v);
    if (S.at(6) < S.at(7))
        S.copy(6, 7);
    S.set(24, S.sum(25, 27));
}

void chapter5a(ChapterCells& cells) {
    for (int c : {2, 3}) {
        CountCol S{cells, c};
        S.set(1, S.sum(2, 13));
    }
}

// One set of rules for an area pair and a count column; Col needs only at, sum and set. Rows 2 and
// 8 are written before row 1 reads them, and rows 23 and 24 enter no total.
template <typename Col>
void chapter5bColumn(Col S) {
    S.set(2, S.sum(3, 7));
    S.set(8, S.sum(9, 12));
    S.set(1, FixedAdd(FixedAdd(S.at(2), S.sum(13, 22)), plus(S, {8, 25, 26})));
}

void chapter5b(ChapterCells& cells) {
    chapter5bColumn(AreaCol{cells, 2});
    chapter5bColumn(CountCol{cells, 4});
}

void chapter5c(ChapterCells& cells) {
    AreaCol S{cells, 2};
    S.set(1, plus(S, {2, 3}));
}

void chapter5d(ChapterCells& cells) {
    AreaCol S{cells, 2};
    S.set(1, S.sum(2, 5));
}

void chapter6(ChapterCells& cells) {
    AreaCol S{cells, 2};
    S.set(1, S.sum(2, 19));
    // Row 20 enters neither total.
    S.set(26, FixedAdd(S.at(1), S.sum(21, 25)));
}

// Applies the same rules to columns 2 and 3 independently. Parts are brought into line with their
// parents first, because the sums further down read the corrected rows.
void chapter7(ChapterCells& cells) {
    for (int c : {2, 3}) {
        CountCol S{cells, c};
        // Here the parent is raised to its part, while row 7 and the rows after it are lowered to
        // their parent. Row 2 is summed in between because row 7 is capped by it.
        if (S.at(3) < S.at(4))
            S.copy(3, 4);
        if (S.at(5) < S.at(6))
            S.copy(5, 6);
        S.set(2, plus(S, {3, 5}));

        if (S.at(2) < S.at(7))
            S.copy(7, 2);
        if (S.at(16) > S.at(15))
            S.copy(16, 15);
        if (S.at(44) > S.at(43))
            S.copy(44, 43);

        if (S.at(51) < S.at(52))
            S.copy(52, 51);
        // Rows 53, 54 and 55 form a chain: 54 is capped before 55 is compared with it. For 5, 8, 7
        // the result is 5, 5, 5.
        if (S.at(53) < S.at(54))
            S.copy(54, 53);
        if (S.at(54) < S.at(55))
            S.copy(55, 54);

        // Row 75 is first raised to 76, then both are capped by 68. With 68 = 10, 75 = 4 and 76 =
        // 12, row 75 goes to 12 and then 10, and row 76 to 10.
        if (S.at(76) > S.at(75))
            S.copy(75, 76);
        if (S.at(75) > S.at(68))
            S.copy(75, 68);
        if (S.at(76) > S.at(75))
            S.copy(76, 75);

        const qint64 s = plus(S, {57, 58});
        if (S.at(56) < s)
            S.set(56, s);

        if (S.at(61) < S.at(62))
            S.copy(62, 61);

        // Inner subtotals come first from here on: 9 before 8, 20 and 23 before 19, 14 and 19
        // before 13, 45 and 49 before 41.
        S.set(9, plus(S, {10, 11}));
        S.set(8, plus(S, {9, 12}));
        S.set(14, plus(S, {15, 17, 18}));
        S.set(20, plus(S, {21, 22}));
        S.set(23, plus(S, {24, 25}));
        S.set(19, plus(S, {20, 23}));
        S.set(13, plus(S, {14, 19}));
        S.set(26, plus(S, {27, 28, 29}));
        S.set(30, S.sum(31, 35));
        S.set(36, S.sum(37, 40));
        S.set(45, plus(S, {46, 47, 48}));
        S.set(49, plus(S, {50, 51, 53}));
        S.set(41, plus(S, {42, 43, 45, 49}));
        S.set(63, S.sum(64, 67));
        S.set(68, S.sum(69, 74));

        // Row 68 has just been summed anew, so the cap on 75, and through it on 76, is applied
        // again.
        if (S.at(75) > S.at(68))
            S.copy(75, 68);
        if (S.at(76) > S.at(75))
            S.copy(76, 75);

        S.set(80, S.sum(81, 85));
        S.set(86, S.sum(87, 91));
        S.set(92, S.sum(93, 97));
        S.set(98, S.sum(99, 103));
        S.set(104, S.sum(105, 109));
        S.set(110, S.sum(111, 115));
        S.set(116, S.sum(117, 121));
        S.set(79, plus(S, {80, 86, 92, 98, 104, 110, 116}));

        S.set(1, plus(S, {2, 8, 13, 26}));
    }
}

// Row codes, from 1, of one species. Within a block the ranges adjoin: exits start right after the
// last entry and the end row follows the last exit.
struct Cap8Block {
    int start;
    int firstEntry, lastEntry;
    int firstExit, lastExit;
    int end;
};

// Stock at the start, entries, exits and the end of each species; entries and exits are
// consecutive rows.
constexpr Cap8Block kCap8Blocks[] = {
    {1, 2, 4, 5, 8, 9},       {10, 11, 12, 13, 16, 17}, {18, 19, 21, 22, 25, 26},
    {27, 28, 30, 31, 34, 35}, {36, 37, 39, 40, 43, 44}, {45, 46, 48, 49, 52, 53},
    {54, 55, 57, 58, 61, 62}, {63, 64, 66, 67, 70, 71}, {72, 73, 75, 76, 78, 79},
    {80, 81, 82, 83, 84, 85},
};

// End = start + entries - exits for each species. A start of 5 with 3 entries and 10 exits writes
// -2 and adds the message for that row.
void chapter8Semester(ChapterCells& cells, int semester, QStringList& messages) {
    const int c = semester == 1 ? 2 : 3;
    for (const Cap8Block& b : kCap8Blocks) {
        const Fixed in = FixedAdd(ReadFixed(cells.cell(c, b.start - 1)),
                                  SumCells(cells, b.firstEntry - 1, b.lastEntry - 1, c));
        const qint64 end =
            IntegerPart(FixedSub(in, SumCells(cells, b.firstExit - 1, b.lastExit - 1, c)));
        cells.setCell(c, b.end - 1, CountText(end));
        if (end < 0)
            messages << AbnormalValueMessage(b.end, semester);
    }
}

// The order matters: semester 1 must be closed before its end stocks, negative ones included,
// become the starting stocks of semester 2.
void chapter8(ChapterCells& cells, QStringList& messages) {
    chapter8Semester(cells, 1, messages);
    for (const Cap8Block& b : kCap8Blocks)
        cells.setCell(3, b.start - 1, CountText(ReadInteger(cells.cell(2, b.end - 1))));
    chapter8Semester(cells, 2, messages);
    for (int c : {2, 3}) {
        CountCol S{cells, c};
        if (S.at(10) > S.at(1))
            S.copy(10, 1);
    }
}

void chapter10a(ChapterCells& cells, QStringList& messages) {
    DecCol area{cells, 2, 2}, quantity{cells, 3, 3};
    for (DecCol* S : {&area, &quantity}) {
        const Fixed s = plus(*S, {10, 11});
        if (s > S->at(9))
            cells.setCell(S->c, 9 - 1, FormatFixed(s, S->decimals));
    }
    for (DecCol* S : {&area, &quantity}) {
        const Fixed s = plus(*S, {2, 3, 4});
        if (s > S->at(1))
            S->set(1, s);
    }
    // Runs after the raises above, so a row they filled is judged by its new value. Each row with
    // only one of the two figures adds its own message.
    for (int k = 1; k <= 11; ++k)
        if ((area.at(k) == 0) != (quantity.at(k) == 0))
            messages << MissingAreaOrQuantityMessage(k);
}

void chapter10b(ChapterCells& cells, int editCol, int editRow) {
    if (editRow >= 0 && editRow < cells.rowCount()) {
        const int k = editRow + 1;
        // Odd columns hold quantities and even ones areas, so only the total of the edited kind is
        // rebuilt: 3 = 5 + 7 + 9 or 2 = 4 + 6 + 8. The column sums below read it.
        if (editCol % 2 != 0) {
            DecCol S3{cells, 3, 3}, S5{cells, 5, 3}, S7{cells, 7, 3}, S9{cells, 9, 3};
            S3.set(k, FixedAdd(FixedAdd(S5.at(k), S7.at(k)), S9.at(k)));
        } else {
            DecCol S2{cells, 2, 2}, S4{cells, 4, 2}, S6{cells, 6, 2}, S8{cells, 8, 2};
            S2.set(k, FixedAdd(FixedAdd(S4.at(k), S6.at(k)), S8.at(k)));
        }
    }
    for (int c = 2; c <= 9; ++c) {
        DecCol S{cells, c, c % 2 == 0 ? 2 : 3};
        S.set(2, S.sum(3, 14));
        S.set(15, S.sum(16, 20));
        S.set(1, plus(S, {2, 15}));
    }
}

} // namespace

QString GardensDifferMessage(qint64 cap2aGardens) {
    return QStringLiteral("Suprafata totala difera de cea de la Cap.2a), cod 9 = ")
           + QString::number(cap2aGardens) + QStringLiteral(" mp!");
}

QString AbnormalValueMessage(int endRowCode, int semester) {
    return QStringLiteral("Valoare anormala la Randul ") + QString::number(endRowCode)
           + (semester == 1 ? QStringLiteral(", Sem.I !!") : QStringLiteral(", Sem.II !!"));
}

QString MissingAreaOrQuantityMessage(int rowCode) {
    return QStringLiteral("La linia ") + QString::number(rowCode)
           + QStringLiteral(" lipseste Suprafata sau cantitatea!");
}

QStringList RecomputeChapter(const ChapterGrid& grid, ChapterCells& cells, int EditCol,
                             int EditRow, qint64 cap2aGardens) {
    QStringList messages;
    // A grid of another shape is left alone rather than written outside its cells.
    if (cells.rowCount() != grid.rowCount || cells.columnCount() != grid.columnCount)
        return messages;
    switch (grid.id) {
    case Chapter::C2a: chapter2a(cells, EditCol, EditRow); break;
    case Chapter::C3: chapter3(cells, messages); break;
    case Chapter::C4a: chapter4a(cells); break;
    case Chapter::C4a1: chapter4a1(cells); break;
    case Chapter::C4b1: case Chapter::C4b2: chapter4b(cells); break;
    case Chapter::C4c: chapter4c(cells, EditCol, EditRow, cap2aGardens, messages); break;
    case Chapter::C5a: chapter5a(cells); break;
    case Chapter::C5b: chapter5b(cells); break;
    case Chapter::C5c: chapter5c(cells); break;
    case Chapter::C5d: chapter5d(cells); break;
    case Chapter::C6: chapter6(cells); break;
    case Chapter::C7: chapter7(cells); break;
    case Chapter::C8: chapter8(cells, messages); break;
    // Nothing is computed for this chapter; its cells stay as entered.
    case Chapter::C9: break;
    case Chapter::C10a: chapter10a(cells, messages); break;
    case Chapter::C10b: chapter10b(cells, EditCol, EditRow); break;
    }
    return messages;
}

} // namespace chapters
