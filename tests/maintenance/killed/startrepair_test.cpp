// What no archive, previous edition or cut-short run may do: stop the program from starting or
// lose a register. Names the folder switch works under are refused before anything is replaced;
// a switch the start cannot complete is undone; one it completes keeps the old register in
// DataBAK and says so; a rollback that failed is told at the next start.
#include "bench/gen/previousedition.h"
#include "maintenance/killed/registers.h"
#include "common/forged_journal.h"
#include "common/peak_memory.h"
#include "common/switch_journal.h"
#include "core/archiveservice.h"
#include "core/ini.h"
#include "platform/ui/messagewindow.h"
#include "maintenance/previousimport.h"
#include "platform/dbf/filetree.h"
#include "platform/dbf/folderswitch.h"

#include <QDir>
#include <QDirIterator>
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

#ifndef _WIN32
// A rollback journal planted sparse (2 GB, nothing in it checks out): not read whole, nothing
// of the tables changed by it, and the start says so and goes on.
TEST_F(StartRepair, ADamagedJournalIsToldAndTheProgramStarts)
{
    const QString journal = roles.DataDir + "/" + dbf::kJournalFileName;
    {
        QFile j(journal);
        ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(j.write(journalHeader()), 16);
        ASSERT_TRUE(j.resize(qint64(2) << 30));
    }
    const QStringList notes = datarepair::RepairDataFolder(roles.DataDir, roles.ProgDir + "/DataBAK", kNow);
    ASSERT_EQ(notes.size(), 1) << notes.join("|").toStdString();
    EXPECT_TRUE(notes[0].startsWith("La pornire s-a gasit jurnalul unei salvari intrerupte:")) << notes[0].toStdString();
    EXPECT_TRUE(notes[0].contains("deteriorat") && notes[0].contains("fara sa schimbe ceva in tabele"))
        << notes[0].toStdString();
    EXPECT_EQ(QFileInfo(journal).size(), 16);
    sql::Database::instance().reset();
    EXPECT_EQ(registerFiles(roles.DataDir, true), old);
    startOn(roles);
}

// Bytes past a table's records (a sparse quarter of a gigabyte of zeros, 2 MB of debris) are cut
// at the start with a note, the debris kept aside first; the tables are then as before, and
// the memory stays far below what the padding holds.
TEST_F(StartRepair, BytesPastATablesRecordsAreCutWithANoteInBoundedMemory)
{
    const QString cap1 = dbf::resolveTableFile(roles.DataDir + "/Cap1.dbf");
    const QString volume = dbf::resolveTableFile(roles.DataDir + "/Volume.dbf");
    const QByteArray debris(2 << 20, '\x55');
    {
        QFile f(cap1);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() + (qint64(256) << 20)));
        QFile v(volume);
        ASSERT_TRUE(v.open(QIODevice::Append));
        ASSERT_EQ(v.write(debris), debris.size());
    }
    const QString keptIn = roles.ProgDir + "/DataBAK" + kNow.toString("_ddMMyyyy_HHmmss");
    const QString aside = keptIn + "/" + QFileInfo(volume).fileName() + ".dupa_inregistrari";
    const QStringList notes = datarepair::RepairDataFolder(roles.DataDir, roles.ProgDir + "/DataBAK", kNow);
    EXPECT_EQ(notes,
              QStringList({"Tabela " + QDir::toNativeSeparators(cap1) + " avea dupa ultima ei inregistrare 256 MB care nu sunt "
                           "inregistrari.\rErau numai zerouri si au fost taiati din tabela.\rInregistrarile tabelei au ramas cum "
                           "erau.",
                           "Tabela " + QDir::toNativeSeparators(volume) + " avea dupa ultima ei inregistrare 2 MB care nu sunt "
                           "inregistrari.\rAu fost taiati din tabela si pusi deoparte, asa cum erau, in\r" +
                               QDir::toNativeSeparators(aside) + "\rInregistrarile tabelei au ramas cum erau."}));
    EXPECT_EQ(readFile(aside), QByteArray(1, '\x1A') + debris);
    EXPECT_LT(peakMemoryMiB(), 128);
    sql::Database::instance().reset();
    EXPECT_EQ(registerFiles(roles.DataDir, true), old);
    startOn(roles);
}

namespace {

// Every file under a folder, by relative path, without following links.
QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.insert(QDir(folder).relativeFilePath(it.filePath()), readFile(it.filePath()));
    }
    return files;
}

} // namespace

// A link under a name the engine works under points at a folder that is not the program's:
// the start neither empties it, nor moves its files in or out, but moves the link itself aside.
TEST_F(StartRepair, ALinkUnderAReservedNameIsMovedAsideAndWhatItPointsToStaysAsItWas)
{
    const QString victim = root.file("victim"), bak = roles.ProgDir + "/DataBAK";
    const QString keptIn = bak + kNow.toString("_ddMMyyyy_HHmmss");
    writeFile(victim + "/scrisoare1.txt", "1");
    writeFile(victim + "/scrisoare2.txt", "2");
    writeFile(victim + "/CAP1.DBF", other.value("Cap1.dbf", "cap1"));
    writeFile(victim + "/sub/scrisoare3.txt", "3");
    const auto before = tree(victim);
    const char* const names[] = {"dbf-switch.new", "dbf-switch.old", "dbf-switch.jnl", "dbf-switch.tmp", "dbf-switch.out",
                                 "dbf-writers.lck", "dbf-rollback.jnl", "dbf-changes.log", "dbf-rollback.note",
                                 "dbf-rollback.7.0.bak", ".Cap1.dbf.7.0.tmp"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString link = roles.DataDir + "/" + name;
        QFile::remove(link);   // the engine's own file of that name, where one stood
        ASSERT_TRUE(QFile::link(victim, link));
        const QStringList notes = datarepair::RepairDataFolder(roles.DataDir, bak, kNow);
        ASSERT_EQ(notes.size(), 1) << notes.join("|").toStdString();
        EXPECT_TRUE(notes[0].contains(QDir::toNativeSeparators(link) + " -> " + QDir::toNativeSeparators(victim)))
            << notes[0].toStdString();
        EXPECT_TRUE(notes[0].contains("au fost mutate, asa cum sunt, in " + QDir::toNativeSeparators(keptIn)))
            << notes[0].toStdString();
        EXPECT_FALSE(filetree::isLink(link));   // the lock file is made again, as a file
        EXPECT_EQ(filetree::linkTarget(keptIn + "/" + name), victim);
        EXPECT_EQ(tree(victim), before);
        EXPECT_EQ(registerFiles(roles.DataDir, true), old);
        sql::Database::instance().reset();
    }
    startOn(roles);
    EXPECT_EQ(tree(victim), before);
}

// The aside folder as a link beside a journal that cannot be read, and DataBAK as a link when a
// completed switch's register goes there: nothing moves through either.
TEST_F(StartRepair, NoSwitchAndNoKeepingOfTheOldRegisterGoesThroughALink)
{
    const QString victim = root.file("victim"), bak = roles.ProgDir + "/DataBAK";
    const QString keptIn = bak + kNow.toString("_ddMMyyyy_HHmmss");
    writeFile(victim + "/CAP1.DBF", "the victim's own table");
    writeFile(victim + "/scrisoare.txt", "letter");
    const auto before = tree(victim);

    ASSERT_TRUE(QFile::link(victim, dbf::switchAsideFolder(roles.DataDir)));
    writeFile(roles.DataDir + "/" + dbf::kSwitchFileName, "garbage");
    QStringList notes = datarepair::RepairDataFolder(roles.DataDir, bak, kNow);
    ASSERT_EQ(notes.size(), 2) << notes.join("|").toStdString();
    EXPECT_TRUE(notes[0].contains("dbf-switch.old -> ")) << notes[0].toStdString();
    EXPECT_TRUE(notes[1].contains("este deteriorat")) << notes[1].toStdString();
    EXPECT_EQ(tree(victim), before);
    EXPECT_EQ(registerFiles(roles.DataDir, true), old);
    sql::Database::instance().reset();
    QDir(keptIn).removeRecursively();

    // Committed and completed: the old register waits aside for DataBAK, which is a link.
    const QString aside = dbf::switchAsideFolder(roles.DataDir);
    QDir().mkpath(aside);
    for (const QString& n : old.keys()) {
        if (!old.value(n).isEmpty()) {
            ASSERT_TRUE(QFile::copy(roles.DataDir + "/" + n, aside + "/" + n));
        }
    }
    ASSERT_TRUE(QFile::link(victim, bak));
    notes = datarepair::RepairDataFolder(roles.DataDir, bak, kNow);
    ASSERT_EQ(notes.size(), 2) << notes.join("|").toStdString();
    EXPECT_TRUE(notes[0].contains(QDir::toNativeSeparators(bak) + " -> ")) << notes[0].toStdString();
    EXPECT_TRUE(notes[1].contains("Registrul anterior se afla in " + QDir::toNativeSeparators(bak))) << notes[1].toStdString();
    EXPECT_EQ(tree(victim), before);
    EXPECT_EQ(filetree::linkTarget(keptIn + "/DataBAK"), victim);
    EXPECT_TRUE(filetree::isRealFolder(bak));
    EXPECT_EQ(nonEmpty(registerFiles(bak, true)), nonEmpty(old));
    sql::Database::instance().reset();

    // A restore meeting a staging folder that became a link refuses, and deletes nothing.
    ASSERT_TRUE(QFile::link(victim, dbf::switchStagingFolder(roles.DataDir)));
    QDir(bak).removeRecursively();
    ASSERT_TRUE(QFile::link(victim, bak));
    QDir().mkpath(aside);
    writeFile(aside + "/Cap1.dbf", "old");
    EXPECT_THROW(dbf::keepAside(roles.DataDir, bak), dbf::Error);
    EXPECT_EQ(tree(victim), before);
    QFile::remove(aside + "/Cap1.dbf");
    QDir().rmdir(aside);
    EXPECT_NO_THROW(dbf::prepareSwitch(roles.DataDir));   // the staging link goes as a link
    EXPECT_EQ(tree(victim), before);
    dbf::discardSwitch(roles.DataDir);
}
#endif
