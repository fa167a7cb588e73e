// A backup on one machine while a clerk saves chapters on another: the saves wait for the
// backup's copy of the tables instead of failing, and every archive restores consistent.
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "platform/ui/lockwait.h"
#include "platform/ui/messagewindow.h"
#include "maintenance/backupwindow.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>

using namespace testsupport;

namespace {

const int kSaves = 50;

QString quoted(const QString& folder, const char* table)
{
    return sql::quotedTable(folder + QLatin1Char('/') + QLatin1String(table));
}

void makeRegister(const QString& folder)
{
    sql::Database& db = sql::Database::instance();
    db.exec(QStringLiteral("CREATE TABLE %1 (IDID DECIMAL(10,0), ANUL DECIMAL(6,0), LOC1 DECIMAL(12,0))").arg(quoted(folder, "Cap2A.dbf")));
    db.exec(QStringLiteral("CREATE TABLE %1 (IDID DECIMAL(10,0), ANUL DECIMAL(6,0), S1 DECIMAL(12,0))").arg(quoted(folder, "Cap3.dbf")));
    db.exec(QStringLiteral("CREATE TABLE %1 (IDLOG DECIMAL(10,0), DATAL DATE, ORA CHAR(12), ACTIUNE CHAR(120), UTILIZATOR CHAR(16))")
                .arg(quoted(folder, "Log.dbf")));
    db.exec(QStringLiteral("INSERT INTO %1 VALUES (1, 2019, 0)").arg(quoted(folder, "Cap2A.dbf")));
    db.exec(QStringLiteral("INSERT INTO %1 VALUES (1, 2019, 0)").arg(quoted(folder, "Cap3.dbf")));
    // The rest of a register: enough bytes that the copy keeps the lock a while.
    QByteArray filler;
    for (int i = 0; filler.size() < 48 * 1024 * 1024; ++i)
        filler += "IONESCU MARIA   " + QByteArray::number(i).rightJustified(10) + "  2019\r\n";
    writeFile(folder + "/Cap4A.dbf", filler);
    writeFile(folder + "/HOLVIK.set", "[INDEX]\r\nIDLOG=1\r\n");
    // Written long ago, as a register mostly is when a backup starts: the backup copies such
    // files without the lock, and settles under it those that the saves write meanwhile.
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) {
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
}

} // namespace

// The other machine: at least 50 chapter saves, each its log line then one transaction writing the
// chapter and its chapter 3 row, as the household window saves. With the lock-wait of the
// program installed and a short timeout, a save that met the backup's copy only succeeds by
// waiting for it.
TEST(Child, SavesChapters)
{
    const QString folder = qEnvironmentVariable("BACKUP_TEST_DATA");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by BackupWhileSaving";
    dbf::setLockTimeout(20);
    lockwait::Install();
    StartupRoles host;
    host.DataDir = folder;
    host.Workstation = QStringLiteral("ALT");
    sql::Database& db = sql::Database::instance();
    std::printf("ready\n");
    std::fflush(stdout);
    // At least kSaves, and on until the other side has made its backups, however busy the machine.
    const QString stop = qEnvironmentVariable("BACKUP_TEST_STOP");
    int saves = 0;
    for (int i = 1; i <= kSaves || (!stop.isEmpty() && !QFileInfo::exists(stop)); ++i) {
        saves = i;
        try {
            host.AddLog(QStringLiteral("Modificare la loc.Sat CAP.2A, randul 0 (%1)").arg(i));
            dbf::Transaction t(folder);
            db.exec(QStringLiteral("UPDATE %1 SET LOC1=? WHERE IDID=1 AND ANUL=2019").arg(quoted(folder, "Cap2A.dbf")), {i});
            db.exec(QStringLiteral("UPDATE %1 SET S1=? WHERE IDID=1 AND ANUL=2019").arg(quoted(folder, "Cap3.dbf")), {i});
            t.commit();
        } catch (const std::exception& e) {
            std::printf("save %d failed: %s\n", i, e.what());
            std::fflush(stdout);
            FAIL();
        }
        QThread::msleep(15);
    }
    // Also in a file: under Wine the end of a finished child's output may never reach the parent.
    const QByteArray report = QStringLiteral("saves %1\nlongest wait %2 ms\n")
                                  .arg(saves)
                                  .arg(lockwait::LongestWait())
                                  .toUtf8();
    std::printf("%s", report.constData());
    std::fflush(stdout);
    testsupport::writeFile(qEnvironmentVariable("BACKUP_TEST_REPORT"), report);
    lockwait::Uninstall();
}

TEST(BackupWhileSaving, EverySaveOfTheOtherProcessSucceedsAndEachArchiveRestoresConsistent)
{
    TempDir root;
    TForm1Routines routines;
    routines.ProgDir = root.file("prog");
    routines.DataDir = routines.LocalDataDir = routines.ProgDir + "/Data";
    routines.TempDir = routines.ProgDir + "/Temp/TmpRA";
    QDir().mkpath(routines.DataDir);
    makeRegister(routines.DataDir);
    TErori::Instance().BeginScript();
    TForm21 form{routines};

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BACKUP_TEST_DATA", routines.DataDir);
    const QString stop = root.file("stop");
    env.insert("BACKUP_TEST_STOP", stop);
    const QString report = root.file("report");
    env.insert("BACKUP_TEST_REPORT", report);
    const auto stopSaving = [&stop] { QFile(stop).open(QIODevice::WriteOnly); };
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Child.SavesChapters"});
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("ready\n") && child.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        child.waitForReadyRead(50);
        out += child.readAll().replace("\r\n", "\n");   // a Windows child writes CR LF
    }
    ASSERT_TRUE(out.contains("ready\n")) << out.toStdString();

    QStringList archives;
    while (child.state() != QProcess::NotRunning && archives.size() < 40) {
        const QString path = root.file(QStringLiteral("b%1.zqe").arg(archives.size()));
        ASSERT_TRUE(form.MakeArchive(path)) << form.ErrorText.toStdString();
        archives << path;
        if (archives.size() == 2)
            stopSaving();
        out += child.readAll();
    }
    stopSaving();
    ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(120000));
    out += child.readAll();
    out += testsupport::readFile(report);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_FALSE(out.contains("failed")) << out.toStdString();
    const qsizetype at = out.indexOf("longest wait ");
    ASSERT_GE(at, 0) << out.toStdString();
    std::printf("%d archives made while the other process saved; its %s\n", int(archives.size()),
                out.mid(at, out.indexOf('\n', at) - at).constData());
    EXPECT_GE(archives.size(), 2);
    TErori::Instance().EndScript();

    // Every archive is the register between two saves: the chapter and its chapter 3 row
    // from the same save, the log line of that save (and perhaps the next one's, written just
    // before its transaction), and the counter past every logged identifier.
    sql::Database& db = sql::Database::instance();
    for (const QString& a : archives) {
        SCOPED_TRACE(a.toStdString());
        const QString target = root.file("restored");
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        ASSERT_FALSE(form.UnpackArchive(a, target)) << form.ErrorText.toStdString();
        const qint64 loc1 = db.scalar(QStringLiteral("SELECT LOC1 FROM %1").arg(quoted(target, "Cap2A.dbf"))).toLongLong();
        const qint64 s1 = db.scalar(QStringLiteral("SELECT S1 FROM %1").arg(quoted(target, "Cap3.dbf"))).toLongLong();
        const qint64 lines = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(target, "Log.dbf"))).toLongLong();
        const qint64 maxId = db.scalar(QStringLiteral("SELECT MAX(IDLOG) FROM %1").arg(quoted(target, "Log.dbf"))).toLongLong();
        EXPECT_EQ(loc1, s1);
        EXPECT_TRUE(lines == loc1 || lines == loc1 + 1) << lines << " log lines, chapter of save " << loc1;
        StartupRoles restored;
        restored.DataDir = target;
        EXPECT_GT(restored.CurrentId("IDLOG"), maxId);
        EXPECT_FALSE(QFileInfo::exists(target + "/" + dbf::kJournalFileName));
    }
    const qint64 last = db.scalar(QStringLiteral("SELECT LOC1 FROM %1").arg(quoted(routines.DataDir, "Cap2A.dbf"))).toLongLong();
    const qsizetype savesAt = out.indexOf("saves ");
    ASSERT_GE(savesAt, 0) << out.toStdString();
    const int saves = out.mid(savesAt + 6, out.indexOf('\n', savesAt) - savesAt - 6).toInt();
    EXPECT_GE(saves, kSaves);
    EXPECT_EQ(last, saves);
}
