// TParcele: the parcel and deed search behind the main window's "Parcele"
#pragma once
// "Liste Parcele / Acte de proprietate": every parcel of the working year of the households not
// cancelled, in a snapshot table Parcele made at each opening and deleted at its close, shown
// in one grid narrowed by the filter lists. The grid can be sorted by a column title, listed
// into the workbook MPARC, and "Deschide pozitia" opens the household register at the chosen
// parcel's household once the window has closed.
//
//   TParcele parcele(routines);
//   parcele.Year = "2017";
//   parcele.OpenHousehold = [](localit, tip, volum, poz) { ... };   // the household window
//   parcele.Execute();
//
// Every value a list offers or the operator types is a bound value of the filter, so a quote
// or an apostrophe in it is only a character.
#include "platform/sql/sql.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class TForm1Routines;
class TForm3;

namespace parcels {

class GridModel;

// One column of the grid: its field of Cx, title and group band ("" for none).
struct Column {
    const char* field;
    const char* title;
    const char* band;
};
const std::vector<Column>& GridColumns();

// The statements that make the snapshot: CREATE TABLE, then one INSERT ... SELECT per holder
// group (params: the working year, "DA", the number of rows already in the table, the cut-off
// date of a deed date and the 11 category names).
QString CreateStatement(const QString& Path);
QString InsertStatement(const QString& Path, const QString& DataDir, int Group);
QVariantList InsertParams(int Year, qlonglong RowsBefore);

} // namespace parcels

class TParcele : public QDialog {
    Q_OBJECT
public:
    explicit TParcele(TForm1Routines& Routines, QWidget* parent = nullptr);
    ~TParcele() override;

    QComboBox* Localit;
    QComboBox* TipRA;
    QComboBox* Nume1;
    QComboBox* ActData;
    QComboBox* ActNr;
    QComboBox* Categ;
    QComboBox* Incadrare;
    QComboBox* Tarla;
    QComboBox* NrTarla;
    QComboBox* Parc;
    QComboBox* NrCad;
    QComboBox* BlocF;
    QComboBox* Arendas;
    QComboBox* CineL;
    QLabel* TotalSup;
    QLabel* LiniiAfis;
    QTableView* SMDBGrid3;
    QPushButton* ListBut;
    QPushButton* GoOmB;
    QPushButton* CloseBut;

    sql::Query Cx;   // the displayed parcels: line 5 the filter, line 6 the order
    sql::Query Sx;   // the total

    QString ParcelePath;
    int FilterLevel = 0;
    QString GoLocalit, GoTipRA, GoVolum, GoPoz;

    QString Year;                 // the working year's text, set before Execute
    bool OpenReport = true;       // shows the listed workbook
    QString OutputFile;           // the last workbook listed
    // Opens the household register at a household (locality, type, volume, position); set by
    // the program's entry, which links the register.
    std::function<void(const QString&, const QString&, const QString&, const QString&)> OpenHousehold;

    void Execute();
    void BuildParcelTable();
    void Filtru();
    void SMDBGrid3TitleClick(int Column);
    void ListButClick();
    void GoOmBClick();
    void CxAfterOpen();

    // The Cx row (RecNo) the grid shows as current, 0 when none.
    int CurrentRow() const;
    void SetCurrentRow(int RecNo);

private:
    void reopen();
    void fillTotals(const QString& where, const QVariantList& params);
    qlonglong currentNrCrt() const;
    void goToNrCrt(qlonglong nrCrt);

    TForm1Routines& m_routines;
    parcels::GridModel* m_model;
};

// Wires the main window's "Parcele" (one window for the program's life) and the entry
// "Borderou Acte de proprietate - Total"; openHousehold opens the household register at a
// household once the search has closed.
void ConnectParcelSearch(
    std::function<void(TForm3&, const QString&, const QString&, const QString&, const QString&)> openHousehold);
