#include "platform/dbf/folderswitch.h"

#include "platform/dbf/dbf.h"
#include "platform/dbf/dbf_internal.h"
#include "platform/dbf/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace dbf {

const char* const kSwitchFileName = "dbf-switch.jnl";

using namespace detail;

namespace {

constexpr char kMagic[8] = {'D', 'B', 'F', 'S', 'W', 'C', 'H', '1'};
const char* const kSwitchTempName = "dbf-switch.tmp";

QString tr_(const char* s) { return QString::fromUtf8(s); }
QString at(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }
QString at(const QString& folder, const char* name) { return at(folder, QString::fromLatin1(name)); }
QByteArray native(const QString& p) { return QFile::encodeName(p); }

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

// A name the switch may move: a bare file name of the folder, not one of the engine's files.
bool isMovable(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 255
        || isEngineFile(name))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return true;
}

bool present(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

Error ioError(const QString& folder, const QString& path)
{
    return Error(Error::Io, tr_("Fisierele din %1 nu pot fi inlocuite (%2): %3").arg(folder, QFileInfo(path).fileName(), errnoText()),
                 path);
}

Error damagedSwitch(const QString& folder)
{
    return Error(Error::Damaged,
                 tr_("Jurnalul inlocuirii fisierelor din %1 este deteriorat si nu poate fi folosit!\r"
                     "Fisierele nu au fost mutate.").arg(folder),
                 at(folder, kSwitchFileName));
}

QByteArray encode(const QStringList& outgoing, const QStringList& incoming)
{
    QByteArray b(kMagic, sizeof kMagic);
    for (const QStringList* list : {&outgoing, &incoming}) {
        put32(b, quint32(list->size()));
        for (const QString& n : *list) {
            const QByteArray u = n.toUtf8();
            put32(b, quint32(u.size()));
            b.append(u);
        }
    }
    put32(b, checksum(b));
    return b;
}

bool decode(const QByteArray& b, QStringList& outgoing, QStringList& incoming)
{
    if (b.size() < qsizetype(sizeof kMagic) + 12 || std::memcmp(b.constData(), kMagic, sizeof kMagic) != 0
        || checksum(b.left(b.size() - 4)) != get32(b, b.size() - 4))
        return false;
    qsizetype p = sizeof kMagic;
    const qsizetype end = b.size() - 4;
    for (QStringList* list : {&outgoing, &incoming}) {
        if (p + 4 > end)
            return false;
        const quint32 n = get32(b, p);
        p += 4;
        for (quint32 i = 0; i < n; ++i) {
            if (p + 4 > end)
                return false;
            const quint32 len = get32(b, p);
            p += 4;
            if (len > quint32(end - p))
                return false;
            const QString name = QString::fromUtf8(b.mid(p, qsizetype(len)));
            p += qsizetype(len);
            if (!isMovable(name))
                return false;
            *list << name;
        }
    }
    return p == end;
}

// Idempotent: what the first pass moved is not moved again, so a recovery interrupted by
// another crash can run again.
void apply(const QString& folder, const QStringList& outgoing, const QStringList& incoming)
{
    const QString aside = switchAsideFolder(folder), staging = switchStagingFolder(folder);
    if (!QDir().mkpath(aside))
        throw ioError(folder, aside);
    for (const QString& n : outgoing) {
        if (present(at(aside, n)) || !present(at(folder, n)))
            continue;
        if (!renameFile(at(folder, n), at(aside, n)))
            throw ioError(folder, at(folder, n));
    }
    for (const QString& n : incoming) {
        if (!present(at(staging, n)))
            continue;
        if (!renameFile(at(staging, n), at(folder, n)))
            throw ioError(folder, at(folder, n));
    }
    syncFolder(aside);
    syncFolder(staging);
    syncFolder(folder);
}

void finish(const QString& folder)
{
    const QString journal = at(folder, kSwitchFileName);
    if (!removeFile(journal) && present(journal))
        throw ioError(folder, journal);
    syncFolder(folder);
    QDir(switchStagingFolder(folder)).removeRecursively();
}

} // namespace

QString switchStagingFolder(const QString& folder) { return at(folder, "dbf-switch.new"); }
QString switchAsideFolder(const QString& folder) { return at(folder, "dbf-switch.old"); }

void discardSwitch(const QString& folder)
{
    QDir(switchStagingFolder(folder)).removeRecursively();
    QDir(switchAsideFolder(folder)).removeRecursively();
}

bool recoverSwitch(const QString& folder)
{
    FolderLock lock(folder);
    const QString journal = at(folder, kSwitchFileName);
    if (present(journal)) {
        QFile f(journal);
        if (!f.open(QIODevice::ReadOnly))
            throw ioError(folder, journal);
        QStringList outgoing, incoming;
        if (!decode(f.read(1 << 24), outgoing, incoming))
            throw damagedSwitch(folder);
        f.close();
        apply(folder, outgoing, incoming);
        finish(folder);
        return true;
    }
    // Never committed: the folder is as it was, and what was staged goes.
    removeFile(at(folder, kSwitchTempName));
    QDir(switchStagingFolder(folder)).removeRecursively();
    return false;
}

QString prepareSwitch(const QString& folder)
{
    FolderLock lock(folder);
    recoverSwitch(folder);
    discardSwitch(folder);
    const QString staging = switchStagingFolder(folder);
    if (!QDir().mkpath(staging))
        throw Error(Error::Io, tr_("Nu se poate crea dosarul %1.").arg(staging), staging);
    return staging;
}

void switchFiles(const QString& folder, const QStringList& outgoing, bool* committed)
{
    if (committed)
        *committed = false;
    FolderLock lock(folder);
    const QString staging = switchStagingFolder(folder), aside = switchAsideFolder(folder);
    QStringList incoming;
    for (const QFileInfo& fi : QDir(staging).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (!isEngineFile(fi.fileName()))
            incoming << fi.fileName();
    // Whatever could stop the moves half-way is found before the commit point.
    for (const QString& n : outgoing)
        if (!isMovable(n) || !present(at(folder, n)))
            throw Error(Error::Io, tr_("Fisierul %1 nu poate fi mutat.").arg(at(folder, n)), at(folder, n));
    for (const QString& n : incoming) {
        const QFileInfo dest(at(folder, n));
        if (!isMovable(n) || (dest.isDir() && !dest.isSymLink()))
            throw Error(Error::Io, tr_("Fisierul %1 nu poate fi inlocuit.").arg(dest.filePath()), dest.filePath());
    }
    // The new files are on disk before the journal that sends them in is.
    for (const QString& n : incoming) {
        const int fd = ::open(native(at(staging, n)).constData(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && syncFile(fd);
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            throw ioError(folder, at(staging, n));
    }
    syncFolder(staging);
    QDir(aside).removeRecursively();
    if (!QDir().mkpath(aside))
        throw ioError(folder, aside);
    syncFolder(folder);

    const QString temp = at(folder, kSwitchTempName);
    const QByteArray bytes = encode(outgoing, incoming);
    const int fd = ::open(native(temp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && pwriteAll(fd, bytes.constData(), size_t(bytes.size()), 0) && syncFile(fd);
    if (fd >= 0)
        ::close(fd);
    ok = ok && renameFile(temp, at(folder, kSwitchFileName));
    if (!ok) {
        removeFile(temp);
        throw ioError(folder, temp);
    }
    syncFolder(folder);
    if (committed)
        *committed = true;
    apply(folder, outgoing, incoming);
    finish(folder);
}

} // namespace dbf
