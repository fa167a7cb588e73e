// The register-replacing step of the imports: nothing is touched before the confirmation and
// the archive, the archive holds the former register, and a failed body puts it back.
#include "core/registerreplace.h"

#include "core/archiveservice.h"
#include "common/scripted_ui.h"
#include "platform/sql/sql.h"

#include "common/folder_snapshot.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// Runs RegisterReplace on a small register in a temporary folder, with ScriptedUi giving the
// answers and keeping the messages shown. SetUp plants a setting, a counter, a table row and a
// loose file, so that a run can be checked on each kind of content. A test opens the sheet, queues
// its answers and then calls Run with the body that fills the new register. Snapshots taken
// beforehand are compared with the folder or with the unpacked archive.
class RegisterReplaceTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: archives goes before the roles it was built from,
    // and the folder goes last.
    TempDir dir;
    testsupport::StartupRoles roles;
    std::unique_ptr<ArchiveService> archives;
    ScriptedUi script;
    QString sheet;

    void SetUp() override
    {
        roles.ProgDir = dir.file("prog");
        roles.DataDir = dir.file("data");
        roles.TempDir = dir.file("prog/Temp/TmpRA");
        roles.WinDir = dir.file("win");
        for (const QString& d : {roles.ProgDir, roles.DataDir, roles.TempDir, roles.WinDir})
            QDir().mkpath(d);
        // The archive names checked below carry this date, so the clock has to stand still.
        roles.Clock = [] { return QDateTime(QDate(2019, 3, 4), QTime(10, 0)); };
        roles.CreateTables();
        roles.WriteSetting("INIT", "COMUNA", "DEALU");
        roles.SetId("IDVOL", 8);
        exec("INSERT INTO " + table("Volume.dbf") + " (IDVOL, LOCALIT, VOLUM) VALUES (?, ?, ?)", {7, "DEALU", 3});
        testsupport::writeFile(roles.DataDir + "/Nota.txt", "a former note");
        archives = std::make_unique<ArchiveService>(roles);
        sheet = dir.file("registru.csv");
        // Row 1 is a heading, row 2 has only empty cells and row 3 is the first with data.
        testsupport::writeFile(sheet, "antet\n;\n1;2\n");
    }
    // The database instance outlives the fixture, so it is reset before dir removes the tables.
    void TearDown() override { sql::Database::instance().reset(); }

    QString table(const char* name) const
    {
        return sql::quotedTable(roles.DataDir + '/' + QLatin1String(name));
    }
    static void exec(const QString& text, const QVariantList& params = {})
    {
        sql::Database::instance().exec(text, params);
    }
    int volumes() const
    {
        sql::Query q;
        q.SQL << "SELECT COUNT(*) AS N FROM " + table("Volume.dbf");
        q.Open();
        return q.FieldByName("N").toInt();
    }
    std::unique_ptr<RegisterReplace> step()
    {
        auto r = std::make_unique<RegisterReplace>(roles, roles, roles, *archives);
        // With this text the archive lands in the program folder; a test that wants another place
        // overwrites it after step().
        r->BackupFolderText = "-";
        return r;
    }
};

} // namespace

TEST_F(RegisterReplaceTest, ReadsTheFileAndFindsItsDataRow)
{
    auto r = step();
    ASSERT_TRUE(r->OpenSheet(sheet));
    // The search starts at the given row: from 2 it passes the empty row and gives 3, from 4 it is
    // beyond the data and gives 0.
    EXPECT_EQ(r->FindDataRow(2), 3);
    EXPECT_EQ(r->FindDataRow(4), 0);
    // A caller's own test decides here: starting at the heading, row 3 is the first whose second
    // cell is "2".
    EXPECT_EQ(r->FindDataRow(1, [&](int row) { return r->X.GetText(row, 2) == "2"; }), 3);
    testsupport::writeFile(dir.file("rau.xlsx"), "nu");
    EXPECT_FALSE(r->OpenSheet(dir.file("rau.xlsx")));
    EXPECT_FALSE(r->OpenSheet(dir.file("lipsa.csv")));
    const auto& shown = script.Shown();
    // One message for the search that found nothing and one for each file that would not open; the
    // successful calls add none.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].text.contains("nu contine date"));
    EXPECT_TRUE(shown[1].text.contains("rau.xlsx"));
}

TEST_F(RegisterReplaceTest, DecliningTouchesNothing)
{
    const auto before = testsupport::snapshotFolder(roles.DataDir);
    auto r = step();
    ASSERT_TRUE(r->OpenSheet(sheet));
    // Answers are queued before Run, which asks its question while it is running.
    script.Answer(ServiceUi::mrNo);
    bool ran = false;
    EXPECT_FALSE(r->Run([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(script.Shown().at(0).text.contains(QDir::toNativeSeparators(roles.DataDir)));
    EXPECT_EQ(testsupport::snapshotFolder(roles.DataDir), before);
    // An archive made too early would show here, as step() directs it to this folder.
    EXPECT_TRUE(QDir(roles.ProgDir).entryList({"*.zqe"}).isEmpty());
}

TEST_F(RegisterReplaceTest, ReplacesTheRegisterAfterArchivingIt)
{
    const auto before = testsupport::snapshotFolder(roles.DataDir, false);
    auto r = step();
    const QString backups = dir.file("salvari");
    QDir().mkpath(backups);
    r->BackupFolderText = backups;
    int reloads = 0;
    r->LoadSettings = [&] { ++reloads; };
    ASSERT_TRUE(r->OpenSheet(sheet));
    script.Answer(ServiceUi::mrYes);
    ASSERT_TRUE(r->Run([&] {
        // The body meets an emptied register: the table exists without rows, the setting is blank
        // and the counter starts at 1 again although SetUp had put it at 8.
        EXPECT_EQ(volumes(), 0);
        EXPECT_EQ(roles.ReadSetting("INIT", "COMUNA"), "");
        EXPECT_EQ(roles.NextIdText("IDVOL"), "1");
        exec("INSERT INTO " + table("Volume.dbf") + " (IDVOL, LOCALIT, VOLUM) VALUES (?, ?, ?)", {1, "NOU", 1});
    }));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(r->ArchiveFile, backups + "/04032019_0.zqe");
    // The single row is the body's own; the former volume 7 is gone, and so is the loose note,
    // which belongs to no table.
    EXPECT_EQ(volumes(), 1);
    EXPECT_FALSE(QFile::exists(roles.DataDir + "/Nota.txt"));

    // The archive holds the former register.
    const QString unpacked = dir.file("unpacked");
    QDir().mkpath(unpacked);
    // A false result means the archive was unpacked.
    ASSERT_FALSE(archives->UnpackArchive(r->ArchiveFile, unpacked));
    EXPECT_EQ(testsupport::snapshotDifferences(testsupport::snapshotFolder(unpacked), before), QStringList());
}

TEST_F(RegisterReplaceTest, AFailedBodyPutsTheFolderBack)
{
    const auto before = testsupport::snapshotFolder(roles.DataDir, false);
    auto r = step();
    ASSERT_TRUE(r->OpenSheet(sheet));
    // Two answers in the order they are used: yes to the confirmation, then OK to the failure
    // message.
    script.Answer(ServiceUi::mrYes);
    script.Answer(ServiceUi::mrOk);
    EXPECT_FALSE(r->Run([&] {
        // A row and a new file are written before the failure, so that there is something to undo.
        exec("INSERT INTO " + table("Volume.dbf") + " (IDVOL, LOCALIT, VOLUM) VALUES (?, ?, ?)", {1, "NOU", 1});
        testsupport::writeFile(roles.DataDir + "/Nou.txt", "new");
        RegisterReplace::Fail("Volum gresit la randul 50.");
    }));
    EXPECT_EQ(r->ArchiveFile, roles.ProgDir + "/04032019_0.zqe");   // no backup folder: the program folder
    EXPECT_EQ(r->FailureText, "Volum gresit la randul 50.");
    EXPECT_EQ(testsupport::snapshotDifferences(testsupport::snapshotFolder(roles.DataDir, false), before),
              QStringList());
    const QString last = script.Shown().last().text;
    EXPECT_TRUE(last.contains("Volum gresit la randul 50.")) << last.toStdString();
    EXPECT_TRUE(last.contains(QDir::toNativeSeparators(r->ArchiveFile))) << last.toStdString();
    // The body's row would also count as one, so it is the snapshot that proves volume 7 is back;
    // this shows the table can be queried again.
    EXPECT_EQ(volumes(), 1);
}
