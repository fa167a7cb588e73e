#include "platform/sql/engine.h"

#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace sql {

struct PreparedIndexes::Entry {
    enum State { Queued, Running, Ready } state = Queued;
    dbf::ChangeStamp stamp;
    dbf::Fields fields;
    std::map<int, ColumnIndex> indexes;
};

namespace {

QString keyOf(const QString& path)
{
    return QFileInfo(dbf::resolveTableFile(path)).absoluteFilePath();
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
}

PreparedIndexes::~PreparedIndexes()
{
    clear();
    m_pool->waitForDone();
}

void PreparedIndexes::start(const QStringList& paths, const QStringList& columns)
{
    for (const QString& path : paths) {
        if (!dbf::tableFileExists(path))
            continue;
        const QString key = keyOf(path);
        quint64 round = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_entries.contains(key))
                continue;
            m_entries.insert(key, std::make_shared<Entry>());
            round = m_round;
        }
        m_pool->start([this, key, round, columns] { build(key, round, columns); });
    }
}

void PreparedIndexes::build(const QString& key, quint64 round, const QStringList& columns)
{
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entry = m_entries.value(key);
        // Taken over by a statement, or forgotten, before its turn came.
        if (round != m_round || !entry || entry->state != Entry::Queued)
            return;
        entry->state = Entry::Running;
    }
    TableFile file(key);
    file.ahead = true;
    bool whole = false;
    QByteArray keep;   // the indexes for the file beside the table, when built from the table
    try {
        const qint64 since = wallClockNs();
        file.reload();
        std::vector<int> fields;
        for (const QString& column : columns) {
            const int field = file.reader->fieldIndex(column);
            if (field >= 0 && file.indexable(field))
                fields.push_back(field);
        }
        std::map<int, ColumnIndex> stored = loadIndexFile(file);
        if (!fields.empty() && std::all_of(fields.begin(), fields.end(), [&](int f) { return stored.count(f) > 0; })) {
            file.indexes = std::move(stored);
        } else {
            file.buildIndexes(fields);
            keep = indexFileBytes(file, file.indexes, since);
        }
        // Written to while it was read: what was read may mix two states of the file.
        whole = dbf::changeStamp(key) == file.stamp;
    } catch (const dbf::Error&) {
        whole = false;   // damaged or gone: the statement that needs it will say so
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (whole && round == m_round && m_entries.value(key) == entry) {
            entry->stamp = file.stamp;
            entry->fields = file.fields;
            entry->indexes = std::move(file.indexes);
            entry->state = Entry::Ready;
        } else if (m_entries.value(key) == entry) {
            m_entries.remove(key);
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
    const QString key = QFileInfo(file.path).absoluteFilePath();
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
    // Only an index of the file as the statement sees it.
    if (!(entry->stamp == file.stamp) || entry->fields != file.fields) {
        m_entries.remove(key);
        return std::nullopt;
    }
    auto ix = entry->indexes.find(field);
    if (ix == entry->indexes.end())
        return std::nullopt;
    std::optional<ColumnIndex> out(std::move(ix->second));
    entry->indexes.erase(ix);
    if (entry->indexes.empty())
        m_entries.remove(key);
    return out;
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

void PreparedIndexes::wait()
{
    m_pool->waitForDone();
}

} // namespace sql
