// DateEdit: the date picker of every dialog
#pragma once
// The date picker of every dialog: "dd.MM.yyyy", a calendar that drops down, Romanian month
// and day names with weeks from Monday. It starts at today's date; an empty date (day zero of
// the tables, 30.12.1899, or anything before 1900) opens the calendar at today's month, and
// typing into it or stepping it starts from today.
// A whole date typed after the field takes the focus or is clicked ("1.1.1960", "01.01.1960",
// "01011960") replaces the whole field, whichever part the click fell on; digits alone edit
// the part selected. Tab and Shift+Tab leave the field whatever part is selected, as in every
// other field of a dialog: the parts are reached with the cursor keys or by typing separators.
#include <QDateEdit>

class QCalendarWidget;

namespace ui {

class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
    DateEdit(const QDate& date, QWidget* parent = nullptr);

    // The locale of every date picker and calendar: Romanian, Romania.
    static QLocale Locale();

    // The date a typed text names when it is a whole date, else an invalid date.
    static QDate WholeDate(const QString& typed);
    // The drop-down calendar (Romanian, weeks from Monday), made on first use: it hides
    // QDateEdit's own, which would make it without that set-up.
    QCalendarWidget* calendarWidget();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void startTyping();
    // Before 1900: the tables' day zero or no date at all.
    bool isEmptyDate() const;
    // An empty date's editing starts from today, the part being edited kept selected.
    void startAtToday();

    // Makes the calendar once, before it first drops down.
    void prepareCalendar();
    QCalendarWidget* m_calendar = nullptr;
    bool m_selectOnRelease = false;
    // The digits and separators typed since the field was entered or clicked; empty once
    // another key ends the run.
    QString m_typed;
    bool m_typing = false;
};

} // namespace ui
