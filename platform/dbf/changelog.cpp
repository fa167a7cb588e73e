#include "platform/dbf/changelog.h"

#include "platform/dbf/dbf_internal.h"
#include "platform/dbf/sysfile.h"
#include "platform/dbf/transaction.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace dbf {

const char* const kChangeLogFileName = "dbf-changes.log";

namespace {

// 2: each entry holds the file's stamp before its hold's writes too. A log of another
// version reads as none, and its writer begins it anew: either way the copier copies whole.
constexpr char kMagic[8] = {'D', 'B', 'F', 'C', 'H', 'G', 'S', '2'};
constexpr qint64 kHeaderSize = 16;   // the magic, then the generation
// Past this the next writer begins the log anew: a copier's mark is then gone and it copies
// the files written since whole, as it would without a log.
constexpr qint64 kLogMost = 256 * 1024;
// Ranges this close are kept as one; past so many a file's ranges become one.
constexpr qint64 kJoinGap = 4096;
constexpr size_t kRangesMost = 1024;

quint32 checksum(const char* p, qsizetype n)
{
    quint32 h = 2166136261u;
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ quint8(p[i])) * 16777619u;
    return h;
}

void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void put64(QByteArray& b, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

struct In {
    const char* p;
    const char* end;
    bool ok = true;
    quint64 get(int n)
    {
        if (end - p < n) {
            ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v |= quint64(quint8(p[i])) << (8 * i);
        p += n;
        return v;
    }
};

class Ranges {
public:
    FileStamp before;                    // the file as the hold found it
    std::map<qint64, qint64> byStart;   // from -> to
    void add(qint64 from, qint64 to)
    {
        auto it = byStart.upper_bound(from);
        if (it != byStart.begin() && std::prev(it)->second + kJoinGap >= from) {
            --it;
            from = it->first;
        }
        while (it != byStart.end() && it->first <= to + kJoinGap) {
            to = std::max(to, it->second);
            it = byStart.erase(it);
        }
        byStart.emplace(from, to);
        if (byStart.size() > kRangesMost) {
            const qint64 first = byStart.begin()->first, last = std::prev(byStart.end())->second;
            byStart = {{first, last}};
        }
    }
};

std::mutex g_mutex;
std::atomic<int> g_held{0};
// The writes of this process by folder key and file name, while it holds that folder's lock.
std::map<QString, std::map<QString, Ranges>> g_pending;

QByteArray logPath(const QString& folder)
{
    return sysfile::path(folder + QLatin1Char('/') + QLatin1String(kChangeLogFileName));
}

bool readAll(int fd, char* p, qint64 n, qint64 at)
{
    return detail::preadAll(fd, p, size_t(n), at);
}

// Not through the file seam: the log is no data of the folder, and no test records it.
bool writeAll(int fd, const char* p, qint64 n, qint64 at)
{
    while (n > 0) {
        const long long put = sysfile::pwrite(fd, p, size_t(n), at);
        if (put <= 0)
            return false;
        p += put;
        at += put;
        n -= put;
    }
    return true;
}

// The log's generation, 0 when it has no valid header.
quint64 generationOf(int fd, qint64 size)
{
    char head[kHeaderSize];
    // Never larger when written here: a larger one (sparse, planted, damaged) is not read.
    if (size < kHeaderSize || size > kLogMost || !readAll(fd, head, kHeaderSize, 0) || std::memcmp(head, kMagic, sizeof kMagic) != 0)
        return 0;
    In in{head + sizeof kMagic, head + kHeaderSize};
    return in.get(8);
}

quint64 beginAnew(int fd)
{
    const quint64 generation = QRandomGenerator::global()->generate64() | 1;
    QByteArray head(kMagic, sizeof kMagic);
    put64(head, generation);
    if (sysfile::ftruncate(fd, 0) != 0 || !writeAll(fd, head.constData(), head.size(), 0))
        return 0;
    return generation;
}

void putStamp(QByteArray& b, const FileStamp& s)
{
    put64(b, quint64(s.size));
    put64(b, quint64(s.mtimeNs));
    put64(b, quint64(s.ctimeNs));
    put64(b, s.device);
    put64(b, s.inode);
}

FileStamp getStamp(In& in)
{
    FileStamp s;
    s.size = qint64(in.get(8));
    s.mtimeNs = qint64(in.get(8));
    s.ctimeNs = qint64(in.get(8));
    s.device = in.get(8);
    s.inode = in.get(8);
    return s;
}

std::atomic<qint64> g_testGrain{0};

FileStamp stampOf(const sysfile::Stat& st)
{
    FileStamp s;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    if (const qint64 g = g_testGrain.load()) {
        s.mtimeNs -= s.mtimeNs % g;
        s.ctimeNs = 0;
    }
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    return s;
}

// Entries from the log's bytes into *out (ranges only when asked); false on a damaged one.
bool parse(const QByteArray& bytes, bool withRanges, LoggedFiles* out)
{
    In in{bytes.constData(), bytes.constData() + bytes.size()};
    while (in.p < in.end) {
        const qint64 length = qint64(in.get(4));
        if (!in.ok || in.end - in.p < length + 4)
            return false;
        const char* payload = in.p;
        In e{payload, payload + length};
        in.p += length;
        if (quint32(in.get(4)) != checksum(payload, length))
            return false;
        const quint32 files = quint32(e.get(4));
        for (quint32 f = 0; e.ok && f < files; ++f) {
            const int nameLength = int(e.get(2));
            if (!e.ok || e.end - e.p < nameLength)
                return false;
            const QString name = QString::fromUtf8(e.p, nameLength);
            e.p += nameLength;
            LoggedChanges& c = (*out)[name];
            LoggedHold hold;
            hold.before = getStamp(e);
            hold.after = getStamp(e);
            c.after = hold.after;
            c.holds.push_back(hold);
            const quint32 ranges = quint32(e.get(4));
            for (quint32 r = 0; e.ok && r < ranges; ++r) {
                const qint64 from = qint64(e.get(8)), to = qint64(e.get(8));
                if (withRanges && e.ok)
                    c.ranges.emplace_back(from, to);
            }
        }
        if (!e.ok || e.p != e.end)
            return false;
    }
    return true;
}

} // namespace

FileStamp fileStamp(const QString& path)
{
    sysfile::Stat st;
    if (sysfile::stat(sysfile::path(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

qint64 stampGrainNs(const QString& folder)
{
    constexpr qint64 unknown = 2000000000;
    const QString probe = folder + QStringLiteral("/.grain.%1.0.tmp").arg(sysfile::getpid());   // an engine temporary name
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly))
        return unknown;
    f.close();
    // An odd second and every decimal digit of its fraction set: what comes back shows the step.
    const qint64 set = (QDateTime::currentSecsSinceEpoch() | 1) * 1000000000 + 123456789;
    qint64 got = -1;
#ifndef _WIN32
    const timespec times[2] = {{time_t(set / 1000000000), long(set % 1000000000)}, {time_t(set / 1000000000), long(set % 1000000000)}};
    if (::utimensat(AT_FDCWD, sysfile::path(probe).constData(), times, 0) == 0)
        got = fileStamp(probe).mtimeNs;
#else
    if (f.open(QIODevice::ReadWrite) && f.setFileTime(QDateTime::fromMSecsSinceEpoch(set / 1000000), QFileDevice::FileModificationTime)) {
        f.close();
        got = fileStamp(probe).mtimeNs;
    }
#endif
    QFile::remove(probe);
    if (got < 0)
        return unknown;
    const qint64 off = set > got ? set - got : got - set;
    for (const qint64 g : {qint64(1), qint64(10), qint64(100), qint64(1000), qint64(10000), qint64(100000), qint64(1000000),
                           qint64(10000000), qint64(100000000), qint64(1000000000)})
        if (off < g)
            return g;
    return unknown;
}

bool LoggedChanges::shows(const FileStamp& s) const
{
    return std::any_of(holds.begin(), holds.end(), [&s](const LoggedHold& h) { return h.after == s; });
}

bool LoggedChanges::chainsFrom(const FileStamp& s) const
{
    size_t i = 0;
    while (i < holds.size() && holds[i].before != s && holds[i].after != s)
        ++i;
    if (i == holds.size())
        return false;
    FileStamp at = s;
    if (holds[i].after == s)
        ++i;
    for (; i < holds.size(); ++i) {
        if (holds[i].before != at)
            return false;
        at = holds[i].after;
    }
    return true;
}

ChangeLogMark changeLogMark(const QString& folder, LoggedFiles* before)
{
    if (before)
        before->clear();
    const int fd = sysfile::open(logPath(folder).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return {};
    ChangeLogMark mark;
    sysfile::Stat st;
    if (sysfile::fstat(fd, &st) == 0) {
        qint64 size = st.st_size;
        mark.generation = generationOf(fd, size);
        if (mark.generation != 0 && before) {
            QByteArray bytes(qsizetype(size - kHeaderSize), Qt::Uninitialized);
            if (!readAll(fd, bytes.data(), bytes.size(), kHeaderSize) || !parse(bytes, false, before))
                mark.generation = 0;   // damaged: what it told cannot be trusted
        }
        if (mark.generation == 0) {
            if (before)
                before->clear();
            // An empty or half-made header is what a first mark or a crash while beginning
            // one leaves; anything else had been a log.
            mark.begunAnew = size >= kHeaderSize;
            mark.generation = beginAnew(fd);
            size = kHeaderSize;
        }
        if (mark.generation != 0)
            mark.end = size;
    }
    sysfile::close(fd);
    return mark;
}

bool changesSince(const QString& folder, const ChangeLogMark& mark, LoggedFiles* out)
{
    out->clear();
    if (!mark.valid())
        return false;
    const int fd = sysfile::open(logPath(folder).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    sysfile::Stat st;
    bool ok = sysfile::fstat(fd, &st) == 0 && st.st_size >= mark.end && generationOf(fd, st.st_size) == mark.generation;
    if (ok) {
        QByteArray bytes(qsizetype(st.st_size - mark.end), Qt::Uninitialized);
        ok = readAll(fd, bytes.data(), bytes.size(), mark.end) && parse(bytes, true, out);
    }
    sysfile::close(fd);
    if (!ok)
        out->clear();
    return ok;
}

namespace detail {

void changeHoldBegun(const QString& key)
{
    std::lock_guard<std::mutex> g(g_mutex);
    g_pending[key].clear();
    g_held = int(g_pending.size());
}

void changeHoldEnded(const QString& key)
{
    std::map<QString, Ranges> files;
    {
        std::lock_guard<std::mutex> g(g_mutex);
        auto it = g_pending.find(key);
        if (it == g_pending.end())
            return;
        files = std::move(it->second);
        g_pending.erase(it);
        g_held = int(g_pending.size());
    }
    if (files.empty())
        return;
    // Kept only where a copier made the log: elsewhere a hold costs nothing more.
    const int fd = sysfile::open(logPath(key).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    QByteArray payload;
    put32(payload, quint32(files.size()));
    for (const auto& [name, ranges] : files) {
        // Taken after the writes: a copier trusts the ranges only while the file still shows it.
        const FileStamp s = fileStamp(key + QLatin1Char('/') + name);
        const QByteArray n = name.toUtf8();
        payload.append(char(n.size() & 0xFF));
        payload.append(char((n.size() >> 8) & 0xFF));
        payload.append(n);
        putStamp(payload, ranges.before);
        putStamp(payload, s);
        put32(payload, quint32(ranges.byStart.size()));
        for (const auto& [from, to] : ranges.byStart) {
            put64(payload, quint64(from));
            put64(payload, quint64(to));
        }
    }
    QByteArray entry;
    put32(entry, quint32(payload.size()));
    entry.append(payload);
    put32(entry, checksum(payload.constData(), payload.size()));
    sysfile::Stat st;
    if (sysfile::fstat(fd, &st) == 0) {
        qint64 end = st.st_size;
        // A copier's mark in a log begun anew is gone: it copies those files whole.
        if (generationOf(fd, end) == 0 || end + entry.size() > kLogMost)
            end = beginAnew(fd) != 0 ? kHeaderSize : -1;
        // A failed write leaves a damaged entry: the copier then trusts nothing after its mark.
        // An entry too large for the log is not written: the log begun anew tells the copiers
        // that nothing of what went before their marks can be told, and the log stays small.
        if (end >= 0 && end + entry.size() <= kLogMost)
            writeAll(fd, entry.constData(), entry.size(), end);
    }
    sysfile::close(fd);
}

void setStampGrainForTests(qint64 grainNs)
{
    g_testGrain = grainNs;
}

void noteChange(int fd, qint64 offset, qint64 length)
{
    if (g_held.load(std::memory_order_relaxed) == 0)
        return;
    const QString path = sysfile::pathOf(fd);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return;
    const QString folder = path.left(slash);
    const QString name = path.mid(slash + 1);
    std::lock_guard<std::mutex> g(g_mutex);
    auto it = g_pending.find(folder);
    if (it == g_pending.end() || isEngineFile(name) || name.compare(QLatin1String(kChangeLogFileName), Qt::CaseInsensitive) == 0)
        return;
    auto [at, first] = it->second.try_emplace(name);
    Ranges& r = at->second;
    if (first) {
        // Before the hold's first write: the copier checks no one else wrote since.
        sysfile::Stat st;
        if (sysfile::fstat(fd, &st) == 0)
            r.before = stampOf(st);
    }
    if (length > 0)
        r.add(offset, offset + length);
}

} // namespace detail

} // namespace dbf
