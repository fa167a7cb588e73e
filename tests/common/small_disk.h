// SmallDisk: a disk that fills, for the messages of writes that find no room.
#pragma once
// A tmpfs of `bytes` mounted for the test where it may mount (root). Elsewhere no file may
// grow past the same size in this process (RLIMIT_FSIZE), which the system refuses with its
// own error, told as such. Not on Windows.
#ifndef _WIN32
#include "common/test_support.h"

#include <QDir>
#include <QFile>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

struct SmallDisk {
    QString path;
    bool mounted = false;
    rlimit old{};
    explicit SmallDisk(const QString& where, qint64 bytes = 256 * 1024) : path(where)
    {
        QDir().mkpath(path);
        mounted = ::geteuid() == 0 &&
                  run("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(bytes / 1024), "tmpfs", path}) == 0;
        if (!mounted) {
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            small.rlim_cur = rlim_t(bytes);
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
    }
    ~SmallDisk()
    {
        if (mounted)
            run("umount", {"-l", path});
        else
            ::setrlimit(RLIMIT_FSIZE, &old);
    }
    // The mounted disk filled to its last byte by a file of its own (nothing to fill under the
    // size limit: a file that grows past it fails).
    void fill() const
    {
        if (!mounted)
            return;
        QFile f(path + QStringLiteral("/fill"));
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.resize(f.pos());
        const QByteArray one(1, 'f');
        while (f.write(one) == 1 && f.flush()) {
        }
    }
    // What the message says of this disk.
    QString said() const
    {
        return mounted ? "Discul " + QDir::toNativeSeparators(path) + " este plin"
                       : "Fisierul a ajuns la marimea cea mai mare permisa pe discul ";
    }
};

} // namespace testsupport
#endif
