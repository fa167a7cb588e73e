// What a service tells and asks reaches the message window, the progress window and the balloon.
#include "platform/ui/windowsui.h"
#include "platform/ui/balloon.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Makes the windows-backed implementation the current one for each test, so calls through
// serviceui::current() reach the real windows. The line edit is a child of the caller and is
// deleted with it.
class WindowsUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        serviceui::setCurrent(&windows);
        caller.resize(300, 120);
        edit = new QLineEdit(&caller);
        edit->setObjectName("NumeE");
        caller.show();
        caller.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&caller, 60000));
    }
    void TearDown() override
    {
        // The windows are put away while the caller and its edit still exist, and the previous
        // implementation is restored before the member that replaced it is destroyed.
        TContor::Instance().Stop();
        ui::Hint1()->hide();
        serviceui::setCurrent(previous);
    }
    // Initialised when the fixture is constructed, so it holds the implementation that was current
    // before SetUp changes it.
    ServiceUi* previous = &serviceui::current();
    ui::WindowsServiceUi windows;
    QWidget caller;
    QLineEdit* edit = nullptr;
};

TEST_F(WindowsUiTest, AQuestionIsTheMessageWindowsWithItsAnswer)
{
    TErori::ScriptScope script;
    // The answer is given before the question because ask returns its result directly; with the
    // script in force no one has to click.
    TErori::Instance().Answer(TErori::mrNo);
    EXPECT_EQ(serviceui::current().ask("Stergere", "\rStergeti?", ServiceUi::mtConfirmation, ServiceUi::mbYesNo),
              ServiceUi::mrNo);
    serviceui::current().message("Salvare", "\rGata.", ServiceUi::mtInformation);
    const auto& shown = TErori::Instance().Shown();
    // Fatal, since the checks below index both entries: the question first, then the message,
    // which was given no buttons and must show OK alone.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, "Stergere");
    EXPECT_EQ(shown[0].buttons, TErori::mbYesNo);
    EXPECT_EQ(shown[1].kind, TErori::mtInformation);
    EXPECT_EQ(shown[1].buttons, TErori::mbOK);
}

TEST_F(WindowsUiTest, ProgressIsTheProgressWindowOverTheDisabledCaller)
{
    TContor& c = TContor::Instance();
    serviceui::current().begin("Salvez datele...");
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(c.Descr->text(), "Salvez datele...");
    EXPECT_FALSE(caller.isEnabled());
    // The arguments are the maximum and the starting value, so one step takes the bar from 1 to 2
    // out of 4.
    serviceui::current().setBar(4, 1);
    serviceui::current().step();
    EXPECT_EQ(c.Bar->value(), 2);
    EXPECT_EQ(c.Bar->maximum(), 4);
    serviceui::current().end();
    EXPECT_FALSE(c.isVisible());
    EXPECT_TRUE(caller.isEnabled());

    // Disabling a given window works without a begin, and has to be undone by the matching call
    // with false.
    serviceui::current().setDisabled(&caller, true);
    EXPECT_FALSE(caller.isEnabled());
    serviceui::current().setDisabled(&caller, false);
    EXPECT_TRUE(caller.isEnabled());
}

TEST_F(WindowsUiTest, AHintIsTheBalloonAtItsControl)
{
    // The hint goes in through the service interface and is read back from the shared balloon: its
    // control, its kind and its text must all have been passed on.
    serviceui::current().hint(edit, ServiceUi::Hint::Warning, "Atentie!", "Numele lipseste!");
    ASSERT_TRUE(ui::Hint1()->isVisible());
    EXPECT_EQ(ui::Hint1()->control(), edit);
    EXPECT_EQ(ui::Hint1()->kind(), ui::BalloonHint::Kind::Warning);
    EXPECT_EQ(ui::Hint1()->text(), "Numele lipseste!");
}

} // namespace
