// smokedriver: the program as holvik.exe starts it (WireProgram, RunProgram) on a register
// archive, driven through the three documents a clerk makes most: a report ("Totaluri pe
// capitole"), the first household's register page ("Listeaza Pozitie") and a certificate. The
// Windows smoke test (tools/windows/smoke.sh) runs it from the installed program's folder, so
// it loads the Qt, the plugins and the libraries the installer put there, and writes where the
// installed program writes for that account; the smoke test then reads the documents.
//
//   smokedriver <register.zqe>
//
// Controls are reached by their names; every message is answered as its safe button would be
// (OK, else Nu) and printed, the closing question with Da, the archive's changes not kept.
// Prints "smokedriver: done" and exits 0 when every step was reached; a window no step answers
// within a minute is closed and fails the run.
#include "app/programwiring.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "app/shell/startupwindow.h"
#include "platform/ui/messagewindow.h"
#include "common/modal_answer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <vector>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QStringList failures;

void fail(const QString& why)
{
    failures << why;
    say(QStringLiteral("FAILED: ") + why);
}

QString messageText(TErori* m)
{
    return (m->Label1->text() + QStringLiteral(" / ") + m->EroText->text()).simplified();
}

void press(QWidget* window, const char* name)
{
    auto* b = window->findChild<QAbstractButton*>(QLatin1String(name));
    if (!b || !b->isEnabled()) {
        fail(QStringLiteral("%1 in %2 is %3").arg(QLatin1String(name), window->objectName(),
                                                  b ? QStringLiteral("disabled") : QStringLiteral("missing")));
        return;
    }
    b->click();
}

// The answer to the first modal window it matches.
struct Step {
    QString what;
    std::function<bool(QWidget*)> matches;
    std::function<void(QWidget*)> act;
};

std::deque<Step> steps;

Step window(const QString& name, std::function<void(QWidget*)> act)
{
    return {name, [name](QWidget* w) { return w->objectName() == name; }, std::move(act)};
}

// Answers the program's modal windows from the event loop, so that what they open is answered too.
class Operator : public QObject {
public:
    Operator()
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

private:
    void tick()
    {
        QWidget* m = QApplication::activeModalWidget();
        if (m_pending || !m || m == Form3 || !m->isVisible() || !m->isEnabled())
            return;
        if (m != m_last) {
            m_last = m;
            m_since.start();
        }
        auto* message = qobject_cast<TErori*>(m);
        if (!steps.empty() && steps.front().matches(m)) {
            Step s = std::move(steps.front());
            steps.pop_front();
            say(QStringLiteral("  %1: %2").arg(message ? QStringLiteral("message") : QStringLiteral("window"),
                                               message ? messageText(message) : s.what));
            run([m = QPointer<QWidget>(m), act = std::move(s.act)] {
                if (m)
                    act(m);
            });
        } else if (message) {
            run([message] {
                if (QPushButton* b = testsupport::safeAnswer(*message)) {
                    say(QStringLiteral("  message: %1 -> %2").arg(messageText(message), b->text().remove('&')));
                    b->click();
                } else {
                    message->reject();
                }
            });
        } else if (m_since.elapsed() > 60000) {
            fail(QStringLiteral("a window no step answered: ") + m->objectName());
            run([m = QPointer<QWidget>(m)] { testsupport::dismiss(m); });
        }
    }

    void run(std::function<void()> act)
    {
        m_pending = true;
        QTimer::singleShot(0, this, [this, act = std::move(act)] {
            m_pending = false;
            m_last = nullptr;
            try {
                act();
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            }
        });
    }

    QTimer m_timer;
    bool m_pending = false;
    QPointer<QWidget> m_last;
    QElapsedTimer m_since;
};

// One command of the main window: started by `trigger`, answered by `answers`.
void command(const QString& name, const std::function<void()>& trigger, std::vector<Step> answers = {})
{
    say(name);
    for (Step& s : answers)
        steps.push_back(std::move(s));
    trigger();
    for (const Step& s : steps)
        fail(name + QStringLiteral(": not reached: ") + s.what);
    steps.clear();
}

void drive()
{
    TForm3& f = *Form3;
    command(QStringLiteral("Start"), [&] { f.MButAdm->click(); });
    if (f.MBut1->isHidden()) {
        fail(QStringLiteral("the register did not open"));
        return;
    }
    QAction* totals = mainmenus::Entry(f.PopupMenu1, {QStringLiteral("Totaluri pe capitole")});
    if (!totals)
        fail(QStringLiteral("no entry \"Totaluri pe capitole\""));
    else
        command(QStringLiteral("Totaluri pe capitole"), [&] { totals->trigger(); },
                {window(QStringLiteral("TotalCap"), [](QWidget* w) { press(w, "MemoBut"); })});
    command(QStringLiteral("Evidenta: Listeaza Pozitie, Adeverinta"), [&] { f.MBut1->click(); },
            {window(QStringLiteral("Evidente"), [](QWidget* ev) {
                press(ev, "Button4");
                steps.push_back(window(QStringLiteral("AdevTab"), [](QWidget* list) {
                    steps.push_back(window(QStringLiteral("AdeverintaF"), [](QWidget* form) {
                        auto* type = form->findChild<QComboBox*>(QStringLiteral("TipAdev"));
                        if (type && type->count() > 0)
                            type->setCurrentIndex(std::max(0, type->findText(QStringLiteral("A.P.I.A. - 2019"))));
                        if (auto* by = form->findChild<QLineEdit*>(QStringLiteral("Intocmit")))
                            by->setText(QStringLiteral("Ionescu Ana"));
                        press(form, "ListButon");
                    }));
                    press(list, "AddBut");
                    press(list, "CloseBut");
                }));
                press(ev, "AdevBut");
                press(ev, "CloseBut");
            })});
    // "Iesire": the closing question answered Da; the archive's changes are not kept.
    steps.push_back({QStringLiteral("closing question"), [](QWidget* w) { return qobject_cast<TErori*>(w) != nullptr; },
                     [](QWidget* w) {
                         auto* m = static_cast<TErori*>(w);
                         const bool closing = m->EroText->text().contains(QStringLiteral("inchideti"));
                         say(closing ? QStringLiteral("    -> Da") : QStringLiteral("    -> Nu"));
                         m->done(closing ? TErori::mrYes : TErori::mrNo);
                     }});
    say(QStringLiteral("Iesire"));
    f.OutBut->click();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: smokedriver <register.zqe>\n");
        return 2;
    }
    WireProgram();
    TProgramOptions options;
    options.Arguments = app.arguments().mid(1);
    Operator op;
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ran || !Form3 || !Form3->isVisible() || QApplication::activeModalWidget() != Form3)
            return;
        ran = true;
        try {
            drive();
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        }
    });
    poll.start(50);
    const int code = RunProgram(app, options);
    if (!ran)
        fail(QStringLiteral("the main window did not come up"));
    if (code != 0)
        fail(QStringLiteral("the program ended with %1").arg(code));
    if (!failures.isEmpty())
        return 1;
    say(QStringLiteral("smokedriver: done"));
    return 0;
}
