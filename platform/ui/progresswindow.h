// TContor, TContorScope: the progress window of long operations (global instance Contor)
#pragma once
// The progress window of long operations (global instance Contor). The caller sets the
// description and the bar's maximum, then Start, Step once per record or file, Stop:
//
//   TContorScope progress(Contor, "Salvare date ...", files.size());  // Start
//   for (...) { ...; Contor->Step(); }
//                                       // Stop when the scope ends, also on an exception
//
// Start disables the window that was active (it takes no input meanwhile) and Stop enables
// it again. The caller's loop runs on; each Step (or LetRun, for work without a bar to move)
// lets the screen repaint.
//
// This is the program's one place where the event loop runs inside work: only while the
// window shows, and then without the clerk's keys and clicks, which wait in the queue and are
// handled, in order, once the work is over. When the window offers "Renunta", that button
// takes its click meanwhile (the window behind is disabled, so nothing else gets one).
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class GradientPanel;

class TContor : public QWidget {
    Q_OBJECT
public:
    explicit TContor(QWidget* parent = nullptr);

    // The program's one instance (created on first use; sets Contor).
    static TContor& Instance();

    // Bar to 0; when not shown yet, disables the active window and shows this one.
    void Start();
    // One unit of work; the bar stops at its maximum.
    void Step();
    // When shown: hides, enables the window disabled by Start and gives it the focus.
    void Stop();
    // Lets the screen repaint and timers and transfers run while the window shows; does
    // nothing when it does not (no event loop inside a save, a log line or a look-up).
    static void LetRun();
    // The loop's one turn, for this window while it shows: without user input, or with it
    // when it offers "Renunta" (its owner then decides what else may take input).
    void Turn();

    GradientPanel* GP1;
    QLabel* Descr;
    QProgressBar* Bar;
    // Shown only while a writer waits for another machine's backup (platform/ui/lockwait.h).
    QPushButton* Renunta;

private:
    QPointer<QWidget> m_form;   // the window Start disabled, if any
    QPointer<QWidget> m_focus;  // its control that had the focus: the keys held meanwhile go there
};

extern TContor* Contor;

// Start for the length of a scope, Stop at its end whatever way it ends.
class TContorScope {
public:
    TContorScope(TContor* contor, const QString& description, int maximum);
    ~TContorScope();
    TContorScope(const TContorScope&) = delete;
    TContorScope& operator=(const TContorScope&) = delete;
private:
    TContor* m_contor;
};
