#pragma once
// The SIRUTA locality nomenclature: the national list of counties, administrative units (UAT)
// and localities with their codes, carried in the program and laid out once per data folder
// as the table "Siruta.dbf"; and the picker "Coduri Siruta" over it.
//
// Look-up from another window:
//   picker.OpenSiruta();
//   if (picker.Sx.Locate("SUAT", code)) { ... picker.Sx.AsString("JUDET") ... }
//   picker.CloseSiruta();
#include "platform/sql/sql.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;
class TForm1Base;
class TForm4;

class TSirutaF : public QDialog {
    Q_OBJECT
public:
    // Base gives the data folder; Settings the county and commune to fall back on (either may
    // be set later through the members of the same name).
    explicit TSirutaF(TForm1Base* Base = nullptr, TForm4* Settings = nullptr,
                      QWidget* parent = nullptr);

    // Creates the table file at Path and fills it from the carried list, one row per
    // non-empty line, in list order. Errors propagate; a partly built file is removed so
    // that the next call builds it anew.
    static void CreateSirutaTable(const QString& Path);
    // The same from a list given as text (lines separated by CR LF or LF).
    static void CreateSirutaTable(const QString& Path, const QByteArray& List);

    // The table file "<DataDir>/Siruta.dbf" as found on disk, built from the carried list
    // first when missing.
    static QString SirutaTable(const QString& DataDir);

    // The carried list as it is stored in the program.
    static QByteArray CarriedList();

    // The 42 county names of the county list, in its order.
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
    TForm4* Settings;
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
