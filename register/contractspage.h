// TContractsPage: pages 24 and 25 of the household window, the lease and concession contracts
#pragma once
// Page 24 (chapter 15a, lease contracts, table Cap15A) or page 25 (chapter 15b, concession
// contracts, Cap15B): the contracts of the current household (the window's S15A / S15B), their
// totals, the validity filter of the window's check box and radio buttons, the search, the
// print and the chapter 3 recalculation.
//
// One contract is a mirror pair of rows with one identifier: the lessor's row (IDID the
// lessor, SUPDATA the area) and the lessee's (IDID the lessee, SUPPRIM the area). Adding,
// editing and deleting write both rows or neither: each command runs in one data-folder
// transaction with its log line; a failure rolls back, reloads the list and reaches the
// window, which shows it. Filters and searches are C++ predicates over the listed rows.
#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;
class TAddContract;
class TEvidente;
class TSelCon;
namespace sql { class Query; }
namespace contracts { class TextRowsModel; }

namespace contracts {

// The validity filter of a list: 0 none, 1 valid today, 2 valid in the working year (the last
// day strictly after 1 January).
bool ValidIn(int Mode, const QDate& Per0, const QDate& Per1, const QDate& Today, int Year);

} // namespace contracts

class TContractsPage : public QObject {
    Q_OBJECT
public:
    // Builds the page into the window's page widget (P[24] for a lease, P[25] for a concession),
    // around the window's validity controls of that page.
    TContractsPage(TEvidente& Window, QWidget* Container, bool Lease);
    ~TContractsPage() override;

    void Load();
    void Close();

    void AddClick();
    void EditClick();
    void DelClick();
    void CalcClick();
    void PrintClick();
    void SearchClick();
    void NeexpirateClick();
    void CopyClick();

    // Copies the current lease contract to a new lessee; given by the feature that builds it.
    // Until then "Copie Contract" stays disabled ("In curand"); with it, the button is enabled
    // on the rows where the household is the lessee.
    std::function<void()> CopyContract;

    // The validity mode of the page's controls: 0, 1 (today) or 2 (the working year).
    int FilterMode() const;
    // Mirror pair from the dialog's state under identifier Id.
    void InsertContractRows(qint64 Id);

    bool Lease;
    TAddContract* AddContract;
    TSelCon* SelCon;
    QTableView* Grid;
    QLabel* TotalL;
    QPlainTextEdit* ObservatiiM;   // lease page only
    QFrame* Panel;
    QCheckBox* Neexpirate;
    QRadioButton *NeAzi, *NeAn;
    QPushButton *AddB, *EditB, *DelB, *PrintB, *CalcB, *SearchB, *CopyB;

    // The listed contracts, in list order (identifier per row).
    std::vector<qint64> ListedIds() const;
    QString TotalText() const;

    // Runs after each statement of a command; tests make it throw to break a command midway.
    std::function<void()> AfterStatement;

private:
    sql::Query& list() const;
    QString table() const;
    QString idField() const;
    QString kind() const;
    int year() const;
    void open(qint64 CurrentId, bool Last = false);
    void applyValidity();
    void showRows();
    void afterMove();
    qint64 currentId() const;
    void exec(const QString& Text, const QVariantList& Params);
    void logLine(const char* Action, const QString& NrCon);
    // Runs Work in one transaction; the list is reopened on CurrentId whatever happens.
    void write(qint64 CurrentId, const std::function<void()>& Work, bool Last = false);
    void recalc(const std::vector<qint64>& Households);

    TEvidente& m_ev;
    contracts::TextRowsModel* m_model;
    bool m_syncing = false;
};
