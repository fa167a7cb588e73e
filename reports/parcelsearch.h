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
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TForm1Routines;
class MainSession;

namespace parcels {

class GridModel;

// One column of the grid: its field of Cx, title and group band ("" for none).
struct Column {
    const char* field;
    const char* title;
    const char* band;
};
const std::vector<Column>& GridColumns();

// The statements that make the snapshot: CREATE TABLE, then INSERT ... SELECT per holder group
// (params: the working year, "DA", the number of rows already in the table, the cut-off date
// of a deed date and the 11 category names). With Volumes > 0 the statement takes the
// households of that many volumes only (their IDVOL bound after the names), so that the
// snapshot is made in short steps between which the window takes input.
QString CreateStatement(const QString& Path);
QString InsertStatement(const QString& Path, const QString& DataDir, int Group, int Volumes = 0);
QVariantList InsertParams(int Year, qlonglong RowsBefore);
// The distinct IDVOL of the volumes of a holder group.
QString VolumesStatement(const QString& DataDir, int Group);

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
    // The snapshot's progress, shown in the window while it fills behind.
    QLabel* ProgressText;
    QProgressBar* ProgressBar;

    sql::Query Cx;   // the displayed parcels: line 5 the filter, line 6 the order
    sql::Query Sx;   // the total

    QString ParcelePath;
    int FilterLevel = 0;
    QString GoLocalit, GoTipRA, GoVolum, GoPoz;

    QString Year;                 // the working year's text, set before Execute
    int FillStepMs = 40;          // how long one step of the snapshot may keep the window busy
    bool OpenReport = true;       // shows the listed workbook
    QString OutputFile;           // the last workbook listed
    // Opens the household register at a household (locality, type, volume, position); set by
    // the program's entry, which links the register.
    std::function<void(const QString&, const QString&, const QString&, const QString&)> OpenHousehold;

    // Shows the window at once; the snapshot is made behind it in short steps (the window
    // takes input meanwhile: choices made are applied when it is complete).
    void Execute();
    // The whole snapshot and its lists at once.
    void BuildParcelTable();
    // True while the snapshot is being made behind the shown window.
    bool Filling() const;
    // True while a sort waits for its column's index, or the grid, after a sort, reads on
    // behind to the parcel that was current.
    bool Returning() const { return m_returnTo != 0 || !m_sortBy.isEmpty(); }
    void Filtru();
    void SMDBGrid3TitleClick(int Column);
    void ListButClick();
    void GoOmBClick();
    void CxAfterOpen();

    // The Cx row (RecNo) the grid shows as current, 0 when none.
    int CurrentRow() const;
    void SetCurrentRow(int RecNo);

private:
    struct Build;
    void beginParcelTable();
    // One step of the snapshot, within a short time; true when the snapshot and its lists are done.
    bool buildStep();
    void fillStep();
    void scheduleFill();
    void reopen();
    void fillTotals(const QString& where, const QVariantList& params);
    qlonglong currentNrCrt() const;
    // The first step reads for firstStepMs (FillStepMs when negative).
    void goToNrCrt(qlonglong nrCrt, qint64 firstStepMs = -1);
    // Looks for the parcel from the row after the last one looked at, reading rows for about
    // stepMs (a block at least); true when found or when no row is left (the first row is
    // then current).
    bool findNrCrt(qlonglong nrCrt, qint64 stepMs);
    void returnStep(int run);
    // The sort asked for by the last title click, once its column's index is ready.
    void sortStep(int run);
    void sortNow();

    TForm1Routines& m_routines;
    parcels::GridModel* m_model;
    std::unique_ptr<Build> m_build;
    int m_fillRun = 0;   // a step posted for an earlier opening is dropped
    int m_returnRun = 0;       // likewise a return to a parcel for an earlier opening of Cx
    int m_searched = 0;        // rows of Cx looked at by the return
    qlonglong m_returnTo = 0;  // NRCRT of the parcel returned to, 0 when none
    QString m_sortBy;          // the column a title click asked to sort by, until it sorts
    qlonglong m_sortKeep = 0;  // NRCRT of the parcel current at that click
    int m_sortRun = 0;         // a waiting sort of an earlier click or opening is dropped
    static constexpr int kSortWaitMs = 5;
};

// Wires the main window's "Parcele" (one window for the program's life) and the entry
// "Borderou Acte de proprietate - Total"; openHousehold opens the household register at a
// household once the search has closed.
void ConnectParcelSearch(
    std::function<void(MainSession&, const QString&, const QString&, const QString&, const QString&)> openHousehold);
