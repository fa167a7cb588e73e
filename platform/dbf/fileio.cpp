#include "platform/dbf/fileio.h"

#include "platform/dbf/dbf_internal.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbf {

namespace {

std::atomic<fileio::Recorder*> g_recorder{nullptr};

QString pathOf(int fd)
{
    char buf[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

QByteArray native(const QString& p) { return QFile::encodeName(p); }

constexpr qint64 kPage = 4096;

// Pages of table files written inside a transaction and not yet in the files.
struct CachedFile {
    QString folder;       // writers' lock key of the transaction that wrote them
    int fd = -1;          // our own descriptor, for writing them out
    qint64 size = 0;      // the file's size with the pages in it
    std::map<qint64, QByteArray> pages;
};

std::mutex g_cacheMutex;
std::map<std::pair<quint64, quint64>, CachedFile> g_cache;
std::atomic<int> g_cachedFiles{0};
int g_pagesLimit = 4096;
int g_pages = 0;

bool keyOf(int fd, std::pair<quint64, quint64>* key, qint64* size = nullptr)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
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
    g_pagesLimit = std::max(1, pages);
}

} // namespace fileio

namespace detail {

bool pwriteAll(int fd, const void* buf, size_t n, qint64 offset)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, offset + qint64(done));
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
    if (::ftruncate(fd, size) != 0)
        return false;
    if (fileio::Recorder* r = g_recorder)
        r->truncated(pathOf(fd), size);
    return true;
}

bool syncFile(int fd)
{
    if (::fdatasync(fd) != 0)
        return false;
    if (fileio::Recorder* r = g_recorder)
        r->synced(pathOf(fd));
    return true;
}

bool recordingFiles() { return g_recorder.load() != nullptr; }

void syncFolder(const QString& folder)
{
    const int dfd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    if (::fsync(dfd) == 0)
        if (fileio::Recorder* r = g_recorder)
            r->synced(QFileInfo(folder).absoluteFilePath());
    ::close(dfd);
}

bool renameFile(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return false;
    if (fileio::Recorder* r = g_recorder)
        r->renamed(from, to);
    return true;
}

bool linkFile(const QString& from, const QString& to)
{
    if (::link(native(from).constData(), native(to).constData()) != 0)
        return false;
    if (fileio::Recorder* r = g_recorder) {
        // A new name for the same data: on disk a copy of it appears.
        const int fd = ::open(native(to).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            QByteArray all(qsizetype(tableSize(fd)), '\0');
            size_t got = 0;
            preadAll(fd, all.data(), size_t(all.size()), 0, &got);
            ::close(fd);
            r->truncated(to, 0);
            r->wrote(to, 0, all.left(qsizetype(got)));
        }
    }
    return true;
}

bool removeFile(const QString& path)
{
    if (::unlink(native(path).constData()) != 0)
        return false;
    if (fileio::Recorder* r = g_recorder)
        r->removed(path);
    return true;
}

bool readTable(int fd, void* buf, size_t n, qint64 offset, size_t* got)
{
    size_t have = 0;
    const bool whole = preadAll(fd, buf, n, offset, &have);
    if (g_cachedFiles.load() == 0) {
        if (got)
            *got = have;
        return whole;
    }
    std::pair<quint64, quint64> key;
    if (!keyOf(fd, &key)) {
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
    const qint64 end = std::min<qint64>(offset + qint64(n), f.size);
    have = end > offset ? size_t(end - offset) : 0;
    char* out = static_cast<char*>(buf);
    for (auto p = f.pages.lower_bound(offset / kPage * kPage); p != f.pages.end() && p->first < end; ++p) {
        const qint64 from = std::max(offset, p->first), to = std::min(end, p->first + kPage);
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
    return it == g_cache.end() ? size : it->second.size;
}

bool cacheWrite(const QString& folder, int fd, const void* buf, size_t n, qint64 offset)
{
    std::pair<quint64, quint64> key;
    qint64 size = 0;
    if (!keyOf(fd, &key, &size))
        return false;
    std::lock_guard<std::mutex> g(g_cacheMutex);
    auto it = g_cache.find(key);
    if (it == g_cache.end()) {
        CachedFile f;
        f.folder = folder;
        f.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (f.fd < 0)
            return false;
        f.size = size;
        it = g_cache.emplace(key, std::move(f)).first;
        ++g_cachedFiles;
    }
    CachedFile& f = it->second;
    const char* in = static_cast<const char*>(buf);
    for (qint64 at = offset; at < offset + qint64(n);) {
        const qint64 page = at / kPage * kPage;
        auto p = f.pages.find(page);
        if (p == f.pages.end()) {
            QByteArray bytes(kPage, '\0');
            size_t got = 0;
            preadAll(f.fd, bytes.data(), size_t(kPage), page, &got);
            p = f.pages.emplace(page, std::move(bytes)).first;
            ++g_pages;
        }
        const qint64 to = std::min(offset + qint64(n), page + kPage);
        std::memcpy(p->second.data() + (at - page), in + (at - offset), size_t(to - at));
        at = to;
    }
    f.size = std::max(f.size, offset + qint64(n));
    return true;
}

bool cacheFull()
{
    std::lock_guard<std::mutex> g(g_cacheMutex);
    return g_pages >= g_pagesLimit;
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
        for (const auto& [page, bytes] : f.pages) {
            const qint64 len = std::min<qint64>(kPage, f.size - page);
            if (len > 0 && !pwriteAll(f.fd, bytes.constData(), size_t(len), page))
                ok = false;
        }
        g_pages -= int(f.pages.size());
        if (keepFds && written)
            written->push_back(f.fd);
        else
            ::close(f.fd);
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
        g_pages -= int(it->second.pages.size());
        ::close(it->second.fd);
        it = g_cache.erase(it);
        --g_cachedFiles;
    }
}

} // namespace detail
} // namespace dbf
