/*
 * Converts file names through Qt's local encoding and locks whole files with fcntl's
 * open-file-description commands, so a lock belongs to the open file and its dup copies share it.
 */
#include "platform/dbf/sysfile.h"

#ifndef _WIN32

#include <QFile>

#include <cstring>

namespace sysfile {

QByteArray path(const QString& p) { return QFile::encodeName(p); }

QString name(const char* p) { return QFile::decodeName(p); }

QString storedName(const QString&) { return {}; }

QString pathOf(int fd)
{
    char buf[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
    // readlink adds no terminating zero, so n bounds the name.
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

bool lock(int fd, bool wait)
{
    struct flock fl;
    // Also zeroes l_pid, which the F_OFD commands require.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // Zero length reaches the end of the file, however far it grows.
    fl.l_len = 0;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        // A signal can interrupt the wait; other failures leave errno for the caller.
        if (errno != EINTR)
            return false;
    }
}

void unlock(int fd)
{
    struct flock fl;
    // Start and length stay zero, covering the same range lock took.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

} // namespace sysfile

#endif
