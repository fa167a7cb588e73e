// The working year: a year still to come is refused with the months left; "Evidenta" warns
// about the computer's date and the year chosen, then opens the register.
#include "fixture.h"
#include "platform/ui/windowsui.h"

#include "platform/ui/messagewindow.h"
#include "core/closing.h"
#include "platform/ui/balloon.h"

#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using form3test::MainWindow;

// Drives the main window's year list and its "Evidenta" button with the date set through m.now,
// then reads back the messages, the balloon and the working year. The tests that build a window
// open a ScriptScope first and queue the answers its messages will need, because a click handler
// runs to its end before the checks that follow it. TForm3::OpenHousehold is a static hook that
// outlives a test, so the tests that set it to a lambda over their own locals put it back to
// nullptr.
TEST(Form3Year, ChoosingAYearStillToCome)
{
    // The months are whole ones up to 1 January of the chosen year: 33 months from 5 March 2016
    // end on 5 December 2018, and a 34th would pass 1 January 2019. From 15 December no whole
    // month is left, yet the text says "o luna". With the clock in 2014 the later year 2019 is
    // accepted without a message.
    const struct {
        QDate today;
        const char* chosen;
        const char* text;   // "" no message
        const char* after;  // the year shown afterwards ("" none)
    } cases[] = {
        {QDate(2016, 3, 5), "2019", "\rAnul ales este incorect!\rMai aveti rabdare 33 luni!", "2016"},
        {QDate(2016, 12, 15), "2017", "\rAnul ales este incorect!\rMai aveti rabdare o luna!", "2016"},
        {QDate(2016, 11, 1), "2017", "\rAnul ales este incorect!\rMai aveti rabdare 2 luni!", "2016"},
        {QDate(2016, 3, 5), "2016", "", "2016"},
        {QDate(2016, 3, 5), "2015", "", "2015"},
        {QDate(2026, 1, 5), "2019", "", "2019"},
        {QDate(2014, 6, 1), "2019", "", "2019"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        TErori::ScriptScope script;
        MainWindow m;
        m.now = QDateTime(c.today, QTime(12, 0));
        // Queued for each row, though only the first three show a message that can use it.
        TErori::Instance().Answer(TErori::mrOk);
        const int index = m.form.Anul->findText(QString::fromLatin1(c.chosen));
        m.form.Anul->setCurrentIndex(index);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
        // emits it by hand.
        emit m.form.Anul->activated(index);
        const auto& shown = TErori::Instance().Shown();
        if (*c.text) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].title, QStringLiteral("ANUL ESTE INCORECT"));
            EXPECT_EQ(shown[0].text, QString::fromLatin1(c.text));
            EXPECT_EQ(shown[0].kind, TErori::mtError);
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        // A refused year falls back to the clock's own year, 2016 in those rows; an accepted one
        // stays selected.
        EXPECT_EQ(m.form.WorkingYear(), QString::fromLatin1(c.after));
    }
}

TEST(Form3Year, EvidentaWarnsThenOpensTheRegister)
{
    // No row stops the register from opening; they differ only in the warning. Only the year ahead
    // of the clock, 2019 in December 2018, also raises the balloon on the year list.
    const struct {
        QDate today;
        const char* year;
        const char* title;  // "" no message
        const char* text;
        bool balloon;
    } cases[] = {
        {QDate(2016, 3, 5), "2016", "Data Windows", "\rData calculatorului dvs. este INCORECTA!\rAstazi NU este 05.03.2016 !!", false},
        {QDate(2018, 12, 20), "2019", "ANUL in lucru", "\rANUL in lucru ales de dvs. este INCORECT!\rVerificati pe ce an lucrati !", true},
        {QDate(2019, 5, 2), "2017", "ANUL in lucru", "\rATENTIE !!\rLucrati pe un an anterior !", false},
        {QDate(2019, 5, 2), "2019", "", "", false},
        {QDate(2026, 1, 5), "2015", "", "", false},
        {QDate(2026, 1, 5), "2019", "", "", false},
    };
    int opened = 0;
    TForm3::OpenHousehold = [&opened](MainSession& f) {
        // The button must be disabled while the register is open; the check after the click sees
        // it enabled again.
        EXPECT_FALSE(f.OwnerAs<TForm3>()->MBut1->isEnabled());
        ++opened;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        TErori::ScriptScope script;
        MainWindow m;
        m.roles.LoggedIn = true;
        m.roles.ReadOnly = true;  // the identity check passes without the nomenclature
        m.now = QDateTime(c.today, QTime(12, 0));
        // Set without the activated signal, so that a year ahead of the clock is still selected
        // when the button is pressed.
        m.form.Anul->setCurrentIndex(m.form.Anul->findText(QString::fromLatin1(c.year)));
        TErori::Instance().Answer(TErori::mrOk);
        const int before = opened;
        m.form.MBut1Click();
        const auto& shown = TErori::Instance().Shown();
        if (*c.title) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].title, QString::fromLatin1(c.title));
            EXPECT_EQ(shown[0].text, QString::fromLatin1(c.text));
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        EXPECT_EQ(opened, before + 1);  // the warnings never stop it
        EXPECT_TRUE(m.form.MBut1->isEnabled());
        const auto* hint = ui::Hint1();
        // Hint1 may be null, so the pointer is tested first; a balloon that is hidden or belongs
        // to another control does not count.
        EXPECT_EQ(hint && hint->isVisible() && hint->control() == m.form.Anul, c.balloon);
        if (c.balloon) {
            EXPECT_EQ(hint->text(), QStringLiteral("Anul ales este incorect!"));
        }
    }
    TForm3::OpenHousehold = nullptr;
}

// ReadOnly is not set here, so the identity check really runs: it shows its message, opens the
// settings window and, once that is rejected, keeps the register closed.
TEST(Form3Year, EvidentaStopsWhenTheIdentityCheckFails)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.roles.LoggedIn = true;
    m.now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    bool opened = false;
    TForm3::OpenHousehold = [&opened](MainSession&) { opened = true; };
    TErori::Instance().Answer(TErori::mrOk);  // "Nu ati completat codul SIRUTA ..."
    // Queued before the click, because MBut1Click does not return while the settings window is
    // open; the timer fires in that window's event loop and closes it.
    QTimer::singleShot(0, &m.settings, [&] { m.settings.reject(); });
    m.form.MBut1Click();
    TForm3::OpenHousehold = nullptr;
    EXPECT_FALSE(opened);
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_TRUE(TErori::Instance().Shown()[0].text.contains(QStringLiteral("codul SIRUTA")));
}

TEST(Form3Year, FunctionKeysPressTheButtonsOnlyWhenShown)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    int opened = 0;
    TForm3::OpenHousehold = [&opened](MainSession&) { ++opened; };
    m.roles.ReadOnly = true;
    QTest::keyClick(m.form.Anul, Qt::Key_F1);
    EXPECT_EQ(opened, 0);  // logged out: "Evidenta" is hidden
    // Shown by hand instead of logging in, so visibility is the one thing that differs between the
    // two key presses.
    m.form.MBut1->show();
    QTest::keyClick(m.form.Anul, Qt::Key_F1);
    EXPECT_EQ(opened, 1);
    TForm3::OpenHousehold = nullptr;
}

TEST(Form3Year, MonthsUntil)
{
    // The count itself may be 0, as for 15 December; turning that into "o luna" is left to the
    // message.
    EXPECT_EQ(mainexit::MonthsUntil(QDate(2016, 3, 5), 2019), 33);
    EXPECT_EQ(mainexit::MonthsUntil(QDate(2016, 12, 15), 2017), 0);
}

// Arrow keys with no list open leave the working year alone: it is chosen from the list.
TEST(Form3Year, ArrowKeysDoNotChangeTheYear)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.now = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    m.form.show();
    m.form.activateWindow();
    // The keys below go to whichever window has the focus, so the test cannot go on until this one
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m.form, 60000));
    m.form.Anul->setFocus();
    const QString year = m.form.WorkingYear();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home}) {
        // With a null window QTest sends the key to the focus window, which passes it to the
        // focused control as it would a real key press.
        QTest::keyClick(static_cast<QWindow*>(nullptr), key);
        EXPECT_EQ(m.form.WorkingYear(), year) << key;
    }
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    m.form.hide();
}
