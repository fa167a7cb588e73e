#include "platform/sql/engine.h"

#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"
#include "platform/dbf/transaction.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace sql {

namespace {

constexpr char Magic[8] = {'D', 'B', 'F', 'K', 'E', 'Y', 'S', '3'};
const QLatin1String Suffix(".index");
// A table written this recently may still change within the file system's time resolution
// (two seconds on some shares) without its time changing: its indexes are not kept.
constexpr qint64 SettleNs = 3'000'000'000;

// Checksum of the stored bytes: a damaged file gives other rows, not just a failed parse.
// Four lanes, so that one word's multiplication need not wait for the one before it.
quint64 checksum(const char* p, qsizetype n)
{
    constexpr quint64 M = 0xFF51AFD7ED558CCDull;
    const auto mix = [](quint64 h, quint64 w) {
        h = (h ^ w) * M;
        return h ^ (h >> 32);
    };
    quint64 lane[4] = {0x9E3779B97F4A7C15ull ^ quint64(n), 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                       0x27D4EB2F165667C5ull};
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32)
        for (int l = 0; l < 4; ++l) {
            quint64 w;
            std::memcpy(&w, p + i + 8 * l, 8);
            lane[l] = mix(lane[l], w);
        }
    quint64 h = mix(mix(mix(lane[0], lane[1]), lane[2]), lane[3]);
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        h = mix(h, w);
    }
    for (; i < n; ++i)
        h = (h ^ quint8(p[i])) * 0x100000001B3ull;
    return h;
}

// The table's header as it is on disk now (field layout, record count, date of last change).
QByteArray readHeader(const QString& path)
{
    QFile f;
    if (!dbf::fileio::openForReading(f, path))
        return {};
    const QByteArray head = f.read(32);
    if (head.size() < 32)
        return {};
    const quint16 length = qFromLittleEndian<quint16>(head.constData() + 8);
    if (length < 32 || !f.seek(0))
        return {};
    const QByteArray whole = f.read(length);
    return whole.size() == length ? whole : QByteArray();
}

// Another writer's transaction (or ours) is under way in the folder: what the table's bytes
// show is not what its readers see.
bool transactionRunning(const QString& tablePath)
{
    const QString journal = QFileInfo(tablePath).absolutePath() + QLatin1Char('/') + QLatin1String(dbf::kJournalFileName);
    return QFileInfo(journal).size() > 16;
}

class Out {
public:
    QByteArray bytes;
    void u8(quint8 v) { bytes.append(char(v)); }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void i64(qint64 v)
    {
        char b[8];
        qToLittleEndian(v, b);
        bytes.append(b, 8);
    }
    void u64(quint64 v) { i64(qint64(v)); }
    void list(std::span<const quint32> l)
    {
        u32(quint32(l.size()));
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(l.size()) * 4);
        char* p = bytes.data() + at;
        for (quint32 v : l) {
            qToLittleEndian(v, p);
            p += 4;
        }
    }
};

class In {
public:
    In(const char* p, qsizetype n) : m_p(p), m_end(p + n) {}
    bool ok = true;
    bool need(qsizetype n)
    {
        if (!ok || n < 0 || m_end - m_p < n)
            ok = false;
        return ok;
    }
    quint8 u8() { return need(1) ? quint8(*m_p++) : 0; }
    quint32 u32()
    {
        if (!need(4))
            return 0;
        const quint32 v = qFromLittleEndian<quint32>(m_p);
        m_p += 4;
        return v;
    }
    qint64 i64()
    {
        if (!need(8))
            return 0;
        const qint64 v = qFromLittleEndian<qint64>(m_p);
        m_p += 8;
        return v;
    }
    QByteArray bytes(qsizetype n)
    {
        if (!need(n))
            return {};
        QByteArray b(m_p, n);
        m_p += n;
        return b;
    }
    // Record numbers in rising order, each below count.
    bool list(quint32 count, std::vector<quint32>* l)
    {
        const quint32 n = u32();
        if (!need(qsizetype(n) * 4))
            return false;
        l->resize(n);
        for (quint32 k = 0; k < n; ++k, m_p += 4) {
            const quint32 v = qFromLittleEndian<quint32>(m_p);
            if (v >= count || (k > 0 && v <= (*l)[k - 1]))
                return ok = false;
            (*l)[k] = v;
        }
        return true;
    }
    // The same, added at *size in to (the records of all keys one after the other), which
    // holds room for room records.
    bool appendList(quint32 count, quint32* to, size_t* size, size_t room)
    {
        const quint32 n = u32();
        if (!need(qsizetype(n) * 4) || room - *size < n)
            return ok = false;
        to += *size;
        *size += n;
        for (quint32 k = 0; k < n; ++k, m_p += 4) {
            const quint32 v = qFromLittleEndian<quint32>(m_p);
            if (v >= count || (k > 0 && v <= to[k - 1]))
                return ok = false;
            to[k] = v;
        }
        return true;
    }
    void skip(qsizetype n)
    {
        if (need(n))
            m_p += n;
    }
    void skipList() { skip(qsizetype(u32()) * 4); }
    bool atEnd() const { return m_p == m_end; }
    const char* pos() const { return m_p; }

private:
    const char* m_p;
    const char* m_end;
};

quint64 slotHash(qint64 key)
{
    const quint64 h = quint64(key) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

quint64 slotHash(QByteArrayView key)
{
    return qHash(key, 0);
}

// A column's part of the file: its keys spread over parts by a hash of their bytes, each part
// with its own checksum in a table at the head, so that one key is found by reading the head
// and one part. The hash is fixed here (not Qt's, which may change with its version).
quint32 partOf(qint64 key, quint32 parts)
{
    char b[8];
    qToLittleEndian(key, b);
    return quint32(checksum(b, 8) >> 40) & (parts - 1);
}

quint32 partOf(QByteArrayView key, quint32 parts)
{
    return quint32(checksum(key.data(), key.size()) >> 40) & (parts - 1);
}

constexpr quint32 MaxParts = 1u << 16;
constexpr qsizetype PartEntrySize = 16;   // offset, length, checksum

// The head of a column's part: name, kind, key count, and where each part lies (part 0: the
// blank records, then the keys' parts), offsets from the start of the column's bytes.
struct ColumnHead {
    bool integer = false;
    quint32 distinct = 0;
    quint32 parts = 0;
    struct Part {
        quint32 offset, length;
        quint64 sum;
    };
    std::vector<Part> table;   // parts + 1 entries
};

// The head's size once its first bytes (nameSize, name, kind, key count, part count) are in;
// -1 when they are not all there or make no sense.
qsizetype columnHeadSize(const char* p, qsizetype n)
{
    In in(p, n);
    const quint32 nameSize = in.u32();
    in.skip(nameSize);
    in.u8();
    in.u32();
    const quint32 parts = in.u32();
    if (!in.ok || parts == 0 || parts > MaxParts || (parts & (parts - 1)) != 0)
        return -1;
    return in.pos() - p + qsizetype(parts + 1) * PartEntrySize + 8;
}

// Reads and checks the head of a column's bytes (size of them all: size); the parts must
// follow it one after the other up to the end.
bool readColumnHead(const char* p, qsizetype n, quint32 size, ColumnHead* head)
{
    const qsizetype headSize = columnHeadSize(p, n);
    if (headSize < 0 || headSize > n || headSize > qsizetype(size)
        || checksum(p, headSize - 8) != qFromLittleEndian<quint64>(p + headSize - 8))
        return false;
    In in(p, headSize - 8);
    in.skip(in.u32());   // the name
    head->integer = in.u8() != 0;
    head->distinct = in.u32();
    head->parts = in.u32();
    head->table.resize(head->parts + 1);
    quint64 at = quint64(headSize);
    for (ColumnHead::Part& part : head->table) {
        part.offset = in.u32();
        part.length = in.u32();
        part.sum = quint64(in.i64());
        if (part.offset != at)
            return false;
        at += part.length;
    }
    return in.ok && at == size;
}

// The size and name of the column whose bytes begin at f's place (its size first, then the
// name's); false when the file is cut or damaged there.
bool nextColumn(QFile& f, qint64 length, qint64* at, quint32* size, QByteArray* name)
{
    *at = f.pos();
    char lengths[8];
    if (f.read(lengths, 8) != 8)
        return false;
    *size = qFromLittleEndian<quint32>(lengths);
    const quint32 nameSize = qFromLittleEndian<quint32>(lengths + 4);
    if (*size < 4 || nameSize > *size - 4 || *at + 4 + qint64(*size) > length)
        return false;
    *name = f.read(nameSize);
    return name->size() == qsizetype(nameSize);
}

// The identity at the file's start: the table exactly as it was read when the indexes were
// made. Leaves f at the first column's bytes.
bool openIndexFile(const TableFile& file, QFile& f, quint32* columns)
{
    if (!file.reader || transactionRunning(file.path))
        return false;
    // Opened as the tables are, so that another process may replace it meanwhile (Windows).
    if (!dbf::fileio::openForReading(f, indexFilePath(file.path)))
        return false;
    // A stale file, or one of an earlier layout, is not read further.
    constexpr qsizetype HeadSize = sizeof Magic + 20;
    char head[HeadSize];
    if (f.read(head, HeadSize) != HeadSize || std::memcmp(head, Magic, sizeof Magic) != 0
        || qFromLittleEndian<qint64>(head + sizeof Magic) != file.stamp.size
        || qFromLittleEndian<qint64>(head + sizeof Magic + 8) != file.stamp.mtimeNs)
        return false;
    const quint32 headerLength = qFromLittleEndian<quint32>(head + sizeof Magic + 16);
    if (headerLength > 0xffff || HeadSize + headerLength + 16 > f.size())
        return false;
    QByteArray start(HeadSize + qsizetype(headerLength) + 16, Qt::Uninitialized);
    std::memcpy(start.data(), head, HeadSize);
    if (f.read(start.data() + HeadSize, start.size() - HeadSize) != start.size() - HeadSize
        || checksum(start.constData(), start.size() - 8) != qFromLittleEndian<quint64>(start.constData() + start.size() - 8))
        return false;
    In counts(start.constData() + HeadSize + headerLength, 8);
    const quint32 count = counts.u32();
    *columns = counts.u32();
    return count == file.recordCount() && QByteArrayView(start).sliced(HeadSize, headerLength) == readHeader(file.path);
}

} // namespace

std::span<const quint32> FlatKeys::recordsOf(size_t key) const
{
    const quint32 from = key == 0 ? 0 : ends[key - 1];
    return {records.get() + from, ends[key] - from};
}

QByteArrayView FlatKeys::textOf(size_t key) const
{
    const quint32 from = key == 0 ? 0 : textEnds[key - 1];
    return QByteArrayView(texts.constData() + from, textEnds[key] - from);
}

void FlatKeys::makeSlots(bool integer)
{
    size_t capacity = 8;
    while (capacity < 2 * size())
        capacity *= 2;
    buckets.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t k = 0; k < size(); ++k) {
        size_t at = (integer ? slotHash(ints[k]) : slotHash(textOf(k))) & mask;
        while (buckets[at] != 0)
            at = (at + 1) & mask;
        buckets[at] = quint32(k + 1);
    }
}

std::span<const quint32> FlatKeys::find(qint64 key) const
{
    const size_t mask = buckets.size() - 1;
    for (size_t at = slotHash(key) & mask; buckets[at] != 0; at = (at + 1) & mask)
        if (ints[buckets[at] - 1] == key)
            return recordsOf(buckets[at] - 1);
    return {};
}

std::span<const quint32> FlatKeys::find(QByteArrayView key) const
{
    const size_t mask = buckets.size() - 1;
    for (size_t at = slotHash(key) & mask; buckets[at] != 0; at = (at + 1) & mask)
        if (textOf(buckets[at] - 1) == key)
            return recordsOf(buckets[at] - 1);
    return {};
}

void ColumnIndex::thaw()
{
    if (!flat)
        return;
    const std::shared_ptr<const FlatKeys> keys = std::move(flat);
    flat.reset();
    for (size_t k = 0; k < keys->size(); ++k) {
        const std::span<const quint32> recs = keys->recordsOf(k);
        if (integer)
            ints.emplace(keys->ints[k], std::vector<quint32>(recs.begin(), recs.end()));
        else
            texts.insert(keys->textOf(k).toByteArray(), std::vector<quint32>(recs.begin(), recs.end()));
    }
}

void ColumnIndex::freezeTexts()
{
    if (flat || integer)
        return;
    auto keys = std::make_shared<FlatKeys>();
    size_t total = 0;
    for (const auto& list : texts)
        total += list.size();
    keys->records = std::make_unique_for_overwrite<quint32[]>(total);
    keys->ends.reserve(size_t(texts.size()));
    keys->textEnds.reserve(size_t(texts.size()));
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        keys->texts.append(it.key());
        keys->textEnds.push_back(quint32(keys->texts.size()));
        std::copy(it.value().begin(), it.value().end(), keys->records.get() + keys->recordCount);
        keys->recordCount += it.value().size();
        keys->ends.push_back(quint32(keys->recordCount));
    }
    keys->makeSlots(false);
    flat = std::move(keys);
    texts = {};
}

void ColumnIndex::ascending(const std::function<void(std::span<const quint32> records)>& visit) const
{
    if (flat) {
        std::vector<quint32> order(flat->size());
        std::iota(order.begin(), order.end(), 0u);
        if (integer)
            std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return flat->ints[a] < flat->ints[b]; });
        else
            std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return flat->textOf(a) < flat->textOf(b); });
        for (quint32 k : order)
            visit(flat->recordsOf(k));
    } else if (integer) {
        std::vector<std::pair<qint64, const std::vector<quint32>*>> keys;
        keys.reserve(ints.size());
        for (const auto& [k, recs] : ints)
            keys.emplace_back(k, &recs);
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& k : keys)
            visit(*k.second);
    } else {
        std::vector<std::pair<const QByteArray*, const std::vector<quint32>*>> keys;
        keys.reserve(size_t(texts.size()));
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            keys.emplace_back(&it.key(), &it.value());
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        for (const auto& k : keys)
            visit(*k.second);
    }
}

std::span<const quint32> ColumnIndex::find(qint64 key) const
{
    if (flat)
        return flat->find(key);
    auto it = ints.find(key);
    return it == ints.end() ? std::span<const quint32>() : std::span<const quint32>(it->second);
}

std::span<const quint32> ColumnIndex::find(const QByteArray& key) const
{
    if (flat)
        return flat->find(QByteArrayView(key));
    auto it = texts.find(key);
    return it == texts.end() ? std::span<const quint32>() : std::span<const quint32>(it.value());
}

QString indexFilePath(const QString& tablePath)
{
    return tablePath + Suffix;
}

bool Database::isIndexFile(const QString& fileName)
{
    // Also one an earlier build was writing: "<table>.index.XXXXXX" where the system has no
    // unnamed temporary files (this build writes under an engine temporary name).
    static const QRegularExpression writing(QStringLiteral("\\.index\\.[A-Za-z0-9]{6}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return fileName.endsWith(Suffix, Qt::CaseInsensitive) || writing.match(fileName).hasMatch();
}

std::map<int, ColumnIndex> loadIndexFile(const TableFile& file, const std::function<bool(const QString& column)>& wanted,
                                         PassedIndexColumns* passed,
                                         const std::function<void(int field, const ColumnIndex& index)>& loaded)
{
    if (passed)
        *passed = {};
    PassedIndexColumns kept;   // handed over only when the whole file was read
    QFile f;
    quint32 columns = 0;
    if (!openIndexFile(file, f, &columns))
        return {};
    const qint64 length = f.size();
    const quint32 count = file.recordCount();
    // Each column's bytes are checked part by part: a column is read, checked and handed on
    // before the next, and one not wanted is passed over unread.
    std::map<int, ColumnIndex> out;
    QByteArray section;
    for (quint32 c = 0; c < columns; ++c) {
        qint64 at = 0;
        quint32 size = 0;
        QByteArray nameBytes;
        if (!nextColumn(f, length, &at, &size, &nameBytes))
            return {};
        const QString name = QString::fromLatin1(nameBytes);
        const bool want = !wanted || wanted(name);
        if (!want && !passed) {
            if (!f.seek(at + 4 + size))
                return {};
            continue;
        }
        // Read whole, with its size: kept as it lies when passed over.
        section.resize(4 + qsizetype(size));
        if (!f.seek(at) || f.read(section.data(), section.size()) != section.size())
            return {};
        const char* bytes = section.constData() + 4;
        ColumnHead head;
        if (!readColumnHead(bytes, size, size, &head))
            return {};
        for (const ColumnHead::Part& part : head.table)
            if (checksum(bytes + part.offset, part.length) != part.sum)
                return {};
        if (!want) {
            kept.bytes.append(section);
            ++kept.count;
            continue;
        }
        const int field = file.reader->fieldIndex(name);
        ColumnIndex ix;
        ix.integer = head.integer;
        if (field < 0 || !file.indexable(field) || ix.integer != file.integerKeys(field))
            return {};
        In blanks(bytes + head.table[0].offset, head.table[0].length);
        if (!blanks.list(count, &ix.blanks) || !blanks.atEnd())
            return {};
        if (qsizetype(head.distinct) * 8 > qsizetype(size))
            return {};
        auto flat = std::make_shared<FlatKeys>();
        flat->ends.reserve(head.distinct);
        if (ix.integer)
            flat->ints.reserve(head.distinct);
        else
            flat->textEnds.reserve(head.distinct);
        const size_t room = count - ix.blanks.size();
        flat->records = std::make_unique_for_overwrite<quint32[]>(room);
        for (quint32 p = 1; p <= head.parts; ++p) {
            In in(bytes + head.table[p].offset, head.table[p].length);
            while (in.ok && !in.atEnd() && flat->size() < head.distinct) {
                if (ix.integer) {
                    flat->ints.push_back(in.i64());
                } else {
                    const quint32 n = in.u32();
                    if (!in.need(n))
                        break;
                    flat->texts.append(in.pos(), n);
                    in.skip(n);
                    flat->textEnds.push_back(quint32(flat->texts.size()));
                }
                in.appendList(count, flat->records.get(), &flat->recordCount, room);
                flat->ends.push_back(quint32(flat->recordCount));
            }
            if (!in.ok || !in.atEnd())
                return {};
        }
        if (flat->size() != head.distinct)
            return {};
        flat->makeSlots(ix.integer);
        ix.flat = std::move(flat);
        const ColumnIndex& made = out.emplace(field, std::move(ix)).first->second;
        if (loaded)
            loaded(field, made);
    }
    if (f.pos() != length)
        return {};
    if (passed)
        *passed = std::move(kept);
    return out;
}

bool lookUpIndexFile(const TableFile& file, int field, qint64 intKey, const QByteArray& textKey, std::vector<quint32>* out)
{
    QFile f;
    quint32 columns = 0;
    if (!openIndexFile(file, f, &columns))
        return false;
    const QByteArray wanted = file.fields[size_t(field)].name.toLatin1();
    const qint64 length = f.size();
    const quint32 count = file.recordCount();
    for (quint32 c = 0; c < columns; ++c) {
        qint64 at = 0;
        quint32 size = 0;
        QByteArray name;
        if (!nextColumn(f, length, &at, &size, &name))
            return false;
        const quint32 nameSize = quint32(name.size());
        if (name.compare(wanted, Qt::CaseInsensitive) != 0) {
            if (!f.seek(at + 4 + size))
                return false;
            continue;
        }
        // The head: its first bytes tell its size.
        QByteArray head(4 + nameSize + 9, Qt::Uninitialized);
        qToLittleEndian(nameSize, head.data());
        std::memcpy(head.data() + 4, name.constData(), nameSize);
        if (f.read(head.data() + 4 + nameSize, 9) != 9)
            return false;
        const qsizetype headSize = columnHeadSize(head.constData(), head.size());
        if (headSize < 0 || headSize > qsizetype(size))
            return false;
        const qsizetype had = head.size();
        head.resize(headSize);
        if (f.read(head.data() + had, headSize - had) != headSize - had)
            return false;
        ColumnHead h;
        if (!readColumnHead(head.constData(), head.size(), size, &h)
            || h.integer != file.integerKeys(field))
            return false;
        const ColumnHead::Part& part =
            h.table[1 + (h.integer ? partOf(intKey, h.parts) : partOf(QByteArrayView(textKey), h.parts))];
        QByteArray bytes(part.length, Qt::Uninitialized);
        if (!f.seek(at + 4 + part.offset) || f.read(bytes.data(), bytes.size()) != bytes.size()
            || checksum(bytes.constData(), bytes.size()) != part.sum)
            return false;
        out->clear();
        In in(bytes.constData(), bytes.size());
        while (in.ok && !in.atEnd()) {
            bool same;
            if (h.integer) {
                same = in.i64() == intKey;
            } else {
                const quint32 n = in.u32();
                same = in.need(n) && QByteArrayView(in.pos(), n) == QByteArrayView(textKey);
                in.skip(n);
            }
            if (same)
                return in.list(count, out);
            in.skipList();
        }
        return in.ok;
    }
    return false;
}

bool indexFileShowsNoDeleted(const QString& tablePath)
{
    TableFile file(tablePath);
    file.ahead = true;   // read only
    try {
        file.reload();
    } catch (const dbf::Error&) {
        return false;
    }
    bool first = true;
    const std::map<int, ColumnIndex> stored = loadIndexFile(file, [&](const QString&) { return std::exchange(first, false); });
    if (stored.empty())
        return false;
    // Every record not deleted is in each column's index, once: one column tells it.
    const ColumnIndex& ix = stored.begin()->second;
    size_t live = ix.blanks.size();
    if (ix.flat)
        live += ix.flat->recordCount;
    else if (ix.integer)
        for (const auto& [key, list] : ix.ints)
            live += list.size();
    else
        for (const auto& list : ix.texts)
            live += list.size();
    return live == file.recordCount();
}

QByteArray indexFileBytes(const TableFile& file, const std::map<int, ColumnIndex>& indexes, qint64 readSinceNs,
                          const PassedIndexColumns& passed)
{
    if (!file.reader || indexes.empty() || file.stamp.mtimeNs > readSinceNs - SettleNs || transactionRunning(file.path))
        return {};
    const QByteArray header = readHeader(file.path);
    if (header.isEmpty())
        return {};
    Out out;
    out.bytes.append(Magic, sizeof Magic);
    out.i64(file.stamp.size);
    out.i64(file.stamp.mtimeNs);
    out.u32(quint32(header.size()));
    out.bytes.append(header);
    out.u32(file.recordCount());
    out.u32(quint32(indexes.size()) + passed.count);
    out.u64(checksum(out.bytes.constData(), out.bytes.size()));
    for (const auto& [field, ix] : indexes) {
        // The keys, wherever this index holds them.
        struct Key {
            qint64 integer;
            QByteArrayView text;
            std::span<const quint32> records;
        };
        std::vector<Key> keys;
        keys.reserve(ix.distinct());
        if (ix.flat) {
            const FlatKeys& flat = *ix.flat;
            for (size_t k = 0; k < flat.size(); ++k)
                keys.push_back({ix.integer ? flat.ints[k] : 0, ix.integer ? QByteArrayView() : flat.textOf(k), flat.recordsOf(k)});
        } else if (ix.integer) {
            for (const auto& [key, list] : ix.ints)
                keys.push_back({key, {}, list});
        } else {
            for (auto it = ix.texts.cbegin(); it != ix.texts.cend(); ++it)
                keys.push_back({0, QByteArrayView(it.key()), it.value()});
        }
        // Parts of about the head's size: one look-up reads the head and one part.
        quint64 bytes = 0;
        for (const Key& k : keys)
            bytes += (ix.integer ? 8 : 4 + quint64(k.text.size())) + 4 + 4 * quint64(k.records.size());
        quint32 parts = 1;
        while (parts < MaxParts && quint64(parts) * parts * PartEntrySize < bytes)
            parts *= 2;
        std::vector<std::vector<quint32>> byPart(parts);
        for (quint32 k = 0; k < keys.size(); ++k)
            byPart[ix.integer ? partOf(keys[k].integer, parts) : partOf(keys[k].text, parts)].push_back(k);

        const qsizetype at = out.bytes.size();
        out.u32(0);   // the column's size, filled in once it is written
        const qsizetype start = out.bytes.size();
        const QByteArray name = file.fields[size_t(field)].name.toLatin1();
        out.u32(quint32(name.size()));
        out.bytes.append(name);
        out.u8(ix.integer ? 1 : 0);
        out.u32(quint32(keys.size()));
        out.u32(parts);
        const qsizetype table = out.bytes.size();
        out.bytes.resize(table + qsizetype(parts + 1) * PartEntrySize + 8);
        const auto endPart = [&](quint32 p, qsizetype from) {
            char* e = out.bytes.data() + table + qsizetype(p) * PartEntrySize;
            qToLittleEndian(quint32(from - start), e);
            qToLittleEndian(quint32(out.bytes.size() - from), e + 4);
            qToLittleEndian(checksum(out.bytes.constData() + from, out.bytes.size() - from), e + 8);
        };
        qsizetype from = out.bytes.size();
        out.list(ix.blanks);
        endPart(0, from);
        for (quint32 p = 0; p < parts; ++p) {
            from = out.bytes.size();
            for (quint32 k : byPart[p]) {
                if (ix.integer) {
                    out.i64(keys[k].integer);
                } else {
                    out.u32(quint32(keys[k].text.size()));
                    out.bytes.append(keys[k].text);
                }
                out.list(keys[k].records);
            }
            endPart(p + 1, from);
        }
        const qsizetype headEnd = table + qsizetype(parts + 1) * PartEntrySize;
        qToLittleEndian(checksum(out.bytes.constData() + start, headEnd - start), out.bytes.data() + headEnd);
        qToLittleEndian(quint32(out.bytes.size() - start), out.bytes.data() + at);
    }
    out.bytes.append(passed.bytes);
    return out.bytes;
}

void writeIndexFile(const QString& tablePath, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Whole or not at all, replaced as a table is: a reader on another machine sees the old
    // file or the new one, and a reader of the old one does not make the write fail.
    try {
        dbf::replaceFileWith(indexFilePath(tablePath), bytes);
    } catch (const dbf::Error&) {
        // Not written: the next run builds the indexes from the table again.
    }
}

qint64 wallClockNs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1'000'000;
}

} // namespace sql
