// TTotalCap: totals per chapter over a chosen set of households
#pragma once
// The working year's chapters summed over the households of a locality and register type
// (either may be "* indiferent *"), written into the totals workbook "ModelTotal.xlsx".
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class TForm1Routines;

class TTotalCap : public QDialog {
    Q_OBJECT
public:
    TTotalCap(TForm1Routines& Owner, QWidget* parent = nullptr);

    // Year: the working year's text (2015 to 2019).
    void Execute(const QString& Year);
    void ComputeTotals(const QString& Year);

    QLabel* Label3;
    QComboBox* Localit;
    QComboBox* TipRA;
    QPushButton* MemoBut;
    QPushButton* CloseBut;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    TForm1Routines& m_owner;
};

// Makes the main window's "Totaluri pe capitole" open the dialog.
void ConnectTotalCap();
