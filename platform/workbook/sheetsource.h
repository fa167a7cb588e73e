// SheetSource: the first sheet of a .xls, .xlsx or .csv file, read as text
#pragma once
// Read-only view of one sheet for the imports, whatever the file's kind:
//   .xls  legacy workbooks, through FreeXL (first sheet), up to 64 MB and 2,000,000 cells
//         declared by its sheets, counted before FreeXL makes room for them;
//   .xlsx its first sheet read forward through SheetRows, a few hundred rows ahead on a thread
//         of its own (their texts handed over in the file's order); a sheet whose rows or cells
//         stand out of order is read once more into its cells' texts sorted (up to 2,000,000
//         cells), one not in UTF-8 text through a Workbook (up to 8 MB of sheet text);
//   .csv  up to 48 MB and 4,000,000 fields, read in pieces; separator ";", "," or tab, the one
//         found most often in the first line (";" wins a tie, then tab); fields may be quoted
//         ("" inside is one quote); the encoding its byte order mark names (UTF-8, UTF-16,
//         UTF-32), else UTF-8 when the bytes are valid UTF-8, else Windows-1250 when no byte
//         pair reads as a UTF-8 letter; bytes that could be either (a UTF-8 letter next to a
//         stray byte) and NUL bytes without a mark are refused with a message, never guessed.
// Every cell reads as text the same way for the three kinds: a number as a spreadsheet shows
// it at 15 digits with no exponent and no trailing zeros ("5", "1.5"), a date "dd.MM.yyyy",
// an empty cell "". Rows and columns are numbered from 1. Rows are best read downwards: an
// .xlsx read forward starts again from its top for a row above the last two read.
//
//   wb::SheetSource s;
//   s.open(file);                                 // throws WorkbookError
//   for (int r = 2; r <= s.lastRow(); ++r) use(s.text(r, 4));
#include "platform/workbook/workbook.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace wb {

class RowsAhead;

class SheetSource {
public:
    SheetSource();
    ~SheetSource();
    SheetSource(const SheetSource&) = delete;
    SheetSource& operator=(const SheetSource&) = delete;

    // Opens the file by its extension (any letter case). A missing, damaged or unknown file
    // throws WorkbookError with a message for the operator; the source is then closed.
    void open(const QString& fileName);
    // Reads through a workbook the caller keeps open (its active sheet, as it is at each read).
    void attach(const Workbook& workbook);
    void close();
    bool isOpen() const { return m_open; }
    QString fileName() const { return m_fileName; }

    int lastRow() const;
    int lastCol() const;
    QString text(int row, int col) const;

    // True for the extensions open() reads.
    static bool canRead(const QString& fileName);

    // Starts opening the file on a thread of its own (its first pass over the rows, or the
    // whole .xls), for an open() of the same file to come: that open takes what was read when
    // the file has not changed since, and opens it itself otherwise (a failure included, so
    // that its message comes from the open). One file at a time: a later call replaces it,
    // an empty name only lets the last one go.
    static void openAhead(const QString& fileName);

private:
    bool m_open = false;
    QString m_fileName;
    const Workbook* m_workbook = nullptr;      // attached
    std::unique_ptr<Workbook> m_owned;         // .xlsx opened here
    std::vector<QStringList> m_rows;           // .xls, read whole at open
    // .xlsx read forward: the row last read (its cells' texts) and the one before it (the rows
    // between hold no cell), its used rows.
    std::unique_ptr<RowsAhead> m_xlsxRows;
    // .xlsx whose rows or cells stand out of order: its cells sorted by row and column, their
    // texts one after another in one string.
    struct SortedCell {
        int row = 0, col = 0;
        quint32 from = 0, size = 0;
    };
    std::vector<SortedCell> m_sorted;
    QString m_sortedText;
    bool m_sortedXlsx = false;
    mutable std::vector<std::pair<int, QString>> m_cells;
    mutable int m_rowBefore = 0, m_rowAt = 0;
    mutable bool m_rowsEnded = false;
    int m_lastRow = 0;
    // .csv: its fields one after another in one text (no separators, quotes undone), where
    // each ends, and the first field of each row: a few bytes a field instead of a string each.
    QString m_csvText;
    std::vector<quint32> m_csvEnds, m_csvRows;
    int m_lastCol = 0;

    QStringView csvField(size_t k) const;
    void openHere(const QString& fileName);
    void takeFrom(SheetSource& other);

    void openXlsx(const QString& fileName);
    void openXls(const QString& fileName);
    void openCsv(const QString& fileName);
};

// A cell's decimal text ("1.23", "-0.5", ".5", "7."; a comma stands for the point) as a whole
// number of 10^-Decimals units, later digits cut off: "1.23" with 4 decimals is 12300, never the
// 12299 of a binary fraction. False when the trimmed text is not such a number (empty included)
// or too large for any column.
bool scaledDecimal(const QString& text, int decimals, qint64& value);

// A number as the sheet source writes it: 15 significant digits, no exponent, no trailing
// zeros ("5", "1.5", "0.00001").
QString numberText(double value);
// A workbook cell's value as text by the rules above.
QString valueText(const QVariant& value);

// Splits CSV text (already decoded) into rows of fields with the given separator.
std::vector<QStringList> parseCsv(const QString& text, QChar separator);
// The same in place: text keeps the fields one after another (separators and quoting gone),
// ends[k] is where field k ends in it, rows[r] the index of row r's first field. Throws
// WorkbookError for a text of 2^32 characters or more.
void splitCsv(QString& text, QChar separator, std::vector<quint32>& ends, std::vector<quint32>& rows);
// The separator the first line of text uses.
QChar csvSeparator(const QString& text);

} // namespace wb
