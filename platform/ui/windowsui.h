// WindowsServiceUi, Hint1: the services' questions, messages and progress in the program's windows
#pragma once
// What a service tells and asks (platform/serviceui) goes to the message window (TErori),
// the progress window (TContor) and the balloon at a control. The program's entry puts it in
// place for the run; so do the tests that drive windows.
#include "platform/serviceui/serviceui.h"

namespace ui {

class BalloonHint;

class WindowsServiceUi : public serviceui::ServiceUi {
public:
    // Puts the key routing in place too (platform/ui/keyfence.h): a burst typed through the
    // windows lands where the clerk's actions send the focus.
    WindowsServiceUi();
    quint16 ask(const QString& title, const QString& text, quint8 kind, quint16 buttons) override;
    void begin(const QString& description) override;
    void end() override;
    void show(const QString& description) override;
    void hide() override;
    void setBar(int maximum, int position) override;
    void step() override;
    void letRun() override;
    // The operator gave up the wait for another machine's backup (platform/ui/lockwait.h).
    bool cancelled() const override;
    void setDisabled(QObject* window, bool disabled) override;
    void setWaitCursor(QObject* window, bool wait) override;
    void hint(QObject* control, Hint kind, const QString& title, const QString& text) override;
};

// The one balloon of the hints at a control (created on first use).
BalloonHint* Hint1();

} // namespace ui
