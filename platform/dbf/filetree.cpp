#include "platform/dbf/filetree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace filetree {

#ifndef _WIN32

namespace {

QByteArray native(const QString& p) { return QFile::encodeName(p); }

// Empties the folder open at dfd; every entry is looked at as it is (no link followed) and a
// subfolder is entered only through a descriptor opened without following, so a folder
// swapped for a link meanwhile is not entered either.
bool emptyAt(int dfd)
{
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return false;
    }
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
            continue;
        struct ::stat st;
        if (::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(::dirfd(d), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !emptyAt(sub) || ::unlinkat(::dirfd(d), n, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(::dirfd(d), n, 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    ::closedir(d);
    return ok;
}

// Makes the entries of the folder open at dfd private, subfolders first entered through a
// descriptor opened without following; the folder itself is done by the caller.
int privateAt(int dfd)
{
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return 0;
    }
    int changed = 0;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
            continue;
        struct ::stat st;
        if (::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(::dirfd(d), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            struct ::stat held;
            if (::fstat(sub, &held) == 0 && (held.st_mode & 077) && ::fchmod(sub, held.st_mode & 07700) == 0)
                ++changed;
            changed += privateAt(sub);
        } else if ((st.st_mode & 077)
                   && ::fchmodat(::dirfd(d), n, st.st_mode & 07700, AT_SYMLINK_NOFOLLOW) == 0) {
            // A link swapped in meanwhile is refused by the call itself, never followed.
            ++changed;
        }
    }
    ::closedir(d);
    return changed;
}

} // namespace

int makePrivate(const QString& path)
{
    const int dfd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0)
        return 0;
    int changed = 0;
    struct ::stat st;
    if (::fstat(dfd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077)
        && ::fchmod(dfd, st.st_mode & 07700) == 0)
        ++changed;
    return changed + privateAt(dfd);
}

bool isLink(const QString& path)
{
    struct ::stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isRealFolder(const QString& path)
{
    struct ::stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const QString& path)
{
    struct ::stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

bool removeTree(const QString& path)
{
    const QByteArray p = native(path);
    struct ::stat st;
    if (::lstat(p.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(p.constData()) == 0 || errno == ENOENT;
    const int dfd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0)
        return false;
    emptyAt(dfd);
    return ::rmdir(p.constData()) == 0 || !exists(path);
}

#else

int makePrivate(const QString&)
{
    return 0;
}

bool isLink(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isSymLink() || fi.isJunction();
}

bool isRealFolder(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isDir() && !isLink(path);
}

bool exists(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || isLink(path);
}

bool removeTree(const QString& path)
{
    if (!exists(path))
        return true;
    if (isLink(path)) {
        // A junction or a folder link goes as a folder entry, a file link as a file; neither
        // removes anything of its target.
        if (!QDir().rmdir(path))
            QFile::remove(path);
        return !exists(path);
    }
    if (!isRealFolder(path)) {
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path);
        return !exists(path);
    }
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext())
        removeTree(it.next());
    QDir().rmdir(path);
    return !exists(path);
}

#endif

QString linkTarget(const QString& path)
{
    return isLink(path) ? QFileInfo(path).symLinkTarget() : QString();
}

} // namespace filetree
