/*
 * Runs statements through Database and gives access to their rows in two ways: a Cursor steps one
 * statement and holds just its current row, while a Query keeps rows and can move both ways over
 * them. A Query takes the whole result at Open(), or, with OnDemand, owns a Cursor and packs its
 * rows into buffers as calls need them. Moves and filters work on a list of row indices, so the
 * stored rows stay as they were read. RowCopy takes a Cursor's current row out as one block of
 * offsets and bytes that no longer depends on the statement.
 */
#include "platform/sql/sql.h"
#include "platform/sql/values.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace sql {

// Owns the prepared statement. stmt is null before Open(), after the last row, after a failed step
// and after Close(), while fields and active outlive the statement until Close().
struct Cursor::Impl {
    sqlite3_stmt* stmt = nullptr;
    QString text;
    std::vector<FieldInfo> fields;
    int recNo = 0;
    bool eof = true;
    bool active = false;

    // May be called repeatedly: sqlite3_finalize does nothing with a null pointer, and stmt is
    // nulled so that it is not finalized twice.
    void finish()
    {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
};

namespace {

// Rows read on demand, as the statement gave them, packed into large buffers: reading a row and
// letting the rows go cost no allocation per value (a grid may read a few hundred thousand rows,
// and a freed value each would leave the allocator millions of small blocks to sort out).
// A cell is a type byte, then 8 bytes of a number or a 4-byte length and the bytes of a text.
class PackedRows {
public:
    size_t size() const { return m_at.size(); }
    void clear()
    {
        m_chunks.clear();
        m_at.clear();
    }

    // Works in two passes: the first sizes the row and collects its value pointers, the second
    // copies the cells. The statement must stand on a row and must not be stepped in between,
    // since a step invalidates the pointers. An integer, the text "abc" and a NULL take 9 + 8 + 1
    // = 18 bytes.
    void append(sqlite3_stmt* stmt, int columns)
    {
        m_values.resize(size_t(columns));
        size_t bytes = 0;
        for (int i = 0; i < columns; ++i) {
            sqlite3_value* v = sqlite3_column_value(stmt, i);
            m_values[size_t(i)] = v;
            const int type = sqlite3_value_type(v);
            if (type == SQLITE_TEXT)
                sqlite3_value_text(v);   // its length as UTF-8 (asked for after the text)
            bytes += 1 + payload(type, quint32(sqlite3_value_bytes(v)));
        }
        // A row lies whole in one chunk, so one offset is enough to find it. The reserve covers at
        // least this row, so the writes below do not reallocate the chunk; a row larger than
        // kChunk gets a chunk of its own size.
        if (m_chunks.empty() || m_chunks.back().capacity() - m_chunks.back().size() < bytes) {
            m_chunks.emplace_back();
            m_chunks.back().reserve(std::max(kChunk, bytes));
        }
        std::vector<char>& chunk = m_chunks.back();
        // Taken before the first cell is written, so the offset is that of the row's first type
        // byte. Positions are kept as chunk number and offset because m_chunks may move its
        // elements as it grows.
        m_at.push_back({quint32(m_chunks.size() - 1), quint32(chunk.size())});
        for (sqlite3_value* v : m_values) {
            const int type = sqlite3_value_type(v);
            chunk.push_back(char(type));
            if (type == SQLITE_INTEGER) {
                const qint64 n = sqlite3_value_int64(v);
                put(chunk, &n, 8);
            } else if (type == SQLITE_FLOAT) {
                const double n = sqlite3_value_double(v);
                put(chunk, &n, 8);
            } else if (type != SQLITE_NULL) {
                // Text first asked for as text: its bytes as UTF-8.
                const char* data = type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(v))
                                                       : static_cast<const char*>(sqlite3_value_blob(v));
                const quint32 n = quint32(sqlite3_value_bytes(v));
                put(chunk, &n, 4);
                put(chunk, data, n);
            }
        }
    }

    // The value as Database::select gives it.
    QVariant value(size_t row, int column) const
    {
        // Only the row's start is recorded, so the cells before the wanted one are stepped over
        // one by one; a column further right costs more to read.
        const auto [chunk, offset] = m_at[row];
        const char* p = m_chunks[chunk].data() + offset;
        // The loop has no end test: column must be a valid index of the row, which the callers
        // check before they ask. A larger one would run on into the bytes that follow.
        for (int i = 0;; ++i) {
            const int type = *p++;
            // Stays 0 for numbers and NULL, whose size follows from the type alone. Cells are not
            // aligned, so lengths and numbers are copied out with memcpy instead of being read
            // through a cast pointer.
            quint32 n = 0;
            if (type == SQLITE_TEXT || type == SQLITE_BLOB)
                std::memcpy(&n, p, 4);
            if (i == column) {
                switch (type) {
                case SQLITE_INTEGER: {
                    qint64 v;
                    std::memcpy(&v, p, 8);
                    return QVariant(qlonglong(v));
                }
                case SQLITE_FLOAT: {
                    double v;
                    std::memcpy(&v, p, 8);
                    return QVariant(v);
                }
                case SQLITE_TEXT: return QVariant(QString::fromUtf8(p + 4, qsizetype(n)));
                case SQLITE_BLOB: return QVariant(QByteArray(p + 4, qsizetype(n)));
                default: return QVariant();
                }
            }
            // p is already past the type byte here, so the step is 8 for a number, 4 + 3 = 7 for
            // the text "abc" and 0 for a NULL.
            p += payload(type, n);
        }
    }

private:
    static constexpr size_t kChunk = 1 << 20;
    // The bytes after a cell's type byte.
    static size_t payload(int type, quint32 length)
    {
        // Sizes the row in append() and steps over cells in value(), so it must match what
        // append() writes for each type. The 4 is the length that stands before a text or blob.
        return type == SQLITE_NULL ? 0 : type == SQLITE_INTEGER || type == SQLITE_FLOAT ? 8 : 4 + size_t(length);
    }
    static void put(std::vector<char>& chunk, const void* data, size_t n)
    {
        const char* c = static_cast<const char*>(data);
        chunk.insert(chunk.end(), c, c + n);
    }
    std::vector<std::vector<char>> m_chunks;
    std::vector<std::pair<quint32, quint32>> m_at;   // chunk and offset of each row
    // Scratch space for append(), a member so that its memory is reused from row to row. The
    // pointers mean nothing once append() has returned.
    std::vector<sqlite3_value*> m_values;
};

} // namespace

// Rows live in either rows or packed, chosen by onDemand at Open(). While source is set no filter
// has been applied, so visible then holds 0, 1, 2 and so on, one entry for each packed row.
struct Query::Impl {
    std::vector<FieldInfo> fields;
    std::vector<Row> rows;              // read whole
    PackedRows packed;                  // read on demand
    std::vector<int> visible;           // indices into the rows, in order
    // Stays on a row even when eof or bof is set; the two flags record that a move ran past an
    // end, not where the cursor stands.
    int pos = 0;                        // index into visible
    bool active = false;
    bool eof = true;
    bool bof = true;
    bool filtered = false;
    int evaluating = -1;                // the row a filter is looking at
    std::unique_ptr<Cursor> source;     // the rows not read yet (OnDemand)
    bool onDemand = false;

    size_t rowCount() const { return onDemand ? packed.size() : rows.size(); }
    // The value of a row (an index into the rows, not into the visible ones).
    QVariant cell(size_t row, int column) const
    {
        return onDemand ? packed.value(row, column) : rows[row][size_t(column)];
    }

    // Reads rows until n are held or the result ends.
    void fetchTo(size_t n)
    {
        // The source already stands on its next unread row, so each row is packed first and
        // stepped over afterwards; the other order would lose the first row.
        while (source && packed.size() < n && !source->Eof()) {
            packed.append(source->d->stmt, int(fields.size()));
            visible.push_back(int(packed.size() - 1));
            source->Next();
        }
        // Dropping the cursor here ends the statement as soon as the result is used up, and a null
        // source is what CanFetchMore() reports as nothing left.
        if (source && source->Eof())
            source.reset();
    }
    // The largest size_t is a count no result reaches, so only the end of the rows stops the loop.
    void fetchAll() { fetchTo(size_t(-1)); }

    // The row the cursor stands on (or a filter looks at), -1 when none.
    int current() const
    {
        // Comes first so that a filter function reads the row being tested through the ordinary
        // Value() and FieldByName(), although that row is not in visible yet.
        if (evaluating >= 0)
            return evaluating;
        if (visible.empty())
            return -1;
        return visible[size_t(pos)];
    }

    // bof is set even when there are rows, while eof is set only when there are none. At least one
    // row must have been fetched before, or a result with rows would look empty.
    void toFirst()
    {
        pos = 0;
        bof = true;
        eof = visible.empty();
    }
};

Query::Query() : d(std::make_unique<Impl>()) {}
Query::~Query() = default;

void Query::Open()
{
    Close();
    // Remembered for this opening: changing OnDemand later has no effect on where the rows are
    // looked up until the next Open().
    d->onDemand = OnDemand;
    if (OnDemand) {
        d->source = std::make_unique<Cursor>();
        d->source->SQL = SQL;
        d->source->Params = Params;
        d->source->Open();
        // Copied because the source is released once its last row is read, while the column
        // descriptions are needed until Close().
        for (int i = 0; i < d->source->FieldCount(); ++i)
            d->fields.push_back(d->source->Field(i));
        d->active = true;
        // One row is enough for toFirst() to tell an empty result from one with rows.
        d->fetchTo(1);
        d->toFirst();
        return;
    }
    d->rows = Database::instance().select(SQL.join(u'\n'), Params, &d->fields);
    // Without a filter each row is visible at its own index.
    d->visible.resize(d->rows.size());
    for (size_t i = 0; i < d->rows.size(); ++i)
        d->visible[i] = int(i);
    d->active = true;
    d->toFirst();
}

void Query::Close()
{
    d->source.reset();
    d->fields.clear();
    d->rows.clear();
    d->packed.clear();
    d->visible.clear();
    d->active = false;
    d->filtered = false;
    // With visible already emptied this leaves pos at 0 and both eof and bof true.
    d->toFirst();
}

int Query::ExecSQL()
{
    return Database::instance().exec(SQL.join(u'\n'), Params);
}

bool Query::Active() const { return d->active; }

int Query::RecordCount() const
{
    // With OnDemand this reads the whole rest of the result, so asking for the count costs as much
    // as walking to the end.
    d->fetchAll();
    return int(d->visible.size());
}

int Query::FetchedCount() const { return int(d->visible.size()); }
bool Query::CanFetchMore() const { return d->source != nullptr; }
// A negative count is raised to 0, since converted to size_t it would become huge and read
// everything.
void Query::FetchTo(int count) { d->fetchTo(size_t(qMax(0, count))); }
bool Query::Eof() const { return d->eof; }
bool Query::Bof() const { return d->bof; }
void Query::First() { d->toFirst(); }

void Query::Next()
{
    // The next row has index pos + 1, so pos + 2 rows must be held: from the first row, pos 0, two
    // rows. Once a filter is set the source is gone and this does nothing.
    d->fetchTo(size_t(d->pos) + 2);
    if (d->pos + 1 < int(d->visible.size())) {
        ++d->pos;
        d->bof = false;
        d->eof = false;
    } else {
        // pos is left on the last row, so values can still be read after Eof() turns true, and
        // Prior() then goes to the row before the last.
        d->eof = true;
    }
}

void Query::Prior()
{
    if (d->pos > 0) {
        --d->pos;
        d->bof = false;
        d->eof = false;
    } else {
        d->bof = true;
    }
}

void Query::Last()
{
    d->fetchAll();
    // An empty result keeps pos at 0 instead of -1. eof is set although the cursor stands on a
    // row, so a loop that runs until Eof() does nothing after Last().
    d->pos = qMax(0, int(d->visible.size()) - 1);
    d->eof = true;
    d->bof = d->visible.empty();
}

int Query::RecNo() const { return d->visible.empty() ? 0 : d->pos + 1; }

void Query::SetRecNo(int recNo)
{
    d->fetchTo(size_t(qMax(1, recNo)));
    if (d->visible.empty())
        return;
    // Out of range numbers go to the nearest row: among 5 rows, 9 gives index 4 and 0 gives index
    // 0. The empty case has returned above because there would be no valid upper bound.
    d->pos = qBound(0, recNo - 1, int(d->visible.size()) - 1);
    d->bof = false;
    d->eof = false;
}

int Query::FieldCount() const { return int(d->fields.size()); }

namespace {

// A result's column by position (throws when there is none) and by name (-1 when none).
const FieldInfo& fieldAt(const std::vector<FieldInfo>& fields, int index)
{
    if (index < 0 || index >= int(fields.size()))
        throw SqlError(QStringLiteral("Camp inexistent: %1").arg(index));
    return fields[size_t(index)];
}

int fieldNamed(const std::vector<FieldInfo>& fields, const QString& name)
{
    // When several columns share a name, the first one is found.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace

const FieldInfo& Query::Field(int index) const { return fieldAt(d->fields, index); }
int Query::FieldIndex(const QString& name) const { return fieldNamed(d->fields, name); }

bool Query::HasField(const QString& name) const { return FieldIndex(name) >= 0; }

QVariant Query::Value(int index) const
{
    // Inside a filter function this is the row under test, otherwise the row at pos.
    const int row = d->current();
    if (row < 0)
        throw SqlError(QStringLiteral("Nu exista o inregistrare curenta"));
    if (index < 0 || index >= int(d->fields.size()))
        throw SqlError(QStringLiteral("Camp inexistent: %1").arg(index));
    return d->cell(size_t(row), index);
}

QVariant Query::ValueAt(int recNo, int index) const
{
    d->fetchTo(size_t(qMax(1, recNo)));
    // Unlike Value(), a row or column out of range gives a null QVariant instead of an exception.
    // Rows up to recNo are fetched first, so a row not read yet does not count as outside.
    if (recNo < 1 || recNo > int(d->visible.size()) || index < 0 || index >= int(d->fields.size()))
        return {};
    return d->cell(size_t(d->visible[size_t(recNo - 1)]), index);
}

QVariant Query::FieldByName(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw SqlError(QStringLiteral("Camp inexistent: %1").arg(name), {}, name);
    return Value(i);
}

QString textValue(const QVariant& v)
{
    if (v.isNull())
        return {};
    // Fifteen significant digits hide the binary remainder of a double: 0.1 + 0.2 becomes "0.3",
    // not "0.30000000000000004".
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

qlonglong integerValue(const QVariant& v)
{
    if (v.isNull())
        return 0;
    // A fraction is rounded to the nearest whole number, so 2.6 gives 3.
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    return v.toLongLong();
}

double floatValue(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

QDate dateValue(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    // Only the first ten characters, the length of YYYY-MM-DD, are parsed, so anything after the
    // date is ignored. Text that is not such a date gives an invalid QDate.
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

QString Query::AsString(const QString& name) const { return textValue(FieldByName(name)); }
qlonglong Query::AsInteger(const QString& name) const { return integerValue(FieldByName(name)); }
double Query::AsFloat(const QString& name) const { return floatValue(FieldByName(name)); }
QDate Query::AsDate(const QString& name) const { return dateValue(FieldByName(name)); }
bool Query::IsNull(const QString& name) const { return FieldByName(name).isNull(); }

namespace {

bool sameValue(const QVariant& cell, const QVariant& wanted, bool caseInsensitive)
{
    // NULL matches only NULL: neither an empty text nor 0 counts as equal to it.
    if (cell.isNull() || wanted.isNull())
        return cell.isNull() && wanted.isNull();
    const bool cellText = cell.typeId() == QMetaType::QString;
    // A QDate counts as text because date cells hold "YYYY-MM-DD"; it is put in that form before
    // the comparison.
    const bool wantedText = wanted.typeId() == QMetaType::QString || wanted.typeId() == QMetaType::QDate;
    if (cellText || wantedText) {
        const QString w = wanted.typeId() == QMetaType::QDate ? wanted.toDate().toString(Qt::ISODate)
                                                               : wanted.toString();
        // A text looked up in a number column is compared as a number, so "12" and "12.0" both
        // find 12, and a text that is no number finds nothing. The other way round the comparison
        // is by text: 7 does not find "007".
        if (!cellText) {
            bool ok = false;
            const double n = w.toDouble(&ok);
            return ok && n == cell.toDouble();
        }
        return cell.toString().compare(w, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    }
    return cell.toDouble() == wanted.toDouble();
}

} // namespace

bool Query::Locate(const QString& field, const QVariant& value, bool caseInsensitive)
{
    const int col = FieldIndex(field);
    if (col < 0)
        throw SqlError(QStringLiteral("Camp inexistent: %1").arg(field), {}, field);
    // The whole result is read before the search starts, even when an early row matches.
    d->fetchAll();
    for (size_t i = 0; i < d->visible.size(); ++i) {
        if (sameValue(d->cell(size_t(d->visible[i]), col), value, caseInsensitive)) {
            d->pos = int(i);
            d->bof = false;
            d->eof = false;
            return true;
        }
    }
    return false;
}

void Query::SetFilter(std::function<bool(const Query&)> accept)
{
    // Each row is tested, not just the visible ones, so a new filter replaces the old one instead
    // of narrowing it further. All rows must be held first, because fetchTo() would add later ones
    // to visible untested.
    d->fetchAll();
    d->visible.clear();
    for (size_t i = 0; i < d->rowCount(); ++i) {
        d->evaluating = int(i);
        bool keep = false;
        try {
            // An empty function keeps every row, which has the same effect as ClearFilter().
            keep = !accept || accept(*this);
        } catch (...) {
            // Must be reset before the exception leaves, or later reads would stay tied to this
            // row instead of following pos.
            d->evaluating = -1;
            throw;
        }
        d->evaluating = -1;
        if (keep)
            d->visible.push_back(int(i));
    }
    d->filtered = bool(accept);
    d->toFirst();
}

void Query::ClearFilter()
{
    d->fetchAll();
    d->visible.resize(d->rowCount());
    for (size_t i = 0; i < d->rowCount(); ++i)
        d->visible[i] = int(i);
    d->filtered = false;
    d->toFirst();
}

bool Query::Filtered() const { return d->filtered; }


Cursor::Cursor() : d(std::make_unique<Impl>()) {}
Cursor::~Cursor() { Close(); }

void Cursor::Open()
{
    Close();
    // The joined text is kept because each step passes it to stepCursor().
    d->text = SQL.join(u'\n');
    d->stmt = Database::instance().openCursor(d->text, Params, d->fields);
    d->recNo = 0;
    // Has to be cleared before Next(), which returns at once while eof is set. That first Next()
    // moves onto row one, or sets eof again when the result is empty.
    d->eof = false;
    d->active = true;
    Next();
}

void Cursor::Close()
{
    d->finish();
    d->fields.clear();
    d->recNo = 0;
    d->eof = true;
    d->active = false;
}

bool Cursor::Active() const { return d->active; }
bool Cursor::Eof() const { return d->eof; }
int Cursor::RecNo() const { return d->eof ? 0 : d->recNo; }

void Cursor::Next()
{
    if (d->eof || !d->stmt)
        return;
    bool row = false;
    try {
        row = Database::instance().stepCursor(d->stmt, d->text);
    } catch (...) {
        // After a failed step the statement is given up and the cursor counts as ended, so further
        // Next() calls return quietly and value reads throw.
        d->finish();
        d->eof = true;
        throw;
    }
    if (row) {
        ++d->recNo;
        return;
    }
    // The last row is behind: the statement lets its tables go at once.
    d->finish();
    d->eof = true;
}

int Cursor::FieldCount() const { return int(d->fields.size()); }

const FieldInfo& Cursor::Field(int index) const { return fieldAt(d->fields, index); }
int Cursor::FieldIndex(const QString& name) const { return fieldNamed(d->fields, name); }

QVariant Cursor::Value(int index) const
{
    // The statement is checked before it is used, since it is already finalized once the last row
    // is behind. Field() and FieldIndex() still work then.
    if (d->eof || !d->stmt)
        throw SqlError(QStringLiteral("Nu exista o inregistrare curenta"));
    if (index < 0 || index >= int(d->fields.size()))
        throw SqlError(QStringLiteral("Camp inexistent: %1").arg(index));
    return Database::cursorValue(d->stmt, index);
}

Cursor::Number Cursor::NumberAt(int index) const
{
    if (d->eof || !d->stmt)
        throw SqlError(QStringLiteral("Nu exista o inregistrare curenta"));
    if (index < 0 || index >= int(d->fields.size()))
        throw SqlError(QStringLiteral("Camp inexistent: %1").arg(index));
    // One call into the statement (each takes the connection's lock); the value is then read
    // without one.
    sqlite3_value* v = sqlite3_column_value(d->stmt, index);
    Number n;
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        // The defaults of Number already stand for NULL: whole, with integer 0.
        break;
    case SQLITE_INTEGER:
        n.integer = sqlite3_value_int64(v);
        break;
    // Text and blobs also land here and are converted by SQLite, so the text "12" comes as real 12
    // with whole false, and a text that does not start with a number gives 0.
    default:
        n.whole = false;
        n.real = sqlite3_value_double(v);
    }
    return n;
}

namespace {

// A copied value's type: SQLite's (SQLITE_INTEGER .. SQLITE_NULL), one byte before its bytes.
using CopiedOffset = qint32;

} // namespace

// Lays out n + 1 offsets of 4 bytes, then the cells one after another. For an integer and the text
// "abc" the offsets take 12 bytes, the cells start at 12 and 21, and the last offset is 25, the
// size of the block. No lengths are stored, as the next offset gives them.
RowCopy Cursor::Copy(const std::vector<int>& columns) const
{
    if (d->eof || !d->stmt)
        throw SqlError(QStringLiteral("Nu exista o inregistrare curenta"));
    const int n = int(columns.size());
    std::vector<sqlite3_value*> values(columns.size());
    qsizetype size = qsizetype(n + 1) * qsizetype(sizeof(CopiedOffset));
    for (int i = 0; i < n; ++i) {
        const int index = columns[size_t(i)];
        if (index < 0 || index >= int(d->fields.size()))
            throw SqlError(QStringLiteral("Camp inexistent: %1").arg(index));
        sqlite3_value* v = sqlite3_column_value(d->stmt, index);
        values[size_t(i)] = v;
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            size += 1 + 8;
            break;
        case SQLITE_TEXT:
            sqlite3_value_text(v);   // the text's bytes are counted as UTF-8 once made
            size += 1 + sqlite3_value_bytes(v);
            break;
        case SQLITE_BLOB:
            size += 1 + sqlite3_value_bytes(v);
            break;
        default:
            size += 1;
        }
    }
    RowCopy copy;
    // Allocated once at the exact size, so the sizes counted above and the bytes written below
    // must agree for each type.
    copy.m_bytes.resize(size);
    char* out = copy.m_bytes.data();
    CopiedOffset at = CopiedOffset((n + 1) * qsizetype(sizeof(CopiedOffset)));
    for (int i = 0; i < n; ++i) {
        std::memcpy(out + i * sizeof(CopiedOffset), &at, sizeof at);
        sqlite3_value* v = values[size_t(i)];
        const int type = sqlite3_value_type(v);
        out[at++] = char(type);
        switch (type) {
        case SQLITE_INTEGER: {
            const qint64 x = sqlite3_value_int64(v);
            std::memcpy(out + at, &x, 8);
            at += 8;
            break;
        }
        case SQLITE_FLOAT: {
            const double x = sqlite3_value_double(v);
            std::memcpy(out + at, &x, 8);
            at += 8;
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const int bytes = sqlite3_value_bytes(v);
            // SQLite may return a null pointer for an empty blob, and memcpy must not be given one
            // even for 0 bytes.
            if (bytes > 0)
                std::memcpy(out + at, type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v),
                            size_t(bytes));
            at += bytes;
            break;
        }
        default:
            break;
        }
    }
    // The extra offset marks the end of the last cell, so that its length is found like that of
    // the others.
    std::memcpy(out + n * sizeof(CopiedOffset), &at, sizeof at);
    return copy;
}

int RowCopy::Count() const
{
    if (m_bytes.isEmpty())
        return 0;
    CopiedOffset first;
    std::memcpy(&first, m_bytes.constData(), sizeof first);
    // The first cell starts right after the offsets, so its position tells how many there are: 12
    // / 4 - 1 = 2 values. A default RowCopy has no bytes and was handled above.
    return int(first / CopiedOffset(sizeof(CopiedOffset))) - 1;
}

QVariant RowCopy::Value(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    CopiedOffset at, end;
    std::memcpy(&at, m_bytes.constData() + index * sizeof(CopiedOffset), sizeof at);
    std::memcpy(&end, m_bytes.constData() + (index + 1) * sizeof(CopiedOffset), sizeof end);
    const char* p = m_bytes.constData() + at;
    // The 1 is the type byte: a text cell from 21 to 25 holds 25 - 21 - 1 = 3 bytes. An empty text
    // gives 0 and remains distinct from NULL through its type.
    const qsizetype bytes = end - at - 1;
    switch (int(*p)) {
    case SQLITE_INTEGER: {
        qint64 x;
        std::memcpy(&x, p + 1, 8);
        return QVariant(qlonglong(x));
    }
    case SQLITE_FLOAT: {
        double x;
        std::memcpy(&x, p + 1, 8);
        return QVariant(x);
    }
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(p + 1, bytes));
    case SQLITE_BLOB:
        return QVariant(QByteArray(p + 1, bytes));
    default:
        return {};
    }
}

QVariant Cursor::FieldByName(const QString& name) const
{
    // The name is searched among the columns at each call; a walk over many rows can get the index
    // once from FieldIndex() and use Value().
    const int i = FieldIndex(name);
    if (i < 0)
        throw SqlError(QStringLiteral("Camp inexistent: %1").arg(name), {}, name);
    return Value(i);
}

} // namespace sql
