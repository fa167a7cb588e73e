#include "core/lockwait.h"

#include "core/progresswindow.h"
#include "platform/dbf/transaction.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace lockwait {

namespace {

std::atomic<qint64> g_longest{0};

// One wait shown in the progress window; what the window showed before comes back after it.
class Shown {
public:
    bool active = false;
    bool cancelled = false;

    void begin()
    {
        TContor& c = TContor::Instance();
        m_text = c.Descr->text();
        m_min = c.Bar->minimum();
        m_max = c.Bar->maximum();
        m_value = c.Bar->value();
        m_barGeometry = c.Bar->geometry();
        m_wasVisible = c.isVisible();
        cancelled = false;
        m_connection = QObject::connect(c.Renunta, &QPushButton::clicked, [this] { cancelled = true; });
        c.Descr->setText(QStringLiteral("Se asteapta salvarea de pe alt calculator..."));
        c.Bar->setGeometry(14, 36, 214, 24);
        c.Bar->setRange(0, 0);   // busy: nobody knows how long
        c.Renunta->show();
        // The windows the operator works in run modally (the main window, a dialog over it): the
        // window takes the mouse and the keys only at the top of the modal stack. Modality is
        // set while hidden, so a window already shown goes down and up again.
        m_modality = c.windowModality();
        if (m_wasVisible)
            c.hide();
        c.setWindowModality(Qt::ApplicationModal);
        if (m_wasVisible)
            c.show();
        else
            c.Start();
        c.raise();
        c.activateWindow();
        c.Renunta->setEnabled(true);
        c.Renunta->setFocus();
        active = true;
    }

    void end()
    {
        if (!active)
            return;
        active = false;
        TContor& c = TContor::Instance();
        QObject::disconnect(m_connection);
        c.Renunta->hide();
        c.Bar->setGeometry(m_barGeometry);
        c.Bar->setRange(m_min, m_max);
        c.Bar->setValue(m_value);
        c.Descr->setText(m_text);
        if (m_wasVisible) {
            c.hide();
            c.setWindowModality(m_modality);
            c.show();
        } else {
            c.Stop();
            c.setWindowModality(m_modality);
        }
    }

private:
    QString m_text;
    int m_min = 0, m_max = 100, m_value = 0;
    QRect m_barGeometry;
    bool m_wasVisible = false;
    Qt::WindowModality m_modality = Qt::NonModal;
    QMetaObject::Connection m_connection;
};

Shown g_shown;
thread_local qint64 g_waited = 0;

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool onWait(qint64 waitedMs)
{
    if (waitedMs < 0) {
        qint64 longest = g_longest.load();
        while (g_waited > longest && !g_longest.compare_exchange_weak(longest, g_waited)) {
        }
        g_waited = 0;
        if (onGuiThread())
            g_shown.end();
        return true;
    }
    g_waited = waitedMs;
    // The window is for people: only a wait long enough to be seen, and only on the GUI thread.
    if (onGuiThread()) {
        if (waitedMs >= kShowAfterMs && !g_shown.active)
            g_shown.begin();
        QCoreApplication::processEvents();
        if (g_shown.active && g_shown.cancelled)
            return false;
    }
    return true;
}

} // namespace

void Install()
{
    dbf::setLockWait(onWait);
}

void Uninstall()
{
    dbf::setLockWait({});
}

qint64 LongestWait()
{
    return g_longest.load();
}

} // namespace lockwait
