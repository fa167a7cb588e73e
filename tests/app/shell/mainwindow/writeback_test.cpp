// Working on a backup archive: the changes are written back into it and checked before the
// work folder goes; a write-back that fails keeps the work folder, and later starts keep it.
#include "fixture.h"

#include "platform/ui/messagewindow.h"
#include "app/shell/startupwindow.h"
#include "core/closing.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using form3test::MainWindow;
using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A main window working on an archive unpacked into prog/TmpReg/DIR1.
struct OnArchive : MainWindow {
    QString work = prog.path() + QStringLiteral("/TmpReg/DIR1");
    QString archive = backups.file(QStringLiteral("copie.zqe"));
    QByteArray original;

    OnArchive()
    {
        useFolder(work);
        writeFile(roles.DataDir + QStringLiteral("/Semn.txt"), "inainte");
        EXPECT_TRUE(backup.MakeArchive(archive));
        original = readFile(archive);
        roles.BackupFile = archive;
        writeFile(roles.DataDir + QStringLiteral("/Semn.txt"), "dupa");
        TErori::Instance().Answer(TErori::mrOk);
        form.MButAdmClick();
    }
    // Closes with "Da" to keeping the changes.
    void closeKeeping()
    {
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);  // an error message, if any
        run([&] { form.OutBut->click(); });
    }
    // The files of an archive, unpacked.
    QByteArray markIn(const QString& path)
    {
        TempDir out;
        EXPECT_FALSE(backup.UnpackArchive(path, out.path()));
        return readFile(out.file(QStringLiteral("Semn.txt")));
    }
};

} // namespace

TEST(Form3WriteBack, KeptChangesGoIntoTheArchiveAndTheWorkFolderGoes)
{
    TErori::ScriptScope script;
    OnArchive m;
    m.closeKeeping();
    EXPECT_EQ(TErori::Instance().Shown().last().title, QStringLiteral("Salvare modificari"));
    EXPECT_EQ(m.markIn(m.archive), QByteArray("dupa"));
    EXPECT_FALSE(QFileInfo::exists(m.work));
}

TEST(Form3WriteBack, ChangesNotKeptLeaveTheArchive)
{
    TErori::ScriptScope script;
    OnArchive m;
    TErori::Instance().Answer(TErori::mrNo);
    m.run([&] { m.form.OutBut->click(); });
    EXPECT_EQ(readFile(m.archive), m.original);
    EXPECT_FALSE(mainexit::IsKept(m.work));
    // Its working copy goes with the changes declined.
    EXPECT_FALSE(QFileInfo::exists(m.work));
}

TEST(Form3WriteBack, FailedWriteBackKeepsTheArchiveAndTheWorkFolderAndSaysWhere)
{
    TErori::ScriptScope script;
    OnArchive m;
    TForm1Routines::MoveFileWrite = [](QIODevice& d, const char* p, qint64 n) -> qint64 {
        return d.write(p, n / 2);  // the disk fills up half-way
    };
    m.closeKeeping();
    TForm1Routines::MoveFileWrite = nullptr;

    EXPECT_EQ(readFile(m.archive), m.original);
    EXPECT_EQ(readFile(m.roles.DataDir + QStringLiteral("/Semn.txt")), QByteArray("dupa"));
    EXPECT_TRUE(mainexit::IsKept(m.work));
    const auto& last = TErori::Instance().Shown().last();
    EXPECT_EQ(last.title, QStringLiteral("Salvare automata"));
    EXPECT_TRUE(last.text.startsWith(QStringLiteral("\rEroare la salvare!")));
    EXPECT_TRUE(last.text.contains(QDir::toNativeSeparators(m.roles.DataDir))) << last.text.toStdString();
}

TEST(Form3WriteBack, ArchiveIsComparedWithTheDataFolder)
{
    TErori::ScriptScope script;
    MainWindow m;
    writeFile(m.roles.DataDir + QStringLiteral("/Semn.txt"), "date");
    const QString archive = m.backups.file(QStringLiteral("a.zqe"));
    ASSERT_TRUE(m.backup.MakeArchive(archive));

    const struct {
        const char* name;
        std::function<void(const QString& data)> change;
        bool same;
    } cases[] = {
        {"unchanged", [](const QString&) {}, true},
        // A table's index flag is cleared in the archive; an index file is left out.
        {"index flag and index file", [](const QString& data) {
             const QStringList tables = QDir(data).entryList({QStringLiteral("cap1.dbf")}, QDir::Files);
             ASSERT_EQ(tables.size(), 1);
             QFile f(data + QLatin1Char('/') + tables[0]);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
             f.seek(28);
             f.putChar('\1');
             writeFile(data + QStringLiteral("/Cap1.mdx"), "index");
         }, true},
        {"a file changed", [](const QString& data) { writeFile(data + QStringLiteral("/Semn.txt"), "alta"); }, false},
        {"a file more", [](const QString& data) { writeFile(data + QStringLiteral("/Nou.txt"), "nou"); }, false},
        {"a file less", [](const QString& data) { QFile::remove(data + QStringLiteral("/Semn.txt")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir data;
        TempDir unpacked;
        ASSERT_FALSE(m.backup.UnpackArchive(archive, data.path()));
        c.change(data.path());
        QString why;
        EXPECT_EQ(mainexit::ArchiveMatchesFolder(m.backup, m.roles, archive, data.path(), &why), c.same)
            << why.toStdString();
    }
    writeFile(m.backups.file(QStringLiteral("rupt.zqe")), readFile(archive).left(40));
    EXPECT_FALSE(mainexit::ArchiveMatchesFolder(m.backup, m.roles, m.backups.file(QStringLiteral("rupt.zqe")),
                                                m.roles.DataDir));
}

// The next starts, on an archive and on live data, neither reuse nor delete a kept folder.
TEST(Form3WriteBack, LaterStartsKeepAWorkFolderThatWasNotWrittenBack)
{
    TErori::ScriptScope script;
    TempDir prog, machine, elsewhere;
    testsupport::FileTypeRoot desktop;
    const QString kept = prog.path() + QStringLiteral("/TmpReg/DIR1");
    QDir().mkpath(kept + QStringLiteral("/Data"));
    writeFile(kept + QStringLiteral("/Data/Semn.txt"), "nesalvat");
    mainexit::MarkKept(kept, elsewhere.file(QStringLiteral("copie.zqe")));

    // An archive to start on.
    MainWindow source;
    const QString archive = elsewhere.file(QStringLiteral("copie.zqe"));
    ASSERT_TRUE(source.backup.MakeArchive(archive));

    const QString savedCwd = QDir::currentPath();
    for (const QStringList& args : {QStringList{archive}, QStringList{}}) {
        TForm3 form3;
        Form3 = &form3;
        TForm1 form1;
        form1.ProgramFolder = prog.path();
        form1.MachineFolder = machine.path();
        form1.FileTypeRoot = desktop.path();
        form1.ExePath = prog.file(QStringLiteral("holvik"));
        form1.Arguments = args;
        form1.Clock = [] { return QDateTime(QDate(2016, 3, 5), QTime(9, 0)); };
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
            if (form3.isVisible())
                form3.done(0);
        });
        closer.start(5);
        form1.Timer1Timer();
        EXPECT_EQ(form1.ExitCode, 0);
        if (!args.isEmpty()) {
            EXPECT_EQ(form1.ProgDir, prog.path() + QStringLiteral("/TmpReg/DIR2"));
        }
        EXPECT_EQ(readFile(kept + QStringLiteral("/Data/Semn.txt")), QByteArray("nesalvat"));
        EXPECT_TRUE(mainexit::IsKept(kept));
        Form3 = nullptr;
        QDir::setCurrent(savedCwd);
        // What the program's exit closes: the next start is another process, which finds
        // nothing of this one open (Windows deletes no open file's folder).
        sql::Database::instance().reset();
        dbf::closeFolder(form1.DataDir);
    }
    // The run on live data deleted the other work folder.
    EXPECT_FALSE(QFileInfo::exists(prog.path() + QStringLiteral("/TmpReg/DIR2")));
}

// The engine keeps look-up indexes beside the tables ("<table>.index"), which archives leave
// out: the check of a new archive against its folder passes over them as the archive does.
TEST(Form3WriteBack, TheEnginesIndexFilesDoNotFailTheArchiveCheck)
{
    TErori::ScriptScope script;
    MainWindow m;
    writeFile(m.roles.DataDir + QStringLiteral("/Cap1.dbf.index"), "index");
    QString why;
    EXPECT_TRUE(mainexit::SaveArchive(m.backup, m.roles, m.backups.file(QStringLiteral("copie.zqe")), true, &why))
        << why.toStdString();
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
}
