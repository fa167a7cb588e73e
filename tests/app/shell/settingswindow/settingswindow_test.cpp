// The settings window: identity from the locality table, folders, password change.
#include "app/shell/settingswindow.h"
#include "platform/ui/windowsui.h"
#include "platform/ui/distinctlists.h"

#include "common/startup_roles.h"
#include "common/test_support.h"
#include "core/constants.h"
#include "platform/ui/messagewindow.h"
#include "core/password.h"
#include "core/routines.h"
#include "core/settings.h"
#include "documents/certificates/incomenorms.h"
#include "maintenance/sirutapicker.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "platform/ui/balloon.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testsupport::TempDir;

namespace {

using Host = testsupport::StartupRoles;

// Runs the settings window against a host whose settings and folders lie in temporary directories,
// so a test can compare what the window shows with what it stored. The fixture builds the locality
// table once, copies it into each test's data folder, and installs this shell, whose folder
// chooser returns a preset answer. Tests usually store settings, call LoadSettings to fill the
// fields, then press buttons directly or inside a modal run through execute(). Messages are
// answered and recorded by the script, and a request to end the program is only counted.
struct FakeShell : shell::Shell {
    QString answer;
    // Lets a test tell a refusal made before the chooser opened from one made after it.
    int asked = 0;
    QString chooseFolder(const QString&, const QString&) override
    {
        ++asked;
        return answer;
    }
};

using testsupport::onModal;

class Form4Test : public ::testing::Test {
protected:
    // The table is built once and only copied by the tests, so no test changes another's rows. The
    // picker is connected here too, before any window is made.
    static void SetUpTestSuite()
    {
        s_table = new TempDir;
        TSirutaF::CreateSirutaTable(s_table->file("Siruta.dbf"));
        ConnectSirutaPicker();
    }
    static void TearDownTestSuite()
    {
        // Closes the database before the folder goes, since Windows does not delete a folder
        // holding an open file.
        sql::Database::instance().reset();
        delete s_table;
        s_table = nullptr;
    }
    // HOME, the host's folders and the shell are settled before the window is built. DataDir
    // equals LocalDataDir, which means work on local data; tests for network mode point DataDir
    // elsewhere.
    void SetUp() override
    {
        m_oldHome = qgetenv("HOME");
        setHome(home.path());
        host.ProgDir = prog.path();
        host.LocalDataDir = prog.path() + "/Data";
        host.DataDir = host.LocalDataDir;
        host.WinDir = machine.path();
        host.TempDir = prog.path() + "/Temp/TmpRA";
        // QFile::copy creates no directories, so the data folder has to exist first.
        QDir().mkpath(host.DataDir);
        QFile::copy(s_table->file("Siruta.dbf"), host.DataDir + "/Siruta.dbf");
        shell::setCurrent(&fakeShell);
        w = std::make_unique<TForm4>(&host, &host);
        // Counts the requests to end the program instead of ending the test process.
        w->Terminate = [this] { ++terminated; };
    }
    // The window goes first, as it was built on the host; the shell pointer is cleared before
    // fakeShell dies with the fixture, and the database is closed before the temporary folders are
    // removed.
    void TearDown() override
    {
        w.reset();
        shell::setCurrent(nullptr);
        qputenv("HOME", m_oldHome);
        sql::Database::instance().reset();
    }
    // The action is registered before Execute, which blocks until the window closes. The result is
    // true when SaveBut accepted the identity and false when the window closed in another way,
    // such as with Esc.
    bool execute(std::function<void(TForm4&)> act)
    {
        onModal<TForm4>(act);
        return w->Execute();
    }
    // In the picker: chooses county, UAT and locality by name and confirms.
    static void pick(const QString& county, const QString& uat, const QString& loc)
    {
        // Call this before clicking SirSearch, since that click blocks while the picker is open.
        // The names are captured by value because the action runs after pick has returned.
        onModal<TSirutaF>([=](TSirutaF& p) {
            ui::SelectComboItem(p.Judet, county);
            ui::SelectComboItem(p.UAT, uat);
            ui::SelectComboItem(p.Loc, loc);
            p.MemoBut->click();
        });
    }
    // Writes straight to the host, past the window's own checks, so invalid codes can be stored
    // too. The window shows them only after the next LoadSettings. Kind and county are list
    // positions: 0 and 0 read back as COMUNA and ALBA.
    void storeIdentity(const QString& code, int kind, int county, const QString& commune)
    {
        host.WriteSetting("CONST", "SIRUTA", code);
        host.WriteSettingNumber("CONST", "TIPLOC", kind);
        host.WriteSettingNumber("CONST", "JUDET", county);
        host.WriteSetting("CONST", "COMUNA", commune);
    }

    static TempDir* s_table;
    // Linux takes the user's home from HOME; Windows from the user's profile, which no variable
    // redirects, so there the folders are made under the real home.
    static void setHome(const QString& path) { qputenv("HOME", path.toLocal8Bit()); }
    // The home under which the default folders are expected: the temporary one where HOME is
    // obeyed, the real one on Windows.
    QString homeUsed() const
    {
#ifdef Q_OS_WIN
        return QDir::homePath();
#else
        return home.path();
#endif
    }
    // Where the certificates go by default when the start settled no documents folder.
    static QString certificatesUnder(const QString& homePath)
    {
        return QDir::toNativeSeparators(homePath + "/Adeverinte_HOLVIK");
    }
    TempDir prog, machine, home, other;
    Host host;
    FakeShell fakeShell;
    // Held by pointer so that TearDown can destroy it ahead of the host and the shell.
    std::unique_ptr<TForm4> w;
    int terminated = 0;
    // A member, so it is in force before SetUp builds the window and messages are scripted from
    // then on.
    TErori::ScriptScope script;

private:
    QByteArray m_oldHome;
};
TempDir* Form4Test::s_table = nullptr;

// BeginScript starts this list afresh, so the sizes checked below count the messages since the
// last BeginScript, or since the test began.
const QList<TErori::ShownMessage>& shown()
{
    return TErori::Instance().Shown();
}

// With no settings stored, LoadSettings chooses both default folders, creates them and stores
// their paths, so later loads find them set.
TEST_F(Form4Test, FirstStartMakesTheFoldersUnderHome)
{
    EXPECT_EQ(w->windowTitle(), "Administrare program");
    w->LoadSettings();
    const QString backups = QDir::toNativeSeparators(homeUsed() + "/Salvari_HOLVIK");
    const QString certificates = certificatesUnder(homeUsed());
    EXPECT_EQ(w->CaleSalvari->text(), backups);
    EXPECT_EQ(w->CaleAdev->text(), certificates);
    EXPECT_TRUE(QFileInfo(backups).isDir());
    EXPECT_TRUE(QFileInfo(certificates).isDir());
    EXPECT_EQ(host.ReadMachineSetting("CALESALVARI"), backups);
    EXPECT_EQ(host.ReadMachineSetting("CALEADEV"), certificates);
    EXPECT_EQ(w->CaleServer->text(), "-");
    EXPECT_EQ(w->JudetC->currentText(), "ALBA");
    EXPECT_EQ(w->TipLocC->currentText(), "COMUNA");

    // A folder switched off stays off.
    host.WriteMachineSetting("CALESALVARI", "-");
    // An empty setting makes LoadSettings create a default folder, while "-" means switched off
    // and must survive a reload.
    w->LoadSettings();
    EXPECT_EQ(w->CaleSalvari->text(), "-");
    EXPECT_EQ(w->CaleAdev->text(), certificates);
}

// With the user's documents folder settled at start, certificates and reports go there; the
// window shows each folder.
TEST_F(Form4Test, DocumentsGoToTheUsersDocumentsFolder)
{
    w->LoadSettings();
    EXPECT_EQ(w->CaleRapoarte->text(), QDir::toNativeSeparators(prog.path()));
    // The first load stored the folder under home. Without emptying the setting, the next load
    // would keep that path and ignore DocumentsDir; the reports folder needs no such step.
    host.WriteMachineSetting("CALEADEV", "");
    host.DocumentsDir = other.file("Documente");
    w->LoadSettings();
    const QString certificates = QDir::toNativeSeparators(other.file("Documente/Adeverinte_HOLVIK"));
    EXPECT_EQ(w->CaleAdev->text(), certificates);
    EXPECT_TRUE(QFileInfo(certificates).isDir());
    EXPECT_EQ(w->CaleRapoarte->text(), QDir::toNativeSeparators(other.file("Documente/HOLVIK-C")));
    EXPECT_EQ(w->CaleProgram->text(), QDir::toNativeSeparators(prog.path()));
}

// When no folder can be made the fields show "-", but the settings stay empty rather than "-": the
// feature is not marked as switched off, and a later load can try again.
TEST_F(Form4Test, NoFolderWhereNoneCanBeMade)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "no variable points Windows' home at a file";
#endif
    // Home is a file: nothing can be made under it.
    testsupport::writeFile(other.file("file"), "x");
    setHome(other.file("file"));
    w->LoadSettings();
    EXPECT_EQ(w->CaleSalvari->text(), "-");
    EXPECT_EQ(w->CaleAdev->text(), "-");
    EXPECT_EQ(host.ReadMachineSetting("CALESALVARI"), "");
    EXPECT_EQ(host.ReadMachineSetting("CALEADEV"), "");
}

// The locality picked is a village, but the window takes the code and name of the commune it
// belongs to, because the identity is that of the UAT. Type and county are stored as list
// positions, 0 for COMUNA and 0 for ALBA.
TEST_F(Form4Test, ChoosingAVillageStoresItsCommune)
{
    w->LoadSettings();
    EXPECT_TRUE(execute([](TForm4& f) {
        pick("ALBA", "ALBAC", "BARASTI");
        f.SirSearch->click();
        EXPECT_EQ(f.Siruta->text(), "2130");
        EXPECT_EQ(f.ComunaE->text(), "ALBAC");
        EXPECT_EQ(f.TipLocC->currentText(), "COMUNA");
        EXPECT_EQ(f.JudetC->currentText(), "ALBA");
        f.SaveBut->click();
    }));
    EXPECT_EQ(host.ReadSetting("CONST", "SIRUTA"), "2130");
    EXPECT_EQ(host.ReadSetting("CONST", "COMUNA"), "ALBAC");
    EXPECT_EQ(host.ReadSetting("CONST", "TIPLOC"), "0");
    EXPECT_EQ(host.ReadSetting("CONST", "JUDET"), "0");
}

// A choice in the picker changes only the fields. Esc hides the window and puts back the values it
// held before, and the host's settings keep the old code throughout.
TEST_F(Form4Test, EscRestoresThePreviousIdentity)
{
    storeIdentity("2130", 0, 0, "ALBAC");
    w->LoadSettings();
    EXPECT_FALSE(execute([](TForm4& f) {
        pick("CLUJ", "APAHIDA", "BODROG");
        f.SirSearch->click();
        EXPECT_EQ(f.ComunaE->text(), "APAHIDA");
        EXPECT_EQ(f.JudetC->currentText(), "CLUJ");
        QTest::keyClick(f.CFE, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    }));
    EXPECT_EQ(w->Siruta->text(), "2130");
    EXPECT_EQ(w->ComunaE->text(), "ALBAC");
    EXPECT_EQ(w->JudetC->currentText(), "ALBA");
    EXPECT_EQ(host.ReadSetting("CONST", "SIRUTA"), "2130");
    // Leaving the picker without a choice changes nothing.
    EXPECT_FALSE(execute([](TForm4& f) {
        // Registered inside the first action because the picker opens from within the settings
        // window: two modal windows are nested here.
        onModal<TSirutaF>([](TSirutaF& p) { p.CloseBut->click(); });
        f.SirSearch->click();
        EXPECT_EQ(f.Siruta->text(), "2130");
        EXPECT_EQ(f.ComunaE->text(), "ALBAC");
    }));
}

// SaveBut refuses the code with a balloon on the search button, not a message, and leaves the
// window open and usable. The run then ends without saving, so Execute returns false.
TEST_F(Form4Test, ConfirmingNeedsAKnownUatCode)
{
    for (const QString code : {"123", "99999", "2158"}) {  // too short, unknown, a village
        SCOPED_TRACE(code.toStdString());
        storeIdentity(code, 0, 0, "X");
        w->LoadSettings();
        EXPECT_FALSE(execute([this](TForm4& f) {
            f.SaveBut->click();
            EXPECT_TRUE(f.isVisible());
            EXPECT_TRUE(f.SaveBut->isEnabled());
            EXPECT_TRUE(ui::Hint1()->isVisible());
            EXPECT_EQ(ui::Hint1()->text(), "Alegeti un cod SIRUTA!");
            EXPECT_EQ(ui::Hint1()->control(), f.SirSearch);
        }));
    }
}

// CheckSiruta trusts only the stored code: type, commune and county are read anew from the table,
// shown in the window and written back to the host.
TEST_F(Form4Test, CheckSirutaTakesTheIdentityFromTheTable)
{
    struct Case {
        const char* code;
        const char* kind;
        const char* commune;
        const char* county;
        const char* storedCounty;
    } cases[] = {{"2130", "COMUNA", "ALBAC", "ALBA", "0"},
                 {"1151", "ORASUL", "ABRUD", "ALBA", "0"},
                 {"1017", "MUNICIPIUL", "ALBA IULIA", "ALBA", "0"},
                 {"179132", "MUNICIPIUL", "BUCURESTI", "MUNICIPIUL BUCURESTI", "41"},
                 {"55687", "COMUNA", "APAHIDA", "CLUJ", "12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The commune "ALTCEVA" and county 5 match no row of the cases, so correct values
        // afterwards can only have come from the table.
        storeIdentity(c.code, 1, 5, "ALTCEVA");
        w->LoadSettings();
        EXPECT_TRUE(w->CheckSiruta());
        EXPECT_EQ(w->TipLocC->currentText(), c.kind);
        EXPECT_EQ(w->ComunaE->text(), c.commune);
        EXPECT_EQ(w->JudetC->currentText(), c.county);
        EXPECT_EQ(host.ReadSetting("CONST", "COMUNA"), c.commune);
        EXPECT_EQ(host.ReadSetting("CONST", "JUDET"), c.storedCounty);
    }
    // Stands after the loop and covers all five codes, as the script is not restarted between
    // them.
    EXPECT_TRUE(shown().isEmpty());
}

// A bad code gives one error message, then opens the settings window so that it can be corrected.
// Closing that window without a choice makes the check fail and leaves the stored code as it was.
TEST_F(Form4Test, CheckSirutaWithABadCodeSaysSoAndOpensTheWindow)
{
    struct Case {
        const char* code;
        QString text;
    } cases[] = {
        {"123", "Nu ati completat codul SIRUTA la Administrare!\rCompletati-o si mai discutam!"},
        {"99999", "\rCodul SIRUTA este incorect!\rAlegeti SIRUTA U.A.T. de la butonul Alege !"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Restarted for each code, so the count of one message belongs to this row alone.
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(TErori::mrOk);
        storeIdentity(c.code, 0, 0, "ALBAC");
        w->LoadSettings();
        bool opened = false;
        // Registered before CheckSiruta, which opens the window itself and returns only when it
        // closes.
        onModal<TForm4>([&](TForm4&) { opened = true; });
        EXPECT_FALSE(w->CheckSiruta());
        EXPECT_TRUE(opened);
        ASSERT_EQ(shown().size(), 1);
        EXPECT_EQ(shown()[0].title, "Problema");
        EXPECT_EQ(shown()[0].text, c.text);
        EXPECT_EQ(shown()[0].kind, TErori::mtError);
        EXPECT_EQ(host.ReadSetting("CONST", "SIRUTA"), c.code);
    }
    // Read-only work passes at once.
    TErori::Instance().BeginScript();
    // Set while the bad code 99999 is still stored, so the pass comes from read-only work and not
    // from the code.
    host.ReadOnly = true;
    EXPECT_TRUE(w->CheckSiruta());
    EXPECT_TRUE(shown().isEmpty());
}

// ---------------------------------------------------------------- folders

TEST_F(Form4Test, ServerFolderRefusedWhenLocalOrIncomplete)
{
    w->LoadSettings();
    const QString local = host.LocalDataDir;
    // The local data folder, written with a trailing separator or in other letter case.
    QString upper = local;
    // The path is compared without regard to letter case, so this spelling counts as the local
    // folder too.
    upper.replace("Data", "DATA");
    for (const QString& answer : {local + "/", upper}) {
        TErori::Instance().BeginScript();
        fakeShell.answer = answer;
        w->ModiCaleBClick();
        ASSERT_EQ(shown().size(), 1);
        EXPECT_EQ(shown()[0].title, "Selectare Cale Server");
        EXPECT_EQ(shown()[0].text, "Acesta este directorul local cu date!");
    }
    // A folder with every table but one.
    const QString server = other.path();
    // Leaves out the table at index 7, so one missing table is enough for the refusal.
    for (int i = 0; i < TableCount; ++i)
        if (i != 7)
            testsupport::writeFile(server + "/" + TableNames[i] + ".dbf", "");
    TErori::Instance().BeginScript();
    fakeShell.answer = server;
    w->ModiCaleBClick();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].title, "Conectare server");
    EXPECT_EQ(shown()[0].text, "Baza de date " + server + "\rNU este corecta!\rVerificati ce-ati ales!");
    EXPECT_EQ(host.ReadMachineSetting("SERVER"), "");
    EXPECT_EQ(w->CaleServer->text(), "-");
    EXPECT_EQ(terminated, 0);
    // Cancelled chooser: nothing at all.
    TErori::Instance().BeginScript();
    // The chooser returns an empty path when it is cancelled.
    fakeShell.answer.clear();
    w->ModiCaleBClick();
    EXPECT_TRUE(shown().isEmpty());
}

// Connecting stores the folder, closes the window and asks for the program to be started again, so
// Terminate is called once. Disconnecting does the same, bringing the count to 2.
TEST_F(Form4Test, CompleteServerFolderAcceptedInAnyLetterCase)
{
    w->LoadSettings();
    const QString server = other.path();
    // Upper-case names on empty files are enough: the check goes by file name in any letter case
    // and does not need valid tables.
    for (const QString& name : TableNames)
        testsupport::writeFile(server + "/" + name.toUpper() + ".DBF", "");
    // The trailing separator must be gone from the path that is stored and shown.
    fakeShell.answer = server + "/";
    TErori::Instance().Answer(TErori::mrOk);
    // False although the server was accepted: the window closes to end the program, not because
    // SaveBut confirmed the identity.
    EXPECT_FALSE(execute([&](TForm4& f) {
        f.ModiCaleB->click();
        EXPECT_FALSE(f.isVisible());
    }));
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(host.ReadMachineSetting("SERVER"), server);
    EXPECT_EQ(w->CaleServer->text(), server);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].title, "Conectat la server");
    EXPECT_EQ(shown()[0].text, "Conectarea la server a reusit!\rPorniti programul din nou !");

    // Disconnecting asks, clears the setting and ends the program too.
    TErori::Instance().BeginScript();
    // Answers are used in the order queued: "Da" to the question, then OK to the notice that
    // follows.
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    w->DelCaleBClick();
    EXPECT_EQ(host.ReadMachineSetting("SERVER"), "");
    EXPECT_EQ(w->CaleServer->text(), "  -");
    EXPECT_EQ(terminated, 2);
    ASSERT_EQ(shown().size(), 2);
    EXPECT_EQ(shown()[0].text, "Doriti sa va deconectati de la server?");
    EXPECT_EQ(shown()[1].title, "Deconectat de la server");
    // Nothing left to clear.
    TErori::Instance().BeginScript();
    w->DelCaleBClick();
    EXPECT_TRUE(shown().isEmpty());
    // With no server set the button asks nothing and only shows a balloon, so no answer is queued.
    EXPECT_EQ(ui::Hint1()->text(), "Nu aveti ce sterge.");
}

TEST_F(Form4Test, BackupFolderOnlyOnLocalDataAndWritable)
{
    w->LoadSettings();
    const QString before = host.ReadMachineSetting("CALESALVARI");
    // Network mode: refused before any folder is asked for.
    host.DataDir = other.path();
    fakeShell.answer = other.path();
    w->ModiSaveBClick();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].title, "Salvare Automata");
    EXPECT_EQ(shown()[0].text, "Numai Serverul poate salva automat!");
    EXPECT_EQ(fakeShell.asked, 0);
    EXPECT_EQ(host.ReadMachineSetting("CALESALVARI"), before);

    // Local: a folder that cannot be written is refused.
    host.DataDir = host.LocalDataDir;
    TErori::Instance().BeginScript();
    // Never created, so the trial write into it fails.
    const QString missing = other.path() + "/lipsa";
    fakeShell.answer = missing;
    w->ModiSaveBClick();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].title, "Stabilire Cale Salvari");
    EXPECT_EQ(shown()[0].text, "\rNu pot scrie in " + missing + " !\rAlegeti alta cale, unde sa pot scrie!");
    EXPECT_EQ(host.ReadMachineSetting("CALESALVARI"), before);

    // A writable one is taken, and the test file does not stay.
    TErori::Instance().BeginScript();
    fakeShell.answer = other.path() + "/";
    w->ModiSaveBClick();
    EXPECT_EQ(host.ReadMachineSetting("CALESALVARI"), other.path());
    EXPECT_EQ(w->CaleSalvari->text(), other.path());
    // The folder is tried by writing test.txt into it, which has to be removed again.
    EXPECT_FALSE(QFileInfo::exists(other.file("test.txt")));
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].text, "\rCalea pentru Salvari Automate este acum \r" + other.path() + ".");

    // Switching it off.
    TErori::Instance().BeginScript();
    TErori::Instance().Answer(TErori::mrYes);
    w->DelSaveBClick();
    EXPECT_EQ(host.ReadMachineSetting("CALESALVARI"), "-");
    EXPECT_EQ(w->CaleSalvari->text(), "-");
    // The second press finds "-" already stored and shows a balloon instead of asking, so one "Da"
    // serves both presses.
    w->DelSaveBClick();
    EXPECT_EQ(ui::Hint1()->text(), "Salvarea automata este deja dezactivata.");
}

// The same network setup that blocks the backup folder does not block this one.
TEST_F(Form4Test, CertificatesFolderAlsoOnAServer)
{
    w->LoadSettings();
    host.DataDir = other.path();
    fakeShell.answer = home.path();
    w->ModiAdevBClick();
    EXPECT_EQ(host.ReadMachineSetting("CALEADEV"), home.path());
    EXPECT_EQ(w->CaleAdev->text(), home.path());
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].title, "Cale Adeverinte");
    // A "no" keeps it.
    TErori::Instance().Answer(TErori::mrNo);
    w->DelAdevBClick();
    EXPECT_EQ(host.ReadMachineSetting("CALEADEV"), home.path());
}

// ---------------------------------------------------------------- identity texts, password

TEST_F(Form4Test, TypedTextsAreSavedAsTyped)
{
    w->LoadSettings();
    w->PrimarE->setText("\"Ion\" Pop");
    w->SecretarE->setText("\"MARIA\"");
    w->CFE->setText("  RO  123 ");
    ASSERT_TRUE(w->SaveSettings());
    // Cleared so that the text checked below can only come from the stored settings.
    w->PrimarE->clear();
    w->LoadSettings();
    EXPECT_EQ(w->PrimarE->text(), "\"Ion\" Pop");
    EXPECT_EQ(w->SecretarE->text(), "\"MARIA\"");
    EXPECT_EQ(w->CFE->text(), "RO 123");
}

TEST_F(Form4Test, PasswordChange)
{
    const QString old = password::MakeDigest("veche", 1000);
    host.WriteSetting("INIT", "WIN", old);
    w->LoadSettings();

    // Different entries: error, nothing stored.
    w->Edit1->setText("noua");
    // Differs from the first entry only in the case of its last letter, so the comparison has to
    // be case-sensitive.
    w->Edit2->setText("nouA");
    w->MemoPassBClick();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].title, "Eroare la completare");
    EXPECT_EQ(shown()[0].text, "Nu ati scris parola noua la fel in cele doua casute !");
    EXPECT_EQ(shown()[0].kind, TErori::mtError);
    EXPECT_EQ(host.ReadSetting("INIT", "WIN"), old);

    // Equal entries, the second confirmed with Enter: a digest that logs in.
    TErori::Instance().BeginScript();
    // Enter in the first field moves to the second; Enter there stores the password and empties
    // both fields. SaveBut is not involved, so the new digest is stored even though Execute
    // returns false.
    EXPECT_FALSE(execute([](TForm4& f) {
        f.Edit1->setFocus();
        QTest::keyClicks(f.Edit1, "noua parola");
        QTest::keyClick(f.Edit1, Qt::Key_Return);
        EXPECT_EQ(f.focusWidget(), f.Edit2);
        QTest::keyClicks(f.Edit2, "noua parola");
        QTest::keyClick(f.Edit2, Qt::Key_Return);
        EXPECT_EQ(f.Edit1->text(), "");
        EXPECT_EQ(f.Edit2->text(), "");
    }));
    const QString stored = host.ReadSetting("INIT", "WIN");
    EXPECT_TRUE(password::IsDigest(stored));
    EXPECT_FALSE(stored.contains("noua"));
    // A new digest has to work with the login check itself, and the old password has to stop
    // working.
    EXPECT_EQ(password::CheckAdminPassword(host, "noua parola"), password::LoginCheck::Accepted);
    EXPECT_EQ(password::CheckAdminPassword(host, "veche"), password::LoginCheck::Refused);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0].title, "Confirmare");

    // Both empty: asks first; "Nu" keeps it, "Da" removes it.
    TErori::Instance().BeginScript();
    // The script is not restarted between the two presses, so both questions are counted and the
    // size below is 2.
    TErori::Instance().Answer(TErori::mrNo);
    w->MemoPassBClick();
    EXPECT_EQ(host.ReadSetting("INIT", "WIN"), stored);
    TErori::Instance().Answer(TErori::mrYes);
    w->MemoPassBClick();
    EXPECT_EQ(host.ReadSetting("INIT", "WIN"), "");
    ASSERT_EQ(shown().size(), 2);
    EXPECT_EQ(shown()[0].text, "ATENTIE !\r\nDoriti sa dezactivati parola de administrator?");
    EXPECT_EQ(shown()[0].kind, TErori::mtWarning);
}

TEST_F(Form4Test, IncomeNormsButtonOpensTheirWindow)
{
    host.WriteSetting("VENIT", "HCL", "HCL 5/2016");
    bool opened = false;
    // Registered before the click, which blocks while the income norms window is open. That window
    // reads the stored text itself; LoadSettings is not called here.
    onModal<TVenituriF>([&](TVenituriF& v) {
        opened = true;
        EXPECT_EQ(v.HCL->text(), "HCL 5/2016");
    });
    w->Button4->click();
    EXPECT_TRUE(opened);
}

} // namespace
