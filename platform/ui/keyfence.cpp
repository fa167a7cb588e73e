#include "platform/ui/keyfence.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <private/qguiapplication_p.h>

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
        if (m_windows.size() == 1) {
            qApp->installEventFilter(this);
            QWindowSystemInterfacePrivate::installWindowSystemEventHandler(&m_blocked);
        }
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
            if (e->type == QWindowSystemInterfacePrivate::Key) {
                auto* key = static_cast<QWindowSystemInterfacePrivate::KeyEvent*>(e);
                if (m_fence.takesBlocked(*key)) {
                    key->eventAccepted = true;
                    return true;
                }
            }
            return QWindowSystemEventHandler::sendEvent(e);
        }

    private:
        Fence& m_fence;
    };

    bool takesBlocked(const QWindowSystemInterfacePrivate::KeyEvent& key)
    {
        QWidget* modal = QApplication::activeModalWidget();
        const auto it = modal ? m_windows.find(modal) : m_windows.end();
        if (it == m_windows.end() || !key.window || key.window == modal->windowHandle()
            || !QGuiApplicationPrivate::instance()->isWindowBlocked(key.window))
            return false;
        return it->takes(key.keyType, key.timestamp, key.key, key.unicode);
    }

    QHash<QObject*, Window> m_windows;
    BlockedKeys m_blocked{*this};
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
