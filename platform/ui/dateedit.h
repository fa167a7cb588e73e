// DateEdit: the date picker of every dialog
#pragma once
// The date picker of every dialog: "dd.MM.yyyy", a calendar that drops down, Romanian month
// and day names with weeks from Monday. It starts at today's date; an empty date (day zero of
// the tables, 30.12.1899, or anything before 1900) opens the calendar at today's month. A
// date typed after the field takes the focus replaces the whole field.
#include <QDateEdit>

namespace ui {

class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
    DateEdit(const QDate& date, QWidget* parent = nullptr);

    // The locale of every date picker and calendar: Romanian, Romania.
    static QLocale Locale();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_selectOnRelease = false;
};

} // namespace ui
