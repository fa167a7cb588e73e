#include "platform/ui/lockwait.h"

#include "platform/ui/progresswindow.h"
#include "platform/dbf/transaction.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>

namespace lockwait {

namespace {

std::atomic<qint64> g_longest{0};

bool isKey(const QEvent* e)
{
    return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease;
}

// A click: held and handed back with the keys, in the order they came.
bool isButton(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

bool isPointer(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

QWindow* windowOf(QObject* o)
{
    if (auto* w = qobject_cast<QWindow*>(o))
        return w;
    if (auto* w = qobject_cast<QWidget*>(o))
        return w->window()->windowHandle();
    return nullptr;
}

// The shown wait and the keys it holds. While the window shows, the event loop runs only so
// that the window paints and takes its click or Esc: every other key is held here (not
// delivered to the grid in the middle of its save), and handed back once the program is back
// in the loop that ran before the writer began, behind nothing typed later.
class Holder : public QObject {
public:
    bool showing() const { return m_state == State::Holding; }
    bool cancelled() const { return m_cancelled; }
    TContor* window() const { return m_window; }

    void begin()
    {
        QWidget* over = QApplication::activeModalWidget();
        if (!over)
            over = QApplication::activeWindow();
        // A window of its own, over the one worked in (never blocked by its modality), that
        // takes no keyboard focus: the keys stay with the window they were typed into.
        m_window = new TContor(over);
        m_window->setObjectName(QStringLiteral("LockWait"));
        m_window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        m_window->setAttribute(Qt::WA_ShowWithoutActivating);
        m_focusWindow = QGuiApplication::focusWindow();
        m_window->Descr->setText(QStringLiteral("Se asteapta salvarea de pe alt calculator..."));
        m_window->Bar->setGeometry(14, 36, 214, 24);
        m_window->Bar->setRange(0, 0);   // busy: nobody knows how long
        m_window->Renunta->show();
        QObject::connect(m_window->Renunta, &QPushButton::clicked, this, [this] { m_cancelled = true; });
        const QRect area = over ? over->frameGeometry()
                                : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
        if (area.isValid())
            m_window->move(area.center() - m_window->rect().center());
        m_cancelled = false;
        if (m_state == State::Idle)
            qApp->installEventFilter(this);
        m_state = State::Holding;
        m_window->show();
    }

    // The wait is over: the window goes, the held keys follow once the writer has returned.
    void end()
    {
        if (m_state != State::Holding)
            return;
        delete m_window.data();
        // A platform that activated the window anyway gives the keyboard back.
        if (m_focusWindow && QGuiApplication::focusWindow() != m_focusWindow)
            m_focusWindow->requestActivate();
        // Given up: what was typed and clicked during the wait goes with the save it waited
        // behind, so that the writer's message ("nothing was stored") holds; handed back, the
        // keys would store values one cell off, into rows a rule ties to the one given up.
        if (m_cancelled)
            m_held.clear();
        if (m_held.empty() && m_outstanding == 0) {
            finish();
            return;
        }
        m_state = State::Pending;
        // A deferred deletion runs only once the loop that was running when it was asked for
        // has control again: never inside the writer nor inside a message it shows after.
        auto* trigger = new QObject;
        QObject::connect(trigger, &QObject::destroyed, this, [this] { replay(); });
        trigger->deleteLater();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if ((isKey(e) || isButton(e)) && m_ours.remove(e)) {
            --m_outstanding;
            if (m_state == State::Holding) {
                hold(o, e);
                return true;
            }
            if (e->type() == QEvent::MouseButtonPress)
                if (auto* w = qobject_cast<QWindow*>(o))
                    focusUnder(w, static_cast<QMouseEvent*>(e)->position().toPoint());
            if (m_state == State::Replaying && m_outstanding == 0 && m_held.empty())
                finish();
            return false;
        }
        if (m_state == State::Holding)
            return holding(o, e);
        // Between the wait and the hand-back, keys for the windows held for queue behind.
        const bool held = m_targets.contains(windowOf(o));
        if (held && e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        if (held && (isKey(e) || (isButton(e) && qobject_cast<QWindow*>(o))) && e->spontaneous()) {
            hold(o, e);
            if (m_state == State::Replaying) {
                post(m_held.back());
                m_held.pop_back();
            }
            return true;
        }
        return false;
    }

private:
    enum class State { Idle, Holding, Pending, Replaying };
    struct Held {
        QPointer<QObject> to;
        QPointer<QWindow> window;
        std::unique_ptr<QEvent> event;
    };

    bool inWindow(QObject* o) const
    {
        if (!m_window)
            return false;
        if (o == m_window || o == m_window->windowHandle())
            return true;
        auto* w = qobject_cast<QWidget*>(o);
        return w && m_window->isAncestorOf(w);
    }

    bool holding(QObject* o, QEvent* e)
    {
        const bool own = inWindow(o);
        if (isKey(e) && e->spontaneous()) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape) {
                if (e->type() == QEvent::KeyPress)
                    m_cancelled = true;
                return true;
            }
            // A key the platform gave the wait's window belongs to the window typed into.
            if (own && m_focusWindow)
                hold(m_focusWindow, k);
            else
                hold(o, k);
            return true;
        }
        if (own)
            return false;
        // A click on the window worked in (a chapter, ">", a cell) waits with the keys; taken
        // where the window system hands it over, before any control of the window sees it.
        if (e->spontaneous() && isButton(e) && qobject_cast<QWindow*>(o)) {
            hold(o, e);
            return true;
        }
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            e->accept();   // no shortcut of the window below runs meanwhile
            return true;
        // The window typed into keeps its editor open: losing the focus would commit it in
        // the middle of the save that waits.
        case QEvent::FocusAboutToChange:
        case QEvent::FocusOut:
        case QEvent::WindowDeactivate:
            return true;
        default:
            break;
        }
        if (e->spontaneous() && (isPointer(e) || e->type() == QEvent::Close))
            return true;
        return false;
    }

    void hold(QObject* o, QEvent* e)
    {
        QWindow* w = windowOf(o);
        if (w)
            m_targets.insert(w);
        // As it came (accepted): delivery ignores a key only once a receiver does.
        m_held.push_back({o, w, std::unique_ptr<QEvent>(e->clone())});
    }

    void post(Held& h)
    {
        QObject* to = h.to ? h.to.data() : h.window ? static_cast<QObject*>(h.window.data()) : QGuiApplication::focusWindow();
        if (isButton(h.event.get())) {
            // A click goes to the window it was made on, or nowhere.
            to = h.to;
        }
        if (to) {
            QEvent* e = h.event.release();
            m_ours.insert(e);
            ++m_outstanding;
            QCoreApplication::postEvent(to, e);
        }
    }

    // A click handed back is not the window system's own, so Qt gives no focus for it: the
    // control under it takes the focus as a click gives it, and the keys after follow it there.
    static void focusUnder(QWindow* window, const QPoint& at)
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() != window)
                continue;
            for (QWidget* w = top->childAt(at); w && w != top; w = w->parentWidget())
                if ((w->focusPolicy() & Qt::ClickFocus) && w->isEnabled()) {
                    w->setFocus(Qt::MouseFocusReason);
                    return;
                }
            return;
        }
    }

    void replay()
    {
        if (m_state != State::Pending)
            return;
        m_state = State::Replaying;
        std::deque<Held> held;
        held.swap(m_held);
        for (Held& h : held)
            post(h);
        if (m_outstanding == 0)
            finish();
    }

    void finish()
    {
        m_state = State::Idle;
        m_held.clear();
        m_targets.clear();
        qApp->removeEventFilter(this);
    }

    State m_state = State::Idle;
    bool m_cancelled = false;
    QPointer<TContor> m_window;
    QPointer<QWindow> m_focusWindow;   // had the keyboard when the wait began
    std::deque<Held> m_held;
    QSet<QEvent*> m_ours;
    int m_outstanding = 0;
    QSet<QWindow*> m_targets;
};

Holder* g_holder = nullptr;
bool g_lastCancelled = false;
thread_local qint64 g_waited = 0;

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

Holder& holder()
{
    if (!g_holder)
        g_holder = new Holder;
    return *g_holder;
}

bool onWait(qint64 waitedMs)
{
    if (waitedMs < 0) {
        qint64 longest = g_longest.load();
        while (g_waited > longest && !g_longest.compare_exchange_weak(longest, g_waited)) {
        }
        g_waited = 0;
        if (onGuiThread()) {
            g_lastCancelled = g_holder && g_holder->showing() && g_holder->cancelled();
            if (g_holder)
                g_holder->end();
        }
        return true;
    }
    g_waited = waitedMs;
    // A short wait shows nothing and runs no event loop: what is typed meanwhile stays queued.
    // The window is for people: only a wait long enough to be seen, and only on the GUI thread.
    if (!onGuiThread() || waitedMs < kShowAfterMs)
        return true;
    Holder& h = holder();
    if (!h.showing())
        h.begin();
    // Only the window paints and takes its click or Esc: the holder keeps everything else.
    if (TContor* w = h.window())
        w->Turn();
    return !h.cancelled();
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

bool Cancelled()
{
    return g_lastCancelled;
}

TContor* ShownWindow()
{
    return g_holder && g_holder->showing() ? g_holder->window() : nullptr;
}

} // namespace lockwait
