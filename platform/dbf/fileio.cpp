#include "platform/dbf/fileio.h"

#include "platform/dbf/changelog.h"
#include "platform/dbf/dbf_internal.h"
#include "platform/dbf/sysfile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace dbf {

namespace {

std::atomic<fileio::Recorder*> g_recorder{nullptr};

QString pathOf(int fd) { return sysfile::pathOf(fd); }

QByteArray native(const QString& p) { return sysfile::path(p); }

constexpr qint64 kPage = 4096;
// What a run costs beside its bytes (map node, array header), counted against the limit so
// that many small runs are bounded as well.
constexpr qint64 kRunOverhead = 96;

// Byte runs of table files written inside a transaction and not yet in the files. A run holds
// exactly the bytes written (runs that meet or overlap are merged): an update of one field of
// every record of a year keeps a few bytes per record, not a page, and reads nothing to fill.
struct CachedFile {
    QString folder;       // writers' lock key of the transaction that wrote them
    int fd = -1;          // our own descriptor, for writing them out
    qint64 size = 0;      // the file's size with the runs in it
    std::map<qint64, QByteArray> runs;   // offset -> bytes
};

std::mutex g_cacheMutex;
std::map<std::pair<quint64, quint64>, CachedFile> g_cache;
std::atomic<int> g_cachedFiles{0};
// Bytes held (runs and their overhead) before a transaction writes them out early: 64 MiB by
// default, which holds an update of a few fields of every record of a year of the largest
// register (some 50,000 records) in memory until the commit.
qint64 g_bytesLimit = 64 * 1024 * 1024;
qint64 g_bytes = 0;

// Runs at most this far apart are written out together, in spans of at most kSpanMost.
constexpr qint64 kJoinGap = 4 * kPage;
constexpr qint64 kSpanMost = 1024 * 1024;

qint64 runCost(const QByteArray& run) { return run.size() + kRunOverhead; }

bool keyOf(int fd, std::pair<quint64, quint64>* key, qint64* size = nullptr)
{
    sysfile::Stat st;
    if (sysfile::fstat(fd, &st) != 0)
        return false;
    *key = {quint64(st.st_dev), quint64(st.st_ino)};
    if (size)
        *size = st.st_size;
    return true;
}

} // namespace

namespace fileio {

void setRecorder(Recorder* recorder) { g_recorder = recorder; }

void setCachePages(int pages)
{
    std::lock_guard<std::mutex> g(g_cacheMutex);
    g_bytesLimit = std::max(1, pages) * kPage;
}

namespace {

bool openAs(QFile& file, const QString& path, int flags, QIODevice::OpenMode mode)
{
    const int fd = sysfile::open(native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!file.open(fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        sysfile::close(fd);
        return false;
    }
    return true;
}

} // namespace

bool openForReading(QFile& file, const QString& path)
{
    return openAs(file, path, O_RDONLY, QIODevice::ReadOnly);
}

bool openForUpdate(QFile& file, const QString& path)
{
    return openAs(file, path, O_RDWR, QIODevice::ReadWrite);
}

} // namespace fileio

namespace detail {

bool pwriteAll(int fd, const void* buf, size_t n, qint64 offset)
{
    noteChange(fd, offset, qint64(n));
    size_t done = 0;
    while (done < n) {
        const ssize_t r = sysfile::pwrite(fd, static_cast<const char*>(buf) + done, n - done, offset + qint64(done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(r);
    }
    if (fileio::Recorder* r = g_recorder)
        r->wrote(pathOf(fd), offset, QByteArray(static_cast<const char*>(buf), qsizetype(n)));
    return true;
}

bool truncateFile(int fd, qint64 size)
{
    noteChange(fd, size, 0);
    if (sysfile::ftruncate(fd, size) != 0)
        return false;
    if (fileio::Recorder* r = g_recorder)
        r->truncated(pathOf(fd), size);
    return true;
}

bool syncFile(int fd)
{
    if (sysfile::fdatasync(fd) != 0)
        return false;
    if (fileio::Recorder* r = g_recorder)
        r->synced(pathOf(fd));
    return true;
}

void startWriteback(int fd)
{
    // Only a start: a failure shows in the sync that follows.
    sysfile::startWriteback(fd);
}

bool recordingFiles() { return g_recorder.load() != nullptr; }

bool syncFolder(const QString& folder)
{
    const int dfd = sysfile::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    int rc = sysfile::fsync(dfd);
    // A file system that cannot sync a folder's entries has nothing more to offer.
    if (rc != 0 && (errno == EINVAL || errno == ENOTSUP))
        rc = 0;
    const int saved = errno;
    if (rc == 0)
        if (fileio::Recorder* r = g_recorder)
            r->synced(QFileInfo(folder).absoluteFilePath());
    sysfile::close(dfd);
    errno = saved;
    return rc == 0;
}

bool renameFile(const QString& from, const QString& to)
{
    if (sysfile::rename(native(from).constData(), native(to).constData()) != 0)
        return false;
    if (fileio::Recorder* r = g_recorder)
        r->renamed(from, to);
    return true;
}

bool linkFile(const QString& from, const QString& to)
{
    if (sysfile::link(native(from).constData(), native(to).constData()) != 0)
        return false;
    if (fileio::Recorder* r = g_recorder) {
        const int fd = sysfile::open(native(to).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            QByteArray all(qsizetype(tableSize(fd)), '\0');
            size_t got = 0;
            preadAll(fd, all.data(), size_t(all.size()), 0, &got);
            sysfile::close(fd);
            r->linked(from, to, all.left(qsizetype(got)));
        }
    }
    return true;
}

bool removeFile(const QString& path)
{
    if (sysfile::unlink(native(path).constData()) != 0)
        return false;
    if (fileio::Recorder* r = g_recorder)
        r->removed(path);
    return true;
}

bool readTable(int fd, void* buf, size_t n, qint64 offset, size_t* got)
{
    std::pair<quint64, quint64> key;
    if (g_cachedFiles.load() == 0 || !keyOf(fd, &key))
        key = {0, 0};
    return readTable(fd, key, buf, n, offset, got);
}

bool readTable(int fd, std::pair<quint64, quint64> key, void* buf, size_t n, qint64 offset, size_t* got)
{
    size_t have = 0;
    const bool whole = preadAll(fd, buf, n, offset, &have);
    if (g_cachedFiles.load() == 0) {
        if (got)
            *got = have;
        return whole;
    }
    std::lock_guard<std::mutex> g(g_cacheMutex);
    auto it = g_cache.find(key);
    if (it == g_cache.end()) {
        if (got)
            *got = have;
        return whole;
    }
    const CachedFile& f = it->second;
    // Bytes on disk past the runs' size were appended straight into the file (writeTable).
    const qint64 end = std::min<qint64>(offset + qint64(n), std::max(f.size, offset + qint64(have)));
    char* out = static_cast<char*>(buf);
    if (end - offset > qint64(have))   // past the file's end on disk: only what the runs hold
        std::memset(out + have, 0, size_t(end - offset - qint64(have)));
    have = end > offset ? size_t(end - offset) : 0;
    auto p = f.runs.upper_bound(offset);
    if (p != f.runs.begin())
        --p;
    for (; p != f.runs.end() && p->first < end; ++p) {
        const qint64 from = std::max(offset, p->first), to = std::min(end, p->first + p->second.size());
        if (to > from)
            std::memcpy(out + (from - offset), p->second.constData() + (from - p->first), size_t(to - from));
    }
    if (got)
        *got = have;
    return have == n;
}

qint64 tableSize(int fd)
{
    std::pair<quint64, quint64> key;
    qint64 size = -1;
    if (!keyOf(fd, &key, &size))
        return -1;
    if (g_cachedFiles.load() == 0)
        return size;
    std::lock_guard<std::mutex> g(g_cacheMutex);
    auto it = g_cache.find(key);
    return it == g_cache.end() ? size : std::max(size, it->second.size);
}

bool cacheWrite(const QString& folder, int fd, FileId id, const void* buf, size_t n, qint64 offset)
{
    std::lock_guard<std::mutex> g(g_cacheMutex);
    auto it = g_cache.find(id);
    if (it == g_cache.end()) {
        std::pair<quint64, quint64> key;
        qint64 size = 0;
        if (!keyOf(fd, &key, &size) || key != id)
            return false;
        CachedFile f;
        f.folder = folder;
        f.fd = sysfile::dup(fd);
        if (f.fd < 0)
            return false;
        f.size = size;
        it = g_cache.emplace(key, std::move(f)).first;
        ++g_cachedFiles;
    }
    CachedFile& f = it->second;
    const char* in = static_cast<const char*>(buf);
    const qint64 end = offset + qint64(n);
    // The first run that overlaps or meets [offset, end), if any.
    auto first = f.runs.upper_bound(offset);
    if (first != f.runs.begin() && std::prev(first)->first + std::prev(first)->second.size() >= offset)
        --first;
    auto last = first;
    while (last != f.runs.end() && last->first <= end)
        ++last;
    if (first == last) {
        auto r = f.runs.emplace_hint(last, offset, QByteArray(in, qsizetype(n)));
        g_bytes += runCost(r->second);
    } else if (std::next(first) == last && first->first <= offset) {
        // Inside one run or at its end: written there.
        QByteArray& run = first->second;
        const qint64 at = offset - first->first;
        g_bytes -= runCost(run);
        if (at + qint64(n) > run.size())
            run.resize(qsizetype(at + qint64(n)));
        std::memcpy(run.data() + at, in, n);
        g_bytes += runCost(run);
    } else {
        const qint64 from = std::min(offset, first->first);
        const qint64 to = std::max(end, std::prev(last)->first + std::prev(last)->second.size());
        QByteArray merged(qsizetype(to - from), '\0');
        for (auto r = first; r != last; ++r) {
            std::memcpy(merged.data() + (r->first - from), r->second.constData(), size_t(r->second.size()));
            g_bytes -= runCost(r->second);
        }
        std::memcpy(merged.data() + (offset - from), in, n);
        f.runs.erase(first, last);
        auto r = f.runs.emplace(from, std::move(merged)).first;
        g_bytes += runCost(r->second);
    }
    f.size = std::max(f.size, end);
    return true;
}

namespace {

// Measured by the last run, where appends grow: the few bytes of updates among the records
// appended before go out with it.
bool writeOutDue(const CachedFile& f, qint64 from, qint64 least)
{
    if (f.runs.empty())
        return false;
    const auto tail = std::prev(f.runs.end());
    return tail->first + tail->second.size() - std::max(from, tail->first) >= least;
}

} // namespace

bool cacheWriteOutDue(FileId id, qint64 from, qint64 least)
{
    std::lock_guard<std::mutex> g(g_cacheMutex);
    auto it = g_cache.find(id);
    return it != g_cache.end() && writeOutDue(it->second, from, least);
}

bool cacheWriteOutPast(FileId id, qint64 from, qint64 least)
{
    std::lock_guard<std::mutex> g(g_cacheMutex);
    auto it = g_cache.find(id);
    if (it == g_cache.end())
        return true;
    CachedFile& f = it->second;
    if (!writeOutDue(f, from, least))
        return true;
    auto first = f.runs.upper_bound(from);
    if (first != f.runs.begin() && std::prev(first)->first + std::prev(first)->second.size() > from)
        --first;
    bool ok = true;
    for (auto r = first; r != f.runs.end();) {
        QByteArray& run = r->second;
        // A run reaching below from keeps that part: it waits for the journal.
        const qint64 keep = std::max<qint64>(0, from - r->first);
        if (!pwriteAll(f.fd, run.constData() + keep, size_t(run.size() - keep), r->first + keep))
            ok = false;
        g_bytes -= runCost(run);
        if (keep > 0) {
            run.truncate(qsizetype(keep));
            g_bytes += runCost(run);
            ++r;
        } else {
            r = f.runs.erase(r);
        }
    }
    return ok;
}

void cacheCut(FileId id, qint64 size)
{
    std::lock_guard<std::mutex> g(g_cacheMutex);
    auto it = g_cache.find(id);
    if (it == g_cache.end())
        return;
    CachedFile& f = it->second;
    auto r = f.runs.lower_bound(size);
    if (r != f.runs.begin() && std::prev(r)->first + std::prev(r)->second.size() > size) {
        QByteArray& run = std::prev(r)->second;
        g_bytes -= runCost(run);
        run.truncate(qsizetype(size - std::prev(r)->first));
        g_bytes += runCost(run);
    }
    for (auto e = r; e != f.runs.end(); ++e)
        g_bytes -= runCost(e->second);
    f.runs.erase(r, f.runs.end());
    f.size = std::min(f.size, size);
}

bool cacheFull()
{
    std::lock_guard<std::mutex> g(g_cacheMutex);
    return g_bytes >= g_bytesLimit;
}

bool cacheHolds(const QString& folder)
{
    if (g_cachedFiles.load() == 0)
        return false;
    std::lock_guard<std::mutex> g(g_cacheMutex);
    for (const auto& [key, f] : g_cache)
        if (f.folder == folder)
            return true;
    return false;
}

bool cacheWriteOut(const QString& folder, std::vector<int>* written, bool keepFds)
{
    std::lock_guard<std::mutex> g(g_cacheMutex);
    bool ok = true;
    for (auto it = g_cache.begin(); it != g_cache.end();) {
        CachedFile& f = it->second;
        if (f.folder != folder) {
            ++it;
            continue;
        }
        // Runs a few pages apart go out as one write, the bytes between them as the file has
        // them (written again unchanged): fewer calls, and the disk takes one long write
        // sooner than many short ones.
        QByteArray span;
        for (auto r = f.runs.begin(); r != f.runs.end();) {
            auto e = std::next(r);
            qint64 end = r->first + r->second.size();
            while (e != f.runs.end() && e->first - end <= kJoinGap && e->first + e->second.size() - r->first <= kSpanMost) {
                end = e->first + e->second.size();
                ++e;
            }
            bool joined = false;
            if (std::next(r) != e) {
                span.resize(qsizetype(end - r->first));
                joined = preadAll(f.fd, span.data(), size_t(span.size()), r->first);
            }
            if (joined) {
                for (auto q = r; q != e; ++q)
                    std::memcpy(span.data() + (q->first - r->first), q->second.constData(), size_t(q->second.size()));
                if (!pwriteAll(f.fd, span.constData(), size_t(span.size()), r->first))
                    ok = false;
            } else {
                e = std::next(r);   // alone, or the bytes between could not all be read
                if (!pwriteAll(f.fd, r->second.constData(), size_t(r->second.size()), r->first))
                    ok = false;
            }
            g_bytes -= runCost(r->second);
            for (++r; r != e; ++r)
                g_bytes -= runCost(r->second);
        }
        if (keepFds && written)
            written->push_back(f.fd);
        else
            sysfile::close(f.fd);
        it = g_cache.erase(it);
        --g_cachedFiles;
    }
    return ok;
}

void cacheDiscard(const QString& folder)
{
    std::lock_guard<std::mutex> g(g_cacheMutex);
    for (auto it = g_cache.begin(); it != g_cache.end();) {
        if (it->second.folder != folder) {
            ++it;
            continue;
        }
        for (const auto& [at, bytes] : it->second.runs)
            g_bytes -= runCost(bytes);
        sysfile::close(it->second.fd);
        it = g_cache.erase(it);
        --g_cachedFiles;
    }
}

} // namespace detail
} // namespace dbf
