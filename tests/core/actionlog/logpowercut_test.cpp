// A power cut at any point of a log line leaves a log that reads and takes the next line; the
// start-up sets a damaged log aside and sweeps what killed runs left.
#include "core/datarepair.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"
#include "platform/sql/sql.h"

#include "common/powercut.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Records the file operations of one AddLog call, builds the disk that each cut among them could
// leave, and runs RepairDataFolder and one more AddLog on it. A second test spoils the log's
// header by hand and checks what the repair moves, removes and keeps. Both start from the five
// lines of makeRegister. Counting goes through the shared sql::Database, so it is reset before
// files it may have used are altered or dropped.
const QDateTime kNow(QDate(2019, 3, 4), QTime(10, 0));

qint64 logLines(const QString& folder)
{
    return sql::Database::instance()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql::quotedTable(folder + QStringLiteral("/Log.dbf")))
        .toLongLong();
}

void makeRegister(StartupRoles& roles, const QString& folder)
{
    roles.DataDir = folder;
    roles.Clock = [] { return kNow; };
    roles.Workstation = QStringLiteral("PC1");
    roles.CreateTables();
    for (int i = 0; i < 5; ++i)
        roles.AddLog(QStringLiteral("Linia %1").arg(i));
    roles.SyncCounters();
}

} // namespace

TEST(LogPowerCut, EveryCutOfALogLineLeavesALogThatReadsAndTakesTheNextLine)
{
    TempDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    StartupRoles roles;
    makeRegister(roles, folder);
    const Files before = snapshot(folder);
    Recording rec;
    // Recording covers this one AddLog only. Left on, it would also take the loop's own writes,
    // and rec.ops is the loop's bound.
    dbf::fileio::setRecorder(&rec);
    roles.AddLog(QStringLiteral("Adaugare gospodarie Ionescu"));
    dbf::fileio::setRecorder(nullptr);
    ASSERT_GT(rec.ops.size(), 3u);
    sql::Database::instance().reset();

    QRandomGenerator rng(79);
    int whole = 0, none = 0;
    // The bound is inclusive, so the finished write is tried as well as the untouched disk: 4
    // operations would give 5 cuts, 15 folders with three runs each.
    for (size_t cut = 0; cut <= rec.ops.size(); ++cut) {
        for (int fate = 0; fate < 3; ++fate) {
            SCOPED_TRACE(QStringLiteral("cut %1, run %2").arg(cut).arg(fate).toStdString());
            TempDir crashed;
            writeDisk(crashed.path(), afterCut(before, rec.ops, cut, folder, rng));
            StartupRoles next;
            next.DataDir = crashed.path();
            next.Clock = roles.Clock;
            EXPECT_EQ(datarepair::RepairDataFolder(crashed.path(), crashed.file("DataBAK"), kNow), QStringList());
            const qint64 lines = logLines(crashed.path());
            // Five lines were there before the recorded one: 6 means it arrived whole, 5 that it
            // is absent. Another count means a lost or invented line.
            if (lines == 6)
                ++whole;
            else if (lines == 5)
                ++none;
            else
                ADD_FAILURE() << lines << " lines";
            next.SyncCounters();
            next.AddLog(QStringLiteral("Pornire Holvikor"));
            EXPECT_EQ(logLines(crashed.path()), lines + 1);
            // Done while crashed still exists, since its folder goes at the end of this pass.
            sql::Database::instance().reset();
        }
    }
    // Both outcomes have to occur, or the cuts never fell on both sides of the point where the
    // line counts.
    EXPECT_GT(whole, 0);
    EXPECT_GT(none, 0);
}

TEST(RepairDataFolder, ADamagedLogIsSetAsideAndTheDebrisOfKilledRunsGoes)
{
    TempDir dir;
    StartupRoles roles;
    makeRegister(roles, dir.path());
    sql::Database::instance().reset();
    // What an append cut between its record and its count leaves on disk after a power cut:
    // the count raised, the record never written.
    const QString log = dbf::resolveTableFile(dir.path() + QStringLiteral("/Log.dbf"));
    QByteArray bytes = readFile(log);
    // Byte 4 is the lowest byte of a DBF header's record count: 5 becomes 8 while the file holds
    // five records.
    bytes[4] = char(bytes[4] + 3);
    writeFile(log, bytes);
    for (const char* name : {".Cap1.dbf.4242.0.tmp", "HOLVIK.set.aB3xYz"})
        writeFile(dir.file(QLatin1String(name)), "left by a killed run");
    // Ends in .tmp like the first leftover, yet has to stay: the extension alone must not mark a
    // file for removal.
    writeFile(dir.file(QStringLiteral("Nota.tmp")), "the clerk's own");

    const QStringList notes = datarepair::RepairDataFolder(dir.path(), dir.file("DataBAK"), kNow);
    ASSERT_EQ(notes.size(), 1);
    // The name carries kNow, day first and then the time.
    const QString aside = dir.file(QStringLiteral("LogDeteriorat_04032019_100000.dbf"));
    EXPECT_TRUE(notes[0].contains(QDir::toNativeSeparators(aside))) << notes[0].toStdString();
    EXPECT_EQ(readFile(aside), bytes);
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral(".Cap1.dbf.4242.0.tmp"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("HOLVIK.set.aB3xYz"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Nota.tmp"))));

    // The start goes on with a new log.
    roles.CreateTables();
    roles.AddLog(QStringLiteral("Pornire Holvikor"));
    EXPECT_EQ(logLines(dir.path()), 1);
    EXPECT_EQ(datarepair::RepairDataFolder(dir.path(), dir.file("DataBAK"), kNow), QStringList());
}
