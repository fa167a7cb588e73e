// SqlError, FieldInfo, Database: the program's database engine
#pragma once
// The program's database engine: one in-memory SQLite connection with the virtual-table
// module "dbf" over the dBase table files. A statement names a table by the full path of its
// file in double quotes, e.g.  SELECT * FROM "/data/Cap1.dbf" WHERE IDID=? AND ANUL=?
// Values always travel as bound parameters ('?'), never inside the SQL text.
//
// Value mapping (QVariant):
//   CHAR        -> QString, right-trimmed; a blank field is "" (never NULL)
//   DECIMAL(w,0)-> qlonglong;  DECIMAL(w,d>0) -> double;  blank -> NULL (QVariant())
//   DATE        -> QString "YYYY-MM-DD" as SQLite sees it; Query::asDate() gives a QDate;
//                  blank -> NULL. A QDate bound as a parameter is written as "YYYY-MM-DD".
//
// CREATE TABLE / ALTER TABLE / DROP TABLE on a quoted .dbf path are carried out on the file
// by platform/dbf, with the column types CHAR(w), DECIMAL(w,d), NUMERIC(w,d), DATE, INTEGER,
// FLOAT, BOOLEAN.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

// The hidden column of every table: a record's bytes after its deletion flag, as the file holds
// them. An INSERT that gives it copies those bytes, the fields also given (not NULL) written
// over them: a copy between tables of one layout without decoding every field.
inline constexpr const char kRecordColumn[] = "RECORD_BYTES";

// A failed statement. table and column name what was refused, when known.
// A table file's path as a statement names it: in double quotes, a double quote inside doubled.
// Every statement that names a table file builds the name with this.
QString quotedTable(const QString& path);

class SqlError : public std::runtime_error {
public:
    SqlError(const QString& message, const QString& table = {}, const QString& column = {});
    QString message() const { return m_message; }
    QString table() const { return m_table; }
    QString column() const { return m_column; }
private:
    QString m_message, m_table, m_column;
};

// Declared type of a result column (from the dBase field when the column is a table field).
struct FieldInfo {
    QString name;
    char type = 'C';    // 'C' text, 'N' number, 'F' float, 'D' date, 'L' logical, '?' computed
    int width = 0;
    int decimals = 0;
};

using Row = std::vector<QVariant>;

// The process-wide connection.
class Database {
public:
    static Database& instance();
    sqlite3* handle();

    // Runs one statement; returns the number of rows changed (0 for DDL).
    int exec(const QString& sqlText, const QVariantList& params = {});
    // First column of the first row, or NULL.
    QVariant scalar(const QString& sqlText, const QVariantList& params = {});
    // All rows of a SELECT, with the column descriptions.
    std::vector<Row> select(const QString& sqlText, const QVariantList& params = {},
                            std::vector<FieldInfo>* fields = nullptr);

    // Forget every cached table binding and index (tests; after files were replaced wholesale).
    void reset();
    // Lets go of every file the engine and the table layer keep open under the folder, before
    // it is deleted: Windows deletes no folder holding an open file.
    void closeFolder(const QString& folder);

    // Builds on other threads the equality indexes of these columns of these table files (where
    // they have them), so that the first statement on a large table need not read it whole. A
    // statement that needs one still being built waits for it; one built from another state of
    // the file than the statement sees is not used. A column already held or being built is
    // not built again, so a window may ask for the columns it will look up as it opens.
    void prepareIndexes(const QStringList& tablePaths, const QStringList& columns);
    void waitForPreparedIndexes();   // until every build has ended (tests, benchmarks)
    // Waits at most waitMs while an index of these columns of the table is being prepared (a
    // statement needing it would wait for it); true when none is. A window asks before a
    // statement that would otherwise wait, and runs it later.
    bool indexesBuilt(const QString& tablePath, const QStringList& columns, int waitMs = 0);
    // Statements on this table file take an ORDER BY of its plain columns from their equality
    // indexes (built when missing), sorting record numbers instead of whole rows: the first row
    // comes without SQLite's sorter reading every column of every row. For a large table read
    // in many orders and seldom written, whose indexes are prepared (above, after this call:
    // they then come with the order of their values, made on the other thread too).
    void orderByIndexes(const QString& tablePath);
    // The indexes so built are also kept in a file beside the table (with the columns it held
    // before), read by the next run instead of the table while the table is unchanged; only
    // the columns asked for are read from it. Such a file holds no data: backups leave it out.
    static bool isIndexFile(const QString& fileName);

private:
    Database();
    ~Database();
    // A cursor's statement: prepared on its own, its tables bound, its parameters set.
    sqlite3_stmt* openCursor(const QString& sqlText, const QVariantList& params, std::vector<FieldInfo>& fields);
    // Steps it; false after the last row. Throws SqlError.
    bool stepCursor(sqlite3_stmt* stmt, const QString& sqlText);
    static QVariant cursorValue(sqlite3_stmt* stmt, int index);

    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Query;
    friend class Cursor;
};

// A write statement (INSERT, UPDATE, DELETE on a table file) holds the data folder's writers'
// lock while it runs and changes its table whole or not at all: a value that does not fit
// its column fails the statement before anything is written. LIKE compares with case.

// Like the desktop engine's query object: SQL lines, parameters, an open result walked by a
// cursor. The result is read whole on Open(); a filter narrows the visible rows. With
// OnDemand set before Open(), rows are read only as far as a call needs them (a grid over a
// large result shows its first rows at once); RecordCount(), Last() and a filter read them all.
class Query {
public:
    Query();
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    QStringList SQL;       // the statement, one clause a line
    QVariantList Params;   // bound in order to the '?' of SQL
    bool OnDemand = false; // read the rows as they are asked for (see above)

    void Open();
    void Close();
    int ExecSQL();         // statements without a result; rows changed
    // Rows read so far, and whether the result has more (OnDemand); reads up to count rows.
    int FetchedCount() const;
    bool CanFetchMore() const;
    void FetchTo(int count);
    bool Active() const;

    int RecordCount() const;   // visible rows (after the filter)
    bool Eof() const;
    bool Bof() const;
    void First();
    void Next();
    void Prior();
    void Last();
    int RecNo() const;         // 1-based position among the visible rows, 0 when empty
    void SetRecNo(int recNo);

    int FieldCount() const;
    const FieldInfo& Field(int index) const;
    int FieldIndex(const QString& name) const;   // -1 when unknown (case-insensitive)
    bool HasField(const QString& name) const;

    // The current row's value; throws SqlError for an unknown field or when there is no row.
    QVariant FieldByName(const QString& name) const;
    QVariant Value(int index) const;
    // The value of a visible row (1-based, as RecNo) without moving the cursor; NULL outside.
    QVariant ValueAt(int recNo, int index) const;
    QString AsString(const QString& name) const;   // NULL -> ""
    qlonglong AsInteger(const QString& name) const; // NULL -> 0
    double AsFloat(const QString& name) const;      // NULL -> 0
    QDate AsDate(const QString& name) const;        // NULL -> invalid QDate
    bool IsNull(const QString& name) const;

    // Moves to the first visible row whose field equals value (text compared as given,
    // caseInsensitive when asked). Returns false and stays put when none matches.
    bool Locate(const QString& field, const QVariant& value, bool caseInsensitive = false);

    // A filter over the open rows; the cursor goes to the first visible row.
    void SetFilter(std::function<bool(const Query&)> accept);
    void ClearFilter();
    bool Filtered() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Values of a row kept in one block of bytes, for a walk that hands its rows to other threads:
// one allocation per row where values would take one each. Read on any thread, a value is the
// one the cursor gave (Cursor::Value).
class RowCopy {
public:
    int Count() const;
    QVariant Value(int index) const;   // NULL outside

private:
    friend class Cursor;
    QByteArray m_bytes;   // the values' ends (Count + 1 offsets), then per value its type and bytes
};

// A SELECT's rows read one at a time as the walk asks for them, for a report that walks its
// rows once from the first to the last: nothing is held but the current row (SQLite's sorter
// keeps what an ORDER BY needs). Open() stands on the first row; Eof() after the last. The
// statement stays open until Close() or the destructor; the tables it reads must not be
// written while it is open.
class Cursor {
public:
    Cursor();
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    QStringList SQL;       // a SELECT, one clause a line
    QVariantList Params;   // bound in order to the '?' of SQL

    void Open();
    void Close();
    bool Active() const;
    bool Eof() const;
    void Next();
    int RecNo() const;     // 1-based number of the current row, 0 before the first and at the end

    int FieldCount() const;
    const FieldInfo& Field(int index) const;
    int FieldIndex(const QString& name) const;   // -1 when unknown (case-insensitive)
    // The current row's value; throws SqlError when there is no row.
    QVariant Value(int index) const;
    QVariant FieldByName(const QString& name) const;
    // The current row's values of these columns, in this order.
    RowCopy Copy(const std::vector<int>& columns) const;
    // The current row's value as a number, without a QVariant, for walks that add up many
    // columns of many rows: a whole number in `integer` (NULL as 0), anything else in `real`.
    struct Number {
        bool whole = true;
        qint64 integer = 0;
        double real = 0;
    };
    Number NumberAt(int index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Query;   // reads the rows it holds straight from the statement
};

// The number and text columns of one table file read record by record in file order, deleted
// records skipped, straight from the file without a statement: for a report that adds up many
// columns of every record of large tables, or reads a table on another thread. The values are
// those a SELECT of the columns gives (Cursor::NumberAt, the text without its padding). The
// walk has its own read-only handle on the file and sees it as last committed; walks of
// different tables may run on different threads at once.
class TableWalk {
public:
    // The table as a statement names it (quotedTable), the columns by name. Throws SqlError
    // for a missing or damaged table and for a column it lacks or that is neither a number
    // nor a text.
    TableWalk(const QString& table, const QStringList& columns);
    ~TableWalk();
    TableWalk(const TableWalk&) = delete;
    TableWalk& operator=(const TableWalk&) = delete;

    bool Next();   // to the next record (the first at the first call); false after the last
    // The current record's value of columns[index].
    bool IsNull(int index) const;
    Cursor::Number NumberAt(int index) const;   // NULL as the whole number 0
    QString TextAt(int index) const;            // of a text column

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A table object over one file, walked in record order, with edit/append/post/delete.
// Deleted records are skipped. Values come as the SQL side gives them (dates "YYYY-MM-DD",
// logical fields 1/0). Exclusive holds the data folder's writers' lock while the table is open.
class Table {
public:
    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    QString TableName;      // full path of the .dbf file
    bool Exclusive = false; // open with an exclusive lock (pack, restructure)

    void Open();
    void Close();
    bool Active() const;
    int RecordCount() const;
    bool Eof() const;
    void First();
    void Next();
    int RecNo() const;      // physical record number (1-based)

    QVariant FieldByName(const QString& name) const;
    void SetField(const QString& name, const QVariant& value); // in Edit or Append state

    void Edit();
    void Append();
    void Post();
    void Cancel();
    void Delete();          // sets the deletion flag of the current record
    void Pack();            // drops deleted records (needs Exclusive)

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sql
