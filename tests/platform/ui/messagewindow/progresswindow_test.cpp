// The progress window: the active window is disabled while it runs and always enabled again.
#include "platform/ui/progresswindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <stdexcept>

namespace {

// TearDown stops the shared window even when a fatal assertion has ended a test early, so no test
// starts with it still shown. It runs before the fixture's members are destroyed, so the caller
// still exists when Stop enables it.
class ContorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        caller.resize(200, 100);
        caller.show();
        caller.activateWindow();
        // Activation comes back from the window system later than the request, and Start disables
        // whichever window is active then. A timeout here is fatal: the test body is skipped, but
        // TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&caller, 60000));
    }
    void TearDown() override { TContor::Instance().Stop(); }
    QWidget caller;
};

TEST_F(ContorTest, StartDisablesTheActiveWindowAndStopEnablesIt)
{
    TContor& c = TContor::Instance();
    c.Start();
    EXPECT_TRUE(c.isVisible());
    EXPECT_FALSE(caller.isEnabled());
    c.Start();  // already shown: only the bar restarts
    c.Stop();
    EXPECT_FALSE(c.isVisible());
    EXPECT_TRUE(caller.isEnabled());
    c.Stop();   // nothing to stop
    EXPECT_TRUE(caller.isEnabled());
}

TEST_F(ContorTest, StepStopsAtTheMaximum)
{
    TContor& c = TContor::Instance();
    // The scope shows the window with its text and a maximum of 3, and its end stops it again, so
    // this test needs no Stop of its own.
    TContorScope scope(&c, "Verificare", 3);
    EXPECT_EQ(c.Descr->text(), "Verificare");
    for (int i = 0; i < 5; ++i)
        c.Step();
    // Five steps against a maximum of 3 leave the bar at 3: the last two change nothing.
    EXPECT_EQ(c.Bar->value(), 3);
    // The scope still has the window shown, so this is the restart case: the bar falls from 3 to 0
    // without a Stop in between.
    c.Start();
    EXPECT_EQ(c.Bar->value(), 0);
}

TEST_F(ContorTest, ScopeEnablesTheWindowAgainWhenTheOperationThrows)
{
    // The scope lives inside the try block, so unwinding destroys it before the handler is
    // entered. The checks after the catch therefore see what its destructor did, with no explicit
    // Stop.
    try {
        TContorScope scope(&TContor::Instance(), "Salvare", 10);
        EXPECT_FALSE(caller.isEnabled());
        throw std::runtime_error("disc plin");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(caller.isEnabled());
    EXPECT_FALSE(TContor::Instance().isVisible());
}

TEST_F(ContorTest, NoEventLoopRunsOutsideTheWindow)
{
    bool ran = false;
    // A zero timer fires only when events are processed, so the flag tells whether a call turned
    // the event loop. The lambda holds a reference to a local, so the timer has to fire before the
    // test returns; Start sees to that.
    QTimer::singleShot(0, [&] { ran = true; });
    TContor::LetRun();
    EXPECT_FALSE(ran);   // a save or a look-up calling it runs nothing else meanwhile
    TContor::Instance().Start();
    EXPECT_TRUE(ran);    // while it shows, the screen and the timers go on
    TContor::Instance().Stop();
}

TEST_F(ContorTest, KeysTypedDuringTheWorkWaitAndGoToTheFieldAfterIt)
{
    auto* layout = new QVBoxLayout(&caller);
    auto* other = new QLineEdit(&caller);
    auto* field = new QLineEdit(&caller);
    layout->addWidget(other);
    layout->addWidget(field);
    // The caller is already on screen, and children added to a visible parent stay hidden until
    // shown. A hidden field could not take the focus that the next steps rely on.
    other->show();
    field->show();
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    TContor& c = TContor::Instance();
    {
        TContorScope scope(&c, "Lista", 5);
        // Asynchronous delivery only queues the keys at the window system, so it is the steps
        // below that meet them, as with real typing. Tab moves the focus on from the second field
        // and round to the first: "12" belongs in one, "3" in the other.
        for (const char ch : QByteArray("12\t3"))
            for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    caller.windowHandle(), t, ch == '\t' ? int(Qt::Key_Tab) : int(ch), Qt::NoModifier,
                    QString(QChar(ch)));
        for (int i = 0; i < 5; ++i)
            c.Step();
        EXPECT_EQ(field->text(), "");
        EXPECT_EQ(other->text(), "");
    }
    // The keys arrive in the order typed, so once "3" is in the other field, "12" has already been
    // delivered and can be checked without a wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->text() == "3"; }, 10000));
    EXPECT_EQ(field->text(), "12");
}

TEST_F(ContorTest, ItsCancelTakesAClickWhileTheWorkRuns)
{
    TContor& c = TContor::Instance();
    bool cancelled = false;
    // The button outlives this test while the lambda refers to a local flag, so the connection is
    // kept and cut at the end.
    const auto connection = QObject::connect(c.Renunta, &QPushButton::clicked, [&] { cancelled = true; });
    c.Start();
    c.Renunta->show();
    // A click queued at the window system, as the clerk's, handled by the work's next turn.
    const QPointF local = c.Renunta->mapTo(&c, c.Renunta->rect().center());
    // The event takes the same point twice, relative to the window and to the screen.
    const QPointF global = c.Renunta->mapToGlobal(c.Renunta->rect().center());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        c.windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    // The first button argument is what is still held after the event: the left one at the press,
    // none at the release. The second names the button that changed.
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        c.windowHandle(), local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    TContor::LetRun();
    EXPECT_TRUE(cancelled);
    c.Renunta->hide();
    c.Stop();
    QObject::disconnect(connection);
}

} // namespace
