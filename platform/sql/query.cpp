#include "platform/sql/sql.h"
#include "platform/sql/values.h"

#include <sqlite3.h>

namespace sql {

struct Query::Impl {
    std::vector<FieldInfo> fields;
    std::vector<Row> rows;
    std::vector<int> visible;           // indices into rows, in order
    int pos = 0;                        // index into visible
    bool active = false;
    bool eof = true;
    bool bof = true;
    bool filtered = false;
    const Row* evaluating = nullptr;    // the row a filter is looking at
    std::unique_ptr<Cursor> source;     // the rows not read yet (OnDemand)

    // Reads rows until n are held or the result ends.
    void fetchTo(size_t n)
    {
        while (source && rows.size() < n && !source->Eof()) {
            Row r(fields.size());
            for (size_t i = 0; i < fields.size(); ++i)
                r[i] = source->Value(int(i));
            rows.push_back(std::move(r));
            visible.push_back(int(rows.size() - 1));
            source->Next();
        }
        if (source && source->Eof())
            source.reset();
    }
    void fetchAll() { fetchTo(size_t(-1)); }

    const Row* current() const
    {
        if (evaluating)
            return evaluating;
        if (visible.empty())
            return nullptr;
        return &rows[size_t(visible[size_t(pos)])];
    }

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
    if (OnDemand) {
        d->source = std::make_unique<Cursor>();
        d->source->SQL = SQL;
        d->source->Params = Params;
        d->source->Open();
        for (int i = 0; i < d->source->FieldCount(); ++i)
            d->fields.push_back(d->source->Field(i));
        d->active = true;
        d->fetchTo(1);
        d->toFirst();
        return;
    }
    d->rows = Database::instance().select(SQL.join(u'\n'), Params, &d->fields);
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
    d->visible.clear();
    d->active = false;
    d->filtered = false;
    d->toFirst();
}

int Query::ExecSQL()
{
    return Database::instance().exec(SQL.join(u'\n'), Params);
}

bool Query::Active() const { return d->active; }

int Query::RecordCount() const
{
    d->fetchAll();
    return int(d->visible.size());
}

int Query::FetchedCount() const { return int(d->visible.size()); }
bool Query::CanFetchMore() const { return d->source != nullptr; }
void Query::FetchTo(int count) { d->fetchTo(size_t(qMax(0, count))); }
bool Query::Eof() const { return d->eof; }
bool Query::Bof() const { return d->bof; }
void Query::First() { d->toFirst(); }

void Query::Next()
{
    d->fetchTo(size_t(d->pos) + 2);
    if (d->pos + 1 < int(d->visible.size())) {
        ++d->pos;
        d->bof = false;
        d->eof = false;
    } else {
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
    const Row* row = d->current();
    if (!row)
        throw SqlError(QStringLiteral("Nu exista o inregistrare curenta"));
    if (index < 0 || index >= int(row->size()))
        throw SqlError(QStringLiteral("Camp inexistent: %1").arg(index));
    return (*row)[size_t(index)];
}

QVariant Query::ValueAt(int recNo, int index) const
{
    d->fetchTo(size_t(qMax(1, recNo)));
    if (recNo < 1 || recNo > int(d->visible.size()) || index < 0 || index >= int(d->fields.size()))
        return {};
    return d->rows[size_t(d->visible[size_t(recNo - 1)])][size_t(index)];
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
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

qlonglong integerValue(const QVariant& v)
{
    if (v.isNull())
        return 0;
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
    if (cell.isNull() || wanted.isNull())
        return cell.isNull() && wanted.isNull();
    const bool cellText = cell.typeId() == QMetaType::QString;
    const bool wantedText = wanted.typeId() == QMetaType::QString || wanted.typeId() == QMetaType::QDate;
    if (cellText || wantedText) {
        const QString w = wanted.typeId() == QMetaType::QDate ? wanted.toDate().toString(Qt::ISODate)
                                                               : wanted.toString();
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
    d->fetchAll();
    for (size_t i = 0; i < d->visible.size(); ++i) {
        if (sameValue(d->rows[size_t(d->visible[i])][size_t(col)], value, caseInsensitive)) {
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
    d->fetchAll();
    d->visible.clear();
    for (size_t i = 0; i < d->rows.size(); ++i) {
        d->evaluating = &d->rows[i];
        bool keep = false;
        try {
            keep = !accept || accept(*this);
        } catch (...) {
            d->evaluating = nullptr;
            throw;
        }
        d->evaluating = nullptr;
        if (keep)
            d->visible.push_back(int(i));
    }
    d->filtered = bool(accept);
    d->toFirst();
}

void Query::ClearFilter()
{
    d->fetchAll();
    d->visible.resize(d->rows.size());
    for (size_t i = 0; i < d->rows.size(); ++i)
        d->visible[i] = int(i);
    d->filtered = false;
    d->toFirst();
}

bool Query::Filtered() const { return d->filtered; }

struct Cursor::Impl {
    sqlite3_stmt* stmt = nullptr;
    QString text;
    std::vector<FieldInfo> fields;
    int recNo = 0;
    bool eof = true;
    bool active = false;

    void finish()
    {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
};

Cursor::Cursor() : d(std::make_unique<Impl>()) {}
Cursor::~Cursor() { Close(); }

void Cursor::Open()
{
    Close();
    d->text = SQL.join(u'\n');
    d->stmt = Database::instance().openCursor(d->text, Params, d->fields);
    d->recNo = 0;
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
        break;
    case SQLITE_INTEGER:
        n.integer = sqlite3_value_int64(v);
        break;
    default:
        n.whole = false;
        n.real = sqlite3_value_double(v);
    }
    return n;
}

QVariant Cursor::FieldByName(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw SqlError(QStringLiteral("Camp inexistent: %1").arg(name), {}, name);
    return Value(i);
}

} // namespace sql
