// TSirutaF: the picker "Coduri Siruta" over the SIRUTA nomenclature (county, UAT, locality).
#pragma once
// The table and its look-ups are core/siruta.h; the members of the same names here forward to
// it. The settings window reaches the picker through siruta::ChooseSiruta, which
// ConnectSirutaPicker sets.
#include "platform/sql/sql.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;
class TForm1Base;

class TSirutaF : public QDialog {
    Q_OBJECT
public:
    // Base gives the data folder and the town hall's county and UAT to fall back on (it may be
    // set later through the member of the same name).
    explicit TSirutaF(TForm1Base* Base = nullptr, QWidget* parent = nullptr);

    // siruta::CreateTable, siruta::TablePath, siruta::CarriedList.
    static void CreateSirutaTable(const QString& Path);
    static void CreateSirutaTable(const QString& Path, const QByteArray& List);
    static QString SirutaTable(const QString& DataDir);
    static QByteArray CarriedList();

    // The 42 county names of the county list, in its order (TownHall::CountiesByName).
    static const QStringList& CountyNames();

    // Opens Sx over "<DataDir>/Siruta.dbf" (built first when missing), all rows ordered by
    // JUDET, UAT, LOC, unfiltered.
    void OpenSiruta();
    // Closes Sx and drops its filter.
    void CloseSiruta();

    // Shows the picker positioned by Code (a locality or UAT code of 3 to 6 characters; any
    // other length counts as none) and returns the SLOC of the chosen locality, or "" when the
    // window was left without "&Am ales".
    QString Execute(const QString& Code);

    TForm1Base* Base;
    QString TablePath;   // set by OpenSiruta
    bool Busy = false;   // while set, the county and UAT handlers do nothing

    sql::Query Sx;

    QComboBox* Judet;
    QComboBox* UAT;
    QComboBox* Loc;
    QPushButton* MemoBut;   // "&Am ales"
    QPushButton* CloseBut;  // "&Inchide"

public slots:
    void JudetChange();
    void UATChange();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Fills the list with the distinct values of Column over the visible rows of Sx, in their
    // order, and selects the first.
    void fillFromSx(QComboBox* list, const QString& column);
    // Positions Sx on the first visible row whose SLOC, or else whose SUAT, equals code.
    bool locateCode(const QString& code);
};

// Lets the settings window open the picker (TForm4::ChooseSiruta); called by the program's entry.
void ConnectSirutaPicker();
