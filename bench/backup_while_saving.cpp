// A backup of a register while another process saves chapters on it: the saver's chapter 2a
// saves (the log line, then the chapter's record and its chapter 3 row in one durable
// transaction; at least 50, and on until the first archive is made) run while this process
// makes backup archives one after another. Every save must succeed; the figures are the longest
// time a save waited for the backup's copy of the tables, and the backup's time (mean, first and
// best, and the peak memory of the backing-up process). It runs twice on the same copy: first
// with the writers' change log kept from being made (a folder in its place), so that the
// settling copies every table written meanwhile whole, as without it (the comparison); then as
// the program runs. The last archive of each run is restored into a scratch folder and
// checked: the household's chapter 2a value and its chapter 3 row come from the same save.
//
//   bench_backup_while_saving [--data DIR]
//
// Without --data a register of 10,000 households is generated. The register is copied first.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/ui/lockwait.h"
#include "platform/ui/messagewindow.h"
#include "maintenance/backupwindow.h"
#include "platform/dbf/changelog.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

const int kSaves = 50;

QString quoted(const QString& folder, const char* table)
{
    return sql::quotedTable(folder + QLatin1Char('/') + QLatin1String(table));
}

// The other machine: the saves, with the program's lock wait installed.
int saver(const QString& folder, qint64 idid, int year, const QString& stop)
{
    lockwait::Install();
    reggen::StartupRoles host;
    host.DataDir = folder;
    host.Workstation = QStringLiteral("ALT");
    sql::Database& db = sql::Database::instance();
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 1; i <= kSaves || !QFileInfo::exists(stop); ++i) {
        try {
            host.AddLog(QStringLiteral("Modificare la loc.Sat CAP.2A, randul 0 (%1)").arg(i));
            dbf::Transaction t(folder);
            db.exec(QStringLiteral("UPDATE %1 SET LOC1=? WHERE IDID=? AND ANUL=?").arg(quoted(folder, "Cap2a.dbf")), {i, idid, year});
            db.exec(QStringLiteral("UPDATE %1 SET S1=? WHERE IDID=? AND ANUL=?").arg(quoted(folder, "Cap3.dbf")), {i, idid, year});
            t.commit();
        } catch (const std::exception& e) {
            std::printf("save %d failed: %s\n", i, e.what());
            return 1;
        }
        QThread::msleep(100);   // a clerk's pace, fast
    }
    std::printf("longest wait %lld\n", static_cast<long long>(lockwait::LongestWait()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QStringList args = app.arguments();
    const int year = reggen::kFirstYear + reggen::kYearCount - 1;
    if (args.size() >= 5 && args[1] == QLatin1String("--saver"))
        return saver(args[2], args[3].toLongLong(), year, args[4]);

    QTemporaryDir tmp;
    TForm1Routines form1;
    form1.ProgDir = tmp.path() + "/prog";
    form1.DataDir = form1.LocalDataDir = form1.ProgDir + "/Data";
    form1.TempDir = form1.ProgDir + "/Temp/TmpRA";
    QDir().mkpath(form1.TempDir);
    try {
        reggen::copiedOrGenerated(reggen::dataFolderArgument(args), form1.DataDir, 10000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    sql::Database& db = sql::Database::instance();
    const int households = reggen::householdCount(form1.DataDir);
    const qint64 idid = db.scalar(QStringLiteral("SELECT IDID FROM %1 ORDER BY IDID LIMIT 1 OFFSET ?")
                                      .arg(quoted(form1.DataDir, "Identificare.dbf")), {households / 2}).toLongLong();
    TErori::Instance().BeginScript();
    TForm21 form(form1);
    // The copy was just written; a register's tables mostly were not. Files written less than
    // 3 s before a backup are copied under the writers' lock only (core/foldercopy.h).
    QThread::msleep(3100);

    struct Run {
        double longest = 0, total = 0;
        std::vector<double> times;
        double peakMB = 0;
    };
    // One run: the saver saves until the first archive is made; false when something failed.
    auto run = [&](bool logged, Run* r) {
        const QString blocker = form1.DataDir + QLatin1Char('/') + QLatin1String(dbf::kChangeLogFileName);
        QFile::remove(blocker);
        QDir(blocker).removeRecursively();
        if (!logged)
            QDir().mkpath(blocker);
        const QString stop = tmp.path() + QStringLiteral("/stop");
        QFile::remove(stop);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--saver", form1.DataDir, QString::number(idid), stop});
        QByteArray out;
        while (!out.contains("ready\n") && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(100);
            out += child.readAll();
        }
        QStringList archives;
        reggen::resetPeakMemory();
        while (child.state() != QProcess::NotRunning) {
            const QString path = tmp.path() + QStringLiteral("/b%1.zqe").arg(archives.size());
            QFile::remove(path);
            QElapsedTimer t;
            t.start();
            if (!form.MakeArchive(path)) {
                std::fprintf(stderr, "the backup failed: %s\n", qPrintable(form.ErrorText));
                return false;
            }
            const double s = double(t.nsecsElapsed()) / 1e9;
            r->total += s;
            r->times.push_back(s);
            archives << path;
            QFile(stop).open(QIODevice::WriteOnly);
            out += child.readAll();
        }
        r->peakMB = reggen::peakMemoryMB();
        child.waitForFinished(-1);
        out += child.readAll();
        std::fprintf(stderr, "%s", out.constData());
        if (child.exitCode() != 0 || out.contains("failed") || archives.isEmpty()) {
            std::fprintf(stderr, "a save failed or no archive was made\n");
            return false;
        }
        const qsizetype at = out.indexOf("longest wait ");
        r->longest = out.mid(at + 13, out.indexOf('\n', at) - at - 13).toDouble() / 1000.0;

        const QString restored = tmp.path() + "/restored";
        QDir(restored).removeRecursively();
        QDir().mkpath(restored);
        if (form.UnpackArchive(archives.last(), restored)) {
            std::fprintf(stderr, "the archive does not unpack: %s\n", qPrintable(form.ErrorText));
            return false;
        }
        const qint64 loc1 = db.scalar(QStringLiteral("SELECT LOC1 FROM %1 WHERE IDID=? AND ANUL=?").arg(quoted(restored, "Cap2a.dbf")),
                                      {idid, year}).toLongLong();
        const qint64 s1 = db.scalar(QStringLiteral("SELECT S1 FROM %1 WHERE IDID=? AND ANUL=?").arg(quoted(restored, "Cap3.dbf")),
                                    {idid, year}).toLongLong();
        std::fprintf(stderr, "%s: %d archives during the saves, longest wait of a save %.3f s; restored: chapter 2a of save %lld, chapter 3 of save %lld; peak %.0f MB\n",
                     logged ? "logged" : "not logged", int(archives.size()), r->longest, loc1, s1, r->peakMB);
        for (const QString& a : archives)
            QFile::remove(a);
        QDir(restored).removeRecursively();
        if (loc1 != s1) {
            std::fprintf(stderr, "the restored register is not consistent\n");
            return false;
        }
        return true;
    };
    Run whole, ranged;
    if (!run(false, &whole) || !run(true, &ranged))
        return 1;
    QDir(form1.DataDir + QLatin1Char('/') + QLatin1String(dbf::kChangeLogFileName)).removeRecursively();
    const double longest = ranged.longest;
    const double total = ranged.total;
    const std::vector<double>& times = ranged.times;
    const QString size = QString::number(households);
    reggen::printResult(QStringLiteral("longest wait of a chapter save during backups (vs the tables written copied again whole)"), size,
                        longest, whole.longest);
    reggen::printResult(QStringLiteral("backup archive while another process saves (mean)"), size, total / double(times.size()));
    reggen::printFirstAndBest(QStringLiteral("backup archive while another process saves"), size, times);
    return 0;
}
