// TSelPer: the period dialog "Raport" and the check for parcels leased twice in the period
#pragma once
// Made once per main window; the dates start at a year before the day it was made (the
// program's clock) and that day, and keep the operator's choice for the rest of the run.
// Esc does not close it.
//
//   if (selPer.Execute("Contracte de arenda active in perioada")) selPer.DoubleLeaseReport();
#include "platform/sql/sql.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class TForm1Log;
class TForm1Routines;

class TSelPer : public QDialog {
    Q_OBJECT
public:
    TSelPer(TForm1Log& Log, TForm1Routines& Routines, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QDateEdit* Data0;
    QDateEdit* Data1;
    QPushButton* ListButon;
    QPushButton* CloseBut;
    sql::Query Sx;

    // True only when "&Am ales" closed the dialog with a valid period.
    bool Execute(const QString& Title);
    void ListButonClick();

    // The parcels a household gave in lease by more than one contract running in the period
    // Data0 - Data1: a workbook from DUBARENDA, or a message when there is none.
    void DoubleLeaseReport();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // EnterTab: Enter in a date moves the focus on.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1Log& m_log;
    TForm1Routines& m_routines;
    bool m_confirmed = false;
};
