// What no archive, previous edition or cut-short run may do: stop the program from starting or
// lose a register. Names the folder switch works under are refused before anything is replaced;
// a switch the start cannot complete is undone; one it completes keeps the old register in
// DataBAK and says so; a rollback that failed is told at the next start.
#include "bench/gen/previousedition.h"
#include "maintenance/killed/registers.h"
#include "common/switch_journal.h"
#include "core/archiveservice.h"
#include "core/ini.h"
#include "platform/ui/messagewindow.h"
#include "maintenance/previousimport.h"
#include "platform/dbf/folderswitch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QByteArray le32(quint32 v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// One archive entry: its name, its size and the file as one zlib stream.
QByteArray entry(const QByteArray& name, const QByteArray& data)
{
    return le32(quint32(name.size())) + name + le32(quint32(data.size())) + qCompress(data, 9).mid(4);
}

QString joined(const QList<TErori::ShownMessage>& shown)
{
    QStringList texts;
    for (const auto& m : shown)
        texts << m.title + " / " + m.text;
    return texts.join("|");
}

class StartRepair : public ::testing::Test {
protected:
    TempDir root;
    StartupRoles roles;
    FolderFiles old, other;   // the register of the program, another one
    QString otherData;

    void SetUp() override
    {
        place(roles, root.path());
        QDir().mkpath(roles.WinDir);
        makeRegister(roles.DataDir, {{"SAT A", 1}}, 3, 1);
        old = registerFiles(roles.DataDir, true);
        otherData = root.file("other/Data");
        makeRegister(otherData, {{"SAT B", 1}}, 4, 20);
        other = registerFiles(otherData, true);
    }
    void TearDown() override { sql::Database::instance().reset(); }

    // The state a switch cut short left: committed, the old register aside, the new files in but
    // those named in `staged`, which wait in the staging folder.
    void cutShortSwitch(const QStringList& incoming, const QStringList& staged)
    {
        const QString aside = dbf::switchAsideFolder(roles.DataDir), staging = dbf::switchStagingFolder(roles.DataDir);
        QDir().mkpath(aside);
        QDir().mkpath(staging);
        for (const QString& n : old.keys())
            ASSERT_TRUE(QFile::rename(roles.DataDir + "/" + n, aside + "/" + n));
        for (const QString& n : incoming) {
            const QByteArray bytes = other.value(n, "hostile");
            writeFile((staged.contains(n) ? staging : roles.DataDir) + "/" + n, bytes);
        }
        writeFile(roles.DataDir + "/" + dbf::kSwitchFileName, switchJournalOfEarlierBuild(old.keys(), incoming));
    }
};

} // namespace

TEST_F(StartRepair, AnArchiveCarryingANameOfTheFolderSwitchIsRefusedBeforeAnythingIsReplaced)
{
    QByteArray entries;
    for (const auto& [n, bytes] : other.asKeyValueRange())
        if (!bytes.isEmpty())
            entries += entry(n.toUtf8(), bytes);
    const qsizetype count = std::count_if(other.begin(), other.end(), [](const QByteArray& b) { return !b.isEmpty(); });
    // On Windows any letter case names the same file.
    for (const char* name : {"dbf-switch.old", "DBF-SWITCH.OLD", "Dbf-Switch.New", "dbf-switch.jnl", "dbf-switch.out"}) {
        SCOPED_TRACE(name);
        const QString archive = root.file("ostila.zqe");
        writeFile(archive, le32(quint32(count + 1)) + entries + entry(name, "39 de fisiere"));
        TErori::ScriptScope script;
        ArchiveService archives(roles);
        EXPECT_FALSE(archives.RestoreArchive(archive));
        const QString shown = joined(TErori::Instance().Shown());
        EXPECT_TRUE(shown.startsWith("Restaurare date / Restaurare esuata!")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString("fisierul de lucru ") + name)) << shown.toStdString();
        EXPECT_EQ(registerFiles(roles.DataDir, true), old);
        EXPECT_FALSE(QFileInfo::exists(dbf::switchAsideFolder(roles.DataDir)));
        EXPECT_FALSE(QFileInfo::exists(roles.ProgDir + "/DataBAK"));
        startOn(roles);
        sql::Database::instance().reset();
        old = registerFiles(roles.DataDir, true);   // the start's log line
    }
}

TEST_F(StartRepair, APreviousEditionHoldingANameOfTheFolderSwitchIsRefusedBeforeAnythingIsReplaced)
{
    reggen::PreviousEditionOptions o;
    o.households = 3;
    o.programFolder = root.file("old");
    reggen::generatePreviousEdition(o);
    IniFile machine(roles.WinDir + "/DUV.dII");
    machine.WriteString("42", "CALE", QString(o.programFolder).replace('/', '\\'));
    writeFile(o.programFolder + "/Data/DBF-SWITCH.OLD", "hostile");
    sql::Database::instance().reset();

    TErori::ScriptScope script;
    TPreviousImport imp(roles, roles);
    imp.AskChoice = [](PreviousImportChoice&) { return true; };
    EXPECT_FALSE(imp.ImportPreviousRegister());
    const QString shown = joined(TErori::Instance().Shown());
    EXPECT_TRUE(shown.contains("DBF-SWITCH.OLD, al carui nume este rezervat programului")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Datele curente au ramas neschimbate.")) << shown.toStdString();
    sql::Database::instance().reset();
    EXPECT_EQ(registerFiles(roles.DataDir, true), old);
    EXPECT_FALSE(QFileInfo::exists(dbf::switchStagingFolder(roles.DataDir)));
    startOn(roles);
}

// What an earlier build left after an archive holding "dbf-switch.old": committed, the old
// register aside, the new one in but for that file, which no start could move in.
TEST_F(StartRepair, ASwitchTheStartCannotCompleteIsUndoneAndSaidAndTheProgramStarts)
{
    QDir().mkpath(roles.ProgDir + "/DataBAK");
    writeFile(roles.ProgDir + "/DataBAK/Vechi.dbf", "kept by the restore before");
    QStringList incoming = other.keys();
    incoming << "dbf-switch.old";
    cutShortSwitch(incoming, {"dbf-switch.old"});

    const QStringList notes = datarepair::RepairDataFolder(roles.DataDir, roles.ProgDir + "/DataBAK", kNow);
    ASSERT_EQ(notes.size(), 1) << notes.join("|").toStdString();
    EXPECT_TRUE(notes[0].contains("nu a putut fi incheiata")) << notes[0].toStdString();
    EXPECT_TRUE(notes[0].contains("dbf-switch.old")) << notes[0].toStdString();
    EXPECT_TRUE(notes[0].contains("Operatia a fost anulata")) << notes[0].toStdString();
    EXPECT_EQ(registerFiles(roles.DataDir, true), old);
    EXPECT_FALSE(QFileInfo::exists(dbf::switchAsideFolder(roles.DataDir)));
    EXPECT_FALSE(QFileInfo::exists(dbf::switchStagingFolder(roles.DataDir)));
    EXPECT_EQ(readFile(roles.ProgDir + "/DataBAK/Vechi.dbf"), "kept by the restore before");
    // The next start has nothing more to say.
    startOn(roles);
}

// A journal the start cannot go by: cut short, garbage, or one naming a new file that is
// nowhere (completing it would leave the register without that file).
TEST_F(StartRepair, ASwitchJournalTheStartCannotGoByIsUndoneAsFarAsItCanAndTheProgramStarts)
{
    const QString bak = roles.ProgDir + "/DataBAK", keptIn = bak + kNow.toString("_ddMMyyyy_HHmmss");
    const QByteArray whole = switchJournalOfEarlierBuild(old.keys(), other.keys());
    QByteArray garbage(700, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char(i * 37 + 11);
    const struct {
        const char* name;
        QByteArray journal;
        const char* said;
        bool keptAside;   // the files that had come in are kept beside DataBAK
    } cases[] = {
        {"truncated", whole.left(whole.size() / 2), "jurnalul ei (dbf-switch.jnl) este deteriorat", true},
        {"garbage", garbage, "jurnalul ei (dbf-switch.jnl) este deteriorat", true},
        {"names nowhere", switchJournalOfEarlierBuild(old.keys(), {"NuExista.dbf"}), "Fisierul nou NuExista.dbf lipseste",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(keptIn).removeRecursively();
        QDir().mkpath(bak);
        writeFile(bak + "/Vechi.dbf", "kept by the restore before");
        if (c.keptAside)
            cutShortSwitch(other.keys(), {"Cap1.dbf", "Volume.dbf"});
        else
            cutShortSwitch({}, {});
        writeFile(roles.DataDir + "/" + dbf::kSwitchFileName, c.journal);

        const QStringList notes = datarepair::RepairDataFolder(roles.DataDir, bak, kNow);
        ASSERT_EQ(notes.size(), 1) << notes.join("|").toStdString();
        EXPECT_TRUE(notes[0].contains(c.said)) << notes[0].toStdString();
        EXPECT_EQ(registerFiles(roles.DataDir, true), old);
        if (c.keptAside) {
            EXPECT_TRUE(notes[0].contains("au fost puse la loc in " + QDir::toNativeSeparators(roles.DataDir)))
                << notes[0].toStdString();
            EXPECT_TRUE(notes[0].contains("pastrate in " + QDir::toNativeSeparators(keptIn))) << notes[0].toStdString();
            EXPECT_EQ(registerFiles(keptIn, true), other);
            EXPECT_EQ(readFile(keptIn + "/" + dbf::kSwitchFileName), c.journal);
        } else {
            EXPECT_TRUE(notes[0].contains("Operatia a fost anulata")) << notes[0].toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(roles.DataDir + "/" + dbf::kSwitchFileName));
        EXPECT_FALSE(QFileInfo::exists(dbf::switchAsideFolder(roles.DataDir)));
        EXPECT_FALSE(QFileInfo::exists(dbf::switchStagingFolder(roles.DataDir)));
        EXPECT_EQ(readFile(bak + "/Vechi.dbf"), "kept by the restore before");
        // The next start has nothing more to say.
        startOn(roles);
        sql::Database::instance().reset();
        old = registerFiles(roles.DataDir, true);   // the starts' log lines
    }
}

// What the start cannot move is named and stays where it was; the journal stays too, and a
// later start, once the way is clear, finishes.
TEST_F(StartRepair, WhatAStartCannotMoveWithoutTheJournalIsNamedAndALaterStartFinishes)
{
    const QString bak = roles.ProgDir + "/DataBAK", keptIn = bak + kNow.toString("_ddMMyyyy_HHmmss");
    const QString journal = roles.DataDir + "/" + dbf::kSwitchFileName, blocked = old.firstKey();
    ASSERT_TRUE(other.contains(blocked));
    cutShortSwitch(other.keys(), {});
    writeFile(journal, "garbage");
    QDir().mkpath(keptIn);
    writeFile(keptIn + "/" + blocked, "in the way");

    QStringList notes = datarepair::RepairDataFolder(roles.DataDir, bak, kNow);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("Nu au putut fi mutate")) << notes[0].toStdString();
    EXPECT_TRUE(notes[0].contains(QDir::toNativeSeparators(roles.DataDir + "/" + blocked) + ": exista deja in"))
        << notes[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(journal));
    EXPECT_EQ(readFile(dbf::switchAsideFolder(roles.DataDir) + "/" + blocked), old.value(blocked));
    EXPECT_EQ(readFile(keptIn + "/" + blocked), "in the way");

    QFile::remove(keptIn + "/" + blocked);
    notes = datarepair::RepairDataFolder(roles.DataDir, bak, kNow);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_FALSE(notes[0].contains("Nu au putut fi mutate")) << notes[0].toStdString();
    EXPECT_EQ(registerFiles(roles.DataDir, true), old);
    EXPECT_EQ(registerFiles(keptIn, true), other);
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_FALSE(QFileInfo::exists(dbf::switchAsideFolder(roles.DataDir)));
    startOn(roles);
}

TEST_F(StartRepair, ASwitchTheStartCompletesKeepsTheOldRegisterInDataBAKAndSaysWhere)
{
    QDir().mkpath(roles.ProgDir + "/DataBAK");
    writeFile(roles.ProgDir + "/DataBAK/Vechi.dbf", "kept by the restore before");
    cutShortSwitch(other.keys(), {"Cap1.dbf", "Volume.dbf"});

    const QStringList notes = startOn(roles, true);
    ASSERT_EQ(notes.size(), 1) << notes.join("|").toStdString();
    EXPECT_TRUE(notes[0].contains("Operatia s-a incheiat acum, la pornire")) << notes[0].toStdString();
    EXPECT_TRUE(notes[0].contains("Registrul anterior se afla in " + QDir::toNativeSeparators(roles.ProgDir + "/DataBAK")))
        << notes[0].toStdString();
    sql::Database::instance().reset();
    EXPECT_EQ(nonEmpty(registerFiles(roles.ProgDir + "/DataBAK", true)), nonEmpty(old));
    FolderFiles now = registerFiles(roles.DataDir, true);
    EXPECT_EQ(now.value("Volume.dbf"), other.value("Volume.dbf"));
    EXPECT_EQ(now.value("Identificare.dbf"), other.value("Identificare.dbf"));
    EXPECT_FALSE(QFileInfo::exists(dbf::switchAsideFolder(roles.DataDir)));
    startOn(roles);
}

// A restore whose old register cannot all go to DataBAK (a folder stands where one of its files
// goes) says so and leaves the rest aside; no later switch deletes it, and a start that can
// finishes the move and says where.
TEST_F(StartRepair, AnOldRegisterThatCannotGoToDataBAKStaysAsideUntilAStartCanMoveIt)
{
    const QString bak = roles.ProgDir + "/DataBAK", aside = dbf::switchAsideFolder(roles.DataDir);
    const QString blocked = bak + "/" + old.lastKey();
    QDir().mkpath(blocked);
    {
        StartupRoles src;
        place(src, root.file("other"));
        src.DataDir = otherData;
        ArchiveService writer(src);
        ASSERT_TRUE(writer.MakeArchive(root.file("alta.zqe")));
        sql::Database::instance().reset();
    }
    // What is kept of the old register, wherever it waits.
    const auto kept = [&] {
        FolderFiles all = registerFiles(bak, true);
        all.insert(registerFiles(aside, true));
        return nonEmpty(all);
    };
    {
        TErori::ScriptScope script;
        ArchiveService archives(roles);
        EXPECT_TRUE(archives.RestoreArchive(root.file("alta.zqe")));
        const QString shown = joined(TErori::Instance().Shown());
        EXPECT_TRUE(shown.contains("Restaurare incheiata cu succes !")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("Registrul anterior a ramas in " + QDir::toNativeSeparators(aside))) << shown.toStdString();
    }
    sql::Database::instance().reset();
    EXPECT_EQ(kept(), nonEmpty(old));
    {
        // Another restore would need the place: it is refused, the old register stays.
        TErori::ScriptScope script;
        ArchiveService archives(roles);
        EXPECT_FALSE(archives.RestoreArchive(root.file("alta.zqe")));
        const QString shown = joined(TErori::Instance().Shown());
        EXPECT_TRUE(shown.contains("Registrul anterior a ramas in")) << shown.toStdString();
        EXPECT_EQ(kept(), nonEmpty(old));
    }
    QStringList notes = startOn(roles, true);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("a ramas in")) << notes[0].toStdString();
    sql::Database::instance().reset();
    ASSERT_TRUE(QDir().rmdir(blocked));
    notes = startOn(roles, true);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("Registrul anterior se afla in " + QDir::toNativeSeparators(bak))) << notes[0].toStdString();
    EXPECT_EQ(nonEmpty(registerFiles(bak, true)), nonEmpty(old));
    EXPECT_FALSE(QFileInfo::exists(aside));
}

TEST_F(StartRepair, ARollbackThatFailedIsShownAtTheNextStart)
{
    const QString cap1 = dbf::resolveTableFile(roles.DataDir + "/Cap1.dbf"), moved = cap1 + ".moved";
    {
        dbf::Transaction t(roles.DataDir);
        exec("UPDATE " + quoted(roles.DataDir, "Cap1") + " SET NUME=?", {"SCHIMBAT"});
        sql::Database::instance().reset();
        // The table cannot be opened for the rollback: a folder stands in its place. The
        // transaction ends in its destructor, which has no one to tell.
        ASSERT_TRUE(QFile::rename(cap1, moved));
        ASSERT_TRUE(QDir().mkpath(cap1));
    }
    ASSERT_TRUE(QDir().rmdir(cap1));
    ASSERT_TRUE(QFile::rename(moved, cap1));

    const QStringList notes = datarepair::RepairDataFolder(roles.DataDir, roles.ProgDir + "/DataBAK", kNow);
    ASSERT_EQ(notes.size(), 1) << notes.join("|").toStdString();
    EXPECT_TRUE(notes[0].startsWith("La o rulare anterioara, anularea unor modificari nu a putut fi scrisa:")) << notes[0].toStdString();
    EXPECT_TRUE(notes[0].contains(QFileInfo(cap1).fileName())) << notes[0].toStdString();
    sql::Database::instance().reset();
    EXPECT_EQ(registerFiles(roles.DataDir, true), old);
    startOn(roles);
}
