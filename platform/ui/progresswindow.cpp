/*
 * Shows a small window over long work and keeps the screen alive by turning the event loop from
 * inside that work. Start disables the active window and shows this one, Step moves the bar,
 * LetRun leads to Turn, which handles pending events, and Stop undoes what Start did. RunAside
 * moves the work to another thread: Report stores its progress under a mutex and posts a wake-up,
 * and the GUI thread copies that state into the widgets between sleeps.
 */
#include "platform/ui/progresswindow.h"

#include "platform/ui/gradientpanel.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <memory>

TContor* Contor = nullptr;

TContor::TContor(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Contor"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(331, 73);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setCursor(Qt::WaitCursor);

    GP1 = new GradientPanel(this);
    GP1->setObjectName(QStringLiteral("GP1"));
    GP1->setGeometry(rect());
    GP1->setColors(Qt::white, QColor(39, 21, 40));
    GP1->setColorSteps(32);
    GP1->setDirection(GradientPanel::HorizontalCenter);

    Descr = new QLabel(GP1);
    Descr->setObjectName(QStringLiteral("Descr"));
    Descr->setTextFormat(Qt::PlainText);
    QFont bold = Descr->font();
    bold.setBold(true);
    Descr->setFont(bold);
    Descr->setGeometry(16, 20, 331 - 16 - 8, 15);

    Bar = new QProgressBar(GP1);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setGeometry(14, 36, 300, 24);
    Bar->setRange(0, 100);
    Bar->setValue(0);

    Renunta = new QPushButton(QStringLiteral("Renunta"), GP1);
    Renunta->setObjectName(QStringLiteral("Renunta"));
    Renunta->setGeometry(236, 36, 80, 24);
    Renunta->setCursor(Qt::ArrowCursor);
    Renunta->hide();
}

TContor& TContor::Instance()
{
    if (!Contor)
        Contor = new TContor;
    return *Contor;
}

void TContor::LetRun()
{
    if (Contor)
        Contor->Turn();
}

void TContor::Turn()
{
    if (!isVisible())
        return;
    // A step's value shows at the next turn, a few dozen times a second: repainted at every
    // step, the bar took a fifteenth of a large export's time.
    constexpr int kPaintMs = 40;
    // Step turns the bar's painting off and this turns it on again once 40 ms have passed; the
    // timer is invalid before its first start, so the very first step paints at once. Steps at 0,
    // 10, 20 and 45 ms paint at 0 and 45.
    if (!Bar->updatesEnabled() && (!m_painted.isValid() || m_painted.hasExpired(kPaintMs))) {
        Bar->setUpdatesEnabled(true);
        m_painted.start();
    }
    // User input waits for the end of the work, unless the window offers its cancel.
    QCoreApplication::processEvents(Renunta->isVisible() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
}

void TContorAside::Report(const QString& Caption, qint64 Position, qint64 Maximum)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!Caption.isEmpty())
            m_caption = Caption;
        m_position = Position;
        m_maximum = Maximum;
        m_changed = true;
    }
    wake();
}

void TAsideWait::Until(const std::function<bool()>& Done)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        throw std::logic_error("an aside wait ran on the GUI thread");
    QEventLoop loop;
    m_loop = &loop;
    while (!Done())
        loop.exec();
    m_loop = nullptr;
}

void TAsideWait::Wake()
{
    // m_loop is a plain pointer set by the waiting thread, so Wake has to run on that thread;
    // outside a wait it does nothing.
    if (m_loop)
        m_loop->quit();
}

void TContorAside::wake()
{
    // One wake-up waiting at a time: a report per packet does not flood the queue.
    if (!m_woken.exchange(true))
        QMetaObject::invokeMethod(m_waker, [this] { m_woken = false; }, Qt::QueuedConnection);
}

void TContor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && Renunta->isVisible()) {
        Renunta->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TContor::RunAside(const std::function<void(TContorAside&)>& Work, const std::function<void()>& Cancel,
                       const std::function<void(const QString&, qint64, qint64)>& Shown)
{
    TContorAside aside;
    QObject waker;   // destroyed first: a wake-up still queued goes with it
    aside.m_waker = &waker;
    // A window that already shows belongs to an outer Start: caption, bar, button and Stop are
    // then left to that owner, and only Shown hears the reports.
    const bool started = !isVisible();
    const QRect bar = Bar->geometry();
    QMetaObject::Connection cancel;
    if (Cancel && started) {
        // Modal itself: over a modal window it would be blocked, and its button with it.
        setWindowModality(Qt::ApplicationModal);
        // The bar now ends at x 228 (14 + 214), clear of the button at 236; at its full width of
        // 300 it would reach 314, over the button.
        Bar->setGeometry(14, 36, 214, 24);
        // Shown before Start, because Start looks at isHidden to decide whether the window takes
        // the focus.
        Renunta->show();
        cancel = connect(Renunta, &QPushButton::clicked, this, [&] {
            // Set before Cancel runs, and Cancel runs once however often the button is clicked.
            if (!aside.m_cancelled.exchange(true))
                Cancel();
        });
    }
    if (started) {
        Bar->setRange(0, 0);
        Start();
    }
    std::exception_ptr thrown;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // An exception leaving a thread's function would end the program, so it is carried to the
        // caller, who reads it after wait().
        try {
            Work(aside);
        } catch (...) {
            thrown = std::current_exception();
        }
        // Set before the wake-up: the GUI thread, once woken, must find it true or it would sleep
        // again with nothing left to wake it.
        aside.m_done = true;
        aside.wake();
    }));
    const auto show = [&] {
        QString caption;
        qint64 position = 0, maximum = 0;
        {
            // Copied under the lock and used after it, so the worker is not held up by painting or
            // by Shown. Reports made between two passes merge into the latest.
            QMutexLocker lock(&aside.m_mutex);
            if (!aside.m_changed)
                return;
            aside.m_changed = false;
            caption = aside.m_caption;
            position = aside.m_position;
            maximum = aside.m_maximum;
        }
        if (started) {
            if (!caption.isEmpty())
                Descr->setText(caption);
            // In thousandths: a byte count does not fit the bar's int.
            Bar->setRange(0, maximum > 0 ? 1000 : 0);
            // A position of 1,500,000,000 in 6,000,000,000 gives 250; one past the maximum is
            // clamped to 1000.
            Bar->setValue(maximum > 0 ? int(std::clamp<qint64>(position, 0, maximum) * 1000 / maximum) : 0);
        }
        if (Shown)
            Shown(caption, position, maximum);
    };
    thread->start();
    // User input waits as in Turn; the wait sleeps until the work reports or ends.
    while (!aside.m_done) {
        show();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        (Renunta->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    }
    thread->wait();
    // A report made just before the end may still be unseen when the loop stops.
    show();
    if (started) {
        // The slot refers to aside and Cancel, which do not outlive this call.
        disconnect(cancel);
        Renunta->hide();
        Bar->setGeometry(bar);
        Stop();
        // After Stop, since Qt ignores a modality change on a visible window until it is hidden
        // and shown again.
        setWindowModality(Qt::NonModal);
    }
    if (thrown)
        std::rethrow_exception(thrown);
}

void TContor::Start()
{
    Bar->setUpdatesEnabled(true);
    Bar->setValue(0);
    // A nested Start keeps the window and focus recorded by the first one. Starts are not counted,
    // so the first Stop closes the window.
    if (isVisible()) {
        LetRun();
        return;
    }
    m_form = QApplication::activeWindow();
    // Read before the form is disabled, which can take the focus away from the control.
    m_focus = m_form ? m_form->focusWidget() : nullptr;
    if (m_form) {
        m_form->setEnabled(false);
        m_form->setCursor(Qt::WaitCursor);
    }
    if (const QScreen* s = m_form ? m_form->screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // The keys held during the work belong to the window behind, which keeps the focus; a
    // window that offers "Renunta" takes it.
    setAttribute(Qt::WA_ShowWithoutActivating, Renunta->isHidden());
    show();
    LetRun();
}

void TContor::Step()
{
    // At the maximum the call does nothing, not even a turn of the loop.
    if (Bar->value() < Bar->maximum()) {
        Bar->setUpdatesEnabled(false);   // painted by the turn, when due
        Bar->setValue(Bar->value() + 1);
        LetRun();
    }
}

void TContor::Stop()
{
    // Before the early return, as the last Step may have left painting off.
    Bar->setUpdatesEnabled(true);
    if (!isVisible())
        return;
    hide();
    if (m_form) {
        m_form->setEnabled(true);
        m_form->unsetCursor();
        if (m_form->isVisible()) {
            m_form->activateWindow();
            if (m_focus && m_focus->window() == m_form && m_focus->isVisible() && m_focus->isEnabled())
                m_focus->setFocus();
            else
                m_form->setFocus();
        }
    }
    m_form = nullptr;
    m_focus = nullptr;
}

TContorScope::TContorScope(TContor* contor, const QString& description, int maximum)
    : m_contor(contor)
{
    m_contor->Descr->setText(description);
    m_contor->Bar->setMaximum(maximum);
    m_contor->Start();
}

TContorScope::~TContorScope()
{
    m_contor->Stop();
}
