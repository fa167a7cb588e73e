// Power cuts at every write of a chapter 2a save typed into its grid (its log line, then chapter
// 2a and the chapter 3 rows it rewrites in one transaction): the start finds the two chapters as
// before the save or as after it, never a mix, and the program starts and works on them.
#include "register/pages/pages_fixture.h"

#include "common/powercut.h"
#include "core/datarepair.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

constexpr int kPage2a = 4;
const QDateTime kNow(QDate(2019, 3, 4), QTime(10, 0));

// A name found in no entry gives empty bytes, so two snapshots that both lack a file compare as
// equal.
QByteArray fileOf(const Files& files, const QString& name)
{
    for (const auto& [n, bytes] : files)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return bytes;
    return {};
}

qint64 logLines(const QString& folder)
{
    return sql::Database::instance()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql::quotedTable(dbf::resolveTableFile(folder + "/Log.dbf")))
        .toLongLong();
}

} // namespace

TEST(ChapterSavePowerCut, EveryCutLeavesTheChaptersBeforeOrAfterTheSaveAndTheProgramStarts)
{
    pagesfix::Pages p;
    p.show(kPage2a);
    // Canonical, because the recorded paths are compared with this text further down.
    const QString data = QFileInfo(p.host.DataDir).canonicalFilePath();
    const qint64 linesBefore = logLines(data);
    const Files before = snapshot(data);

    // The recorder is attached only around the typed edit, and waitSave() must return before it is
    // detached, or the last writes of the save would be missing from the list.
    Recording rec;
    dbf::fileio::setRecorder(&rec);
    ASSERT_TRUE(p.type(kPage2a, 4, 0, "37"));
    p.waitSave();
    dbf::fileio::setRecorder(nullptr);
    ASSERT_EQ(p.logged.size(), 1);
    const Files after = snapshot(data);
    // Both tables must really change: were before and after the same bytes, the checks in the loop
    // could not tell an undone save from a finished one.
    ASSERT_NE(fileOf(before, "Cap2a.dbf"), fileOf(after, "Cap2a.dbf"));
    ASSERT_NE(fileOf(before, "Cap3.dbf"), fileOf(after, "Cap3.dbf"));
    std::vector<Op> ops;
    // Keeps the operations on the folder itself and on files directly inside it; anything written
    // elsewhere is no part of the disk rebuilt below.
    for (const Op& op : rec.ops)
        if (op.path == data || QFileInfo(op.path).absolutePath() == data)
            ops.push_back(op);
    ASSERT_GT(ops.size(), 5u);

    // One generator with a fixed seed serves all runs, so the three runs of a cut draw different
    // numbers, yet the whole test repeats exactly.
    QRandomGenerator rng(2019);
    int wholeBefore = 0, wholeAfter = 0;
    // Both ends count: with 6 operations the cuts are 0 to 6.
    for (size_t cut = 0; cut <= ops.size(); ++cut) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(QStringLiteral("cut %1 of %2, run %3").arg(cut).arg(ops.size()).arg(run).toStdString());
            TempDir crashed;
            writeDisk(crashed.path(), afterCut(before, ops, cut, data, rng));
            pagesfix::Host next;
            next.DataDir = crashed.path();
            next.Workstation = QStringLiteral("TEST");
            try {
                // The repair comes before the snapshot, as the chapters are judged in the state
                // the start leaves them in.
                EXPECT_EQ(datarepair::RepairDataFolder(next.DataDir, crashed.file("DataBAK"), kNow), QStringList());
                const Files now = snapshot(next.DataDir);
                const bool chaptersBefore = fileOf(now, "Cap2a.dbf") == fileOf(before, "Cap2a.dbf") &&
                                            fileOf(now, "Cap3.dbf") == fileOf(before, "Cap3.dbf");
                const bool chaptersAfter = fileOf(now, "Cap2a.dbf") == fileOf(after, "Cap2a.dbf") &&
                                           fileOf(now, "Cap3.dbf") == fileOf(after, "Cap3.dbf");
                // Counted before AddLog() below adds a line of its own.
                const qint64 lines = logLines(next.DataDir);
                if (chaptersBefore)
                    ++wholeBefore;
                else if (chaptersAfter)
                    ++wholeAfter;
                else
                    ADD_FAILURE() << "chapters 2a and 3 are half saved";
                // The log line goes first, in a transaction of its own.
                EXPECT_TRUE(lines == linesBefore + 1 || (lines == linesBefore && !chaptersAfter)) << lines;
                next.CreateTables();
                next.SyncCounters();
                next.AddLog(QStringLiteral("Pornire Holvikor"));
                EXPECT_EQ(logLines(next.DataDir), lines + 1);
                // Setting S1 to itself changes no value, but the count of 1 shows that the chapter
                // 3 row can be found and written.
                EXPECT_EQ(p.exec(QStringLiteral("UPDATE ") + sql::quotedTable(dbf::resolveTableFile(next.DataDir + "/Cap3.dbf")) +
                                     QStringLiteral(" SET S1=S1 WHERE IDID=? AND ANUL=?"),
                                 {p.idid, pagesfix::kYear}),
                          1);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the program does not start: " << e.what();
            }
            // The database is one instance for the whole process, so it is reset after each run,
            // even a failed one, while the crashed folder is still in scope.
            sql::Database::instance().reset();
        }
    }
    // Each outcome must turn up at least once, or a save that never reached the disk would pass
    // too.
    EXPECT_GT(wholeBefore, 0);
    EXPECT_GT(wholeAfter, 0);
}
