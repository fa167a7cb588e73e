// ColumnIndex, PendingWrite, TableFile: inside of the SQL engine
#pragma once
// Inside of the SQL engine: the state kept per table file and the dbf virtual-table module.
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QHash>
#include <QStringList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

class QThreadPool;
struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace sql {

// The keys of an index as its file holds them, read in as a few arrays (no allocation per
// key): a fresh start looks values up in them at once.
struct FlatKeys {
    std::vector<qint64> ints;        // integer keys
    QByteArray texts;                // text keys, one after the other
    std::vector<quint32> textEnds;   // where each text key ends in texts
    std::vector<quint32> ends;       // where each key's records end in records
    std::unique_ptr<quint32[]> records;   // each record once at most: no more than the table's
    size_t recordCount = 0;
    std::vector<quint32> buckets;    // open addressing on the keys: key number + 1, 0 free
    size_t size() const { return ends.size(); }
    std::span<const quint32> recordsOf(size_t key) const;
    QByteArrayView textOf(size_t key) const;
    void makeSlots(bool integer);
    std::span<const quint32> find(qint64 key) const;
    std::span<const quint32> find(QByteArrayView key) const;
};

// Equality index of one column: key -> record indexes in record order. Blank values (NULL,
// which equals nothing) are kept apart, for walking the table grouped by the column.
struct ColumnIndex {
    bool integer = false;
    std::unordered_map<qint64, std::vector<quint32>> ints;
    QHash<QByteArray, std::vector<quint32>> texts;   // UTF-8 of the value as SQLite sees it
    std::vector<quint32> blanks;                     // records whose value is NULL
    // Read from the index file, or built, and not changed since: the keys are there instead of
    // in ints or texts (no allocation per key) until thaw() moves them, before a change.
    std::shared_ptr<const FlatKeys> flat;
    void thaw();
    // A text column's maps into the arrays (a number column's are built there directly).
    void freezeTexts();
    // The records of each value, the values ascending (SQLite's order; byte order of the text).
    void ascending(const std::function<void(std::span<const quint32> records)>& visit) const;
    size_t distinct() const { return flat ? flat->size() : integer ? ints.size() : size_t(texts.size()); }
    std::span<const quint32> find(qint64 key) const;
    std::span<const quint32> find(const QByteArray& key) const;
    // Per record, the place of its value among the values ascending (NULL first, kNoRank for
    // a deleted record): made when an ORDER BY is taken from the index, dropped when it changes.
    static constexpr quint32 kNoRank = 0xffffffffu;
    std::vector<quint32> ranks;
    const std::vector<quint32>& rankOfRecords(quint32 recordCount);
};

// A change a statement makes, kept until the statement has run to its end or until a batch
// is full, encoded as the file holds it.
struct PendingWrite {
    enum Kind { Append, Update, Delete } kind = Update;
    quint32 index = 0;        // Update, Delete: the record; Append: the first record in appended
    quint32 count = 1;        // Append: consecutive records
    std::vector<std::pair<int, QByteArray>> changes;   // Update: changed fields only
};

// One table file as the engine knows it: an open reader, the stamp it was read at, the
// equality indexes, and the writes of the running statement.
class TableFile {
public:
    explicit TableFile(const QString& resolvedPath);

    QString path;                 // the existing file
    QString displayName;          // for messages: the path as a statement named it first
    std::unique_ptr<dbf::Table> reader;   // opened for writing when the file allows it
    bool writable = false;
    dbf::ChangeStamp stamp;
    dbf::Fields fields;
    std::vector<int> offsets;     // of each field in a raw record
    int generation = 0;           // grows when the layout changes
    bool ahead = false;           // built ahead on another thread: opened for reading only
    bool ordersByIndexes = false; // an ORDER BY of its columns comes from their indexes
    QString folderKey;            // the writers' lock key of its folder
    quint64 checkedRound = 0;     // the writers' lock hold under which the stamp was last checked
    std::map<int, ColumnIndex> indexes;
    // Records whose indexed values one written batch changes from which the table's indexes are
    // dropped rather than kept up (built again when a statement needs them).
    static constexpr size_t BulkIndexChanges = 4096;
    std::vector<PendingWrite> pending;
    QByteArray appended;          // the records of the pending appends, one after the other
    quint32 pendingAppends = 0;
    // Begun when a statement's writes go to the file before it ends (more than one batch):
    // the statement still changes all or nothing. Ended with the statement. Inside a caller's
    // transaction a mark in it stands for it (set as well before a statement writes several
    // records at its end): a failing statement undoes its own writes alone, and the rest of
    // the caller's transaction stays open.
    std::unique_ptr<dbf::Transaction> statementTx;
    std::unique_ptr<dbf::Savepoint> statementMark;

    // Opens the file anew when its stamp changed since it was read; returns true when the
    // field layout changed as well. Throws dbf::Error when the file is gone or damaged.
    // Under a hold of the writers' lock the file is looked at once: no other writer can
    // change it before the hold ends, and this process's writes are counted.
    bool refresh();
    void reload();

    quint32 recordCount() const { return reader ? reader->recordCount() : 0; }
    const char* raw(quint32 index) { return reader->rawRecord(index); }
    bool isDeleted(quint32 index) { return raw(index)[0] == '*'; }

    // Writes the value of one field of a raw record into an SQLite result.
    void resultField(sqlite3_context* ctx, const char* record, int field) const;
    // A number field of a raw record as SQL sees it: NULL when blank or unreadable, else a
    // whole number or a real.
    enum class NumberShape { Null, Whole, Real };
    NumberShape numberField(const char* record, int field, qint64* whole, double* real) const;
    // A text field of a raw record as SQL sees it: without the blanks that pad it.
    QString textField(const char* record, int field) const;
    // Index key of a field's value in a raw record; false for a blank value.
    bool keyOf(int field, const char* record, qint64* intKey, QByteArray* textKey) const;
    bool indexable(int field) const;
    // Its index keeps integer keys (a number field), else text keys.
    bool integerKeys(int field) const;
    // What the file holds on disk is what statements of this process see: no write of this
    // process is under way in the folder, nor pending in a statement.
    bool diskIsCurrent() const;
    ColumnIndex& index(int field);
    // Builds the indexes of these fields anew, in one pass over the records.
    void buildIndexes(const std::vector<int>& fields);
    // The records whose text field holds the text Key (UTF-8), read from the file in parts on
    // several threads, without the field's index: for a value asked for while that index is
    // built behind (a few tens of milliseconds where the whole index takes ten times more).
    // False when the bytes alone cannot tell (a key that is not plain ASCII, a field of
    // another type, writes of this process under way in the folder, the file changed
    // meanwhile).
    bool scanEqual(int field, const QByteArray& key, std::vector<quint32>* out);

    // Turns an SQLite value into the QVariant written to a field; throws SqlError.
    QVariant toFieldValue(int field, sqlite3_value* v) const;
    // Encodes an SQLite value into the field's bytes as the file holds them; throws SqlError.
    void encodeValue(int field, sqlite3_value* v, char* out) const;

    // Writes the pending changes to the file (all or nothing), then keeps the indexes.
    void flush();
    // A statement's pending changes grew past one batch: written now, inside the statement's
    // own transaction (or its mark in the caller's), bounding the memory.
    void flushBatchIfFull();
    // The statement ended: its transaction, if one was begun, is committed.
    void endStatement();
    // The statement failed: its pending changes are dropped, what went out before is rolled
    // back (by the statement's transaction, or by its mark in the caller's), and the file is
    // read again.
    void discardPending();

private:
    bool changesIndexes(const PendingWrite& w) const;
    void applyToIndexes(const std::vector<PendingWrite>& done, const std::vector<QByteArray>& before, quint32 firstAppend);
};

// The equality indexes of a table kept in a file beside it ("<table file>.index"), so that a
// later run reads them instead of the whole table. Trusted only while the table's size,
// modification time and header are those it was built from; anything else, or a damaged
// file, gives nothing and the indexes are built from the table.
// Only the columns whose names wanted accepts are read in (all without it); those passed
// over may be kept as they lie in the file, so that a build of further columns writes them
// again beside the new ones. loaded is handed each column as soon as its part of the file is
// read and checked, before the rest is read.
struct PassedIndexColumns {
    quint32 count = 0;
    QByteArray bytes;
};
QString indexFilePath(const QString& tablePath);
std::map<int, ColumnIndex> loadIndexFile(const TableFile& file,
                                         const std::function<bool(const QString& column)>& wanted = {},
                                         PassedIndexColumns* passed = nullptr,
                                         const std::function<void(int field, const ColumnIndex& index)>& loaded = {});
// The file's bytes for these indexes of the table as file read it, the reading having begun
// at readSinceNs (wall clock); empty when the table was written too shortly before to be
// trusted later, or while a transaction runs in its folder.
QByteArray indexFileBytes(const TableFile& file, const std::map<int, ColumnIndex>& indexes, qint64 readSinceNs,
                          const PassedIndexColumns& passed = {});
void writeIndexFile(const QString& tablePath, const QByteArray& bytes);
// The records the index file beside the table, trusted as above, gives for one key (the
// integer key of a number field, else the text key), read from the file's head and the one
// part that holds the key: for a value asked for before the column's index is in. False when
// the file cannot tell (missing, stale, damaged, without the column).
bool lookUpIndexFile(const TableFile& file, int field, qint64 intKey, const QByteArray& textKey, std::vector<quint32>* out);
// True when the index file beside the table, trusted as above, shows that no record of the
// table is deleted: a pack then leaves the table as it is without reading it.
bool indexFileShowsNoDeleted(const QString& tablePath);
qint64 wallClockNs();

// Equality indexes built ahead on other threads, as soon as the data folder is open, so that
// the first statement on a large table does not read it whole. A table file's first lookup on
// a column takes the index from here when it was built from the file exactly as it is now
// (same change stamp and fields), waits when its build is running, and builds it itself
// otherwise: no statement ever sees an index of another state of the file.
class PreparedIndexes {
public:
    static PreparedIndexes& instance();
    ~PreparedIndexes();
    // The columns' indexes of one table file, its path as resolved on disk and absolute (a start
    // asks for some thirty tables: each is looked up once, by the caller). With ranked, each
    // index comes with the ranks of its records (a table ordered by indexes).
    void start(const QString& tableFile, const QStringList& columns, bool ranked = false);
    std::optional<ColumnIndex> take(const TableFile& file, int field);
    // Whether the field's index is queued or being built (not ready to take).
    bool building(const TableFile& file, int field);
    // Waits at most waitMs while an index of these columns of the table is queued or being
    // built; true when none is.
    bool builtWithin(const QString& path, const QStringList& columns, int waitMs);
    // Tests: run by each build before it reads the table.
    void setGate(std::function<void()> gate);
    void clear();   // forgets every index, stops the builds not started
    // Whether an index of a table under the folder is queued or being built.
    bool buildingUnder(const QString& folder);
    void wait();    // until every build has ended (tests, benchmarks)

private:
    PreparedIndexes();
    void build(const QString& key, quint64 round, const QStringList& columns, bool ranked);
    struct Entry;
    std::unique_ptr<QThreadPool> m_pool;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QHash<QString, std::shared_ptr<Entry>> m_entries;   // by absolute path and column
    QStringList m_busy;   // tables a build is reading (its columns may be ready before it ends)
    quint64 m_round = 0;   // grows with clear(): builds of an earlier round are dropped
    std::function<void()> m_gate;
};

// Registers the module "dbf"; resolve maps a virtual table's name to its file.
using TableLookup = std::function<std::shared_ptr<TableFile>(const QString& vtabName)>;
void registerDbfModule(sqlite3* db, TableLookup* lookup);

// Where a failed write inside SQLite put its details (table and column) for the SqlError.
struct ErrorDetail {
    QString message, table, column;
    bool set = false;
    void clear() { *this = {}; }
};
ErrorDetail& lastErrorDetail();

SqlError toSqlError(const dbf::Error& e, const QString& table = {});

} // namespace sql
