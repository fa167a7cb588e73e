// Power cuts over a merge of a backup, at every write of it (later writes kept, dropped or torn):
// the data folder's tables are the register before the merge or after it, and the program
// starts and works on what is left.
#include "common/powercut.h"
#include "core/archiveservice.h"
#include "core/datarepair.h"
#include "platform/ui/messagewindow.h"
#include "maintenance/killed/registers.h"
#include "platform/dbf/fileio.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace testsupport;

// One real merge is recorded write by write; the disk is then rebuilt for each cut point from the
// starting snapshot plus those writes, and the start-up is run on it.
TEST(MergePowerCut, EveryCutLeavesTheRegisterBeforeOrAfterAndTheProgramStarts)
{
    TempDir dir;
    // Recorded paths are compared with DataDir as text further down, so links in the temp path are
    // resolved first.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    StartupRoles roles;
    place(roles, root);
    makeRegister(roles.DataDir, {{"SAT A", 1}}, 3, 1);
    {
        StartupRoles src;
        src.ProgDir = root + "/srcprog";
        src.DataDir = root + "/src";
        // Another locality and identifiers from 20 keep the backup's four households apart from
        // the register's three, numbered 1 to 3.
        makeRegister(src.DataDir, {{"SAT B", 1}}, 4, 20);
        ArchiveService writer(src);
        ASSERT_TRUE(writer.MakeArchive(root + "/copie.zqe"));
        sql::Database::instance().reset();
    }
    const Files before = snapshot(roles.DataDir);

    Recording rec;
    {
        TErori::ScriptScope script;
        TErori::Instance().Answer(TErori::mrYes);
        TSaveAdd form(roles, roles);
        ASSERT_TRUE(prepareMerge(form, root + "/copie.zqe"));
        // Set only after Execute, so that the recording holds the writes of MergeBackup alone.
        dbf::fileio::setRecorder(&rec);
        const bool merged = form.MergeBackup();
        // Cleared before the assertion, which may leave the test and destroy rec.
        dbf::fileio::setRecorder(nullptr);
        ASSERT_TRUE(merged);
    }
    sql::Database::instance().reset();
    const Files after = tablesOf(snapshot(roles.DataDir));
    // With equal states the checks below could not tell a merge from none.
    ASSERT_NE(tablesOf(before), after);
    // Only what reached the data folder: the unpacked backup beside it goes with the cut.
    std::vector<Op> ops;
    for (const Op& op : rec.ops)
        if (op.path == roles.DataDir || QFileInfo(op.path).absolutePath() == roles.DataDir)
            ops.push_back(op);
    ASSERT_GT(ops.size(), 20u);

    // A fixed seed lets a failing cut be repeated.
    QRandomGenerator rng(1041);
    int wholeBefore = 0, wholeAfter = 0;
    // Both ends count: 21 writes give 22 cuts, from 0 to 21.
    for (size_t cut = 0; cut <= ops.size(); ++cut) {
        SCOPED_TRACE(QStringLiteral("cut %1 of %2").arg(cut).arg(ops.size()).toStdString());
        TempDir crashed;
        writeDisk(crashed.path(), afterCut(before, ops, cut, roles.DataDir, rng));
        StartupRoles next;
        next.DataDir = crashed.path();
        next.Clock = roles.Clock;
        try {
            EXPECT_EQ(datarepair::RepairDataFolder(next.DataDir, crashed.file("DataBAK"), kNow), QStringList());
            // Compared after the repair but before the start-up steps below, whose log line would
            // change the tables.
            const Files tables = tablesOf(snapshot(next.DataDir));
            if (tables == tablesOf(before))
                ++wholeBefore;
            else if (tables == after)
                ++wholeAfter;
            else
                ADD_FAILURE() << "the tables are half merged";
            next.CreateTables();
            next.SyncCounters();
            for (int i = 0; i < TableCount; ++i)
                sql::Database::instance().scalar("SELECT COUNT(*) FROM " + quoted(next.DataDir, TableNames[i]));
            next.AddLog("Pornire Holvikor");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the program does not start: " << e.what();
        }
        // Outside the try, so a throw too is followed by a reset before the crashed folder goes.
        sql::Database::instance().reset();
    }
    // Both outcomes must occur, or a merge that never took hold would pass.
    EXPECT_GT(wholeBefore, 0);
    EXPECT_GT(wholeAfter, 0);
}
