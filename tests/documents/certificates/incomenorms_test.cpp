/*
 * Drives the window of yearly income norms through real key strokes and clicks, and checks what it
 * shows against what lies under VENIT in the settings. Each test builds a Window, which pairs a
 * settings object on an empty temporary folder with the form. Stored values are written to the
 * settings first and brought in by LoadValues; execute then acts on the open form, and its result
 * tells whether the values were saved.
 */
#include "documents/certificates/incomenorms.h"

#include "common/test_support.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/settings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using testsupport::TempDir;

namespace {

// Each name is both the object name of an edit and its key under VENIT, so one list serves both
// checks. HCL is left out because it is a plain text edit.
const QStringList kNames = {"TI1", "TI2", "TI3", "TI4", "TI5", "TE1", "TE2", "TE3",
                            "TE4", "TE5", "A1",  "A2",  "A3",  "A4",  "A5",  "A6"};

// Members are destroyed in reverse order, so the form goes before the settings it was given, and
// those before their folder.
struct Window {
    TempDir data;
    TForm1Settings s;
    std::unique_ptr<TVenituriF> w;
    Window()
    {
        s.DataDir = data.path();
        w = std::make_unique<TVenituriF>(s);
    }
    TNumericF* edit(const QString& name) const { return w->findChild<TNumericF*>(name); }
    QLineEdit* hcl() const { return w->findChild<QLineEdit*>("HCL"); }
    // Execute with `act` done on the open window.
    bool execute(std::function<void(TVenituriF&)> act)
    {
        // The zero timer fires once Execute runs its event loop. If act has left the window open,
        // reject closes it, as Execute would otherwise never return.
        QTimer::singleShot(0, w.get(), [this, act] {
            act(*w);
            if (w->isVisible())
                w->reject();
        });
        return w->Execute();
    }
};

TEST(IncomeNorms, FreshFolderShowsEmptyAndSavesZeros)
{
    Window f;
    EXPECT_EQ(f.w->windowTitle(), "Nivelul Veniturilor Anuale");
    f.w->LoadValues();
    EXPECT_EQ(f.hcl()->text(), "");
    for (const QString& n : kNames) {
        ASSERT_NE(f.edit(n), nullptr) << n.toStdString();
        EXPECT_EQ(f.edit(n)->text(), "") << n.toStdString();
    }
    EXPECT_TRUE(f.execute([](TVenituriF& w) { w.findChild<QPushButton*>("MemoBut")->click(); }));
    // An untouched edit shows as empty but is saved as "0".
    for (const QString& n : kNames)
        EXPECT_EQ(f.s.ReadSetting("VENIT", n), "0") << n.toStdString();
}

TEST(IncomeNorms, ValuesComeBackAsStored)
{
    Window f;
    f.s.WriteSetting("VENIT", "TE3", "12.30");
    f.w->LoadValues();
    EXPECT_EQ(f.edit("TE3")->text(), "12.30");  // exactly as the file holds it
    EXPECT_TRUE(f.execute([](TVenituriF& w) {
        auto* ti1 = w.findChild<TNumericF*>("TI1");
        ti1->setFocus();
        ti1->selectAll();
        QTest::keyClicks(ti1, "1234.5");
        auto* a6 = w.findChild<TNumericF*>("A6");
        a6->selectAll();
        QTest::keyClicks(a6, "25");
        QTest::keyClicks(w.findChild<QLineEdit*>("HCL"), "hcl nr. 7/2016");
        w.findChild<QPushButton*>("MemoBut")->click();
    }));
    EXPECT_EQ(f.s.ReadSetting("VENIT", "TI1"), "1234.5");
    EXPECT_EQ(f.s.ReadSetting("VENIT", "A6"), "25");
    // Loading shows the stored 12.30 as it is, but saving writes the number, so the last zero is
    // lost even though nobody touched the edit.
    EXPECT_EQ(f.s.ReadSetting("VENIT", "TE3"), "12.3");
    EXPECT_EQ(f.s.ReadSetting("VENIT", "HCL"), "HCL NR. 7/2016");
    EXPECT_EQ(f.edit("TI1")->text(), "1234.5");
    EXPECT_DOUBLE_EQ(f.edit("TI1")->Value(), 1234.5);
    EXPECT_EQ(f.hcl()->text(), "HCL NR. 7/2016");
}

TEST(IncomeNorms, EscThenReopenShowsStored)
{
    Window f;
    f.s.WriteSetting("VENIT", "TI2", "300");
    f.w->LoadValues();
    // Escape closes the form without saving: the typed 999 is dropped, and the edit shows the
    // stored 300 again.
    EXPECT_FALSE(f.execute([](TVenituriF& w) {
        auto* ti2 = w.findChild<TNumericF*>("TI2");
        ti2->setFocus();
        ti2->selectAll();
        QTest::keyClicks(ti2, "999");
        EXPECT_EQ(ti2->text(), "999");
        QTest::keyClick(ti2, Qt::Key_Escape);
    }));
    EXPECT_EQ(f.edit("TI2")->text(), "300");
    EXPECT_EQ(f.s.ReadSetting("VENIT", "TI2"), "300");
}

TEST(IncomeNorms, BoundsOfTheEdits)
{
    Window f;
    EXPECT_EQ(f.edit("TI1")->MaskInt, 6);
    EXPECT_EQ(f.edit("TI1")->MaskZec, 4);
    // The length limit is the sum of the two masks: 6 + 4 = 10 here, and 7 + 0 = 7 for A1, which
    // takes no decimals.
    EXPECT_EQ(f.edit("TI1")->maxLength(), 10);
    EXPECT_EQ(f.edit("A1")->MaskInt, 7);
    EXPECT_EQ(f.edit("A1")->MaskZec, 0);
    EXPECT_EQ(f.edit("A1")->maxLength(), 7);
}

TEST(IncomeNorms, EnterMovesToTheNextControl)
{
    Window f;
    f.execute([](TVenituriF& w) {
        // Without an active window there may be no focus widget for the keys to go to, so this
        // wait comes first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 60000));
        w.findChild<QLineEdit*>("HCL")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), w.findChild<TNumericF*>("TI1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Enter goes from TI1 across to TE1, not down to TI2.
        EXPECT_EQ(QApplication::focusWidget(), w.findChild<TNumericF*>("TE1"));
    });
}

TEST(IncomeNorms, UnwritableSettingsFileGivesAMessage)
{
    Window f;
    // The folder does not exist, so the settings file cannot be written. It is changed after the
    // form was built, so the form has to work on this same settings object.
    f.s.DataDir = f.data.file("missing/folder");
    TErori::Instance().BeginScript();
    TErori::Instance().Answer(TErori::mrOk);
    // The failed save leaves the form open, so execute's own reject ends it and the result is
    // false.
    EXPECT_FALSE(f.execute([](TVenituriF& w) {
        w.findChild<QPushButton*>("MemoBut")->click();
        EXPECT_TRUE(w.isVisible());  // stays open
    }));
    EXPECT_EQ(TErori::Instance().Shown().size(), 1);
    TErori::Instance().EndScript();
}

} // namespace
