// The progress window: the active window is disabled while it runs and always enabled again.
#include "core/progresswindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Each test makes a plain widget the active window, runs TContor over it and looks at whether the
// widget is enabled. TContor is one shared instance, so a test that ended with it showing would
// affect the next; TearDown stops it even after a failed assertion.
class ContorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        caller.resize(200, 100);
        caller.show();
        caller.activateWindow();
        // Start acts on the window active at that moment, so the tests' checks on caller mean
        // nothing until it is active.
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
    TContorScope scope(&c, "Verificare", 3);
    EXPECT_EQ(c.Descr->text(), "Verificare");
    // Five steps against a maximum of 3: the last two must leave the bar at 3.
    for (int i = 0; i < 5; ++i)
        c.Step();
    EXPECT_EQ(c.Bar->value(), 3);
    c.Start();
    EXPECT_EQ(c.Bar->value(), 0);
}

TEST_F(ContorTest, ScopeEnablesTheWindowAgainWhenTheOperationThrows)
{
    try {
        TContorScope scope(&TContor::Instance(), "Salvare", 10);
        EXPECT_FALSE(caller.isEnabled());
        throw std::runtime_error("disc plin");
    } catch (const std::runtime_error&) {
    }
    // Unwinding destroyed the scope before the handler ran, with no Stop call here.
    EXPECT_TRUE(caller.isEnabled());
    EXPECT_FALSE(TContor::Instance().isVisible());
}

} // namespace
