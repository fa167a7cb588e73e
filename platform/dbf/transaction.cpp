#include "platform/dbf/transaction.h"

#include "platform/dbf/changelog.h"
#include "platform/dbf/dbf_internal.h"
#include "platform/dbf/filetree.h"
#include "platform/dbf/sysfile.h"
#include "platform/dbf/writeerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <future>

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace dbf {

const char* const kLockFileName = "dbf-writers.lck";
const char* const kJournalFileName = "dbf-rollback.jnl";

namespace detail {

namespace {

QString tr_(const char* s) { return QString::fromUtf8(s); }

constexpr char kMagic[8] = {'D', 'B', 'F', 'J', 'R', 'N', 'L', '1'};
// The magic, then the id of the last transaction begun; entries follow.
constexpr qint64 kHeaderSize = 16;
const char* const kBackupPrefix = "dbf-rollback.";
const char* const kBackupSuffix = ".bak";

int g_timeoutMs = 10000;

quint32 checksum(const char* p, size_t n, quint32 h = 2166136261u)
{
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(p[i]);
        h *= 16777619u;
    }
    return h;
}

// Why a write at path failed, in the clerk's words ("Discul ... este plin"), from this call's error.
QString writeWhy(const QString& path)
{
    return writeerror::why(path, writeerror::last());
}

void put16(QByteArray& b, quint32 v) { b.append(char(v & 0xFF)); b.append(char((v >> 8) & 0xFF)); }
void put32(QByteArray& b, quint32 v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF)); }
void put64(QByteArray& b, quint64 v) { for (int i = 0; i < 8; ++i) b.append(char((v >> (8 * i)) & 0xFF)); }
void putName(QByteArray& b, const QString& s) { const QByteArray u = s.toUtf8(); put16(b, quint32(u.size())); b.append(u); }

struct Reader {
    const QByteArray& b;
    int pos = 0;
    bool ok = true;
    quint64 get(int n)
    {
        if (pos + n > b.size()) { ok = false; return 0; }
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v |= quint64(static_cast<unsigned char>(b[pos + i])) << (8 * i);
        pos += n;
        return v;
    }
    QByteArray bytes(int n)
    {
        if (n < 0 || pos + n > b.size()) { ok = false; return {}; }
        QByteArray r = b.mid(pos, n);
        pos += n;
        return r;
    }
    QString name() { const int n = int(get(2)); return QString::fromUtf8(bytes(n)); }
};

QByteArray native(const QString& p) { return sysfile::path(p); }

} // namespace

class Journal {
public:
    QString folder;
    QString path;
    int fd = -1;
    qint64 pos = 0;
    int backups = 0;
    struct TableState {
        bool tracked = false;
        bool replaced = false;
        FileId id;                           // of the file, once tracked
        quint32 origCount = 0;
        int headerLength = 0, recordLength = 0;
        std::unordered_set<quint32> done;    // records whose whole before-image is in
        // Byte ranges (within the record) of the records only partly in.
        std::unordered_map<quint32, std::vector<std::pair<int, int>>> parts;
        // Records whose deletion mark alone is in: one bit each, since a whole-register
        // delete marks every record (a map entry each held hundreds of MB).
        std::vector<bool> marks;
        // Table bytes read ahead for before-images: bytes not yet journalled are as the
        // transaction found them (every write journals its bytes first), so they stay valid.
        QByteArray ahead;
        qint64 aheadAt = -1;
    };
    QHash<QString, TableState> tables;
    // Bytes past the end a table had when the transaction first touched it go straight into
    // the file, not through the byte runs, once the table's entry (old size and tail) is on
    // disk: a rollback, or a recovery after a crash, cuts the file back to that end.
    struct Direct {
        qint64 end = 0;
        bool ready = false;   // the file among those synced at commit
    };
    std::map<FileId, Direct> direct;
    bool dirty = false;          // entries written since the journal was last synced
    std::vector<int> written;    // tables written out before commit, synced at commit

    // A statement's mark (Savepoint): where the journal stood, and each table the statement
    // wrote as it was then. Entries written since hold the records as the mark found them:
    // before-images of records the transaction had not written before ('R', as ever), and the
    // records it had, whole as they stood ('S', which a rollback passes over).
    struct Mark {
        quint64 id = 0;
        qint64 pos = 0;
        bool whole = false;   // a file replaced or made since: only a whole rollback undoes that
        struct Table {
            FileId id;
            qint64 size = 0;      // with the transaction's writes in it
            QByteArray header;    // its first 32 bytes: count, date, flags
            qint64 end = 0;       // where its records ended
            QByteArray tail;      // the bytes from there to size
            int headerLength = 0, recordLength = 0;
            quint32 count = 0;
            std::vector<bool> seen;   // records whose state at the mark is secured
        };
        std::map<QString, Table> tables;
    };
    std::unique_ptr<Mark> mark;

    ~Journal()
    {
        if (fd >= 0)
            sysfile::close(fd);
        closeWritten();
    }

    QStringList backupFiles;

    void closeWritten()
    {
        for (int w : written)
            sysfile::close(w);
        written.clear();
    }

    // Entries wait in memory until the journal is synced or read back: the tables on disk do
    // not change before that (writeOut syncs the journal first), so neither a reader of another
    // process nor a recovery needs them sooner; one write instead of one per record.
    QByteArray unwritten;

    void flushEntries()
    {
        if (unwritten.isEmpty())
            return;
        if (!pwriteAll(fd, unwritten.constData(), size_t(unwritten.size()), pos - unwritten.size()))
            throw Error(Error::Io, tr_("Jurnalul tranzactiei nu poate fi scris: %1").arg(writeWhy(path)), path);
        unwritten.clear();
    }

    void syncJournal()
    {
        flushEntries();
        if (dirty && !syncFile(fd))
            throw Error(Error::Io, tr_("Jurnalul tranzactiei nu poate fi scris: %1").arg(writeWhy(path)), path);
        dirty = false;
    }

    // The before-images reach the disk before any table byte of the transaction does.
    void writeOut()
    {
        if (!cacheHolds(folder))
            return;
        syncJournal();
        if (!cacheWriteOut(folder, &written, true))
            throw Error(Error::Io, tr_("Tabelele nu pot fi scrise: %1").arg(writeWhy(folder)), folder);
    }

    // The tables written, on disk, each once (an appended table has two descriptors here).
    // The writeback of every one of them is started before the first sync waits, and several
    // are synced side by side, as the disk takes them together in about the time of one.
    void syncTables()
    {
        std::vector<int> files;
        std::set<FileId> seen;
        for (int w : written) {
            sysfile::Stat st;
            if (sysfile::fstat(w, &st) != 0 || seen.insert({quint64(st.st_dev), quint64(st.st_ino)}).second)
                files.push_back(w);
        }
        for (int fd : files)
            startWriteback(fd);
        std::vector<std::future<bool>> others;
        for (size_t i = 1; i < files.size() && !recordingFiles(); ++i)
            others.push_back(std::async(std::launch::async, [fd = files[i]] { return syncFile(fd); }));
        bool ok = true;
        for (size_t i = 0; i < files.size() - others.size(); ++i)
            ok = syncFile(files[i]) && ok;
        const int firstErrno = errno;
        for (auto& f : others)
            ok = f.get() && ok;
        if (!ok) {
            errno = firstErrno;
            throw Error(Error::Io, tr_("Tabelele nu pot fi scrise: %1").arg(writeWhy(folder)), folder);
        }
    }

    void noteCommitted();

    // Drops what the transaction has not written out yet; the journal file then holds every
    // entry, for the rollback to read.
    void discard()
    {
        try {
            flushEntries();
        } catch (const Error&) {
            unwritten.clear();   // their records never reached the files
        }
        cacheDiscard(folder);
        closeWritten();
    }

    // The file stays in the folder between transactions: emptying it is cheaper than
    // creating and removing it, and an empty journal means nothing to roll back.
    void start()
    {
        if (fd < 0)
            fd = sysfile::open(native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            throw Error(Error::Io, tr_("Jurnalul tranzactiei nu poate fi creat in %1: %2").arg(folder, writeWhy(folder)), path);
        // A new id tells readers that another transaction began, even between two looks.
        QByteArray head(kMagic, sizeof kMagic);
        put64(head, QRandomGenerator::global()->generate64() | 1);
        // Never cut to zero: ext4 then flushes the file on close.
        if (!pwriteAll(fd, head.constData(), size_t(head.size()), 0) || !truncateFile(fd, kHeaderSize))
            throw Error(Error::Io, tr_("Jurnalul tranzactiei nu poate fi scris: %1").arg(writeWhy(path)), path);
        dirty = true;
        pos = kHeaderSize;
        unwritten.clear();
        tables.clear();
        direct.clear();
        backupFiles.clear();
        mark.reset();
    }

    // The commit point (and the end of a rollback). With old files kept, a commit entry comes
    // first, so that a crash while they are removed does not undo the commit.
    // Committing: the tables are on disk before the journal is emptied, and the emptied
    // journal is on disk before commit returns. One sync per file and phase.
    void clear(bool committing)
    {
        if (pos == kHeaderSize && backupFiles.isEmpty())
            return;  // nothing was written
        if (committing) {
            writeOut();
            syncTables();
            noteCommitted();
            closeWritten();
            if (!backupFiles.isEmpty()) {
                // The renames and removals of the transaction.
                if (!syncFolder(folder))
                    throw Error(Error::Io, tr_("Tabelele nu pot fi scrise: %1").arg(writeWhy(folder)), folder);
                write('K', QByteArray());
                syncJournal();
            }
        }
        for (const QString& b : backupFiles)
            removeFile(b);
        unwritten.clear();
        if (!truncateFile(fd, kHeaderSize))
            throw Error(Error::Io, tr_("Jurnalul tranzactiei nu poate fi scris: %1").arg(writeWhy(path)), path);
        if (!backupFiles.isEmpty() && !syncFolder(folder))
            throw Error(Error::Io, tr_("Jurnalul tranzactiei nu poate fi scris: %1").arg(writeWhy(path)), path);
        dirty = true;
        syncJournal();
        backupFiles.clear();
    }

    // One entry, whole, before the table is touched.
    void write(char kind, const QByteArray& payload)
    {
        const qsizetype start = unwritten.size();
        // Grown by doubling: an exact reserve per entry moved the whole buffer each time.
        const qsizetype need = start + payload.size() + 9;
        if (need > unwritten.capacity())
            unwritten.reserve(std::max(need, 2 * unwritten.capacity()));
        unwritten.append(kind);
        put32(unwritten, quint32(payload.size()));
        unwritten.append(payload);
        put32(unwritten, checksum(unwritten.constData() + start, size_t(unwritten.size() - start)));
        pos += unwritten.size() - start;
        dirty = true;
        if (unwritten.size() >= (1 << 20))
            flushEntries();
    }
};

namespace {

struct FolderState {
    int lockFd = -1;
    int holds = 0;
    quint64 round = 0;   // of the running hold
    std::unique_ptr<Journal> journal;
    int depth = 0;
    bool failed = false;
    // Table files whose OS lock a write took under the running hold: kept until the hold
    // ends (our own descriptors of them, unlocked and closed then), not taken per write.
    std::map<FileId, int> tableLocks;
};

std::recursive_mutex g_mutex;
std::map<QString, FolderState> g_folders;
quint64 g_rounds = 0;

std::mutex g_waitMutex;
LockWait g_wait;

// What this process's last commit on each file left on disk, by file identity.
struct Committed {
    quint64 round = 0;
    qint64 size = 0, mtimeNs = 0, ctimeNs = 0;
};
std::map<std::pair<quint64, quint64>, Committed> g_committed;

LockWait lockWaitHandler()
{
    std::lock_guard<std::mutex> g(g_waitMutex);
    return g_wait;
}

QString keyOfFolder(const QString& folder)
{
    return folderKeyOf(folder);
}

QString inFolder(const QString& key, const QString& name) { return key + QLatin1Char('/') + name; }

// The journal's entries are read from the file a few at a time, never the whole journal: a
// transaction's journal may hold gigabytes, and a planted one may claim any size.
struct EntryAt {
    qint64 pos = 0;      // of its kind byte
    char kind = 0;
    quint32 len = 0;     // of its payload, which starts at pos + 5
    qint64 next() const { return pos + 9 + qint64(len); }
};

// The entry at pos when it is whole and its checksum holds; false at a torn or damaged tail
// (whatever follows is taken as never written). The payload is checked a block at a time.
bool entryAt(int fd, qint64 size, qint64 pos, EntryAt* e, QByteArray& block)
{
    unsigned char h[5];
    if (pos + 9 > size || !preadAll(fd, h, sizeof h, pos))
        return false;
    const quint32 len = quint32(h[1]) | (quint32(h[2]) << 8) | (quint32(h[3]) << 16) | (quint32(h[4]) << 24);
    if (pos + 9 + qint64(len) > size)
        return false;
    // A before-image is one record (at most 64 KiB) and a name: a longer one was never written,
    // and its checksum is not worth reading gigabytes of a planted file for.
    const char kind = char(h[0]);
    if ((kind == 'R' || kind == 'S' || kind == 'B' || kind == 'C' || kind == 'K') && len > (1u << 20))
        return false;
    quint32 sum = checksum(reinterpret_cast<const char*>(h), sizeof h);
    for (qint64 at = pos + 5, left = len; left > 0;) {
        const qint64 n = std::min<qint64>(left, block.size());
        if (!preadAll(fd, block.data(), size_t(n), at))
            return false;
        sum = checksum(block.constData(), size_t(n), sum);
        at += n;
        left -= n;
    }
    unsigned char t[4];
    if (!preadAll(fd, t, sizeof t, pos + 5 + len))
        return false;
    if (sum != (quint32(t[0]) | (quint32(t[1]) << 8) | (quint32(t[2]) << 16) | (quint32(t[3]) << 24)))
        return false;
    *e = {pos, char(h[0]), len};
    return true;
}

// Reads the fields of one entry's payload straight from the journal file.
struct PayloadCursor {
    int fd;
    qint64 pos, end;
    bool ok = true;
    quint64 get(int n)
    {
        unsigned char b[8];
        if (!ok || n > 8 || pos + n > end || !preadAll(fd, b, size_t(n), pos)) {
            ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v |= quint64(b[i]) << (8 * i);
        pos += n;
        return v;
    }
    QByteArray bytes(qint64 n)
    {
        if (!ok || n < 0 || pos + n > end || n > (1 << 20)) {
            ok = false;
            return {};
        }
        QByteArray r(qsizetype(n), Qt::Uninitialized);
        if (!preadAll(fd, r.data(), size_t(n), pos))
            ok = false;
        pos += n;
        return r;
    }
    QString name() { const int n = int(get(2)); return QString::fromUtf8(bytes(n)); }
    // n bytes from here, written into tfd at offset a block at a time; the cursor moves past them.
    bool copyTo(int tfd, qint64 offset, qint64 n, QByteArray& block)
    {
        if (!ok || n < 0 || pos + n > end) {
            ok = false;
            return true;   // a malformed entry changes nothing
        }
        bool written = true;
        for (qint64 done = 0; done < n;) {
            const qint64 k = std::min<qint64>(n - done, block.size());
            if (!preadAll(fd, block.data(), size_t(k), pos + done)) {
                ok = false;
                return true;
            }
            if (tfd >= 0 && written && !pwriteAll(tfd, block.constData(), size_t(k), offset + done))
                written = false;
            done += k;
        }
        pos += n;
        return written;
    }
};

} // namespace

void Journal::noteCommitted()
{
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    auto it = g_folders.find(folder);
    const quint64 round = it == g_folders.end() ? 0 : it->second.round;
    if (g_committed.size() > 4096)
        g_committed.clear();
    for (int w : written) {
        sysfile::Stat st;
        if (sysfile::fstat(w, &st) != 0)
            continue;
        g_committed[{quint64(st.st_dev), quint64(st.st_ino)}] =
            {round, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
             qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    }
}

namespace {

void removeBackups(const QString& key)
{
    QDir dir(key);
    const QStringList names = dir.entryList({QString::fromLatin1(kBackupPrefix) + QStringLiteral("*") + QString::fromLatin1(kBackupSuffix)},
                                            QDir::Files | QDir::Hidden);
    for (const QString& n : names)
        removeFile(dir.absoluteFilePath(n));
}

bool isBackupName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^dbf-rollback\\.\\d+\\.\\d+\\.bak$"));
    return re.match(name).hasMatch();
}

// A journal may only name table files lying directly in its own folder: anything else is a
// forged or damaged journal, and nothing of it is applied.
bool isTableName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 255
        || isEngineFile(name))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    return true;
}

Error damagedJournal(const QString& key)
{
    return Error(Error::Damaged,
                 tr_("Jurnalul tranzactiei din %1 este deteriorat si nu poate fi folosit!\r"
                     "Datele nu au fost modificate.").arg(key),
                 inFolder(key, QString::fromLatin1(kJournalFileName)));
}

int openTable(const QString& file)
{
    return sysfile::open(native(file).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
}

// Every entry names a table file of the folder (and a 'B' entry a backup of the engine's);
// otherwise the journal is forged or damaged and nothing of it is applied.
bool entryChecksOut(int fd, const EntryAt& e)
{
    if (e.kind == 'K')
        return true;
    PayloadCursor r{fd, e.pos + 5, e.pos + 5 + e.len};
    bool ok = isTableName(r.name()) && r.ok;
    if (ok && e.kind == 'B')
        ok = isBackupName(r.name()) && r.ok;
    return ok && (e.kind == 'R' || e.kind == 'S' || e.kind == 'T' || e.kind == 'B' || e.kind == 'C');
}

// What a power cut may have taken from a table's end after its transaction began (a table made
// outside a transaction is not synced): an entry may reach this far past the file as it is.
constexpr qint64 kReachBeyondMost = 1 << 20;

// Notes how far a before-image ('R') or a table's old end ('T') reaches into its table, and the
// size of each old copy ('B') that a rollback puts back in a table's place.
void noteReach(int fd, const EntryAt& e, const QString& key, std::map<QString, qint64>& reach,
               std::map<QString, qint64>& room)
{
    if (e.kind != 'R' && e.kind != 'T' && e.kind != 'B')
        return;
    PayloadCursor r{fd, e.pos + 5, e.pos + 5 + e.len};
    const QString file = inFolder(key, r.name());
    qint64 farthest = 0;
    if (e.kind == 'B') {
        const qint64 copy = QFileInfo(inFolder(key, r.name())).size();
        room[file] = std::max(room[file], copy);
        return;
    }
    if (e.kind == 'R') {
        const quint64 offset = r.get(8);
        const quint64 len = r.get(4);
        farthest = offset > quint64(1) << 62 ? std::numeric_limits<qint64>::max() : qint64(offset + len);
    } else {
        const quint64 tableSize = r.get(8);
        farthest = tableSize > quint64(1) << 62 ? std::numeric_limits<qint64>::max() : qint64(tableSize);
    }
    if (r.ok)
        reach[file] = std::max(reach[file], farthest);
}

// Puts every before-image of the journal at fd back, newest first, then syncs what it
// changed. Idempotent, so a recovery interrupted by another crash can run again. A write of
// its own that fails throws Error(Io) once the rest is done: the caller then keeps the journal.
// Memory stays bounded whatever the journal's size: a first pass checks the entries and keeps
// where every 4096th begins; each such run of entries is then found again and applied backwards.
// Returns how many bytes follow the last whole entry (a torn or damaged tail).
qint64 applyRollback(const QString& key, int fd)
{
    constexpr int kRun = 4096;
    sysfile::Stat st;
    unsigned char magic[sizeof kMagic];
    if (sysfile::fstat(fd, &st) != 0)
        return 0;
    if (st.st_size < kHeaderSize || !preadAll(fd, magic, sizeof magic, 0) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return std::max<qint64>(qint64(st.st_size) - kHeaderSize, 0);
    const qint64 size = st.st_size;
    QByteArray block(1 << 20, Qt::Uninitialized);
    std::vector<qint64> runs;   // where every kRun-th entry begins
    qint64 end = kHeaderSize;   // after the last whole entry
    char lastKind = 0;
    bool forged = false;
    std::map<QString, qint64> reach;   // table file -> the farthest byte an entry writes
    std::map<QString, qint64> room;    // table file -> the largest it was: its copies the journal brings back
    for (qint64 n = 0;; ++n) {
        EntryAt e;
        if (!entryAt(fd, size, end, &e, block))
            break;
        forged = forged || !entryChecksOut(fd, e);
        if (!forged)
            noteReach(fd, e, key, reach, room);
        if (n % kRun == 0)
            runs.push_back(end);
        lastKind = e.kind;
        end = e.next();
    }
    if (lastKind == 'K')
        return size - end;  // committed; only its backups were left to remove
    // No transaction writes past what its table held: such an entry would grow the table to
    // any size (a sparse terabyte from a few bytes of journal).
    for (const auto& [file, farthest] : reach) {
        const QFileInfo now(file);
        const auto r = room.find(file);
        if (!now.exists() && r == room.end())
            continue;   // a table that is gone is not written
        if (farthest > std::max(now.size(), r == room.end() ? 0 : r->second) + kReachBeyondMost)
            forged = true;
    }
    if (forged)
        throw damagedJournal(key);
    std::set<QString> touched;
    QString failure;   // the first write that failed
    const auto failed = [&](const QString& file) {
        if (failure.isEmpty())
            failure = QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), writeWhy(file));
    };
    std::map<QString, int> open;  // table file -> descriptor, synced and closed at the end
    auto tableFd = [&](const QString& file) {
        auto it = open.find(file);
        if (it == open.end()) {
            it = open.emplace(file, openTable(file)).first;
            // A table that is gone holds nothing half-written; one that cannot be opened may.
            if (it->second < 0 && errno != ENOENT)
                failed(file);
        }
        return it->second;
    };
    auto forget = [&](const QString& file) {
        auto it = open.find(file);
        if (it != open.end()) {
            if (it->second >= 0)
                sysfile::close(it->second);
            open.erase(it);
        }
    };
    const auto apply = [&](const EntryAt& e) {
        PayloadCursor r{fd, e.pos + 5, e.pos + 5 + e.len};
        const QString name = r.name();
        const QString file = inFolder(key, name);
        switch (e.kind) {
        case 'R': {
            const qint64 offset = qint64(r.get(8));
            const qint64 len = qint64(r.get(4));
            if (!r.ok || r.pos + len > r.end)
                return;
            const int t = tableFd(file);
            if (t >= 0 && !r.copyTo(t, offset, len, block))
                failed(file);
            break;
        }
        case 'T': {
            const qint64 tableSize = qint64(r.get(8));
            const qint64 hl = qint64(r.get(4));
            const qint64 headerAt = r.pos;
            r.pos += hl;
            const qint64 tailEnd = qint64(r.get(8));
            const qint64 tl = qint64(r.get(4));
            if (!r.ok || hl < 0 || headerAt + hl > r.end || r.pos + tl > r.end)
                return;
            const int t = tableFd(file);
            if (t < 0)
                break;
            const qint64 tailAt = r.pos;
            bool ok = truncateFile(t, tableSize) && r.copyTo(t, tailEnd, tl, block);
            r.pos = headerAt;
            ok = r.copyTo(t, 0, hl, block) && ok;
            if (!ok)
                failed(file);
            r.pos = tailAt + tl;
            break;
        }
        case 'B': {
            const QString backup = inFolder(key, r.name());
            if (!r.ok)
                return;
            forget(file);
            if (QFileInfo::exists(backup) && !renameFile(backup, file))
                failed(file);
            break;
        }
        case 'C':
            forget(file);
            if (!removeFile(file) && errno != ENOENT)
                failed(file);
            break;
        default:
            break;
        }
        touched.insert(file);
    };
    std::vector<EntryAt> run;
    for (size_t k = runs.size(); k-- > 0;) {
        run.clear();
        const qint64 stop = k + 1 < runs.size() ? runs[k + 1] : end;
        for (qint64 pos = runs[k]; pos < stop;) {
            unsigned char h[5];
            if (!preadAll(fd, h, sizeof h, pos))
                break;
            EntryAt e{pos, char(h[0]), quint32(h[1]) | (quint32(h[2]) << 8) | (quint32(h[3]) << 16) | (quint32(h[4]) << 24)};
            run.push_back(e);
            pos = e.next();
        }
        for (auto it = run.rbegin(); it != run.rend(); ++it)
            apply(*it);
    }
    for (auto& [file, t] : open) {
        if (t >= 0) {
            if (!syncFile(t))
                failed(file);
            sysfile::close(t);
        }
    }
    if (!syncFolder(key))
        failed(key);
    for (const QString& f : touched)
        noteLocalWrite(f);
    if (!failure.isEmpty())
        throw Error(Error::Io,
                    tr_("Anularea modificarilor din %1 nu a putut fi scrisa (%2).\r"
                        "Jurnalul tranzactiei a fost pastrat: anularea se reia la urmatoarea folosire a datelor.")
                        .arg(key, failure),
                    inFolder(key, QString::fromLatin1(kJournalFileName)));
    return size - end;
}

// A crash tears at most the entries of the last unsynced writes (a flush holds about 1 MiB):
// a longer tail after the last whole entry is a damaged or planted journal (a sparse one claims
// gigabytes), told to the next start.
constexpr qint64 kTornTailMost = 4 << 20;

const char* const kNoteFileName = "dbf-rollback.note";

// Best effort: the disk that failed the rollback may fail this too. The callers of a rollback
// often cannot show its error (a destructor, a failed statement): the next start shows this.
void leaveRollbackNote(const QString& key, const QString& message, bool damagedJournal = false)
{
    const QString path = inFolder(key, QString::fromLatin1(kNoteFileName));
    const int fd = sysfile::open(native(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return;
    sysfile::Stat st;
    const qint64 end = sysfile::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    const QByteArray line = (QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                             QLatin1Char('\t') + (damagedJournal ? QStringLiteral("J\t") : QString()) +
                             QString(message).replace(QLatin1Char('\r'), QLatin1Char(' ')) +
                             QLatin1Char('\n')).toUtf8();
    if (end < (1 << 20) && pwriteAll(fd, line.constData(), size_t(line.size()), end))
        syncFile(fd);
    sysfile::close(fd);
}

// The OS lock is held: a journal that is not ours belongs to a process that died.
void recoverLocked(const QString& key, FolderState& state)
{
    if (state.journal)
        return;
    const QString jpath = inFolder(key, QString::fromLatin1(kJournalFileName));
    const QByteArray jnative = native(jpath);
    // Only a lock holder writes the journal: one that holds no more than its header now
    // stays so while the lock is ours, and needs no opening (taken at every hold).
    sysfile::Stat seen;
    if (sysfile::stat(jnative.constData(), &seen) != 0 || seen.st_size <= kHeaderSize)
        return;
    const int fd = sysfile::open(jnative.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    sysfile::Stat st;
    if (sysfile::fstat(fd, &st) != 0 || st.st_size <= kHeaderSize) {
        sysfile::close(fd);
        return;
    }
    qint64 tail = 0;
    try {
        tail = applyRollback(key, fd);
    } catch (...) {
        sysfile::close(fd);
        throw;
    }
    if (tail > kTornTailMost)
        leaveRollbackNote(key,
                          tr_("Jurnalul unei salvari intrerupte din %1 (%2) era deteriorat: dupa ultima lui parte buna "
                              "urmau inca %3 MB care nu pot fi ale unei salvari intrerupte.\r"
                              "Modificarile din partea buna au fost anulate; restul jurnalului a fost ignorat si golit, "
                              "fara sa schimbe ceva in tabele.")
                              .arg(key, QString::fromLatin1(kJournalFileName))
                              .arg(tail >> 20),
                          true);
    if (!truncateFile(fd, kHeaderSize) || !syncFile(fd)) {
        sysfile::close(fd);
        throw Error(Error::Io, tr_("Jurnalul tranzactiei nu poate fi scris: %1").arg(writeWhy(jpath)), jpath);
    }
    sysfile::close(fd);
    removeBackups(key);
    // New files a pack or restructure of the dead process left unfinished.
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.\\d+\\.\\d+\\.tmp$"));
    QDir dir(key);
    for (const QString& n : dir.entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden))
        if (ours.match(n).hasMatch())
            removeFile(dir.absoluteFilePath(n));
}

// Takes the folder's writers' lock. The process-wide mutex is not held while another process's
// lock is waited for, so that this process's other threads (readers) and the wait's own event
// handling run meanwhile. useWait: the default timeout, where an installed wait applies.
void acquire(const QString& key, int timeoutMs, bool useWait = false, bool recover = true)
{
    const QString lpath = inFolder(key, QString::fromLatin1(kLockFileName));
    const QByteArray lp = native(lpath);
    QElapsedTimer timer;
    int pause = 1;
    qint64 lastCall = -1;
    LockWait called;   // the wait that was told of this one, told again when it is over
    struct Over {
        LockWait& w;
        ~Over()
        {
            if (w)
                w(-1);
        }
    } over{called};
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> g(g_mutex);
            FolderState& st = g_folders[key];
            if (st.holds > 0) {
                ++st.holds;
                return;
            }
            if (st.lockFd >= 0 && !timer.isValid()) {
                // The lock file may have been removed with the rest of the folder (a restore).
                sysfile::Stat a, b;
                if (sysfile::fstat(st.lockFd, &a) != 0 || sysfile::stat(lp.constData(), &b) != 0 || a.st_ino != b.st_ino || a.st_dev != b.st_dev) {
                    sysfile::close(st.lockFd);
                    st.lockFd = -1;
                }
            }
            if (st.lockFd < 0) {
                st.lockFd = sysfile::open(lp.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
                if (st.lockFd < 0)
                    throw Error(Error::Io, tr_("Nu se poate scrie in folderul de date %1: %2").arg(key, writeWhy(lpath)), lpath);
            }
            if (lockFile(st.lockFd, false)) {
                st.holds = 1;
                st.round = ++g_rounds;
                changeHoldBegun(key);
                try {
                    if (recover)
                        recoverLocked(key, st);
                } catch (...) {
                    st.holds = 0;
                    changeHoldEnded(key);
                    unlockFile(st.lockFd);
                    throw;
                }
                return;
            }
            if (errno != EAGAIN && errno != EACCES)
                throw Error(Error::Io, tr_("Nu se poate bloca folderul de date %1: %2").arg(key, errnoText()), lpath);
        }
        if (!timer.isValid())
            timer.start();
        const LockWait wait = useWait ? lockWaitHandler() : LockWait();
        if (wait) {
            const qint64 waited = timer.elapsed();
            if (lastCall < 0 || waited - lastCall >= 50) {
                lastCall = waited;
                called = wait;
                if (!wait(waited))
                    throw Error(Error::Locked,
                                tr_("Baza de date este folosita de alt calculator!\rIncercati din nou peste cateva momente."), key);
            }
        } else if (timer.elapsed() >= timeoutMs) {
            throw Error(Error::Locked,
                        tr_("Baza de date este folosita de alt calculator!\rIncercati din nou peste cateva momente."), key);
        }
        QThread::msleep(pause);
        pause = std::min(pause * 2, 20);
    }
}

void release(const QString& key)
{
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    auto it = g_folders.find(key);
    if (it == g_folders.end() || it->second.holds == 0)
        return;
    if (--it->second.holds > 0)
        return;
    for (const auto& [id, fd] : it->second.tableLocks) {
        unlockFile(fd);
        sysfile::close(fd);
    }
    it->second.tableLocks.clear();
    // Before the lock goes: a copier that takes it next finds these writes logged.
    changeHoldEnded(key);
    unlockFile(it->second.lockFd);
}

} // namespace

StatementLock::StatementLock(const QString& key) : m_key(key)
{
    acquire(m_key, g_timeoutMs, true);
}

StatementLock::~StatementLock()
{
    release(m_key);
}

bool tableLockHeld(const QString& key, FileId id)
{
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    auto it = g_folders.find(key);
    return it != g_folders.end() && it->second.holds > 0 && it->second.tableLocks.count(id) > 0;
}

bool keepTableLock(const QString& key, FileId id, int fd)
{
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    auto it = g_folders.find(key);
    if (it == g_folders.end() || it->second.holds == 0 || it->second.tableLocks.count(id))
        return false;
    // A descriptor of the same open file: its lock lasts as long as this one is open.
    const int own = sysfile::dup(fd);
    if (own < 0)
        return false;
    it->second.tableLocks.emplace(id, own);
    return true;
}

Journal* activeJournal(const QString& key)
{
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    auto it = g_folders.find(key);
    return it == g_folders.end() ? nullptr : it->second.journal.get();
}

namespace {

// Padding past a table's records would be journalled whole by every write: refused before any
// of it is read; the start cuts it.
void refuseLongTail(const QString& fileName, qint64 tail)
{
    if (tail > kTailMost)
        throw Error(Error::Damaged,
                    tr_("Tabela %1 nu poate fi modificata: dupa ultima ei inregistrare urmeaza %2 MB care nu sunt "
                        "inregistrari.\rLa urmatoarea pornire programul ii taie, pastrand deoparte ce nu este zero.")
                        .arg(QFileInfo(fileName).fileName())
                        .arg((tail + (1 << 19)) >> 20),
                    fileName);
}

// Its header and end as the transaction found them, before its first write to it.
void track(Journal* j, Journal::TableState& s, const QString& fileName, int fd)
{
    sysfile::Stat st;
    unsigned char h[12];
    if (sysfile::fstat(fd, &st) != 0 || !preadAll(fd, h, sizeof h, 0))
        throw Error(Error::Io, tr_("Tabela %1 nu poate fi citita: %2").arg(fileName, errnoText()), fileName);
    const int hl = h[8] | (h[9] << 8);
    QByteArray header(hl, '\0');
    if (!preadAll(fd, header.data(), size_t(hl), 0))
        throw Error(Error::Io, tr_("Tabela %1 nu poate fi citita: %2").arg(fileName, errnoText()), fileName);
    // The bytes after the last record (the end marker) are overwritten by an append.
    const quint32 count = quint32(h[4]) | (quint32(h[5]) << 8) | (quint32(h[6]) << 16) | (quint32(h[7]) << 24);
    const qint64 end = qint64(hl) + qint64(count) * (h[10] | (h[11] << 8));
    refuseLongTail(fileName, qint64(st.st_size) - end);
    QByteArray tail(qsizetype(std::max<qint64>(0, st.st_size - end)), '\0');
    if (!tail.isEmpty() && !preadAll(fd, tail.data(), size_t(tail.size()), end))
        throw Error(Error::Io, tr_("Tabela %1 nu poate fi citita: %2").arg(fileName, errnoText()), fileName);
    QByteArray p;
    putName(p, fileName);
    put64(p, quint64(st.st_size));
    put32(p, quint32(hl));
    p.append(header);
    put64(p, quint64(end));
    put32(p, quint32(tail.size()));
    p.append(tail);
    j->write('T', p);
    s.id = {quint64(st.st_dev), quint64(st.st_ino)};
    j->direct[s.id] = Journal::Direct{end, false};
    s.tracked = true;
    s.headerLength = hl;
    s.recordLength = h[10] | (h[11] << 8);
    s.origCount = quint32(h[4]) | (quint32(h[5]) << 8) | (quint32(h[6]) << 16) | (quint32(h[7]) << 24);
}

// The table as a statement found it, taken before the statement's first write to it: the
// header's first 32 bytes (the count, the date and the flags, all that writes of records
// change) and what follows the records (the end marker).
void markTable(Journal::Mark& m, const Journal::TableState& s, const QString& fileName, int fd)
{
    Journal::Mark::Table t;
    sysfile::Stat st;
    if (s.tracked) {
        t.id = s.id;
    } else if (sysfile::fstat(fd, &st) == 0) {
        t.id = {quint64(st.st_dev), quint64(st.st_ino)};
    } else {
        throw Error(Error::Io, tr_("Tabela %1 nu poate fi citita: %2").arg(fileName, errnoText()), fileName);
    }
    t.header.resize(32);
    if (!readTable(fd, t.id, t.header.data(), size_t(t.header.size()), 0))
        throw Error(Error::Io, tr_("Tabela %1 nu poate fi citita: %2").arg(fileName, errnoText()), fileName);
    const auto* h = reinterpret_cast<const unsigned char*>(t.header.constData());
    t.headerLength = h[8] | (h[9] << 8);
    t.recordLength = h[10] | (h[11] << 8);
    t.count = quint32(h[4]) | (quint32(h[5]) << 8) | (quint32(h[6]) << 16) | (quint32(h[7]) << 24);
    t.end = qint64(t.headerLength) + qint64(t.count) * t.recordLength;
    t.tail.resize(64);
    size_t got = 0;
    readTable(fd, t.id, t.tail.data(), size_t(t.tail.size()), t.end, &got);
    if (got == size_t(t.tail.size())) {
        // More than a marker after the records: all of it.
        const qint64 size = tableSize(fd);
        refuseLongTail(fileName, size - t.end);
        t.tail.resize(qsizetype(std::max<qint64>(0, size - t.end)));
        if (size < 0 || !readTable(fd, t.id, t.tail.data(), size_t(t.tail.size()), t.end))
            throw Error(Error::Io, tr_("Tabela %1 nu poate fi citita: %2").arg(fileName, errnoText()), fileName);
    } else {
        t.tail.resize(qsizetype(got));
    }
    t.size = t.end + t.tail.size();
    m.tables.emplace(fileName, std::move(t));
}

// Before a statement's first write to a record it had at its mark. A record the transaction
// had not written yet gets its before-images as it is written, and those are the record as
// the mark found it too; any other is kept whole as it stands.
void markRecord(Journal* j, const Journal::TableState& s, const QString& fileName, int fd, quint32 index)
{
    Journal::Mark::Table& t = j->mark->tables.at(fileName);
    if (index >= t.count)
        return;   // appended since the mark: its size cuts it off
    if (t.seen.size() < t.count)
        t.seen.resize(t.count);
    if (t.seen[index])
        return;
    t.seen[index] = true;
    const bool written = s.replaced || index >= s.origCount || s.done.count(index) || s.parts.count(index)
                         || (index < s.marks.size() && s.marks[index]);
    if (!written)
        return;
    const qint64 offset = qint64(t.headerLength) + qint64(index) * t.recordLength;
    QByteArray p;
    putName(p, fileName);
    put64(p, quint64(offset));
    put32(p, quint32(t.recordLength));
    const qsizetype at = p.size();
    p.resize(at + t.recordLength);
    if (!readTable(fd, t.id, p.data() + at, size_t(t.recordLength), offset))
        throw Error(Error::Io, tr_("Tabela %1 nu poate fi citita: %2").arg(fileName, errnoText()), fileName);
    j->write('S', p);
}

} // namespace

void journalTable(Journal* j, const QString& fileName, int fd)
{
    Journal::TableState& s = j->tables[fileName];
    if (!s.tracked && !s.replaced)
        track(j, s, fileName, fd);
    if (j->mark && !j->mark->tables.count(fileName))
        markTable(*j->mark, s, fileName, fd);
}

void journalRecord(Journal* j, const QString& fileName, int fd, quint32 index, int from, int length)
{
    journalTable(j, fileName, fd);
    Journal::TableState& s = j->tables[fileName];
    if (j->mark)
        markRecord(j, s, fileName, fd, index);
    if (s.replaced || index >= s.origCount || s.done.count(index))
        return;
    if (length < 0 || from < 0 || from + length > s.recordLength) {
        from = 0;
        length = s.recordLength;
    }
    const bool whole = length == s.recordLength;
    const bool mark = from == 0 && length == 1;
    if (mark) {
        if (s.marks.size() < s.origCount)
            s.marks.resize(s.origCount);
        if (s.marks[index])
            return;
    }
    std::vector<std::pair<int, int>>* parts = nullptr;
    if (!whole && !mark) {
        parts = &s.parts[index];
        for (const auto& [a, b] : *parts)
            if (a <= from && from + length <= b)
                return;
    }
    const qint64 offset = qint64(s.headerLength) + qint64(index) * s.recordLength + from;
    if (s.aheadAt < 0 || offset < s.aheadAt || offset + length > s.aheadAt + s.ahead.size()) {
        // Updates of many records go forward through the file: one read serves the next ones.
        s.ahead.resize(std::max<qsizetype>(length, 64 * 1024));
        size_t got = 0;
        preadAll(fd, s.ahead.data(), size_t(s.ahead.size()), offset, &got);
        if (got < size_t(length))
            throw Error(Error::Io, tr_("Tabela %1 nu poate fi citita: %2").arg(fileName, errnoText()), fileName);
        s.ahead.resize(qsizetype(got));
        s.aheadAt = offset;
    }
    QByteArray p;
    p.reserve(fileName.size() + 16 + length);
    putName(p, fileName);
    put64(p, quint64(offset));
    put32(p, quint32(length));
    p.append(s.ahead.constData() + (offset - s.aheadAt), length);
    j->write('R', p);
    if (whole)
        s.done.insert(index);
    else if (mark)
        s.marks[index] = true;
    else
        parts->emplace_back(from, from + length);
}

bool journalReplace(Journal* j, const QString& folder, const QString& fileName)
{
    if (j->mark)
        j->mark->whole = true;
    Journal::TableState& s = j->tables[fileName];
    if (s.replaced)
        return false;  // the file standing now was made inside the transaction
    const QString file = folder + QLatin1Char('/') + fileName;
    QString backupName;
    for (;;) {
        backupName = QStringLiteral("%1%2.%3%4").arg(QString::fromLatin1(kBackupPrefix)).arg(sysfile::getpid()).arg(j->backups++).arg(QString::fromLatin1(kBackupSuffix));
        if (!QFileInfo::exists(folder + QLatin1Char('/') + backupName))
            break;
    }
    const QString backup = folder + QLatin1Char('/') + backupName;
    // The file as the transaction left it so far is what a rollback must not go behind.
    j->writeOut();
    if (!linkFile(file, backup)) {
        // No hard links on this file system: a copy, on disk before the entry is written.
        QFile::remove(backup);
        if (!QFile::copy(file, backup))
            throw Error(Error::Io, tr_("Copia de siguranta a tabelei %1 nu poate fi facuta.").arg(fileName), file);
        const int b = sysfile::open(native(backup).constData(), O_RDONLY | O_CLOEXEC);
        if (b >= 0) {
            syncFile(b);
            sysfile::close(b);
        }
    }
    if (!syncFolder(folder))
        throw Error(Error::Io, tr_("Copia de siguranta a tabelei %1 nu poate fi facuta.").arg(fileName), file);
    QByteArray p;
    putName(p, fileName);
    putName(p, backupName);
    j->write('B', p);
    j->syncJournal();  // before the file is replaced or removed
    j->backupFiles << backup;
    s.replaced = true;
    return true;
}

void journalCreate(Journal* j, const QString& fileName)
{
    if (j->mark)
        j->mark->whole = true;
    Journal::TableState& s = j->tables[fileName];
    if (s.replaced)
        return;
    QByteArray p;
    putName(p, fileName);
    j->write('C', p);
    j->syncJournal();  // before the new file appears
    s.replaced = true;
}

// Appended bytes held before they go out.
constexpr qint64 kAppendBatch = 256 * 1024;

bool writeTable(Journal* j, int fd, FileId id, const void* buf, size_t n, qint64 offset)
{
    if (!j)
        return pwriteAll(fd, buf, n, offset);
    auto d = j->direct.find(id);
    if (d != j->direct.end() && offset + qint64(n) > d->second.end) {
        // Appended records: nothing of the file as it was lies there.
        const size_t below = offset < d->second.end ? size_t(d->second.end - offset) : 0;
        if (!d->second.ready) {
            const int own = sysfile::dup(fd);
            if (own < 0)
                return false;
            j->written.push_back(own);
            d->second.ready = true;
        }
        // They gather in the file's runs and go out a batch at a time: one write for many
        // records, not one each. The table's old end goes to disk first, once a batch is due:
        // until then nothing of the appends is in the file, and a commit syncs the journal
        // before it writes them.
        if (!cacheWrite(j->folder, fd, id, static_cast<const char*>(buf) + below, n - below, offset + qint64(below)))
            return false;
        if (cacheWriteOutDue(id, d->second.end, kAppendBatch)) {
            j->syncJournal();
            if (!cacheWriteOutPast(id, d->second.end, kAppendBatch))
                return false;
        }
        n = below;
    }
    if (n > 0 && !cacheWrite(j->folder, fd, id, buf, n, offset))
        return false;
    if (cacheFull())
        j->writeOut();
    return true;
}

namespace {

quint32 le32(const char* p)
{
    const auto u = [p](int i) { return quint32(static_cast<unsigned char>(p[i])); };
    return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

// Puts the tables the statement wrote back as its mark found them, through the transaction's
// own writes: the journal already holds every byte of them as the transaction found it, so a
// crash meanwhile still rolls the whole back, and the commit writes the result out as it
// writes any other. Throws Error when that cannot be done.
void undoToMark(Journal& j)
{
    Journal::Mark& m = *j.mark;
    if (m.whole)
        throw Error(Error::State, tr_("Modificarile comenzii nu pot fi anulate separat."), j.folder);
    j.flushEntries();
    struct Open {
        int fd = -1;
        const Journal::Mark::Table* t = nullptr;
    };
    std::map<QString, Open> open;
    struct Closer {
        std::map<QString, Open>& open;
        ~Closer()
        {
            for (auto& [name, o] : open)
                if (o.fd >= 0)
                    ::close(o.fd);
        }
    } closer{open};
    const auto failed = [&](const QString& name) {
        return Error(Error::Io, tr_("Tabela %1 nu poate fi scrisa: %2").arg(name, writeWhy(inFolder(j.folder, name))), inFolder(j.folder, name));
    };
    for (const auto& [name, t] : m.tables) {
        Open& o = open[name];
        o.t = &t;
        o.fd = openTable(inFolder(j.folder, name));
        sysfile::Stat st;
        if (o.fd < 0 || sysfile::fstat(o.fd, &st) != 0)
            throw failed(name);
        if (FileId{quint64(st.st_dev), quint64(st.st_ino)} != t.id)
            throw Error(Error::State, tr_("Tabela %1 a fost inlocuita in timpul comenzii.").arg(name), inFolder(j.folder, name));
        // What was appended since goes, from memory and from the file (past the end the
        // transaction found, which a rollback cuts as well).
        cacheCut(t.id, t.size);
        if (st.st_size > t.size && !truncateFile(o.fd, t.size))
            throw failed(name);
    }
    // The entries since the mark, put back newest first as a rollback does: where two overlap
    // the older stays, and a record kept whole comes before the statement's before-images of
    // it (which may hold bytes of it the transaction wrote before the mark). Where each entry
    // starts is found reading forward, a piece at a time.
    std::vector<qint64> starts;
    QByteArray buf;
    qsizetype want = 1 << 20;
    for (qint64 at = m.pos; at < j.pos;) {
        const qsizetype n = qsizetype(std::min<qint64>(j.pos - at, want));
        buf.resize(n);
        if (!preadAll(j.fd, buf.data(), size_t(n), at))
            throw Error(Error::Io, tr_("Jurnalul tranzactiei nu poate fi citit: %1").arg(errnoText()), j.path);
        qsizetype p = 0;
        while (p + 9 <= n) {
            const qsizetype len = qsizetype(le32(buf.constData() + p + 1));
            if (p + 9 + len > n)
                break;
            starts.push_back(at + p);
            p += 9 + len;
        }
        if (p == 0) {
            // One entry larger than the piece.
            const qint64 len = n < 9 ? -1 : qint64(le32(buf.constData() + 1));
            if (len < 0 || at + 9 + len > j.pos)
                throw damagedJournal(j.folder);
            want = qsizetype(9 + len);
            continue;
        }
        at += p;
    }
    for (size_t last = starts.size(); last > 0;) {
        const qint64 end = last < starts.size() ? starts[last] : j.pos;
        size_t first = last - 1;
        while (first > 0 && end - starts[first - 1] <= (1 << 20))
            --first;
        buf.resize(qsizetype(end - starts[first]));
        if (!preadAll(j.fd, buf.data(), size_t(buf.size()), starts[first]))
            throw Error(Error::Io, tr_("Jurnalul tranzactiei nu poate fi citit: %1").arg(errnoText()), j.path);
        for (size_t e = last; e-- > first;) {
            const char* entry = buf.constData() + (starts[e] - starts[first]);
            if (entry[0] != 'R' && entry[0] != 'S')
                continue;
            const QByteArray payload = QByteArray::fromRawData(entry + 5, qsizetype(le32(entry + 1)));
            Reader r{payload};
            const QString name = r.name();
            const qint64 offset = qint64(r.get(8));
            const int size = int(r.get(4));
            const auto o = open.find(name);
            if (!r.ok || size < 0 || r.pos + size > payload.size() || o == open.end())
                throw damagedJournal(j.folder);
            if (offset + size <= o->second.t->end
                && !writeTable(&j, o->second.fd, o->second.t->id, payload.constData() + r.pos, size_t(size), offset))
                throw failed(name);
        }
        last = first;
    }
    for (const auto& [name, o] : open) {
        const Journal::Mark::Table& t = *o.t;
        if ((!t.tail.isEmpty() && !writeTable(&j, o.fd, t.id, t.tail.constData(), size_t(t.tail.size()), t.end))
            || !writeTable(&j, o.fd, t.id, t.header.constData(), size_t(t.header.size()), 0))
            throw failed(name);
        noteLocalWrite(inFolder(j.folder, name));
    }
}

} // namespace

JournalState journalState(int jfd)
{
    JournalState s;
    sysfile::Stat st;
    if (jfd < 0 || sysfile::fstat(jfd, &st) != 0 || st.st_size < kHeaderSize)
        return s;
    unsigned char h[kHeaderSize];
    if (!preadAll(jfd, h, sizeof h, 0) || std::memcmp(h, kMagic, sizeof kMagic) != 0)
        return s;
    for (int i = 0; i < 8; ++i)
        s.txid |= quint64(h[8 + i]) << (8 * i);
    s.size = st.st_size;
    return s;
}

void loadView(int jfd, const QString& fileName, const JournalState& s, ReaderView* v)
{
    if (v->txid != s.txid) {
        *v = ReaderView();
        v->txid = s.txid;
        v->parsed = kHeaderSize;
    }
    if (s.size <= v->parsed)
        return;
    QByteArray all(qsizetype(s.size - v->parsed), '\0');
    size_t got = 0;
    preadAll(jfd, all.data(), size_t(all.size()), v->parsed, &got);
    qsizetype p = 0;
    while (p + 9 <= qsizetype(got)) {
        const auto u = [&](qsizetype at) { return quint32(static_cast<unsigned char>(all[at])); };
        const quint32 len = u(p + 1) | (u(p + 2) << 8) | (u(p + 3) << 16) | (u(p + 4) << 24);
        if (p + 5 + qsizetype(len) + 4 > qsizetype(got))
            break;
        const quint32 stored = u(p + 5 + len) | (u(p + 6 + len) << 8) | (u(p + 7 + len) << 16) | (u(p + 8 + len) << 24);
        if (checksum(all.constData() + p, size_t(5 + len)) != stored)
            break;
        const char kind = all[p];
        const QByteArray payload = all.mid(p + 5, qsizetype(len));
        p += 5 + qsizetype(len) + 4;
        Reader r{payload};
        if (kind == 'K')
            continue;
        if (r.name() != fileName || v->replaced)
            continue;
        switch (kind) {
        case 'T': {
            r.get(8);
            const int hl = int(r.get(4));
            const QByteArray header = r.bytes(hl);
            if (r.ok && header.size() >= 12) {
                v->tracked = true;
                v->header = header;
                const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
                v->count = quint32(h[4]) | (quint32(h[5]) << 8) | (quint32(h[6]) << 16) | (quint32(h[7]) << 24);
                v->headerLength = h[8] | (h[9] << 8);
                v->recordLength = h[10] | (h[11] << 8);
            }
            break;
        }
        case 'R': {
            const qint64 offset = qint64(r.get(8));
            const QByteArray bytes = r.bytes(int(r.get(4)));
            if (r.ok && v->tracked && v->recordLength > 0 && offset >= v->headerLength) {
                const quint32 index = quint32((offset - v->headerLength) / v->recordLength);
                const int at = int(offset - v->headerLength - qint64(index) * v->recordLength);
                if (at + bytes.size() <= v->recordLength)
                    v->before[index].emplace_back(at, bytes);
            }
            break;
        }
        case 'B':
            v->replaced = true;
            v->keptFile = r.name();
            break;
        case 'C':
            v->replaced = true;
            v->created = true;
            break;
        default:
            break;
        }
    }
    v->parsed += p;
}

bool appendingTo(const QString& key, const QString& fileName)
{
    const int fd = sysfile::open(native(inFolder(key, QString::fromLatin1(kJournalFileName))).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const JournalState s = journalState(fd);
    ReaderView v;
    if (s.size > kHeaderSize)
        loadView(fd, fileName, s, &v);
    sysfile::close(fd);
    return v.tracked && !v.replaced;
}

void checkFolder(const QString& key)
{
    const QString jpath = inFolder(key, QString::fromLatin1(kJournalFileName));
    sysfile::Stat st;
    if (sysfile::stat(native(jpath).constData(), &st) != 0 || st.st_size <= kHeaderSize)
        return;
    {
        std::lock_guard<std::recursive_mutex> g(g_mutex);
        auto it = g_folders.find(key);
        if (it != g_folders.end() && (it->second.journal || it->second.holds > 0))
            return;  // ours, or we hold the lock and recovered already
    }
    try {
        acquire(key, 0);
    } catch (const Error& e) {
        if (e.kind() == Error::Locked)
            return;  // a live writer's transaction
        throw;
    }
    release(key);
}

} // namespace detail

using namespace detail;

void setLockTimeout(int milliseconds) { g_timeoutMs = std::max(0, milliseconds); }
int lockTimeout() { return g_timeoutMs; }

void setLockWait(LockWait wait)
{
    std::lock_guard<std::mutex> g(g_waitMutex);
    g_wait = std::move(wait);
}

quint64 heldLockRound(const QString& folderKey)
{
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    auto it = g_folders.find(folderKey);
    return it == g_folders.end() || it->second.holds == 0 ? 0 : it->second.round;
}

bool committedState(quint64 round, const ChangeStamp& now)
{
    if (round == 0)
        return false;
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    auto it = g_committed.find({now.device, now.inode});
    return it != g_committed.end() && it->second.round == round && it->second.size == now.size
        && it->second.mtimeNs == now.mtimeNs && it->second.ctimeNs == now.ctimeNs;
}

void closeFolder(const QString& folder)
{
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    const QString key = keyOfFolder(folder);
    for (auto it = g_folders.begin(); it != g_folders.end();) {
        const bool under = it->first == key || it->first.startsWith(key + QLatin1Char('/'), Qt::CaseInsensitive);
        if (!under || it->second.holds > 0 || it->second.journal) {
            ++it;
            continue;
        }
        if (it->second.lockFd >= 0)
            sysfile::close(it->second.lockFd);
        it = g_folders.erase(it);
    }
}

FolderLock::FolderLock(const QString& folder) : m_key(keyOfFolder(folder))
{
    acquire(m_key, g_timeoutMs, true);
}

FolderLock::FolderLock(const QString& folder, int timeoutMs) : m_key(keyOfFolder(folder))
{
    acquire(m_key, timeoutMs);
}

FolderLock::~FolderLock()
{
    release(m_key);
}

Transaction::Transaction(const QString& folder) : m_key(keyOfFolder(folder))
{
    acquire(m_key, g_timeoutMs, true);
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    FolderState& st = g_folders[m_key];
    if (st.journal) {
        ++st.depth;
        return;
    }
    auto j = std::make_unique<Journal>();
    j->folder = m_key;
    j->path = inFolder(m_key, QString::fromLatin1(kJournalFileName));
    try {
        j->start();
    } catch (...) {
        release(m_key);
        throw;
    }
    st.journal = std::move(j);
    st.depth = 1;
    st.failed = false;
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

namespace {

void noteFailedRollback(const QString& key)
{
    try {
        throw;
    } catch (const Error& e) {
        leaveRollbackNote(key, e.message());
    } catch (const std::exception& e) {
        leaveRollbackNote(key, QString::fromUtf8(e.what()));
    } catch (...) {
        leaveRollbackNote(key, tr_("eroare necunoscuta"));
    }
}

// Rolls the open transaction of st back. When the rollback's own writes fail, the journal file
// keeps every entry: an outer transaction goes on journalling into it (its end rolls back the
// whole again), else the journal is closed as it stands and the next taking of the lock applies
// it again; the transaction ends, a note is left for the next start and the error goes on.
void undo(const QString& key, FolderState& st)
{
    st.journal->discard();
    try {
        applyRollback(key, st.journal->fd);
    } catch (...) {
        noteFailedRollback(key);
        if (st.depth > 1) {
            st.failed = true;
        } else {
            st.journal.reset();
            st.failed = false;
        }
        --st.depth;
        release(key);
        throw;
    }
    st.journal->clear(false);
}

} // namespace

bool Transaction::isActive() const
{
    return !m_done;
}

bool Transaction::activeIn(const QString& folder)
{
    return activeJournal(keyOfFolder(folder)) != nullptr;
}

void Transaction::commit()
{
    if (m_done)
        throw Error(Error::State, QStringLiteral("Tranzactia s-a incheiat deja."), m_key);
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    FolderState& st = g_folders[m_key];
    m_done = true;
    if (st.failed) {
        // An inner transaction was rolled back: nothing of the whole may stay.
        if (st.depth == 1 && st.journal) {
            undo(m_key, st);
            st.journal.reset();
            st.failed = false;
        }
        --st.depth;
        release(m_key);
        throw Error(Error::State, QStringLiteral("Operatia a fost anulata."), m_key);
    }
    if (--st.depth > 0) {
        release(m_key);
        return;
    }
    // Removing the journal is the commit point.
    if (st.journal) {
        std::unique_ptr<Journal> j = std::move(st.journal);
        try {
            j->clear(true);
        } catch (...) {
            // A commit that could not reach the disk did not happen: nothing of it may stay.
            j->discard();
            try {
                applyRollback(m_key, j->fd);
                j->clear(false);
            } catch (...) {
                noteFailedRollback(m_key);
            }
            release(m_key);
            throw;
        }
    }
    release(m_key);
}

void Transaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    FolderState& st = g_folders[m_key];
    if (st.journal) {
        undo(m_key, st);
        if (st.depth > 1) {
            st.journal->start();  // the outer transaction goes on journalling, to be undone
            st.failed = true;
        } else {
            st.journal.reset();
            st.failed = false;
        }
    }
    --st.depth;
    release(m_key);
}

namespace {
quint64 g_marks = 0;
} // namespace

Savepoint::Savepoint(const QString& folder) : m_key(keyOfFolder(folder))
{
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    auto it = g_folders.find(m_key);
    if (it == g_folders.end() || !it->second.journal || it->second.failed || it->second.journal->mark)
        return;
    Journal& j = *it->second.journal;
    j.mark = std::make_unique<Journal::Mark>();
    j.mark->id = m_id = ++g_marks;
    j.mark->pos = j.pos;
}

Savepoint::~Savepoint()
{
    undo();
}

void Savepoint::release()
{
    if (m_id == 0)
        return;
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    auto it = g_folders.find(m_key);
    if (it != g_folders.end() && it->second.journal && it->second.journal->mark && it->second.journal->mark->id == m_id)
        it->second.journal->mark.reset();
    m_id = 0;
}

void Savepoint::undo()
{
    if (m_id == 0)
        return;
    const quint64 id = std::exchange(m_id, 0);
    std::lock_guard<std::recursive_mutex> g(g_mutex);
    auto it = g_folders.find(m_key);
    if (it == g_folders.end() || !it->second.journal || !it->second.journal->mark || it->second.journal->mark->id != id)
        return;   // the transaction ended meanwhile
    FolderState& st = it->second;
    if (st.journal->mark->tables.empty() && !st.journal->mark->whole) {
        st.journal->mark.reset();   // nothing written since
        return;
    }
    try {
        undoToMark(*st.journal);
        st.journal->mark.reset();
        // What this process checked of the tables under the running hold no longer holds.
        st.round = ++g_rounds;
        return;
    } catch (...) {
        st.journal->mark.reset();
    }
    // Undone whole instead; the transaction stays open, to end in a rollback.
    st.journal->discard();
    try {
        applyRollback(m_key, st.journal->fd);
        st.journal->clear(false);
        st.journal->start();
    } catch (...) {
        // The journal keeps every entry: the transaction's end rolls the whole back again.
        noteFailedRollback(m_key);
    }
    st.failed = true;
    st.round = ++g_rounds;
}

QStringList takeRollbackNotes(const QString& folder, QStringList* damagedJournals)
{
    const QString key = keyOfFolder(folder);
    const QString path = inFolder(key, QString::fromLatin1(kNoteFileName));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.read(1 << 20)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    f.close();
    if (!removeFile(path) || !syncFolder(key))
        throw Error(Error::Io, tr_("Nota anularii esuate din %1 nu poate fi stearsa: %2").arg(key, errnoText()), path);
    QStringList notes;
    for (const QString& l : lines) {
        const qsizetype tab = l.indexOf(QLatin1Char('\t'));
        QString text = tab < 0 ? l : l.mid(tab + 1);
        const bool damaged = text.startsWith(QLatin1String("J\t"));
        if (damaged)
            text.remove(0, 2);
        const QString note = tab < 0 ? text : l.left(tab) + QStringLiteral(": ") + text;
        if (damaged && damagedJournals)
            *damagedJournals << note;
        else
            notes << note;
    }
    return notes;
}

bool isEngineFile(const QString& fileName)
{
    static const QRegularExpression tmp(QStringLiteral("^\\..+\\.\\d+\\.\\d+\\.tmp$"));
    // The folder switch's journal, its temporary copy, its staging and aside folders and the
    // mark of a move out of the aside folder (platform/dbf/folderswitch.h).
    static const char* const kSwitchNames[] = {"dbf-switch.jnl", "dbf-switch.tmp", "dbf-switch.new",
                                               "dbf-switch.old", "dbf-switch.out"};
    for (const char* n : kSwitchNames)
        if (fileName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return fileName.compare(QLatin1String(kLockFileName), Qt::CaseInsensitive) == 0
        || fileName.compare(QLatin1String(kJournalFileName), Qt::CaseInsensitive) == 0
        || fileName.compare(QLatin1String(kChangeLogFileName), Qt::CaseInsensitive) == 0
        || fileName.compare(QLatin1String(kNoteFileName), Qt::CaseInsensitive) == 0
        || (fileName.startsWith(QLatin1String(kBackupPrefix), Qt::CaseInsensitive)
            && fileName.endsWith(QLatin1String(kBackupSuffix), Qt::CaseInsensitive))
        || tmp.match(fileName).hasMatch();
}

QString setAsideRefusedJournal(const QString& folder, const QString& asideFolder)
{
    const QString key = keyOfFolder(folder);
    const QString journal = inFolder(key, QString::fromLatin1(kJournalFileName));
    const auto refused = [&](const Error& e) { return e.kind() == Error::Damaged && e.path() == journal; };
    try {
        FolderLock lock(folder);   // applies a journal a dead process left
        return {};
    } catch (const Error& e) {
        if (!refused(e))
            throw;
    }
    // Taken again without the recovery, so that no writer begins before the journal is gone.
    acquire(key, g_timeoutMs, true, false);
    struct Release {
        QString key;
        ~Release() { release(key); }
    } held{key};
    QString why;
    try {
        std::lock_guard<std::recursive_mutex> g(g_mutex);
        recoverLocked(key, g_folders[key]);
        return {};   // another process put a good one there meanwhile
    } catch (const Error& e) {
        if (!refused(e))
            throw;
        why = e.message();
    }
    const QString target = asideFolder + QLatin1Char('/') + QString::fromLatin1(kJournalFileName);
    if (filetree::isLink(asideFolder) || !QDir().mkpath(asideFolder) || !filetree::isRealFolder(asideFolder)
        || filetree::exists(target) || !renameFile(journal, target) || !syncFolder(key))
        throw Error(Error::Io,
                    tr_("Jurnalul tranzactiei din %1 este deteriorat si nu poate fi mutat in %2: %3")
                        .arg(key, QDir::toNativeSeparators(asideFolder), writeWhy(asideFolder)),
                    journal);
    return why;
}

bool recoverFolder(const QString& folder)
{
    const QString key = keyOfFolder(folder);
    const QFileInfo journal(inFolder(key, QString::fromLatin1(kJournalFileName)));
    if (journal.size() <= kHeaderSize)
        return false;
    checkFolder(key);
    return QFileInfo(journal.filePath()).size() <= kHeaderSize;
}

} // namespace dbf
