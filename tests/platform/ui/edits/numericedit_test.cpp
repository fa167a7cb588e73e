/*
 * Sends key, paste, menu and focus events to TNumericF and TNumeric and compares the resulting
 * text, caret and beep with tables of expected outcomes. In the keystroke table, makeEdit builds
 * the control with its bounds, the start text and caret are set by code, and press turns the key's
 * name into an event. A spy on the beeped signal is attached just before the event, so setup
 * cannot count as a refusal. The clipboard is shared by the whole process, so each test that
 * pastes fills it first.
 */
#include "platform/ui/numericedit.h"
#include "platform/ui/balloon.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The two controls take their bounds differently and treat a selection differently, so one table
// holds rows for both.
enum Kind { F, N };  // TNumericF, TNumeric

struct KeyCase {
    const char* name;
    Kind kind;
    // A double because TNumeric packs its decimals into the fraction: 6.04 allows four decimals,
    // while 6 allows none. A negative bound admits the minus sign. For TNumericF the value is cut
    // to an int.
    double maskInt;   // TNumericF: MaskInt; TNumeric: Mask
    int maskZec;      // TNumericF only
    QString text;
    int caret;        // selection start when selLength > 0
    int selLength;
    // Must not be empty: press takes the first character of whatever is not one of the names.
    const char* key;  // one character, or BS, DEL, ENTER, CTRL+V, SHIFT+INS
    QString outText;
    int outCaret;
    // True for one beep or several; the count itself is not compared.
    bool beep;
};

// Returns the base type so that the keystroke loop can handle both controls alike. TNumericF has
// its bounds written into two fields, TNumeric gets them in one SetMask call, and maskZec is
// ignored for it.
std::unique_ptr<TNumericBase> makeEdit(Kind kind, double maskInt, int maskZec)
{
    if (kind == F) {
        auto e = std::make_unique<TNumericF>();
        e->MaskInt = static_cast<int>(maskInt);
        e->MaskZec = maskZec;
        return e;
    }
    auto e = std::make_unique<TNumeric>();
    e->SetMask(maskInt);
    return e;
}

void press(QWidget* w, const QString& key)
{
    if (key == QLatin1String("BS"))
        QTest::keyClick(w, Qt::Key_Backspace);
    else if (key == QLatin1String("DEL"))
        QTest::keyClick(w, Qt::Key_Delete);
    else if (key == QLatin1String("ENTER"))
        QTest::keyClick(w, Qt::Key_Return);
    else if (key == QLatin1String("CTRL+V"))
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    else if (key == QLatin1String("SHIFT+INS"))
        QTest::keyClick(w, Qt::Key_Insert, Qt::ShiftModifier);
    else
        QTest::keyClick(w, key.at(0).toLatin1());
}

// Each row is one keystroke on a prepared control. The pairs marked F and N give the same start
// and key to both controls where their results differ, mostly over a selection.
TEST(NumericEdits, Keystrokes)
{
    // TNumericF drops the selection before it judges the key: 1234 with 23 selected becomes 14
    // with the caret at 1, and Backspace then takes the 1, leaving 4. TNumeric stops at 14.
    // Backspace on a separator is judged by the joined text: 1.5 would become 15, two digits where
    // one is allowed, so it is refused. A separator typed into 123456 at 2 is accepted although it
    // leaves four decimals against a limit of two; only further digits are refused.
    const QList<KeyCase> cases = {
        // bounds 6 integer digits, 4 decimals
        {"separator after six digits", F, 6, 4, "123456", 6, 0, ".", "123456.", 7, false},
        {"fourth decimal", F, 6, 4, "12.123", 6, 0, "4", "12.1234", 7, false},
        {"fifth decimal", F, 6, 4, "12.1234", 7, 0, "5", "12.1234", 7, true},
        {"seventh integer digit", F, 6, 4, "123456", 6, 0, "7", "123456", 6, true},
        {"minus allowed by a negative bound", F, -6, 4, "12", 0, 0, "-", "-12", 1, false},
        {"minus refused by a positive bound", F, 6, 4, "12", 0, 0, "-", "12", 0, true},
        {"seventh integer digit before the separator", F, 6, 4, "123456.5", 6, 0, "7", "123456.5", 6, true},
        {"second separator", F, 6, 4, "1.2", 3, 0, ".", "1.2", 3, true},
        {"separator inside a long integer part", F, 6, 2, "123456", 2, 0, ".", "12.3456", 3, false},
        {"then no digit fits", F, 6, 2, "12.3456", 7, 0, "1", "12.3456", 7, true},
        // no decimals
        {"separator with no decimals beeps", F, 6, 0, "12", 2, 0, ".", "12", 2, true},
        {"whole-number mask takes the separator", N, 6, 0, "12", 2, 0, ".", "12.", 3, false},
        {"but no digit after it", N, 6, 0, "12.", 3, 0, "5", "12.", 3, true},
        {"mask 6.04 gives four decimals", N, 6.04, 0, "1.123", 5, 0, "4", "1.1234", 6, false},
        // the text "0"
        {"0 then minus (caret after)", F, -6, 0, "0", 1, 0, "-", "-", 1, false},
        {"0 then minus (caret before)", F, -6, 0, "0", 0, 0, "-", "-", 1, false},
        {"0.5 then minus at 1 empties it", F, -6, 2, "0.5", 1, 0, "-", "-", 1, false},
        {"minus inside a number", F, -6, 0, "12", 1, 0, "-", "12", 1, true},
        {"digit replaces 0", F, 6, 0, "0", 1, 0, "7", "7", 1, false},
        {"0 on 0 stays silent", F, 6, 2, "0", 1, 0, "0", "0", 1, false},
        {"separator after 0", F, 6, 2, "0", 1, 0, ".", "0.", 2, false},
        {"digit after 0.", F, 6, 2, "0.", 2, 0, "5", "0.5", 3, false},
        // nothing before the sign
        {"digit before the sign", F, -6, 2, "-5", 0, 0, "3", "-5", 0, true},
        {"separator before the sign", F, -6, 2, "-5", 0, 0, ".", "-5", 0, true},
        // leading zeros
        {"leading zero", F, 6, 0, "12", 0, 0, "0", "12", 0, true},
        {"leading zero after the sign", F, -6, 0, "-5", 1, 0, "0", "-5", 1, true},
        {"zero before the separator", F, 6, 2, ".5", 0, 0, "0", "0.5", 1, false},
        {"zero inside a number", F, 6, 0, "15", 1, 0, "0", "105", 2, false},
        // Backspace
        {"Backspace on 5 gives 0 and beeps", F, 6, 0, "5", 1, 0, "BS", "0", 1, true},
        {"Backspace on -", F, -6, 0, "-", 1, 0, "BS", "0", 1, true},
        {"Backspace", F, 6, 0, "123", 3, 0, "BS", "12", 2, false},
        {"Backspace would leave 00", F, 6, 2, "0.05", 2, 0, "BS", "0.05", 2, true},
        {"Backspace on the separator would overflow", F, 1, 1, "1.5", 2, 0, "BS", "1.5", 2, true},
        // Delete and other keys
        {"Delete is inert", F, 6, 0, "123", 1, 0, "DEL", "123", 1, false},
        {"Delete on a selection is inert", F, 6, 0, "123", 0, 3, "DEL", "123", 3, false},
        {"Enter beeps", F, 6, 0, "12", 2, 0, "ENTER", "12", 2, true},
        {"a letter beeps", F, 6, 0, "12", 2, 0, "a", "12", 2, true},
        {"Ctrl+V pastes through the filter", F, 6, 0, "12", 2, 0, "CTRL+V", "1299", 4, false},
        // selections
        {"typing over the selected 0", F, 6, 0, "0", 0, 1, "5", "5", 1, false},
        {"F: selection goes first, then Backspace", F, 6, 0, "1234", 1, 2, "BS", "4", 0, false},
        {"N: Backspace removes only the selection", N, 6, 0, "1234", 1, 2, "BS", "14", 1, false},
        {"F: a refused key still removes the selection", F, 6, 0, "123", 0, 3, "-", "", 0, true},
        {"N: a refused key leaves the selection", N, 6, 0, "123", 0, 3, "-", "123", 3, true},
        {"F: digit over a full selection", F, 6, 0, "123456", 0, 6, "7", "7", 1, false},
        {"N: rules see the whole text", N, 6, 0, "123456", 0, 6, "7", "123456", 6, true},
        {"F: minus allowed by the negative bound", F, -6, 0, "12", 0, 0, "-", "-12", 1, false},
        {"N: minus refused by a positive mask", N, 6, 0, "12", 0, 0, "-", "12", 0, true},
        {"N: minus allowed by a negative mask", N, -6, 0, "12", 0, 0, "-", "-12", 1, false},
    };
    // Used by the Ctrl+V row: 12 with the caret at its end becomes 1299.
    QApplication::clipboard()->setText(QStringLiteral("99"));
    for (const KeyCase& c : cases) {
        // A new control for each row keeps the text, selection and bounds of one case out of the
        // next.
        auto e = makeEdit(c.kind, c.maskInt, c.maskZec);
        e->setText(c.text);
        // The text has to be set first, because setText moves the caret to the end. After
        // setSelection the caret stands at the end of the selection, which is why an inert key on
        // 123 selected whole is expected to leave it at 3.
        if (c.selLength > 0)
            e->setSelection(c.caret, c.selLength);
        else
            e->setCursorPosition(c.caret);
        QSignalSpy beeps(e.get(), &TNumericBase::beeped);
        press(e.get(), QString::fromLatin1(c.key));
        EXPECT_EQ(e->text(), c.outText) << c.name;
        EXPECT_EQ(e->cursorPosition(), c.outCaret) << c.name;
        EXPECT_EQ(beeps.count() > 0, c.beep) << c.name;
    }
}

// A paste goes in whole or not at all: 12a on 0 leaves 0, not 12. Accepted text follows the typing
// rules, so 12.5 pasted after a lone 0 replaces it instead of giving 012.5.
TEST(NumericEdits, PasteGoesThroughTheFilter)
{
    struct PasteCase { const char* clip; QString text; int caret; QString out; bool beep; };
    const QList<PasteCase> cases = {
        {"12.5", "0", 1, "12.5", false},
        {" 7\n", "12", 2, "127", false},
        {"12a", "0", 1, "0", true},
        {"1234567", "", 0, "", true},   // more integer digits than allowed
        {"-3", "5", 1, "5", true},      // sign refused by the bound
        {"1 234\r\n", "0", 1, "1234", false},   // a sheet's figure: blanks and line end dropped
        {"5\n6\n", "0", 1, "0", true},          // a column: the field takes one figure
    };
    for (const PasteCase& c : cases) {
        TNumericF e;
        e.MaskInt = 6;
        e.MaskZec = 2;
        e.setText(c.text);
        e.setCursorPosition(c.caret);
        QApplication::clipboard()->setText(QString::fromLatin1(c.clip));
        QSignalSpy beeps(&e, &TNumericBase::beeped);
        // A hint still up from a refused row would make the next accepted row look refused.
        ui::Hint1()->hide();
        press(&e, QStringLiteral("SHIFT+INS"));
        EXPECT_EQ(e.text(), c.out) << c.clip;
        EXPECT_EQ(beeps.count() > 0, c.beep) << c.clip;
        // A refusal says why at the field, and that nothing went in.
        EXPECT_EQ(ui::Hint1()->isVisible() && ui::Hint1()->text().contains("s-a lipit"), c.beep) << c.clip;
    }
}

// The menu's Paste must obey the same filter as the keys: 12a leaves 5 as it was, and 34 at caret
// 1 gives 534.
TEST(NumericEdits, ContextMenuPasteGoesThroughTheFilter)
{
    for (const auto& [clip, out] : QList<std::pair<QString, QString>>{{"12a", "5"}, {"34", "534"}}) {
        TNumericF e;
        e.MaskInt = 6;
        e.setText("5");
        e.setCursorPosition(1);
        e.show();
        QApplication::clipboard()->setText(clip);
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(2, 2), e.mapToGlobal(QPoint(2, 2)));
        // The event is handled before sendEvent returns, and the menu must stay open without
        // blocking there, or the search below would never be reached.
        QApplication::sendEvent(&e, &ev);
        QMenu* menu = nullptr;
        // The menu is a window of its own, so it is looked for among the top-level widgets. The
        // visibility check passes over a menu closed in an earlier round that may still exist.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                menu = m;
        ASSERT_NE(menu, nullptr);
        QAction* paste = menu->findChild<QAction*>("edit-paste");
        ASSERT_NE(paste, nullptr);
        paste->trigger();
        // Closed here so that the next round finds only its own menu.
        menu->close();
        EXPECT_EQ(e.text(), out) << clip.toStdString();
    }
}

// Text that is not wholly a number counts as 0, with no partial reading: 12a gives 0, not 12, and
// 1,5 gives 0, not 1. A missing digit on one side of the separator is accepted, as in .5 and 5.
TEST(NumericEdits, Value)
{
    const QList<std::pair<QString, double>> cases = {
        {".5", 0.5}, {"-.5", -0.5}, {"-", 0.0}, {"", 0.0}, {"12.25", 12.25},
        {"-7", -7.0}, {"1,5", 0.0}, {"12a", 0.0}, {"5.", 5.0},
    };
    // One control of each kind serves all rows, since setText replaces the whole text. It also
    // bypasses the key filter, which is how 12a gets as far as Value.
    TNumericF f;
    TNumeric n;
    for (const auto& [text, value] : cases) {
        f.setText(text);
        n.setText(text);
        EXPECT_DOUBLE_EQ(f.Value(), value) << text.toStdString();
        EXPECT_DOUBLE_EQ(n.Value(), value) << text.toStdString();
    }
}

// Covers the state before any setup, then the selection made on entering the field.
TEST(NumericEdits, NewControlAndFocus)
{
    TNumericF f;
    TNumeric n;
    EXPECT_EQ(f.text(), "0");
    EXPECT_EQ(f.maxLength(), 10);
    EXPECT_EQ(n.maxLength(), 16);
    EXPECT_TRUE(f.alignment() & Qt::AlignRight);
    EXPECT_TRUE(n.alignment() & Qt::AlignRight);
    f.MaskInt = 6;
    // Places the caret with nothing selected, so the selection checked below can only come from
    // the focus event.
    f.setCursorPosition(1);
    // Sent straight to the control, so the result does not depend on the window system giving it
    // the keyboard.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&f, &in);
    EXPECT_EQ(f.selectedText(), "0");
    QTest::keyClick(&f, '5');
    EXPECT_EQ(f.text(), "5");
}

// The bounds restrict what the user enters, not what the program writes: seven digits stay whole
// under a bound of six, and Value reads them all. The text must still fit the maxLength of 10,
// since QLineEdit cuts longer text.
TEST(NumericEdits, TextWrittenByCodeIsShownAsWritten)
{
    TNumericF f;
    f.MaskInt = 6;
    f.setText(QStringLiteral("1234567"));
    EXPECT_EQ(f.text(), "1234567");
    EXPECT_DOUBLE_EQ(f.Value(), 1234567.0);
}

} // namespace
