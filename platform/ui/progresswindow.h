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
//
// Work that waits on a peer (a transfer) runs on a thread of its own through RunAside: this
// thread then only waits through the window, woken by what the work reports and by its end.
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;
class GradientPanel;

// The wait of work run aside for its peer: turns that thread's own loop until Done holds,
// woken by the work's objects (Wake, from their signals or queued to them). The aside thread
// has no window, so no key or click runs here; on the GUI thread it refuses.
class TAsideWait {
public:
    void Until(const std::function<bool()>& Done);
    void Wake();

private:
    QEventLoop* m_loop = nullptr;
};

// What work on a thread of its own tells the progress window, and hears back from it.
class TContorAside {
public:
    // Safe from any thread. An empty Caption keeps the one shown; Maximum 0 is a busy bar.
    void Report(const QString& Caption, qint64 Position, qint64 Maximum);
    // Set once "Renunta" (or Esc) was chosen.
    bool Cancelled() const { return m_cancelled; }

private:
    friend class TContor;
    void wake();
    QMutex m_mutex;
    QString m_caption;
    qint64 m_position = 0;
    qint64 m_maximum = 0;
    bool m_changed = false;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_woken{false};
    QObject* m_waker = nullptr;
};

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
    // Runs Work on a thread of its own (it touches no widget) and returns once it ended,
    // rethrowing what it threw. Meanwhile this thread only waits through the window (started
    // and stopped here unless it shows already), which shows what the work reports. Given
    // Cancel, a window started here offers "Renunta" and Esc: Cancel then runs on this thread
    // and Work sees Cancelled(). Shown, when given, gets every report on this thread.
    void RunAside(const std::function<void(TContorAside&)>& Work, const std::function<void()>& Cancel = {},
                  const std::function<void(const QString&, qint64, qint64)>& Shown = {});

    GradientPanel* GP1;
    QLabel* Descr;
    QProgressBar* Bar;
    // Shown only while a writer waits for another machine's backup (platform/ui/lockwait.h).
    QPushButton* Renunta;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> m_form;   // the window Start disabled, if any
    QPointer<QWidget> m_focus;  // its control that had the focus: the keys held meanwhile go there
    QElapsedTimer m_painted;    // since the bar's last repaint by Turn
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
