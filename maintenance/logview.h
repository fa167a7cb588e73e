// TLogView: the action-log viewer "Istoric modificari date" (utilities entry "Istoricul modificarii datelor")
#pragma once
// A read-only list of the action log, newest first (by day, then by identifier). Its one
// command exports the entries of parcels, land, lease contracts and buildings for the finance
// department through the template LOGFINANTE, as the next "Rap<n>.xlsx" of the program folder.
#include "platform/sql/sql.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class TForm1Routines;

class TLogView : public QDialog {
    Q_OBJECT
public:
    explicit TLogView(TForm1Routines& Routines, QWidget* parent = nullptr);

    // Opens Lx on the log and shows the window modally; Lx is closed when the window is.
    void Execute();
    // The finance export; an engine or workbook error is shown under the window's caption.
    void Button1Click();

    // The finance department's entries: action text, upper-cased, holding one of these.
    static const QStringList& FinanceChapters();

    QLabel* Label1;
    QTableWidget* SMDBGrid3;   // Data, Ora, Actiunea, Operator of Lx
    QPushButton* Button1;
    QPushButton* CloseBut;

    sql::Query Lx;
    sql::Query Sx;

private:
    QString logTable() const;
    void fillGrid();

    TForm1Routines& m_routines;
};

// Sets MainSession::OpenLogView (the program's entry calls it).
void ConnectLogView();
