/*
 * Passes a service's questions, progress and hints to the program's windows. The progress calls
 * share the one TContor: begin and end go through Start and Stop, which disable the active window
 * and enable it again, while show and hide leave that window and the bar as they are.
 */
#include "platform/ui/windowsui.h"

#include "platform/ui/balloon.h"
#include "platform/ui/keyfence.h"
#include "platform/ui/lockwait.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"

#include <QLabel>
#include <QProgressBar>

namespace ui {

WindowsServiceUi::WindowsServiceUi()
{
    InstallKeyRouting();
}

quint16 WindowsServiceUi::ask(const QString& title, const QString& text, quint8 kind, quint16 buttons)
{
    return TErori::Instance().Mesaj(title, text, kind, buttons);
}

void WindowsServiceUi::begin(const QString& description)
{
    TContor& c = TContor::Instance();
    c.Descr->setText(description);
    c.Start();
}

void WindowsServiceUi::end()
{
    TContor::Instance().Stop();
}

void WindowsServiceUi::show(const QString& description)
{
    TContor& c = TContor::Instance();
    c.Descr->setText(description);
    c.show();
}

void WindowsServiceUi::hide()
{
    TContor::Instance().hide();
}

void WindowsServiceUi::setBar(int maximum, int position)
{
    TContor& c = TContor::Instance();
    // The maximum goes first because QProgressBar ignores a value outside its range: with the
    // maximum still at 100, a position of 300 in 500 would be lost.
    c.Bar->setMaximum(maximum);
    c.Bar->setValue(position);
}

void WindowsServiceUi::step()
{
    TContor::Instance().Step();
}

void WindowsServiceUi::letRun()
{
    TContor::LetRun();
}

bool WindowsServiceUi::cancelled() const
{
    return lockwait::Cancelled();
}

void WindowsServiceUi::setDisabled(QObject* window, bool disabled)
{
    // An object that is null or no widget is passed over.
    if (auto* w = qobject_cast<QWidget*>(window))
        w->setEnabled(!disabled);
}

void WindowsServiceUi::setWaitCursor(QObject* window, bool wait)
{
    if (auto* w = qobject_cast<QWidget*>(window)) {
        if (wait)
            w->setCursor(Qt::WaitCursor);
        else
            w->unsetCursor();
    }
}

void WindowsServiceUi::hint(QObject* control, Hint kind, const QString& title, const QString& text)
{
    // Whatever is not an Error shows as a Warning.
    Hint1()->showAt(qobject_cast<QWidget*>(control), QPoint(10, 10),
                    kind == Hint::Error ? BalloonHint::Kind::Error : BalloonHint::Kind::Warning, title, text);
}

BalloonHint* Hint1()
{
    // Kept for the run, as the message and progress windows are.
    static BalloonHint* hint = nullptr;
    if (!hint) {
        hint = new BalloonHint;
        hint->setHideAfter(5000);
        hint->setBalloonWidth(300);
    }
    return hint;
}

} // namespace ui
