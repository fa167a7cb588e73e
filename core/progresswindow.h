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
// it again. Not modal: the caller's loop runs on and each Step lets the screen repaint.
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

    GradientPanel* GP1;
    QLabel* Descr;
    QProgressBar* Bar;
    // Shown only while a writer waits for another machine's backup (core/lockwait.h).
    QPushButton* Renunta;

private:
    QPointer<QWidget> m_form;  // the window Start disabled, if any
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
