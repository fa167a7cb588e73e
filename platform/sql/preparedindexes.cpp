#include "platform/sql/engine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>

namespace sql {

// One column of one table: its index once built, with the state of the file it was built from.
struct PreparedIndexes::Entry {
    enum State { Queued, Running, Ready } state = Queued;
    dbf::ChangeStamp stamp;
    dbf::Fields fields;
    ColumnIndex index;
};

namespace {

QString keyOf(const QString& path)
{
    return QFileInfo(dbf::resolveTableFile(path)).absoluteFilePath();
}

QString columnKey(const QString& tableKey, const QString& column)
{
    return tableKey + QLatin1Char('\n') + column.toUpper();
}

} // namespace

PreparedIndexes& PreparedIndexes::instance()
{
    // Made on first use, after the file layer's own state: gone before it at exit.
    static PreparedIndexes prepared;
    return prepared;
}

PreparedIndexes::PreparedIndexes() : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
    // A build still running at exit uses state of the file layer made on its own thread, after
    // this object, and so destroyed before it: the builds end with the application object,
    // before any such state goes.
    if (QCoreApplication::instance())
        qAddPostRoutine([] {
            PreparedIndexes& prepared = instance();
            prepared.clear();
            prepared.m_pool->waitForDone();
        });
}

PreparedIndexes::~PreparedIndexes()
{
    clear();
    m_pool->waitForDone();
}

void PreparedIndexes::start(const QString& tableFile, const QStringList& columns, bool ranked)
{
    const QString& key = tableFile;
    quint64 round = 0;
    // A column already prepared or being prepared is not asked for twice; the others of a
    // table are built together, in one pass over it.
    QStringList wanted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QString& column : columns) {
            const QString k = columnKey(key, column);
            if (m_entries.contains(k))
                continue;
            m_entries.insert(k, std::make_shared<Entry>());
            wanted << column.toUpper();
        }
        round = m_round;
    }
    if (!wanted.isEmpty())
        m_pool->start([this, key, round, wanted, ranked] { build(key, round, wanted, ranked); });
}

void PreparedIndexes::build(const QString& key, quint64 round, const QStringList& columns, bool ranked)
{
    std::vector<std::pair<QString, std::shared_ptr<Entry>>> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (round != m_round)
            return;
        for (const QString& column : columns) {
            // Taken over by a statement, or forgotten, before its turn came.
            const std::shared_ptr<Entry> entry = m_entries.value(columnKey(key, column));
            if (!entry || entry->state != Entry::Queued)
                continue;
            entry->state = Entry::Running;
            entries.emplace_back(column, entry);
        }
    }
    if (entries.empty())
        return;
    std::function<void()> gate;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        gate = m_gate;
    }
    if (gate)
        gate();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy << key;
    }
    // Made before the table's file, so that it ends after the file is closed.
    const auto done = qScopeGuard([this, &key] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy.removeOne(key);
    });
    TableFile file(key);
    file.ahead = true;
    bool whole = false;
    QByteArray keep;   // the indexes for the file beside the table, when built from the table
    try {
        const qint64 since = wallClockNs();
        file.reload();
        std::vector<int> fields;
        for (const auto& entry : entries) {
            const int field = file.reader->fieldIndex(entry.first);
            if (field >= 0 && file.indexable(field))
                fields.push_back(field);
        }
        // Only the columns asked for come in from the file beside the table; the others it
        // holds are kept as they lie, to be written again beside those built now.
        PassedIndexColumns others;
        // A column read from the file is ready at once: a statement waiting for it need not
        // wait for the table's other columns.
        const auto ready = [&](int field, const ColumnIndex& index) {
            if (ranked)
                return;   // its ranks come once every column is in
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (auto& [column, entry] : entries)
                    if (column.compare(file.fields[size_t(field)].name, Qt::CaseInsensitive) == 0 && round == m_round
                        && entry->state == Entry::Running && m_entries.value(columnKey(key, column)) == entry) {
                        entry->stamp = file.stamp;
                        entry->fields = file.fields;
                        entry->index = index;
                        entry->state = Entry::Ready;
                    }
            }
            m_changed.notify_all();
        };
        file.indexes = loadIndexFile(file, [&](const QString& name) { return columns.contains(name.toUpper()); }, &others,
                                     ready);
        std::vector<int> missing;
        for (int field : fields)
            if (!file.indexes.count(field))
                missing.push_back(field);
        if (!missing.empty()) {
            file.buildIndexes(missing);
            keep = indexFileBytes(file, file.indexes, since, others);
        }
        // The first ORDER BY of a column need not sort its values on the statement's thread.
        if (ranked)
            for (auto& [field, ix] : file.indexes)
                ix.rankOfRecords(file.recordCount());
        // Written to while it was read: what was read may mix two states of the file.
        whole = dbf::changeStamp(key) == file.stamp;
    } catch (const dbf::Error&) {
        whole = false;   // damaged or gone: the statement that needs it will say so
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [column, entry] : entries) {
            const QString k = columnKey(key, column);
            if (m_entries.value(k) != entry)
                continue;
            const int field = file.reader ? file.reader->fieldIndex(column) : -1;
            auto ix = field >= 0 ? file.indexes.find(field) : file.indexes.end();
            if (whole && round == m_round && ix != file.indexes.end()) {
                entry->stamp = file.stamp;
                entry->fields = file.fields;
                entry->index = std::move(ix->second);
                entry->state = Entry::Ready;
            } else {
                m_entries.remove(k);
            }
        }
    }
    m_changed.notify_all();
    if (whole)
        writeIndexFile(key, keep);
}

std::optional<ColumnIndex> PreparedIndexes::take(const TableFile& file, int field)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_entries.isEmpty())
        return std::nullopt;
    const QString key = columnKey(QFileInfo(file.path).absoluteFilePath(), file.fields[size_t(field)].name);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    const std::shared_ptr<Entry> entry = it.value();
    if (entry->state == Entry::Queued) {
        // Not begun: the statement builds what it needs itself rather than wait its turn.
        m_entries.remove(key);
        return std::nullopt;
    }
    m_changed.wait(lock, [&] { return entry->state == Entry::Ready || m_entries.value(key) != entry; });
    if (m_entries.value(key) != entry)
        return std::nullopt;
    m_entries.remove(key);
    // Only an index of the file as the statement sees it.
    if (!(entry->stamp == file.stamp) || entry->fields != file.fields)
        return std::nullopt;
    return std::optional<ColumnIndex>(std::move(entry->index));
}

bool PreparedIndexes::building(const TableFile& file, int field)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.isEmpty())
        return false;
    const auto it = m_entries.find(columnKey(QFileInfo(file.path).absoluteFilePath(), file.fields[size_t(field)].name));
    return it != m_entries.end() && it.value()->state != Entry::Ready;
}

bool PreparedIndexes::builtWithin(const QString& path, const QStringList& columns, int waitMs)
{
    const QString key = keyOf(path);
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(std::max(0, waitMs)), [&] {
        return std::none_of(columns.begin(), columns.end(), [&](const QString& column) {
            const auto it = m_entries.constFind(columnKey(key, column));
            return it != m_entries.constEnd() && it.value()->state != Entry::Ready;
        });
    });
}

void PreparedIndexes::setGate(std::function<void()> gate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gate = std::move(gate);
}

void PreparedIndexes::clear()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_round;
        m_entries.clear();
    }
    m_changed.notify_all();
}

bool PreparedIndexes::buildingUnder(const QString& folder)
{
    const QString prefix = folder + QLatin1Char('/');
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.value()->state != Entry::Ready && it.key().startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return std::any_of(m_busy.cbegin(), m_busy.cend(),
                       [&](const QString& path) { return path.startsWith(prefix, Qt::CaseInsensitive); });
}

void PreparedIndexes::wait()
{
    m_pool->waitForDone();
}

} // namespace sql
