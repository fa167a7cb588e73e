// The remote copy window against the loopback service: the remembered login, logging in, the
// confirmation code, uploads, the list of stored copies, deleting and loading one.
#include "maintenance/remotewindow.h"
#include "maintenance/transferpace.h"
#include "platform/ui/windowsui.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "common/queued_input.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "maintenance/remote/loopback.h"
#include "platform/keyring/keyring.h"
#include "platform/ui/balloon.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The %1 is replaced by true or false in start(). The code begins with a zero, which the
// confirmation test relies on, and the creation date is the one the account panel is expected to
// show.
const char* const kAccounts = R"({"ana@exemplu.ro": {"pass": "PAROLA", "confirmed": %1,
                                   "code": "012345", "created": "01.02.2019"}})";

// Runs the real window against a real service process, with scripted messages and an in-memory
// keyring. A test calls start(), which lays out the folders, account and settings and builds the
// window; then it calls the window's click handlers directly, or shows it through Execute when
// modality or visibility matters. Results are read from the recorded messages, the service's
// request log, the panels and the files on disk.
class RemoteWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TErori::Instance().BeginScript();
        // The keyring belongs to the process and not to the fixture, so entries left by an earlier
        // test must go first.
        ring.entries.clear();
        ring.available = true;
    }
    void TearDown() override
    {
        // A test may leave the keyring switched off, and the next user of the shared object would
        // find it so.
        ring.available = true;
        TErori::Instance().EndScript();
    }

    // Kept out of SetUp so a test can choose whether the account is confirmed. It may be called
    // again within a test: it rewrites the data files and the account, restarts the service
    // without a fault mode and replaces the window.
    void start(bool confirmed = true)
    {
        // Machine settings in the test's own folder: tests running side by side each reach their own service.
        roles.ProgDir = roles.WinDir = dir.path();
        roles.DataDir = roles.LocalDataDir = dir.file("Data");
        roles.TempDir = dir.file("Temp");
        QDir().mkpath(roles.DataDir);
        QDir().mkpath(roles.TempDir);
        // The content names its origin: "old CAP1.DBF" is the file laid down here, while storeCopy
        // writes "new CAP1.DBF", so a restore shows in the content alone.
        for (const char* name : {"VOLUME.DBF", "IDENTIFICARE.DBF", "CAP1.DBF", "HOLVIK.set"})
            writeFile(data(name), QByteArray("old ") + name);
        roles.Identity.Commune = QStringLiteral("BRAD");
        roles.Identity.County = 20;
        QDir().mkpath(web.file("demo/BackUpS"));
        writeFile(web.file("demo/BackUpS/adr.txt"), "127.0.0.1\r\n");
        writeFile(store.file("accounts.json"), QString::fromLatin1(kAccounts).arg(confirmed ? "true" : "false").toUtf8());
        serve();
        roles.WriteMachineSetting("ServerWeb", webServer.url("ok"));
        roles.WriteMachineSetting("CertServer", TEST_SOURCE_DIR "/maintenance/remote/tls/ca.pem");
        // The address file comes over plain http: taken only with the service's certificate pinned.
        roles.WriteMachineSetting("PinServer", certificatePin(TEST_SOURCE_DIR "/maintenance/remote/tls/server.pem"));
        window = std::make_unique<TNetF>(roles, roles);
        // No test here stalls the service: the limit only ends a test that hangs.
        window->SetWaitLimit(120000);
    }
    // (Re)starts the service over the same store, in a fault mode when one is given.
    void serve(const QString& mode = {}, const QString& delayMs = {})
    {
        QStringList args{store.path()};
        if (!mode.isEmpty())
            args << "--mode" << mode;
        if (!delayMs.isEmpty())
            args << "--delay-ms" << delayMs;
        // The old service is stopped explicitly first. Assigning the new one directly would build
        // it before the old was destroyed, leaving two processes over one store for a while.
        service.reset();
        service = std::make_unique<LoopbackServer>(QStringLiteral("backup_service.py"), args);
        // The port is written at every start because a new process may listen on another one. A
        // test can therefore swap the service under a window that is already logged in.
        roles.WriteMachineSetting("PortServer", QString::number(service->port()));
    }
    // What the window's fields hold once it is shown by Execute.
    struct Opened {
        QString email, pass;
        bool checked = false;
        bool sendPass = false;   // "Trimte-mi parola pe email !" shown
    };
    Opened open()
    {
        Opened o;
        // The callback is registered before Execute, which does not return until the window
        // closes. The fields are copied while the window is on screen, since isVisible would be
        // false afterwards, and reject() then lets Execute end.
        testsupport::whenShown(window.get(), [&] {
            o.email = window->Email->text();
            o.pass = window->Pass->text();
            o.checked = window->MemoCheck->isChecked();
            o.sendPass = window->SendPassB->isVisible();
            window->reject();
        });
        window->Execute();
        return o;
    }
    QString data(const QString& name) const { return roles.DataDir + "/" + name; }
    // Calls the handler directly, so it works whether or not the window is shown. With
    // window->Archive set, a successful login also uploads that archive.
    void login(const QString& pass = QStringLiteral("PAROLA"))
    {
        window->Email->setText(QStringLiteral("ana@exemplu.ro"));
        window->Pass->setText(pass);
        window->LoginBClick();
    }
    QStringList shown() const
    {
        // Title and text are joined by " / ". The \r seen in many expected strings belongs to the
        // message text itself.
        QStringList t;
        for (const auto& m : TErori::Instance().Shown())
            t << m.title + " / " + m.text;
        return t;
    }
    QList<QJsonObject> requests() const
    {
        // Empty when the log cannot be opened, so callers of requests().last() need at least one
        // request made before.
        QList<QJsonObject> out;
        QFile f(store.file("requests.jsonl"));
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd())
                out << QJsonDocument::fromJson(f.readLine()).object();
        return out;
    }
    QString panels() const
    {
        // One digit per panel in the order of the loop, 1 for shown: "01100" means Panel1 and
        // Panel4, "00110" means Panel4 and Panel5. isHidden reads the panel's own flag; isVisible
        // would be false for all of them while the window is not on screen.
        QString m;
        for (QWidget* p : {window->Panel2, window->Panel1, window->Panel4, window->Panel5, window->Panel6})
            m += p->isHidden() ? '0' : '1';
        return m;
    }
    // Puts a stored copy on the service holding the files given.
    void storeCopy(const QStringList& names)
    {
        const QString folder = dir.file("src");
        QDir().mkpath(folder);
        QStringList args{QStringLiteral(TEST_SOURCE_DIR "/maintenance/backup/zqe.py"), "write", dir.file("copy.zqe")};
        for (const QString& n : names) {
            writeFile(folder + "/" + n, "new " + n.toLatin1());
            args << folder + "/" + n;
        }
        // An ASSERT in a helper leaves only the helper: the test goes on after a failed build of
        // the copy and fails later at its row count.
        ASSERT_EQ(testsupport::run(testsupport::debianPython(), args), 0);
        // The upload is done by the login itself, which sends the archive named here. The name is
        // cleared afterwards so that a later login does not send it again.
        window->Archive = dir.file("copy.zqe");
        login();
        window->Archive.clear();
    }

    // The cast to a reference throws if the current keyring is not the in-memory one, so these
    // tests cannot touch the keyring of the person running them.
    keyring::MemoryKeyring& ring = dynamic_cast<keyring::MemoryKeyring&>(keyring::current());
    TempDir dir, web, store;
    LoopbackServer webServer{QStringLiteral("web_server.py"), {web.path()}};
    testsupport::StartupRoles roles;
    std::unique_ptr<LoopbackServer> service;
    // Declared last and so destroyed first, while the service, the roles and the folders it uses
    // still exist.
    std::unique_ptr<TNetF> window;
};

} // namespace

TEST(RemoteWindowCodes, DecimalCodesBothWays)
{
    // Each character becomes three decimal digits, padded with zeros: a is 97 and gives 097, and
    // the character 1 gives 001.
    EXPECT_EQ(TNetF::ToDecimalCodes("abc"), "097098099");
    EXPECT_EQ(TNetF::ToDecimalCodes("a\x01"), "097001");
    // Decoding takes whole groups of three and drops an incomplete tail: "0970" gives "a" from 097
    // and loses the last 0, while "09" has no whole group and gives nothing.
    const struct { const char* in; const char* out; } cases[] = {
        {"097098", "ab"}, {"0970", "a"}, {"09", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(TNetF::FromDecimalCodes(c.in), c.out) << c.in;
}

TEST_F(RemoteWindow, RememberedLoginIsFilledAndAnEarlierPasswordMovesToTheKeyring)
{
    const struct {
        const char* name;
        bool keyring;
        const char* pass;   // what the password field shows
    } cases[] = {{"keyring", true, "AB"}, {"no keyring", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        ring.entries.clear();
        ring.available = c.keyring;
        roles.WriteSetting("CONST", "MEMOPASS", "DA");
        // The stored forms are decimal codes: 097098 reads as "ab" and 065066 as "AB", the values
        // expected in the fields below.
        roles.WriteLocalSetting("CONST", "EM", "097098");
        roles.WriteLocalSetting("CONST", "PS", "065066");
        Opened o = open();
        EXPECT_TRUE(o.checked);
        EXPECT_EQ(o.email, "ab");
        EXPECT_EQ(o.pass, c.pass);
        // The password leaves the settings file in both cases, even when there is no keyring to
        // receive it. The file is also searched as raw bytes, since an empty setting alone would
        // not show that the digits are gone.
        EXPECT_EQ(roles.ReadLocalSetting("CONST", "PS"), "");
        EXPECT_FALSE(readFile(roles.LocalSettingsFile()).contains("065066"));
        // Switched on again just for looking inside, so that "none" means nothing was stored and
        // not that the keyring could not be asked.
        ring.available = true;
        EXPECT_EQ(ring.read(window->PasswordKey()).value_or("none"), c.keyring ? "AB" : "none");
        EXPECT_TRUE(shown().isEmpty()) << shown().join("|").toStdString();
        // Read once: the next opening takes it from the keyring alone.
        ring.available = c.keyring;
        o = open();
        EXPECT_EQ(o.pass, c.pass);
    }
}

TEST_F(RemoteWindow, LoginRemembersOrForgetsAndShowsTheRightPanels)
{
    start(false);
    window->MemoCheck->setChecked(true);
    login();
    EXPECT_EQ(roles.ReadSetting("CONST", "MEMOPASS"), "DA");
    EXPECT_EQ(TNetF::FromDecimalCodes(roles.ReadLocalSetting("CONST", "EM")), "ana@exemplu.ro");
    // The password is looked for as plain text in both settings files; the keyring is the one
    // place expected to hold it.
    EXPECT_FALSE(readFile(roles.LocalSettingsFile()).contains("PAROLA"));
    EXPECT_FALSE(readFile(roles.DataSettingsFile()).contains("PAROLA"));
    EXPECT_EQ(ring.read(window->PasswordKey()).value_or(""), "PAROLA");
    // An unconfirmed account: code and account panels.
    EXPECT_EQ(panels(), "01100");
    EXPECT_EQ(window->EmailL->text(), "ana@exemplu.ro");
    EXPECT_EQ(window->DataInL->text(), "01.02.2019");
    EXPECT_TRUE(shown().isEmpty()) << shown().join("|").toStdString();

    // Brings the login panel back, as the first login replaced it with the code and account
    // panels.
    window->ShowPanels("1");
    window->MemoCheck->setChecked(false);
    // The login is refused, yet the unchecked box still takes effect: the address, the keyring
    // entry and the setting are all cleared by an attempt that fails.
    login(QStringLiteral("GRESIT"));
    EXPECT_EQ(roles.ReadSetting("CONST", "MEMOPASS"), "NU");
    EXPECT_EQ(roles.ReadLocalSetting("CONST", "EM"), "");
    EXPECT_TRUE(ring.entries.isEmpty());
    EXPECT_EQ(shown(), QStringList{"Conectare la server / \rParola este incorecta!"});
    EXPECT_FALSE(window->SendPassB->isHidden());
    EXPECT_EQ(panels(), "10000");
}

TEST_F(RemoteWindow, AnUnwritableSettingsFileWarnsAndTheLoginGoesOn)
{
    start(false);
    // Changed after start(), which creates its data folder. This one does not exist, so HOLVIK.set
    // cannot be written there.
    roles.DataDir = roles.DataDir + "/lipsa";
    window->MemoCheck->setChecked(true);
    login();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown().first().startsWith("Conectare la server / \r")) << shown().first().toStdString();
    EXPECT_TRUE(shown().first().contains("HOLVIK.set")) << shown().first().toStdString();
    EXPECT_EQ(panels(), "01100");
}

TEST_F(RemoteWindow, RememberedPasswordFillsTheNextOpeningUntilUnchecked)
{
    start();
    window->MemoCheck->setChecked(true);
    login();
    Opened o = open();
    EXPECT_TRUE(o.checked);
    EXPECT_EQ(o.email, "ana@exemplu.ro");
    EXPECT_EQ(o.pass, "PAROLA");

    // Unchecking alone is not what is tested: the login that follows is the step that forgets the
    // address and the password.
    window->MemoCheck->setChecked(false);
    login();
    o = open();
    EXPECT_FALSE(o.checked);
    EXPECT_EQ(o.email, "");
    EXPECT_EQ(o.pass, "");
    // Checked again, nothing is left to fill in.
    roles.WriteSetting("CONST", "MEMOPASS", "DA");
    o = open();
    EXPECT_EQ(o.email, "");
    EXPECT_EQ(o.pass, "");

    // Without a keyring the password is not remembered, and the clerk is told nothing.
    ring.available = false;
    window->MemoCheck->setChecked(true);
    login();
    o = open();
    EXPECT_EQ(o.email, "ana@exemplu.ro");
    EXPECT_EQ(o.pass, "");
    EXPECT_TRUE(shown().isEmpty()) << shown().join("|").toStdString();
}

TEST_F(RemoteWindow, MailedPasswordAndPasswordChange)
{
    start();
    // Offered only once the service has said the password is wrong.
    EXPECT_FALSE(open().sendPass);
    login(QStringLiteral("GRESIT"));
    ASSERT_FALSE(window->SendPassB->isHidden());
    window->SendPassBClick();
    EXPECT_TRUE(window->SendPassB->isHidden());
    EXPECT_EQ(requests().last()["lines"].toArray().toVariantList(), QVariantList{"/EMAIL_PASS"});
    EXPECT_EQ(shown().last(), "Mesaj de la Server / \rParola a fost trimisa pe email.");

    window->MemoCheck->setChecked(true);
    login();
    ASSERT_EQ(panels(), "00110");
    // The count is taken before the dialogs, so any request sent while one is open shows as a
    // difference.
    const auto before = requests().size();
    // Nothing typed: the balloon, and the dialog stays until closed; nothing is sent.
    testsupport::onModal<TEditPassF>([&](TEditPassF& d) {
        d.MemoBut->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ui::Hint1()->text(), "Nu ati scris nicio parola!");
        d.CloseBut->click();
    });
    window->PassChangeBClick();
    EXPECT_EQ(requests().size(), before);

    // Hidden as typed; a repetition that differs is typed again; nothing is sent before.
    testsupport::onModal<TEditPassF>([&](TEditPassF& d) {
        EXPECT_EQ(d.PassN->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.PassN2->echoMode(), QLineEdit::Password);
        QTest::keyClicks(d.PassN, "noua1");
        QTest::keyClick(d.PassN, Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.PassN2);
        QTest::keyClicks(d.PassN2, "noua2");
        d.MemoBut->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ui::Hint1()->text(), "Parola repetata nu este aceeasi! Scrieti-o inca o data.");
        // Only the repetition is emptied; the first field keeps "noua1", so typing the second
        // again is enough.
        EXPECT_EQ(d.PassN2->text(), "");
        EXPECT_EQ(requests().size(), before);
        QTest::keyClicks(d.PassN2, "noua1");
        d.MemoBut->click();
    });
    window->PassChangeBClick();
    // What was typed as "noua1" is sent in capitals, and the login at the end of the test uses
    // that form.
    EXPECT_EQ(requests().last()["lines"].toArray().toVariantList(), QVariantList{"/SET_PASS NOUA1"});
    EXPECT_TRUE(window->PassChangeB->isEnabled());
    // The login field and the remembered password are left as they were.
    EXPECT_EQ(window->Pass->text(), "PAROLA");
    EXPECT_EQ(ring.read(window->PasswordKey()).value_or(""), "PAROLA");
    // The service took it.
    window->ShowPanels("1");
    login(QStringLiteral("NOUA1"));
    EXPECT_EQ(panels(), "00110");
}

TEST_F(RemoteWindow, FailedUploadSaysTheSaveWasNotMade)
{
    const struct {
        const char* name;
        bool archiveMissing;  // the given archive cannot be copied: nothing is sent
        QStringList messages;
    } cases[] = {
        {"connection dropped", false,
         {"Transmitere date", "Salvare pe server / \rSalvarea nu s-a facut!"}},
        {"archive missing", true, {"Salvare pe server / \rSalvarea nu s-a facut!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also puts back a normal service, since the first case leaves one running that drops
        // uploads.
        start();
        login();
        ASSERT_EQ(panels(), "00110");
        if (c.archiveMissing) {
            // Set after the login, because a login with an archive named would start the upload on
            // its own.
            window->Archive = dir.file("gone.zqe");
        } else {
            // The service is changed after the login has succeeded, so the upload is the step that
            // meets the fault.
            serve("dropupload");
            testsupport::onModal<QInputDialog>([](QInputDialog& d) { d.reject(); });
        }
        // Starts the record afresh, so the messages compared below come from the upload alone.
        TErori::Instance().BeginScript();
        window->SaveButClick();
        QStringList seen = shown();
        ASSERT_EQ(seen.size(), c.messages.size()) << seen.join("|").toStdString();
        for (int i = 0; i < seen.size(); ++i)
            EXPECT_TRUE(seen[i].startsWith(c.messages[i])) << seen[i].toStdString();
        EXPECT_EQ(TErori::Instance().Shown().last().kind, TErori::mtError);
        EXPECT_FALSE(QFile::exists(store.file("copies/1")));
        window->Archive.clear();
        TErori::Instance().BeginScript();
    }
}

// A request the service holds up: over the modal remote window, the progress window's
// Renunta takes a click through the window system and stops it, and the window says so.
TEST_F(RemoteWindow, RenuntaOverTheModalWindowStopsAStalledRequest)
{
    start();
    // The answer is held back for 600000 ms, ten minutes, far beyond the first limit set below, so
    // a test that ends quickly was ended by the click.
    serve("slow", "600000");
    // Only ends the test should the click never arrive, with a message of its own.
    window->Pace->Limits = {30000, 1, 3600000};
    TContor& progress = TContor::Instance();
    // login() does not return while the request is stalled, so the click has to come from a timer
    // that runs during the wait. It looks for the button every 5 ms until the progress window is
    // up.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!progress.Renunta->isVisible())
            return;
        // Stopped before the click is queued, or later ticks could queue further clicks while the
        // button is still visible.
        watch.stop();
        testsupport::queueClick(progress.Renunta);
    });
    bool modalDuringRequest = false;
    testsupport::whenShown(window.get(), [&] {
        watch.start(5);
        // Read just before the request begins: the click proves something only if the remote
        // window really is modal at that time.
        modalDuringRequest = QApplication::activeModalWidget() == window.get();
        login();
        window->reject();
    });
    window->Execute();
    EXPECT_TRUE(modalDuringRequest);
    EXPECT_EQ(shown(), QStringList{"Transmitere date / \rOprire fortata."});
    EXPECT_FALSE(progress.isVisible());
    // The login panel must be usable again after the stop, so the clerk can try once more.
    EXPECT_TRUE(window->Panel2->isEnabled());
}

TEST_F(RemoteWindow, ConfirmationCode)
{
    start(false);
    login();
    const auto before = requests().size();
    // Seven digits are too many, and the window refuses them itself: the balloon appears and the
    // request count does not change.
    window->CodConf->setText("1234567");
    window->CheckCodBClick();
    EXPECT_EQ(ui::Hint1()->text(), "Cod incorect!");
    EXPECT_EQ(requests().size(), before);

    window->CodConf->setText("42");
    window->CheckCodBClick();
    // A short code is padded with zeros to six digits, so 42 travels as 000042. The account
    // information is asked for in the same request.
    EXPECT_EQ(requests().last()["lines"].toArray().toVariantList(), (QVariantList{"/CHECKCOD 000042", "/INFO"}));
    EXPECT_EQ(shown(), QStringList{"Verificare Cod / \rCodul introdus este incorect!"});
    EXPECT_EQ(panels(), "01100");

    // Padded to 012345, the code of the account, so a clerk who leaves out the leading zero is
    // still confirmed.
    window->CodConf->setText("12345");
    window->CheckCodBClick();
    EXPECT_EQ(panels(), "00110");
}

TEST_F(RemoteWindow, UploadListDeleteAndEmptyList)
{
    start();
    login();
    EXPECT_EQ(panels(), "00110");
    window->LoadButClick();
    EXPECT_EQ(panels(), "00101");
    EXPECT_EQ(window->SMDBGrid3->rowCount(), 0);
    EXPECT_FALSE(window->LoadSB->isEnabled());
    EXPECT_FALSE(window->DelSB->isEnabled());
    window->BackButClick();
    EXPECT_EQ(panels(), "00110");

    // A cancelled remark still uploads, with "***".
    testsupport::onModal<QInputDialog>([](QInputDialog& d) { d.reject(); });
    window->SaveButClick();
    const QJsonObject put = requests().last();
    EXPECT_EQ(put["lines"].toArray().toVariantList(), QVariantList{"/PUT_FILE ***"});
    // Each entry of files is a pair of name and size, the name here being that of the temporary
    // archive, which must be gone from the Temp folder after the upload.
    EXPECT_EQ(put["files"].toArray()[0].toArray()[0].toString(), "Srv");
    EXPECT_FALSE(QFile::exists(roles.TempDir + "/Srv"));
    EXPECT_TRUE(shown().isEmpty()) << shown().join("|").toStdString();

    window->LoadButClick();
    ASSERT_EQ(window->SMDBGrid3->rowCount(), 1);
    EXPECT_EQ(window->SMDBGrid3->item(0, 2)->text(), "***");
    EXPECT_EQ(window->SMDBGrid3->item(0, 0)->text().size(), 10);
    EXPECT_TRUE(window->DelSB->isEnabled());
    // Queued before the click, since the deletion asks for confirmation first.
    TErori::Instance().Answer(TErori::mrYes);
    window->DelSBClick();
    EXPECT_EQ(requests().last()["lines"].toArray().toVariantList(), QVariantList{"/DEL 1"});
    EXPECT_EQ(window->SMDBGrid3->rowCount(), 0);
    EXPECT_FALSE(window->LoadSB->isEnabled());
}

TEST_F(RemoteWindow, UploadGivenAnArchiveClosesTheWindowWithoutAMessage)
{
    start();
    writeFile(dir.file("auto.zqe"), "archive bytes");
    bool closedByUpload = false;
    testsupport::whenShown(window.get(), [&] {
        login();
        // Noted before reject(), which would close the window in any case and hide whether the
        // upload had done so. The reject() remains so that Execute ends even if it had not.
        closedByUpload = !window->isVisible();
        window->reject();
    });
    window->Execute(dir.file("auto.zqe"));
    const QJsonObject put = requests().last();
    EXPECT_EQ(put["lines"].toArray().toVariantList(), QVariantList{"/PUT_FILE Salvare la inchiderea programului."});
    // The size of "archive bytes", which is 13 characters long: the given file is sent as it is.
    EXPECT_EQ(put["files"].toArray()[0].toArray()[1].toInt(), 13);
    EXPECT_TRUE(closedByUpload);
    EXPECT_TRUE(shown().isEmpty()) << shown().join("|").toStdString();
}

TEST_F(RemoteWindow, LoadingRestoresARegisterAndRefusesAnythingElse)
{
    start();
    const QStringList refused[] = {{"notes.txt"}, {"volume.dbf", "Identificare.DBF", "CAP1.DBF"}};
    // Refused copies stay stored on the service, so the count grows across the cases and into the
    // accepted one.
    int copies = 0;
    for (const QStringList& files : refused) {
        SCOPED_TRACE(files.join(",").toStdString());
        storeCopy(files);
        window->LoadButClick();
        ASSERT_EQ(window->SMDBGrid3->rowCount(), ++copies);
        // Taken after storeCopy, whose login may itself write settings; what follows must show the
        // effect of the refused restore alone.
        const QByteArray settings = readFile(data("HOLVIK.set"));
        TErori::Instance().Answer(TErori::mrYes);
        window->LoadSBClick();
        EXPECT_FALSE(window->RestartNeeded);
        EXPECT_TRUE(shown().last().startsWith("Restaurare date / Restaurare esuata!")) << shown().join("|").toStdString();
        EXPECT_EQ(readFile(data("CAP1.DBF")), "old CAP1.DBF");
        EXPECT_EQ(readFile(data("HOLVIK.set")), settings);
    }

    storeCopy({"VOLUME.DBF", "IDENTIFICARE.DBF", "CAP1.DBF", "holvik.SET"});
    window->LoadButClick();
    ASSERT_EQ(window->SMDBGrid3->rowCount(), ++copies);
    // With three copies stored, the last row, 2, is the one just uploaded.
    window->SMDBGrid3->selectRow(copies - 1);
    // Two answers, used in order: Yes to the question before the restore, then OK to the message
    // that follows it.
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    window->LoadSBClick();
    EXPECT_TRUE(window->RestartNeeded);
    EXPECT_EQ(readFile(data("CAP1.DBF")), "new CAP1.DBF");
    // The settings file is accepted with this mixed spelling and read back under the name it had
    // in the copy.
    EXPECT_EQ(readFile(data("holvik.SET")), "new holvik.SET");
}

// A PinServer that is not a whole SHA-256 pins nothing: it is refused with its message before
// any connection, and it does not let the address file come over plain http, so no login with
// the password leaves. The pin typed with colons between its pairs is whole and logs in.
TEST_F(RemoteWindow, PinThatIsNotAWholeDigestLetsNoLoginLeave)
{
    const QString whole = certificatePin(TEST_SOURCE_DIR "/maintenance/remote/tls/server.pem");
    QString paired;
    // Rewrites the digest in capitals with a colon between pairs, so ab12 becomes AB:12. The i
    // test keeps a colon from being put in front of the first pair.
    for (int i = 0; i < whole.size(); i += 2)
        paired += (i ? ":" : "") + whole.mid(i, 2).toUpper();
    const QString refused = QStringLiteral("Amprenta certificatului serverului de copii, din setarile acestui calculator, nu este valida");
    const struct {
        const char* name;
        QString pin;
        int logins;   // reached by the service
    } cases[] = {
        {"pairs with colons", paired, 1},
        {"colon alone", ":", 0},
        {"colons and blanks", " : : ", 0},
        {"quoted blanks", "\"   \"", 0},
        {"one digit short", whole.left(63), 0},
        {"not hex", whole.left(63) + "g", 0},
        {"one byte long", whole + "00", 0},
    };
    start();
    // The service logs one line per login, so counting line ends counts the logins that reached
    // it.
    const auto logins = [this] { return readFile(store.file("logins.jsonl")).count('\n'); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        roles.WriteMachineSetting("PinServer", c.pin);
        TErori::Instance().BeginScript();
        // The log keeps growing over the cases, so each one is judged by the difference from this
        // count.
        const int before = int(logins());
        testsupport::whenShown(window.get(), [&] {
            // The same window serves every case and keyClicks adds to what a field holds, so the
            // text of the previous case has to be removed first.
            window->Email->clear();
            window->Pass->clear();
            QTest::keyClicks(window->Email, QStringLiteral("ana@exemplu.ro"));
            QTest::keyClicks(window->Pass, QStringLiteral("PAROLA"));
            QTest::mouseClick(window->LoginB, Qt::LeftButton);
            window->reject();
        });
        window->Execute();
        EXPECT_EQ(logins() - before, c.logins);
        const QStringList seen = shown();
        if (c.logins) {
            EXPECT_TRUE(seen.isEmpty()) << seen.join("|").toStdString();
        } else {
            // Exactly one message: a refused pin must not be followed by a second complaint about
            // a failed connection.
            ASSERT_EQ(seen.size(), 1);
            EXPECT_TRUE(seen.first().contains(refused)) << seen.first().toStdString();
        }
    }
}
