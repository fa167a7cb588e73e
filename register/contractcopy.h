// TCopy15A: the copy of a lease contract to a new lessee
#pragma once
// "Copiere contract la alt Arendas": the parcels a household holds under one lease contract
// pass to another household as a new contract between the same lessors and the new lessee.
// The old contract's pairs are read into a temporary table, where the operator may drop
// parcels; nothing reaches Cap15A before the copy is confirmed. The copy ends the copied old
// pairs on the chosen day and inserts the new pairs in one data-folder transaction, so a
// failure leaves Cap15A as it was.
#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TEvidente;
class TForm1Log;
class TForm1Routines;
namespace contracts { class TextRowsModel; }

class TCopy15A : public QDialog {
    Q_OBJECT
public:
    TCopy15A(TForm1Routines& Routines, TForm1Log& Log, QWidget* parent = nullptr);
    ~TCopy15A() override;

    // The person search: true with the chosen household and its household name.
    std::function<bool(qint64&, QString&)> ChooseLessee;
    // Runs between ending the old pairs and inserting the new ones; tests make it throw.
    std::function<void()> BeforeInsert;

    // Copies the contract NrCon of DataCon in which Household is the lessee; true when copied.
    bool Execute(qint64 Household, const QString& OldLesseeName, const QString& NrCon, const QDate& DataCon);
    void SelArendasBClick();
    void StergeParcelaClick();
    void CopieClick();

    bool Copied = false;
    QString TempTable;   // the work table while Execute runs
    qint64 NewLessee = -1;

    QLabel *NrOld, *DataOld, *Per0Old, *NumeOld, *NumeNew;
    QDateEdit *Per1Old, *DataCon, *Per0, *Per1;
    QLineEdit* NrCon;
    QTableView* Grid;
    QPlainTextEdit* Observatii;
    QPushButton *SelArendasB, *CopieBut, *CloseBut, *StergeBut;

    // The identifiers of the listed pairs, in list order.
    std::vector<qint64> ListedIds() const;

private:
    struct Listed {
        qint64 id, lessee, lessor;
        QString remarks;
    };
    void open(bool Last);
    int current() const;
    void afterMove();
    void copy();

    TForm1Routines& m_routines;
    TForm1Log& m_log;
    contracts::TextRowsModel* m_model;
    std::vector<Listed> m_rows;
    bool m_setting = false;
};

namespace contracts {

// Makes the window's copy dialog, wires it to the person search and gives page 24 its
// "Copie Contract" command: the current row's contract is copied and the list reopened.
TCopy15A* InstallContractCopy(TEvidente& Window);

} // namespace contracts
