#include "platform/ui/keyfence.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QWindow>

#include <memory>
#include <vector>
#include <QScreen>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface_p.h>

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
        if (m_windows.size() == 1)
            qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Show:
            if (auto it = m_windows.find(o); it != m_windows.end()) {
                it->blindUntil = InputClockNow();
                if (it->blindUntil)
                    it->blindUntil += kSettleMs;
                it->typedInto = QGuiApplication::focusWindow();
                it->held.clear();
                it->heldKeys.clear();
            }
            return false;
        case QEvent::Hide:
            if (auto it = m_windows.find(o); it != m_windows.end())
                handBack(*it);
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            break;
        default:
            return false;
        }
        const auto it = m_windows.find(fencedWindowOf(o));
        if (it == m_windows.end() || it->blindUntil == 0)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const quint64 stamp = k->timestamp();
        if (stamp == 0)
            return false;
        Window& w = *it;
        const bool blind = StampedBefore(stamp, w.blindUntil);
        if (e->type() == QEvent::ShortcutOverride) {
            if (!blind)
                return false;
            e->accept();   // no shortcut of the window acts on a key of the burst
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            if (!blind)
                return false;
            // The burst goes on: the clerk has not stopped to read yet.
            w.blindUntil = stamp + kSettleMs;
            w.heldKeys.insert(k->key());
        } else if (!w.heldKeys.remove(k->key()) && !blind) {
            return false;
        }
        w.held.emplace_back(k->clone());
        e->accept();
        return true;
    }

private:
    struct Window {
        quint64 blindUntil = 0;
        QPointer<QWindow> typedInto;
        std::vector<std::shared_ptr<QKeyEvent>> held;
        QSet<int> heldKeys;
    };

    QObject* fencedWindowOf(QObject* o) const
    {
        if (auto* w = qobject_cast<QWidget*>(o))
            return w->window();
        if (auto* handle = qobject_cast<QWindow*>(o))
            for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it)
                if (auto* top = qobject_cast<QWidget*>(it.key()); top && top->windowHandle() == handle)
                    return top;
        return nullptr;
    }

    // The keys of the burst go on to the window they were typed into, in order, behind the code
    // that showed the message (posted: they run once the program is back in its event loop).
    static void handBack(Window& w)
    {
        std::vector<std::shared_ptr<QKeyEvent>> keys;
        keys.swap(w.held);
        w.heldKeys.clear();
        w.blindUntil = 0;
        QWindow* to = w.typedInto;
        if (!to)
            return;
        for (const auto& k : keys)
            QCoreApplication::postEvent(to, k->clone());
    }

    QHash<QObject*, Window> m_windows;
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
