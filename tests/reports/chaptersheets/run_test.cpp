// The full chapter import as the main window's hidden button runs it: the chosen file, the set
// checked before anything is touched, the register replaced and put back when a file fails.
#include "reports/chaptersheetimport.h"

#include "app/voladdwiring.h"
#include "chaptersheets_set.h"
#include "common/folder_snapshot.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "core/archiveservice.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/registerreplace.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

// Drives the whole import through TStatistica and RegisterReplace on a register that already has
// content. A test copies the workbook set into files, queues answers for the message windows, and
// calls run with the file to choose. Afterwards it checks the messages in shown() and the state of
// the data folder. Answers have to be queued before run, because the import waits for them.
class ChapterSheetRun : public ::testing::Test {
protected:
    TempDir dir;
    testsupport::StartupRoles roles;
    std::unique_ptr<ArchiveService> archives;
    // Lives as long as the fixture object, so queued answers and recorded messages do not pass
    // from one test to the next.
    TErori::ScriptScope script;
    QString files;

    void SetUp() override
    {
        roles.ProgDir = dir.file("prog");
        roles.DataDir = dir.file("data");
        roles.TempDir = dir.file("prog/Temp/TmpRA");
        roles.WinDir = dir.file("win");
        files = dir.file("export");
        for (const QString& d : {roles.ProgDir, roles.DataDir, roles.TempDir, roles.WinDir, files})
            QDir().mkpath(d);
        // A fixed clock keeps each run independent of the real date and time.
        roles.Clock = [] { return QDateTime(QDate(2019, 3, 4), QTime(10, 0)); };
        roles.CreateTables();
        // The volume below is inserted by hand with IDVOL 7, so the counter is moved past it and a
        // new volume cannot get the same number.
        roles.SetId("IDVOL", 8);
        // The former register: one volume with a household of roll 7.
        exec("INSERT INTO " + table("Volume.dbf") + " (IDVOL, LOCALIT, TIPRA, VOLUM) VALUES (7, 'VECHE', 1, 3)");
        archives = std::make_unique<ArchiveService>(roles);
        ConnectVolAdd();   // volumes and households through the volume dialog, as the program wires it
    }
    void TearDown() override
    {
        // The hook is static and would otherwise stay set for tests that run later.
        TStatistica::VolAdd = nullptr;
        // Runs before the members are destroyed, so the database lets go of the tables while dir
        // still exists.
        sql::Database::instance().reset();
    }

    QString table(const char* name) const { return sql::quotedTable(roles.DataDir + '/' + QLatin1String(name)); }
    static void exec(const QString& text) { sql::Database::instance().exec(text); }
    int count(const char* name) const
    {
        return sql::Database::instance().scalar("SELECT COUNT(*) FROM " + table(name)).toInt();
    }

    // A copy of the fixture set (written once) without the files named.
    void copySet(const QStringList& without = {})
    {
        // The written set is shared by all tests of the fixture, and each gets its own copy in
        // files, where it may damage or replace a workbook.
        static TempDir written;
        static const bool once = [] {
            chaptersheetset::writeSet(written.path(), QStringLiteral(".xls"));
            return true;
        }();
        (void)once;
        for (const QString& f : QDir(written.path()).entryList(QDir::Files))
            if (!without.contains(QFileInfo(f).completeBaseName()))
                QFile::copy(written.file(f), files + '/' + f);
    }

    // Runs the import; chosen answers the file dialog (cancelled when empty). Returns the name
    // the dialog proposed.
    QString run(const QString& chosen)
    {
        TStatistica s(roles, roles);
        s.Year = QStringLiteral("2019");
        RegisterReplace replace(roles, roles, roles, *archives);
        replace.BackupFolderText = "-";
        QString proposed;
        // Registered before ImportChapterSheets, because that call stays inside the file dialog
        // until it is closed. The proposed name is read first, since typing the chosen file
        // overwrites it.
        testsupport::whenShown(s.Load1, std::function<void()>([&] {
                                   proposed = s.Load1->findChild<QLineEdit*>("fileNameEdit")->text();
                                   if (!chosen.isEmpty()) {
                                       s.Load1->findChild<QLineEdit*>("fileNameEdit")->setText(chosen);
                                       static_cast<QDialog*>(s.Load1)->accept();
                                   }
                                   // Closes the dialog when no file was given, or when accept left
                                   // it open, so the test cannot hang.
                                   if (s.Load1->isVisible())
                                       s.Load1->reject();
                               }));
        s.ImportChapterSheets(replace);
        // Checked after each run, so the progress window must also be gone after a cancelled or
        // failed import.
        EXPECT_FALSE(TContor::Instance().isVisible());
        return proposed;
    }
    const QList<TErori::ShownMessage>& shown() const { return TErori::Instance().Shown(); }
};

TEST_F(ChapterSheetRun, ImportsTheSetAndNamesTheSkippedRows)
{
    copySet();
    TErori::Instance().Answer(TErori::mrYes);   // the register-replacing question
    TErori::Instance().Answer(TErori::mrOk);
    EXPECT_EQ(run(files + "/adrROL.xls"), "adrROL.xls");
    // One question and one closing message, and nothing in between.
    ASSERT_EQ(shown().size(), 2);
    EXPECT_EQ(shown()[1].title, "Import capitole");
    EXPECT_EQ(shown()[1].text,
              "\rImport finalizat cu succes!\r\rRanduri neimportate (fara gospodarie cunoscuta, ori cu tip, volum, "
              "pozitie sau rand nevalid):\radrROL.xls: 3 randuri\rCap1.xls: 2 randuri\rCap2.xls: 3 randuri\r"
              "Cap2b.xls: 1 rand\rMentiuni.xls: 1 rand");
    // The former register is gone; the new one holds the set's households.
    EXPECT_EQ(sql::Database::instance().scalar("SELECT COUNT(*) FROM " + table("Volume.dbf") + " WHERE LOCALIT='VECHE'").toInt(), 0);
    // The same nine households that IdrolStaysInTheTableFile lists: seven with a roll and two
    // without.
    EXPECT_EQ(count("Identificare.dbf"), 9);
    EXPECT_EQ(sql::Database::instance().scalar("SELECT LOC1 FROM " + table("Cap2a.dbf") +
                                               " A JOIN " + table("Identificare.dbf") +
                                               " I ON A.IDID=I.IDID WHERE I.IDROL='R1' AND A.ANUL=2019").toLongLong(), 12300);
}

TEST_F(ChapterSheetRun, CancelledDialogOrMissingFileTouchesNothing)
{
    copySet({QStringLiteral("Cap7")});
    // Taken once and compared after both runs, so it covers the cancelled dialog and the missing
    // file together.
    const auto before = testsupport::snapshotFolder(roles.DataDir, false);
    run(QString());
    EXPECT_TRUE(shown().isEmpty());
    TErori::Instance().Answer(TErori::mrOk);
    run(files + "/adrROL.xls");
    // A single message means that the question about replacing the register was not even asked:
    // the set is checked first.
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].text, "\rLipseste fisierul Cap7.xls din folderul\r" + QDir::toNativeSeparators(files) +
                                   "\rRegistrul a ramas neschimbat.");
    EXPECT_TRUE(testsupport::snapshotDifferences(before, testsupport::snapshotFolder(roles.DataDir, false)).isEmpty());
    // No .zqe file appears in the program folder either.
    EXPECT_TRUE(QDir(roles.ProgDir).entryList({"*.zqe"}).isEmpty());
}

TEST_F(ChapterSheetRun, UnreadableFileGivesTheFormerRegisterBack)
{
    copySet({QStringLiteral("Cap7")});
    // The file exists, so the check for missing files passes. The import fails only on reading it,
    // after the question was answered with yes and replacing had begun.
    testsupport::writeFile(files + "/Cap7.xls", "not a workbook");
    const auto before = testsupport::snapshotFolder(roles.DataDir, false);
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    run(files + "/adrROL.xls");
    ASSERT_EQ(shown().size(), 2);
    EXPECT_TRUE(shown()[1].text.contains("Fisierul Cap7.xls lipseste sau nu poate fi citit!")) << shown()[1].text.toStdString();
    EXPECT_TRUE(shown()[1].text.contains("Registrul anterior a ramas neschimbat")) << shown()[1].text.toStdString();
    // The database is reset before the folder is compared, so the comparison sees the files as
    // they stand on disk.
    sql::Database::instance().reset();
    EXPECT_TRUE(testsupport::snapshotDifferences(before, testsupport::snapshotFolder(roles.DataDir, false)).isEmpty());
}

TEST(ChapterSheetButton, HiddenButtonRunsTheImport)
{
    // Cleared first, so a hook left by another test cannot make this one pass.
    TForm3::ImportChapterSheets = nullptr;
    ConnectChapterSheetImport();
    EXPECT_TRUE(bool(TForm3::ImportChapterSheets));
    TForm3::ImportChapterSheets = nullptr;
}

} // namespace
