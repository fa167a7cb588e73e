// ServiceUi: how a service reports progress and messages and asks its questions
#pragma once
// A service (a backup, an import, a template fill) has no window of its own: it tells and asks
// through the one ServiceUi in use. The program's windows put theirs in place (platform/ui:
// the message window and the progress window); a test puts a script of answers. With neither,
// a question gets the answer of Esc and a message goes to the log, so a service runs headless.
//
//   if (serviceui::current().ask("Stergere", "Stergeti?", ServiceUi::mtConfirmation,
//                                ServiceUi::mbYesNo) == ServiceUi::mrYes) ...
//
// The values are those of the message window (TErori), so a caller's answer means the same.
#include <QString>

class QObject;

namespace serviceui {

class ServiceUi {
public:
    // Kinds of message.
    enum : quint8 { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3 };
    // Button set bits.
    enum : quint16 { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbYesNo = mbYes | mbNo };
    // Results; mrCancel is also the answer of Esc.
    enum : quint16 { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };
    // Kinds of hint at a control.
    enum class Hint : quint8 { Error, Warning };

    virtual ~ServiceUi() = default;

    // A question (or, with mbOK, a message); the result of the answer chosen.
    virtual quint16 ask(const QString& title, const QString& text, quint8 kind, quint16 buttons);
    quint16 message(const QString& title, const QString& text, quint8 kind)
    {
        return ask(title, text, kind, mbOK);
    }

    // Progress. begin shows the description with a bar at 0 over the window being worked in
    // (which takes no input meanwhile), end takes it away; show and hide do the same without
    // touching that window. step moves the bar one unit, setBar sets it.
    virtual void begin(const QString& description);
    virtual void end();
    virtual void show(const QString& description);
    virtual void hide();
    virtual void setBar(int maximum, int position);
    virtual void step();
    // Lets the progress repaint while it shows; nothing otherwise (never a turn of the event
    // loop inside a save or a look-up).
    virtual void letRun();
    // True when the operator asked the operation under way to give up.
    virtual bool cancelled() const;

    // The window that shows an operation: disabled, or with the wait cursor, while it runs.
    virtual void setDisabled(QObject* window, bool disabled);
    virtual void setWaitCursor(QObject* window, bool wait);
    // A short hint at a control (a balloon where there are windows).
    virtual void hint(QObject* control, Hint kind, const QString& title, const QString& text);
};

// The ServiceUi in use; setCurrent(nullptr) restores the headless one. The caller keeps
// ownership.
ServiceUi& current();
void setCurrent(ServiceUi* ui);

// The progress shown for the length of a scope (begin ... end), also when it ends by an
// exception.
class ProgressScope {
public:
    explicit ProgressScope(const QString& description) { current().begin(description); }
    ~ProgressScope() { current().end(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};

} // namespace serviceui

using serviceui::ServiceUi;
