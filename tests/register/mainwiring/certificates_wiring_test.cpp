// "Ade&verinta" on the household window opens the certificates of the current household, as
// the program's entry wires it.
#include "app/certificatewiring.h"
#include "core/mainwindow/fixture.h"
#include "core/messagewindow.h"
#include "documents/certificates/certificatelist.h"
#include "register/householdwindow.h"
#include "register/mainwiring.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using form3test::MainWindow;

TEST(CertificatesWiring, AdeverintaOpensTheListOfTheCurrentHousehold)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.roles.LoggedIn = true;
    m.now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    m.settings.Siruta->setText(QStringLiteral("1017"));
    auto& db = sql::Database::instance();
    const QString data = m.roles.DataDir;
    db.exec("INSERT INTO " + sql::quotedTable(data + "/Volume.dbf") + " (IDVOL, LOCALIT, TIPRA, VOLUM, NRFILE) VALUES (1, ?, 1, 1, 50)",
            {QStringLiteral("BERCENI")});
    db.exec("INSERT INTO " + sql::quotedTable(data + "/Identificare.dbf") + " (IDID, IDVOL, POZ, NUME1) VALUES (9, 1, 1, ?)",
            {QStringLiteral("POPESCU ION")});
    db.exec("INSERT INTO " + sql::quotedTable(data + "/AdevElib.dbf") + " (IDADEVEL, IDADEV, IDID, NRA) VALUES (3, 1, 9, 12)", {});
    ConnectHouseholdWindow([](TEvidente& window, TForm3& main) { GiveCertificates(window, main); });

    bool enabled = false;
    QString caption;
    size_t rows = 0;
    auto* poll = new QTimer(&m.form);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        TEvidente* ev = HouseholdWindow(m.form);
        if (auto* list = m.form.findChild<TAdevTab*>(); list && list->isVisible()) {
            caption = list->windowTitle();
            rows = list->Rows().size();
            list->reject();
            ev->reject();
        } else if (ev && ev->isVisible() && ev->isEnabled() && caption.isEmpty() && !enabled) {
            enabled = ev->AdevBut->isEnabled();
            // Clicked from outside this timer's handler: its list runs a loop of its own.
            if (enabled)
                QTimer::singleShot(0, ev->AdevBut, &QPushButton::click);
            else
                ev->reject();
        }
    });
    poll->start(5);
    m.form.MBut1Click();
    TForm3::OpenHousehold = nullptr;
    EXPECT_TRUE(enabled);
    EXPECT_EQ(caption, QStringLiteral("POPESCU ION"));
    EXPECT_EQ(rows, 1u);
}
