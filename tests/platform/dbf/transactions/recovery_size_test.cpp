// A rollback journal of any size is rolled back in bounded memory: here one of about 100 MB in a
// child whose address space may grow by a third of that, and journals and a change log that
// claim gigabytes they do not hold (sparse files) cost no more.
#include "common/forged_journal.h"
#include "common/killed_child.h"
#include "common/test_support.h"
#include "platform/dbf/changelog.h"
#include "platform/dbf/transaction.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <new>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

using namespace testsupport;

namespace {

constexpr qint64 kTable = 8 << 20;    // the table's size
constexpr qint64 kChunk = 64 << 10;   // one before-image
constexpr int kPasses = 12;           // each byte journalled so often: about 100 MB
constexpr qint64 kBudgetMiB = 32;     // what recovery may map beyond what the child had

// The bytes at `at` as the pass-th write of the transaction found them (0: before it began).
QByteArray chunk(qint64 at, int pass)
{
    QByteArray b(kChunk, Qt::Uninitialized);
    quint32 x = quint32(at / kChunk) * 2654435761u + quint32(pass) * 40503u + 1;
    for (qint64 i = 0; i < kChunk; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

// The table as it was before the transaction, chunk by chunk.
bool tableIsOriginal(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != kTable)
        return false;
    for (qint64 at = 0; at < kTable; at += kChunk)
        if (f.read(kChunk) != chunk(at, 0))
            return false;
    return true;
}

void writeTable(const QString& path, int pass)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (qint64 at = 0; at < kTable; at += kChunk)
        ASSERT_EQ(f.write(chunk(at, pass)), kChunk);
}

// Recovery in a child that may map only kBudgetMiB more than it has when it begins.
QByteArray recoverUnderCap(const QString& folder)
{
    return runChild("RecoverUnderCap", {{"DBF_TEST_RECOVER_FOLDER", folder}}).output;
}

} // namespace

TEST(Child, RecoverUnderCap)
{
    const QString folder = qEnvironmentVariable("DBF_TEST_RECOVER_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by the Recovery tests";
    QFile statm(QStringLiteral("/proc/self/statm"));
    ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
    const qint64 mapped = statm.readAll().split(' ').first().toLongLong() * ::sysconf(_SC_PAGESIZE);
    const rlimit cap{rlim_t(mapped + (kBudgetMiB << 20)), rlim_t(mapped + (kBudgetMiB << 20))};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &cap), 0);
    try {
        dbf::recoverFolder(folder);
        std::printf("recovered\n");
    } catch (const std::bad_alloc&) {
        std::printf("out of memory\n");
    } catch (const dbf::Error& e) {
        std::printf("error %s\n", e.message().toUtf8().constData());
    }
    std::fflush(stdout);
}

TEST(Recovery, AJournalOfAnySizeIsRolledBackInBoundedMemory)
{
    TempDir dir;
    const QString table = dir.file("MARE.DBF"), journal = dir.file(dbf::kJournalFileName);
    {
        // Oldest first: the first before-image of each chunk is what the table held.
        QFile j(journal);
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
        j.write(journalHeader());
        for (int pass = 0; pass < kPasses; ++pass)
            for (qint64 at = 0; at < kTable; at += kChunk)
                ASSERT_GT(j.write(beforeImageEntry("MARE.DBF", at, chunk(at, pass))), 0);
    }
    ASSERT_GT(QFileInfo(journal).size(), 3 * (kBudgetMiB << 20));
    writeTable(table, kPasses);   // as the killed transaction left it

    const QByteArray out = recoverUnderCap(dir.path());
    EXPECT_TRUE(out.contains("recovered")) << out.constData();
    EXPECT_TRUE(tableIsOriginal(table));
    EXPECT_EQ(QFileInfo(journal).size(), 16);
    // A whole journal is no damaged one: the next start is told nothing.
    QStringList damaged;
    EXPECT_EQ(dbf::takeRollbackNotes(dir.path(), &damaged), QStringList());
    EXPECT_EQ(damaged, QStringList());
}

// A journal whose entries stop checking out where its file turns sparse: what precedes is
// rolled back and the rest ignored, and the next start is told that the journal was damaged.
// A tail such as a crash leaves (part of the last flush) is told nothing.
TEST(Recovery, ASparseJournalIsRolledBackAsFarAsItsEntriesCheckOut)
{
    TempDir dir;
    const QString table = dir.file("MARE.DBF"), journal = dir.file(dbf::kJournalFileName);
    writeTable(table, 1);
    const struct {
        const char* what;
        QByteArray tail;   // after the one whole entry, before the hole
        qint64 size;       // of the journal
        bool told;         // the next start is told of a damaged journal
    } cases[] = {
        {"zeros after the entry", {}, qint64(2) << 30, true},   // 2 GB, nearly all of it a hole
        {"an entry claiming 1 GB", QByteArray("R") + QByteArray::fromHex("00000040"), qint64(2) << 30, true},
        {"a torn last flush", QByteArray("R") + QByteArray::fromHex("00000100"), qint64(1) << 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeTable(table, 1);
        {
            QFile j(journal);
            ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
            j.write(journalHeader() + beforeImageEntry("MARE.DBF", 0, chunk(0, 0)) + c.tail);
            ASSERT_TRUE(j.resize(c.size));
        }
        const QByteArray out = recoverUnderCap(dir.path());
        EXPECT_TRUE(out.contains("recovered")) << out.constData();
        QFile t(table);
        ASSERT_TRUE(t.open(QIODevice::ReadOnly));
        EXPECT_TRUE(t.read(kChunk) == chunk(0, 0));
        EXPECT_TRUE(t.read(kChunk) == chunk(kChunk, 1));
        EXPECT_EQ(QFileInfo(journal).size(), 16);
        QStringList damaged;
        EXPECT_EQ(dbf::takeRollbackNotes(dir.path(), &damaged), QStringList());
        ASSERT_EQ(damaged.size(), c.told ? 1 : 0);
        if (c.told) {
            EXPECT_TRUE(damaged[0].contains("Jurnalul unei salvari intrerupte") && damaged[0].contains("ignorat"))
                << damaged[0].toStdString();
        }
    }
}

// A change log planted sparse: the backup's mark begins a new one instead of reading it.
TEST(Recovery, ASparseChangeLogIsBegunAnewNotRead)
{
    TempDir dir;
    const QString log = dir.file(dbf::kChangeLogFileName);
    {
        dbf::FolderLock lock(dir.path());
        const dbf::ChangeLogMark first = dbf::changeLogMark(dir.path());
        ASSERT_TRUE(first.valid());
        EXPECT_FALSE(first.begunAnew);   // made, not begun anew
    }
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    dbf::FolderLock lock(dir.path());
    dbf::LoggedFiles before;
    const dbf::ChangeLogMark mark = dbf::changeLogMark(dir.path(), &before);
    EXPECT_TRUE(mark.valid());
    EXPECT_TRUE(mark.begunAnew);   // the copier tells the user
    EXPECT_FALSE(dbf::changeLogMark(dir.path()).begunAnew);
    EXPECT_TRUE(before.empty());
    EXPECT_LT(QFileInfo(log).size(), 4096);
    dbf::LoggedFiles since;
    EXPECT_TRUE(dbf::changesSince(dir.path(), mark, &since));
}
#endif
