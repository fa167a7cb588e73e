// The operations that replace or merge a register, killed at many points (a child process dies
// at its n-th file change): after each kill the start-up finds the whole old register or the
// whole new one, never a mix, and the program starts and works on it. And one process merging
// while another creates households: no identifier is used twice.
#include "bench/gen/previousedition.h"
#include "common/killed_child.h"
#include "maintenance/killed/registers.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "core/archiveservice.h"
#include "core/constants.h"
#include "core/datarepair.h"
#include "core/ini.h"
#include "platform/ui/messagewindow.h"
#include "core/registerreplace.h"
#include "maintenance/previousimport.h"
#include "maintenance/saveadd.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/folderswitch.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

using Files = FolderFiles;

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString dest = to + "/" + QDir(from).relativeFilePath(path);
        QDir().mkpath(QFileInfo(dest).path());
        QFile::copy(path, dest);
    }
}

// The operations, as the child runs them on the program run under root.
// said, where given, gets the texts of the merge's messages.
bool operation(const QString& op, const QString& root, const QString& input, QString* said = nullptr)
{
    StartupRoles roles;
    place(roles, root);
    TErori::ScriptScope script;
    for (int i = 0; i < 6; ++i)
        TErori::Instance().Answer(TErori::mrYes);
    ArchiveService archives(roles);
    if (op == "restore")
        return archives.RestoreArchive(input);
    if (op == "previous") {
        TPreviousImport imp(roles, roles);
        imp.AskChoice = [](PreviousImportChoice&) { return true; };
        return imp.ImportPreviousRegister();
    }
    if (op == "replace") {
        RegisterReplace r(roles, roles, roles, archives);
        r.BackupFolderText = "-";
        if (!r.OpenSheet(input))
            return false;
        return r.Run([&] {
            for (int v = 1; v <= 3; ++v) {
                exec("INSERT INTO " + quoted(roles.DataDir, "Volume") + " (IDVOL, LOCALIT, TIPRA, VOLUM) VALUES (?,?,?,?)",
                     {roles.NextId("IDVOL"), "NOU", 1, v});
                for (int p = 1; p <= 4; ++p) {
                    const qint64 id = roles.NextId("IDID");
                    exec("INSERT INTO " + quoted(roles.DataDir, "Identificare") + " (IDID, IDVOL, POZ) VALUES (?,?,?)",
                         {id, v, p});
                    exec("INSERT INTO " + quoted(roles.DataDir, "Cap1") + " (IDID, NUME) VALUES (?,?)", {id, "NOU"});
                }
            }
        });
    }
    TSaveAdd form(roles, roles);
    const bool done = prepareMerge(form, input) && form.MergeBackup();
    if (said)
        for (const auto& m : TErori::Instance().Shown())
            *said += m.text + "\n";
    return done;
}

class Killed : public ::testing::Test {
protected:
    TempDir base;
    QString templ, input;

    // The current program, with its register and its machine settings.
    void SetUp() override
    {
        templ = base.file("template");
        StartupRoles roles;
        place(roles, templ);
        QDir().mkpath(roles.WinDir);
        makeRegister(roles.DataDir, {{"SAT A", 1}, {"SAT A", 2}}, 3, 1);
        roles.AddLog("Pornire Holvikor");
        sql::Database::instance().reset();
    }
    void TearDown() override { sql::Database::instance().reset(); }

    // An archive of another register: households at new places and one at a place in use.
    QString otherArchive()
    {
        StartupRoles src;
        place(src, base.file("other"));
        makeRegister(src.DataDir, {{"SAT A", 2}, {"SAT B", 1}}, 4, 50);
        ArchiveService writer(src);
        const QString path = base.file("other.zqe");
        EXPECT_TRUE(writer.MakeArchive(path));
        sql::Database::instance().reset();
        return path;
    }

    // Runs op whole once, then killed at points spread over its file changes; after each kill
    // the start-up must find the register before or after, and work on it.
    void check(const QString& op, bool withSettings, int points)
    {
        StartupRoles roles;
        const QString before = base.file("ref-before");
        copyTree(templ, before);
        place(roles, before);
        const Files old = registerFiles(roles.DataDir, withSettings);

        const QString whole = base.file("ref-after");
        copyTree(templ, whole);
        const ChildRun ref = runChild("Operation", {{"KILLED_OP", op}, {"KILLED_ROOT", whole}, {"KILLED_INPUT", input},
                                                    {"KILLED_AT", "0"}});
        ASSERT_GT(ref.changes, 10) << ref.output.toStdString();
        ASSERT_TRUE(ref.output.contains("done 1")) << ref.output.toStdString();
        place(roles, whole);
        const Files made = registerFiles(roles.DataDir, withSettings);
        ASSERT_NE(old, made);

        int found[2] = {0, 0};
        const QList<int> at = killPoints(ref.changes, points);
        for (int k : at) {
            SCOPED_TRACE(k);
            const QString root = base.file(QStringLiteral("k%1").arg(k));
            copyTree(templ, root);
            const ChildRun run = runChild("Operation", {{"KILLED_OP", op}, {"KILLED_ROOT", root}, {"KILLED_INPUT", input},
                                                        {"KILLED_AT", QString::number(k)}});
            EXPECT_TRUE(run.killed) << run.output.toStdString();
            place(roles, root);
            sql::Database::instance().reset();
            const QString bak = roles.ProgDir + "/DataBAK";
            QStringList notes;
            EXPECT_NO_THROW(notes = datarepair::RepairDataFolder(roles.DataDir, bak, kNow));
            const Files now = registerFiles(roles.DataDir, withSettings);
            // A register set aside is never lost: the start puts it where a restore keeps it,
            // and says where.
            const Files kept = nonEmpty(registerFiles(bak, withSettings));
            if (now == made && (op == "restore" || op == "previous"))
                EXPECT_EQ(kept, nonEmpty(old)) << "the old register is not in DataBAK";
            else
                EXPECT_TRUE(kept.isEmpty() || kept == nonEmpty(old));
            EXPECT_FALSE(QFileInfo::exists(dbf::switchAsideFolder(roles.DataDir)));
            for (const QString& note : notes)
                EXPECT_TRUE(note.contains(QDir::toNativeSeparators(bak))) << note.toStdString();
            if (now == old)
                ++found[0];
            else if (now == made)
                ++found[1];
            else
                ADD_FAILURE() << op.toStdString() << " killed at change " << k << " of " << ref.changes
                              << " left a mix of the two registers";
            // The merge's counters are ahead before any start raises them.
            if (!withSettings)
                expectCountersAhead(roles);
            try {
                startOn(roles);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the program does not start: " << e.what();
            }
            sql::Database::instance().reset();
            QDir(root).removeRecursively();
        }
        std::printf("%s: %lld kills, %d found the old register, %d the new\n", qPrintable(op), qlonglong(at.size()),
                    found[0], found[1]);
        EXPECT_GT(found[0], 0);
        EXPECT_GT(found[1], 0);
    }
};

} // namespace

// One operation for the tests below; it dies at the file change it is told (0: never).
TEST(Child, Operation)
{
    const QString op = qEnvironmentVariable("KILLED_OP");
    if (op.isEmpty())
        GTEST_SKIP() << "run by the Killed tests";
    KillAtChange kill(qEnvironmentVariableIntValue("KILLED_AT"));
    const bool done = operation(op, qEnvironmentVariable("KILLED_ROOT"), qEnvironmentVariable("KILLED_INPUT"));
    std::printf("done %d\n", int(done));
    kill.report();
}

TEST_F(Killed, RestoreLeavesTheOldRegisterOrTheRestoredOne)
{
    input = otherArchive();
    check("restore", true, 8);
}

TEST_F(Killed, MergeLeavesTheOldRegisterOrTheMergedOne)
{
    input = otherArchive();
    // A kill after the counters were raised and before the commit leaves them ahead only.
    check("merge", false, 8);
}

TEST_F(Killed, RegisterReplaceLeavesTheOldRegisterOrTheNewOne)
{
    input = base.file("registru.csv");
    writeFile(input, "antet\n1;2\n");
    check("replace", true, 8);
}

TEST_F(Killed, PreviousEditionImportLeavesTheOldRegisterOrTheImportedOne)
{
    reggen::PreviousEditionOptions o;
    o.households = 6;
    o.programFolder = base.file("old");
    reggen::generatePreviousEdition(o);
    IniFile machine(templ + "/win/DUV.dII");
    machine.WriteString("42", "CALE", QString(o.programFolder).replace('/', '\\'));
    check("previous", true, 8);
}

// Creates households one after another until told to stop, as a clerk on another machine would.
TEST(Child, CreateHouseholds)
{
    const QString root = qEnvironmentVariable("KILLED_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "run by MergeWhileAnotherProcessCreatesHouseholds";
    StartupRoles roles;
    place(roles, root);
    int made = 0;
    std::printf("ready\n");
    std::fflush(stdout);
    while (!QFileInfo::exists(root + "/stop") && made < 2000) {
        try {
            dbf::Transaction t(roles.DataDir);
            const qint64 id = roles.NextId("IDID");
            exec("INSERT INTO " + quoted(roles.DataDir, "Identificare") + " (IDID, IDVOL, POZ) VALUES (?,?,?)",
                 {id, 1, 1000 + made});
            t.commit();
            ++made;
            // A clerk's pace: the merge's wait for the lock is bounded here (no wait window).
            QThread::msleep(10);
        } catch (const dbf::Error&) {
            // Locked a while by the merge: try again.
        }
    }
    std::printf("made %d\n", made);
}

TEST_F(Killed, MergeWhileAnotherProcessCreatesHouseholds)
{
    input = otherArchive();
    const QString root = base.file("shared");
    copyTree(templ, root);
    QProcess clerk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KILLED_ROOT", root);
    clerk.setProcessEnvironment(env);
    clerk.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Child.CreateHouseholds"});
    ASSERT_TRUE(clerk.waitForReadyRead(30000));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        sql::Database::instance().reset();
        QString said;
        EXPECT_TRUE(operation("merge", root, input, &said)) << said.toStdString();
    }
    writeFile(root + "/stop", "");
    ASSERT_TRUE(clerk.waitForFinished(60000));
    const QByteArray out = clerk.readAll();
    ASSERT_TRUE(out.contains("made ")) << out.toStdString();

    StartupRoles roles;
    place(roles, root);
    sql::Database::instance().reset();
    auto& db = sql::Database::instance();
    const qsizetype at = out.indexOf("made ") + 5;
    const qint64 made = out.mid(at, out.indexOf('\n', at) - at).trimmed().toLongLong();
    EXPECT_GT(made, 0) << "the other clerk created nothing";
    const qint64 rows = db.scalar("SELECT COUNT(*) FROM " + quoted(roles.DataDir, "Identificare")).toLongLong();
    const qint64 ids = db.scalar("SELECT COUNT(DISTINCT IDID) FROM " + quoted(roles.DataDir, "Identificare")).toLongLong();
    // The three volumes of the register after the merges (the backup's positions replace the
    // ones they meet) and every household the clerk created beside them.
    EXPECT_EQ(rows, 3 + 8 + made);
    EXPECT_EQ(ids, rows) << "an identifier was used twice";
    expectCountersAhead(roles);
}
