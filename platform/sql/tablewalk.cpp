/*
 * Walks a .dbf file forward once, giving the values of chosen columns by their position in the
 * list passed to the constructor. The constructor checks the file and the columns; each Next()
 * then moves to a live record and decodes its numeric columns into values and nulls. Text is
 * decoded only when TextAt() asks for it, from the record pointer Next() left behind.
 */
#include "platform/sql/engine.h"
#include "platform/sql/statement_text.h"

namespace sql {

struct TableWalk::Impl {
    QString name;
    TableFile file;
    std::vector<int> fields;
    std::vector<Cursor::Number> values;
    // Set for numeric columns only; a text column keeps 0, so IsNull() is false for it.
    std::vector<char> nulls;
    // Null until the first successful Next(). The bytes belong to file, not to this struct.
    const char* record = nullptr;   // the current one
    quint32 next = 0;

    explicit Impl(const QString& path) : name(path), file(dbf::resolveTableFile(path)) {}
};

TableWalk::TableWalk(const QString& table, const QStringList& columns)
{
    const std::vector<QuotedToken> quoted = quotedTokens(table);
    // Accepts a quoted name or a plain path: "a.dbf" in quotes gives one token and loses them,
    // while a.dbf without quotes gives none and is used as it stands.
    const QString name = quoted.size() == 1 ? quoted.front().text : table;
    bool exists = false;
    dbf::resolveTableFile(name, &exists);
    if (!exists)
        throw SqlError(QStringLiteral("Tabela %1 nu exista").arg(name), name);
    d = std::make_unique<Impl>(name);
    d->file.ahead = true;   // read only, on whichever thread walks it
    try {
        d->file.reload();
    } catch (const dbf::Error& e) {
        throw toSqlError(e, name);
    }
    for (const QString& column : columns) {
        const int field = d->file.reader->fieldIndex(column);
        if (field < 0)
            throw SqlError(QStringLiteral("Coloana %1 nu exista in tabela %2").arg(column, name), name, column);
        const char type = d->file.fields[size_t(field)].type;
        // Next() and TextAt() handle just these types, so others are refused here, before the walk
        // starts.
        if (type != 'N' && type != 'F' && type != 'C')
            throw SqlError(QStringLiteral("Coloana %1 din tabela %2 nu este numerica sau text").arg(column, name), name,
                           column);
        d->fields.push_back(field);
    }
    d->values.resize(d->fields.size());
    d->nulls.resize(d->fields.size());
}

TableWalk::~TableWalk() = default;

bool TableWalk::Next()
{
    TableFile& f = d->file;
    try {
        const quint32 count = f.recordCount();
        while (d->next < count) {
            const char* r = f.raw(d->next++);
            // In the DBF format the first byte of a record is its deletion flag, and an asterisk
            // means deleted.
            if (r[0] == '*')
                continue;
            d->record = r;
            for (size_t i = 0; i < d->fields.size(); ++i) {
                Cursor::Number& n = d->values[i];
                n = {};
                if (f.fields[size_t(d->fields[i])].type == 'C')
                    continue;
                const TableFile::NumberShape shape = f.numberField(r, d->fields[i], &n.integer, &n.real);
                // Also true for a Null shape, so callers should ask IsNull() before using the
                // number.
                n.whole = shape != TableFile::NumberShape::Real;
                d->nulls[i] = shape == TableFile::NumberShape::Null;
            }
            return true;
        }
    } catch (const dbf::Error& e) {
        throw toSqlError(e, d->name);
    }
    return false;
}

// at() throws std::out_of_range for a bad index; a negative one becomes a huge size_t and is
// caught as well.
bool TableWalk::IsNull(int index) const { return d->nulls.at(size_t(index)) != 0; }

Cursor::Number TableWalk::NumberAt(int index) const { return d->values.at(size_t(index)); }

QString TableWalk::TextAt(int index) const
{
    const int field = d->fields.at(size_t(index));
    // Gives an empty string for a numeric column or before the first record.
    if (!d->record || d->file.fields[size_t(field)].type != 'C')
        return {};
    return d->file.textField(d->record, field);
}

} // namespace sql
