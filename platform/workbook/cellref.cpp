/*
 * Reads and writes cell references and adjusts them when rows or columns are inserted, rows are
 * deleted or a formula is moved. parsePart turns text into a RefPart, applyToParts and shiftAxis
 * change the numbers, and partText writes them back. applyToFormula scans a formula once from left
 * to right, copying strings, error values and names as they are and sending possible references
 * through those steps; applyToRange and applyToSqref use the same arithmetic for plain ranges. A
 * false from the arithmetic means that the reference no longer exists on the sheet.
 */
#include "platform/workbook/cellref.h"

#include <QString>

#include <algorithm>

namespace wb {

// Column letters count from A = 1 and have no zero, hence the col - 1 in both steps. 28 gives
// remainder 1 (B) and leaves 1, which puts A in front: AB. Zero or less gives an empty string.
std::string columnName(int col)
{
    std::string s;
    while (col > 0) {
        int rem = (col - 1) % 26;
        s.insert(s.begin(), char('A' + rem));
        col = (col - 1) / 26;
    }
    return s;
}

std::string cellName(int row, int col)
{
    return columnName(col) + std::to_string(row);
}

namespace {

bool isAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// A dollar sign belongs to the token, so $B$7 is read whole; a colon does not, so the two ends of
// a range come apart. Bytes from 0x80 up keep UTF-8 names in one piece.
bool isIdentChar(unsigned char c)
{
    return isAlpha(c) || isDigit(c) || c == '_' || c == '.' || c == '$' || c == '\\' || c >= 0x80;
}

// One end of a reference: a cell (B7), a whole column (B) or a whole row (7).
struct RefPart {
    bool hasRow = false, hasCol = false;
    bool rowAbs = false, colAbs = false;
    int row = 0, col = 0;
};

// Accepts the text from b up to, not including, e only when all of it is one part. $B$7 sets col 2
// and row 7, both absolute; B alone has no row and 7 alone no column.
bool parsePart(const std::string& s, size_t b, size_t e, RefPart& p)
{
    p = RefPart{};
    size_t i = b;
    bool firstDollar = false;
    if (i < e && s[i] == '$') { firstDollar = true; ++i; }
    size_t ls = i;
    while (i < e && isAlpha(static_cast<unsigned char>(s[i]))) ++i;
    size_t letters = i - ls;
    bool secondDollar = false;
    if (letters > 0 && i < e && s[i] == '$') { secondDollar = true; ++i; }
    size_t ds = i;
    while (i < e && isDigit(static_cast<unsigned char>(s[i]))) ++i;
    size_t digits = i - ds;
    // Seven digits at most keep std::stoi within an int, and more than three letters make it a
    // name, such as TOTAL.
    if (i != e || letters > 3 || (letters == 0 && digits == 0) || digits > 7)
        return false;
    if (letters > 0) {
        int col = 0;
        // AB gives 1, then 1 * 26 + 2 = 28.
        for (size_t k = ls; k < ls + letters; ++k)
            col = col * 26 + (std::toupper(static_cast<unsigned char>(s[k])) - 'A' + 1);
        if (col > MaxCols) return false;
        p.hasCol = true;
        p.col = col;
        p.colAbs = firstDollar;
    }
    if (digits > 0) {
        int row = std::stoi(s.substr(ds, digits));
        if (row < 1 || row > MaxRows) return false;
        p.hasRow = true;
        p.row = row;
        // In $7 the only dollar sign stands first, yet it belongs to the row.
        p.rowAbs = letters > 0 ? secondDollar : firstDollar;
    } else if (secondDollar) {
        return false;
    }
    return true;
}

std::string partText(const RefPart& p)
{
    std::string s;
    if (p.hasCol) {
        if (p.colAbs) s += '$';
        s += columnName(p.col);
    }
    if (p.hasRow) {
        if (p.rowAbs) s += '$';
        s += std::to_string(p.row);
    }
    return s;
}

// Applies op along one axis to the ends lo..hi (single when the reference is one cell).
bool shiftAxis(int& a, int& b, bool single, const RefOp& op, int limit)
{
    // Inserting 2 rows at 5 moves row 5 to 7 and leaves row 4; the range 3 to 8 becomes 3 to 10.
    // An end pushed past the limit loses the reference.
    if (op.kind == RefOp::InsertRows || op.kind == RefOp::InsertCols) {
        if (a >= op.at) a += op.count;
        if (b >= op.at) b += op.count;
        return a <= limit && b <= limit;
    }
    // Deletion.
    int end = op.at + op.count - 1;
    if (single) {
        if (a >= op.at && a <= end) return false;
        if (a > end) a -= op.count;
        b = a;
        return true;
    }
    int lo = std::min(a, b), hi = std::max(a, b);
    if (lo >= op.at && hi <= end) return false;
    // An end inside the deleted stretch moves to the nearest line that remains. With rows 5 to 7
    // deleted, 3 to 6 becomes 3 to 4, and 6 to 10 becomes 5 to 7.
    int nlo = lo < op.at ? lo : (lo > end ? lo - op.count : op.at);
    int nhi = hi < op.at ? hi : (hi > end ? hi - op.count : op.at - 1);
    if (nlo > nhi) return false;
    a = nlo;
    b = nhi;
    return true;
}

// Applies op to a reference made of one or two parts. False when it vanishes.
bool applyToParts(RefPart& a, RefPart& b, bool single, const RefOp& op)
{
    switch (op.kind) {
    case RefOp::InsertRows:
    case RefOp::DeleteRows:
        // A whole-column reference such as B:B has no row and so is untouched by row changes.
        if (!a.hasRow) return true;
        return shiftAxis(a.row, b.row, single, op, MaxRows);
    case RefOp::InsertCols:
        if (!a.hasCol) return true;
        return shiftAxis(a.col, b.col, single, op, MaxCols);
    case RefOp::Translate:
        for (RefPart* p : {&a, &b}) {
            // Parts marked with a dollar sign stay: moved by 2 rows and 1 column, B$7 becomes C$7.
            if (p->hasRow && !p->rowAbs) {
                p->row += op.dr;
                if (p->row < 1 || p->row > MaxRows) return false;
            }
            if (p->hasCol && !p->colAbs) {
                p->col += op.dc;
                if (p->col < 1 || p->col > MaxCols) return false;
            }
        }
        return true;
    }
    return true;
}

bool sameSheet(const std::string& a, const std::string& b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

} // namespace

bool parseCell(const std::string& text, int& row, int& col)
{
    RefPart p;
    if (!parsePart(text, 0, text.size(), p) || !p.hasRow || !p.hasCol) return false;
    row = p.row;
    col = p.col;
    return true;
}

// Corners come in any order and leave sorted: D9:B2 gives rows 2 to 9 and columns 2 to 4. Dollar
// signs are accepted but not kept, and range is unchanged on failure.
bool parseRange(const std::string& text, CellRange& range)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        if (!parseCell(text, range.row1, range.col1)) return false;
        range.row2 = range.row1;
        range.col2 = range.col1;
        return true;
    }
    int r1, c1, r2, c2;
    if (!parseCell(text.substr(0, colon), r1, c1) || !parseCell(text.substr(colon + 1), r2, c2))
        return false;
    range = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    return true;
}

std::string rangeName(const CellRange& r)
{
    if (r.row1 == r.row2 && r.col1 == r.col2) return cellName(r.row1, r.col1);
    return cellName(r.row1, r.col1) + ":" + cellName(r.row2, r.col2);
}

bool applyToRange(CellRange& range, const RefOp& op)
{
    RefPart a, b;
    a.hasRow = a.hasCol = b.hasRow = b.hasCol = true;
    a.row = range.row1; a.col = range.col1;
    b.row = range.row2; b.col = range.col2;
    bool single = range.row1 == range.row2 && range.col1 == range.col2;
    if (!applyToParts(a, b, single, op)) return false;
    range = {std::min(a.row, b.row), std::min(a.col, b.col), std::max(a.row, b.row),
             std::max(a.col, b.col)};
    return true;
}

// Returns whether f changed and leaves it alone otherwise. target names the sheet whose rows or
// columns changed; homeIsTarget says whether references without a sheet name point into it.
bool applyToFormula(std::string& f, const RefOp& op, bool homeIsTarget, const std::string& target)
{
    const size_t n = f.size();
    std::string out;
    out.reserve(n + 16);
    bool changed = false;
    size_t i = 0;

    auto tokenEnd = [&](size_t from) {
        size_t j = from;
        while (j < n && isIdentChar(static_cast<unsigned char>(f[j]))) ++j;
        return j;
    };

    // Handles a possible reference starting at p; the qualifier (already copied to out) tells
    // which sheet it points into. Returns the position after what was consumed.
    auto reference = [&](size_t p, bool qualified, bool external, const std::string& sheet) {
        size_t e1 = tokenEnd(p);
        if (e1 == p) return p;
        // LOG10( would otherwise read as column LOG, row 10.
        if (e1 < n && (f[e1] == '(' || f[e1] == '[' || f[e1] == '!')) {
            out.append(f, p, e1 - p);
            return e1;
        }
        RefPart a, b;
        if (!parsePart(f, p, e1, a)) {
            out.append(f, p, e1 - p);
            return e1;
        }
        bool single = true;
        size_t end = e1;
        if (e1 < n && f[e1] == ':') {
            size_t e2 = tokenEnd(e1 + 1);
            // Both ends must have the same form, as in A1:B2 or A:C. In A1:INDEX( the first end is
            // handled as a lone cell and the scan goes on at the colon.
            if (e2 > e1 + 1 && !(e2 < n && (f[e2] == '(' || f[e2] == '!' || f[e2] == '[')) &&
                parsePart(f, e1 + 1, e2, b) && a.hasRow == b.hasRow && a.hasCol == b.hasCol) {
                single = false;
                end = e2;
            }
        }
        if (single) {
            if (!(a.hasRow && a.hasCol)) {   // a bare number or name
                out.append(f, p, e1 - p);
                return e1;
            }
            b = a;
        }
        // A moved formula shifts its relative references to other sheets too; inserted or deleted
        // lines matter only to references into the sheet that changed.
        bool applies;
        if (external) applies = false;
        else if (op.kind == RefOp::Translate) applies = true;
        else applies = qualified ? sameSheet(sheet, target) : homeIsTarget;
        if (!applies) {
            out.append(f, p, end - p);
            return end;
        }
        std::string before = f.substr(p, end - p);
        if (!applyToParts(a, b, single, op)) {
            // A sheet name already copied stays in front, as in Sheet1!#REF!.
            out += "#REF!";
            changed = true;
            return end;
        }
        std::string now = single ? partText(a) : partText(a) + ":" + partText(b);
        // b7 is written back as B7, and that alone counts as a change.
        if (now != before) changed = true;
        out += now;
        return end;
    };

    while (i < n) {
        char ch = f[i];
        if (ch == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (f[j] == '"') {
                    // A doubled quote is part of the string, so the scan stays inside it.
                    if (j + 1 < n && f[j + 1] == '"') { j += 2; continue; }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, n);
            out.append(f, i, j - i);
            i = j;
        } else if (ch == '[') {
            // Another workbook ([1]Sheet!A1) or a table's columns (Table[Col]): never shifted.
            int depth = 0;
            size_t j = i;
            while (j < n) {
                if (f[j] == '[') ++depth;
                else if (f[j] == ']' && --depth == 0) { ++j; break; }
                ++j;
            }
            out.append(f, i, j - i);
            size_t e = tokenEnd(j);
            if (e > j && e < n && f[e] == '!') {   // [1]Sheet1!A1
                out.append(f, j, e + 1 - j);
                i = reference(e + 1, true, true, {});
            } else {
                i = j;
            }
        } else if (ch == '\'') {
            size_t j = i + 1;
            std::string name;
            while (j < n) {
                if (f[j] == '\'') {
                    // A doubled apostrophe stands for one: 'Q1''s' gives Q1's, the form compared
                    // with target.
                    if (j + 1 < n && f[j + 1] == '\'') { name += '\''; j += 2; continue; }
                    break;
                }
                name += f[j++];
            }
            if (j < n && j + 1 < n && f[j + 1] == '!') {
                out.append(f, i, j + 2 - i);
                bool external = !name.empty() && name[0] == '[';
                bool threeD = name.find(':') != std::string::npos;
                i = reference(j + 2, true, external || threeD, name);
            } else {
                size_t e = std::min(j + 1, n);
                out.append(f, i, e - i);
                i = e;
            }
        } else if (ch == '#') {
            // Error values are taken whole; otherwise REF! would read as a sheet name.
            size_t j = i + 1;
            while (j < n && (isAlpha(static_cast<unsigned char>(f[j])) || isDigit(static_cast<unsigned char>(f[j])) || f[j] == '/'))
                ++j;
            if (j < n && (f[j] == '!' || f[j] == '?')) ++j;
            out.append(f, i, j - i);
            i = j;
        } else if (isIdentChar(static_cast<unsigned char>(ch))) {
            size_t e = tokenEnd(i);
            if (e < n && f[e] == '!') {
                std::string name = f.substr(i, e - i);
                out.append(f, i, e + 1 - i);
                bool threeD = false;
                i = reference(e + 1, true, threeD, name);
            } else {
                i = reference(i, false, false, {});
            }
        } else {
            out += ch;
            ++i;
        }
    }
    if (changed) f.swap(out);
    return changed;
}

bool applyToSqref(std::string& sqref, const RefOp& op)
{
    std::string out;
    bool changed = false;
    size_t i = 0;
    while (i < sqref.size()) {
        size_t e = sqref.find(' ', i);
        if (e == std::string::npos) e = sqref.size();
        std::string part = sqref.substr(i, e - i);
        i = e + 1;
        if (part.empty()) continue;
        CellRange r;
        if (parseRange(part, r)) {
            // A range that vanished is dropped from the list. Deleting row 5 turns A1:A3 C5 D9
            // into A1:A3 D8; with nothing left, sqref becomes empty.
            if (!applyToRange(r, op)) { changed = true; continue; }
            std::string now = rangeName(r);
            if (now != part) changed = true;
            part = now;
        }
        if (!out.empty()) out += ' ';
        out += part;
    }
    if (changed) sqref = out;
    return changed;
}

bool mentionsSheet(const std::string& text, const std::string& sheet)
{
    // A plain substring test that ignores case: Data is also found in Database!A1.
    return QString::fromUtf8(text).contains(QString::fromUtf8(sheet), Qt::CaseInsensitive);
}

} // namespace wb
