// Backup archive speed: a data folder is archived with TForm21::MakeArchive and unpacked with
// TForm21::UnpackArchive; the same files are compressed with `gzip -9` and expanded with
// `gzip -d` for comparison (both are deflate at its highest level, so gzip is the practical
// floor). The archive is made on every core and on 2 threads; each is also compared with
// `pigz -9` on as many threads (skipped, with "-", when pigz is not installed). The peak
// resident memory after the archive on every core is printed to the log. Last, an archive of
// as many entries of a few bytes as an archive may hold is unpacked: the work per entry.
//
//   bench_backup_archive [--data DIR] [--rounds N] [megabytes] [work folder]
//
// With --data the register's folder is archived where it is (the archive copies it first, as
// the program does); gzip works on a copy of its files. Without it a folder of dBase-like
// table files of about 100 MB is written first. Best of N rounds (3; 1 with --data).
#include "bench/gen/result.h"
#include "core/backuparchive.h"
#include "core/routines.h"
#include "platform/dbf/transaction.h"
#include "maintenance/backupwindow.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// A dBase-like table: a header, then fixed-width records of blank-padded text, right-aligned
// numbers (mostly zero, as in the register's yearly chapters) and dates.
void writeTable(const QString& path, qint64 bytes, quint32 seed)
{
    static const char* const names[] = {"POPESCU ION", "IONESCU MARIA", "GHEORGHE VASILE",
        "CONSTANTIN ELENA", "DUMITRU GHEORGHE", "STAN ANA", "STOICA NICOLAE", "MUNTEANU IOANA",
        "MOLDOVAN PETRU", "LUPU CRISTINA", "BALAN MIHAI", "NEAGU FLORICA"};
    static const char* const places[] = {"VALEA MARE", "DEALU FRUMOS", "SATU NOU", "CRUCEA",
        "PIATRA", "BRAZI", "LUNCA"};
    QRandomGenerator g(seed);
    const int recLen = 480;
    QByteArray header(32 + 32 * 14 + 1, '\0');
    header[0] = 0x03;
    header[28] = 1;
    header[header.size() - 1] = 0x0D;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(header);
    QByteArray rec;
    qint64 written = header.size();
    for (int id = 1; written < bytes; ++id) {
        rec = " ";
        rec += QByteArray::number(id).rightJustified(10, ' ');
        rec += QByteArray::number(2015 + int(g.bounded(5)));
        rec += QByteArray(names[g.bounded(12)]).leftJustified(60, ' ');
        rec += QByteArray(places[g.bounded(7)]).leftJustified(40, ' ');
        rec += QByteArray("STR. PRINCIPALA NR. ") + QByteArray::number(g.bounded(400)).leftJustified(20, ' ');
        rec += QByteArray::number(19000101 + int(g.bounded(100)) * 10000 + int(g.bounded(12)) * 100 + int(g.bounded(28)));
        while (rec.size() + 10 <= recLen) {
            const quint32 r = g.bounded(100);
            const qint64 v = r < 70 ? 0 : r < 90 ? g.bounded(100) : g.bounded(100000);
            rec += QByteArray::number(v).rightJustified(10, ' ');
        }
        rec = rec.leftJustified(recLen, ' ');
        f.write(rec);
        written += rec.size();
    }
    f.write("\x1A", 1);
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

double runTimed(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double s = seconds(t);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return s;
}

// The process's peak resident memory so far, in MB (Linux; -1 elsewhere).
double peakRssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

qint64 folderBytes(const QString& dir, const QString& pattern)
{
    qint64 n = 0;
    for (const QFileInfo& fi : QDir(dir).entryInfoList({pattern}, QDir::Files))
        n += fi.size();
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QStringList args = app.arguments();
    const QString data = reggen::dataFolderArgument(args);
    int rounds = data.isEmpty() ? 3 : 1;
    QStringList positional;
    for (int i = 1; i < args.size(); ++i) {
        if ((args[i] == QLatin1String("--data") || args[i] == QLatin1String("--rounds")) && i + 1 < args.size()) {
            if (args[i] == QLatin1String("--rounds"))
                rounds = std::max(1, args[i + 1].toInt());
            ++i;
        } else {
            positional << args[i];
        }
    }
    const qint64 megabytes = positional.size() > 0 ? positional[0].toLongLong() : 100;
    QTemporaryDir scratch(positional.size() > 1 ? positional[1] + "/backup-bench-XXXXXX"
                                                : QDir::tempPath() + "/backup-bench-XXXXXX");
    const QString root = scratch.path();

    TForm1Routines form1;
    form1.ProgDir = root + "/prog";
    const QString gzDir = root + "/gz";
    QDir().mkpath(gzDir);
    QStringList tableNames;
    QString size;
    if (!data.isEmpty()) {
        form1.DataDir = form1.LocalDataDir = QDir(data).absolutePath();
        QDir().mkpath(form1.ProgDir);
        // gzip gets the same files the archive takes: all but the transactions' two files.
        for (const QFileInfo& fi : QDir(form1.DataDir).entryInfoList(QDir::Files)) {
            if (fi.fileName() == QLatin1String(dbf::kLockFileName) || fi.fileName() == QLatin1String(dbf::kJournalFileName))
                continue;
            if (!QFile::copy(fi.filePath(), gzDir + "/" + fi.fileName())) {
                std::fprintf(stderr, "cannot copy %s\n", qPrintable(fi.filePath()));
                return 1;
            }
            tableNames << fi.fileName();
        }
        size = QString::number(reggen::householdCount(data));
    } else {
        form1.DataDir = form1.LocalDataDir = form1.ProgDir + "/Data";
        QDir().mkpath(form1.DataDir);
        // Register-like sizes: a few large yearly chapters, many small tables.
        const int tables = 32;
        for (int i = 0; i < tables; ++i) {
            const qint64 share = i < 8 ? megabytes * 1024 * 1024 / 10 : megabytes * 1024 * 1024 / 5 / (tables - 8);
            const QString name = QStringLiteral("CAP%1.DBF").arg(i + 1);
            writeTable(form1.DataDir + "/" + name, share, quint32(i + 1));
            QFile::copy(form1.DataDir + "/" + name, gzDir + "/" + name);
            tableNames << name;
        }
        size = QStringLiteral("%1 MB of tables").arg(megabytes);
    }
    const qint64 total = folderBytes(gzDir, "*");

    TForm21 form(form1);
    const QString archive = root + "/bench.zqe";
    const QString archive2 = root + "/bench2.zqe";
    const QString out = root + "/out";
    const int cores = QThread::idealThreadCount();
    const QString pigz = QStandardPaths::findExecutable(QStringLiteral("pigz"));
    double make = 1e9, make2 = 1e9, unpack = 1e9, gz = 1e9, gunzip = 1e9, pz = 1e9, pz2 = 1e9;
    double peak = -1;
    auto gzipRun = [&](const QString& program, const QStringList& options) {
        for (const QFileInfo& fi : QDir(gzDir).entryInfoList({"*.gz"}, QDir::Files))
            QFile::remove(fi.filePath());
        return runTimed(program, options + tableNames, gzDir);
    };
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        form.Threads = cores;
        t.start();
        if (!form.MakeArchive(archive)) {
            std::fprintf(stderr, "MakeArchive failed: %s\n", qPrintable(form.ErrorText));
            return 1;
        }
        make = std::min(make, seconds(t));
        if (peak < 0)
            peak = peakRssMb();

        form.Threads = 2;
        t.restart();
        if (!form.MakeArchive(archive2)) {
            std::fprintf(stderr, "MakeArchive failed: %s\n", qPrintable(form.ErrorText));
            return 1;
        }
        make2 = std::min(make2, seconds(t));

        QDir(out).removeRecursively();
        QDir().mkpath(out);
        t.restart();
        if (form.UnpackArchive(archive, out)) {
            std::fprintf(stderr, "UnpackArchive failed: %s\n", qPrintable(form.ErrorText));
            return 1;
        }
        unpack = std::min(unpack, seconds(t));

        if (!pigz.isEmpty()) {
            pz = std::min(pz, gzipRun(pigz, {"-9", "-k", "-f", "-p", QString::number(cores)}));
            pz2 = std::min(pz2, gzipRun(pigz, {"-9", "-k", "-f", "-p", "2"}));
        }
        gz = std::min(gz, gzipRun("gzip", {"-9", "-k", "-f"}));
        QStringList gzNames;
        for (const QString& n : tableNames)
            gzNames << n + ".gz";
        for (const QString& n : tableNames)
            QFile::remove(gzDir + "/" + n);
        gunzip = std::min(gunzip, runTimed("gzip", QStringList{"-d", "-k", "-f"} + gzNames, gzDir));
    }

    const qint64 archiveBytes = QFileInfo(archive).size();
    const qint64 gzBytes = folderBytes(gzDir, "*.gz");
    std::printf("data folder: %d files, %.1f MB\n", int(tableNames.size()), double(total) / 1048576.0);
    std::printf("archive (MakeArchive, copy + detach + compress): %.3f s, %.1f MB   gzip -9: %.3f s, %.1f MB   ratio %.2fx\n",
                make, double(archiveBytes) / 1048576.0, gz, double(gzBytes) / 1048576.0, make / gz);
    std::printf("archive on 2 threads: %.3f s, %.1f MB   pigz -9 on %d threads: %.3f s   on 2 threads: %.3f s\n",
                make2, double(QFileInfo(archive2).size()) / 1048576.0, cores, pz, pz2);
    std::printf("peak resident memory after the archive on %d threads: %.1f MB\n", cores, peak);
    std::printf("unpack (UnpackArchive): %.3f s   gzip -d: %.3f s   ratio %.2fx\n", unpack, gunzip, unpack / gunzip);
    std::printf("best of %d rounds each\n", rounds);
    reggen::printResult(QStringLiteral("backup archive of the data folder, %1 threads (vs gzip -9)").arg(cores), size, make, gz);
    reggen::printResult(QStringLiteral("backup archive, 2 threads (vs gzip -9)"), size, make2, gz);
    if (!pigz.isEmpty()) {
        reggen::printResult(QStringLiteral("backup archive, %1 threads (vs pigz -9 -p %1)").arg(cores), size, make, pz);
        reggen::printResult(QStringLiteral("backup archive, 2 threads (vs pigz -9 -p 2)"), size, make2, pz2);
    }
    reggen::printResult(QStringLiteral("unpack the backup archive (vs gzip -d)"), size, unpack, gunzip);

    // The unpacking's work per entry: an archive of as many small files as it may hold.
    const QString many = root + "/many.zqe";
    {
        QFile f(many);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        BackupArchive::Writer w(f);
        w.writeCount(BackupArchive::MaxEntries);
        for (qint32 i = 0; i < BackupArchive::MaxEntries; ++i) {
            QByteArray content = QByteArray::number(i);
            QBuffer src(&content);
            src.open(QIODevice::ReadOnly);
            w.writeEntry("F" + QByteArray::number(i) + ".txt", src, content.size());
        }
        w.finish();
    }
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QElapsedTimer t;
    t.start();
    if (form.UnpackArchive(many, out)) {
        std::fprintf(stderr, "UnpackArchive of %d entries failed: %s\n", BackupArchive::MaxEntries, qPrintable(form.ErrorText));
        return 1;
    }
    const double unpackMany = seconds(t);
    QDir(out).removeRecursively();
    std::printf("unpack of %d entries of a few bytes: %.3f s\n", BackupArchive::MaxEntries, unpackMany);
    reggen::printResult(QStringLiteral("unpack an archive of %1 small entries").arg(BackupArchive::MaxEntries),
                        QStringLiteral("%1 entries").arg(BackupArchive::MaxEntries), unpackMany, -1);
    return 0;
}
