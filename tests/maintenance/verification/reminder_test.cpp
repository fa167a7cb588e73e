// The verification reminder: when it is due, what each way of leaving it stores, and the
// verification it starts.
#include "maintenance/verificationreminder.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QComboBox>
#include <QTest>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

const QDate kDay(2026, 3, 10);
// Day number counted from 30 December 1899, the form in which LASTCHECK is stored; kDay gives
// 46091.
const qint64 kD = QDate(1899, 12, 30).daysTo(kDay);

struct Roles {
    TempDir dir;
    testsupport::StartupRoles roles;
    QDate today = kDay;
    Roles()
    {
        roles.DataDir = roles.ProgDir = roles.LocalDataDir = dir.path();
        // Reads today at each call, so a test that changes today moves the clock for the windows
        // already built on these roles.
        roles.Clock = [this] { return QDateTime(today, QTime(8, 30)); };
    }
    double stored() const { return roles.ReadSettingNumber("CONST", "LASTCHECK"); }
};

// Runs the opening's duty on w, doing act on the reminder when it shows; true when it showed.
bool remind(TVerifAntetF& w, std::function<void()> act, bool* started = nullptr)
{
    bool shown = false;
    // While the reminder shows, Remind does not return, so the test acts from a timer that fires
    // inside the reminder's event loop.
    QTimer guard;
    guard.setInterval(10);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        // shown is set before act runs, so a timeout that arrives during act cannot run it a
        // second time.
        if (!w.isVisible() || shown) return;
        shown = true;
        act();
        // An act that leaves the reminder open, such as an empty one, would otherwise keep Remind
        // from returning.
        if (w.isVisible()) w.reject();
    });
    guard.start();
    w.Remind([started] {
        if (started) *started = true;
    });
    return shown;
}

} // namespace

TEST(VerificationReminder, DueAfter91DaysAndAtOnceWhenNeverVerified)
{
    Roles r;
    EXPECT_TRUE(TVerifAntetF::Due(r.roles));
    // On day 46091 a last check on 46000 is 91 days old and due; 46001.75, which is 18:00 on the
    // day after, is not.
    for (const auto& [last, due] : std::vector<std::pair<double, bool>>{{double(kD - 91), true},
                                                                        {double(kD - 90) + 0.75, false},
                                                                        {double(kD), false}}) {
        r.roles.WriteSettingNumber("CONST", "LASTCHECK", last);
        EXPECT_EQ(TVerifAntetF::Due(r.roles), due) << last;
    }
}

TEST(VerificationReminder, TomorrowStoresDMinus90AndComesBackTheNextDay)
{
    Roles r;
    TVerifAntetF w(r.roles);
    bool started = false;
    EXPECT_TRUE(remind(w, [&] {
        w.AmanaB->setCurrentIndex(1);
        w.CloseBut->click();
    }, &started));
    EXPECT_FALSE(started);
    // 46091 - 90 = 46001: 90 days old today, so not due, and 91 days old tomorrow, so due again.
    EXPECT_EQ(r.stored(), double(kD - 90));
    EXPECT_TRUE(w.Postponed);
    EXPECT_FALSE(remind(w, [] {}));

    // A new window has Postponed unset, so here the stored date alone keeps the reminder quiet.
    TVerifAntetF restarted(r.roles);
    EXPECT_FALSE(remind(restarted, [] {}));
    r.today = kDay.addDays(1);
    EXPECT_TRUE(remind(restarted, [] {}));
    EXPECT_EQ(restarted.AmanaB->currentIndex(), 0);
}

TEST(VerificationReminder, EscStoresNothingAndItReturnsInTheSameRun)
{
    Roles r;
    r.roles.WriteSettingNumber("CONST", "LASTCHECK", double(kD - 200));
    TVerifAntetF w(r.roles);
    EXPECT_TRUE(remind(w, [&] { QTest::keyClick(&w, Qt::Key_Escape); }));
    EXPECT_EQ(r.stored(), double(kD - 200));
    EXPECT_FALSE(w.Postponed);
    // With Postponed unset and the old date still stored, the same window object shows again.
    EXPECT_TRUE(remind(w, [] {}));
}

TEST(VerificationReminder, StartStoresNothingAndStartsTheVerification)
{
    Roles r;
    TVerifAntetF w(r.roles);
    bool started = false;
    EXPECT_TRUE(remind(w, [&] { w.MemoBut->click(); }, &started));
    EXPECT_TRUE(started);
    // A LASTCHECK that was never written reads as 0, so 0 here means that starting stored nothing.
    EXPECT_EQ(r.stored(), 0.0);
    EXPECT_FALSE(w.Postponed);
}
