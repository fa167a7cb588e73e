#include "platform/sql/sql.h"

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
    d->rows = Database::instance().select(SQL.join(u'\n'), Params, &d->fields);
    d->visible.resize(d->rows.size());
    for (size_t i = 0; i < d->rows.size(); ++i)
        d->visible[i] = int(i);
    d->active = true;
    d->toFirst();
}

void Query::Close()
{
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
int Query::RecordCount() const { return int(d->visible.size()); }
bool Query::Eof() const { return d->eof; }
bool Query::Bof() const { return d->bof; }
void Query::First() { d->toFirst(); }

void Query::Next()
{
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
    d->pos = qMax(0, int(d->visible.size()) - 1);
    d->eof = true;
    d->bof = d->visible.empty();
}

int Query::RecNo() const { return d->visible.empty() ? 0 : d->pos + 1; }

void Query::SetRecNo(int recNo)
{
    if (d->visible.empty())
        return;
    d->pos = qBound(0, recNo - 1, int(d->visible.size()) - 1);
    d->bof = false;
    d->eof = false;
}

int Query::FieldCount() const { return int(d->fields.size()); }

const FieldInfo& Query::Field(int index) const
{
    if (index < 0 || index >= int(d->fields.size()))
        throw SqlError(QStringLiteral("Camp inexistent: %1").arg(index));
    return d->fields[size_t(index)];
}

int Query::FieldIndex(const QString& name) const
{
    for (size_t i = 0; i < d->fields.size(); ++i)
        if (d->fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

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

QString Query::AsString(const QString& name) const
{
    const QVariant v = FieldByName(name);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

qlonglong Query::AsInteger(const QString& name) const
{
    const QVariant v = FieldByName(name);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    return v.toLongLong();
}

double Query::AsFloat(const QString& name) const
{
    const QVariant v = FieldByName(name);
    return v.isNull() ? 0.0 : v.toDouble();
}

QDate Query::AsDate(const QString& name) const
{
    const QVariant v = FieldByName(name);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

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
    d->visible.resize(d->rows.size());
    for (size_t i = 0; i < d->rows.size(); ++i)
        d->visible[i] = int(i);
    d->filtered = false;
    d->toFirst();
}

bool Query::Filtered() const { return d->filtered; }

} // namespace sql
