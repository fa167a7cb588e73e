// TAddContract, TSelParc, TSelCon: the contract dialog, its parcel picker and the contract search prompt
#pragma once
// The contract dialog collects one lease (chapter 15a) or concession (15b) contract: its two
// parties, number, dates, period, parcel, area and, for a lease, rent and remarks. Nothing is
// written while it is open except a block change the parcel picker makes after its question.
// Areas are kept as ten-thousandths of a hectare (square metres), never as floating sums.
#include "platform/sql/sql.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TForm1Routines;
class TForm1Settings;
class TNumericF;

namespace contracts {

// "0.0000" of an area given in ten-thousandths of a hectare.
QString AreaText(qint64 TenThousandths);
// A text read as hectares, in ten-thousandths (0 when it is not a number).
qint64 AreaOf(const QString& Text);
// Whole years of a period: max(0, (Last - First + 1) div 365).
int DurationYears(const QDate& First, const QDate& Last);
// The last day of a period of Years years from First.
QDate PeriodEnd(const QDate& First, int Years);
// Name of a land category, "" for an unknown code.
QString CategoryName(qint64 Categ);

// Rows of texts under one header line per column (a band's name over its column's title).
class TextRowsModel : public QAbstractTableModel {
public:
    TextRowsModel(QStringList Headers, QObject* parent);
    void reset(std::vector<QStringList> Rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QStringList m_headers;
    std::vector<QStringList> m_rows;
};

} // namespace contracts

// "Alegeti o parcela": the lessor's parcels of the year lying in the locality, the contracted
// area and the physical block.
class TSelParc : public QDialog {
    Q_OBJECT
public:
    TSelParc(TForm1Routines& Routines, QWidget* parent = nullptr);
    ~TSelParc() override;

    bool Execute(qint64 HouseholdId, const QString& HouseholdName, const QString& Year);
    void AlegeClick();
    void NrParcFindChange();

    bool Chosen = false;
    QString HouseholdIdText, YearText;
    QString ChosenTarla, ChosenNrTarla, ChosenNrParc;
    qint64 ChosenCateg = 0;

    QLabel* TitluL;
    QTableView* Grid;
    TNumericF* Supraf;
    QLineEdit* BlocFE;
    QLineEdit* NrParcFind;
    QPushButton *AlegeBut, *CloseBut;
    sql::Query Qx;

    // The current parcel's area in ten-thousandths of a hectare, -1 when no parcel is listed.
    qint64 CurrentArea() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void afterMove();
    void showRows();

    TForm1Routines& m_routines;
    contracts::TextRowsModel* m_model;
};

// "Cautare Contract": a contract number and a physical block, either may stay empty.
class TSelCon : public QDialog {
    Q_OBJECT
public:
    explicit TSelCon(QWidget* parent = nullptr);
    bool Execute();

    bool Accepted = false;
    QString NrCon() const;
    QString BlocF() const;

    QLineEdit* NrConE;
    QLineEdit* BlocFE;
    QPushButton *CautaBut, *CloseBut;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// "Contracte": one contract of either kind.
class TAddContract : public QDialog {
    Q_OBJECT
public:
    // Settings: the remembered values of the last contract added (section INDEX).
    TAddContract(TForm1Routines& Routines, TForm1Settings& Settings, QWidget* parent = nullptr);
    ~TAddContract() override;

    // The working year (the household window's year).
    std::function<QString()> YearSource;
    // The person search: true with the chosen household and the person's name. The window
    // wires it to its person search; tests answer it.
    std::function<bool(qint64&, QString&)> ChooseHousehold;

    bool Execute(bool IsLease, bool IsNew, qint64 HouseholdId, const QString& HouseholdName);
    void LoadContract(bool IsLease, qint64 Id);
    void SetMode();
    void NewContract(qint64 Household);
    void ClearParcel();
    void FillPartyNames(QComboBox* Combo, qint64 Household);
    QString HouseholdTitle(qint64 Household) const;
    void ArendatorBClick();
    void ArendasBClick();
    void ParcelaBClick();
    void MemoButClick();

    bool Saved = false;
    bool IsLease = true;
    bool IsNew = true;
    QString OldNrCon;
    qint64 LessorId = -1;
    qint64 LesseeId = -1;
    qint64 HouseholdId = -1;
    qint64 CategCode = 0;
    QString HouseholdName;

    // The contracted area in ten-thousandths of a hectare, from the area label.
    qint64 Area() const;
    // The rent as the dialog holds it.
    double Rent() const;

    QLabel *TitluL, *ArendatorL, *ArendasL;
    QComboBox *ArendatorE, *ArendasE;
    QLineEdit* NrCon;
    QDateEdit *DataCon, *Per0, *Per1;
    TNumericF* NrAni;
    QLabel *Categ, *BlocF, *Tarla, *NrTarla, *NrParc, *Supraf;
    QLabel *RedeventaL, *LeiL, *MentiuniL;
    TNumericF* Redeventa;
    QPlainTextEdit* Mentiuni;
    QPushButton *ArendatorB, *ArendasB, *ParcelaB, *MemoBut, *CloseBut;
    TSelParc* SelParc;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Sets a picker's date without it counting as the operator's change.
    void setDate(QDateEdit* Picker, const QDate& Date);
    void setDuration(int Years);
    void dataConChanged();
    void periodChanged();
    void durationChanged();
    qint64 overlapSum() const;
    QString year() const;

    TForm1Routines& m_routines;
    TForm1Settings& m_settings;
    int m_setting = 0;   // above 0 while the dialog itself sets a control
};
