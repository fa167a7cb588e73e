// TVerificareF: the data-integrity verification run and its chapter repair routines.
#pragma once
// One pass over the whole register that repairs as it goes: empty, duplicated and clashing
// volumes, identification records without a volume or with a bad identifier, chapter rows of
// unknown households or of years outside the register, repeated yearly records, missing head
// rows and yearly records, and repeated photo-file rows. Each step writes its report line(s)
// to Afis; a complete run stores today under CONST/LASTCHECK of the data folder's settings.
//
// Each step's changes are one data-folder transaction: a failure inside a step leaves that
// step's table as it was, the steps before it stay done. Pressing "&Inchide" during a run
// disables the button; the run reads that between steps and ends there.
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TForm1Log;

class TVerificareF : public QDialog {
    Q_OBJECT
public:
    TVerificareF(TForm1Log& Log, QWidget* parent = nullptr);

    // Readies the window and shows it modally; the timer starts the run. Returns the modal result.
    int Execute();
    void Timer1Timer();
    void CloseButClick();

    // The register years as the main window's year list holds them; 2015 .. 2019 when not given.
    std::function<QStringList()> YearSource;
    // Tests: called as each numbered step begins, with the step's number.
    std::function<void(int)> StepBegun;

    // Today's whole day number (days since 30.12.1899) by the log's clock.
    static qint64 Today(const TForm1Log& Log);

    // Report and bars.
    void AppendToLastLine(const QString& Text);
    void SubBarStart(int RowCount);
    void SubBarStep();
    void SubBarHide();

    // Chapter repair routines of steps 8 to 50.
    void RemoveSurplusRows(const QString& Chapter, bool DuplicateCheck);
    void AddMissingYearRows(const QString& Chapter);
    void ZeroNullColumns(const QString& Chapter);
    void RemoveDuplicateScans(const QString& Path);
    void ResetYearFlags();

    // The table file of a chapter name ("2a" -> "<data>/Cap2a.dbf", "Fisiere" -> "<data>/Fisiere.dbf").
    QString ChapterFile(const QString& Chapter) const;
    // The zeroing statement of a yearly chapter (empty for a chapter of listed rows).
    QString ZeroStatement(const QString& Chapter) const;

    QLabel* TitluF;
    QPlainTextEdit* Afis;
    QLabel* Label1;
    QProgressBar* Bar1;
    QProgressBar* B2;
    QPushButton* CloseBut;
    QTimer* Timer1;

    // Run state.
    int Step = 0;
    bool Complete = false;
    int FirstYear = 2015;
    QStringList Households;
    QStringList YearFlags;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void step1();
    void step2();
    void step3();
    void step4();
    void step5();
    void step6();
    void step7();
    void begin(int number, const QString& label, const QString& line);
    void beginChapterStep(const QString& label);
    void line(const QString& Text);
    void ending(const QString& failure);
    bool stopRequested() const;
    int positionOf(const QString& idid) const;
    int yearSlot(const QVariant& anul) const;
    QStringList years() const;
    // Runs work in one data-folder transaction.
    void inTransaction(const std::function<void()>& work);

    TForm1Log& m_log;
    QHash<QString, int> m_position;   // IDID text -> first position in Households
    int m_rows = 0;                   // rows scanned since SubBarStart
    bool m_closes = false;            // set by the ending: the next press closes
};

class MainSession;
// The main window's verification window, made on first use and kept for the run.
TVerificareF* VerificationWindow(MainSession& Main);
// Gives the main window its "Verificare integritate date" entry.
void ConnectVerification();
