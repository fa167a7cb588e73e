// The backup's copy of the data folder: taken without the folder's writers' lock, read while it
// grows, and settled under the lock: the files written since their copy began are copied again.
#include "core/foldercopy.h"
#include "platform/dbf/changelog.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "common/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Whether a process other than this one can take the folder's writers' lock right now.
bool otherProcessCanLock(const QString& folder)
{
    QByteArray out;
    testsupport::run(testsupport::debianPython(),
                     {"-c",
                      "import fcntl,sys\n"
                      "f=open(sys.argv[1],'a')\n"
                      "try:\n fcntl.lockf(f, fcntl.LOCK_EX|fcntl.LOCK_NB); print('free')\n"
                      "except OSError: print('held')\n",
                      folder + "/" + dbf::kLockFileName},
                     &out);
    return out.trimmed() == "free";
}

struct BackupCopy : ::testing::Test {
    TempDir root;
    QString data = root.file("Data");
    QString copy = root.file("SaveRA0");
    void SetUp() override
    {
        QDir().mkpath(data);
        QDir().mkpath(copy);
    }
    FolderCopy::File file(const QString& name, bool table)
    {
        return {data + "/" + name, copy + "/" + name, table};
    }
    // A file last written an hour ago, as most of a register is when a backup starts.
    void writeOld(const QString& name, const QByteArray& bytes)
    {
        writeFile(data + "/" + name, bytes);
        QFile f(data + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
};

QByteArray readAll(FolderCopy::Reader& r)
{
    QByteArray all;
    char buf[70000];
    for (qint64 n; (n = r.read(buf, sizeof buf)) > 0;)
        all.append(buf, n);
    return all;
}

} // namespace

TEST_F(BackupCopy, ReadersGetEachFileWholeWhileItIsCopiedAndTablesLoseTheirIndexMark)
{
    // Several of the copy's 4 MiB blocks, so that the reader catches up with the copy.
    QByteArray big(9 * 1024 * 1024 + 123, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) >> 5);
    big[28] = 1;
    writeOld("CAP2A.DBF", big);
    writeFile(data + "/HOLVIK.set", "[INDEX]\r\nIDID=3\r\n");
    std::vector<FolderCopy::File> files = {file("CAP2A.DBF", true), file("HOLVIK.set", false)};

    FolderCopy c(files, data);
    FolderCopy::Reader table(c, 0, nullptr);
    FolderCopy::Reader settings(c, 1, nullptr);
    QByteArray expected = big;
    expected[28] = 0;
    EXPECT_TRUE(readAll(table) == expected);
    EXPECT_EQ(readAll(settings), "[INDEX]\r\nIDID=3\r\n");
    ASSERT_TRUE(c.finish()) << c.error().toStdString();
    EXPECT_TRUE(readFile(copy + "/CAP2A.DBF") == expected);
    EXPECT_TRUE(readFile(data + "/CAP2A.DBF") == big);  // the live table keeps its mark
}

TEST_F(BackupCopy, TheLockIsLetGoOnceTheCopyIsSettled)
{
    writeOld("A.DBF", QByteArray(5000, 'a'));
    writeOld("B.DBF", QByteArray(5000, 'b'));
    FolderCopy c({file("A.DBF", false), file("B.DBF", false)}, data);
    FolderCopy::Reader b(c, 0, nullptr);
    char buf[100];
    ASSERT_EQ(b.read(buf, sizeof buf), 100);
    ASSERT_TRUE(c.finish());
    EXPECT_TRUE(otherProcessCanLock(data));
    EXPECT_FALSE(c.restartNeeded());
    EXPECT_EQ(c.notice(), QString());   // a change log made now is nothing to tell
    FolderCopy::Reader a(c, 0, nullptr);
    EXPECT_EQ(readAll(a), QByteArray(5000, 'a'));
}

// A change log planted sparse (or damaged) is begun anew unread: the copy goes on, whole, and
// says so.
TEST_F(BackupCopy, AChangeLogBegunAnewIsToldAndTheCopyGoesOn)
{
    writeOld("A.DBF", QByteArray(5000, 'a'));
    {
        QFile log(data + "/" + dbf::kChangeLogFileName);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        ASSERT_TRUE(log.resize(qint64(2) << 30));
    }
    FolderCopy c({file("A.DBF", false)}, data);
    ASSERT_TRUE(c.finish()) << c.error().toStdString();
    EXPECT_EQ(readFile(copy + "/A.DBF"), QByteArray(5000, 'a'));
    EXPECT_TRUE(c.notice().contains(dbf::kChangeLogFileName) && c.notice().contains("salvarea este completa"))
        << c.notice().toStdString();
    EXPECT_LT(QFileInfo(data + "/" + dbf::kChangeLogFileName).size(), 4096);
}

TEST_F(BackupCopy, FilesWrittenAfterTheirCopyAreCopiedAgainUnderTheLock)
{
    writeOld("A.DBF", QByteArray(5000, 'a'));
    writeOld("B.DBF", QByteArray(5000, 'b'));
    writeOld("C.DBF", QByteArray(5000, 'c'));
    FolderCopy c({file("A.DBF", false), file("B.DBF", false), file("C.DBF", false)}, data);
    // Every file copied (C is the last) before the save below; nothing read yet.
    ASSERT_TRUE(testsupport::waitFor([&] { return QFileInfo(copy + "/C.DBF").size() >= 5000; }, "C.DBF copied whole"));
    ASSERT_EQ(QFileInfo(copy + "/C.DBF").size(), 5000);
    // A save of another machine, one record of A and C, and an append to A.
    writeFile(data + "/A.DBF", QByteArray(5000, 'a') + "NEW");
    writeFile(data + "/C.DBF", QByteArray(4000, 'c') + QByteArray(1000, 'x'));
    ASSERT_TRUE(c.finish()) << c.error().toStdString();
    EXPECT_FALSE(c.restartNeeded());
    FolderCopy::Reader a(c, 0, nullptr), b(c, 1, nullptr), again(c, 2, nullptr);
    EXPECT_EQ(c.size(0, nullptr), 5003);
    EXPECT_EQ(readAll(a), QByteArray(5000, 'a') + "NEW");
    EXPECT_EQ(readAll(b), QByteArray(5000, 'b'));
    EXPECT_EQ(readAll(again), QByteArray(4000, 'c') + QByteArray(1000, 'x'));
    EXPECT_EQ(readFile(copy + "/C.DBF"), QByteArray(4000, 'c') + QByteArray(1000, 'x'));
}

TEST_F(BackupCopy, AReadingBegunBeforeARecopyFails)
{
    writeOld("A.DBF", QByteArray(5000, 'a'));
    writeOld("B.DBF", QByteArray(5000, 'b'));
    FolderCopy c({file("A.DBF", false), file("B.DBF", false)}, data);
    FolderCopy::Reader a(c, 0, nullptr);
    char buf[100];
    ASSERT_EQ(a.read(buf, sizeof buf), 100);
    writeFile(data + "/A.DBF", QByteArray(5000, 'z'));
    // Settling takes A again: the half read so far is stale.
    ASSERT_TRUE(c.finish());
    EXPECT_TRUE(c.restartNeeded());
    EXPECT_EQ(a.read(buf, sizeof buf), -1);
    c.clearRestart();
    FolderCopy::Reader again(c, 0, nullptr);
    EXPECT_EQ(readAll(again), QByteArray(5000, 'z'));
}

TEST_F(BackupCopy, AFileWrittenJustBeforeItsCopyIsTakenUnderTheLockOnly)
{
    writeOld("A.DBF", QByteArray(5000, 'a'));
    writeFile(data + "/LOG.DBF", QByteArray(3000, 'l'));   // written now
    FolderCopy c({file("A.DBF", true), file("LOG.DBF", false)}, data);
    // Its reader waits for the settling and reads the file as it stood under the lock.
    FolderCopy::Reader log(c, 1, nullptr);
    EXPECT_EQ(readAll(log), QByteArray(3000, 'l'));
    EXPECT_TRUE(c.settled());
    EXPECT_FALSE(c.restartNeeded());
}

TEST_F(BackupCopy, AFileGoneBeforeTheSettlingFailsTheReaderAndLetsTheLockGo)
{
    writeOld("A.DBF", QByteArray(100, 'a'));
    writeOld("B.DBF", QByteArray(100, 'b'));
    FolderCopy c({file("A.DBF", true), file("B.DBF", true)}, data);
    FolderCopy::Reader a(c, 0, nullptr);
    ASSERT_EQ(readAll(a).size(), 100);
    ASSERT_TRUE(QFile::remove(data + "/B.DBF"));
    EXPECT_FALSE(c.finish());
    EXPECT_TRUE(otherProcessCanLock(data));
    // Once the copy has failed every reader fails: the archive would miss a file.
    FolderCopy::Reader b(c, 1, nullptr);
    char buf[64];
    EXPECT_EQ(b.read(buf, sizeof buf), -1);
    EXPECT_EQ(b.errorString(), "Nu pot copia fisierul " + data + "/B.DBF");
}

namespace {

// A table of a few hundred kB written an hour ago, through the table layer.
QByteArray makeOldTable(BackupCopy& t, const QString& name)
{
    const QString path = t.data + "/" + name;
    dbf::create(path, {dbf::Field::decimal("IDID", 9), dbf::Field::character("NUME", 100)});
    {
        auto table = dbf::Table::open(path, dbf::Table::Write);
        for (int i = 0; i < 2000; ++i)
            table->append({i, QStringLiteral("Gospodar %1").arg(i)});
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    return readFile(path);
}

// The copy's bytes near its end changed by hand, where no write below goes: a settling that
// copies only the ranges the writers logged leaves them, one that copies the file again puts
// them back.
qint64 tamperNearTheEnd(const QString& copy)
{
    QFile f(copy);
    const qint64 at = f.size() - 200;
    EXPECT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(at) && f.write(QByteArray(100, 'Z')) == 100);
    return at;
}

QByteArray tampered(QByteArray bytes, qint64 at)
{
    bytes.replace(at, 100, QByteArray(100, 'Z'));
    return bytes;
}

} // namespace

namespace {

// CAP2A.DBF (old: its bytes) written through the table layer just before a copy begins, an
// earlier backup having made the log; the copy, once its pass has copied the table.
std::unique_ptr<FolderCopy> copyAfterALoggedWrite(BackupCopy& t, const QByteArray& old)
{
    {
        FolderCopy first({t.file("CAP2A.DBF", true)}, t.data);
        EXPECT_TRUE(first.finish());
    }
    EXPECT_TRUE(QFile::remove(t.copy + "/CAP2A.DBF"));
    dbf::Table::open(t.data + "/CAP2A.DBF", dbf::Table::Write)->update(7, {{1, QStringLiteral("Inainte")}});
    auto fc = std::make_unique<FolderCopy>(std::vector<FolderCopy::File>{t.file("CAP2A.DBF", true)}, t.data);
    EXPECT_TRUE(testsupport::waitFor([&] { return QFileInfo(t.copy + "/CAP2A.DBF").size() == old.size(); }, "copied"));
    return fc;
}

} // namespace

TEST_F(BackupCopy, WritesLoggedByTheTableLayerAreCopiedByTheirRangesAnyOtherChangeWhole)
{
    enum How { Logged, Unlogged, UnloggedThenLogged, Replaced, LogRemoved };
    const struct {
        const char* what;
        How how;
        bool byRanges;
    } cases[] = {
        {"a record updated through the table layer", Logged, true},
        {"the same bytes written by another program", Unlogged, false},
        {"a record written by a build that logs nothing, then one updated through the table layer",
         UnloggedThenLogged, false},
        {"a new file put in the table's place", Replaced, false},
        {"a logged update, the log removed after it", LogRemoved, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(data).removeRecursively();
        QDir(copy).removeRecursively();
        QDir().mkpath(data);
        QDir().mkpath(copy);
        const QByteArray before = makeOldTable(*this, "CAP2A.DBF");
        FolderCopy fc({file("CAP2A.DBF", true)}, data);
        ASSERT_TRUE(testsupport::waitFor([&] { return QFileInfo(copy + "/CAP2A.DBF").size() == before.size(); }, "copied"));
        const qint64 at = tamperNearTheEnd(copy + "/CAP2A.DBF");
        const QString source = data + "/CAP2A.DBF";
        if (c.how == UnloggedThenLogged) {
            QFile f(source);
            const qint64 record = before.indexOf("Gospodar 1500 ");
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(record) && f.write("Altundeva     ") == 14);
        }
        if (c.how == Logged || c.how == LogRemoved || c.how == UnloggedThenLogged) {
            dbf::Table::open(source, dbf::Table::Write)->update(5, {{1, QStringLiteral("Schimbat")}});
            if (c.how == LogRemoved) {
                ASSERT_TRUE(QFile::remove(data + "/" + dbf::kChangeLogFileName));
            }
        } else {
            QByteArray bytes = before;
            bytes.replace(bytes.indexOf("Gospodar 5 "), 11, "Schimbat   ");
            if (c.how == Unlogged) {
                QFile f(source);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                ASSERT_EQ(f.write(bytes), bytes.size());
            } else {
                writeFile(source + ".new", bytes);
                ASSERT_TRUE(QFile::remove(source));
                ASSERT_TRUE(QFile::rename(source + ".new", source));
            }
        }
        ASSERT_TRUE(fc.finish()) << fc.error().toStdString();
        const QByteArray now = readFile(source);
        ASSERT_NE(now, before);
        EXPECT_TRUE(readFile(copy + "/CAP2A.DBF") == (c.byRanges ? tampered(now, at) : now));
    }
}

TEST_F(BackupCopy, ATableTheTableLayerWroteJustBeforeTheCopyIsReadSettledAndCopiedByRanges)
{
    const QByteArray old = makeOldTable(*this, "CAP2A.DBF");
    const QString source = data + "/CAP2A.DBF";
    const auto copying = copyAfterALoggedWrite(*this, old);
    FolderCopy& fc = *copying;
    const qint64 at = tamperNearTheEnd(copy + "/CAP2A.DBF");
    dbf::Table::open(source, dbf::Table::Write)->append({9999, QStringLiteral("Adaugat")});
    // Its reader waits for the settling.
    FolderCopy::Reader r(fc, 0, nullptr);
    const QByteArray read = readAll(r);
    EXPECT_TRUE(fc.settled());
    EXPECT_FALSE(fc.restartNeeded());
    const QByteArray now = readFile(source);
    EXPECT_TRUE(read == tampered(now, at));
    EXPECT_TRUE(now.contains("Inainte") && now.contains("Adaugat"));
}

// Where the file system keeps times of one second (FAT, exFAT, ext4 with small inodes), a
// build that logs nothing can write a table in the second a logged hold left it in: size,
// times and identity stay as the log shows them. Such a file is copied whole.
TEST_F(BackupCopy, OnOneSecondTimesAWriteThatLogsNothingInTheSameSecondIsInTheCopy)
{
    dbf::detail::setStampGrainForTests(1000000000);
    struct Reset {
        ~Reset() { dbf::detail::setStampGrainForTests(0); }
    } reset;
    EXPECT_EQ(dbf::stampGrainNs(data), 1000000000);
    for (const bool loggedAfter : {false, true}) {
        SCOPED_TRACE(loggedAfter ? "a logged write after it" : "nothing after it");
        QDir(data).removeRecursively();
        QDir(copy).removeRecursively();
        QDir().mkpath(data);
        QDir().mkpath(copy);
        const QByteArray old = makeOldTable(*this, "CAP2A.DBF");
        const QString source = data + "/CAP2A.DBF";
        const auto copying = copyAfterALoggedWrite(*this, old);
        FolderCopy& fc = *copying;
        {
            QFile f(source);
            const qint64 record = old.indexOf("Gospodar 1500 ");
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(record) && f.write("Altundeva     ") == 14);
        }
        if (loggedAfter)
            dbf::Table::open(source, dbf::Table::Write)->update(9, {{1, QStringLiteral("Dupa")}});
        ASSERT_TRUE(fc.finish()) << fc.error().toStdString();
        const QByteArray now = readFile(source);
        EXPECT_TRUE(now.contains("Altundeva") && now.contains("Inainte"));
        EXPECT_TRUE(readFile(copy + "/CAP2A.DBF") == now);
    }
}
