#include "platform/dbf/sysfile.h"

#ifdef _WIN32

#include <QDir>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <io.h>
#include <windows.h>

namespace sysfile {

namespace {

// Qt's regular expressions keep a JIT stack per thread, freed when the thread ends; with the
// tool chain's threads that free faults as a worker thread (a backup's) ends. Matching without
// the JIT avoids it. Set here, before main, because every program links this file and the
// setting is read at the first match.
const bool g_regexpJitOff = [] {
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    return true;
}();

} // namespace

namespace {

std::wstring wide(const char* utf8)
{
    const QString p = QDir::toNativeSeparators(QString::fromUtf8(utf8));
    return p.toStdWString();
}

int fail()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        errno = ENOENT;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:
        errno = EAGAIN;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_DIRECTORY:
        errno = ENOTDIR;
        break;
    default:
        errno = EIO;
    }
    return -1;
}

HANDLE handleOf(int fd)
{
    const intptr_t h = _get_osfhandle(fd);
    return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

long long ticksToNs(const FILETIME& t)
{
    const long long ticks = (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return (ticks - 116444736000000000LL) * 100;
}

void fill(const BY_HANDLE_FILE_INFORMATION& info, Stat* st)
{
    st->st_dev = info.dwVolumeSerialNumber;
    st->st_ino = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    st->st_size = (static_cast<long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    st->st_mode = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? _S_IFDIR : _S_IFREG;
    const long long m = ticksToNs(info.ftLastWriteTime);
    st->st_mtim = {m / 1000000000, long(m % 1000000000)};
    // Windows keeps no change time; the write time stands in.
    st->st_ctim = st->st_mtim;
}

int statHandle(HANDLE h, Stat* st)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return fail();
    fill(info, st);
    return 0;
}

} // namespace

QByteArray path(const QString& p) { return p.toUtf8(); }

QString name(const char* p) { return QString::fromUtf8(p); }

QString storedName(const QString& path)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(wide(path.toUtf8().constData()).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return QString();
    FindClose(h);
    return QString::fromWCharArray(data.cFileName);
}

QString pathOf(int fd)
{
    wchar_t buf[4096];
    const DWORD n = GetFinalPathNameByHandleW(handleOf(fd), buf, 4096, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= 4096)
        return QString();
    QString p = QString::fromWCharArray(buf, int(n));
    if (p.startsWith(QLatin1String("\\\\?\\")))
        p = p.mid(4);
    return QDir::fromNativeSeparators(p);
}

int open(const char* path, int flags, int)
{
    // Others may read, write, rename and remove a file we hold open, as on Linux.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD access = 0;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY: access = GENERIC_WRITE; break;
    case O_RDWR: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ;
    }
    // O_APPEND keeps write access: callers append at the size they read (pwrite at the end),
    // and a sync needs it.
    DWORD create = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL))
        create = CREATE_NEW;
    else if ((flags & O_CREAT) && (flags & O_TRUNC))
        create = CREATE_ALWAYS;
    else if (flags & O_CREAT)
        create = OPEN_ALWAYS;
    else if (flags & O_TRUNC)
        create = TRUNCATE_EXISTING;
    DWORD attrs = FILE_ATTRIBUTE_NORMAL;
    if (flags & O_DIRECTORY) {
        attrs = FILE_FLAG_BACKUP_SEMANTICS;
        access = GENERIC_READ;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, (flags & O_CLOEXEC) ? FALSE : TRUE};
    HANDLE h = CreateFileW(wide(path).c_str(), access, share, &sa, create, attrs, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail();
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), (flags & O_APPEND) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

int close(int fd) { return ::_close(fd); }

long long read(int fd, void* buf, size_t n)
{
    DWORD got = 0;
    if (!ReadFile(handleOf(fd), buf, DWORD(std::min<size_t>(n, 1u << 30)), &got, nullptr))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : fail();
    return got;
}

long long write(int fd, const void* buf, size_t n)
{
    DWORD put = 0;
    if (!WriteFile(handleOf(fd), buf, DWORD(std::min<size_t>(n, 1u << 30)), &put, nullptr))
        return fail();
    return put;
}

long long pread(int fd, void* buf, size_t n, long long offset)
{
    OVERLAPPED o{};
    o.Offset = DWORD(offset & 0xffffffffu);
    o.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(handleOf(fd), buf, DWORD(std::min<size_t>(n, 1u << 30)), &got, &o))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : fail();
    return got;
}

long long pwrite(int fd, const void* buf, size_t n, long long offset)
{
    OVERLAPPED o{};
    o.Offset = DWORD(offset & 0xffffffffu);
    o.OffsetHigh = DWORD(offset >> 32);
    DWORD put = 0;
    if (!WriteFile(handleOf(fd), buf, DWORD(std::min<size_t>(n, 1u << 30)), &put, &o))
        return fail();
    return put;
}

int fstat(int fd, Stat* st) { return statHandle(handleOf(fd), st); }

int stat(const char* path, Stat* st)
{
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail();
    const int rc = statHandle(h, st);
    CloseHandle(h);
    return rc;
}

int ftruncate(int fd, long long size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end) ? 0 : fail();
}

int fdatasync(int fd)
{
    HANDLE h = handleOf(fd);
    if (FlushFileBuffers(h))
        return 0;
    // Windows flushes only through a handle that may write; a file opened for reading (as
    // POSIX allows for fsync) is flushed through a second, writing handle to the same file.
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return fail();
    HANDLE w = ReOpenFile(h, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (w == INVALID_HANDLE_VALUE)
        return fail();
    const bool ok = FlushFileBuffers(w);
    const int rc = ok ? 0 : fail();
    CloseHandle(w);
    return rc;
}

int fsync(int fd)
{
    // A folder's entries are made durable by the write-through rename itself.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handleOf(fd), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return fdatasync(fd);
}

int dup(int fd)
{
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handleOf(fd), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return fail();
    const int out = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY);
    if (out < 0) {
        CloseHandle(copy);
        errno = EMFILE;
    }
    return out;
}

// A rename over a file this process still holds open (a table replaced under its own lock, as
// POSIX allows): Windows 10 renames so with POSIX semantics when every handle of the target
// lets it be deleted, as ours do.
bool renameOverOpenFile(const std::wstring& from, const std::wstring& to)
{
    // Named by the headers only for newer targets than the one built for.
    constexpr auto kFileRenameInfoEx = FILE_INFO_BY_HANDLE_CLASS(22);
    HANDLE h = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    struct Rename {
        DWORD flags;   // FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS
        HANDLE root;
        DWORD length;
        WCHAR name[1];
    };
    std::vector<char> buffer(sizeof(Rename) + to.size() * sizeof(WCHAR));
    auto* info = reinterpret_cast<Rename*>(buffer.data());
    info->flags = 0x1 | 0x2;
    info->root = nullptr;
    info->length = DWORD(to.size() * sizeof(WCHAR));
    std::memcpy(info->name, to.c_str(), (to.size() + 1) * sizeof(WCHAR));
    const bool ok = SetFileInformationByHandle(h, kFileRenameInfoEx, info, DWORD(buffer.size()));
    const DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return ok;
}

// A file moved aside under an engine temporary name in its folder (dot, name, process, count,
// ".tmp"): allowed while it is open, as every holder opened it letting it be renamed and deleted.
bool moveAside(const std::wstring& path, std::wstring* aside)
{
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    const std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
    for (int attempt = 0;; ++attempt) {
        *aside = folder + L"." + file + L"." + std::to_wstring(GetCurrentProcessId()) + L"."
               + std::to_wstring(++counter) + L".tmp";
        if (MoveFileExW(path.c_str(), aside->c_str(), MOVEFILE_WRITE_THROUGH))
            return true;
        if ((GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) || attempt > 100)
            return false;
    }
}

// Where neither can (older systems, FAT, network folders, Wine): the target goes aside first,
// then the new file takes its name. Its holders keep reading the old file until they close it,
// as on Linux; the aside name goes with its last handle. Inside a transaction the rollback copy
// covers the instant the name is free.
bool renameAside(const std::wstring& from, const std::wstring& to)
{
    // A folder standing at the target is never replaced, as on Linux.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    std::wstring aside;
    if (!moveAside(to, &aside))
        return false;
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
        SetLastError(error);
        return false;
    }
    DeleteFileW(aside.c_str());
    return true;
}

int rename(const char* from, const char* to)
{
    const std::wstring source = wide(from), target = wide(to);
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    if (GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_SHARING_VIOLATION)
        return fail();
    const DWORD first = GetLastError();
    if (renameOverOpenFile(source, target)) {
        // In place of MOVEFILE_WRITE_THROUGH: the renamed file flushed, its metadata with it.
        HANDLE dir = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        if (dir != INVALID_HANDLE_VALUE) {
            FlushFileBuffers(dir);
            CloseHandle(dir);
        }
        return 0;
    }
    if (renameAside(source, target))
        return 0;
    SetLastError(first);
    return fail();
}

int link(const char* from, const char* to)
{
    return CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr) ? 0 : fail();
}

int unlink(const char* path)
{
    // A file still open keeps its name until its last handle closes: moved aside first, the
    // name is free at once, as on Linux.
    const std::wstring name = wide(path);
    std::wstring aside;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) && moveAside(name, &aside)) {
        DeleteFileW(aside.c_str());
        return 0;
    }
    return DeleteFileW(name.c_str()) ? 0 : fail();
}

int getpid() { return int(GetCurrentProcessId()); }

struct DIR {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool first = true;
    dirent entry{};
};

DIR* opendir(const char* path)
{
    auto* d = new DIR;
    d->find = FindFirstFileW((wide(path) + L"\\*").c_str(), &d->data);
    if (d->find == INVALID_HANDLE_VALUE) {
        fail();
        delete d;
        return nullptr;
    }
    return d;
}

dirent* readdir(DIR* d)
{
    if (!d->first && !FindNextFileW(d->find, &d->data))
        return nullptr;
    d->first = false;
    const QByteArray name = QString::fromWCharArray(d->data.cFileName).toUtf8();
    const size_t n = std::min<size_t>(size_t(name.size()), sizeof d->entry.d_name - 1);
    std::memcpy(d->entry.d_name, name.constData(), n);
    d->entry.d_name[n] = '\0';
    const DWORD a = d->data.dwFileAttributes;
    d->entry.d_type = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? DT_LNK
                      : (a & FILE_ATTRIBUTE_DIRECTORY)   ? DT_DIR
                                                         : DT_REG;
    return &d->entry;
}

int closedir(DIR* d)
{
    FindClose(d->find);
    delete d;
    return 0;
}

namespace {
OVERLAPPED lockPlace()
{
    OVERLAPPED o{};
    o.Offset = 0;
    o.OffsetHigh = 0x40000000;   // byte 2^62
    return o;
}
} // namespace

bool lock(int fd, bool wait)
{
    // Windows locks forbid others' reads and writes of the range: one byte far past any
    // content stands for the file, so readers go on as under a POSIX lock. Held by the handle,
    // as an OFD lock is by its descriptor.
    OVERLAPPED o = lockPlace();
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(handleOf(fd), flags, 0, 1, 0, &o))
        return true;
    fail();
    if (errno == EACCES)
        errno = EAGAIN;
    return false;
}

void unlock(int fd)
{
    OVERLAPPED o = lockPlace();
    UnlockFileEx(handleOf(fd), 0, 1, 0, &o);
}

} // namespace sysfile

#endif
