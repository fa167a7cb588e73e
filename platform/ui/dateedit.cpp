#include "platform/ui/dateedit.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>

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
    // The calendar is made when it is first dropped down (prepareCalendar): a window with many
    // date fields would otherwise make a calendar widget for each as it opens.
    setCalendarPopup(true);
    // A click on the text lands on the line edit inside, not on this widget.
    lineEdit()->installEventFilter(this);
}

QCalendarWidget* DateEdit::calendarWidget()
{
    prepareCalendar();
    return m_calendar;
}

void DateEdit::prepareCalendar()
{
    if (m_calendar)
        return;
    m_calendar = QDateEdit::calendarWidget();
    m_calendar->setLocale(Locale());
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->installEventFilter(this);
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // An empty date would open the calendar in December 1899.
    if (event->type() == QEvent::Show && m_calendar && watched == m_calendar && date() < QDate(1900, 1, 1)) {
        const QDate today = QDate::currentDate();
        m_calendar->setCurrentPage(today.year(), today.month());
    }
    if (event->type() == QEvent::MouseButtonPress && watched == lineEdit())
        startTyping();
    return QDateEdit::eventFilter(watched, event);
}

QDate DateEdit::WholeDate(const QString& typed)
{
    static const QRegularExpression parts(QStringLiteral("^(\\d{1,2})[./,-](\\d{1,2})[./,-](\\d{4})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    QRegularExpressionMatch m = parts.match(typed);
    if (!m.hasMatch())
        m = digits.match(typed);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

bool DateEdit::isEmptyDate() const
{
    return date() < QDate(1900, 1, 1);
}

void DateEdit::startAtToday()
{
    const QDate today = QDate::currentDate();
    if (today < minimumDate() || today > maximumDate())
        return;
    const Section part = currentSection();
    setDate(today);
    setSelectedSection(part == NoSection ? sectionAt(0) : part);
}

void DateEdit::startTyping()
{
    m_typing = true;
    m_typed.clear();
}

void DateEdit::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    startTyping();
    // Reached by the keyboard, the day is selected. A click selects the part clicked when the
    // button is released (the press places the caret), so digits alone replace that part.
    m_selectOnRelease = event->reason() == Qt::MouseFocusReason;
    if (!m_selectOnRelease)
        setSelectedSection(sectionAt(0));
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    // The keys that drop the calendar down.
    if (event->key() == Qt::Key_F4 ||
        ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && (event->modifiers() & Qt::AltModifier)))
        prepareCalendar();
    const QString text = event->text();
    // The keypad's decimal key gives "," on some layouts.
    const bool separator = text == QLatin1String(".") || text == QLatin1String("/") || text == QLatin1String("-") ||
                           text == QLatin1String(",");
    const bool digit = text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
    const bool modifierOnly = event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control ||
                              event->key() == Qt::Key_Alt || event->key() == Qt::Key_AltGr ||
                              event->key() == Qt::Key_Meta;
    if (event->key() == Qt::Key_Backspace && m_typing && !m_typed.isEmpty()) {
        m_typed.chop(1);   // a typo mended goes on with the same date
    } else if (!digit && !separator && !modifierOnly) {
        m_typing = false;
        m_typed.clear();
    } else if (m_typing) {
        // A click leaves the caret in a part: the first key replaces that part.
        if (m_typed.isEmpty() && digit && !lineEdit()->hasSelectedText())
            setSelectedSection(currentSection());
        if (m_typed.isEmpty() && digit && isEmptyDate())
            startAtToday();
        // The keys edit the selected part as usual; once they make up a whole date, that date
        // replaces the field, wherever the click fell.
        m_typed += separator ? QStringLiteral(".") : text;
        const QDate whole = WholeDate(m_typed);
        if (whole.isValid() && whole >= minimumDate() && whole <= maximumDate()) {
            setDate(whole);
            setSelectedSection(sectionAt(0));
            startTyping();
            event->accept();
            return;
        }
    }
    // A step from an empty date lands on today, not on the last day of 1899.
    const int key = event->key();
    if ((key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) &&
        isEmptyDate() && !isReadOnly()) {
        startAtToday();
        event->accept();
        return;
    }
    // A separator goes on to the next part, selected, unless the edit has gone there by itself
    // after a full day or month.
    if (separator) {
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

bool DateEdit::focusNextPrevChild(bool next)
{
    // The date edit would step from part to part; a clerk's Tab goes to the next field.
    return QAbstractSpinBox::focusNextPrevChild(next);
}

void DateEdit::mousePressEvent(QMouseEvent* event)
{
    prepareCalendar();   // a press on the arrow drops it down
    QDateEdit::mousePressEvent(event);
    startTyping();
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
