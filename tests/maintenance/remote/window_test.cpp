// The remote copy window against the loopback service: the remembered login, logging in, the
// confirmation code, uploads, the list of stored copies, deleting and loading one.
#include "maintenance/remotewindow.h"
#include "core/messagewindow.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "maintenance/remote/loopback.h"
#include "platform/ui/balloon.h"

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

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

const char* const kAccounts = R"({"ana@exemplu.ro": {"pass": "PAROLA", "confirmed": %1,
                                   "code": "012345", "created": "01.02.2019"}})";

class RemoteWindow : public ::testing::Test {
protected:
    void SetUp() override { TErori::Instance().BeginScript(); }
    void TearDown() override { TErori::Instance().EndScript(); }

    void start(bool confirmed = true)
    {
        // Machine settings in the test's own folder: tests running side by side each reach their own service.
        roles.ProgDir = roles.WinDir = dir.path();
        roles.DataDir = roles.LocalDataDir = dir.file("Data");
        roles.TempDir = dir.file("Temp");
        QDir().mkpath(roles.DataDir);
        QDir().mkpath(roles.TempDir);
        for (const char* name : {"VOLUME.DBF", "IDENTIFICARE.DBF", "CAP1.DBF", "HOLVIK.set"})
            writeFile(data(name), QByteArray("old ") + name);
        roles.Identity.Commune = QStringLiteral("BRAD");
        roles.Identity.County = 20;
        QDir().mkpath(web.file("demo/BackUpS"));
        writeFile(web.file("demo/BackUpS/adr.txt"), "127.0.0.1\r\n");
        writeFile(store.file("accounts.json"), QString::fromLatin1(kAccounts).arg(confirmed ? "true" : "false").toUtf8());
        service = std::make_unique<LoopbackServer>(QStringLiteral("backup_service.py"), QStringList{store.path()});
        roles.WriteMachineSetting("ServerWeb", webServer.url("ok"));
        roles.WriteMachineSetting("PortServer", QString::number(service->port()));
        window = std::make_unique<TNetF>(roles, roles);
        window->SetWaitLimit(3000);
    }
    QString data(const QString& name) const { return roles.DataDir + "/" + name; }
    void login(const QString& pass = QStringLiteral("PAROLA"))
    {
        window->Email->setText(QStringLiteral("ana@exemplu.ro"));
        window->Pass->setText(pass);
        window->LoginBClick();
    }
    QStringList shown() const
    {
        QStringList t;
        for (const auto& m : TErori::Instance().Shown())
            t << m.title + " / " + m.text;
        return t;
    }
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> out;
        QFile f(store.file("requests.jsonl"));
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd())
                out << QJsonDocument::fromJson(f.readLine()).object();
        return out;
    }
    QString panels() const
    {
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
        ASSERT_EQ(testsupport::run(testsupport::debianPython(), args), 0);
        window->Archive = dir.file("copy.zqe");
        login();
        window->Archive.clear();
    }

    TempDir dir, web, store;
    LoopbackServer webServer{QStringLiteral("web_server.py"), {web.path()}};
    testsupport::StartupRoles roles;
    std::unique_ptr<LoopbackServer> service;
    std::unique_ptr<TNetF> window;
};

} // namespace

TEST(RemoteWindowCodes, DecimalCodesBothWays)
{
    EXPECT_EQ(TNetF::ToDecimalCodes("abc"), "097098099");
    EXPECT_EQ(TNetF::ToDecimalCodes("a\x01"), "097001");
    const struct { const char* in; const char* out; } cases[] = {
        {"097098", "ab"}, {"0970", "a"}, {"09", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(TNetF::FromDecimalCodes(c.in), c.out) << c.in;
}

TEST_F(RemoteWindow, RememberedEmailIsFilledAndAnOldPasswordErased)
{
    start();
    roles.WriteSetting("CONST", "MEMOPASS", "DA");
    roles.WriteLocalSetting("CONST", "EM", "097098");
    roles.WriteLocalSetting("CONST", "PS", "065066");
    QString email, pass;
    bool checked = false;
    testsupport::whenShown(window.get(), [&] {
        email = window->Email->text();
        pass = window->Pass->text();
        checked = window->MemoCheck->isChecked();
        window->reject();
    });
    window->Execute();
    EXPECT_TRUE(checked);
    EXPECT_EQ(email, "ab");
    EXPECT_EQ(pass, "");
    EXPECT_EQ(roles.ReadLocalSetting("CONST", "PS"), "");
    EXPECT_FALSE(readFile(roles.LocalSettingsFile()).contains("065066"));
}

TEST_F(RemoteWindow, LoginRemembersOrForgetsAndShowsTheRightPanels)
{
    start(false);
    window->MemoCheck->setChecked(true);
    login();
    EXPECT_EQ(roles.ReadSetting("CONST", "MEMOPASS"), "DA");
    EXPECT_EQ(TNetF::FromDecimalCodes(roles.ReadLocalSetting("CONST", "EM")), "ana@exemplu.ro");
    EXPECT_FALSE(readFile(roles.LocalSettingsFile()).contains("PAROLA"));
    // An unconfirmed account: code and account panels.
    EXPECT_EQ(panels(), "01100");
    EXPECT_EQ(window->EmailL->text(), "ana@exemplu.ro");
    EXPECT_EQ(window->DataInL->text(), "01.02.2019");
    EXPECT_TRUE(shown().isEmpty()) << shown().join("|").toStdString();

    window->ShowPanels("1");
    window->MemoCheck->setChecked(false);
    login(QStringLiteral("GRESIT"));
    EXPECT_EQ(roles.ReadSetting("CONST", "MEMOPASS"), "NU");
    EXPECT_EQ(roles.ReadLocalSetting("CONST", "EM"), "");
    EXPECT_EQ(shown(), QStringList{"Conectare la server / \rParola este incorecta!"});
    EXPECT_FALSE(window->SendPassB->isHidden());
    EXPECT_EQ(panels(), "10000");
}

TEST_F(RemoteWindow, ConfirmationCode)
{
    start(false);
    login();
    const auto before = requests().size();
    window->CodConf->setText("1234567");
    window->CheckCodBClick();
    EXPECT_EQ(roles.Hint1()->text(), "Cod incorect!");
    EXPECT_EQ(requests().size(), before);

    window->CodConf->setText("42");
    window->CheckCodBClick();
    EXPECT_EQ(requests().last()["lines"].toArray().toVariantList(), (QVariantList{"/CHECKCOD 000042", "/INFO"}));
    EXPECT_EQ(shown(), QStringList{"Verificare Cod / \rCodul introdus este incorect!"});
    EXPECT_EQ(panels(), "01100");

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
    EXPECT_EQ(put["files"].toArray()[0].toArray()[0].toString(), "Srv");
    EXPECT_FALSE(QFile::exists(roles.TempDir + "/Srv"));
    EXPECT_TRUE(shown().isEmpty()) << shown().join("|").toStdString();

    window->LoadButClick();
    ASSERT_EQ(window->SMDBGrid3->rowCount(), 1);
    EXPECT_EQ(window->SMDBGrid3->item(0, 2)->text(), "***");
    EXPECT_EQ(window->SMDBGrid3->item(0, 0)->text().size(), 10);
    EXPECT_TRUE(window->DelSB->isEnabled());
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
        closedByUpload = !window->isVisible();
        window->reject();
    });
    window->Execute(dir.file("auto.zqe"));
    const QJsonObject put = requests().last();
    EXPECT_EQ(put["lines"].toArray().toVariantList(), QVariantList{"/PUT_FILE Salvare la inchiderea programului."});
    EXPECT_EQ(put["files"].toArray()[0].toArray()[1].toInt(), 13);
    EXPECT_TRUE(closedByUpload);
    EXPECT_TRUE(shown().isEmpty()) << shown().join("|").toStdString();
}

TEST_F(RemoteWindow, LoadingRestoresARegisterAndRefusesAnythingElse)
{
    start();
    storeCopy({"notes.txt"});
    window->LoadButClick();
    ASSERT_EQ(window->SMDBGrid3->rowCount(), 1);
    TErori::Instance().Answer(TErori::mrYes);
    window->LoadSBClick();
    EXPECT_FALSE(window->RestartNeeded);
    EXPECT_TRUE(shown().last().startsWith("Restaurare date / Restaurare esuata!")) << shown().join("|").toStdString();
    EXPECT_EQ(readFile(data("CAP1.DBF")), "old CAP1.DBF");

    storeCopy({"VOLUME.DBF", "IDENTIFICARE.DBF", "CAP1.DBF", "HOLVIK.set"});
    window->LoadButClick();
    ASSERT_EQ(window->SMDBGrid3->rowCount(), 2);
    window->SMDBGrid3->selectRow(1);
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    window->LoadSBClick();
    EXPECT_TRUE(window->RestartNeeded);
    EXPECT_EQ(readFile(data("CAP1.DBF")), "new CAP1.DBF");
}
