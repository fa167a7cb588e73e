#include "platform/ui/dateedit.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace ui {

QLocale DateEdit::Locale()
{
    return QLocale(QLocale::Romanian, QLocale::Romania);
}

DateEdit::DateEdit(QWidget* parent) : DateEdit(QDate::currentDate(), parent) {}

DateEdit::DateEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    setLocale(Locale());
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
    QCalendarWidget* calendar = calendarWidget();
    calendar->setLocale(Locale());
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->installEventFilter(this);
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // An empty date would open the calendar in December 1899.
    if (event->type() == QEvent::Show && watched == calendarWidget() && date() < QDate(1900, 1, 1)) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

void DateEdit::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    // Reached by the keyboard, the day is selected: a whole date typed ("15.03.2019") replaces
    // the field section by section. A click selects the part clicked when the button is
    // released (the press places the caret), so a year typed over "1899" replaces it.
    m_selectOnRelease = event->reason() == Qt::MouseFocusReason;
    if (!m_selectOnRelease)
        setSelectedSection(sectionAt(0));
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    // A separator typed with a date goes on to the next part, selected, unless the edit has
    // gone there by itself after a full day or month.
    const QString text = event->text();
    if (text == QLatin1String(".") || text == QLatin1String("/") || text == QLatin1String("-")) {
        const int i = currentSectionIndex();
        const bool partSelected = lineEdit()->hasSelectedText() && lineEdit()->selectedText() == sectionText(currentSection());
        if (!partSelected && i + 1 < sectionCount()) {
            setCurrentSectionIndex(i + 1);
            setSelectedSection(sectionAt(i + 1));
        }
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void DateEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QDateEdit::mouseReleaseEvent(event);
    if (m_selectOnRelease) {
        m_selectOnRelease = false;
        setSelectedSection(currentSection());
    }
}

} // namespace ui
