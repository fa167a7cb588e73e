// Certificate types on the certificate form, offscreen with scripted answers.
#include "documents/certificates/certificatemodels.h"
#include "platform/ui/windowsui.h"
#include "platform/ui/distinctlists.h"
#include "documents/certificates/certificatetypes.h"
#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "platform/ui/balloon.h"
#include "common/recording_shell.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QRegularExpression>
#include <QTest>

namespace {

using testsupport::RecordingShell;

// Each test starts from freshly made tables in its own temporary folder, with the two default
// types already added and their two messages already shown. Message windows take their answers
// from the script in the order queued, so a test queues an answer before the click that needs it.
class CertificateTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.ProgDir = dir.path();
        host.DataDir = dir.path() + QStringLiteral("/Data");
        host.TempDir = dir.path() + QStringLiteral("/Temp/TmpRA");
        host.WinDir = dir.path();
        host.Workstation = QStringLiteral("PC1");
        host.Identity.County = 0;
        host.Identity.Kind = 0;
        host.Identity.Commune = QStringLiteral("BERCENI");
        QDir().mkpath(host.DataDir);
        // The database object is shared by the whole process, so it is reset before the tables are
        // made in this test's folder, and again in TearDown.
        sql::Database::instance().reset();
        host.CreateTables();
        form = std::make_unique<TAdeverintaF>(host, host);
        TErori::Instance().BeginScript();
        // One answer for each default type: EnsureDefaultTypes shows a message for every type it
        // adds.
        TErori::Instance().Answer(TErori::mrOk);
        TErori::Instance().Answer(TErori::mrOk);
        form->EnsureDefaultTypes();
    }
    void TearDown() override
    {
        // A test may have set a shell that lived in its own body and is gone by now, so the
        // pointer is cleared before the form is destroyed.
        shell::setCurrent(nullptr);
        TErori::Instance().EndScript();
        form.reset();
        sql::Database::instance().reset();
    }
    // The tests read the columns by position: 0 is IDADEV, 1 TIPADEV, 2 SERVESTE and 3 OBS. The
    // tail is SQL put after the table name, and p holds the values for its question marks.
    std::vector<sql::Row> rows(const QString& tail = {}, const QVariantList& p = {})
    {
        return sql::Database::instance().select(
            QStringLiteral("SELECT IDADEV, TIPADEV, SERVESTE, OBS FROM ") + sql::quotedTable(host.DataDir + "/Adeverinte.dbf")
                + QLatin1Char(' ') + tail,
            p);
    }
    // The hint can keep an old text while hidden, so only a visible one counts; an empty result
    // means no balloon.
    QString balloon() { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }
    // Opens the new-type dialog, lets fill act on it, presses "&Memoreaza"; the balloon shown.
    QString addType(std::function<void(TDefAdev&)> fill)
    {
        QString shown;
        // The actions are registered before the dialog is opened, because they have to run while
        // AddModelButClick is still showing it.
        testsupport::whenShown(form->DefAdev, std::function<void()>([&] {
            fill(*form->DefAdev);
            form->DefAdev->MemoBut->click();
            shown = balloon();
            // Hidden once read, so that the next call cannot take this balloon for its own.
            ui::Hint1()->hide();
            // Refused input leaves the dialog open; it has to be closed here for AddModelButClick
            // to return.
            if (form->DefAdev->isVisible())
                form->DefAdev->reject();
        }));
        form->AddModelButClick();
        return shown;
    }

    // Members are destroyed in reverse order, so the form, which was built on host, would go
    // first, and the folder last.
    testsupport::TempDir dir;
    testsupport::StartupRoles host;
    std::unique_ptr<TAdeverintaF> form;
};

} // namespace

TEST_F(CertificateTypes, DefaultTypesAddedWithTheirMessageAndModel)
{
    // These are the messages recorded during SetUp, as the test starts no script of its own.
    const auto& shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, QStringLiteral("Adeverinta A.P.I.A. - 2019"));
    EXPECT_TRUE(shown[1].text.startsWith(QStringLiteral("Am adaugat in lista Adeverinta A.P.I.A.-P.J.-2019\r")));
    const auto r = rows(QStringLiteral("ORDER BY TIPADEV"));
    ASSERT_EQ(r.size(), 2u);
    // The model file is found by the type's identifier, not by its name, so each type has a model
    // of its own.
    for (const auto& row : r)
        EXPECT_TRUE(QFileInfo::exists(certificates::TypeModelFile(host.DataDir, row[0].toString())));
}

TEST_F(CertificateTypes, NewTypeStoredUpperCaseAndDuplicatesRefused)
{
    // Name, purpose and description go through SQL, and the apostrophes show that such a text is
    // stored whole. An empty result means that no balloon refused the entry.
    EXPECT_EQ(addType([](TDefAdev& d) {
                  d.TipAdev->setText(QStringLiteral("adev teren"));
                  d.Serveste->setText(QStringLiteral("notar's office"));
                  d.Obs->setText(QStringLiteral("O'Neil"));
                  d.CheckBoxes[1]->setChecked(true);
              }),
              QString());
    const auto r = rows(QStringLiteral("WHERE TIPADEV=?"), {QStringLiteral("ADEV TEREN")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][2].toString(), QStringLiteral("notar's office"));
    EXPECT_EQ(form->TipAdev->currentText(), QStringLiteral("ADEV TEREN"));
    EXPECT_TRUE(QFileInfo::exists(certificates::TypeModelFile(host.DataDir, r[0][0].toString())));
    // The log is searched in every column of every row, so the check does not depend on where the
    // text is kept.
    const auto log = sql::Database::instance().select(QStringLiteral("SELECT * FROM ") + sql::quotedTable(host.DataDir + "/Log.dbf"));
    bool logged = false;
    for (const auto& row : log)
        for (const auto& v : row)
            logged = logged || v.toString() == QStringLiteral("Adaugare model de adeverinta ADEV TEREN");
    EXPECT_TRUE(logged);

    // Each case breaks one rule and keeps the other field valid. "Adev Teren" clashes with the
    // stored "ADEV TEREN" because names are compared regardless of case, and a name or purpose of
    // blanks counts as empty.
    const struct { const char* name; const char* purpose; const char* balloon; } cases[] = {
        {"Adev Teren", "x", "Acesta Denumire exista deja!"},
        {"  ", "x", "Nu ati scris Denumirea Adeverintei!"},
        {"ALTA", " ", "Adeverinta asta nu serveste la nimic!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addType([&](TDefAdev& d) {
                      d.TipAdev->setText(QString::fromUtf8(c.name));
                      d.Serveste->setText(QString::fromUtf8(c.purpose));
                  }),
                  QString::fromUtf8(c.balloon));
    // The two default types and ADEV TEREN: the three refused entries added no row.
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(CertificateTypes, DeletedDefaultTypeComesBackWithANewIdentifier)
{
    const auto before = rows(QStringLiteral("WHERE TIPADEV=?"), {QStringLiteral("A.P.I.A. - 2019")});
    ASSERT_EQ(before.size(), 1u);
    // The path is taken while the type still exists, since its identifier cannot be read from the
    // table after the deletion.
    const QString oldModel = certificates::TypeModelFile(host.DataDir, before[0][0].toString());
    // A certificate issued with the type, with its document.
    const QString issued = sql::quotedTable(host.DataDir + "/AdevElib.dbf");
    // The issued certificate has its own identifier, 9, and refers to the type by the old IDADEV.
    sql::Database::instance().exec("INSERT INTO " + issued + " (IDADEVEL, IDADEV, IDID, NRA, TIPADEV) VALUES (9, ?, 1, 1, ?)",
                                   {before[0][0], QStringLiteral("A.P.I.A. - 2019")});
    testsupport::writeFile(dir.file("9.rtf"), "{\\rtf1 9}");
    // A new script also empties the list of shown messages, so those from SetUp are no longer in
    // it.
    TErori::Instance().BeginScript();
    // Answers the question that Button2Click asks before deleting.
    TErori::Instance().Answer(TErori::mrYes);
    ui::SelectComboItem(form->TipAdev, QStringLiteral("A.P.I.A. - 2019"));
    form->Button2Click();
    EXPECT_FALSE(QFileInfo::exists(oldModel));
    EXPECT_TRUE(rows(QStringLiteral("WHERE TIPADEV=?"), {QStringLiteral("A.P.I.A. - 2019")}).empty());
    // Deleting a type takes its row and its model only; certificates already issued with it keep
    // their row and their document.
    EXPECT_EQ(sql::Database::instance().scalar("SELECT COUNT(*) FROM " + issued + " WHERE IDADEVEL=9").toInt(), 1);
    EXPECT_TRUE(QFileInfo::exists(dir.file("9.rtf")));
    // One answer is enough, as the other default type is still in the list and is not added again.
    TErori::Instance().Answer(TErori::mrOk);
    form->EnsureDefaultTypes();
    const auto after = rows(QStringLiteral("WHERE TIPADEV=?"), {QStringLiteral("A.P.I.A. - 2019")});
    ASSERT_EQ(after.size(), 1u);
    // Certificate 9 still carries the old identifier, so reusing it would tie that certificate to
    // the newly made type.
    EXPECT_NE(after[0][0], before[0][0]);
    EXPECT_TRUE(QFileInfo::exists(certificates::TypeModelFile(host.DataDir, after[0][0].toString())));
    EXPECT_EQ(TErori::Instance().Shown().back().title, QStringLiteral("Adeverinta A.P.I.A. - 2019"));
}

TEST_F(CertificateTypes, ArrangingAMissingModelAndRestoringTheGenericModel)
{
    TErori::Instance().BeginScript();
    const auto r = rows(QStringLiteral("WHERE TIPADEV=?"), {QStringLiteral("A.P.I.A. - 2019")});
    // The type stays in the list while its model file is gone, which is the state Button3Click has
    // to report with the full path.
    QFile::remove(certificates::TypeModelFile(host.DataDir, r[0][0].toString()));
    ui::SelectComboItem(form->TipAdev, QStringLiteral("A.P.I.A. - 2019"));
    TErori::Instance().Answer(TErori::mrOk);
    form->Button3Click();
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].text,
              QStringLiteral("Fisierul ") + certificates::TypeModelFile(host.DataDir, r[0][0].toString())
                  + QStringLiteral(" nu exista!"));

    const QString adv = certificates::GenericModelFile(host.DataDir);
    TErori::Instance().BeginScript();
    TErori::Instance().Answer(TErori::mrOk);
    // No generic model has been written yet, so this click shows a single message and asks
    // nothing.
    form->DefAdev->Button1Click();   // nothing to restore
    ASSERT_FALSE(certificates::EnsureGenericModel(host.DataDir).isEmpty());
    // LibreOffice keeps a file of this name beside a document it has open, so its presence stands
    // for a model in use.
    testsupport::writeFile(QFileInfo(adv).path() + "/.~lock.Adv.rtf#", "x");
    // The first answer accepts the replacement, the second closes the message that it could not be
    // done.
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    form->DefAdev->Button1Click();   // held open
    EXPECT_TRUE(QFileInfo::exists(adv));
    QFile::remove(QFileInfo(adv).path() + "/.~lock.Adv.rtf#");
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    form->DefAdev->Button1Click();
    EXPECT_FALSE(QFileInfo::exists(adv));
    const auto& shown = TErori::Instance().Shown();
    // One window from the first click and two from each of the others, so 1 and 3 are the
    // questions, 2 the refusal and 4 the success.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].text, QStringLiteral("Matrita este deja cea originala!"));
    EXPECT_TRUE(shown[2].text.startsWith(QStringLiteral("Matrita nu poate fi inlocuita!")));
    EXPECT_EQ(shown[4].text, QStringLiteral("Matrita a fost inlocuita cu cea originala!"));
}

TEST_F(CertificateTypes, HelpAndTheGenericModelOpenThroughTheShell)
{
    RecordingShell desktop;
    shell::setCurrent(&desktop);
    // The carried models are saved to a separate folder to compare with, so the reference copies
    // cannot be mistaken for the files the form writes.
    testsupport::TempDir carried;
    ASSERT_TRUE(certificates::SaveCarriedModel("HelpMA", carried.file("h.rtf")));
    ASSERT_TRUE(certificates::SaveCarriedModel("ADV", carried.file("a.rtf")));

    // The help outlives the temporary folder, which is emptied at exit.
    form->BitBtn1->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    // The help is written beside the program, not in TempDir, which is why it can still be read
    // after ClearTempFiles.
    EXPECT_EQ(desktop.opened[0], QDir(host.ProgDir).filePath("HelpModel.rtf"));
    host.ClearTempFiles();
    EXPECT_EQ(testsupport::readFile(desktop.opened[0]), testsupport::readFile(carried.file("h.rtf")));

    // "&Editeaza Matrita": the carried model written when missing, an edited one opened as it stands.
    const QString adv = certificates::GenericModelFile(host.DataDir);
    ASSERT_FALSE(QFileInfo::exists(adv));
    form->DefAdev->Button3->click();
    EXPECT_EQ(testsupport::readFile(adv), testsupport::readFile(carried.file("a.rtf")));
    testsupport::writeFile(adv, "{\\rtf1 edited}");
    // The second click must not write the carried model over the user's text.
    form->DefAdev->Button3->click();
    EXPECT_EQ(testsupport::readFile(adv), QByteArray("{\\rtf1 edited}"));
    // The first entry is the help file; both clicks on the model open the same path.
    EXPECT_EQ(desktop.opened.mid(1), (QStringList{adv, adv}));
    EXPECT_TRUE(TErori::Instance().Shown().size() == 2);   // only the two default types' messages
}

TEST_F(CertificateTypes, DescriptionEditedOrCancelled)
{
    ui::SelectComboItem(form->TipAdev, QStringLiteral("A.P.I.A. - 2019"));
    // The label is clicked with a simulated mouse, so the form is put on screen first.
    form->show();
    // Reads the description from the table at each call, so it shows what was stored and not what
    // the form displays.
    const auto stored = [&] {
        return rows(QStringLiteral("WHERE TIPADEV=?"), {QStringLiteral("A.P.I.A. - 2019")})[0][3].toString();
    };
    // The cases run in order on the same row, so a cancelled one expects what the previous one
    // left. In the second the double quote becomes an apostrophe, runs of blanks shrink to one and
    // the ends are trimmed.
    const struct { const char* typed; bool ok; const char* expected; } cases[] = {
        {"alta", false, "Adeverinta A.P.I.A.-2019"},
        {"  O\"Neil   si  fiul ", true, "O'Neil si fiul"},
        {"nu se pastreaza", false, "O'Neil si fiul"},
    };
    for (const auto& c : cases) {
        QString caption, prompt;
        // Registered before the click, which opens the box and waits for it. Without accept() the
        // typed text counts as cancelled.
        testsupport::onModal<QInputDialog>([&](QInputDialog& box) {
            caption = box.windowTitle();
            prompt = box.labelText();
            box.setTextValue(QString::fromUtf8(c.typed));
            if (c.ok)
                box.accept();
        });
        QTest::mouseClick(form->ObsLabel, Qt::LeftButton);
        EXPECT_EQ(caption, QStringLiteral("A.P.I.A. - 2019"));
        EXPECT_EQ(prompt, QStringLiteral("Descriere"));
        // The table and the form are both checked, as a cancelled edit must change neither.
        EXPECT_EQ(stored(), QString::fromUtf8(c.expected));
        EXPECT_EQ(form->Obs->text(), QString::fromUtf8(c.expected));
    }
}
