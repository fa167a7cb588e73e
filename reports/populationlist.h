// TEviPop: the population list ("Evidenta Populatiei") with its filter dialog, the household
// lists and the street index
#pragma once
// The living members of the working year's households of register type 1, optionally of one
// locality, one sex and a birth-date range, written from the editable template
// "<data folder>/EviPop.xlsx" into the next "Rap<n>.xlsx" of the program folder.
// The household lists (composition, family size, persons by age) and the street index lists
// are written the same way from their own templates; each throws sql::SqlError,
// dbf::Error or wb::WorkbookError (the main window's entries show them, lists::Guarded).
//
//   TEviPop dialog(routines, parent);
//   dialog.Year = "2017";
//   dialog.Execute();     // PopulationList() runs when "&Arata Lista" closed the dialog
#include <QDate>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QPushButton;
class TForm1Routines;

class TEviPop : public QDialog {
    Q_OBJECT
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

    // Members of the working year's type-1 households, with the relation to the head.
    void HouseholdCompositionReport();
    // Per locality and member count, the number of type-1 households.
    void FamilySizeReport();
    // Per type-1 household, its members born from DateFrom to DateTo.
    void PersonsByAgeReport(bool IncludeDeceased, const QDate& DateFrom, const QDate& DateTo);

    void StreetIndexByHousehold();
    void StreetIndexByStreet();
    void StreetIndexOddEven();
    // Every decimal digit of a house number in order, read as a number; 0 without digits or
    // when they make no 32-bit number ("7-9" is 79, "12 bis" is 12).
    static qint64 HouseNumberValue(const QString& Text);

    // The accounting reports, for the chooser's choice: AccountsLocality "" for every locality,
    // AccountsTypeText the person type's caption. TypeChoice 0 every register type, 1 types 1-2,
    // 2 types 3-4. WorkTable receives the work table; without MakeWorkbook it stays for the
    // caller, who deletes it.
    QString AccountsLocality;
    QString AccountsTypeText;
    int AccountsTypeChoice = 0;
    void AccountsLandReport(bool MakeWorkbook, int TypeChoice, QString& WorkTable);
    void AccountsBuildingsReport(bool MakeWorkbook, int TypeChoice, QString& WorkTable);
    void AccountsCumulatedReport();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TForm1Routines& m_routines;
    bool m_confirmed = false;
};

// Wires the main window's entries "Evidenta populatiei", the other lists of "Liste Persoane"
// (the persons by age after the period dialog TDataNSel), those of "Nomenclator stradal", the
// census lists and the accounting reports (after the chooser TSelLocalit).
void ConnectPopulationList();
