/*
 * Decides which characters a chapter grid cell accepts and turns a finished value into the text
 * the cell keeps. The filter sees a single character and not the text typed so far, so it judges
 * by chapter, column and row alone. Whatever depends on the whole number, such as the limit of 15
 * in the gardens row, waits for the take-over step. Neither step keeps state between calls.
 */
#include "register/chapterediting.h"

namespace chapters {

namespace {

constexpr int kGardensRow = 8;   // row code 9 of chapter 2a

// Hectare and whole-number cells that keep the typed number as it is.
bool keepsShortestText(const ChapterGrid& grid, int col) {
    switch (grid.id) {
    case Chapter::C2a:
        return col == 4 || col == 6 || col == 8 || col == 10;
    case Chapter::C3: case Chapter::C4a: case Chapter::C4a1:
    case Chapter::C5c: case Chapter::C5d: case Chapter::C6:
        return col == 2;
    case Chapter::C5b:
        return col == 2 || col == 4;
    default:
        return false;
    }
}

QString emptyOr(Fixed v, const QString& text) { return v == 0 ? QString() : text; }

} // namespace

FilterResult FiltrareValoare(const ChapterGrid& grid, int Col, int Row, QChar Ch) {
    const bool separator = Ch == u'.';
    if (!(separator || (Ch >= u'0' && Ch <= u'9')))
        return {false, {}};

    const bool computedRow = grid.isComputedRow(Row);
    switch (grid.id) {
    case Chapter::C2a:
        if (computedRow || Col == 2 || Col == 3)
            return {false, kMsgComputedCell};
        // Column 2 is refused above, so this closes the even columns from 4 on in the gardens row;
        // the odd ones stay open.
        if (Row == kGardensRow && Col % 2 == 0)
            return {false, kMsgGardensHectares};
        if (separator && (Col == 4 || Col == 6 || Col == 8 || Col == 10))
            return {false, {}};
        return {true, {}};
    case Chapter::C10b:
        if (computedRow || Col == 2 || Col == 3)
            return {false, kMsgComputedCell};
        return {true, {}};
    default:
        if (computedRow)
            return {false, kMsgComputedCell};
        if (separator && grid.isWholeNumberColumn(Col))
            return {false, {}};
        return {true, {}};
    }
}

TakeOverResult ValoarePreluata(const ChapterGrid& grid, int Col, int Row, const QString& Value) {
    const Fixed v = ReadFixed(Value);

    if (grid.id == Chapter::C10a || grid.id == Chapter::C10b) {
        const bool area = Col == 2 || Col == 4 || Col == 6 || Col == 8;
        return {emptyOr(v, FormatFixed(v, area ? 2 : 3)), {}};
    }
    // Strictly greater: 15 itself passes on without a message, while 15.01 is replaced by 15.00
    // with one.
    if (grid.id == Chapter::C2a && Row == kGardensRow && v > 15 * kFixedOne)
        return {QStringLiteral("15.00"), kMsgGardensLimit};
    switch (grid.id) {
    case Chapter::C4b1: case Chapter::C4b2: case Chapter::C4c: {
        // Zero is tested after the cut, so 0.004 leaves the cell empty.
        const Fixed t = TruncateFixed(v, 2);
        return {emptyOr(t, FormatFixed(t, 2)), {}};
    }
    case Chapter::C5a: case Chapter::C7: case Chapter::C8: case Chapter::C9:
        return {CountText(IntegerPart(v)), {}};
    default:
        break;
    }
    if (keepsShortestText(grid, Col))
        return {emptyOr(v, ShortestText(v)), {}};
    // Ares: two decimals, never a whole hectare or more.
    Fixed t = TruncateFixed(v, 2);
    // 123.456 is first cut to 123.45 and then held at 99.99.
    if (t >= 100 * kFixedOne)
        t = 9999 * (kFixedOne / 100);
    return {emptyOr(t, FormatFixed(t, 2)), {}};
}

bool Cap3SCellChanging(int /*Col*/, int Row) {
    return !(Row == 0 || Row == 1 || Row == 8 || Row == 16);
}

} // namespace chapters
