// Keys typed faster than the program handles them: the whole sequence is queued at the window
// system before any of it is handled, as an X server queues a keypad's burst.
#pragma once
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <vector>

namespace testsupport {

// One key of a sequence: a key code and the text it types (empty for Tab, Enter ...).
struct QueuedKey {
    int key;
    QString text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// The keys of a text: "\t" Tab, "\r" or "\n" Enter, "\x1b" Escape, "\b" Backtab; any other
// character types itself.
inline std::vector<QueuedKey> keysOf(const QString& text)
{
    std::vector<QueuedKey> keys;
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case '\t': keys.push_back({Qt::Key_Tab, QStringLiteral("\t")}); break;
        case '\b': keys.push_back({Qt::Key_Backtab, {}, Qt::ShiftModifier}); break;
        case '\r':
        case '\n': keys.push_back({Qt::Key_Return, QStringLiteral("\r")}); break;
        case 0x1b: keys.push_back({Qt::Key_Escape, QString(QChar(0x1b))}); break;
        default: {
            int key = ch.toUpper().unicode();
            keys.push_back({key, QString(ch)});
        }
        }
    }
    return keys;
}

// Queues every key (press and release) for the window that has the keyboard, through the
// window system's own path (focus, modality, shortcuts), none of them handled yet. The caller
// then lets the queue run (one pass, then waits on what it expects).
// A stamp other than 0 dates the keys on the window system's clock (ui::InputClockNow), as an X
// server dates keys typed a while before the program reads them; with a step, each key is
// dated that many milliseconds after the one before (a clerk typing at that pace).
inline void queueKeys(const std::vector<QueuedKey>& keys, QWindow* window = nullptr, quint64 stamp = 0,
                      quint64 step = 0)
{
    for (const QueuedKey& k : keys) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            if (stamp)
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window, ulong(stamp), type, k.key, k.modifiers, k.text);
            else
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window, type, k.key, k.modifiers, k.text);
        }
        if (stamp)
            stamp += step;
    }
}

inline void queueText(const QString& text, QWindow* window = nullptr, quint64 stamp = 0, quint64 step = 0)
{
    queueKeys(keysOf(text), window, stamp, step);
}

// Queues a left click at the centre of the widget, behind the keys queued before it.
inline void queueClick(QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), widget->rect().center());
    const QPointF global = widget->mapToGlobal(widget->rect().center());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

// Nothing the window system queued is left unhandled.
inline bool queueEmpty()
{
    return QWindowSystemInterface::windowSystemEventsQueued() == 0;
}

// Queues the keys of a text for the window that has the keyboard, then lets them run until
// every one is handled; false when some are still queued after 30 s.
inline bool typeQueued(const QString& text)
{
    queueText(text);
    return QTest::qWaitFor([] { return queueEmpty(); }, 30000);
}

// The queued keys are handled in one pass of the event loop.
inline void runQueue()
{
    QCoreApplication::processEvents();
}

} // namespace testsupport
