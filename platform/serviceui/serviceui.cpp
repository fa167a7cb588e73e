/*
 * Supplies the answers a service gets when no window is installed: progress calls do nothing,
 * while messages and hints go to the log. current() falls back to this headless object whenever
 * setCurrent() was last given null.
 */
#include "platform/serviceui/serviceui.h"

#include <QDebug>

namespace serviceui {

// Carriage returns separate the text's lines, so "A\r\rB" is logged as "A B". Even an OK-only
// message returns mrCancel.
quint16 ServiceUi::ask(const QString& title, const QString& text, quint8 kind, quint16 buttons)
{
    // Nobody to answer: the message is kept in the log and the question gets Esc's answer.
    qWarning().noquote() << "ServiceUi:" << kind << title << text.split(QLatin1Char('\r'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    Q_UNUSED(buttons);
    return mrCancel;
}

void ServiceUi::begin(const QString&) {}
void ServiceUi::end() {}
void ServiceUi::show(const QString&) {}
void ServiceUi::hide() {}
void ServiceUi::setBar(int, int) {}
void ServiceUi::step() {}
void ServiceUi::letRun() {}
bool ServiceUi::cancelled() const { return false; }
void ServiceUi::setDisabled(QObject*, bool) {}
void ServiceUi::setWaitCursor(QObject*, bool) {}

void ServiceUi::hint(QObject*, Hint, const QString& title, const QString& text)
{
    qWarning().noquote() << "ServiceUi:" << title << text;
}

namespace {
ServiceUi headless;
ServiceUi* installed = nullptr;
} // namespace

ServiceUi& current()
{
    return installed ? *installed : headless;
}

void setCurrent(ServiceUi* ui)
{
    installed = ui;
}

} // namespace serviceui
