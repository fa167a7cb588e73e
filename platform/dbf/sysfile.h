#pragma once
// The operating system's file calls the table engine makes, under one name on every system.
// On Linux they are the POSIX calls themselves; on Windows the same calls over the wide-character
// API (paths are UTF-8 there), so that locks, syncs and renames keep the same guarantees.
#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifndef _WIN32
#include <dirent.h>
#include <unistd.h>
#endif

namespace sysfile {

// A path as the calls below take it.
QByteArray path(const QString& p);
// A name read from the system (a folder's entry) as text.
QString name(const char* p);
// The path an open descriptor refers to; empty when unknown.
QString pathOf(int fd);
// On a case-blind file system (Windows), which finds a file by any spelling, the name an
// existing file has in its folder, its letters as stored. Empty where names are exact, or when
// there is none.
QString storedName(const QString& path);

#ifndef _WIN32

using Stat = struct ::stat;
using ::close;
using ::fstat;
using ::ftruncate;
using ::getpid;
using ::link;
using ::open;
using ::pread;
using ::pwrite;
using ::read;
using ::rename;
using ::stat;
using ::unlink;
using ::write;
using ::DIR;
using ::dirent;
using ::opendir;
using ::readdir;
using ::closedir;
inline int fdatasync(int fd) { return ::fdatasync(fd); }
inline int fsync(int fd) { return ::fsync(fd); }
#ifdef __linux__
inline int startWriteback(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
#else
inline int startWriteback(int) { return 0; }
#endif
inline int dup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

#else

// Flags the Windows C library lacks; O_DIRECTORY opens a folder for its sync.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0x0080
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x10000000
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif

struct Timespec {
    long long tv_sec = 0;
    long tv_nsec = 0;
};
// The fields of stat(2) the engine reads: volume serial and file index stand in for device and
// inode, so that "the same file" means the same thing as on Linux.
struct Stat {
    unsigned long long st_dev = 0;
    unsigned long long st_ino = 0;
    long long st_size = 0;
    unsigned st_mode = 0;
    Timespec st_mtim;
    Timespec st_ctim;
};

int open(const char* path, int flags, int mode = 0666);
int close(int fd);
long long read(int fd, void* buf, size_t n);
long long write(int fd, const void* buf, size_t n);
long long pread(int fd, void* buf, size_t n, long long offset);
long long pwrite(int fd, const void* buf, size_t n, long long offset);
int fstat(int fd, Stat* st);
int stat(const char* path, Stat* st);
int ftruncate(int fd, long long size);
int fdatasync(int fd);
int fsync(int fd);
inline int startWriteback(int) { return 0; }
int dup(int fd);
// Replaces an existing target, and is on disk when it returns.
int rename(const char* from, const char* to);
int link(const char* from, const char* to);
int unlink(const char* path);
int getpid();

#ifndef DT_UNKNOWN
#define DT_UNKNOWN 0
#define DT_DIR 4
#define DT_REG 8
#define DT_LNK 10
#endif
struct dirent {
    unsigned char d_type = DT_UNKNOWN;
    char d_name[1024];
};
struct DIR;
DIR* opendir(const char* path);
dirent* readdir(DIR* dir);
int closedir(DIR* dir);

#endif

// A write lock on the whole file, held by this descriptor (not the process) until unlocked
// or closed. Without wait, false at once when another descriptor holds it.
bool lock(int fd, bool wait);
void unlock(int fd);

} // namespace sysfile
