// TSelRAL: the register book dialog and its page generator; TSelStop: the countdown between pages.
#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;
class TForm1Log;
class TForm1Routines;
class MainSession;
class TNumericF;
namespace sql { class Query; }

class TSelStop : public QDialog {
    Q_OBJECT
public:
    explicit TSelStop(QWidget* parent = nullptr);
    bool Execute(int Seconds);
    void ShowCount();
    void Timer1Timer();
    void StopButClick();
    QPushButton* StopBut = nullptr;
    QTimer* Timer1 = nullptr;
    bool Stopped = false;
    int Counter = 0;
protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TSelRAL : public QDialog {
    Q_OBJECT
public:
    explicit TSelRAL(TForm1Routines& Routines, QWidget* parent = nullptr);
    ~TSelRAL() override;

    void Execute();
    void FillCombos();
    void OpenPositions();
    void MemoButClick();
    // Makes the page of the first household of the range; prints it or opens it.
    void PrintPosition(bool Print);
    // The page of one household, opened: the dialog's fields are set to it, the dialog stays hidden.
    void ListPosition(const QString& Locality, const QString& Type, const QString& Volume,
                      const QString& Position);
    // "localitatea : <locality>, tip <type>, vol.<volume>, poz.<position>, anul <year>" of the
    // household row, the description every annex workbook carries.
    static QString AnnexDescription(const sql::Query& Household, const QString& Year);
    // The annex workbook of one work table (description in "#Descriere", one detail row per
    // table row in stored order); printed when Print, else opened. The table is deleted.
    // False, and nothing done, when there is no such table.
    bool ExportAnnexWorkbook(const QString& TablePath, const QString& TemplatePath,
                             const QString& Description, bool Print);

    QComboBox *LocalitC, *TipRAC, *VolumC;
    TNumericF *DeLaPoz, *PanaLaPoz;
    QPushButton *MemoBut, *CloseBut;
    std::unique_ptr<sql::Query> Sx, Sy;
    TSelStop* SelStop = nullptr;
    bool Confirmed = false;
    int PositionCount = 0;
    // The countdown's length in seconds (tests shorten it).
    int StopSeconds = 9;
    // The working year, set by whoever opens the dialog.
    QString Year;
    // The clock whose date decides chapter 8's half-year; the system's date when none.
    TForm1Log* Log = nullptr;
    // The annexes the chapters of the page being made leave: work tables of chapters 2b,
    // 15a and 15b, the filled workbook of chapter 11. Empty when a chapter has none.
    QString ParcelAnnex, LeaseAnnex, ConcessionAnnex, BuildingAnnex;
    // The values the last page made took: one per slot of the page template.
    qsizetype PageValueCount = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FinishBuildingAnnex(const QString& Description, bool Print);
    // A new empty annex table of chapter 15a (Lease) or 15b in the temporary folder.
    QString NewContractTable(bool Lease);
    TForm1Routines& m_routines;
};

// The register book dialog of a main window (made on first use), on its working year.
TSelRAL& RegisterBook(MainSession& Main);

// Gives the main window its register book entry.
void ConnectRegisterBook();
