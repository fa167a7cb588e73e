// The backup's copy of the data folder: taken without the folder's writers' lock, read while it
// grows, and settled under the lock: the files written since their copy began are copied again.
#include "core/foldercopy.h"
#include "platform/dbf/transaction.h"
#include "common/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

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
    FolderCopy::Reader a(c, 0, nullptr);
    EXPECT_EQ(readAll(a), QByteArray(5000, 'a'));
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
