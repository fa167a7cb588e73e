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
    explicit TSelRAL(QWidget* parent = nullptr);
    ~TSelRAL() override;

    void Execute();
    void FillCombos();
    void OpenPositions();
    void MemoButClick();
    // Makes the page of the first household of the range; prints it or opens it.
    void PrintPosition(bool Print);

    QComboBox *LocalitC, *TipRAC, *VolumC;
    TNumericF *DeLaPoz, *PanaLaPoz;
    QPushButton *MemoBut, *CloseBut;
    std::unique_ptr<sql::Query> Sx, Sy;
    TSelStop* SelStop = nullptr;
    bool Confirmed = false;
    int PositionCount = 0;
    // The countdown's length in seconds (tests shorten it).
    int StopSeconds = 9;
    // Where pages go to be opened or printed (tests replace it); empty: TForm1::ShellOpen.
    std::function<void(const QString&, bool)> Shell;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The program's one register book dialog (made on first use).
TSelRAL& SelRAL();

// Gives the main window its register book entry.
void ConnectRegisterBook();
