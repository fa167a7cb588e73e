// The core's services run with no window system: no QApplication, no platform plugin.
#include "core/routines.h"
#include "platform/serviceui/serviceui.h"
#include "common/scripted_ui.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

TEST(Headless, TheCoreTestsRunInACoreApplication)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"));
}

TEST(Headless, WithNobodyToAnswerAQuestionGetsTheAnswerOfEsc)
{
    ServiceUi& ui = serviceui::current();
    EXPECT_EQ(ui.ask("Stergere", "\rStergeti?", ServiceUi::mtConfirmation, ServiceUi::mbYesNo), ServiceUi::mrCancel);
    EXPECT_FALSE(ui.cancelled());
    ui.begin("Lucrez...");  // progress with nothing to show it: no effect, no window
    ui.step();
    ui.end();
    TForm1Routines r;
    r.ShowError("Numele lipseste!", nullptr);  // a hint with no window: kept in the log
}

TEST(Headless, AScriptAnswersInOrderAndTheOneBeforeItComesBack)
{
    ServiceUi* before = &serviceui::current();
    {
        ScriptedUi script;
        EXPECT_EQ(&serviceui::current(), &script);
        script.Answer(ServiceUi::mrYes);
        EXPECT_EQ(serviceui::current().ask("T", "a", ServiceUi::mtConfirmation, ServiceUi::mbYesNo), ServiceUi::mrYes);
        EXPECT_EQ(serviceui::current().ask("T", "b", ServiceUi::mtConfirmation, ServiceUi::mbYesNo), ServiceUi::mrCancel);
        ASSERT_EQ(script.Shown().size(), 2);
        EXPECT_EQ(script.Shown()[1].text, "b");
        EXPECT_EQ(script.Unanswered(), 1);
    }
    EXPECT_EQ(&serviceui::current(), before);
}
