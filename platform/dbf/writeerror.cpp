/*
 * Turns the error of a failed write into one Romanian sentence for the clerk. A caller takes
 * last() straight after the failing call and hands the value to text(), which puts the operation
 * and the path before the reason found by why(). That reason is chosen by errno value and names
 * either the disk or the folder, whichever the clerk has to look at. A value with no case of its
 * own leads to a look at the disk's free space and read-only state.
 */
#include "platform/dbf/writeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace writeerror {

namespace {

QString native(const QString& p) { return QDir::toNativeSeparators(p); }

// The disk a path is on, as the clerk knows it: its drive or the folder it is mounted at.
QString diskOf(const QString& path)
{
    QString probe = QFileInfo(path).absoluteFilePath();
    // Climbs to the nearest ancestor that exists, since the target may not have been created: with
    // /media/usb present but /media/usb/a missing, /media/usb/a/b.dbf is probed as /media/usb. A
    // root is its own parent, which ends the loop.
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString up = QFileInfo(probe).path();
        if (up == probe)
            break;
        probe = up;
    }
    const QStorageInfo s(probe);
    return s.isValid() ? native(s.rootPath()) : native(QFileInfo(path).absolutePath());
}

QString folderOf(const QString& path)
{
    const QFileInfo fi(path);
    return native(fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath());
}

} // namespace

int last()
{
#ifdef _WIN32
    // Read before any other system call, which could replace the code. Failures without a case
    // here fall back to the C library's errno.
    switch (::GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    default:
        return errno;
    }
#else
    return errno;
#endif
}

QString why(const QString& path, int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("Discul %1 este plin").arg(diskOf(path));
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("Spatiul permis dumneavoastra pe discul %1 s-a terminat").arg(diskOf(path));
#endif
    case EACCES:
    case EPERM:
        return QStringLiteral("Nu aveti drept de scriere in %1").arg(folderOf(path));
    case EROFS:
        return QStringLiteral("Discul %1 poate fi doar citit").arg(diskOf(path));
    case EFBIG:
        return QStringLiteral("Fisierul a ajuns la marimea cea mai mare permisa pe discul %1").arg(diskOf(path));
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Dosarul %1 nu exista").arg(folderOf(path));
    case EIO:
        return QStringLiteral("Discul %1 nu raspunde sau este deteriorat (eroare de citire/scriere)").arg(diskOf(path));
    default:
        break;
    }
    // The code was lost on the way: the disk itself tells.
    const QStorageInfo s(QFileInfo(folderOf(QDir::fromNativeSeparators(path))).absoluteFilePath());
    // Under 65536 bytes counts as full, as a failed write may leave a small remainder: 40000 bytes
    // free still gives this answer.
    if (s.isValid() && s.isReady() && s.bytesAvailable() < 64 * 1024)
        return QStringLiteral("Discul %1 este plin").arg(diskOf(path));
    if (s.isValid() && s.isReadOnly())
        return QStringLiteral("Discul %1 poate fi doar citit").arg(diskOf(path));
    // Zero means that no code was kept, so strerror is not asked about it.
    return QStringLiteral("Eroare a sistemului la scrierea pe discul %1 (%2)")
        .arg(diskOf(path), error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("cauza nu este cunoscuta"));
}

QString text(const QString& what, const QString& path, int error)
{
    // One arg() call fills all three places at once, so a "%2" inside a file name stays as it is.
    return QStringLiteral("%1 %2: %3.").arg(what, native(path), why(path, error));
}

} // namespace writeerror
