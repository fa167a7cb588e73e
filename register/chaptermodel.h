// ValueColumn, ChapterGrid: the 17 chapter grids of the household window over the yearly chapter records
#pragma once
// The 17 chapter grids of the household window over the yearly chapter records:
// which table each shows, its page, rows, value columns and their kinds, the rows and
// columns the program computes, the titles, and the conversion between a stored record
// and the grid's cell texts. Reports, register pages and certificates read the row titles
// through core/rowtitles.h.
#include "register/chaptercells.h"
#include "register/chaptervalues.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace chapters {

enum class Chapter {
    C2a, C3, C4a, C4a1, C4b1, C4b2, C4c, C5a, C5b, C5c, C5d, C6, C7, C8, C9, C10a, C10b
};

// How a stored whole number is shown.
enum class ValueKind {
    AreaPair,       // square metres; two cells: whole hectares, ares "0.00"
    SquareMetres,   // hundredths of a square metre; "0.00"
    Hectares,       // hundredths of a hectare; "0.00"
    Kilograms,      // thousandths of a kilogram; "0.000"
    Count,          // whole number
};

struct ValueColumn {
    int column;        // first grid column of the value (an area pair also takes column + 1)
    QString prefix;    // field name = prefix + row code without leading zero: TOT1, S181
    ValueKind kind;
};

struct ChapterGrid {
    Chapter id;
    QString gridName;          // "Cap2aS": the grid's object name
    QString table;             // "Cap2A"
    QString fileName;          // "Cap2a.DBF"
    int page;                  // page number of the household window
    int rowCount;              // register rows; grid row r is row code r + 1
    int columnCount;           // grid columns: 0 title, 1 code, then the values
    QList<ValueColumn> values; // in the record's field order
    QString pageTitle;
    QString pageSubtitle;      // second bar (chapter 7 only)
    QStringList columnTitles;  // one per grid column; "|" stacks header lines
    QList<int> computedRows;   // row codes the save fills (painted, not editable)
    QList<int> computedColumns;    // columns the save fills in every row
    QList<int> readOnlyColumns;    // columns that never take an editor
    QList<int> wholeNumberColumns; // columns where "." cannot be typed
    QString logPart;           // " CAP.2A, randul ", followed by the edited grid row

    int headerLines() const;
    bool isComputedRow(int gridRow) const { return computedRows.contains(gridRow + 1); }
    bool isComputedColumn(int col) const { return computedColumns.contains(col); }
    bool isReadOnlyColumn(int col) const { return readOnlyColumns.contains(col); }
    bool isWholeNumberColumn(int col) const { return wholeNumberColumns.contains(col); }
    // The value column a grid column belongs to (the are cell belongs to its pair), or null.
    const ValueColumn* valueAt(int col) const;
    // Every field of the record in table order: row by row, the row's fields in column order.
    QStringList fieldNames() const;
};

// The 17 grids in register order (2a, 3, 4a, 4a1, 4b1, 4b2, 4c, 5a ... 10a, 10b).
const QList<ChapterGrid>& ChapterGrids();
const ChapterGrid& ChapterGridOf(Chapter id);
// By grid name, ignoring case ("cap4as" finds Cap4aS); null when unknown.
const ChapterGrid* FindChapterGrid(QStringView gridName);
const ChapterGrid* ChapterGridForPage(int page);
const ChapterGrid* ChapterGridForTable(QStringView table);   // ignoring case

// The code shown in column 1: "01" ... "99", then "100" ...
QString RowCode(int code);

// A record of a chapter table: field name (upper case, as stored) -> stored whole number.
// A field that is missing (or NULL in the table) counts as 0.
using ChapterRecord = QHash<QString, qint64>;

// An empty grid of the chapter: titles in column 0, codes in column 1, no values.
ChapterCells NewChapterCells(const ChapterGrid& grid);
// Fills every value cell from the record, as stored (nothing is recomputed).
void LoadChapter(const ChapterGrid& grid, const ChapterRecord& record, ChapterCells& cells);
ChapterCells LoadChapter(const ChapterGrid& grid, const ChapterRecord& record);
// The stored whole numbers of every field from the cell texts.
ChapterRecord ReadBackChapter(const ChapterGrid& grid, const ChapterCells& cells);

// The chapter part of the log line after an edit of grid row editRow: " CAP.3, randul 4".
QString ChapterLogPart(const ChapterGrid& grid, int editRow);

// The chapter's UPDATE, one line per statement line, every value a "?" placeholder:
// UPDATE "<tablePath>" / SET TOT1=?, LOC1=? ... / ,TOT2=? ... / WHERE IDID=? / AND ANUL=?.
// The values bind in the order of ChapterUpdateValues.
QStringList ChapterUpdateStatement(const ChapterGrid& grid, const QString& tablePath);
// The record's values in fieldNames() order, then the household and the year.
QList<qint64> ChapterUpdateValues(const ChapterGrid& grid, const ChapterRecord& record,
                                  qint64 idid, int year);

} // namespace chapters
