// TEviPop: the population list ("Evidenta Populatiei") and its filter dialog
#pragma once
// The living members of the working year's households of register type 1, optionally of one
// locality, one sex and a birth-date range, written from the editable template
// "<data folder>/EviPop.xlsx" into the next "Rap<n>.xlsx" of the program folder.
//
//   TEviPop dialog(routines, parent);
//   dialog.Year = "2017";
//   dialog.Execute();     // PopulationList() runs when "&Arata Lista" closed the dialog
#include <QDialog>

class QComboBox;
class QDateEdit;
class QPushButton;
class TForm1Routines;

class TEviPop : public QDialog {
public:
    explicit TEviPop(TForm1Routines& Routines, QWidget* parent = nullptr);

    QComboBox* Sex;
    QComboBox* Localit;
    QDateEdit* Data0;
    QDateEdit* Data1;
    QPushButton* MemoBut;
    QPushButton* CloseBut;

    QString Year;             // the working year's text
    bool OpenReport = true;   // shows the finished workbook
    QString OutputFile;       // the last list written

    void Execute();
    void PopulationList();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TForm1Routines& m_routines;
    bool m_confirmed = false;
};

// Wires the main window's entry "Evidenta populatiei" to the dialog.
void ConnectPopulationList();
