#include "platform/sql/engine.h"

#include "platform/dbf/cp1250.h"
#include "platform/dbf/transaction.h"

#include <sqlite3.h>

#include <QDate>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>

namespace sql {

ErrorDetail& lastErrorDetail()
{
    static ErrorDetail detail;
    return detail;
}

SqlError toSqlError(const dbf::Error& e, const QString& table)
{
    return SqlError(e.message(), e.path().isEmpty() ? table : e.path(), e.column());
}

// ---------------------------------------------------------------------------------------
// Decoding a field straight from the record bytes: the scans and index builds read many
// values, so the common shapes avoid building a QVariant.
namespace {

const char* trimLeft(const char* b, const char* e)
{
    while (b < e && *b == ' ')
        ++b;
    return b;
}
const char* trimRight(const char* b, const char* e)
{
    while (e > b && (e[-1] == ' ' || e[-1] == '\0'))
        --e;
    return e;
}

// A whole number in plain digits with an optional sign; false for anything else.
bool parseInteger(const char* b, const char* e, qint64* out)
{
    if (b == e)
        return false;
    bool neg = false;
    if (*b == '-' || *b == '+') {
        neg = *b == '-';
        if (++b == e)
            return false;
    }
    qint64 v = 0;
    for (; b < e; ++b) {
        if (*b < '0' || *b > '9')
            return false;
        v = v * 10 + (*b - '0');
    }
    *out = neg ? -v : v;
    return true;
}

bool allAscii(const char* b, const char* e)
{
    for (; b < e; ++b)
        if (static_cast<unsigned char>(*b) >= 128)
            return false;
    return true;
}

QByteArray textUtf8(const char* b, const char* e)
{
    e = trimRight(b, e);
    if (allAscii(b, e))
        return QByteArray(b, e - b);
    return cp1250::decode(b, int(e - b)).toUtf8();
}

bool isDateType(char t) { return t == 'D'; }
bool isNumberType(char t) { return t == 'N' || t == 'F'; }

} // namespace

TableFile::TableFile(const QString& resolvedPath) : path(resolvedPath) {}

void TableFile::reload()
{
    // One handle reads and writes; a file that cannot be written is still read.
    writable = false;
    if (ahead) {
        reader = dbf::Table::open(path, dbf::Table::Read);
    } else {
        try {
            reader = dbf::Table::open(path, dbf::Table::Write);
            writable = true;
        } catch (const dbf::Error& e) {
            if (e.kind() != dbf::Error::Io)
                throw;
            reader = dbf::Table::open(path, dbf::Table::Read);
        }
    }
    stamp = reader->stamp();
    folderKey = reader->folder();
    if (reader->fields() != fields || offsets.empty()) {
        fields = reader->fields();
        offsets.clear();
        for (int i = 0; i < int(fields.size()); ++i)
            offsets.push_back(reader->fieldOffset(i));
        ++generation;
    }
    indexes.clear();
}

bool TableFile::refresh()
{
    if (reader) {
        const quint64 round = dbf::heldLockRound(folderKey);
        if (round != 0 && round == checkedRound && reader->localWriteCount() == stamp.localWrites)
            return false;
        const dbf::ChangeStamp now = reader->stampNow();
        // This process's own commit changed the file's times and size, not what we know of it.
        const bool ours = now.device == stamp.device && now.inode == stamp.inode
                          && now.recordCount == stamp.recordCount && now.localWrites == stamp.localWrites
                          && dbf::committedState(checkedRound, now);
        if (now == stamp || ours) {
            stamp = now;
            checkedRound = round;
            return false;
        }
    }
    const int before = generation;
    reload();
    checkedRound = dbf::heldLockRound(folderKey);
    return generation != before;
}

void TableFile::resultField(sqlite3_context* ctx, const char* record, int field) const
{
    const dbf::Field& f = fields[size_t(field)];
    const char* b = record + offsets[size_t(field)];
    const char* e = b + f.width;
    switch (f.type) {
    case 'C': {
        const char* end = trimRight(b, e);
        if (allAscii(b, end)) {
            sqlite3_result_text(ctx, b, int(end - b), SQLITE_TRANSIENT);
        } else {
            const QByteArray u = cp1250::decode(b, int(end - b)).toUtf8();
            sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        return;
    }
    case 'N':
    case 'F': {
        qint64 whole = 0;
        double real = 0;
        switch (numberField(record, field, &whole, &real)) {
        case NumberShape::Null: sqlite3_result_null(ctx); return;
        case NumberShape::Whole: sqlite3_result_int64(ctx, whole); return;
        case NumberShape::Real: sqlite3_result_double(ctx, real); return;
        }
        return;
    }
    case 'D': {
        const char* s = trimLeft(b, e);
        if (trimRight(s, e) == s) {
            sqlite3_result_null(ctx);
            return;
        }
        if (e - b == 8 && std::all_of(b, e, [](char c) { return c >= '0' && c <= '9'; })) {
            char iso[10] = {b[0], b[1], b[2], b[3], '-', b[4], b[5], '-', b[6], b[7]};
            sqlite3_result_text(ctx, iso, 10, SQLITE_TRANSIENT);
            return;
        }
        break;
    }
    default:
        break;
    }
    // The rarer shapes go through the file layer's own decoder.
    const QVariant v = reader->decode(field, record);
    if (v.isNull()) {
        sqlite3_result_null(ctx);
    } else if (v.typeId() == QMetaType::QDate) {
        const QByteArray iso = v.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_result_text(ctx, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
    } else if (v.typeId() == QMetaType::Bool) {
        sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
    } else if (v.typeId() == QMetaType::Double) {
        sqlite3_result_double(ctx, v.toDouble());
    } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        sqlite3_result_int64(ctx, v.toLongLong());
    } else {
        const QByteArray u = v.toString().toUtf8();
        sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
}

TableFile::NumberShape TableFile::numberField(const char* record, int field, qint64* whole, double* real) const
{
    const dbf::Field& f = fields[size_t(field)];
    const char* b = record + offsets[size_t(field)];
    const char* e = b + f.width;
    // Right-aligned digits, the usual shape, in one pass: leading blanks, a sign, digits, and
    // nothing but blanks after them.
    const char* p = b;
    while (p < e && *p == ' ')
        ++p;
    if (f.decimals == 0 && p < e) {
        const char* q = p;
        const bool neg = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;
        qint64 v = 0;
        const char* digits = q;
        while (q < e && *q >= '0' && *q <= '9')
            v = v * 10 + (*q++ - '0');
        if (q > digits && trimRight(q, e) == q) {
            *whole = neg ? -v : v;
            return NumberShape::Whole;
        }
    }
    if (trimRight(p, e) == p)
        return NumberShape::Null;
    // Decimals, exponents, overflow leftovers: the file layer's own decoder.
    const QVariant v = reader->decode(field, record);
    if (v.isNull())
        return NumberShape::Null;
    if (v.typeId() == QMetaType::Double) {
        *real = v.toDouble();
        return NumberShape::Real;
    }
    *whole = v.toLongLong();
    return NumberShape::Whole;
}

bool TableFile::indexable(int field) const
{
    if (field < 0 || size_t(field) >= fields.size())
        return false;   // the whole record's column
    const dbf::Field& f = fields[size_t(field)];
    return f.type == 'C' || f.type == 'D' || (isNumberType(f.type) && f.decimals == 0);
}

bool TableFile::integerKeys(int field) const
{
    return isNumberType(fields[size_t(field)].type);
}

bool TableFile::diskIsCurrent() const
{
    return pending.empty() && !statementTx && !dbf::Transaction::activeIn(folderKey);
}

QString TableFile::textField(const char* record, int field) const
{
    const char* b = record + offsets[size_t(field)];
    const char* e = trimRight(b, b + fields[size_t(field)].width);
    return allAscii(b, e) ? QString::fromLatin1(b, e - b) : cp1250::decode(b, int(e - b));
}

bool TableFile::keyOf(int field, const char* record, qint64* intKey, QByteArray* textKey) const
{
    const dbf::Field& f = fields[size_t(field)];
    const char* b = record + offsets[size_t(field)];
    const char* e = b + f.width;
    if (f.type == 'C') {
        *textKey = textUtf8(b, e);
        return true;
    }
    const char* s = trimLeft(b, e);
    const char* t = trimRight(s, e);
    if (s == t)
        return false;
    if (isNumberType(f.type)) {
        if (parseInteger(s, t, intKey))
            return true;
        const QVariant v = reader->decode(field, record);
        if (v.isNull())
            return false;
        *intKey = v.toLongLong();
        return true;
    }
    if (isDateType(f.type) && t - s == 8) {
        *textKey = QByteArray(s, 4) + '-' + QByteArray(s + 4, 2) + '-' + QByteArray(s + 6, 2);
        return true;
    }
    const QVariant v = reader->decode(field, record);
    if (v.isNull())
        return false;
    *textKey = (v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString()).toUtf8();
    return true;
}

ColumnIndex& TableFile::index(int field)
{
    auto it = indexes.find(field);
    if (it != indexes.end())
        return it->second;
    if (!ahead) {
        if (std::optional<ColumnIndex> ready = PreparedIndexes::instance().take(*this, field))
            return indexes.emplace(field, std::move(*ready)).first->second;
        // Kept beside the table by an earlier run: only this column comes in (the file may
        // hold others asked for by another window, which this run may never need).
        const QString name = fields[size_t(field)].name;
        std::map<int, ColumnIndex> stored =
            loadIndexFile(*this, [&](const QString& column) { return column.compare(name, Qt::CaseInsensitive) == 0; });
        if (stored.count(field))
            return indexes.emplace(field, std::move(stored[field])).first->second;
    }
    buildIndexes({field});
    return indexes[field];
}

const std::vector<quint32>& ColumnIndex::rankOfRecords(quint32 recordCount)
{
    if (ranks.size() == recordCount)
        return ranks;
    ranks.assign(recordCount, kNoRank);
    quint32 rank = 0;
    const auto place = [&](std::span<const quint32> recs) {
        for (quint32 r : recs)
            if (r < recordCount)
                ranks[r] = rank;
    };
    place(blanks);
    ascending([&](std::span<const quint32> recs) {
        ++rank;
        place(recs);
    });
    return ranks;
}

void TableFile::buildIndexes(const std::vector<int>& wanted)
{
    // One pass over the records for all of them: the file is read once. A number column's
    // keys are gathered with their records and sorted into the flat arrays, with no
    // allocation per key; a text column's go through a map first.
    struct Building {
        int field;
        ColumnIndex* index;
        std::vector<std::pair<qint64, quint32>> pairs;   // integer keys
    };
    std::vector<Building> ixs;
    for (int field : wanted) {
        ColumnIndex& ix = indexes[field];
        ix = ColumnIndex();
        ix.integer = integerKeys(field);
        ixs.push_back({field, &ix, {}});
    }
    const quint32 n = recordCount();
    qint64 ik = 0;
    QByteArray tk;
    for (quint32 i = 0; i < n; ++i) {
        const char* r = raw(i);
        if (r[0] == '*')
            continue;
        for (Building& b : ixs) {
            if (!keyOf(b.field, r, &ik, &tk))
                b.index->blanks.push_back(i);
            else if (b.index->integer)
                b.pairs.emplace_back(ik, i);
            else
                b.index->texts[tk].push_back(i);
        }
    }
    for (Building& b : ixs) {
        if (!b.index->integer) {
            b.index->freezeTexts();
            continue;
        }
        // Records come in order: sorted by key, each key's records stay in record order.
        std::sort(b.pairs.begin(), b.pairs.end());
        auto keys = std::make_shared<FlatKeys>();
        keys->records = std::make_unique_for_overwrite<quint32[]>(b.pairs.size());
        for (size_t k = 0; k < b.pairs.size(); ++k) {
            if (k > 0 && b.pairs[k].first != b.pairs[k - 1].first)
                keys->ends.push_back(quint32(k));
            if (k == 0 || b.pairs[k].first != b.pairs[k - 1].first)
                keys->ints.push_back(b.pairs[k].first);
            keys->records[k] = b.pairs[k].second;
        }
        keys->recordCount = b.pairs.size();
        if (!b.pairs.empty())
            keys->ends.push_back(quint32(b.pairs.size()));
        keys->ints.shrink_to_fit();
        keys->ends.shrink_to_fit();
        keys->makeSlots(true);
        b.index->flat = std::move(keys);
    }
}

bool TableFile::scanEqual(int field, const QByteArray& key, std::vector<quint32>* out)
{
    const dbf::Field& fd = fields[size_t(field)];
    // Other handles see the file as it is on disk: not what this process has written inside
    // a transaction, nor a statement's pending writes.
    if (fd.type != 'C' || !allAscii(key.constData(), key.constData() + key.size()) || !diskIsCurrent())
        return false;
    out->clear();
    // Values are compared without the blanks that pad them: a key that ends in one, or is
    // longer than the field, is held by no record.
    const char* keyEnd = key.constData() + key.size();
    if (trimRight(key.constData(), keyEnd) != keyEnd || key.size() > fd.width)
        return true;
    const quint32 n = recordCount();
    // Parts: this thread and up to three of the pool below.
    const quint32 threads = quint32(qBound(1, QThread::idealThreadCount() / 2, 4));
    const int parts = int(std::min<quint32>(threads, n / 16384 + 1));
    const int offset = offsets[size_t(field)];
    const int width = fd.width;
    std::vector<std::vector<quint32>> found(static_cast<size_t>(parts));
    std::atomic<bool> failed{false};
    const auto scanPart = [&](int k) {
        try {
            std::unique_ptr<dbf::Table> t = dbf::Table::open(path, dbf::Table::Read);
            if (!(t->stamp() == stamp)) {
                failed = true;
                return;
            }
            const quint32 from = quint32(quint64(n) * quint64(k) / quint64(parts));
            const quint32 to = quint32(quint64(n) * quint64(k + 1) / quint64(parts));
            for (quint32 i = from; i < to; ++i) {
                const char* r = t->rawRecord(i);
                const char* b = r + offset;
                if (r[0] != '*' && trimRight(b, b + width) - b == key.size()
                    && std::memcmp(b, key.constData(), size_t(key.size())) == 0)
                    found[size_t(k)].push_back(i);
            }
        } catch (...) {
            failed = true;
        }
    };
    // Threads kept for the next look-up: new ones each time would each take an allocator
    // arena of their own, which keeps what the process frees later.
    struct ScanPool : QThreadPool {
        ScanPool()
        {
            setMaxThreadCount(3);
            setExpiryTimeout(-1);
        }
    };
    static ScanPool pool;
    QSemaphore ended;
    for (int k = 1; k < parts; ++k)
        pool.start([&, k] {
            scanPart(k);
            ended.release();
        });
    scanPart(0);
    ended.acquire(parts - 1);
    if (failed || !(dbf::changeStamp(path) == stamp))
        return false;
    for (const std::vector<quint32>& part : found)
        out->insert(out->end(), part.begin(), part.end());
    return true;
}

QVariant TableFile::toFieldValue(int field, sqlite3_value* v) const
{
    const dbf::Field& f = fields[size_t(field)];
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL)
        return QVariant();
    auto text = [&] {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    };
    auto bad = [&](const QString& shown) -> SqlError {
        return SqlError(QStringLiteral("Valoare nepermisa \"%1\" pentru coloana %2 din tabela %3")
                            .arg(shown, f.name, displayName),
                        displayName, f.name);
    };
    switch (f.type) {
    case 'C':
        return text();
    case 'N':
    case 'F':
        if (type == SQLITE_INTEGER)
            return QVariant(qlonglong(sqlite3_value_int64(v)));
        if (type == SQLITE_FLOAT)
            return QVariant(sqlite3_value_double(v));
        {
            const QString s = text().trimmed();
            if (s.isEmpty())
                return QVariant();
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (!ok)
                throw bad(s);
            if (f.decimals == 0) {
                const qlonglong i = s.toLongLong(&ok);
                if (ok)
                    return QVariant(i);
            }
            return QVariant(d);
        }
    case 'D': {
        if (type != SQLITE_TEXT)
            throw bad(text());
        const QString s = text().trimmed();
        if (s.isEmpty())
            return QVariant();
        QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (!d.isValid() || (s.size() > 10 && s[10] != u' ' && s[10] != u'T'))
            throw bad(s);
        return QVariant(d);
    }
    case 'L':
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return QVariant(sqlite3_value_double(v) != 0.0);
        {
            const QString s = text().trimmed().toUpper();
            if (s.isEmpty())
                return QVariant();
            if (s == u"T" || s == u"Y" || s == u"DA" || s == u"TRUE")
                return QVariant(true);
            if (s == u"F" || s == u"N" || s == u"NU" || s == u"FALSE")
                return QVariant(false);
            throw bad(s);
        }
    default:
        return text();
    }
}

void TableFile::encodeValue(int field, sqlite3_value* v, char* out) const
{
    const dbf::Field& f = fields[size_t(field)];
    const size_t width = size_t(f.width);
    const int type = sqlite3_value_type(v);
    // The shapes a whole-register copy writes, straight from SQLite's value; the rest go
    // through the file layer's encoder, which also words the errors.
    switch (type) {
    case SQLITE_NULL:
        std::memset(out, ' ', width);
        return;
    case SQLITE_TEXT:
        if (f.type == 'C') {
            const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const size_t n = size_t(sqlite3_value_bytes(v));
            if (n <= width && allAscii(t, t + n)) {
                std::memcpy(out, t, n);
                std::memset(out + n, ' ', width - n);
                return;
            }
        } else if (f.type == 'D' && sqlite3_value_bytes(v) == 10) {
            const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            auto digits = [t](int from, int n) {
                int x = 0;
                for (int i = from; i < from + n; ++i) {
                    if (t[i] < '0' || t[i] > '9')
                        return -1;
                    x = x * 10 + (t[i] - '0');
                }
                return x;
            };
            const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
            if (t[4] == '-' && t[7] == '-' && y >= 1 && m >= 0 && d >= 0 && QDate(y, m, d).isValid()) {
                const char ymd[8] = {t[0], t[1], t[2], t[3], t[5], t[6], t[8], t[9]};
                std::memcpy(out, ymd, 8);
                return;
            }
        }
        break;
    case SQLITE_INTEGER:
        if (isNumberType(f.type) && f.decimals == 0) {
            char digits[24];
            const auto r = std::to_chars(digits, digits + sizeof digits, qint64(sqlite3_value_int64(v)));
            const size_t n = size_t(r.ptr - digits);
            if (n <= width) {
                std::memset(out, ' ', width - n);
                std::memcpy(out + (width - n), digits, n);
                return;
            }
        }
        break;
    default:
        break;
    }
    const QVariant value = toFieldValue(field, v);
    try {
        reader->encode(field, value, out);
    } catch (const dbf::Error& e) {
        throw SqlError(e.message(), displayName, f.name);
    }
}

void TableFile::discardPending()
{
    pending.clear();
    appended.clear();
    pendingAppends = 0;
    if (statementTx || statementMark) {
        // Part of the statement reached the file: it goes back, and the file is read again.
        try {
            if (statementTx)
                statementTx->rollback();
        } catch (...) {
        }
        statementTx.reset();
        statementMark.reset();   // undone
        stamp = {};
        checkedRound = 0;
        indexes.clear();
    }
}

void TableFile::flushBatchIfFull()
{
    // About 4 MB of records, or as many changes: the memory of a statement stays bounded
    // however many rows it writes.
    constexpr qsizetype BatchBytes = 4 * 1024 * 1024;
    constexpr size_t BatchWrites = 16384;
    if (appended.size() < BatchBytes && pending.size() < BatchWrites && pendingAppends < BatchWrites)
        return;
    if (!statementTx && !statementMark) {
        if (dbf::Transaction::activeIn(folderKey))
            statementMark = std::make_unique<dbf::Savepoint>(folderKey);
        else
            statementTx = std::make_unique<dbf::Transaction>(folderKey);
    }
    flush();
}

void TableFile::endStatement()
{
    if (statementMark) {
        statementMark->release();
        statementMark.reset();
    }
    if (!statementTx)
        return;
    std::unique_ptr<dbf::Transaction> tx = std::move(statementTx);
    try {
        tx->commit();
    } catch (...) {
        stamp = {};
        checkedRound = 0;
        indexes.clear();
        throw;
    }
    // Committed outside a caller's transaction: the file's times changed with our own commit.
    if (!dbf::Transaction::activeIn(folderKey))
        stamp = reader->stampNow();
}

bool TableFile::changesIndexes(const PendingWrite& w) const
{
    if (w.kind != PendingWrite::Update)
        return w.kind == PendingWrite::Delete;
    return std::any_of(w.changes.begin(), w.changes.end(), [this](const auto& c) { return indexes.count(c.first) > 0; });
}

void TableFile::flush()
{
    if (pending.empty())
        return;
    std::vector<PendingWrite> work;
    work.swap(pending);
    QByteArray records;
    records.swap(appended);
    pendingAppends = 0;

    // Before-images of the records whose indexed fields an update changes (an update of other
    // fields leaves the indexes as they are and needs none; a deleted record keeps its fields).
    std::vector<QByteArray> before;
    if (!indexes.empty()) {
        before.resize(work.size());
        for (size_t k = 0; k < work.size(); ++k)
            if (work[k].kind == PendingWrite::Update && changesIndexes(work[k]))
                before[k] = QByteArray(raw(work[k].index), reader->recordLength());
    }

    const QString& folder = folderKey;
    const quint32 countBefore = recordCount();
    quint32 appends = 0;
    try {
        if (!writable) {
            // Opened when it could not be written: fails here with the reason, unless the
            // file has become writable meanwhile.
            auto w = dbf::Table::open(path, dbf::Table::Write);
            if (w->fields() != fields)
                throw dbf::Error(dbf::Error::Structure,
                                 QStringLiteral("Structura tabelei %1 a fost schimbata de alt program.").arg(displayName),
                                 path);
            reader = std::move(w);
            writable = true;
        }
        // Several records change together or not at all.
        std::optional<dbf::Transaction> tx;
        if (work.size() > 1 && !statementTx && !statementMark) {
            if (dbf::Transaction::activeIn(folder))
                statementMark = std::make_unique<dbf::Savepoint>(folder);
            else
                tx.emplace(folder);
        }
        // Consecutive updates, and consecutive deletes, are written under one hold of the file's locks.
        std::vector<dbf::Table::EncodedChanges> updates;
        std::vector<quint32> deletes;
        auto writeUpdates = [&] {
            if (!updates.empty())
                reader->updateEncoded(updates);
            updates.clear();
            if (!deletes.empty())
                reader->setDeleted(deletes, true);
            deletes.clear();
        };
        const int length = reader->recordLength();
        for (const PendingWrite& w : work) {
            switch (w.kind) {
            case PendingWrite::Append:
                writeUpdates();
                reader->appendRecords(records.constData() + qsizetype(w.index) * length, w.count);
                appends += w.count;
                break;
            case PendingWrite::Update:
                if (!deletes.empty())
                    writeUpdates();
                updates.emplace_back(w.index, w.changes);
                break;
            case PendingWrite::Delete:
                if (!updates.empty())
                    writeUpdates();
                deletes.push_back(w.index);
                break;
            }
        }
        writeUpdates();
        if (tx)
            tx->commit();
    } catch (...) {
        stamp = {};   // read the file again at the next statement
        checkedRound = 0;
        indexes.clear();
        throw;
    }
    // The caller holds the folder's writers' lock: nobody else wrote since the statement
    // began, so the indexes are kept and brought up to date. Inside a transaction the writes
    // wait in memory and the file is as it was: the stamp only takes this process's writes.
    if (dbf::Transaction::activeIn(folder)) {
        stamp.localWrites = reader->localWriteCount();
        stamp.recordCount = reader->recordCount();
    } else {
        stamp = reader->stampNow();
    }
    checkedRound = dbf::heldLockRound(folderKey);
    if (recordCount() != countBefore + appends) {
        indexes.clear();
        return;
    }
    applyToIndexes(work, before, countBefore);
}

void TableFile::applyToIndexes(const std::vector<PendingWrite>& done, const std::vector<QByteArray>& before,
                               quint32 firstAppend)
{
    if (indexes.empty())
        return;
    // A bulk change (a year's records of a table replaced) drops the table's indexes instead of
    // keeping them up record by record: made into maps for it, a whole register's indexes took
    // several times the memory of their arrays, and the next statement that needs one builds it
    // again as arrays in one pass.
    size_t changes = 0;
    for (const PendingWrite& w : done)
        changes += w.kind == PendingWrite::Append ? w.count : changesIndexes(w) ? 1 : 0;
    if (changes >= BulkIndexChanges) {
        indexes.clear();
        return;
    }
    for (auto& [field, ix] : indexes)
        ix.ranks.clear();
    qint64 ik = 0;
    QByteArray tk;
    // A value no record holds any more goes from the index with its list: a statement that
    // deletes every record of a table leaves it empty, not holding every list it had.
    // An index read from its file becomes maps when a write changes it, not before.
    auto remove = [&](ColumnIndex& ix, int field, const char* rec, quint32 i) {
        ix.thaw();
        const auto take = [i](std::vector<quint32>& list) {
            auto pos = std::lower_bound(list.begin(), list.end(), i);
            if (pos != list.end() && *pos == i)
                list.erase(pos);
            return list.empty();
        };
        if (!keyOf(field, rec, &ik, &tk)) {
            take(ix.blanks);
        } else if (ix.integer) {
            auto it = ix.ints.find(ik);
            if (it != ix.ints.end() && take(it->second))
                ix.ints.erase(it);
        } else {
            auto it = ix.texts.find(tk);
            if (it != ix.texts.end() && take(it.value()))
                ix.texts.erase(it);
        }
    };
    auto add = [&](ColumnIndex& ix, int field, const char* rec, quint32 i) {
        if (rec[0] == '*')
            return;
        ix.thaw();
        std::vector<quint32>& list = !keyOf(field, rec, &ik, &tk) ? ix.blanks : ix.integer ? ix.ints[ik] : ix.texts[tk];
        list.insert(std::upper_bound(list.begin(), list.end(), i), i);
    };
    quint32 nextAppend = firstAppend;
    for (size_t k = 0; k < done.size(); ++k) {
        const PendingWrite& w = done[k];
        if (w.kind == PendingWrite::Append) {
            for (quint32 n = 0; n < w.count; ++n, ++nextAppend) {
                const char* r = raw(nextAppend);
                for (auto& [field, ix] : indexes)
                    add(ix, field, r, nextAppend);
            }
            continue;
        }
        for (auto& [field, ix] : indexes) {
            if (w.kind == PendingWrite::Update
                && std::none_of(w.changes.begin(), w.changes.end(), [f = field](const auto& c) { return c.first == f; }))
                continue;   // this field kept its value
            if (w.kind == PendingWrite::Delete) {
                remove(ix, field, raw(w.index), w.index);
                continue;
            }
            remove(ix, field, before[k].constData(), w.index);
            add(ix, field, raw(w.index), w.index);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The module.
namespace {

struct Vtab : sqlite3_vtab {
    std::shared_ptr<TableFile> file;
    QByteArray name;
};

struct Cursor : sqlite3_vtab_cursor {
    const std::vector<quint32>* list = nullptr;   // index rows, or null for a full scan
    std::vector<quint32> own;
    size_t pos = 0;
    quint32 rec = 0;
    quint32 count = 0;    // full scan: records in the file
    bool eof = true;
};

constexpr int kInAllAtOnce = 1 << 20;
constexpr int kGrouped = 1 << 21;     // whole table, records of one value together
constexpr int kOrdered = 1 << 22;     // records in the ORDER BY of idxStr ("<column><a|d>,...")
constexpr int kFieldMask = (1 << 20) - 1;

TableFile& fileOf(sqlite3_vtab* vt) { return *static_cast<Vtab*>(vt)->file; }

void setError(sqlite3_vtab* vt, const QString& message)
{
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
}

QByteArray declaredType(const dbf::Field& f)
{
    switch (f.type) {
    case 'N':
    case 'F': return f.decimals == 0 ? "INTEGER" : "REAL";
    case 'L': return "INTEGER";
    default: return "TEXT";
    }
}

int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err)
{
    auto* lookup = static_cast<TableLookup*>(aux);
    if (argc < 3) {
        *err = sqlite3_mprintf("dbf: nume de tabela lipsa");
        return SQLITE_ERROR;
    }
    std::shared_ptr<TableFile> file = (*lookup)(QString::fromUtf8(argv[2]));
    if (!file || !file->reader) {
        *err = sqlite3_mprintf("dbf: tabela %s nu este deschisa", argv[2]);
        return SQLITE_ERROR;
    }
    QByteArray schema = "CREATE TABLE x(";
    for (size_t i = 0; i < file->fields.size(); ++i) {
        if (i)
            schema += ", ";
        schema += '"' + file->fields[i].name.toUtf8().replace("\"", "\"\"") + "\" " + declaredType(file->fields[i]);
    }
    // The record's bytes as the file holds them, for copies between tables of one layout that
    // need not decode and encode every field. Longer than a field name can be: no clash.
    schema += ", " + QByteArray(kRecordColumn) + " BLOB HIDDEN)";
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("dbf: %s", sqlite3_errmsg(db));
        return rc;
    }
    auto* vt = new Vtab();
    vt->file = std::move(file);
    vt->name = argv[2];
    *out = vt;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vt)
{
    delete static_cast<Vtab*>(vt);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab* vt, sqlite3_index_info* info)
{
    TableFile& f = fileOf(vt);
    const double rows = qMax<double>(1.0, f.recordCount());
    int best = -1;
    double bestRows = rows;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < 0
            || !f.indexable(c.iColumn))
            continue;
        const char* coll = sqlite3_vtab_collation(info, i);
        if (coll && sqlite3_stricmp(coll, "BINARY") != 0)
            continue;
        double est;
        auto built = f.indexes.find(c.iColumn);
        if (built != f.indexes.end())
            est = rows / double(qMax<size_t>(1, built->second.distinct()));
        else   // not built yet: the first field is the table's key in the register's layouts
            est = c.iColumn == 0 ? qMin(rows, 5.0) : qMax(rows / 10.0, qMin(rows, 5.0) + 1);
        if (sqlite3_vtab_in(info, i, -1))
            est *= 2;
        if (best < 0 || est < bestRows) {
            best = i;
            bestRows = est;
        }
    }
    if (best >= 0) {
        info->aConstraintUsage[best].argvIndex = 1;
        info->aConstraintUsage[best].omit = 0;
        info->idxNum = info->aConstraint[best].iColumn + 1;
        if (sqlite3_vtab_in(info, best, -1)) {
            sqlite3_vtab_in(info, best, 1);
            info->idxNum |= kInAllAtOnce;
        }
        info->estimatedRows = sqlite3_int64(bestRows);
        info->estimatedCost = 10.0 + bestRows;
    } else {
        info->idxNum = 0;
        info->estimatedRows = sqlite3_int64(rows);
        info->estimatedCost = 10.0 + rows * 2;
        // GROUP BY one column: the index hands the records over value by value, so SQLite
        // needs no sorter (only adjacency of equal values is asked for here).
        if (info->nOrderBy == 1 && sqlite3_vtab_distinct(info) == 1) {
            const int col = info->aOrderBy[0].iColumn;
            if (col >= 0 && f.indexable(col)) {
                info->idxNum = kGrouped | (col + 1);
                info->orderByConsumed = 1;
            }
        }
    }
    // A table that asks for it has its ORDER BY of plain columns taken from their indexes.
    if (f.ordersByIndexes && info->nOrderBy > 0 && !(info->idxNum & kGrouped)) {
        QByteArray terms;
        bool plain = true;
        for (int i = 0; i < info->nOrderBy && plain; ++i) {
            const int col = info->aOrderBy[i].iColumn;
            plain = col >= 0 && f.indexable(col);
            terms += QByteArray::number(col) + (info->aOrderBy[i].desc ? 'd' : 'a') + ',';
        }
        if (plain) {
            info->idxNum |= kOrdered;
            info->idxStr = sqlite3_mprintf("%s", terms.constData());
            info->needToFreeIdxStr = 1;
            info->orderByConsumed = 1;
        }
    }
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    *out = new Cursor();
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cur)
{
    delete static_cast<Cursor*>(cur);
    return SQLITE_OK;
}

// Moves a full scan to the next record that is not deleted, from rec on.
void settleScan(Cursor* c, TableFile& f)
{
    while (c->rec < c->count && f.isDeleted(c->rec))
        ++c->rec;
    c->eof = c->rec >= c->count;
}

// The key an index holds for an SQLite value: Found, None (NULL, or a number no integer key
// equals: no record), or Unusable (scan instead).
enum class ValueKey { Found, None, Unusable };
ValueKey keyOfValue(bool integer, sqlite3_value* v, qint64* intKey, QByteArray* textKey)
{
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL)
        return ValueKey::None;
    if (integer) {
        if (type == SQLITE_INTEGER) {
            *intKey = sqlite3_value_int64(v);
        } else if (type == SQLITE_FLOAT) {
            const double d = sqlite3_value_double(v);
            if (d != double(qint64(d)))
                return ValueKey::None;
            *intKey = qint64(d);
        } else {
            return ValueKey::Unusable;   // text or blob against a number: let SQLite compare every row
        }
        return ValueKey::Found;
    }
    if (type != SQLITE_TEXT && type != SQLITE_INTEGER && type != SQLITE_FLOAT)
        return ValueKey::Unusable;
    *textKey = QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    return ValueKey::Found;
}

// The index rows for one value; false when the value cannot be looked up (scan instead).
bool lookupValue(TableFile& f, int field, sqlite3_value* v, std::span<const quint32>* out)
{
    ColumnIndex& ix = f.index(field);
    qint64 intKey = 0;
    QByteArray textKey;
    *out = {};
    switch (keyOfValue(ix.integer, v, &intKey, &textKey)) {
    case ValueKey::Unusable:
        return false;
    case ValueKey::None:
        return true;
    case ValueKey::Found:
        break;
    }
    *out = ix.integer ? ix.find(intKey) : ix.find(textKey);
    return true;
}

// The records for one value read from the index file beside the table, while the column's
// index is still being built behind; false when the file cannot tell.
bool lookupValueInFile(TableFile& f, int field, sqlite3_value* v, std::vector<quint32>* out)
{
    // The file shows the table as it is on disk.
    if (!f.diskIsCurrent())
        return false;
    qint64 intKey = 0;
    QByteArray textKey;
    switch (keyOfValue(f.integerKeys(field), v, &intKey, &textKey)) {
    case ValueKey::Unusable:
        return false;
    case ValueKey::None:
        out->clear();
        return true;
    case ValueKey::Found:
        break;
    }
    return lookUpIndexFile(f, field, intKey, textKey, out);
}

// The cursor's records (an index's rows, or every record for a scan) put in the order of
// terms: record numbers sorted on the ranks of their values, equal ones in record order.
void orderRecords(Cursor* c, TableFile& f, const char* terms, bool scan)
{
    struct Term {
        const std::vector<quint32>* ranks;
        bool desc;
    };
    std::vector<Term> order;
    for (const char* p = terms; *p;) {
        char* end = nullptr;
        const long col = std::strtol(p, &end, 10);
        order.push_back({&f.index(int(col)).rankOfRecords(f.recordCount()), *end == 'd'});
        p = end + 2;
    }
    if (order.empty())
        return;
    const std::vector<quint32>& first = *order.front().ranks;
    if (scan) {
        // The index holds every record not deleted.
        c->own.clear();
        for (quint32 r = 0; r < first.size(); ++r)
            if (first[r] != ColumnIndex::kNoRank)
                c->own.push_back(r);
    }
    const auto rankOf = [](const std::vector<quint32>& ranks, quint32 rec) {
        return rec < ranks.size() ? ranks[rec] : ColumnIndex::kNoRank;
    };
    std::stable_sort(c->own.begin(), c->own.end(), [&](quint32 a, quint32 b) {
        for (const Term& t : order) {
            const quint32 ra = rankOf(*t.ranks, a), rb = rankOf(*t.ranks, b);
            if (ra != rb)
                return t.desc ? ra > rb : ra < rb;
        }
        return false;
    });
    c->list = &c->own;
    c->pos = 0;
    c->eof = c->own.empty();
    if (!c->eof)
        c->rec = c->own[0];
}

int filter(sqlite3_vtab_cursor* cur, int idxNum, const char* idxStr, int argc, sqlite3_value** argv)
{
    auto* c = static_cast<Cursor*>(cur);
    TableFile& f = fileOf(cur->pVtab);
    c->list = nullptr;
    c->own.clear();
    c->pos = 0;
    c->rec = 0;
    c->count = f.recordCount();
    const int field = (idxNum & kFieldMask) - 1;
    bool scan = field < 0 || (argc < 1 && !(idxNum & kGrouped));
    if (!scan && (idxNum & kGrouped)) {
        const ColumnIndex& ix = f.index(field);
        c->own.reserve(f.recordCount());
        // Blanks first, then the values ascending: the order a sorted GROUP BY gives.
        c->own.insert(c->own.end(), ix.blanks.begin(), ix.blanks.end());
        ix.ascending([&](std::span<const quint32> recs) { c->own.insert(c->own.end(), recs.begin(), recs.end()); });
        c->list = &c->own;
    } else if (!scan) {
        if (idxNum & kInAllAtOnce) {
            sqlite3_value* v = nullptr;
            for (int rc = sqlite3_vtab_in_first(argv[0], &v); rc == SQLITE_OK && v;
                 rc = sqlite3_vtab_in_next(argv[0], &v)) {
                std::span<const quint32> part;
                if (!lookupValue(f, field, v, &part)) {
                    scan = true;
                    break;
                }
                c->own.insert(c->own.end(), part.begin(), part.end());
            }
            if (!scan) {
                std::sort(c->own.begin(), c->own.end());
                c->own.erase(std::unique(c->own.begin(), c->own.end()), c->own.end());
                c->list = &c->own;
            }
        } else if (!f.indexes.count(field) && PreparedIndexes::instance().building(f, field)
                   && (lookupValueInFile(f, field, argv[0], &c->own)
                       || (sqlite3_value_type(argv[0]) == SQLITE_TEXT
                           && f.scanEqual(field,
                                          QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                                     sqlite3_value_bytes(argv[0])),
                                          &c->own)))) {
            // Its index is still being built behind: this value is read from the index file
            // beside the table, or else from the table, instead of waiting for the whole index.
            c->list = &c->own;
        } else {
            // A copy of the index rows: a statement's writes may change the index while it runs.
            std::span<const quint32> rows;
            scan = !lookupValue(f, field, argv[0], &rows);
            c->own.assign(rows.begin(), rows.end());
            c->list = &c->own;
        }
    }
    if (scan) {
        c->list = nullptr;
        settleScan(c, f);
    } else {
        c->eof = c->list->empty();
        if (!c->eof)
            c->rec = (*c->list)[0];
    }
    if ((idxNum & kOrdered) && idxStr)
        orderRecords(c, f, idxStr, scan);
    return SQLITE_OK;
}

// Errors of the file layer become SQLite errors: nothing may be thrown through SQLite.
template <typename F>
int guarded(sqlite3_vtab* vt, F&& f)
{
    try {
        return f();
    } catch (const dbf::Error& e) {
        ErrorDetail& d = lastErrorDetail();
        d.message = e.message();
        d.table = fileOf(vt).displayName;
        d.column = e.column();
        d.set = true;
        setError(vt, e.message());
    } catch (const std::exception& e) {
        setError(vt, QString::fromUtf8(e.what()));
    }
    return SQLITE_ERROR;
}

int xFilter(sqlite3_vtab_cursor* cur, int idxNum, const char* idxStr, int argc, sqlite3_value** argv)
{
    return guarded(cur->pVtab, [&] { return filter(cur, idxNum, idxStr, argc, argv); });
}

int next(sqlite3_vtab_cursor* cur)
{
    auto* c = static_cast<Cursor*>(cur);
    if (c->list) {
        if (++c->pos >= c->list->size())
            c->eof = true;
        else
            c->rec = (*c->list)[c->pos];
    } else {
        ++c->rec;
        settleScan(c, fileOf(cur->pVtab));
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* cur)
{
    return guarded(cur->pVtab, [&] { return next(cur); });
}

int xEof(sqlite3_vtab_cursor* cur) { return static_cast<Cursor*>(cur)->eof ? 1 : 0; }

int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col)
{
    // An UPDATE that does not assign this column needs no value of it.
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK;
    auto* c = static_cast<Cursor*>(cur);
    TableFile& f = fileOf(cur->pVtab);
    try {
        if (size_t(col) == f.fields.size()) {
            const char* raw = f.raw(c->rec);
            sqlite3_result_blob(ctx, raw + 1, int(f.reader->recordLength() - 1), SQLITE_TRANSIENT);
            return SQLITE_OK;
        }
        f.resultField(ctx, f.raw(c->rec), col);
    } catch (const dbf::Error& e) {
        sqlite3_result_error(ctx, e.message().toUtf8().constData(), -1);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid)
{
    *rowid = sqlite3_int64(static_cast<Cursor*>(cur)->rec) + 1;
    return SQLITE_OK;
}

int xUpdate(sqlite3_vtab* vt, int argc, sqlite3_value** argv, sqlite3_int64* rowid)
{
    TableFile& f = fileOf(vt);
    try {
        if (argc == 1) {
            PendingWrite w;
            w.kind = PendingWrite::Delete;
            w.index = quint32(sqlite3_value_int64(argv[0]) - 1);
            f.pending.push_back(std::move(w));
            f.flushBatchIfFull();
            return SQLITE_OK;
        }
        const int nFields = int(f.fields.size());
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw SqlError(QStringLiteral("Numarul inregistrarii nu se poate alege la adaugare (tabela %1)")
                                   .arg(f.displayName), f.displayName);
            // Encoded now, into the batch: nothing is written when a value does not fit.
            const qsizetype length = f.reader->recordLength();
            const qsizetype at = f.appended.size();
            if (f.appended.capacity() < at + length)
                f.appended.reserve(std::max(at + length, 2 * f.appended.capacity()));
            f.appended.resize(at + length);
            char* rec = f.appended.data() + at;
            rec[0] = ' ';
            try {
                // A record given whole: the fields given beside it (not NULL) replace their part.
                sqlite3_value* whole = argv[2 + nFields];
                const bool given = sqlite3_value_type(whole) != SQLITE_NULL;
                if (given) {
                    if (sqlite3_value_type(whole) != SQLITE_BLOB || sqlite3_value_bytes(whole) != length - 1)
                        throw SqlError(QStringLiteral("Inregistrarea nu are forma tabelei %1").arg(f.displayName),
                                       f.displayName);
                    std::memcpy(rec + 1, sqlite3_value_blob(whole), size_t(length - 1));
                }
                for (int i = 0; i < nFields; ++i)
                    if (!given || sqlite3_value_type(argv[2 + i]) != SQLITE_NULL)
                        f.encodeValue(i, argv[2 + i], rec + f.offsets[size_t(i)]);
            } catch (...) {
                f.appended.resize(at);
                throw;
            }
            const quint32 slot = quint32(at / length);
            if (!f.pending.empty() && f.pending.back().kind == PendingWrite::Append)
                ++f.pending.back().count;
            else
                f.pending.push_back(PendingWrite{PendingWrite::Append, slot, 1, {}});
            *rowid = sqlite3_int64(f.recordCount()) + ++f.pendingAppends;
            f.flushBatchIfFull();
            return SQLITE_OK;
        }
        const sqlite3_int64 oldId = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != oldId)
            throw SqlError(QStringLiteral("Numarul inregistrarii nu se poate schimba (tabela %1)")
                               .arg(f.displayName), f.displayName);
        if (!sqlite3_value_nochange(argv[2 + nFields]))
            throw SqlError(QStringLiteral("Inregistrarea se schimba camp cu camp (tabela %1)").arg(f.displayName),
                           f.displayName);
        PendingWrite w;
        w.kind = PendingWrite::Update;
        w.index = quint32(oldId - 1);
        QByteArray bytes;
        for (int i = 0; i < nFields; ++i) {
            // Columns the statement does not assign are left exactly as they are on disk.
            if (sqlite3_value_nochange(argv[2 + i]))
                continue;
            bytes.resize(f.fields[size_t(i)].width);
            f.encodeValue(i, argv[2 + i], bytes.data());
            const char* rec = f.raw(w.index);   // valid until the next read of the table
            if (std::memcmp(bytes.constData(), rec + f.offsets[size_t(i)], size_t(bytes.size())) != 0)
                w.changes.emplace_back(i, bytes);
        }
        if (!w.changes.empty()) {
            f.pending.push_back(std::move(w));
            f.flushBatchIfFull();
        }
        return SQLITE_OK;
    } catch (const SqlError& e) {
        ErrorDetail& d = lastErrorDetail();
        d.message = e.message();
        d.table = e.table();
        d.column = e.column();
        d.set = true;
        setError(vt, e.message());
        return SQLITE_CONSTRAINT;
    } catch (const dbf::Error& e) {
        ErrorDetail& d = lastErrorDetail();
        d.message = e.message();
        d.table = f.displayName;
        d.column = e.column();
        d.set = true;
        setError(vt, e.message());
        return SQLITE_ERROR;
    } catch (const std::exception& e) {
        setError(vt, QString::fromUtf8(e.what()));
        return SQLITE_ERROR;
    }
}

sqlite3_module& module()
{
    static sqlite3_module m = [] {
        sqlite3_module x;
        std::memset(&x, 0, sizeof x);
        x.iVersion = 1;
        x.xCreate = xConnect;
        x.xConnect = xConnect;
        x.xBestIndex = xBestIndex;
        x.xDisconnect = xDisconnect;
        x.xDestroy = xDisconnect;
        x.xOpen = xOpen;
        x.xClose = xClose;
        x.xFilter = xFilter;
        x.xNext = xNext;
        x.xEof = xEof;
        x.xColumn = xColumn;
        x.xRowid = xRowid;
        x.xUpdate = xUpdate;
        return x;
    }();
    return m;
}

} // namespace

void registerDbfModule(sqlite3* db, TableLookup* lookup)
{
    sqlite3_create_module(db, "dbf", &module(), lookup);
}

} // namespace sql
