// A backup of a register while another process saves chapters on it: the saver's chapter 2a
// saves (as the household window saves: the transaction opened first, so any wait for the
// writers' lock is over before anything is read, then the log line, the chapter's record and its
// chapter 3 row, committed durably; at least 50, and on until the first archive is made) run
// while this process makes backup archives one after another. Every save must succeed. The
// figures: the wait of each save at the lock call itself (the transaction's opening, timed
// around it, every attempt), and each save's whole time, as median, 95th percentile and
// maximum, the whole time compared with 20 saves made before the backups began; the backup's
// time (mean, first and best, and the peak memory of the backing-up process). It runs twice on
// the same copy: first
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

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kSaves = 50;
const int kSavesAlone = 20;

QString quoted(const QString& folder, const char* table)
{
    return sql::quotedTable(folder + QLatin1Char('/') + QLatin1String(table));
}

// One save as the household window makes it; its wait at the lock and its whole time (ms) go
// to standard output as "<what> <wait> <whole>".
bool save(reggen::StartupRoles& host, const QString& folder, qint64 idid, int year, int i, const char* what)
{
    sql::Database& db = sql::Database::instance();
    try {
        QElapsedTimer whole, lock;
        whole.start();
        lock.start();
        dbf::Transaction t(folder);
        const double wait = double(lock.nsecsElapsed()) / 1e6;
        host.AddLog(QStringLiteral("Modificare la loc.Sat CAP.2A, randul 0 (%1)").arg(i));
        db.exec(QStringLiteral("UPDATE %1 SET LOC1=? WHERE IDID=? AND ANUL=?").arg(quoted(folder, "Cap2a.dbf")), {i, idid, year});
        db.exec(QStringLiteral("UPDATE %1 SET S1=? WHERE IDID=? AND ANUL=?").arg(quoted(folder, "Cap3.dbf")), {i, idid, year});
        t.commit();
        std::printf("%s %.3f %.3f\n", what, wait, double(whole.nsecsElapsed()) / 1e6);
        return true;
    } catch (const std::exception& e) {
        std::printf("save %d failed: %s\n", i, e.what());
        return false;
    }
}

// The other machine: the saves, with the program's lock wait installed.
int saver(const QString& folder, qint64 idid, int year, const QString& stop)
{
    lockwait::Install();
    reggen::StartupRoles host;
    host.DataDir = folder;
    host.Workstation = QStringLiteral("ALT");
    for (int i = 1; i <= kSavesAlone; ++i) {
        if (!save(host, folder, idid, year, i, "alone"))
            return 1;
        QThread::msleep(100);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 1; i <= kSaves || !QFileInfo::exists(stop); ++i) {
        if (!save(host, folder, idid, year, kSavesAlone + i, "during"))
            return 1;
        QThread::msleep(100);   // a clerk's pace, fast
    }
    std::printf("longest wait %lld\n", static_cast<long long>(lockwait::LongestWait()));
    return 0;
}

// The "<what> <wait> <whole>" lines of the saver's output: waits and whole times in seconds, sorted.
void saveTimes(const QByteArray& out, const char* what, std::vector<double>* waits, std::vector<double>* wholes)
{
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (w.size() == 3 && w[0] == what) {
            waits->push_back(w[1].toDouble() / 1000);
            wholes->push_back(w[2].toDouble() / 1000);
        }
    }
    std::sort(waits->begin(), waits->end());
    std::sort(wholes->begin(), wholes->end());
}

double median(const std::vector<double>& t)
{
    return t.empty() ? -1 : t[t.size() / 2];
}
double p95(const std::vector<double>& t)
{
    return t.empty() ? -1 : t[std::min(t.size() - 1, size_t(double(t.size()) * 0.95))];
}
double maximum(const std::vector<double>& t)
{
    return t.empty() ? -1 : t.back();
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
        std::vector<double> waits, saves, alone, aloneWaits;   // seconds, sorted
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
        const qsizetype at = out.indexOf("longest wait ");
        if (at >= 0)
            std::fprintf(stderr, "the lock wait hook's longest wait: %s ms\n", out.mid(at + 13, out.indexOf('\n', at) - at - 13).constData());
        if (child.exitCode() != 0 || out.contains("failed") || archives.isEmpty()) {
            std::fprintf(stderr, "a save failed or no archive was made\n");
            return false;
        }
        saveTimes(out, "during", &r->waits, &r->saves);
        saveTimes(out, "alone", &r->aloneWaits, &r->alone);
        r->longest = maximum(r->waits);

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
    const QString size = QString::number(households);
    const std::pair<const char*, double (*)(const std::vector<double>&)> stats[] = {
        {"median", median}, {"95th percentile", p95}, {"maximum", maximum}};
    for (const auto& [name, stat] : stats)
        reggen::printResult(QStringLiteral("chapter save during backups: wait at the writers' lock, %1 (vs the tables written copied again whole)")
                                .arg(QLatin1String(name)),
                            size, stat(ranged.waits), stat(whole.waits));
    for (const auto& [name, stat] : stats)
        reggen::printResult(QStringLiteral("chapter save during backups: the whole save, %1 (vs saves before the backups)").arg(QLatin1String(name)),
                            size, stat(ranged.saves), stat(ranged.alone));
    reggen::printResult(QStringLiteral("backup archive while another process saves (mean)"), size, ranged.total / double(ranged.times.size()));
    reggen::printFirstAndBest(QStringLiteral("backup archive while another process saves"), size, ranged.times);
    return 0;
}
