// TSelLocalit: the locality and person-type chooser, and the census lists L1-L4 and LN
#pragma once
// As a dialog it chooses one locality (or all, index 0) and a kind of person (index 0 any,
// 1 register types 1-2, 2 types 3-4) before a report. It also writes the census lists into
// a new folder under one the operator chooses, without showing itself:
//
//   TSelLocalit chooser(routines, parent);
//   chooser.Year = "2019";
//   if (chooser.Execute()) use(chooser.LocalitC->currentIndex(), chooser.TipC->currentIndex());
//   chooser.CensusL1ToL4();   // "Recensamant2020_<dd.MM.yyyy>/L.<type>_<locality>.xlsx" ...
//
// The list producers throw sql::SqlError, dbf::Error or wb::WorkbookError.
#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;
class TExpXLSOLE;
class TForm1Routines;

class TSelLocalit : public QDialog {
    Q_OBJECT
public:
    explicit TSelLocalit(TForm1Routines& Routines, QWidget* parent = nullptr);

    QComboBox* TipC;
    QComboBox* LocalitC;
    QPushButton* MemoBut;
    QPushButton* CloseBut;

    QString Year;             // the working year's text
    bool OpenFolder = true;   // shows the finished folder
    QString OutputFolder;     // the folder of the last census run, "" when none was written

    bool Execute();

    void CensusL1ToL4();
    void CensusLN();
    // One list of register type Type for Locality; the made workbook's file, "" when empty.
    QString CensusListFile(int Type, const QString& Locality, bool SmallHoldings);
    QString CensusLNFile(const QString& Locality);

    // A locality name made fit for a file name: separators and control characters become "_".
    static QString SafeFileName(const QString& Name);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Asks for the parent folder and makes "<chosen>/<Name>"; "" when the run must stop.
    QString PrepareFolder(const QString& Name, const QString& Title);
    void FillHeader(TExpXLSOLE& x, const QString& Locality);

    TForm1Routines& m_routines;
    bool m_confirmed = false;
};
