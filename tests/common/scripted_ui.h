// ScriptedUi: a script of answers for what a service asks, and a record of what it showed
#pragma once
// In place for its scope (the one before it comes back at the end):
//   ScriptedUi script;
//   script.Answer(ServiceUi::mrYes);          // the next question gets Yes
//   ... code under test ...
//   EXPECT_EQ(script.Shown()[0].text, ...);   // every question and message, in order
//   EXPECT_EQ(script.Unanswered(), 0);        // questions that found no answer (given Esc's)
// It needs no window: services run under it with QCoreApplication.
#include "platform/serviceui/serviceui.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>

class ScriptedUi : public serviceui::ServiceUi {
public:
    struct ShownMessage {
        QString title, text;
        quint8 kind = 0;
        quint16 buttons = 0;
        quint16 result = 0;
    };

    ScriptedUi() : m_previous(&serviceui::current()) { serviceui::setCurrent(this); }
    ~ScriptedUi() override { serviceui::setCurrent(m_previous); }
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    void Answer(quint16 result) { m_answers.push_back(result); }
    const QList<ShownMessage>& Shown() const { return m_shown; }
    int Unanswered() const { return m_unanswered; }
    // The descriptions of the progress begun or shown, in order, and whether one shows now.
    const QStringList& Progress() const { return m_progress; }
    bool ProgressShown() const { return m_showing; }

    quint16 ask(const QString& title, const QString& text, quint8 kind, quint16 buttons) override
    {
        quint16 result = mrCancel;
        if (buttons != 0) {
            if (m_answers.empty()) {
                ++m_unanswered;
            } else {
                result = m_answers.front();
                m_answers.pop_front();
            }
        }
        m_shown.append({title, text, kind, buttons, result});
        return result;
    }
    void begin(const QString& description) override { show(description); }
    void end() override { m_showing = false; }
    void show(const QString& description) override
    {
        m_progress << description;
        m_showing = true;
    }
    void hide() override { m_showing = false; }

private:
    ServiceUi* m_previous;
    std::deque<quint16> m_answers;
    QList<ShownMessage> m_shown;
    int m_unanswered = 0;
    QStringList m_progress;
    bool m_showing = false;
};
