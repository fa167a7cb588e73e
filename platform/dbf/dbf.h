// dbf::Table and friends: dBase III/IV table files.
#pragma once
// dBase III/IV table files: create, read, append, update in place, deletion flag, pack,
// restructure. Text is Windows-1250 on disk and QString in memory.
//
// Records are addressed by their 0-based index in the file (record number - 1).
//
// Reading: Table::open(path, Table::Read) never blocks and never locks. Records are read in
// large blocks; value() decodes only the field asked for.
//
// Writing: every write holds an OS lock on the table file while it runs and the data folder's
// writers' lock (transaction.h) for the statement, or for the whole transaction when one is
// open in this process for the table's folder; then the write is journalled automatically.
// An append writes the record before it raises the header's record count.
//
// Values (QVariant):
//   C  QString, right-trimmed, leading blanks kept; blank field -> ""
//   N/F with 0 decimals -> qlonglong; with decimals -> double; blank -> NULL (QVariant())
//   D  QDate; blank -> NULL;  L  bool; blank or '?' -> NULL
// Writing accepts the same types (numbers also as int/double/numeric text, dates also as
// "YYYY-MM-DD" or "YYYYMMDD" text); a NULL or invalid QVariant writes blanks.
// A value that does not fit its field is an Error naming table and column.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace dbf {

class Error : public std::runtime_error {
public:
    enum Kind {
        Io,        // file missing, not readable or writable
        Damaged,   // not a readable table (the file is left as it is)
        Value,     // a value that does not fit its field
        Structure, // bad field list, unknown field, table exists
        Locked,    // the data folder's writers' lock could not be taken in time
        State,     // misuse: writing a table opened for reading, transaction already ended
    };
    Error(Kind kind, const QString& message, const QString& path = {}, const QString& column = {});
    Kind kind() const { return m_kind; }
    // Romanian text for the operator.
    QString message() const { return m_message; }
    QString path() const { return m_path; }
    QString column() const { return m_column; }
private:
    Kind m_kind;
    QString m_message, m_path, m_column;
};

struct Field {
    QString name;        // up to 10 characters
    char type = 'C';     // 'C', 'N', 'F', 'D', 'L'
    int width = 0;
    int decimals = 0;

    static Field character(const QString& name, int width) { return {name, 'C', width, 0}; }
    static Field decimal(const QString& name, int width, int decimals = 0) { return {name, 'N', width, decimals}; }
    static Field date(const QString& name) { return {name, 'D', 8, 0}; }
    static Field logical(const QString& name) { return {name, 'L', 1, 0}; }
    bool operator==(const Field& o) const = default;
};
using Fields = std::vector<Field>;

struct Header {
    quint8 version = 0x03;
    QDate lastUpdate;
    quint32 recordCount = 0;
    quint16 headerLength = 0;
    quint16 recordLength = 0;
    quint8 indexFlag = 0;       // byte 28: production index present
    quint8 languageDriver = 0;  // byte 29
};

// Language driver written into new tables: Windows-1250.
constexpr quint8 kLanguageDriver1250 = 0xC8;

// Finds the file that path names, ignoring the case of the file name: "CAP2A", "Cap2a.DBF"
// and "cap2a.dbf" in one folder find the same file. A name without extension also matches
// the name + ".dbf". Returns the existing file's path, or path itself when none exists.
QString resolveTableFile(const QString& path);
// The same, with *found telling whether it exists (one look instead of two).
QString resolveTableFile(const QString& path, bool* found);
// True when resolveTableFile finds an existing file.
bool tableFileExists(const QString& path);
// Has the system bring a table's file into memory in the background, so that a walk that comes
// next reads it from memory instead of waiting for a disk busy with writes. Nothing happens for
// a file that is missing.
void readAhead(const QString& path);

// Something that changes whenever the file is replaced, appended to, packed, restructured or
// written, by this process or another. Compare two stamps with ==.
struct ChangeStamp {
    quint64 device = 0, inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0, ctimeNs = 0;
    quint32 recordCount = 0;
    quint64 localWrites = 0;  // writes by this process
    bool operator==(const ChangeStamp& o) const = default;
};
ChangeStamp changeStamp(const QString& path);

// Creates an empty table. Fails (Structure) when a file of that name exists (ignoring case).
void create(const QString& path, const Fields& fields);
// Deletes a table file (kept until commit inside a transaction).
void drop(const QString& path);

// Drops the deleted records, keeping the order of the others.
void pack(const QString& path);

// New layout of a table: each column is a field and the name of the old field its values
// come from (empty: a new field, value in every record, blank when not given). A value whose
// field keeps its type and size keeps its bytes; others are converted to the new field, and
// one that does not fit fails the whole change and leaves the table as it was.
struct Column {
    Field field;
    QString source;
    QVariant value = {};
};
void restructure(const QString& path, const std::vector<Column>& layout);
class RecordEdit;
struct RestructureOptions;
// The same with options (below).
void restructure(const QString& path, const std::vector<Column>& layout, const RestructureOptions& options);

void addFields(const QString& path, const Fields& fields);
void dropFields(const QString& path, const QStringList& names);
// Changes one field's type or size (widening a CHAR column, for instance), values kept.
void changeField(const QString& path, const QString& name, const Field& newField);

// Replaces a table's records and fields at once, all or nothing like restructure: next fills
// one new record (values in field order, fewer leave the rest blank) and returns true, or
// returns false when there are no more. next may read the table itself: the old file stays
// until the new one is whole.
void replaceRecords(const QString& path, const Fields& fields,
                    const std::function<bool(std::vector<QVariant>&)>& next);

// Writes a copy of the table at from as the new table to (failing, as create, when it
// exists), in one pass: the header as it is with the new record count, then every record
// that edit keeps. edit receives each record's bytes (deletion flag first, fields at
// Table::fieldOffset) to change in place, and returns false to leave the record out. The new
// file appears only when whole. from is only read.
void copyTable(const QString& from, const QString& to, const std::function<bool(char* record)>& edit);

// Replaces the whole file at path with bytes as a table is replaced: a new file beside it (an
// engine temporary name, which backups leave out and a recovery removes), synced, then renamed
// over the old one, also while another process reads it (on Windows too). Throws Error.
void replaceFileWith(const QString& path, const QByteArray& bytes);

// A table's bytes past its records are the end marker, or what an append cut short leaves (at
// most one record). More than this is padding or debris: no write takes such a table (its
// transaction would journal them all), and the start cuts them (cutTail).
constexpr qint64 kTailMost = 1 << 20;

// Cuts a table's bytes past its records when there are more than kTailMost, leaving the records
// and the end marker. Bytes that are not all zeros are first copied, as they are, to a new file
// (synced) at the path aside() gives, asked for only then. Outside a transaction, under the data folder's writers' lock. Returns the
// bytes cut (0: nothing to cut) and whether they went aside. A table file that is a link is
// never written through. Throws Error.
struct TailCut {
    qint64 bytes = 0;
    bool keptAside = false;
};
TailCut cutTail(const QString& path, const std::function<QString()>& aside);

// Byte 28 of the header, through a short write.
void setIndexFlag(const QString& path, quint8 flag);

class Table {
public:
    enum Mode { Read, Write };
    // Opens path (resolved ignoring case). Throws Error: Io, or Damaged for a header shorter
    // than it says, a record count beyond the file's end, an unknown field type, ...
    static std::unique_ptr<Table> open(const QString& path, Mode mode = Read);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    QString path() const;
    QString tableName() const;  // file name without folder, as on disk
    Mode mode() const;
    const Fields& fields() const;
    int fieldIndex(const QString& name) const;  // ignoring case; -1 when absent
    Header header() const;
    quint32 recordCount() const;   // as of open or the last refresh()/write
    int recordLength() const;
    // Re-reads the record count (another process may have appended).
    void refresh();
    ChangeStamp stamp() const;     // of the file as it was opened
    // The stamp of the file at the path now: one stat of the path and, when it is still the
    // file this table has open, a read of its record count (no resolving, no opening).
    ChangeStamp stampNow() const;
    // The data folder's writers' lock key (absolute, canonical), as transaction.h takes it.
    QString folder() const;
    // Writes to this file by this process so far (ChangeStamp::localWrites), without a look at it.
    quint64 localWriteCount() const;

    // The raw bytes of a record (deletion flag first, then the fields as on disk). Valid
    // until the next call on this table.
    const char* rawRecord(quint32 index);
    bool isDeleted(quint32 index);
    QVariant value(quint32 index, int field);
    std::vector<QVariant> record(quint32 index);
    // Decodes one field's bytes (as rawRecord lays them out, at the field's offset).
    QVariant decode(int field, const char* recordBytes) const;
    int fieldOffset(int field) const;  // inside a raw record (1 for the first field)

    // Writes (Write mode only).
    // values in field order; fewer values than fields leave the rest blank. Returns the index.
    quint32 append(const std::vector<QVariant>& values);
    void update(quint32 index, const std::vector<std::pair<int, QVariant>>& changes);
    // Several records' changes under one hold of the locks: every value is encoded (and may
    // fail) before anything is written.
    using RecordChanges = std::pair<quint32, std::vector<std::pair<int, QVariant>>>;
    void update(const std::vector<RecordChanges>& records);
    // The same with the values encoded already (encode(): the field's width in bytes).
    using EncodedChanges = std::pair<quint32, std::vector<std::pair<int, QByteArray>>>;
    void updateEncoded(const std::vector<EncodedChanges>& records);
    // Records encoded already (recordLength() bytes each, deletion flag first), appended in
    // order under one hold of the locks, with one write. Returns the index of the first.
    quint32 appendRecords(const char* records, quint32 n);
    void setDeleted(quint32 index, bool deleted);
    // Several records under one hold of the locks.
    void setDeleted(const std::vector<quint32>& indexes, bool deleted);
    void setIndexFlag(quint8 flag);

    // Encodes one value into the field's bytes (width bytes), or throws Error Value.
    void encode(int field, const QVariant& value, char* out) const;

    struct Impl;
    Impl* impl() const { return d.get(); }  // for this library's own use
private:
    explicit Table(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d;
};

// One record of a restructure as it is made: the old record's values, and the new record's
// columns (in layout order) to change after the layout has filled them.
class RecordEdit {
public:
    quint32 index() const { return m_index; }   // of the old record
    int pass() const { return m_pass; }
    QVariant value(int oldField) const { return m_table->decode(oldField, m_old); }
    void set(int column, const QVariant& value);
private:
    friend void restructure(const QString&, const std::vector<Column>&, const RestructureOptions&);
    RecordEdit() = default;
    const Table* m_table = nullptr;
    const std::vector<Column>* m_layout = nullptr;
    const std::vector<int>* m_offsets = nullptr;
    const char* m_old = nullptr;
    char* m_new = nullptr;
    quint32 m_index = 0;
    int m_pass = 0;
};
struct RestructureOptions {
    bool dropDeleted = false;   // records marked deleted are left out, otherwise kept marked
    int passes = 1;             // the old records are walked this many times, one after the other
    std::function<void(RecordEdit&)> edit;
};

// Reads a whole table (tests, small tables): every record not deleted, in order.
std::vector<std::vector<QVariant>> readAll(const QString& path);

} // namespace dbf
