// The archive's compression alone, without the folder's copy: every file of a data folder
// written through BackupArchive::Writer into a file on 2 threads and on every core, against
// `pigz -9 -p N` on the same files and threads (the files read in place by both). Besides
// the wall clock it prints the processor time each used, which a loaded machine hardly bends.
//
//   bench_archive_compression [--data DIR] [--threads N]
//
// By default 2 threads and one per core are measured (the targets' two cases); with --threads
// only that many.
// Without --data a register of 1,000 households is generated first.
#include "bench/gen/result.h"
#include "core/backuparchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = 0, cpu = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch(QDir::tempPath() + "/archive-compression-XXXXXX");
    const QString data = reggen::givenOrGenerated(reggen::dataFolderArgument(app.arguments()), scratch.path(), 1000);
    QStringList files;
    qint64 total = 0;
    for (const QFileInfo& fi : QDir(data).entryInfoList(QDir::Files, QDir::Size)) {
        if (fi.size() > 0 && fi.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0) {
            files << fi.filePath();
            total += fi.size();
        }
    }
    const QString size = QString::number(reggen::householdCount(data));
    const QString pigz = QStandardPaths::findExecutable(QStringLiteral("pigz"));
    const int cores = QThread::idealThreadCount();
    std::fprintf(stderr, "%d table files, %.1f MB, %d cores\n", int(files.size()), double(total) / 1048576.0, cores);

    auto ours = [&](int threads) {
        Timing t;
        QFile out(scratch.path() + "/out.zqe");
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        BackupArchive::Writer writer(out);
        writer.setThreads(threads);
        bool ok = writer.writeCount(qint32(files.size()));
        for (const QString& f : files) {
            QFile src(f);
            ok = ok && src.open(QIODevice::ReadOnly)
                 && writer.writeEntry(BackupArchive::encodeName(QFileInfo(f).fileName()), src, src.size());
        }
        ok = ok && writer.finish();
        t.wall = clock.nsecsElapsed() / 1e9;
        t.cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
        if (!ok)
            std::fprintf(stderr, "writer failed: %s\n", qPrintable(writer.errorString()));
        std::fprintf(stderr, "ours, %d threads: %.2f s wall, %.2f s processor, %.1f MB\n", threads, t.wall, t.cpu,
                     double(out.size()) / 1048576.0);
        return t;
    };
    auto theirs = [&](int threads) {
        Timing t;
        if (pigz.isEmpty())
            return t;
        const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(pigz, QStringList{"-9", "-c", "-p", QString::number(threads)} + files);
        p.waitForFinished(-1);
        t.wall = clock.nsecsElapsed() / 1e9;
        t.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
        std::fprintf(stderr, "pigz, %d threads: %.2f s wall, %.2f s processor\n", threads, t.wall, t.cpu);
        return t;
    };
    QList<int> counts{2, cores};
    if (app.arguments().contains(QStringLiteral("--threads")))
        counts = {reggen::countArgument(app.arguments(), QStringLiteral("--threads"), cores)};
    for (int threads : counts) {
        const Timing a = ours(threads);
        const Timing b = theirs(threads);
        reggen::printResult(QStringLiteral("archive compression alone, %1 threads (vs pigz -9 -p %1)").arg(threads), size,
                            a.wall, pigz.isEmpty() ? -1 : b.wall);
        reggen::printResult(QStringLiteral("archive compression alone, %1 threads, processor time (vs pigz)").arg(threads),
                            size, a.cpu, pigz.isEmpty() ? -1 : b.cpu);
    }
    return 0;
}
