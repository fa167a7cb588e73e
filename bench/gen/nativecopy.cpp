/*
 * Copies .dbf tables into SQLite files and times SQL work on them. Loading goes table by table: a
 * native table is created from the field list, the records not marked deleted are inserted, and
 * the indexes follow. The resulting Table descriptions (name, yearly flag, fields) then serve to
 * count rows, to create an empty twin file and to drive the timed insert from a staging file into
 * it. Building and counting run on connections without journal or syncs, while the timed functions
 * open durable ones, so that their figures include the cost of real commits. SQLite failures
 * surface as std::runtime_error.
 */
#include "bench/gen/nativecopy.h"

#include "platform/sql/romanian.h"

#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace nativecopy {

// SQLITE_ROW and SQLITE_DONE pass as success, so the result of sqlite3_step can be handed in
// directly. The message is the connection's latest error, so call this before anything else uses
// db.
void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The caller owns the connection and ends it with close(). Without durable there is neither
// rollback journal nor sync, which suits files that can be rebuilt from their source; a failure
// halfway can leave such a file unusable.
sqlite3* open(const QString& file, bool durable)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) {
        // sqlite3_open usually hands back a handle even when it fails, and that handle must still
        // be closed. The message belongs to it, hence the copy into a string before the close.
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.toStdString() + ": " + why);
    }
    const char* pragmas = durable ? "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;"
                                  : "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;";
    check(sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr), db, "pragmas");
    sql::registerRomanian(db);
    return db;
}

void close(sqlite3* db)
{
    // Unlike sqlite3_close, which refuses with SQLITE_BUSY, the v2 call accepts a connection with
    // unfinalized statements and releases it once the last of them is finalized.
    sqlite3_close_v2(db);
}

// Positions count from 1, as SQLite's do. Dates become ISO text such as 2015-03-01, which sorts
// chronologically as plain text; types not named here go in as 64-bit integers, so true is stored
// as 1.
void bindValue(sqlite3_stmt* st, int at, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, at);
    } else if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QDate) {
        const QByteArray t = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8()
                                                            : v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy; t is gone at the end of this block,
        // well before the statement is stepped.
        sqlite3_bind_text(st, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    } else if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(st, at, v.toDouble());
    } else {
        sqlite3_bind_int64(st, at, v.toLongLong());
    }
}

namespace {

bool hasField(const Table& t, const char* name)
{
    for (const dbf::Field& f : t.fields)
        if (f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString quotedName(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// Creates the table and returns its insert statement, which the caller must finalize. The insert
// names no columns, so values are bound in the order of t.fields: three fields give VALUES (?, ?,
// ?).
sqlite3_stmt* createNative(sqlite3* db, const Table& t)
{
    QString create = QStringLiteral("CREATE TABLE ") + quotedName(t.name) + QStringLiteral(" (");
    QString insert = QStringLiteral("INSERT INTO ") + quotedName(t.name) + QStringLiteral(" VALUES (");
    for (size_t c = 0; c < t.fields.size(); ++c) {
        const dbf::Field& f = t.fields[c];
        // Types C, D and M become TEXT. The rest depend on the decimals: a numeric field with 2
        // decimals becomes REAL, one with 0 becomes INTEGER.
        const bool text = f.type == 'C' || f.type == 'D' || f.type == 'M';
        create += (c ? QStringLiteral(", ") : QString()) + quotedName(f.name) + QLatin1Char(' ') +
                  (text ? QStringLiteral("TEXT") : f.decimals ? QStringLiteral("REAL") : QStringLiteral("INTEGER"));
        insert += c ? QStringLiteral(", ?") : QStringLiteral("?");
    }
    create += QLatin1Char(')');
    insert += QLatin1Char(')');
    check(sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr), db, "create");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &st, nullptr), db, "prepare");
    return st;
}

// A yearly table with both key fields gets three indexes: _K on (IDID, ANUL), _A on ANUL alone,
// since _K leads with IDID and cannot serve a search by year directly, and _V on IDVOL. A table
// with none of these fields gets none.
void indexNative(sqlite3* db, const Table& t)
{
    QStringList made;
    const bool id = hasField(t, "IDID");
    if (id)
        made << QStringLiteral("CREATE INDEX \"%1_K\" ON \"%1\" (IDID%2)").arg(t.name, t.yearly ? QStringLiteral(", ANUL") : QString());
    if (t.yearly)
        made << QStringLiteral("CREATE INDEX \"%1_A\" ON \"%1\" (ANUL)").arg(t.name);
    if (hasField(t, "IDVOL"))
        made << QStringLiteral("CREATE INDEX \"%1_V\" ON \"%1\" (IDVOL)").arg(t.name);
    for (const QString& s : made)
        check(sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, nullptr), db, "index");
}

// The reset comes first because the statement still stands where the previous record left it.
// Bindings survive a reset, so the record must hold a value for every column, or the previous
// row's value would be stored again.
void insertNative(sqlite3* db, sqlite3_stmt* st, const std::vector<QVariant>& record)
{
    sqlite3_reset(st);
    for (size_t c = 0; c < record.size(); ++c)
        bindValue(st, int(c) + 1, record[c]);
    check(sqlite3_step(st), db, "insert");
}

// Opens no transaction of its own; the caller should hold one, or SQLite commits every row
// separately. The callback, when given, sees each record after its insert. A table counts as
// yearly when it has an ANUL field.
Table loadTable(sqlite3* db, const QString& tableFile, const std::function<void(const std::vector<QVariant>&)>& each)
{
    auto file = dbf::Table::open(tableFile);
    Table t{QFileInfo(tableFile).completeBaseName(), file->fieldIndex(QStringLiteral("ANUL")) >= 0, file->fields()};
    sqlite3_stmt* st = createNative(db, t);
    for (quint32 i = 0; i < file->recordCount(); ++i) {
        if (file->isDeleted(i))
            continue;
        const std::vector<QVariant> record = file->record(i);
        insertNative(db, st, record);
        if (each)
            each(record);
    }
    sqlite3_finalize(st);
    // Indexing after the rows are in builds each index in one pass instead of updating it at every
    // insert.
    indexNative(db, t);
    return t;
}

namespace {

// Rebuilds nativeFile from nothing, with all tables in one transaction. The old file has to go
// first, since CREATE TABLE fails on a name that already exists.
std::vector<Table> loadFiles(const QStringList& files, const QString& nativeFile)
{
    QFile::remove(nativeFile);
    sqlite3* db = open(nativeFile, false);
    std::vector<Table> made;
    try {
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        for (const QString& f : files)
            made.push_back(loadTable(db, f));
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    } catch (...) {
        close(db);
        throw;
    }
    close(db);
    return made;
}

} // namespace

// Names without a table file are skipped, so the result may be shorter than names; match its
// entries by Table::name, not by position.
std::vector<Table> loadTables(const QString& folder, const QStringList& names, const QString& nativeFile)
{
    QStringList files;
    for (const QString& name : names) {
        const QString file = dbf::resolveTableFile(folder + QLatin1Char('/') + name + QStringLiteral(".dbf"));
        if (dbf::tableFileExists(file))
            files << file;
    }
    return loadFiles(files, nativeFile);
}

// An invalid since switches the time filter off, and a file modified exactly at since is kept.
// Tables with no records are left out, but one whose records are all marked deleted still passes
// and yields an empty native table.
std::vector<Table> loadWrittenTables(const QString& folder, const QString& nativeFile, const QDateTime& since)
{
    QStringList files;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        if (fi.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0)
            continue;
        if (since.isValid() && fi.lastModified() < since)
            continue;
        if (dbf::Table::open(fi.absoluteFilePath())->recordCount() == 0)
            continue;
        files << fi.absoluteFilePath();
    }
    return loadFiles(files, nativeFile);
}

// Gives one line such as "A 12, B 0", in the order of tables. A table absent from the file makes
// the select throw.
QString rowCounts(const QString& nativeFile, const std::vector<Table>& tables)
{
    sqlite3* db = open(nativeFile, false);
    QStringList out;
    try {
        for (const Table& t : tables) {
            std::vector<QStringList> n;
            stepAll(db, QStringLiteral("SELECT COUNT(*) FROM ") + quotedName(t.name), {}, &n);
            out << t.name + QLatin1Char(' ') + (n.empty() ? QString() : n.front().value(0));
        }
    } catch (...) {
        close(db);
        throw;
    }
    close(db);
    return out.join(QStringLiteral(", "));
}

// Here the indexes exist before any row does, so later inserts into this file also pay for keeping
// them up to date.
void createEmpty(const std::vector<Table>& tables, const QString& nativeFile)
{
    QFile::remove(nativeFile);
    sqlite3* db = open(nativeFile, false);
    try {
        for (const Table& t : tables) {
            sqlite3_finalize(createNative(db, t));
            indexNative(db, t);
        }
    } catch (...) {
        close(db);
        throw;
    }
    close(db);
}

// Takes a file or a whole folder tree; files that cannot be opened are passed over. On Linux the
// sync must precede the advice, because POSIX_FADV_DONTNEED does not drop pages still waiting to
// be written. Elsewhere the cache is left as it is.
void evict(const QString& path)
{
    QStringList files;
    if (QFileInfo(path).isDir()) {
        QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    } else {
        files << path;
    }
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
#ifdef Q_OS_LINUX
        ::fdatasync(f.handle());
        ::posix_fadvise(f.handle(), 0, 0, POSIX_FADV_DONTNEED);
#endif
    }
}

namespace {

// What the reads saw: kept, so that no read is left out as unused.
volatile qint64 g_seen = 0;

// The caller finalizes the statement. Parameters are positional, and those not supplied stay NULL.
sqlite3_stmt* prepared(sqlite3* db, const QString& sqlText, const QVariantList& params)
{
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sqlText.toUtf8().constData(), -1, &st, nullptr), db, "prepare");
    for (int i = 0; i < params.size(); ++i)
        bindValue(st, i + 1, params[i]);
    return st;
}

} // namespace

// With BENCH_NATIVE_TRACE set, each statement's time on standard error: where the time goes.
struct Trace {
    explicit Trace(const QString& text) : m_text(text) { m_timer.start(); }
    ~Trace()
    {
        // The variable is looked up once, when the first Trace ends; setting it later in the run
        // has no effect.
        static const bool on = qEnvironmentVariableIsSet("BENCH_NATIVE_TRACE");
        if (on)
            std::fprintf(stderr, "  native %8.3f ms  %s\n", m_timer.nsecsElapsed() / 1e6, qPrintable(m_text.left(90)));
    }
    QString m_text;
    QElapsedTimer m_timer;
};

// Returns the rows changed by the latest INSERT, UPDATE or DELETE on the connection, so after
// another kind of statement the number is left over from earlier work. Rows the statement yields
// are stepped through and dropped.
int exec(sqlite3* db, const QString& sqlText, const QVariantList& params)
{
    const Trace trace(sqlText);
    sqlite3_stmt* st = prepared(db, sqlText, params);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    // Finalizing before the check frees the statement even when the check throws; the error
    // message is still available afterwards.
    sqlite3_finalize(st);
    check(rc, db, "exec");
    return sqlite3_changes(db);
}

// Returns the number of rows. With rows null the values are read but not kept, which leaves string
// building out of a measurement.
int stepAll(sqlite3* db, const QString& sqlText, const QVariantList& params, std::vector<QStringList>* rows)
{
    const Trace trace(sqlText);
    sqlite3_stmt* st = prepared(db, sqlText, params);
    const int columns = sqlite3_column_count(st);
    int n = 0, rc;
    qint64 seen = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++n;
        QStringList kept;
        for (int c = 0; c < columns; ++c) {
            // Every value read out as the program's cursors read theirs.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: seen += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: seen += qint64(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: seen += sqlite3_column_text(st, c) ? sqlite3_column_bytes(st, c) : 0; break;
            default: break;
            }
            // The text is fetched only after the typed read above, because sqlite3_column_text may
            // convert the value in place and the column type is undefined after that.
            if (rows)
                kept << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        }
        if (rows)
            rows->push_back(kept);
    }
    sqlite3_finalize(st);
    check(rc, db, "select");
    g_seen = g_seen + seen;
    return n;
}

// Each round covers opening, the work and closing. Rounds of 0.9, 0.2 and 0.3 s give first 0.9 and
// best 0.2; the first round also competes for best.
Rounds timedRounds(const QString& file, int rounds, const std::function<void(sqlite3*)>& work)
{
    Rounds r;
    for (int i = 0; i < rounds; ++i) {
        // Only the first round starts with the file evicted, and outside the timer; later ones
        // find what earlier rounds left in the cache.
        if (i == 0)
            evict(file);
        QElapsedTimer t;
        t.start();
        sqlite3* db = open(file, true);
        try {
            work(db);
        } catch (...) {
            close(db);
            throw;
        }
        close(db);
        const double seconds = t.nsecsElapsed() / 1e9;
        if (i == 0)
            r.first = seconds;
        if (r.best < 0 || seconds < r.best)
            r.best = seconds;
    }
    return r;
}

// Both files need every listed table, with the same column order. The clock runs from open to
// close, so the synced commit is counted. rows receives the total over all tables, and only on
// success.
double timedInsert(const QString& staging, const QString& target, const std::vector<Table>& tables, qint64* rows)
{
    evict(staging);
    evict(target);
    QElapsedTimer t;
    t.start();
    sqlite3* db = open(target, true);
    qint64 n = 0;
    try {
        exec(db, QStringLiteral("ATTACH DATABASE ? AS staging"), {staging});
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        for (const Table& table : tables) {
            sqlite3_stmt* from = prepared(db, QStringLiteral("SELECT * FROM staging.") + quotedName(table.name), {});
            QString insert = QStringLiteral("INSERT INTO main.") + quotedName(table.name) + QStringLiteral(" VALUES (");
            for (size_t c = 0; c < table.fields.size(); ++c)
                insert += c ? QStringLiteral(", ?") : QStringLiteral("?");
            sqlite3_stmt* to = prepared(db, insert + QLatin1Char(')'), {});
            const int columns = sqlite3_column_count(from);
            int rc;
            while ((rc = sqlite3_step(from)) == SQLITE_ROW) {
                sqlite3_reset(to);
                // Values pass straight from one statement to the other with their SQLite type,
                // without a detour through QVariant.
                for (int c = 0; c < columns; ++c)
                    sqlite3_bind_value(to, c + 1, sqlite3_column_value(from, c));
                check(sqlite3_step(to), db, "insert");
                ++n;
            }
            sqlite3_finalize(from);
            sqlite3_finalize(to);
            // The loop also ends on a read error; this check keeps a partly read table from being
            // committed as complete.
            check(rc, db, "read");
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    } catch (...) {
        close(db);
        throw;
    }
    close(db);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (rows)
        *rows = n;
    return seconds;
}

} // namespace nativecopy
