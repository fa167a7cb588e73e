#include "platform/dbf/folderswitch.h"
#include "platform/dbf/writeerror.h"

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_internal.h"
#include "platform/dbf/filetree.h"
#include "platform/dbf/sysfile.h"
#include "platform/dbf/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dbf {

const char* const kSwitchFileName = "dbf-switch.jnl";

using namespace detail;

namespace {

// The lock file kept open in a staging or aside folder goes first: Windows deletes no folder
// holding an open file. A link under the folder's name goes as the link.
void removeFolder(const QString& path)
{
    closeFolder(path);
    filetree::removeTree(path);
}

constexpr char kMagic1[8] = {'D', 'B', 'F', 'S', 'W', 'C', 'H', '1'};   // earlier builds: the two lists only
constexpr char kMagic[8] = {'D', 'B', 'F', 'S', 'W', 'C', 'H', '2'};
const char* const kSwitchTempName = "dbf-switch.tmp";
// In the aside folder while its files move out: the destination was emptied already.
const char* const kMovingName = "dbf-switch.out";
constexpr quint32 kUndoing = 1;

QString tr_(const char* s) { return QString::fromUtf8(s); }
QString at(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }
QString at(const QString& folder, const char* name) { return at(folder, QString::fromLatin1(name)); }
QByteArray native(const QString& p) { return sysfile::path(p); }

quint32 checksum(const QByteArray& b)
{
    quint32 h = 2166136261u;
    for (char c : b) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

quint32 get32(const QByteArray& b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

// A bare file name of the folder: what a journal may name at all.
bool isBare(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 255)
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return true;
}

// A name the switch may move: bare, and not one the engine reserves.
bool isMovable(const QString& name) { return isBare(name) && !isEngineFile(name); }

bool present(const QString& path) { return filetree::exists(path); }

// A link under the staging or aside folder's name (or the destination's) is never entered:
// the files would move into, or out of, wherever it points.
void refuseLink(const QString& path)
{
    if (filetree::isLink(path))
        throw Error(Error::Io,
                    tr_("%1 este o legatura catre alt loc (%2); programul nu o urmeaza si nu muta nimic prin ea.")
                        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(filetree::linkTarget(path))),
                    path);
}

void refuseLinks(const QString& folder)
{
    refuseLink(switchStagingFolder(folder));
    refuseLink(switchAsideFolder(folder));
}

Error ioError(const QString& folder, const QString& path)
{
    return Error(Error::Io, tr_("Fisierele din %1 nu pot fi inlocuite (%2): %3").arg(folder, QFileInfo(path).fileName(), writeerror::why(path, writeerror::last())),
                 path);
}

void syncOrThrow(const QString& folder, const QString& path)
{
    if (!syncFolder(path))
        throw ioError(folder, path);
}

Error damagedSwitch(const QString& folder)
{
    return Error(Error::Damaged,
                 tr_("Jurnalul inlocuirii fisierelor din %1 este deteriorat si nu poate fi folosit!\r"
                     "Fisierele nu au fost mutate.").arg(folder),
                 at(folder, kSwitchFileName));
}

struct SwitchJournal {
    QString what;
    bool undoing = false;
    QStringList outgoing, incoming;
};

void putText(QByteArray& b, const QString& s)
{
    const QByteArray u = s.toUtf8();
    put32(b, quint32(u.size()));
    b.append(u);
}

QByteArray encode(const SwitchJournal& j)
{
    QByteArray b(kMagic, sizeof kMagic);
    put32(b, j.undoing ? kUndoing : 0);
    putText(b, j.what);
    for (const QStringList* list : {&j.outgoing, &j.incoming}) {
        put32(b, quint32(list->size()));
        for (const QString& n : *list)
            putText(b, n);
    }
    put32(b, checksum(b));
    return b;
}

bool decode(const QByteArray& b, SwitchJournal& j)
{
    if (b.size() < qsizetype(sizeof kMagic) + 12 || checksum(b.left(b.size() - 4)) != get32(b, b.size() - 4))
        return false;
    const bool v1 = std::memcmp(b.constData(), kMagic1, sizeof kMagic1) == 0;
    if (!v1 && std::memcmp(b.constData(), kMagic, sizeof kMagic) != 0)
        return false;
    qsizetype p = sizeof kMagic;
    const qsizetype end = b.size() - 4;
    const auto text = [&](QString& out) {
        if (p + 4 > end)
            return false;
        const quint32 len = get32(b, p);
        p += 4;
        if (len > quint32(end - p))
            return false;
        out = QString::fromUtf8(b.mid(p, qsizetype(len)));
        p += qsizetype(len);
        return true;
    };
    if (!v1) {
        if (p + 4 > end)
            return false;
        const quint32 flags = get32(b, p);
        p += 4;
        j.undoing = (flags & kUndoing) != 0;
        if (!text(j.what))
            return false;
    }
    for (QStringList* list : {&j.outgoing, &j.incoming}) {
        if (p + 4 > end)
            return false;
        const quint32 n = get32(b, p);
        p += 4;
        for (quint32 i = 0; i < n; ++i) {
            QString name;
            if (!text(name) || !isBare(name))
                return false;
            *list << name;
        }
    }
    return p == end;
}

// The journal's bytes on disk under its own name, by a synced temporary copy and a rename.
void writeJournal(const QString& folder, const SwitchJournal& j)
{
    const QString temp = at(folder, kSwitchTempName);
    const QByteArray bytes = encode(j);
    const int fd = sysfile::open(native(temp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && pwriteAll(fd, bytes.constData(), size_t(bytes.size()), 0) && syncFile(fd);
    if (fd >= 0)
        sysfile::close(fd);
    ok = ok && renameFile(temp, at(folder, kSwitchFileName));
    if (!ok) {
        const Error e = ioError(folder, temp);
        removeFile(temp);
        throw e;
    }
    syncOrThrow(folder, folder);
}

// Idempotent: what the first pass moved is not moved again, so a recovery interrupted by
// another crash can run again. Whatever would stop it half-way that can be seen is found
// before anything moves.
void apply(const QString& folder, const SwitchJournal& j)
{
    const QString aside = switchAsideFolder(folder), staging = switchStagingFolder(folder);
    refuseLinks(folder);
    for (const QString& n : j.outgoing + j.incoming)
        if (!isMovable(n))
            throw Error(Error::Io, tr_("Numele %1 este rezervat programului si nu poate fi mutat.").arg(n), at(folder, n));
    for (const QString& n : j.incoming) {
        const QFileInfo dest(at(folder, n));
        if (present(at(staging, n)) && dest.isDir() && !dest.isSymLink())
            throw Error(Error::Io, tr_("Fisierul %1 nu poate fi inlocuit.").arg(dest.filePath()), dest.filePath());
        // Neither waiting nor come in: completing would leave the register without it.
        if (!present(at(staging, n)) && !present(at(folder, n)))
            throw Error(Error::Io, tr_("Fisierul nou %1 lipseste.").arg(n), at(staging, n));
    }
    if (!QDir().mkpath(aside))
        throw ioError(folder, aside);
    for (const QString& n : j.outgoing) {
        if (present(at(aside, n)) || !present(at(folder, n)))
            continue;
        if (!renameFile(at(folder, n), at(aside, n)))
            throw ioError(folder, at(folder, n));
    }
    for (const QString& n : j.incoming) {
        if (!present(at(staging, n)))
            continue;
        if (!renameFile(at(staging, n), at(folder, n)))
            throw ioError(folder, at(folder, n));
    }
    syncOrThrow(folder, aside);
    if (QFileInfo(staging).isDir())
        syncOrThrow(folder, staging);
    syncOrThrow(folder, folder);
}

// The way back, as idempotent: the new files that came in go back to the staging folder,
// then the old ones come back from the aside folder. A new file has come in when it is in
// the folder and no longer staged; a name that is reserved never moved.
void revert(const QString& folder, const SwitchJournal& j)
{
    const QString aside = switchAsideFolder(folder), staging = switchStagingFolder(folder);
    refuseLinks(folder);
    if (!QDir().mkpath(staging))
        throw ioError(folder, staging);
    for (const QString& n : j.incoming) {
        if (!isMovable(n) || present(at(staging, n)) || !present(at(folder, n)))
            continue;
        // Back out only what the switch brought: an outgoing file still in place stays.
        if (j.outgoing.contains(n) && !present(at(aside, n)))
            continue;
        if (!renameFile(at(folder, n), at(staging, n)))
            throw ioError(folder, at(folder, n));
    }
    // An old file takes its place back even over one written since (a start writes its
    // settings before it looks for a switch to finish).
    for (const QString& n : j.outgoing) {
        if (!isMovable(n) || !present(at(aside, n)))
            continue;
        if (!renameFile(at(aside, n), at(folder, n)))
            throw ioError(folder, at(aside, n));
    }
    syncOrThrow(folder, staging);
    if (QFileInfo(aside).isDir())
        syncOrThrow(folder, aside);
    syncOrThrow(folder, folder);
}

void finish(const QString& folder)
{
    const QString journal = at(folder, kSwitchFileName);
    if (!removeFile(journal) && present(journal))
        throw ioError(folder, journal);
    syncOrThrow(folder, folder);
    removeFolder(switchStagingFolder(folder));
    QDir().rmdir(switchAsideFolder(folder));   // only when nothing waits in it
}

// Marks the journal as going back, then goes back; false (with the error) when it could not.
bool undo(const QString& folder, SwitchJournal& j, QString* error)
{
    try {
        if (!j.undoing) {
            j.undoing = true;
            writeJournal(folder, j);
        }
        revert(folder, j);
        finish(folder);
        return true;
    } catch (const Error& e) {
        if (error)
            *error = e.message();
        return false;
    }
}

// No listing through a link: a link under a folder's name holds nothing of ours.
QStringList filesOf(const QString& dir)
{
    if (!filetree::isRealFolder(dir))
        return {};
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool asideHoldsFiles(const QString& folder)
{
    for (const QString& n : filesOf(switchAsideFolder(folder)))
        if (n != QLatin1String(kMovingName))
            return true;
    return false;
}

// Copies in to out and syncs out (false when out could not be opened, < 0); both closed, errno kept.
bool copyAndClose(int in, int out)
{
    bool ok = out >= 0;
    QByteArray buf(1 << 20, Qt::Uninitialized);
    qint64 pos = 0;
    while (ok) {
        const ssize_t n = sysfile::read(in, buf.data(), size_t(buf.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = pwriteAll(out, buf.constData(), size_t(n), pos);
        pos += n;
    }
    ok = ok && syncFile(out);
    const int saved = errno;
    sysfile::close(in);
    if (out >= 0)
        sysfile::close(out);
    errno = saved;
    return ok;
}

// A durable copy, for a destination on another file system.
bool copyDurably(const QString& from, const QString& to)
{
    const int in = sysfile::open(native(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    const int out = sysfile::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return copyAndClose(in, out);
}

// A move that keeps the file whatever the disks: renamed, else copied durably and then removed.
bool moveFile(const QString& from, const QString& to)
{
    if (renameFile(from, to))
        return true;
    if (errno != EXDEV || !copyDurably(from, to))
        return false;
    return removeFile(from);
}

} // namespace

QString switchStagingFolder(const QString& folder) { return at(folder, "dbf-switch.new"); }
QString switchAsideFolder(const QString& folder) { return at(folder, "dbf-switch.old"); }

void discardSwitch(const QString& folder)
{
    removeFolder(switchStagingFolder(folder));
    if (!asideHoldsFiles(folder) && filetree::isRealFolder(switchAsideFolder(folder))) {
        QFile::remove(at(switchAsideFolder(folder), kMovingName));
        QDir().rmdir(switchAsideFolder(folder));
    }
}

void dropAside(const QString& folder)
{
    removeFolder(switchAsideFolder(folder));
}

SwitchRecovery recoverSwitch(const QString& folder)
{
    FolderLock lock(folder);
    SwitchRecovery r;
    const QString journal = at(folder, kSwitchFileName);
    if (present(journal)) {
        if (filetree::isLink(journal))
            throw damagedSwitch(folder);
        QFile f(journal);
        if (!f.open(QIODevice::ReadOnly))
            throw ioError(folder, journal);
        SwitchJournal j;
        if (!decode(f.read(1 << 24), j))
            throw damagedSwitch(folder);
        f.close();
        r.what = j.what;
        if (!j.undoing) {
            try {
                apply(folder, j);
                finish(folder);
                r.outcome = SwitchRecovery::Completed;
                return r;
            } catch (const Error& e) {
                r.reason = e.message();
            }
        }
        QString error;
        if (!undo(folder, j, &error))
            throw Error(Error::Io,
                        (r.reason.isEmpty() ? QString() : r.reason + QLatin1Char('\r')) +
                            tr_("Inlocuirea fisierelor din %1 nu poate fi nici incheiata, nici anulata: %2").arg(folder, error),
                        journal);
        r.outcome = SwitchRecovery::Undone;
        return r;
    }
    // Never committed: the folder is as it was, and what was staged goes.
    removeFile(at(folder, kSwitchTempName));
    removeFolder(switchStagingFolder(folder));
    return r;
}

SwitchSalvage salvageSwitch(const QString& folder, const QString& keepIn)
{
    FolderLock lock(folder);
    SwitchSalvage r;
    // Without a journal what waits aside is the register of a switch that was completed.
    if (!present(at(folder, kSwitchFileName)))
        return r;
    const QString aside = switchAsideFolder(folder), staging = switchStagingFolder(folder);
    const auto keep = [&](const QString& from, const QString& name) {
        const QString to = at(keepIn, name);
        if (present(to)) {
            r.left << tr_("%1: exista deja in %2").arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(keepIn));
            return false;
        }
        if (!QDir().mkpath(keepIn) || !moveFile(from, to)) {
            r.left << tr_("%1: nu a putut fi mutat in %2 (%3)").arg(QDir::toNativeSeparators(from),
                                                                   QDir::toNativeSeparators(keepIn), errnoText());
            return false;
        }
        r.kept << name;
        return true;
    };
    for (const QString& n : filesOf(aside)) {
        if (n == QLatin1String(kMovingName))
            continue;
        const QString in = at(folder, n);
        if (present(in) && (filetree::isRealFolder(in) || !keep(in, n))) {
            if (filetree::isRealFolder(in))
                r.left << tr_("%1: in locul lui se afla un dosar").arg(QDir::toNativeSeparators(at(aside, n)));
            continue;
        }
        if (renameFile(at(aside, n), in))
            r.restored << n;
        else
            r.left << tr_("%1: %2").arg(QDir::toNativeSeparators(at(aside, n)), errnoText());
    }
    if (filetree::isRealFolder(staging)) {
        for (const QString& n : filesOf(staging))
            keep(at(staging, n), n);
        QDir().rmdir(staging);
    } else if (present(staging)) {
        keep(staging, QFileInfo(staging).fileName());
    }
    if (present(at(folder, kSwitchTempName)))
        keep(at(folder, kSwitchTempName), QString::fromLatin1(kSwitchTempName));
    // The moves are on disk before the journal goes; while anything is left, the journal stays
    // and the next start begins again (a start cut short here too).
    const auto synced = [&](const QString& dir) {
        if (!QFileInfo(dir).isDir() || syncFolder(dir))
            return;
        r.left << tr_("%1: %2").arg(QDir::toNativeSeparators(dir), errnoText());
    };
    synced(keepIn);
    synced(aside);
    synced(folder);
    if (r.left.isEmpty() && !asideHoldsFiles(folder) && keep(at(folder, kSwitchFileName), QString::fromLatin1(kSwitchFileName))) {
        QDir().rmdir(aside);
        synced(keepIn);
        synced(folder);
    }
    return r;
}

QString prepareSwitch(const QString& folder)
{
    FolderLock lock(folder);
    recoverSwitch(folder);
    discardSwitch(folder);
    refuseLinks(folder);
    if (asideHoldsFiles(folder))
        throw Error(Error::Io,
                    tr_("Registrul anterior asteapta inca in %1 si nu poate fi sters.").arg(switchAsideFolder(folder)),
                    switchAsideFolder(folder));
    const QString staging = switchStagingFolder(folder);
    if (!QDir().mkpath(staging))
        throw Error(Error::Io, tr_("Nu se poate crea dosarul %1.").arg(staging), staging);
    return staging;
}

void switchFiles(const QString& folder, const QStringList& outgoing, const QString& What, bool* committed)
{
    if (committed)
        *committed = false;
    FolderLock lock(folder);
    const QString staging = switchStagingFolder(folder), aside = switchAsideFolder(folder);
    refuseLinks(folder);
    SwitchJournal j;
    j.what = What;
    j.outgoing = outgoing;
    // The engine's own files of a register built in the staging folder stay there; a file
    // bearing one of the switch's own names is refused below.
    for (const QString& n : filesOf(staging))
        if (!isEngineFile(n) || n.startsWith(QLatin1String("dbf-switch."), Qt::CaseInsensitive))
            j.incoming << n;
    // Whatever could stop the moves half-way is found before the commit point.
    for (const QString& n : outgoing)
        if (!isMovable(n) || !present(at(folder, n)))
            throw Error(Error::Io, tr_("Fisierul %1 nu poate fi mutat.").arg(at(folder, n)), at(folder, n));
    for (const QString& n : std::as_const(j.incoming)) {
        const QFileInfo dest(at(folder, n));
        if (!isMovable(n) || (dest.isDir() && !dest.isSymLink()))
            throw Error(Error::Io, tr_("Fisierul %1 nu poate fi inlocuit.").arg(dest.filePath()), dest.filePath());
    }
    if (asideHoldsFiles(folder))
        throw Error(Error::Io, tr_("Registrul anterior asteapta inca in %1 si nu poate fi sters.").arg(aside), aside);
    // The new files are on disk before the journal that sends them in is.
    for (const QString& n : std::as_const(j.incoming)) {
        const int fd = sysfile::open(native(at(staging, n)).constData(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && syncFile(fd);
        if (fd >= 0)
            sysfile::close(fd);
        if (!ok)
            throw ioError(folder, at(staging, n));
    }
    syncOrThrow(folder, staging);
    if (!QDir().mkpath(aside))
        throw ioError(folder, aside);
    syncOrThrow(folder, folder);

    try {
        writeJournal(folder, j);
    } catch (const Error&) {
        removeFile(at(folder, kSwitchFileName));
        throw;
    }
    if (committed)
        *committed = true;
    try {
        apply(folder, j);
        finish(folder);
    } catch (const Error& e) {
        // Nothing is left half-way: the moves made go back now, while the reason is known.
        QString error;
        if (undo(folder, j, &error)) {
            if (committed)
                *committed = false;
            throw Error(e.kind(), e.message() + tr_("\rFisierele mutate au fost puse la loc."), e.path());
        }
        throw;
    }
}

namespace {

#ifndef _WIN32

// A folder held by a descriptor opened without following a link: the moves below name their
// files relative to it, so a folder swapped for a link after it was opened is never reached
// through the link. Links of other kinds (Windows junctions) are handled by name, below.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // False with errno set; ELOOP or ENOTDIR for a link (or anything else) under its name.
    bool open(const QString& path)
    {
        fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        return fd >= 0;
    }
    // Its entries that are no folders (files, and links as they are), by name.
    QStringList files() const
    {
        QStringList names;
        const int copy = sysfile::dup(fd);
        DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (!d) {
            if (copy >= 0)
                ::close(copy);
            return names;
        }
        while (dirent* e = ::readdir(d)) {
            struct ::stat st;
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0
                && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                names << sysfile::name(e->d_name);
        }
        ::closedir(d);
        names.sort();
        return names;
    }
    bool has(const QString& name) const
    {
        struct ::stat st;
        return ::fstatat(fd, native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    // A plain file of no bytes (a link is never taken for one).
    bool emptyFile(const QString& name) const
    {
        struct ::stat st;
        return ::fstatat(fd, native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
               && st.st_size == 0;
    }
    bool remove(const QString& name) const
    {
        return ::unlinkat(fd, native(name).constData(), 0) == 0 || errno == ENOENT;
    }
    bool sync() const { return syncFile(fd); }
    int fd = -1;
};

// A durable copy between two held folders, for a destination on another file system; the
// source is never followed through a link, the target never made through one.
bool copyBetween(const HeldFolder& from, const HeldFolder& to, const QString& name)
{
    const int in = ::openat(from.fd, native(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    const int out = ::openat(to.fd, native(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    return copyAndClose(in, out);
}

// A folder that would not open as a real one: a link in its place is refused as refuseLink
// does, anything else is the system's error.
Error unopened(const QString& folder, const QString& path)
{
    if (filetree::isLink(path) || errno == ELOOP || errno == ENOTDIR)
        return Error(Error::Io,
                     tr_("%1 este o legatura catre alt loc (%2); programul nu o urmeaza si nu muta nimic prin ea.")
                         .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(filetree::linkTarget(path))),
                     path);
    return ioError(folder, path);
}

bool moveAside(const QString& folder, const QString& destination)
{
    const QString aside = switchAsideFolder(folder);
    HeldFolder from;
    if (!from.open(aside)) {
        if (errno == ENOENT)
            return false;
        throw unopened(folder, aside);
    }
    const QString moving = QString::fromLatin1(kMovingName);
    const bool began = from.has(moving);
    QStringList names = from.files();
    names.removeAll(moving);
    if (names.isEmpty()) {
        if (began && !from.remove(moving))
            throw ioError(folder, at(aside, moving));
        QDir().rmdir(aside);
        return began;
    }
    refuseLink(destination);
    if (!QDir().mkpath(destination) || !filetree::isRealFolder(destination))
        throw Error(Error::Io, tr_("Nu pot crea dosarul %1.").arg(destination), destination);
    HeldFolder to;
    if (!to.open(destination))
        throw unopened(destination, destination);
    if (!began) {
        // What the destination held before is replaced by this register, as a restore does.
        for (const QString& n : to.files())
            if (!to.remove(n))
                throw ioError(destination, at(destination, n));
        if (!to.sync())
            throw ioError(destination, destination);
        const int fd = ::openat(from.fd, kMovingName, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            throw ioError(folder, at(aside, moving));
        ::close(fd);
        if (!from.sync())
            throw ioError(folder, aside);
    }
    for (const QString& n : std::as_const(names)) {
        if (from.emptyFile(n)) {
            if (!from.remove(n))
                throw ioError(folder, at(aside, n));
            continue;
        }
        if (::renameat(from.fd, native(n).constData(), to.fd, native(n).constData()) == 0)
            continue;
        // Another disk: a copy on disk before the original goes.
        if (errno != EXDEV || !copyBetween(from, to, n))
            throw ioError(destination, at(destination, n));
        if (!to.sync())
            throw ioError(destination, destination);
        if (!from.remove(n))
            throw ioError(folder, at(aside, n));
    }
    if (!to.sync())
        throw ioError(destination, destination);
    if (!from.sync())
        throw ioError(folder, aside);
    if (!from.remove(moving))
        throw ioError(folder, at(aside, moving));
    // rmdir never follows a link: a folder swapped in meanwhile stays, and so does ours.
    QDir().rmdir(aside);
    syncOrThrow(folder, folder);
    return true;
}

#else

bool moveAside(const QString& folder, const QString& destination)
{
    const QString aside = switchAsideFolder(folder);
    const QString moving = at(aside, kMovingName);
    const bool began = present(moving);
    QStringList names = filesOf(aside);
    names.removeAll(QLatin1String(kMovingName));
    if (names.isEmpty()) {
        if (began && !removeFile(moving))
            throw ioError(folder, moving);
        QDir().rmdir(aside);
        return began;
    }
    refuseLink(destination);
    if (!QDir().mkpath(destination) || !filetree::isRealFolder(destination))
        throw Error(Error::Io, tr_("Nu pot crea dosarul %1.").arg(destination), destination);
    if (!began) {
        // What the destination held before is replaced by this register, as a restore does.
        for (const QString& n : filesOf(destination))
            if (!removeFile(at(destination, n)))
                throw ioError(destination, at(destination, n));
        syncOrThrow(destination, destination);
        const int fd = sysfile::open(native(moving).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            throw ioError(folder, moving);
        sysfile::close(fd);
        syncOrThrow(folder, aside);
    }
    for (const QString& n : std::as_const(names)) {
        const QString from = at(aside, n), to = at(destination, n);
        if (QFileInfo(from).size() == 0 && !QFileInfo(from).isSymLink()) {
            if (!removeFile(from))
                throw ioError(folder, from);
            continue;
        }
        if (renameFile(from, to))
            continue;
        // Another disk: a copy on disk before the original goes.
        if (errno != EXDEV || !copyDurably(from, to))
            throw ioError(destination, to);
        syncOrThrow(destination, destination);
        if (!removeFile(from))
            throw ioError(folder, from);
    }
    syncOrThrow(destination, destination);
    syncOrThrow(folder, aside);
    if (!removeFile(moving))
        throw ioError(folder, moving);
    QDir().rmdir(aside);
    syncOrThrow(folder, folder);
    return true;
}

#endif

} // namespace

bool keepAside(const QString& folder, const QString& destination)
{
    FolderLock lock(folder);
    try {
        return moveAside(folder, destination);
    } catch (const Error& e) {
        throw Error(e.kind(),
                    tr_("Registrul anterior a ramas in %1 si nu a putut fi mutat in %2:\r%3")
                        .arg(QDir::toNativeSeparators(switchAsideFolder(folder)), QDir::toNativeSeparators(destination),
                             e.message()),
                    e.path());
    }
}

} // namespace dbf
