// The suggestion form against the loopback web server: what arrives, what counts as confirmed,
// the refusals, and what the form remembers.
#include "maintenance/suggestions.h"
#include "platform/ui/windowsui.h"
#include "maintenance/httpdownload.h"
#include "common/startup_roles.h"
#include "common/peak_memory.h"
#include "common/test_support.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/balloon.h"
#include "maintenance/remote/loopback.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// Each test sets up a loopback web server over its own folder and a form whose settings point at
// that server, drives the form or its download function, then reads back what the server logged
// and what the form left on disk. Declaration order matters: the server takes the path of web and
// the form takes roles, so both must exist first, and destruction runs the other way, the form
// going before the server and the folders.
struct Fixture {
    TempDir dir;
    TempDir web;
    LoopbackServer server{QStringLiteral("web_server.py"), {web.path()}};
    testsupport::StartupRoles roles;
    TSugestii form{roles, roles};
    // The mode becomes part of the server's address, so one running server can give a different
    // kind of answer for each address. The form is already built when this body runs, so the
    // settings written here reach it only because it reads them later.
    Fixture(const QString& mode = QStringLiteral("ok"))
    {
        // The folders are set before the machine setting is written, so the setting lands in the
        // test's own folder.
        roles.ProgDir = roles.WinDir = roles.DataDir = roles.TempDir = dir.path();
        roles.WriteMachineSetting("ServerWeb", server.url(mode));
    }
    // Fills in a sender and phone that pass the form's checks. Tests that need another commune,
    // phone or mail overwrite that field after this call, not before.
    void fill(const QString& name, const QString& text)
    {
        form.nume->setText(name);
        form.comuna->setText(QStringLiteral("ARAD / ARAD"));
        form.telefon_fax->setText(QStringLiteral("0744123456"));
        form.mail->setText(QStringLiteral("ion.pop@exemplu.ro"));
        form.produs->setPlainText(text);
    }
    // The suggestions the server decoded, in order.
    QList<QJsonObject> received() const
    {
        // The log holds one JSON object per line. If the file cannot be opened the list is empty,
        // which is how a test sees that nothing was sent.
        QList<QJsonObject> out;
        QFile f(web.file("suggestions.jsonl"));
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd())
                out << QJsonDocument::fromJson(f.readLine()).object();
        return out;
    }
};

// Each decoded field is an array of values, so a key sent twice or not at all shows up as a size
// other than 1. EXPECT is used because ASSERT cannot return from a function that has a result, and
// the empty case is handled before values[0] is touched.
QString only(const QJsonObject& record, const char* key)
{
    const auto values = record["fields"].toObject()[key].toArray();
    EXPECT_EQ(values.size(), 1) << key;
    return values.isEmpty() ? QString() : values[0].toString();
}

} // namespace

TEST(Suggestions, EveryFieldArrivesAsTyped)
{
    Fixture f;
    // The characters &, =, +, # and % all have a meaning inside an address. Left unescaped, the &
    // would start a new field and the # would cut the query off.
    const QString odd = QStringLiteral("Ion &=+#%? ăşţ");
    f.fill(odd, QStringLiteral("Buna ziua\nTest"));
    f.form.comuna->setText(QStringLiteral("ĂŞŢ & CO = 100% #1?"));
    f.form.MemoButClick();
    EXPECT_TRUE(f.form.Sent);
    EXPECT_TRUE(f.form.Succeeded);
    const auto got = f.received();
    ASSERT_EQ(got.size(), 1);
    const QString query = got[0]["query"].toString();
    // The raw query is checked beside the decoded fields: a space becomes +, the single \n of the
    // text becomes %0D%0A, and the @ of the mail becomes %40.
    EXPECT_TRUE(query.endsWith("produs=Buna+ziua%0D%0ATest")) << query.toStdString();
    EXPECT_TRUE(query.contains("mail=ion.pop%40exemplu.ro")) << query.toStdString();
    EXPECT_EQ(only(got[0], "nume"), odd);
    EXPECT_EQ(only(got[0], "comuna"), QStringLiteral("ĂŞŢ & CO = 100% #1?"));
    EXPECT_EQ(only(got[0], "telefon_fax"), QStringLiteral("0744123456"));
    EXPECT_EQ(only(got[0], "mail"), QStringLiteral("ion.pop@exemplu.ro"));
    EXPECT_EQ(only(got[0], "produs"), QStringLiteral("Buna ziua\r\nTest"));
    // Exactly the five form fields travel, so an extra parameter added to the address fails here.
    EXPECT_EQ(got[0]["fields"].toObject().size(), 5);
    EXPECT_EQ(got[0]["agent"].toString(), QStringLiteral("Sugestii"));
    EXPECT_FALSE(QFile::exists(f.dir.file("rezultat.txt")));
}

TEST(Suggestions, RefusesShortTextAndBadSenderAtTheControl)
{
    struct Case {
        const char* name;
        const char* phone;
        const char* mail;
        const char* text;
        const char* balloon;  // nullptr: sent
    };
    // Ten characters are the least accepted, and line breaks do not count: "12345\n6789" is ten
    // characters long with its break but nine without, so it is refused, while "12345\n67890" has
    // ten without it and is sent.
    const Case cases[] = {
        {"Ion", "0744123456", "ion@exemplu.ro", "123456789", "Sugestia dvs este prea scurta!"},
        {"Ion", "0744123456", "ion@exemplu.ro", "1234567890", nullptr},
        {"Ion", "0744123456", "ion@exemplu.ro", "12345\n6789", "Sugestia dvs este prea scurta!"},
        {"Ion", "0744123456", "ion@exemplu.ro", "12345\n67890", nullptr},
        {"Io", "0744123456", "ion@exemplu.ro", "1234567890", "Nume incorect!"},
        {"Ion", "0944123456", "ion@exemplu.ro", "1234567890", "Telefon incorect!"},
        {"Ion", "0744123456", "ion.exemplu.ro", "1234567890", "Email incorect!"},
    };
    Fixture f;
    for (const Case& c : cases) {
        // One form serves all the cases, so the flag left by a sent suggestion must be lowered
        // before a refusal can be told from it.
        f.form.Sent = false;
        f.fill(c.name, c.text);
        f.form.telefon_fax->setText(c.phone);
        f.form.mail->setText(c.mail);
        f.form.MemoButClick();
        EXPECT_EQ(f.form.Sent, c.balloon == nullptr) << c.text;
        if (c.balloon) {
            EXPECT_EQ(ui::Hint1()->text(), QString::fromUtf8(c.balloon)) << c.text;
        }
    }
    // The two cases with a null balloon are the ones that reach the server.
    EXPECT_EQ(f.received().size(), 2);
}

TEST(Suggestions, OnlyAWholeAnswerWithSuccesConfirms)
{
    // The last case adds a path segment after the mode, so the page asked for lies elsewhere on
    // the server.
    const std::pair<const char*, bool> cases[] = {
        {"ok", true}, {"lower", false}, {"e404", false}, {"e500", false}, {"cut", false}, {"ok/missing", false},
    };
    Fixture f;
    for (const auto& [mode, confirmed] : cases) {
        // SendUrl is given a complete address, so the checks on the form's fields play no part in
        // the result.
        EXPECT_EQ(f.form.SendUrl(f.server.url(mode) + "/sugestii.php?nume=x"), confirmed) << mode;
        EXPECT_FALSE(QFile::exists(f.dir.file("rezultat.txt"))) << mode;
    }
}

TEST(Suggestions, DownloadResults)
{
    Fixture f;
    testsupport::writeFile(f.web.file("page.txt"), "whole body");
    const QString target = f.dir.file("page.txt");
    // The results seen here are 0 for a stored file, 2 for a download that failed and 1 for a
    // target that cannot be written.
    EXPECT_EQ(TSugestii::DownloadFile(f.server.url("ok") + "/page.txt", target), 0);
    EXPECT_EQ(testsupport::readFile(target), QByteArray("whole body"));
    // A failed download keeps what the file held.
    EXPECT_EQ(TSugestii::DownloadFile(f.server.url("cut") + "/page.txt", target), 2);
    EXPECT_EQ(TSugestii::DownloadFile(f.server.url("e404") + "/page.txt", target), 2);
    // The next two addresses fail before any answer arrives: one names a port where no server is
    // expected, the other has no host at all.
    EXPECT_EQ(TSugestii::DownloadFile(QStringLiteral("http://127.0.0.1:1/page.txt"), target), 2);
    EXPECT_EQ(TSugestii::DownloadFile(QStringLiteral("/page.txt"), target), 2);
    EXPECT_EQ(testsupport::readFile(target), QByteArray("whole body"));
    // The server answers this address properly, as the first download showed, so the missing local
    // folder is what gives 1.
    EXPECT_EQ(TSugestii::DownloadFile(f.server.url("ok") + "/page.txt", f.dir.file("no/such/folder.txt")), 1);
}

TEST(Suggestions, HugeOrSilentAnswersFailTheDownloadInBoundedTimeAndMemory)
{
    Fixture f;
    testsupport::writeFile(f.web.file("page.txt"), "whole body");
    const QString target = f.dir.file("page.txt");
    // The file must hold a good body first, or the comparison at the end would prove nothing about
    // failed downloads.
    ASSERT_EQ(TSugestii::DownloadFile(f.server.url("ok") + "/page.txt", target), 0);
    httpdownload::SetTransferTimeout(1000);
    // 3 GiB announced; a body with no length that never ends; no answer at all (the server
    // stays silent for longer than the test may run: only the timeout ends that download).
    for (const char* mode : {"huge", "endless", "silent"})
        EXPECT_EQ(TSugestii::DownloadFile(f.server.url(mode) + "/page.txt", target), 2) << mode;
    // The limit is shared by later downloads in this process. The loop uses EXPECT, which does not
    // leave the test, so this line is reached even when a mode fails.
    httpdownload::SetTransferTimeout(30000);
    EXPECT_EQ(testsupport::readFile(target), QByteArray("whole body"));
    EXPECT_LT(testsupport::peakMemoryMiB(), 200);
}

TEST(Suggestions, ConfirmedSenderIsRememberedAndTheOperatorTold)
{
    struct Case {
        const char* mode;
        bool confirmed;
        quint8 kind;
    };
    for (const Case& c : {Case{"ok", true, TErori::mtInformation}, Case{"lower", false, TErori::mtError}}) {
        // A new fixture for each case, so the sender remembered by the confirmed case cannot be
        // found by the refused one.
        Fixture f(c.mode);
        f.roles.Identity.Commune = QStringLiteral("ARAD");
        f.roles.Identity.County = 1;
        TErori::ScriptScope script;
        // The answer is queued before Execute, since the message comes up while Execute is still
        // running.
        TErori::Instance().Answer(TErori::mrOk);
        testsupport::whenShown(&f.form, [&] {
            // With nothing remembered, the commune comes from the identity. This must be read
            // before fill, which overwrites the field.
            EXPECT_EQ(f.form.comuna->text(), "ARAD / " + f.roles.Identity.CountyName());
            f.fill(QStringLiteral("Ion Pop"), QStringLiteral("O sugestie lunga"));
            QTest::mouseClick(f.form.MemoBut, Qt::LeftButton);
        });
        EXPECT_EQ(f.form.Execute(), c.confirmed) << c.mode;
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Transmitere Sugestie"));
        EXPECT_EQ(TErori::Instance().Shown()[0].kind, c.kind);
        // The text is cleared only after a confirmed sending; after a failure it stays, so it can
        // be sent again.
        EXPECT_EQ(f.form.produs->toPlainText().isEmpty(), c.confirmed);
        EXPECT_EQ(f.roles.ReadMachineSetting("SugestieNume"), c.confirmed ? "Ion Pop" : "");
        EXPECT_EQ(f.roles.ReadMachineSetting("Mail"), c.confirmed ? "ion.pop@exemplu.ro" : "");
    }
}

TEST(Suggestions, RememberedSenderFillsTheFormAndEscSendsNothing)
{
    Fixture f;
    f.roles.WriteMachineSetting("SugestieNume", "Ana");
    f.roles.WriteMachineSetting("Telefon_fax", "0744000111");
    f.roles.WriteMachineSetting("Mail", "ana@exemplu.ro");
    f.roles.WriteMachineSetting("SugestieComuna", "BRAD / HUNEDOARA");
    TErori::ScriptScope script;
    testsupport::whenShown(&f.form, [&] {
        EXPECT_EQ(f.form.nume->text(), "Ana");
        EXPECT_EQ(f.form.telefon_fax->text(), "0744000111");
        EXPECT_EQ(f.form.mail->text(), "ana@exemplu.ro");
        EXPECT_EQ(f.form.comuna->text(), "BRAD / HUNEDOARA");
        QTest::keyClick(&f.form, Qt::Key_Escape);
    });
    EXPECT_FALSE(f.form.Execute());
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    EXPECT_TRUE(f.received().isEmpty());
}
