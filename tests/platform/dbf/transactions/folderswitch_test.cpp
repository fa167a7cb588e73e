// The folder switch: killed at every file change it makes, the folder is found with the whole
// old set of files or the whole new one after recovery; a forged switch journal is refused.
#include "common/killed_child.h"
#include "common/switch_journal.h"
#include "common/test_support.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/filetree.h"
#include "platform/dbf/folderswitch.h"
#include "platform/dbf/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <cstdio>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

using namespace dbf;
using namespace testsupport;

namespace {

QString at(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

// The files of the folder, the engine's own left out.
QMap<QString, QByteArray> files(const QString& folder)
{
    QMap<QString, QByteArray> m;
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!isEngineFile(n))
            m.insert(n, readFile(at(folder, n)));
    return m;
}

const QStringList kOutgoing = {"A.DBF", "B.DBF", "HOLVIK.set"};

// The old files, and the new ones staged beside them.
void prepare(const QString& folder)
{
    QDir().mkpath(folder);
    writeFile(at(folder, "A.DBF"), "old a");
    writeFile(at(folder, "B.DBF"), "old b");
    writeFile(at(folder, "HOLVIK.set"), "[INDEX]\r\nIDID=7\r\n");
    writeFile(at(folder, "Empty.txt"), "");
    const QString staging = prepareSwitch(folder);
    writeFile(at(staging, "A.DBF"), "new a");
    writeFile(at(staging, "C.DBF"), "new c");
    writeFile(at(staging, "HOLVIK.set"), "[INDEX]\r\nIDID=1\r\n");
}

} // namespace

// The switch for KilledAtAnyChangeLeavesTheOldFilesOrTheNew; it dies at the change it is told.
TEST(Child, Switch)
{
    const QString folder = qEnvironmentVariable("DBF_TEST_SWITCH_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by KilledAtAnyChangeLeavesTheOldFilesOrTheNew";
    KillAtChange kill(qEnvironmentVariableIntValue("DBF_TEST_KILL_AT"));
    switchFiles(folder, kOutgoing, "restaurarea de proba");
    keepAside(folder, folder + "/../kept");
    kill.report();
}

TEST(FolderSwitch, KilledAtAnyChangeLeavesTheOldFilesOrTheNew)
{
    TempDir refRoot;
    const QString ref = refRoot.file("Data");
    prepare(ref);
    // What a restore before kept.
    QDir().mkpath(refRoot.file("kept"));
    writeFile(refRoot.file("kept/Z.DBF"), "kept before");
    const auto before = files(ref);
    const auto keptBefore = files(refRoot.file("kept"));
    const ChildRun whole = runChild("Switch", {{"DBF_TEST_SWITCH_FOLDER", ref}, {"DBF_TEST_KILL_AT", "0"}});
    ASSERT_GT(whole.changes, 5) << whole.output.toStdString();
    const auto after = files(ref);
    EXPECT_EQ(after.value("A.DBF"), "new a");
    EXPECT_FALSE(after.contains("B.DBF"));
    EXPECT_TRUE(after.contains("Empty.txt"));
    // The old files that held something are kept, in place of what was kept before.
    const auto keptAfter = files(refRoot.file("kept"));
    EXPECT_EQ(QStringList(keptAfter.keys()), QStringList(kOutgoing));
    EXPECT_FALSE(QFileInfo::exists(switchAsideFolder(ref)));

    int old = 0, made = 0;
    for (int k = 1; k <= whole.changes; ++k) {
        SCOPED_TRACE(k);
        TempDir root;
        const QString dir = root.file("Data");
        prepare(dir);
        QDir().mkpath(root.file("kept"));
        writeFile(root.file("kept/Z.DBF"), "kept before");
        const ChildRun run = runChild("Switch", {{"DBF_TEST_SWITCH_FOLDER", dir}, {"DBF_TEST_KILL_AT", QString::number(k)}});
        ASSERT_TRUE(run.killed) << run.output.toStdString();
        // What the start does: the switch completed or dropped, the old files kept.
        const SwitchRecovery r = recoverSwitch(dir);
        EXPECT_NE(r.outcome, SwitchRecovery::Undone);
        keepAside(dir, root.file("kept"));
        const auto now = files(dir);
        const auto kept = files(root.file("kept"));
        if (now == before && kept == keptBefore)
            ++old;
        else if (now == after && kept == keptAfter)
            ++made;
        else
            ADD_FAILURE() << "a mix of the old and the new files: " << QStringList(now.keys()).join(", ").toStdString()
                          << " kept: " << QStringList(kept.keys()).join(", ").toStdString();
        if (r.outcome == SwitchRecovery::Completed) {
            EXPECT_EQ(r.what, "restaurarea de proba");
        }
        EXPECT_FALSE(QFileInfo::exists(switchStagingFolder(dir)));
        EXPECT_FALSE(QFileInfo::exists(switchAsideFolder(dir)));
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(made, 0);
}

TEST(FolderSwitch, AJournalNamingAFileOutsideItsFolderIsRefusedAndNothingMoved)
{
    TempDir dir;
    const QString data = at(dir.path(), "Data");
    QDir().mkpath(data);
    writeFile(at(dir.path(), "outside"), "sentinel");
    writeFile(at(data, "A.DBF"), "a");
    for (const QString& name : {QStringLiteral("../outside"), QStringLiteral(".."), QStringLiteral("a/b")}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray b = switchJournalOfEarlierBuild({name}, {});
        writeFile(at(data, kSwitchFileName), b);
        try {
            recoverSwitch(data);
            ADD_FAILURE() << "the forged journal was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Damaged);
        }
        EXPECT_EQ(readFile(at(dir.path(), "outside")), "sentinel");
        EXPECT_EQ(readFile(at(data, "A.DBF")), "a");
    }
}


TEST(FolderSwitch, AFileBearingAReservedNameIsRefusedBeforeTheCommitPoint)
{
    for (const char* name : {"dbf-switch.old", "DBF-SWITCH.OLD", "Dbf-Switch.New", "dbf-switch.jnl", "dbf-switch.out"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        prepare(dir.path());
        const auto before = files(dir.path());
        writeFile(at(switchStagingFolder(dir.path()), name), "hostile");
        bool committed = true;
        EXPECT_THROW(switchFiles(dir.path(), kOutgoing, "restaurarea", &committed), Error);
        EXPECT_FALSE(committed);
        EXPECT_FALSE(QFileInfo::exists(at(dir.path(), kSwitchFileName)));
        discardSwitch(dir.path());
        EXPECT_EQ(files(dir.path()), before);
        EXPECT_FALSE(QFileInfo::exists(switchAsideFolder(dir.path())));
        EXPECT_EQ(recoverSwitch(dir.path()).outcome, SwitchRecovery::None);
    }
}

// What an earlier build left when an incoming file was named like the aside folder: committed,
// the old files aside, most new ones in, the rest never movable. The recovery goes back.
TEST(FolderSwitch, ASwitchThatCannotBeCompletedIsUndoneAndTheOldFilesComeBack)
{
    TempDir dir;
    const QString data = dir.path(), aside = switchAsideFolder(data), staging = switchStagingFolder(data);
    prepare(data);
    const auto before = files(data);
    QDir().mkpath(aside);
    for (const QString& n : kOutgoing)
        ASSERT_TRUE(QFile::rename(at(data, n), at(aside, n)));
    ASSERT_TRUE(QFile::rename(at(staging, "A.DBF"), at(data, "A.DBF")));
    writeFile(at(staging, "dbf-switch.old"), "hostile");
    writeFile(at(data, kSwitchFileName),
              switchJournalOfEarlierBuild(kOutgoing, {"A.DBF", "C.DBF", "HOLVIK.set", "dbf-switch.old"}));

    const SwitchRecovery r = recoverSwitch(data);
    EXPECT_EQ(r.outcome, SwitchRecovery::Undone);
    EXPECT_TRUE(r.reason.contains("dbf-switch.old")) << r.reason.toStdString();
    EXPECT_EQ(files(data), before);
    EXPECT_FALSE(QFileInfo::exists(at(data, kSwitchFileName)));
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_EQ(recoverSwitch(data).outcome, SwitchRecovery::None);
}

// A register set aside is never deleted by a new switch: it goes where it is kept first.
TEST(FolderSwitch, ARegisterSetAsideIsNeverDeletedByTheNextSwitch)
{
    TempDir dir;
    const QString data = dir.file("Data"), aside = switchAsideFolder(data);
    QDir().mkpath(aside);
    writeFile(at(aside, "A.DBF"), "the register before");
    writeFile(at(data, "A.DBF"), "the register now");
    EXPECT_THROW(prepareSwitch(data), Error);
    discardSwitch(data);
    EXPECT_EQ(readFile(at(aside, "A.DBF")), "the register before");
    // Where the kept files go cannot be made: they stay aside.
    writeFile(dir.file("kept"), "a file, not a folder");
    EXPECT_THROW(keepAside(data, dir.file("kept")), Error);
    EXPECT_EQ(readFile(at(aside, "A.DBF")), "the register before");
    QFile::remove(dir.file("kept"));
    EXPECT_TRUE(keepAside(data, dir.file("kept")));
    EXPECT_EQ(readFile(dir.file("kept/A.DBF")), "the register before");
    EXPECT_FALSE(QFileInfo::exists(aside));
    const QString staging = prepareSwitch(data);
    EXPECT_TRUE(QFileInfo(staging).isDir());
}

#ifdef Q_OS_LINUX

// For ASwapRaceChangesNothingOutside: exchanges two names again and again while the parent
// asks ("g" on stdin), and puts them back in place when it stops ("s"), each step told on stdout.
TEST(Child, Swapper)
{
    const QByteArray a = qgetenv("DBF_TEST_SWAP_A"), b = qgetenv("DBF_TEST_SWAP_B");
    if (a.isEmpty() || b.isEmpty())
        GTEST_SKIP() << "run by ASwapRaceChangesNothingOutside";
    char c = 0;
    while (::read(0, &c, 1) == 1) {
        if (c != 'g')
            continue;
        std::fputs("swapping\n", stdout);
        std::fflush(stdout);
        bool swapped = false;
        for (unsigned n = 1;; ++n) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                swapped = !swapped;
            pollfd asked{0, POLLIN, 0};
            if (n % 16 == 0 && ::poll(&asked, 1, 0) > 0)
                break;
        }
        if (swapped) {
            ASSERT_EQ(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE), 0);
        }
        if (::read(0, &c, 1) != 1)
            return;
        std::fputs("still\n", stdout);
        std::fflush(stdout);
    }
}

// Someone with write access to the program folder swaps the register's keeping folder
// (DataBAK) or the aside folder for a link to a folder elsewhere, back and forth, while the
// register set aside moves: hundreds of tries change nothing outside, whichever way each try
// ends (moved, or refused as a link).
TEST(FolderSwitch, ASwapRaceChangesNothingOutside)
{
    constexpr int kTries = 300;
    for (const bool swapAside : {false, true}) {
        SCOPED_TRACE(swapAside ? "dbf-switch.old" : "DataBAK");
        TempDir root;
        const QString data = root.file("Data"), aside = switchAsideFolder(data), kept = root.file("DataBAK");
        const QString outside = root.file("elsewhere");
        QDir().mkpath(data);
        QDir().mkpath(kept);
        QDir().mkpath(outside);
        for (const char* n : {"A.DBF", "B.DBF", "X.DBF"})
            writeFile(at(outside, n), QByteArray("not ours ") + n);
        const QMap<QString, QByteArray> outsideBefore = files(outside);
        const QString swapped = swapAside ? aside : kept;
        const QString link = swapped + ".swap";
        ASSERT_TRUE(QFile::link(outside, link));

        QProcess swapper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBF_TEST_SWAP_A", swapped);
        env.insert("DBF_TEST_SWAP_B", link);
        swapper.setProcessEnvironment(env);
        swapper.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Child.Swapper"});
        ASSERT_TRUE(swapper.waitForStarted(30000));
        QByteArray said;
        const auto told = [&](const QByteArray& line) {
            while (!said.contains(line) && swapper.state() == QProcess::Running) {
                swapper.waitForReadyRead(30000);
                said += swapper.readAll();
            }
            said += swapper.readAll();
            const bool seen = said.contains(line);
            said.clear();
            return seen;
        };

        int changedOutside = 0, moved = 0, refused = 0;
        for (int t = 0; t < kTries; ++t) {
            // Each try from the same state: the register aside, an older one kept.
            filetree::removeTree(aside);
            filetree::removeTree(kept);
            QDir().mkpath(aside);
            QDir().mkpath(kept);
            writeFile(at(aside, "A.DBF"), "the register before");
            writeFile(at(aside, "B.DBF"), "the register before, b");
            writeFile(at(kept, "Z.DBF"), "kept earlier");
            swapper.write("g");
            ASSERT_TRUE(told("swapping\n")) << t;
            try {
                keepAside(data, kept);
                ++moved;
            } catch (const Error&) {
                ++refused;
            }
            swapper.write("s");
            ASSERT_TRUE(told("still\n")) << t;
            if (files(outside) != outsideBefore || !filetree::isLink(link)) {
                ++changedOutside;
                for (const char* n : {"A.DBF", "B.DBF", "X.DBF", "Z.DBF"})
                    QFile::remove(at(outside, n));
                for (auto it = outsideBefore.begin(); it != outsideBefore.end(); ++it)
                    writeFile(at(outside, it.key()), it.value());
            }
        }
        swapper.closeWriteChannel();
        ASSERT_TRUE(swapper.waitForFinished(30000));
        EXPECT_EQ(changedOutside, 0) << "moved " << moved << ", refused " << refused << " of " << kTries;
        EXPECT_EQ(moved + refused, kTries);
        std::printf("%s: %d of %d tries changed files outside (%d moved, %d refused)\n",
                    swapAside ? "dbf-switch.old" : "DataBAK", changedOutside, kTries, moved, refused);
    }
}

#endif
