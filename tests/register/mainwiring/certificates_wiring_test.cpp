// "Ade&verinta" on the household window opens the certificates of the current household, as
// the program's entry wires it, and a certificate issued there reads the window's household.
#include "app/certificatewiring.h"
#include "app/shell/mainwindow/fixture.h"
#include "platform/ui/messagewindow.h"
#include "documents/certificates/certificatelist.h"
#include "documents/certificates/certificatetypes.h"
#include "documents/certificates/repeatedheaders.h"
#include "common/docx_parts.h"
#include "platform/shell/shell.h"
#include "register/householdwindow.h"
#include "register/mainwiring.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using form3test::MainWindow;

namespace {

// Records the path of each document instead of opening it and reports success, so the test can
// check which file was handed over without starting a viewer.
class NoShell : public shell::Shell {
public:
    bool open(const QString& path, const QString&) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};

} // namespace

// Runs the whole path from the main window's button to the printed document: household window,
// certificates list, certificate form, .docx file. The windows open one inside another while the
// test waits in MBut1Click(), so a timer does the clerk's work, acting on the innermost visible
// window at each tick. Records are inserted before any window opens, and the results are checked
// once all have closed.
TEST(CertificatesWiring, AdeverintaOpensTheListOfTheCurrentHouseholdAndIssuesForIt)
{
    // The program itself turns the certificate into the document LibreOffice prints.
    REQUIRE_READER(soffice, "soffice");
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);   // the two paying-agency types added
    TErori::Instance().Answer(TErori::mrOk);
    NoShell recorder;
    shell::setCurrent(&recorder);
    MainWindow m;
    m.roles.LoggedIn = true;
    m.now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    m.settings.Siruta->setText(QStringLiteral("1017"));
    m.form.Anul->setCurrentIndex(4);   // 2019
    const QString folder = m.prog.path() + QStringLiteral("/Adeverinte");
    QDir().mkpath(folder);
    m.settings.CaleAdev->setText(folder);
    auto& db = sql::Database::instance();
    const QString data = m.roles.DataDir;
    db.exec("INSERT INTO " + sql::quotedTable(data + "/Volume.dbf") + " (IDVOL, LOCALIT, TIPRA, VOLUM, NRFILE) VALUES (1, ?, 1, 1, 50)",
            {QStringLiteral("BERCENI")});
    db.exec("INSERT INTO " + sql::quotedTable(data + "/Identificare.dbf") + " (IDID, IDVOL, POZ, NUME1, STRADA1) VALUES (9, 1, 1, ?, ?)",
            {QStringLiteral("POPESCU ION"), QStringLiteral("MORII")});
    db.exec("INSERT INTO " + sql::quotedTable(data + "/Cap1.dbf") + " (IDID, ANUL, RAND, NUME, PRENUME, CNP, DENUM) VALUES (9, 2019, 1, ?, ?, ?, ?)",
            {QStringLiteral("POPESCU"), QStringLiteral("ION"), QStringLiteral("1800101400011"), QStringLiteral("CAP")});
    // An earlier certificate of household 9, so the list starts with one row and must end with
    // two.
    db.exec("INSERT INTO " + sql::quotedTable(data + "/AdevElib.dbf") + " (IDADEVEL, IDADEV, IDID, NRA) VALUES (3, 1, 9, 12)", {});
    // The new certificate takes its number from this counter, which is why the file expected below
    // is 20.docx.
    m.roles.SetId(QStringLiteral("IDADEVEL"), 20);
    ConnectHouseholdWindow([](TEvidente& window, MainSession& main) { GiveCertificates(window, main); });

    bool enabled = false, added = false;
    QString caption;
    size_t rows = 0;
    auto* poll = new QTimer(&m.form);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        // Looked up afresh at each tick, because the windows come into being as the test goes on.
        // The form is tried before the list and the list before the household window, since the
        // outer ones stay visible behind the inner.
        TEvidente* ev = HouseholdWindow(m.form);
        auto* list = m.form.findChild<TAdevTab*>();
        auto* form = m.form.findChild<TAdeverintaF*>();
        // Buttons that open a window of their own are pressed from outside this handler.
        if (form && form->isVisible()) {
            form->TipAdev->setCurrentIndex(form->TipAdev->findText(QStringLiteral("A.P.I.A. - 2019")));
            form->Intocmit->setText(QStringLiteral("GEO"));
            form->ListButon->click();
        } else if (list && list->isVisible()) {
            caption = list->windowTitle();
            // Read at each visit to the list, so the last value, taken after the certificate was
            // issued, is the one checked.
            rows = list->Rows().size();
            if (!added) {
                added = true;
                QTimer::singleShot(0, list->AddBut, &QPushButton::click);
            } else {
                // On the return visit both windows are closed, inner one first, which lets
                // MBut1Click() below return.
                list->reject();
                ev->reject();
            }
        } else if (ev && ev->isVisible() && ev->isEnabled() && !enabled) {
            // Also keeps the button from being pressed twice. If it is disabled the window is
            // dismissed, so the test fails on its checks and does not hang.
            enabled = ev->AdevBut->isEnabled();
            if (enabled)
                QTimer::singleShot(0, ev->AdevBut, &QPushButton::click);
            else
                ev->reject();
        }
    });
    poll->start(5);
    m.form.MBut1Click();
    // The hook and the shell are global. Both are cleared here, the shell before the local
    // recorder it points to goes out of scope.
    TForm3::OpenHousehold = nullptr;
    shell::setCurrent(nullptr);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(caption, QStringLiteral("POPESCU ION"));
    EXPECT_EQ(rows, 2u);
    // The paying-agency model's tables have header rows: the certificate is the .docx that repeats them.
    ASSERT_EQ(recorder.opened, QStringList{folder + QStringLiteral("/20.docx")});
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/20.rtf")));
    const QByteArray document = testsupport::docxBody(folder + QStringLiteral("/20.docx"));
    EXPECT_TRUE(document.contains("<w:tblHeader/>"));
    // The mark that flags header rows must have been turned into real header properties and must
    // not appear in the printed text.
    EXPECT_FALSE(document.contains(certificates::kHeaderMark));
    // The parts come from different tables: the name and street from Identificare, the code from
    // Cap1, the locality from Volume.
    for (const char* part : {"POPESCU ION", "1800101400011", "satul BERCENI, str.MORII", "2019"})
        EXPECT_TRUE(document.contains(part)) << part;
}
