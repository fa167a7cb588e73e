// TVerifAntetF: the reminder that a data-integrity verification is due.
#pragma once
// Shown by the household window's opening when the last complete verification lies 91 days
// or more back (CONST/LASTCHECK of the data folder's settings, a day number; missing is 0).
// "&Porneste verificarea" starts the verification; "&Amana" stores a date that brings the
// reminder back after the chosen delay and holds it back for the rest of this program run;
// Esc and the close box store nothing.
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class TForm1Log;
class MainSession;

class TVerifAntetF : public QDialog {
    Q_OBJECT
public:
    TVerifAntetF(TForm1Log& Log, QWidget* parent = nullptr);

    // True when "&Porneste verificarea" closed the window.
    bool Execute();
    void MemoButClick();
    void CloseButClick();

    // Today's day number minus the stored LASTCHECK (its whole part) is 91 or more.
    static bool Due(const TForm1Log& Log);
    // The register holds at least one household: only then is there data to verify.
    static bool HasData(const QString& DataDir);
    // The opening's duty: unless postponed in this run and when due, the reminder, then
    // startVerification when asked for.
    void Remind(const std::function<void()>& startVerification);

    bool Postponed = false;

    QLabel* TitluF;
    QLabel* Image1;
    QLabel* Label5;
    QPushButton* MemoBut;
    QComboBox* AmanaB;
    QPushButton* CloseBut;

private:
    TForm1Log& m_log;
    bool m_result = false;
};

// The household window's opening duty for a main window: the reminder and the verification
// of that main window, made once.
std::function<void()> VerificationReminder(MainSession& Main);
