// WorkbookError, Workbook: an .xlsx workbook
#pragma once
// An .xlsx workbook: open, read and write cells of the active sheet, insert copies of rows and
// columns, delete rows, save under a new name. Rows and columns are numbered from 1.
//
// Parts of the file that this class does not change (pictures, printer settings, charts, sheets
// never touched, the shared strings) are written back exactly as they were read. A changed sheet
// is written again from its parsed form; its elements other than rows and merged cells stay as
// they were, with their cell references moved by insertions and deletions. What does not move:
// drawings anchored below an insertion, tables and charts (their references stay).
//
// Text written by this class goes into the cell itself (inline string); the shared strings part
// is never rewritten.
#include "platform/workbook/cellref.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

namespace wb {

// A workbook that cannot be read or written; message() is meant for the operator.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& message);
    QString message() const { return m_message; }
private:
    QString m_message;
};

class RowStream;
class SheetRows;

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Opens the file (closing the open one); sheet 1 becomes active. Throws WorkbookError.
    void open(const QString& fileName);
    void close();
    bool isOpen() const;
    QString fileName() const;

    int sheetCount() const;
    QString sheetName(int sheet) const;
    int sheetIndex(const QString& name) const;   // ignoring case; 0 when there is none
    int activeSheet() const;
    void setActiveSheet(int sheet);              // ignored when out of range

    // Of the active sheet: the last row and column holding a cell (0 when empty).
    int lastRow() const;
    int lastCol() const;

    // The cell's value: invalid for an empty cell, QString for text (and error codes), double
    // for numbers, QDate (QDateTime with a time of day) for numbers formatted as dates, bool.
    // A formula cell gives the value last calculated, invalid when none is stored.
    QVariant cell(int row, int col) const;
    // The value as text: numbers without trailing zeros, dates as dd.MM.yyyy.
    QString cellText(int row, int col) const;
    // The formula without '=', empty when the cell holds none.
    QString cellFormula(int row, int col) const;
    // Number format code of the cell ("General" when none).
    QString cellFormat(int row, int col) const;
    bool isDateCell(int row, int col) const;

    // Writes keep the cell's style; a written value replaces a formula.
    void setText(int row, int col, const QString& text);
    void setNumber(int row, int col, double value);
    // A date keeps a date format the cell already has; otherwise the cell's style is copied
    // with the format dd.mm.yyyy.
    void setDate(int row, int col, const QDate& date);
    void setEmpty(int row, int col);
    // Gives the cell its style with another number format code ("0", "0.0000").
    void setNumberFormat(int row, int col, const QString& code);
    // Dispatch by type: QString text, numbers, QDate, bool as 1/0, invalid or null as empty.
    void setValue(int row, int col, const QVariant& value);

    // Inserts `copies` copies of the rows firstRow..firstRow+rowCount-1 at row atRow: the rows
    // from atRow down move down, the copies take their place with the cells, styles, heights,
    // merged cells and formulas (relative references follow the copy) of the source rows.
    // References, merged ranges, defined names and conditional formats below move with them,
    // so a range spanning the insertion point grows. Nothing happens when copies < 1.
    void insertRowCopies(int firstRow, int rowCount, int atRow, int copies);
    // The same for columns: `copies` copies of the columns firstCol..firstCol+colCount-1
    // inserted at column atCol, with their widths.
    void insertColumnCopies(int firstCol, int colCount, int atCol, int copies);
    // Deletes count rows from firstRow; the rows below move up, references into them become
    // #REF!, ranges shrink.
    void deleteRows(int firstRow, int count);
    // The active sheet's manual page breaks across, replacing its own: a page ends after each
    // of the columns (1-based).
    void setColumnBreaks(const std::vector<int>& afterColumns);

    // Copies of the block of rows firstRow..firstRow+rowCount-1 of the active sheet, written
    // one after another through the returned RowStream (see there). Null when the block cannot
    // be streamed: its formulas refer to another sheet, to rows above it by relative rows, to
    // rows below it or to its own rows by absolute rows; it holds an array formula; it lies above
    // rows already streamed; a stream is open. The caller then copies the rows as cells.
    enum class Place {
        Replace,   // as insertRowCopies(first, n, first, k) and deleting the block after them
        Extend     // the block is the first copy: as insertRowCopies(first, n, first + n, k - 1)
    };
    std::unique_ptr<RowStream> streamRowCopies(int firstRow, int rowCount, Place place);

    // Of the active sheet.
    std::vector<CellRange> mergedRanges() const;
    double rowHeight(int row) const;   // 0 when the row has the default height

    // Writes the workbook to fileName. Without overwrite an existing file is an error and stays
    // untouched. Throws WorkbookError.
    void save(const QString& fileName, bool overwrite = false);

private:
    friend class RowStream;
    friend class SheetRows;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A list of tens of thousands of rows held as cells costs hundreds of bytes a cell until the
// save. A stream writes each copy of the block straight into the sheet's XML as it is filled
// and deflates it on the way, so that only the compressed text is held:
//
//   auto rows = book.streamRowCopies(8, 1, wb::Workbook::Place::Replace);
//   while (more) { rows->next(); rows->setText(rows->row(), 1, name); ... }
//   rows->finish();
//
// A copy takes the block's cells, styles, heights and merged cells, its formulas moved with it,
// as insertRowCopies gives them; the rows, ranges, names and formulas around move when the
// stream finishes. Until then the sheet's structure and its other cells stay untouched. The
// streamed rows are final: their cells read as empty, writing into them or moving rows above or
// among them is a WorkbookError; cells and rows below them stay free.
class RowStream {
public:
    ~RowStream();   // unfinished: finishes
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // Starts the next copy (the first one at the first call).
    void next();
    // The sheet row of the current copy's first row; its others follow.
    int row() const;
    int copies() const;
    // Writes as the workbook's own writes do, into rows of the current copy (others ignored).
    void setText(int row, int col, const QString& text);
    void setNumber(int row, int col, double value);
    // Ends the stream: the sheet takes the copies. Throws WorkbookError.
    void finish();

private:
    friend class Workbook;
    struct State;
    explicit RowStream(std::unique_ptr<State> state);
    std::unique_ptr<State> s;
};

// The first sheet of an .xlsx read forward, straight from its package: the sheet's part is
// inflated and parsed a row at a time, so that memory holds one row (and the shared strings),
// not the sheet. Values are those Workbook::cell gives; the package is checked as
// Workbook::open checks it, the sheet's text as a whole by the end of a pass.
//
//   wb::SheetRows rows(file);                       // throws WorkbookError
//   while (rows.next()) use(rows.row(), rows.cells());
class SheetRows {
public:
    explicit SheetRows(const QString& fileName);
    ~SheetRows();
    SheetRows(const SheetRows&) = delete;
    SheetRows& operator=(const SheetRows&) = delete;

    // False when the sheet's text cannot be read a row at a time (an encoding other than UTF-8):
    // next() then finds no row and the caller opens the Workbook instead.
    bool readable() const;
    // The sheet part's unpacked size in bytes.
    qint64 partSize() const;
    // The next row in the file's order that holds cells; false after the last. Throws
    // WorkbookError for a damaged or too large sheet.
    bool next();
    int row() const;
    // The row's cells in column order (a column given twice: both, as written); their
    // columns alone cost no reading of values.
    const std::vector<std::pair<int, QVariant>>& cells() const;
    const std::vector<int>& columns() const;
    // Back before the first row.
    void rewind();

private:
    struct State;
    std::unique_ptr<State> s;
};

// Days since 30.12.1899, the serial day numbers of workbooks.
double dateToSerial(const QDate& date);
QDate serialToDate(double serial);

} // namespace wb
