// The backup's copy of the data folder: read while it grows, and the folder's writers' lock let
// go as soon as the copy is whole.
#include "core/foldercopy.h"
#include "platform/dbf/transaction.h"
#include "common/test_support.h"

#include <QDir>
#include <QFile>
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
    FolderCopy::File file(const QString& name, qint64 size, bool table)
    {
        return {data + "/" + name, copy + "/" + name, size, table};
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
    writeFile(data + "/CAP2A.DBF", big);
    writeFile(data + "/HOLVIK.set", "[INDEX]\r\nIDID=3\r\n");
    std::vector<FolderCopy::File> files = {file("CAP2A.DBF", big.size(), true), file("HOLVIK.set", 17, false)};

    FolderCopy c(files, std::make_unique<dbf::FolderLock>(data));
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

TEST_F(BackupCopy, TheLockIsLetGoOnceTheCopyIsWholeBeforeAnythingIsRead)
{
    writeFile(data + "/A.DBF", QByteArray(5000, 'a'));
    FolderCopy c({file("A.DBF", 5000, true)}, std::make_unique<dbf::FolderLock>(data));
    ASSERT_TRUE(c.finish());
    EXPECT_TRUE(otherProcessCanLock(data));
    FolderCopy::Reader r(c, 0, nullptr);
    EXPECT_EQ(readAll(r).size(), 5000);
}

TEST_F(BackupCopy, AFileShorterThanWhenListedFailsTheReaderAndLetsTheLockGo)
{
    writeFile(data + "/A.DBF", QByteArray(100, 'a'));
    writeFile(data + "/B.DBF", QByteArray(100, 'b'));
    FolderCopy c({file("A.DBF", 100, true), file("B.DBF", 5000, true)}, std::make_unique<dbf::FolderLock>(data));
    // Once the copy has failed every reader fails: the archive would miss a file.
    FolderCopy::Reader b(c, 1, nullptr);
    char buf[64];
    EXPECT_EQ(b.read(buf, sizeof buf), -1);
    EXPECT_EQ(b.errorString(), "Nu pot copia fisierul " + data + "/B.DBF");
    EXPECT_FALSE(c.finish());
    EXPECT_TRUE(otherProcessCanLock(data));
}
