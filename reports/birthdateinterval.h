// TDataNSel: the birth-date interval asked before the list of persons by age
#pragma once
// Made once and reused: the dates start at 18 years before the day it was made and that day,
// and keep the operator's choice for the rest of the run.
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QPushButton;
class TForm1Routines;

class TDataNSel : public QDialog {
    Q_OBJECT
public:
    explicit TDataNSel(TForm1Routines& Routines, QWidget* parent = nullptr);

    QDateEdit* Data0;
    QDateEdit* Data1;
    QCheckBox* SiDecedati;
    QPushButton* ListButon;
    QPushButton* CloseBut;
    bool Accepted = false;

    // True only when "&Listeaza" closed the dialog.
    bool Execute();
    void ListButonClick();

private:
    TForm1Routines& m_routines;
};
