#include "platform/ui/keyfence.h"

#include "platform/ui/progresswindow.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <private/qdialog_p.h>
#include <private/qguiapplication_p.h>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

class Fence : public QObject {
public:
    void add(QWidget* window)
    {
        if (m_windows.contains(window))
            return;
        m_windows.insert(window, {});
        connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
        install();
    }

    void install()
    {
        if (m_installed)
            return;
        m_installed = true;
        qApp->installEventFilter(this);
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(&m_blocked);
    }

    QStringList take(QWidget* window)
    {
        const auto it = m_windows.find(window);
        if (it == m_windows.end())
            return {};
        it->endValue();
        return std::exchange(it->values, {});
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Shortcut:
            return clickNow(o, static_cast<QShortcutEvent*>(e));
        case QEvent::Hide:
            if (auto* dialog = qobject_cast<QDialog*>(o); dialog && dialog->isWindow())
                giveKeyboardBack(dialog);
            return false;
        case QEvent::Show:
            if (auto it = m_windows.find(o); it != m_windows.end()) {
                const quint64 now = InputClockNow();
                *it = {};
                it->fenced = now != 0;
                it->until = quint32(now) + kSettleMs;
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            break;
        default:
            return false;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            return false;
        const auto it = m_windows.find(w->window());
        if (it == m_windows.end() || !it->fenced)
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (!it->takes(e->type(), key->timestamp(), key->key(), key->text()))
            return false;
        // Taken, so that no shortcut of the window acts on it either.
        e->accept();
        return true;
    }

private:
    struct Window {
        bool fenced = false;
        quint32 until = 0;   // keys stamped at or before this are held
        QStringList values;
        QString typing;      // the value the held keys are typing now

        // True when the key is held: it came with a stamp before the settle time ran out.
        bool takes(QEvent::Type type, quint64 stamp, int key, const QString& text)
        {
            if (!fenced || stamp == 0 || !StampedBefore(stamp, until))
                return false;
            if (type == QEvent::KeyPress) {
                // The burst is still running: the settle time starts again from this key.
                if (StampedBefore(until, quint32(stamp) + kSettleMs))
                    until = quint32(stamp) + kSettleMs;
                hold(key, text);
            }
            return true;
        }
        void endValue()
        {
            if (!typing.isEmpty())
                values << std::exchange(typing, {});
        }
        void hold(int key, const QString& text)
        {
            switch (key) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                endValue();
                return;
            case Qt::Key_Backspace:
                typing.chop(1);
                return;
            default:
                break;
            }
            for (QChar ch : text)
                if (ch.isPrint() && !ch.isSpace())
                    typing += ch;
        }
    };

    // Keys the window system addressed to a window the fenced message blocks: read before the
    // message took the keyboard (an X server hands a queued burst to the window that had the
    // focus when it was typed). Qt drops a key for a blocked window before any event filter
    // sees it, so they are taken here, where the window system hands them over, and held as
    // the message's own early keys are: their values are named, not lost in silence.
    class BlockedKeys : public QWindowSystemEventHandler {
    public:
        explicit BlockedKeys(Fence& fence) : m_fence(fence) {}
        bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* e) override
        {
            if (m_fence.holdsInput(e))
                return true;
            if (e->type == QWindowSystemInterfacePrivate::Key) {
                auto* key = static_cast<QWindowSystemInterfacePrivate::KeyEvent*>(e);
                if (m_fence.takesBlocked(*key)) {
                    key->eventAccepted = true;
                    return true;
                }
                m_fence.route(*key);
            }
            const QPointer<QDialog> modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            const bool sent = QWindowSystemEventHandler::sendEvent(e);
            // The input closed the dialog in front (its confirming key or button).
            if (modal && !modal->isVisible() && isInput(e))
                m_fence.holdUntilReturned(modal);
            return sent;
        }

    private:
        Fence& m_fence;
    };

    static bool isInput(const QWindowSystemInterfacePrivate::WindowSystemEvent* e)
    {
        return e->type == QWindowSystemInterfacePrivate::Key || e->type == QWindowSystemInterfacePrivate::Mouse
            || e->type == QWindowSystemInterfacePrivate::Wheel;
    }

    // What the dialog's caller does after its loop returns (store, open the next dialog) is the
    // rest of the action: the input behind waits until the loop has returned, then comes back
    // first, ahead of what the window system queued since, in whatever loop then runs.
    void holdUntilReturned(QDialog* closed)
    {
        // A message's own keys are the fence's to hold and name.
        if (m_holding || m_windows.contains(closed))
            return;
        m_loop = static_cast<QDialogPrivate*>(QObjectPrivate::get(closed))->eventLoop;
        if (!m_loop)
            return;
        m_holding = true;
        if (!m_wait) {
            m_wait = new QTimer(this);
            m_wait->setInterval(0);
            connect(m_wait, &QTimer::timeout, this, [this] {
                if (m_loop)
                    return;   // the closed dialog's loop has not returned yet
                m_wait->stop();
                replay();
            });
        }
        m_wait->start();
    }

    bool holdsInput(QWindowSystemInterfacePrivate::WindowSystemEvent* e)
    {
        if (!m_holding || !isInput(e))
            return false;
        // The action waits with a window that answers the clerk (a lock wait's or a transfer's
        // "Renunta"): the input goes on to it; that window holds what is not its own.
        if (waitTakesInput()) {
            replay();
            return false;
        }
        using P = QWindowSystemInterfacePrivate;
        switch (e->type) {
        case P::Key: m_held.push_back(new P::KeyEvent(*static_cast<P::KeyEvent*>(e))); break;
        case P::Mouse: m_held.push_back(new P::MouseEvent(*static_cast<P::MouseEvent*>(e))); break;
        default: m_held.push_back(new P::WheelEvent(*static_cast<P::WheelEvent*>(e))); break;
        }
        e->eventAccepted = true;
        return true;
    }

    static bool waitTakesInput()
    {
        const auto windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(), [](QWidget* w) {
            auto* wait = qobject_cast<TContor*>(w);
            return wait && wait->isVisible() && wait->Renunta->isVisible();
        });
    }

    // The held input goes back to the front of the queue, ahead of what came after it.
    void replay()
    {
        m_holding = false;
        if (m_wait)
            m_wait->stop();
        for (auto it = m_held.crbegin(); it != m_held.crend(); ++it)
            QWindowSystemInterfacePrivate::windowSystemEventQueue.prepend(*it);
        const bool any = !m_held.isEmpty();
        m_held.clear();
        if (any)
            if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
                d->wakeUp();
    }

    bool takesBlocked(const QWindowSystemInterfacePrivate::KeyEvent& key)
    {
        QWidget* modal = QApplication::activeModalWidget();
        const auto it = modal ? m_windows.find(modal) : m_windows.end();
        if (it == m_windows.end() || !key.window || key.window == modal->windowHandle()
            || !QGuiApplicationPrivate::instance()->isWindowBlocked(key.window))
            return false;
        return it->takes(key.keyType, key.timestamp, key.key, key.unicode);
    }

    // A button's mnemonic clicks it now, not after Qt's animation: the keys typed after it are
    // handled after its action, in the window the action leaves in front.
    static bool clickNow(QObject* o, QShortcutEvent* e)
    {
        auto* button = qobject_cast<QAbstractButton*>(o);
        if (!button || e->isAmbiguous() || e->key() != button->shortcut() || !button->isEnabled())
            return false;
        button->click();
        return true;
    }

    // A dialog that closes hands the keyboard to the dialog now in front, or to the window it
    // was opened over: without a window manager to do it, the keyboard would go to no window
    // of the program and the next keys to none.
    static void giveKeyboardBack(QDialog* closed)
    {
        // Elsewhere the window system gives it back; a wait's window answering the clerk keeps it.
        if (QGuiApplication::platformName() != QLatin1String("xcb") || waitTakesInput())
            return;
        QWidget* front = QApplication::activeModalWidget();
        if (!front && closed->parentWidget())
            front = closed->parentWidget()->window();
        QWindow* focus = QGuiApplication::focusWindow();
        if (!front || front == closed || !front->isVisible()
            || (focus && focus != closed->windowHandle() && focus->isVisible()))
            return;
        front->activateWindow();
    }

    // The window the key goes to: a window a dialog opened since blocks hands it to that dialog;
    // a dialog closed meanwhile hands it to the modal dialog now in front, or to the window it
    // was opened over. The receiver takes the keyboard at once, so that its shortcuts answer.
    void route(QWindowSystemInterfacePrivate::KeyEvent& key)
    {
        QWindow* target = key.window ? key.window.data() : QGuiApplication::focusWindow();
        QWidget* modal = QApplication::activeModalWidget();
        QWindow* front = qobject_cast<QDialog*>(modal) && modal->isVisible() && !m_windows.contains(modal)
                             ? modal->windowHandle()
                             : nullptr;
        QWindow* to = nullptr;
        if (!target) {
            to = front;   // the keyboard left with a dialog that closed
        } else if (!target->isVisible()) {
            to = front;
            for (QWindow* w = target->transientParent(); !to && w; w = w->transientParent())
                if (w->isVisible())
                    to = w;
        } else if (front && target != front && QGuiApplicationPrivate::instance()->isWindowBlocked(target)) {
            to = front;
        }
        if (!to || QGuiApplicationPrivate::instance()->isWindowBlocked(to))
            return;
        key.window = to;
        key.flags &= ~QWindowSystemInterfacePrivate::WindowSystemEvent::NullWindow;
        if (QGuiApplication::focusWindow() != to)
            QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
                to, Qt::ActiveWindowFocusReason);
    }

    QHash<QObject*, Window> m_windows;
    BlockedKeys m_blocked{*this};
    bool m_installed = false;
    bool m_holding = false;
    QPointer<QEventLoop> m_loop;   // the loop of the dialog the input closed
    QTimer* m_wait = nullptr;
    QList<QWindowSystemInterfacePrivate::WindowSystemEvent*> m_held;
};

Fence& fence()
{
    static Fence* f = new Fence;
    return *f;
}

bool underX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

void InstallKeyRouting()
{
    fence().install();
}

void FenceEarlyKeys(QWidget* window)
{
    fence().add(window);
}

QStringList TakeHeldValues(QWidget* window)
{
    return fence().take(window);
}

quint64 InputClockNow()
{
    if (underX()) {
        // A round trip to the server: later than every key it generated before this call.
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!native || !screen)
            return 0;
        return quintptr(native->nativeResourceForScreen(QByteArrayLiteral("gettimestamp"), screen));
    }
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("offscreen") || name == QLatin1String("minimal"))
        return quint64(QWindowSystemInterfacePrivate::eventTime.elapsed());
    return 0;
}

bool StampedBefore(quint64 stamp, quint64 shownAt)
{
    // The X server's clock is 32 bits of milliseconds and wraps.
    return qint32(quint32(stamp) - quint32(shownAt)) <= 0;
}

} // namespace ui
