/*
 * Implements a record cursor over one .dbf file: open it, walk the live records, change them, pack
 * the file. Edit() or Append() starts a change, SetField() collects values in memory, and Post()
 * writes them or Cancel() drops them. After a write the file is opened again and the cursor
 * settled on a live record. Impl holds the state shared by all of this; its rec counts from 0 and
 * includes deleted records. Errors from the dbf layer in opening, reading fields and writing are
 * passed on as SqlError.
 */
#include "platform/sql/sql.h"

#include "platform/dbf/transaction.h"
#include "platform/sql/engine.h"

#include <QFileInfo>

#include <optional>

namespace sql {

struct Table::Impl {
    enum State { Browse, Editing, Appending };
    std::unique_ptr<dbf::Table> table;
    // Filled only when Exclusive is set, and held from Open() until Close().
    std::optional<dbf::FolderLock> exclusiveLock;
    QString path;
    State state = Browse;
    quint32 rec = 0;         // current record index
    bool eof = true;
    // Field index and new value; SetField() keeps at most one entry per field.
    std::vector<std::pair<int, QVariant>> edits;

    void reopen()
    {
        // A file that cannot be written is still walked; a write then says why it failed.
        try {
            table = dbf::Table::open(path, dbf::Table::Write);
        } catch (const dbf::Error& e) {
            // Only an Io error leads to the read-only attempt; other kinds go straight to the
            // caller. If the second open throws as well, table keeps its previous value.
            if (e.kind() != dbf::Error::Io)
                throw;
            table = dbf::Table::open(path, dbf::Table::Read);
        }
    }

    // Moves rec forward to the first live record at or after it. With records 2 and 3 deleted out
    // of 5, rec 2 becomes 4. If none is left, rec equals the record count and eof is set, which is
    // also the result for an empty file.
    void settle()
    {
        const quint32 n = table->recordCount();
        while (rec < n && table->isDeleted(rec))
            ++rec;
        eof = rec >= n;
    }

    // After a write the file is read again and the cursor stays on the same record (or the
    // next live one when that record is gone).
    void reloadAtRecord()
    {
        const quint32 keep = rec;
        reopen();
        rec = keep;
        settle();
    }

    // Pending field values are dropped and the cursor browses again.
    void leaveEdit()
    {
        edits.clear();
        state = Browse;
    }

    // Not the opposite of eof: after Next() runs off the end, eof is true while rec still points
    // to the last live record, which can be read or edited.
    bool hasRecord() const { return table && rec < table->recordCount() && !table->isDeleted(rec); }

    void needOpen(const char* what) const
    {
        if (!table)
            throw SqlError(QStringLiteral("Tabela nu este deschisa (%1)").arg(QLatin1String(what)), path);
    }

    int field(const QString& name) const
    {
        const int i = table->fieldIndex(name);
        if (i < 0)
            throw SqlError(QStringLiteral("Coloana %1 nu exista in tabela %2").arg(name, path), path, name);
        return i;
    }
};

Table::Table() : d(std::make_unique<Impl>()) {}
Table::~Table() = default;

void Table::Open()
{
    // Closing first means that a failed Open() leaves the table closed, not on the earlier file.
    Close();
    if (!dbf::tableFileExists(TableName))
        throw SqlError(QStringLiteral("Tabela %1 nu exista").arg(TableName), TableName);
    d->path = dbf::resolveTableFile(TableName);
    try {
        // The lock is on the folder holding the file and is taken before the file is opened; the
        // handler below releases it if opening fails.
        if (Exclusive)
            d->exclusiveLock.emplace(QFileInfo(d->path).absolutePath());
        d->reopen();
    } catch (const dbf::Error& e) {
        d->exclusiveLock.reset();
        throw toSqlError(e, TableName);
    }
    d->rec = 0;
    d->settle();
}

// Values not yet posted are lost. May be called on a table that is already closed.
void Table::Close()
{
    d->table.reset();
    d->exclusiveLock.reset();
    d->leaveEdit();
    d->eof = true;
    d->rec = 0;
}

bool Table::Active() const { return bool(d->table); }

// Checks the deletion mark of each record, so the cost grows with the file. RecNo() counts deleted
// records too: with record 2 of 5 deleted this returns 4, while the last record has RecNo() 5.
int Table::RecordCount() const
{
    if (!d->table)
        return 0;
    int n = 0;
    const quint32 total = d->table->recordCount();
    for (quint32 i = 0; i < total; ++i)
        if (!d->table->isDeleted(i))
            ++n;
    return n;
}

// A closed table reports true, so a walk loop ends at once instead of throwing.
bool Table::Eof() const { return !d->table || d->eof; }

void Table::First()
{
    d->needOpen("First");
    d->rec = 0;
    d->settle();
}

void Table::Next()
{
    d->needOpen("Next");
    if (d->eof)
        return;
    // With three live records and rec at 2, the step gives 3, settle() sets eof, and rec goes back
    // to 2.
    const quint32 was = d->rec;
    ++d->rec;
    d->settle();
    if (d->eof)   // past the end the last record stays current, as in a table walk
        d->rec = was;
}

int Table::RecNo() const { return d->hasRecord() ? int(d->rec) + 1 : 0; }

QVariant Table::FieldByName(const QString& name) const
{
    d->needOpen("FieldByName");
    const int f = d->field(name);
    // A pending value wins over the stored one and is returned just as it was set, without the
    // conversions below.
    for (const auto& [i, v] : d->edits)
        if (i == f)
            return v;
    // The new record does not exist in the file yet, so a field not set so far reads as null.
    if (d->state == Impl::Appending)
        return QVariant();
    if (!d->hasRecord())
        throw SqlError(QStringLiteral("Nu exista o inregistrare curenta in tabela %1").arg(d->path), d->path, name);
    try {
        const QVariant v = d->table->value(d->rec, f);
        // Dates come back as ISO text (yyyy-MM-dd) and logicals as 1 or 0.
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(Qt::ISODate);
        if (v.typeId() == QMetaType::Bool)
            return QVariant(qlonglong(v.toBool() ? 1 : 0));
        return v;
    } catch (const dbf::Error& e) {
        throw toSqlError(e, d->path);
    }
}

void Table::SetField(const QString& name, const QVariant& value)
{
    d->needOpen("SetField");
    if (d->state == Impl::Browse)
        throw SqlError(QStringLiteral("Tabela %1 nu este in modificare").arg(d->path), d->path, name);
    const int f = d->field(name);
    // Checked now, so that the error names the column the caller set.
    QByteArray bytes(d->table->fields()[size_t(f)].width, ' ');
    try {
        d->table->encode(f, value, bytes.data());
    } catch (const dbf::Error& e) {
        throw SqlError(e.message(), d->path, d->table->fields()[size_t(f)].name);
    }
    for (auto& [i, v] : d->edits) {
        if (i == f) {
            v = value;
            return;
        }
    }
    d->edits.emplace_back(f, value);
}

void Table::Edit()
{
    d->needOpen("Edit");
    if (!d->hasRecord())
        throw SqlError(QStringLiteral("Nu exista o inregistrare curenta in tabela %1").arg(d->path), d->path);
    // Values pending from an earlier Edit() or Append() are discarded.
    d->edits.clear();
    d->state = Impl::Editing;
}

// Writes nothing and leaves rec alone, so Cancel() returns to the record that was current.
void Table::Append()
{
    d->needOpen("Append");
    d->edits.clear();
    d->state = Impl::Appending;
}

// Does nothing while browsing. leaveEdit() comes last, so when the write throws, the state and the
// pending values remain for another Post() or a Cancel().
void Table::Post()
{
    d->needOpen("Post");
    try {
        if (d->state == Impl::Editing) {
            if (!d->edits.empty())
                d->table->update(d->rec, d->edits);
        } else if (d->state == Impl::Appending) {
            // One value per field, in field order; those never set stay null.
            std::vector<QVariant> values(d->table->fields().size());
            for (const auto& [i, v] : d->edits)
                values[size_t(i)] = v;
            // rec takes the new record's index, so the reload below leaves the cursor on it.
            d->rec = d->table->append(values);
        } else {
            return;
        }
        d->reloadAtRecord();
    } catch (const dbf::Error& e) {
        throw toSqlError(e, d->path);
    }
    d->leaveEdit();
}

void Table::Cancel()
{
    d->leaveEdit();
}

// Only marks the record; Pack() is what removes it. The cursor moves to the next live record, or
// to eof if none follows, even when earlier ones remain. Pending values are dropped.
void Table::Delete()
{
    d->needOpen("Delete");
    if (!d->hasRecord())
        throw SqlError(QStringLiteral("Nu exista o inregistrare curenta in tabela %1").arg(d->path), d->path);
    try {
        d->table->setDeleted(d->rec, true);
        d->reloadAtRecord();
    } catch (const dbf::Error& e) {
        throw toSqlError(e, d->path);
    }
    d->leaveEdit();
}

void Table::Pack()
{
    d->needOpen("Pack");
    if (!Exclusive)
        throw SqlError(QStringLiteral("Tabela %1 trebuie deschisa exclusiv pentru compactare").arg(d->path), d->path);
    try {
        // The file is closed before dbf::pack() works on it by path. If a step here throws,
        // Active() stays false until the table is opened again.
        d->table.reset();
        // Packing is skipped when the index file shows no deleted records.
        if (!indexFileShowsNoDeleted(d->path))
            dbf::pack(d->path);
        d->reopen();
    } catch (const dbf::Error& e) {
        throw toSqlError(e, d->path);
    }
    // Packing can shift record numbers, so the cursor starts again from the first live record.
    d->rec = 0;
    d->settle();
}

} // namespace sql
