/*
 * Checks what TCNPEdit reads from a code and what it lets a key do to the text. The first test
 * feeds one control with whole, wrong and cut codes and asks for validity, sex and birth date
 * separately, because the last two can answer even when Corect refuses. The second gives each row
 * a new control, sends one key event and compares text and caret.
 */
#include "platform/ui/personalcodeedit.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct CodeCase {
    const char* name;
    QString code;
    bool valid;
    QString sex;
    QDate born;  // invalid: none
};

TEST(CNPEdit, Codes)
{
    // The last digit is a control: the first twelve, weighted 2 7 9 1 4 6 3 5 8 2 7 9, are summed
    // and taken modulo 11. The first row gives 165, remainder 0, so it ends in 0. With
    // 180010112340 the sum is 120, remainder 10, which stands as 1. The rows starting with 3 and 4
    // have matching controls and are still expected invalid.
    const QList<CodeCase> cases = {
        {"man born 1980", "1800101123450", true, "masculin", QDate(1980, 1, 1)},
        {"woman born 1995", "2951231045673", true, "feminin", QDate(1995, 12, 31)},
        {"woman born 2000 on 29 February", "6000229123455", true, "feminin", QDate(2000, 2, 29)},
        {"resident man, 19xx", "7500615432106", true, "masculin", QDate(1950, 6, 15)},
        {"last digit changed", "1800101123451", false, "masculin", QDate(1980, 1, 1)},
        {"first digit 3", "3000101123453", false, "feminin", QDate(1900, 1, 1)},
        {"first digit 4", "4000101123455", false, "feminin", QDate(1900, 1, 1)},
        {"month 13", "1131301123450", false, "masculin", QDate()},
        {"30 February", "1900230123454", false, "masculin", QDate()},
        {"12 characters", "180010112345", false, "masculin", QDate(1980, 1, 1)},
        {"14 characters", "18001011234500", false, "masculin", QDate(1980, 1, 1)},
        {"remainder 10 expects 1", "1800101123401", true, "masculin", QDate(1980, 1, 1)},
        {"remainder 10, control 0", "1800101123400", false, "masculin", QDate(1980, 1, 1)},
        {"a letter among the digits", "18001011234A0", false, "masculin", QDate(1980, 1, 1)},
        {"too short for a date", "180010", false, "masculin", QDate()},
        {"empty", "", false, "", QDate()},
    };
    TCNPEdit e;
    for (const CodeCase& c : cases) {
        e.setText(c.code);
        EXPECT_EQ(e.Corect(), c.valid) << c.name;
        EXPECT_EQ(e.Sex(), c.sex) << c.name;
        EXPECT_EQ(e.NascutLa(), c.born) << c.name;
    }
    e.setText(QString());
    // Set only after the loop, because the empty row there expects a refusal under the default
    // setting.
    e.AcceptGol = true;
    EXPECT_TRUE(e.Corect());
}

struct KeyCase {
    const char* name;
    QString text;
    int caret;
    int selLength;
    int key;
    Qt::KeyboardModifiers mods;
    QString outText;
    int outCaret;
};

TEST(CNPEdit, Keys)
{
    // A digit over a selection replaces it: 123456 without 234 is 156, and 9 goes in at 1, giving
    // 1956 with the caret at 2. The dash row starts from text that only code can write.
    const QList<KeyCase> cases = {
        {"digit at the caret", "12", 1, 0, Qt::Key_5, Qt::NoModifier, "152", 2},
        {"keypad digit", "12", 2, 0, Qt::Key_7, Qt::KeypadModifier, "127", 3},
        {"digit replaces 0", "0", 1, 0, Qt::Key_4, Qt::NoModifier, "4", 1},
        {"fourteenth digit", "1234567890123", 13, 0, Qt::Key_4, Qt::NoModifier, "1234567890123", 13},
        {"digit over a selection", "123456", 1, 3, Qt::Key_9, Qt::NoModifier, "1956", 2},
        {"digit before a dash", "12-3", 2, 0, Qt::Key_9, Qt::NoModifier, "12-3", 2},
        {"letter", "12", 2, 0, Qt::Key_A, Qt::NoModifier, "12", 2},
        {"Backspace", "123", 2, 0, Qt::Key_Backspace, Qt::NoModifier, "13", 1},
        {"Backspace at the start", "123", 0, 0, Qt::Key_Backspace, Qt::NoModifier, "123", 0},
        {"Backspace on a selection", "12345", 1, 2, Qt::Key_Backspace, Qt::NoModifier, "145", 1},
        {"Delete", "123", 1, 0, Qt::Key_Delete, Qt::NoModifier, "13", 1},
        {"Delete at the end", "123", 3, 0, Qt::Key_Delete, Qt::NoModifier, "123", 3},
        {"Delete on a selection", "12345", 1, 2, Qt::Key_Delete, Qt::NoModifier, "145", 1},
        {"Ctrl+V", "12", 2, 0, Qt::Key_V, Qt::ControlModifier, "12", 2},
    };
    // Filled so that a paste let through would show as 12999; with an empty clipboard the Ctrl+V
    // row would prove nothing.
    QApplication::clipboard()->setText(QStringLiteral("999"));
    for (const KeyCase& c : cases) {
        TCNPEdit e;
        e.setText(c.text);
        if (c.selLength > 0)
            e.setSelection(c.caret, c.selLength);
        else
            e.setCursorPosition(c.caret);
        QTest::keyClick(&e, static_cast<Qt::Key>(c.key), c.mods);
        EXPECT_EQ(e.text(), c.outText) << c.name;
        EXPECT_EQ(e.cursorPosition(), c.outCaret) << c.name;
    }
}

} // namespace
