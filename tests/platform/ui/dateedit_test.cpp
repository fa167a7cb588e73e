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
    // A click on its year: a year typed replaces "1899".
    w.date->setDate(kZero);
    w.before->setFocus();
    const QPoint year(w.date->contentsRect().left() + 4 + w.date->fontMetrics().horizontalAdvance("30.12.18"),
                      w.date->height() / 2);
    QTest::mouseClick(w.date, Qt::LeftButton, {}, year);
    ASSERT_EQ(QApplication::focusWidget(), w.date);
    QTest::keyClicks(nullptr, "2017");
    EXPECT_EQ(w.date->date(), QDate(2017, 12, 30));
}
