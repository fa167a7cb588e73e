// CellRange, RefOp: A1 cell references and the reference arithmetic of row and column insertions,
#pragma once
// A1 cell references and the reference arithmetic of row and column insertions, deletions and
// copies, applied to formulas, ranges and range lists the way spreadsheet programs do it.
#include <string>
#include <vector>

namespace wb {

constexpr int MaxRows = 1048576;
constexpr int MaxCols = 16384;

// A rectangle of cells, 1-based, inclusive.
struct CellRange {
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    bool operator==(const CellRange&) const = default;
};

// "A" for 1, "AA" for 27.
std::string columnName(int col);
// "B7" for (7, 2).
std::string cellName(int row, int col);
// Parses "B7" or "$B$7"; false when the text is not one cell reference.
bool parseCell(const std::string& text, int& row, int& col);
// Parses "A1:C4" or "B7"; false otherwise.
bool parseRange(const std::string& text, CellRange& range);
std::string rangeName(const CellRange& range);

// One structural change of a sheet, or the move of a copied formula.
struct RefOp {
    enum Kind { InsertRows, DeleteRows, InsertCols, Translate };
    Kind kind = InsertRows;
    int at = 0;      // first row or column inserted or deleted
    int count = 0;   // how many
    int dr = 0, dc = 0;  // Translate: offset of the copy (relative parts only)
};

// Applies op to a plain range (merged cells, sqref parts). False when it vanishes.
bool applyToRange(CellRange& range, const RefOp& op);

// Applies op to every reference of a formula (text without the leading '=') that points into
// the changed sheet: unqualified references when homeIsTarget, and references qualified with
// targetSheet (compared without regard to case). Translate moves the relative parts of every
// reference that is not to another workbook. References that vanish become #REF!.
// Returns true when the text changed.
bool applyToFormula(std::string& formula, const RefOp& op, bool homeIsTarget,
                    const std::string& targetSheet);

// A space-separated list of ranges ("A1:B2 D4"); vanished parts are dropped.
bool applyToSqref(std::string& sqref, const RefOp& op);

// True when the formula text may refer to the sheet (a cheap test before parsing).
bool mentionsSheet(const std::string& text, const std::string& sheet);

} // namespace wb
