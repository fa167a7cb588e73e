#include "platform/ui/keyfence.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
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
        if (m_shownAt.contains(window))
            return;
        m_shownAt.insert(window, 0);
        connect(window, &QObject::destroyed, this, [this, window] { m_shownAt.remove(window); });
        if (m_shownAt.size() == 1)
            qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Show:
            if (auto it = m_shownAt.find(o); it != m_shownAt.end())
                *it = InputClockNow();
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
        const auto it = m_shownAt.constFind(w->window());
        if (it == m_shownAt.constEnd() || *it == 0)
            return false;
        const quint64 stamp = static_cast<QKeyEvent*>(e)->timestamp();
        if (stamp == 0 || !StampedBefore(stamp, *it))
            return false;
        // Taken, so that no shortcut of the window acts on it either.
        e->accept();
        return true;
    }

private:
    QHash<QObject*, quint64> m_shownAt;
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
