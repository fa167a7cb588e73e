#pragma once
// A register's dBase tables copied into a native SQLite file, for the benchmarks that compare
// an operation with the same work done by SQLite alone: the loading (not timed), the page
// cache eviction before a cold run, and the few statement helpers the comparisons share.
// Every failure throws std::runtime_error.
#include "platform/dbf/dbf.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace nativecopy {

// The native table of a table file: its name without the extension ("Cap4A"), its fields, and
// whether it holds a year column (ANUL).
struct Table {
    QString name;
    bool yearly = false;
    std::vector<dbf::Field> fields;
};

void check(int rc, sqlite3* db, const char* what);

// Opens (creating) a native file, with our collation RO and case mapping installed as our
// engine has them. Durable: synchronous=FULL with a rollback journal, as a program's saves
// would run; otherwise neither, for loading.
sqlite3* open(const QString& file, bool durable);
void close(sqlite3* db);

// A value bound as SQLite keeps it: text, dates as ISO text, whole and real numbers, NULL.
void bindValue(sqlite3_stmt* st, int at, const QVariant& v);

// The native table of a layout (TEXT for characters and dates, INTEGER or REAL for numbers)
// and its prepared INSERT of every column.
sqlite3_stmt* createNative(sqlite3* db, const Table& t);
// The indexes our start-up prepares, made once the rows are in: IDID with ANUL, ANUL, IDVOL
// (those of the columns the table has).
void indexNative(sqlite3* db, const Table& t);
void insertNative(sqlite3* db, sqlite3_stmt* st, const std::vector<QVariant>& record);

// Every record of a table file (deleted ones left out) into a new native table, indexed;
// each record also given to `each` when set. Runs inside whatever transaction is open.
Table loadTable(sqlite3* db, const QString& tableFile, const std::function<void(const std::vector<QVariant>&)>& each = {});

// The named tables of a data folder ("Cap1", "Identificare"; those missing are skipped) into a
// new native file, in one transaction; the tables made.
std::vector<Table> loadTables(const QString& folder, const QStringList& names, const QString& nativeFile);

// Every table file (.dbf) of folder that holds records and was written at or after `since`
// (any time when invalid), into a new native file; the tables made.
std::vector<Table> loadWrittenTables(const QString& folder, const QString& nativeFile, const QDateTime& since = {});

// "Cap1 3000, Cap2a 15000, ...": the rows of each table of a native file, for the log.
QString rowCounts(const QString& nativeFile, const std::vector<Table>& tables);

// The same tables, empty, with their indexes, into a new native file.
void createEmpty(const std::vector<Table>& tables, const QString& nativeFile);

// Drops a file, or every file under a folder, from the page cache, as after a reboot: written
// back first, then let go (a dirty page cannot be).
void evict(const QString& path);

// Runs one statement with bound values (text, numbers, dates); the rows changed.
int exec(sqlite3* db, const QString& sqlText, const QVariantList& params = {});

// Runs a SELECT with bound values and reads every column of every row; the row count. When
// rows is given, the rows are also kept there as text (a report's list of groups).
int stepAll(sqlite3* db, const QString& sqlText, const QVariantList& params = {},
            std::vector<QStringList>* rows = nullptr);

// The work timed `rounds` times, each on a fresh connection to file, the first after the file
// was evicted (cold), the others as they come (warm); first and best seconds.
struct Rounds {
    double first = -1, best = -1;
};
Rounds timedRounds(const QString& file, int rounds, const std::function<void(sqlite3*)>& work);

// Every row of each table of `staging` inserted into the empty table of the same name of
// `target` (createEmpty), each row bound as a program would bind it, in one durable
// transaction; both files evicted first. Seconds, and the rows through `rows`.
double timedInsert(const QString& staging, const QString& target, const std::vector<Table>& tables, qint64* rows);

} // namespace nativecopy
