// The folder switch: killed at every file change it makes, the folder is found with the whole
// old set of files or the whole new one after recovery; a forged switch journal is refused.
#include "common/killed_child.h"
#include "common/test_support.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/folderswitch.h"
#include "platform/dbf/transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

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
    switchFiles(folder, kOutgoing);
    kill.report();
}

TEST(FolderSwitch, KilledAtAnyChangeLeavesTheOldFilesOrTheNew)
{
    TempDir ref;
    prepare(ref.path());
    const auto before = files(ref.path());
    const ChildRun whole = runChild("Switch", {{"DBF_TEST_SWITCH_FOLDER", ref.path()}, {"DBF_TEST_KILL_AT", "0"}});
    ASSERT_GT(whole.changes, 5) << whole.output.toStdString();
    const auto after = files(ref.path());
    EXPECT_EQ(after.value("A.DBF"), "new a");
    EXPECT_FALSE(after.contains("B.DBF"));
    EXPECT_TRUE(after.contains("Empty.txt"));

    int old = 0, made = 0;
    for (int k = 1; k <= whole.changes; ++k) {
        SCOPED_TRACE(k);
        TempDir dir;
        prepare(dir.path());
        const ChildRun run = runChild("Switch", {{"DBF_TEST_SWITCH_FOLDER", dir.path()}, {"DBF_TEST_KILL_AT", QString::number(k)}});
        ASSERT_TRUE(run.killed) << run.output.toStdString();
        recoverSwitch(dir.path());
        const auto now = files(dir.path());
        if (now == before)
            ++old;
        else if (now == after)
            ++made;
        else
            ADD_FAILURE() << "a mix of the old and the new files: " << QStringList(now.keys()).join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(switchStagingFolder(dir.path())));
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
    for (const QString& name : {QStringLiteral("../outside"), QStringLiteral(".."), QStringLiteral("dbf-writers.lck")}) {
        SCOPED_TRACE(name.toStdString());
        // The journal's layout: magic, the outgoing names, the incoming ones, a checksum.
        QByteArray b("DBFSWCH1");
        const auto put = [&b](quint32 v) {
            for (int i = 0; i < 4; ++i)
                b.append(char((v >> (8 * i)) & 0xFF));
        };
        put(1);
        put(quint32(name.toUtf8().size()));
        b.append(name.toUtf8());
        put(0);
        quint32 h = 2166136261u;
        for (char c : b) {
            h ^= static_cast<unsigned char>(c);
            h *= 16777619u;
        }
        put(h);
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
