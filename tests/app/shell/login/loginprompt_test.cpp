/*
 * Drives the password prompt as a user would, with keys and clicks, and checks both the returned
 * bool and the text handed back. Each round goes through ask, which queues the user's action and
 * then opens the prompt. One form serves all rounds, so they also show that nothing typed earlier
 * is carried over.
 */
#include "app/shell/loginprompt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs InputQuery2 with `act` done on the open prompt.
bool ask(TForm5& f, QString& text, std::function<void(TForm5&)> act)
{
    // Queued before the prompt opens, since InputQuery2 returns only once it is answered; the zero
    // delay lets the action run as soon as the prompt handles events.
    QTimer::singleShot(0, &f, [&f, act] {
        act(f);
        if (f.isVisible())  // never leave a test waiting
            f.reject();
    });
    return f.InputQuery2(text);
}

TEST(Form5, Answers)
{
    TForm5 f;
    EXPECT_EQ(f.windowTitle(), "Autentificare");
    auto* edit = f.findChild<QLineEdit*>("Edit1");
    auto* check = f.findChild<QPushButton*>("CheckBut");
    auto* close = f.findChild<QPushButton*>("CloseBut");
    ASSERT_TRUE(edit && check && close);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);

    QString text = "keep";
    EXPECT_TRUE(ask(f, text, [](TForm5& w) {
        QTest::keyClicks(w.findChild<QLineEdit*>("Edit1"), "parola");
        w.findChild<QPushButton*>("CheckBut")->click();
    }));
    EXPECT_EQ(text, "parola");

    text = "keep";
    EXPECT_TRUE(ask(f, text, [](TForm5& w) {
        auto* e = w.findChild<QLineEdit*>("Edit1");
        EXPECT_TRUE(e->text().isEmpty());  // emptied at each call
        QTest::keyClicks(e, "abc");
        QTest::keyClick(e, Qt::Key_Return);
    }));
    EXPECT_EQ(text, "abc");

    // An empty password is still an answer: "keep" is overwritten with "", unlike in the cancelled
    // rounds below, where it stays.
    text = "keep";
    EXPECT_TRUE(ask(f, text, [](TForm5& w) { w.findChild<QPushButton*>("CheckBut")->click(); }));
    EXPECT_EQ(text, "");

    for (auto cancel : std::vector<std::function<void(TForm5&)>>{
             [](TForm5& w) {
                 QTest::keyClicks(w.findChild<QLineEdit*>("Edit1"), "x");
                 QTest::keyClick(w.findChild<QLineEdit*>("Edit1"), Qt::Key_Escape);
             },
             [](TForm5& w) { w.findChild<QPushButton*>("CloseBut")->click(); },
             [](TForm5& w) { w.close(); }}) {
        text = "keep";
        EXPECT_FALSE(ask(f, text, cancel));
        EXPECT_EQ(text, "keep");
    }
}

} // namespace
