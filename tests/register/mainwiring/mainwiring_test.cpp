// "Evidenta" on the main window opens the household window, as the program's entry wires it.
#include "app/shell/mainwindow/fixture.h"
#include "platform/ui/messagewindow.h"
#include "platform/sql/sql.h"
#include "register/householdwindow.h"
#include "register/mainwiring.h"
#include "register/volumedialog.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using form3test::MainWindow;

// The opening click does not return until the window is closed, so each click is preceded by a
// timer that reads the window and closes it from inside. Two clicks must give two showings of one
// and the same object.
TEST(MainWiring, EvidentaOpensTheHouseholdWindowOnTheWorkingYearOnce)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.roles.LoggedIn = true;
    m.now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    m.settings.Siruta->setText(QStringLiteral("1017")); // a UAT of the carried list
    // The clock above says 2026, so the "2017" expected at the end can only come from this choice.
    m.form.Anul->setCurrentIndex(2);                      // 2017
    ConnectHouseholdWindow();

    int shown = 0;
    QString year;
    bool volumeDialog = false;
    // Must be called before the click that opens the window. It starts a timer for one opening;
    // the timer pointer is captured by value because this lambda has returned by the time the
    // first tick comes.
    auto closeWhenShown = [&] {
        QTimer* poll = new QTimer(&m.form);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            TEvidente* ev = HouseholdWindow(m.form);
            // Ticks that come before the window is made or shown are passed over, and the timer
            // goes on.
            if (!ev || !ev->isVisible())
                return;
            ++shown;
            year = ev->Anul->text();
            volumeDialog = ev->findChild<TVolAdd*>() != nullptr;
            ev->reject();
            // The timer is running its own handler here, so it is left to the event loop to
            // delete.
            poll->deleteLater();
        });
        poll->start(5);
    };

    closeWhenShown();
    m.form.MBut1Click();
    TEvidente* first = HouseholdWindow(m.form);
    ASSERT_NE(first, nullptr);
    // Changed after the first opening, so the reading below shows that TownCounty looks the county
    // up when called and does not keep the one it met when the window was made.
    m.settings.JudetC->setCurrentIndex(m.settings.JudetC->findText(QStringLiteral("PRAHOVA")));
    ASSERT_TRUE(first->TownCounty);
    EXPECT_EQ(first->TownCounty(), QStringLiteral("PRAHOVA"));   // the identity as it stands now
    closeWhenShown();
    m.form.MBut1Click();
    // The hook is static and would outlive this test's main window, so it is cleared for the tests
    // that follow.
    TForm3::OpenHousehold = nullptr;

    EXPECT_EQ(shown, 2);
    EXPECT_EQ(year, QStringLiteral("2017"));
    EXPECT_TRUE(volumeDialog);
    EXPECT_EQ(HouseholdWindow(m.form), first); // made once, reused
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

// The callback given to ConnectHouseholdWindow runs when the window is made, not at each opening:
// two openings, one call.
TEST(MainWiring, TheEntryConfiguresTheHouseholdWindowOnceWhenMade)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.roles.LoggedIn = true;
    m.now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    m.settings.Siruta->setText(QStringLiteral("1017"));
    int configured = 0;
    TForm3* owner = nullptr;
    // Captures the test's locals by reference, so the hook has to be cleared before they go out of
    // scope.
    ConnectHouseholdWindow([&](TEvidente& window, MainSession& main) {
        ++configured;
        owner = main.OwnerAs<TForm3>();
        window.Siruta.Pick = [](const QString&, QString&, QString&) { return QString(); };
    });
    for (int i = 0; i < 2; ++i) {
        QTimer* poll = new QTimer(&m.form);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            TEvidente* ev = HouseholdWindow(m.form);
            if (!ev || !ev->isVisible())
                return;
            ev->reject();
            poll->deleteLater();
        });
        poll->start(5);
        m.form.MBut1Click();
    }
    TForm3::OpenHousehold = nullptr;
    EXPECT_EQ(configured, 1);
    EXPECT_EQ(owner, &m.form);
    ASSERT_NE(HouseholdWindow(m.form), nullptr);
    // Read after the second opening: the function set in the single call is still on the window.
    EXPECT_TRUE(bool(HouseholdWindow(m.form)->Siruta.Pick));
}

// The window is opened straight at one household, found by town, volume type, volume number and
// position. The same path also makes and configures the window when it does not exist yet.
TEST(MainWiring, TheParcelSearchOpensTheHouseholdWindowAtTheChosenHousehold)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.roles.LoggedIn = true;
    m.now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    m.settings.Siruta->setText(QStringLiteral("1017"));
    m.form.Anul->setCurrentIndex(2);   // 2017
    auto& db = sql::Database::instance();
    const QString data = m.roles.DataDir;
    // The two volumes share town and number and differ only in TIPRA, so a search that left the
    // type out could land in the wrong one.
    db.exec("INSERT INTO " + sql::quotedTable(data + "/Volume.dbf") +
                " (IDVOL, LOCALIT, TIPRA, VOLUM, NRFILE) VALUES (1, 'BERCENI', 1, 1, 50), (2, 'BERCENI', 3, 1, 50)",
            {});
    db.exec("INSERT INTO " + sql::quotedTable(data + "/Identificare.dbf") +
                " (IDID, IDVOL, POZ, NUME1, NUME3) VALUES (7, 1, 1, 'POPESCU ION', ''), (8, 2, 1, '', 'AGRO SRL'),"
                " (9, 2, 2, '', 'FERMA SRL')",
            {});
    int configured = 0;
    ConnectHouseholdWindow([&](TEvidente&, MainSession&) { ++configured; });
    // Stays -1 if the window is never shown, which no inserted IDID matches.
    qint64 idid = -1;
    auto* poll = new QTimer(&m.form);
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        TEvidente* ev = HouseholdWindow(m.form);
        if (!ev || !ev->isVisible())
            return;
        idid = ev->CurrentIdid();
        ev->reject();
        poll->deleteLater();
    });
    poll->start(5);
    // Type 3 and volume 1 in BERCENI give IDVOL 2; position 2 in it is IDID 9. Ignoring the
    // position could give 8, ignoring the type could give 7.
    OpenHouseholdAt(m.form, QStringLiteral("BERCENI"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2"));
    TForm3::OpenHousehold = nullptr;
    EXPECT_EQ(configured, 1);
    EXPECT_EQ(idid, 9);
}
