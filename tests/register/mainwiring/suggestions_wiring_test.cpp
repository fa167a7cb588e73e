// The suggestion form as the program's entry wires it: the utilities entry opens it.
#include "app/shell/mainwindow/fixture.h"
#include "common/test_support.h"
#include "app/shell/mainmenus.h"
#include "platform/ui/messagewindow.h"
#include "maintenance/suggestions.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

TEST(SuggestionsWiring, TheUtilitiesEntryOpensTheForm)
{
    TErori::ScriptScope script;
    ConnectSuggestions();
    form3test::MainWindow m;
    m.roles.LoggedIn = true;
    QAction* entry = mainmenus::Entry(m.form.PopupMenu2, {QStringLiteral("Condica de sugestii")});
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled());
    bool opened = false;
    // Armed before the trigger, because the form holds control until it is closed. The flag is set
    // only from inside the form, and Escape then lets the trigger return.
    testsupport::onModal<TSugestii>([&](TSugestii& form) {
        opened = form.windowTitle() == QStringLiteral("Trimitere sugestie");
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    entry->trigger();
    // The hook is static, so it is cleared before the next test builds a main window.
    TForm3::OpenSuggestions = nullptr;
    EXPECT_TRUE(opened);
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}
