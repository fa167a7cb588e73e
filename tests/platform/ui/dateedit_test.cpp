// The date picker of the dialogs: Romanian calendar, today's page for an empty date, and a
// typed date that replaces the field.
#include "platform/ui/dateedit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>
#include <qpa/qwindowsysteminterface.h>
#include <gtest/gtest.h>

namespace {

const QDate kZero(1899, 12, 30);

struct Window {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    ui::DateEdit* date = new ui::DateEdit(&window);
    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(date);
        date->setMinimumDate(QDate(1752, 9, 14));
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    }
};

// Clicks the picker's drop-down arrow, as the clerk opens the calendar.
void openCalendar(QDateEdit* d)
{
    QStyleOptionComboBox o;
    o.initFrom(d);
    o.editable = true;
    o.subControls = QStyle::SC_All;
    const QRect arrow = d->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxArrow, d);
    QTest::mouseClick(d, Qt::LeftButton, {}, arrow.center());
}

// The window point over character `at` of the picker's text, for a click as the clerk's.
QPoint charPoint(QDateEdit* d, int at)
{
    auto* e = d->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    const int keep = e->cursorPosition();
    e->setCursorPosition(at);
    const QRect r = e->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    e->setCursorPosition(keep);
    return e->mapTo(d->window(), QPoint(r.center().x() + 2, r.center().y()));
}

// Every key of `text` queued at the window system before any is handled, as from a fast clerk
// or a keypad buffer; then one pass of the loop.
void queueKeys(const QString& text)
{
    for (const QChar c : text) {
        const int key = c == QLatin1Char('.') ? int(Qt::Key_Period) : c == QLatin1Char('/') ? int(Qt::Key_Slash) : int(c.unicode());
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                nullptr, t, key, Qt::NoModifier, QString(c));
    }
    QCoreApplication::processEvents();
}

} // namespace

TEST(DateEdit, RomanianCalendarStartingAtToday)
{
    ui::DateEdit d;
    EXPECT_EQ(d.date(), QDate::currentDate());
    EXPECT_EQ(d.displayFormat(), "dd.MM.yyyy");
    EXPECT_TRUE(d.calendarPopup());
    EXPECT_EQ(d.calendarWidget()->locale().monthName(12), "decembrie");
    EXPECT_EQ(d.calendarWidget()->locale().dayName(1, QLocale::ShortFormat).left(2).toLower(), "lu");
    EXPECT_EQ(d.calendarWidget()->firstDayOfWeek(), Qt::Monday);
}

TEST(DateEdit, AnEmptyDateOpensTheCalendarAtToday)
{
    Window w;
    w.date->setDate(kZero);
    openCalendar(w.date);
    ASSERT_TRUE(w.date->calendarWidget()->isVisible());
    EXPECT_EQ(w.date->calendarWidget()->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(w.date->calendarWidget()->monthShown(), QDate::currentDate().month());
    QTest::keyClick(w.date->calendarWidget(), Qt::Key_Escape);
    EXPECT_EQ(w.date->date(), kZero);
    // A real date opens the calendar at its own month.
    w.date->setDate(QDate(2016, 4, 9));
    openCalendar(w.date);
    ASSERT_TRUE(w.date->calendarWidget()->isVisible());
    EXPECT_EQ(w.date->calendarWidget()->yearShown(), 2016);
    EXPECT_EQ(w.date->calendarWidget()->monthShown(), 4);
    QTest::keyClick(w.date->calendarWidget(), Qt::Key_Escape);
}

TEST(DateEdit, ATypedDateReplacesTheField)
{
    Window w;
    w.date->setDate(kZero);
    // Reached with Tab.
    w.before->setFocus();
    QTest::keyClick(static_cast<QWindow*>(nullptr), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.date);
    QTest::keyClicks(nullptr, "15.03.2019");
    EXPECT_EQ(w.date->date(), QDate(2019, 3, 15));
    // A click on its year of an empty date: the year typed, the rest from today.
    w.date->setDate(kZero);
    w.before->setFocus();
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, charPoint(w.date, 8));
    ASSERT_EQ(QApplication::focusWidget(), w.date);
    QTest::keyClicks(nullptr, "2017");
    const QDate today = QDate::currentDate();
    EXPECT_EQ(w.date->date(), QDate(2017, today.month(), today.month() == 2 ? qMin(today.day(), 28) : today.day()));
    // A step from an empty date lands on today.
    w.date->setDate(kZero);
    QTest::keyClick(w.date, Qt::Key_Up);
    EXPECT_EQ(w.date->date(), today);
}

TEST(DateEdit, AWholeDateTypedReplacesTheFieldWhereverTheClickFell)
{
    Window w;
    struct Case {
        const char* typed;
        QDate expected;
    };
    const Case cases[] = {{"01.01.1960", QDate(1960, 1, 1)},
                          {"1.1.1960", QDate(1960, 1, 1)},
                          {"10/01/2019", QDate(2019, 1, 10)},
                          {"31012020", QDate(2020, 1, 31)}};
    const QDate starts[] = {kZero, QDate(2026, 2, 15), QDate(2026, 12, 31)};
    // Day, month and year parts of "dd.MM.yyyy".
    const int clicks[] = {1, 4, 8};
    for (const Case& c : cases)
        for (const QDate& start : starts)
            for (const int at : clicks)
                for (const bool burst : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("%1 from %2 clicked at %3%4")
                                     .arg(QLatin1String(c.typed), start.toString(u"dd.MM.yyyy"))
                                     .arg(at)
                                     .arg(burst ? QStringLiteral(", posted at once") : QString())
                                     .toStdString());
                    w.date->setDate(start);
                    w.before->setFocus();
                    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, charPoint(w.date, at));
                    ASSERT_EQ(QApplication::focusWidget(), w.date);
                    if (burst)
                        queueKeys(QLatin1String(c.typed));
                    else
                        QTest::keyClicks(nullptr, QLatin1String(c.typed));
                    EXPECT_EQ(w.date->date(), c.expected);
                    // A second click inside, at another part, and a second date: replaced again.
                    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, charPoint(w.date, (at + 4) % 9));
                    QTest::keyClicks(nullptr, "02.03.2004");
                    EXPECT_EQ(w.date->date(), QDate(2004, 3, 2));
                }
}

TEST(DateEdit, WholeDateForms)
{
    EXPECT_EQ(ui::DateEdit::WholeDate("7.3.2019"), QDate(2019, 3, 7));
    EXPECT_EQ(ui::DateEdit::WholeDate("07-03-2019"), QDate(2019, 3, 7));
    EXPECT_EQ(ui::DateEdit::WholeDate("07032019"), QDate(2019, 3, 7));
    for (const char* partial : {"2019", "07.03", "07.03.19", "0703201", "31.02.2019", "7..2019"})
        EXPECT_FALSE(ui::DateEdit::WholeDate(QLatin1String(partial)).isValid()) << partial;
}
