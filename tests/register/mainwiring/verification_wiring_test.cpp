// The verification as the program's entry wires it: the utilities entry and the reminder at
// the household window's opening.
#include "app/shell/mainwindow/fixture.h"
#include "app/shell/mainmenus.h"
#include "platform/ui/messagewindow.h"
#include "maintenance/verification.h"
#include "maintenance/verificationreminder.h"
#include "platform/sql/sql.h"
#include "register/householdwindow.h"
#include "register/mainwiring.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using form3test::MainWindow;

namespace {

// Closes the verification window once its run has completed; counts the runs.
void closeEachCompletedRun(TForm3& main, int& runs)
{
    // The timer belongs to the main form and goes on ticking after a run, so one call covers
    // several openings. The counter is held by reference and must live as long as the timer can
    // tick.
    auto* poll = new QTimer(&main);
    QObject::connect(poll, &QTimer::timeout, poll, [&main, &runs] {
        auto* w = main.findChild<TVerificareF*>();
        // Waiting for the closing text keeps the click from landing in the middle of a run. Once
        // the window is closed the visibility check fails, so a run is counted once.
        if (w && w->isVisible() && w->Label1->text() == QStringLiteral("Terminat.")) {
            ++runs;
            w->CloseBut->click();
        }
    });
    poll->start(5);
}

} // namespace

TEST(VerificationWiring, TheUtilitiesEntryRunsTheVerificationAlsoInReadOnlyWork)
{
    TErori::ScriptScope script;
    ConnectVerification();
    MainWindow m;
    m.roles.LoggedIn = true;
    m.roles.ReadOnly = true;
    QAction* entry = mainmenus::Entry(m.form.PopupMenu2, {QStringLiteral("Verificare integritate date")});
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled());
    int runs = 0;
    closeEachCompletedRun(m.form, runs);
    entry->trigger();
    TForm3::OpenVerification = nullptr;
    EXPECT_EQ(runs, 1);
    // The date is stored as a day count from 30 December 1899; 5 January 2026, for instance, is
    // 46027. It is written here although ReadOnly is set.
    EXPECT_EQ(m.roles.ReadSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTCHECK")),
              double(QDate(1899, 12, 30).daysTo(m.now.date())));
}

// Three openings: on an empty register there is no reminder, with one household the reminder leads
// to a run, and after that run the same day stays quiet.
TEST(VerificationWiring, TheHouseholdWindowsOpeningRemindsAndStartsTheRun)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.roles.LoggedIn = true;
    m.now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    m.settings.Siruta->setText(QStringLiteral("1017"));
    ConnectHouseholdWindow([](TEvidente& window, MainSession& main) { window.VerificationReminder = VerificationReminder(main); });
    // A brand-new register has nothing to verify: no reminder.
    int runs = 0, reminders = 0, households = 0;
    {
        auto* poll = new QTimer(&m.form);
        QObject::connect(poll, &QTimer::timeout, poll, [&] {
            if (auto* r = m.form.findChild<TVerifAntetF*>(); r && r->isVisible()) {
                ++reminders;
                // Should a reminder appear here it is counted and dismissed, so the test fails on
                // the count and does not hang in the dialog.
                r->reject();
            }
            if (TEvidente* ev = HouseholdWindow(m.form); ev && ev->isVisible()) ev->reject();
        });
        poll->start(5);
        m.form.MBut1Click();
        // Removed before the second part: left alive, it would reject the reminder that the next
        // timer has to accept, and no run would start.
        delete poll;
        EXPECT_EQ(reminders, 0);
    }
    // A single identification row is enough for the register to count as having something to
    // verify.
    sql::Database::instance().exec(QStringLiteral("INSERT INTO \"%1/Identificare.dbf\" (IDID, IDVOL, POZ) VALUES (1, 1, 1)")
                                       .arg(m.roles.DataDir));
    closeEachCompletedRun(m.form, runs);
    auto* poll = new QTimer(&m.form);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        if (auto* r = m.form.findChild<TVerifAntetF*>(); r && r->isVisible()) {
            ++reminders;
            // Accepting the reminder starts the run; the timer from closeEachCompletedRun ends it,
            // and only then can the household window be closed by this one.
            r->MemoBut->click();
        }
        if (TEvidente* ev = HouseholdWindow(m.form); ev && ev->isVisible()) {
            ++households;
            ev->reject();
        }
    });
    poll->start(5);
    m.form.MBut1Click();
    // Verified today: the second opening shows no reminder.
    m.form.MBut1Click();
    TForm3::OpenHousehold = nullptr;
    // Both clicks reach the household window, but only the first passes through the reminder and
    // the run: 1, 1 and 2.
    EXPECT_EQ(reminders, 1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(households, 2);
}
