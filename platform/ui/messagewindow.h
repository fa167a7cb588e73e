// TErori: the message window
#pragma once
// The message window: every message and yes/no question of the program goes through
// TErori::Mesaj (global instance Erori), except the balloons at a control and the household
// window's error panel.
//
//   if (Erori->Mesaj("Stergere", "Stergeti gospodaria?", TErori::mtConfirmation,
//                    TErori::mbYesNo) == TErori::mrYes) ...
//
// In the texts, '\r' breaks the line; a text may begin with '\r' to start on the second line.
//
// Tests: the window never blocks a test once scripting is on.
//   TErori::Instance().BeginScript();          // clears the queue and the record
//   TErori::Instance().Answer(TErori::mrYes);  // the next Mesaj returns 6 without showing
//   TErori::Instance().Answer([](TErori& w) {  // the next Mesaj shows the window and runs
//       QTest::keyClick(&w, Qt::Key_Escape);   // this on it; a window still open after the
//   });                                        // action is closed with 2
//   ... code under test ...
//   const auto& shown = TErori::Instance().Shown();  // every Mesaj call since BeginScript:
//   EXPECT_EQ(shown[0].text, ...);                   // title, text, kind, buttons, ...
//   EXPECT_EQ(TErori::Instance().Unanswered(), 0);   // calls that found the queue empty
//   TErori::Instance().EndScript();
// TErori::ScriptScope does BeginScript / EndScript for the length of a scope.
// While scripting, a Mesaj with an empty queue returns 2 (as Esc) and counts as unanswered.
#include <QDialog>
#include <QList>
#include <QString>

#include <deque>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class GradientPanel;

class TErori : public QDialog {
    Q_OBJECT
public:
    // Kinds (the values callers pass).
    enum : quint8 { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3 };
    // Button set bits.
    enum : quint16 { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbYesNo = mbYes | mbNo };
    // Results.
    enum : quint16 { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

    explicit TErori(QWidget* parent = nullptr);

    // The program's one instance (created on first use; sets Erori).
    static TErori& Instance();

    // Shows Text under Title with the kind's caption, icon and colours and the buttons of the
    // set, modally; returns the result of the button pressed, 2 for Esc or the close box,
    // and 2 at once (nothing shown) for an empty set. Beeps for the error kind and any kind
    // value that is not one of the four. Keys typed before the clerk could see the message do
    // not answer it (ui::FenceEarlyKeys); once it is answered, the values those keys typed are
    // named in a second message ("Nu s-au memorat valorile tastate ...").
    quint16 Mesaj(const QString& Title, const QString& Text, quint8 Kind, quint16 Buttons);

    // What one Mesaj call was given and how it was set out.
    struct ShownMessage {
        QString title, text, caption;
        quint8 kind = 0;
        quint16 buttons = 0;
        bool beep = false;
        quint16 result = 0;
    };

    void BeginScript();
    void EndScript();
    bool Scripted() const { return m_scripted; }
    void Answer(quint16 result);
    void Answer(std::function<void(TErori&)> action);
    const QList<ShownMessage>& Shown() const { return m_shown; }
    int Unanswered() const { return m_unanswered; }

    struct ScriptScope {
        ScriptScope() { Instance().BeginScript(); }
        ~ScriptScope() { Instance().EndScript(); }
        ScriptScope(const ScriptScope&) = delete;
        ScriptScope& operator=(const ScriptScope&) = delete;
    };

    GradientPanel* GradientPanel1;
    GradientPanel* GradientPanel2;
    QLabel* Image1;
    QLabel* Image2;  // information
    QLabel* Image3;  // confirmation
    QLabel* Image4;  // warning
    QLabel* Image5;  // error
    QLabel* Label1;
    QLabel* EroText;
    // Holds EroText. A text that does not fit the window's usual size widens and lengthens the
    // window up to the screen's free area, and scrolls beyond it: every text is read whole.
    QScrollArea* TextArea;
    QPushButton* BE1;  // &Da
    QPushButton* BE2;  // &Nu
    QPushButton* BE3;  // &Renunt
    QPushButton* BE4;  // &OK

public slots:
    void reject() override;  // Esc and the close box: result 2

private:
    // Sizes the window and its text area for the text now in EroText; places the n buttons
    // of the set.
    void fitText();
    void placeButtons(quint16 Buttons);

    struct ScriptStep {
        quint16 result = 0;
        std::function<void(TErori&)> action;
    };
    bool m_scripted = false;
    std::deque<ScriptStep> m_answers;
    QList<ShownMessage> m_shown;
    int m_unanswered = 0;
};

extern TErori* Erori;
