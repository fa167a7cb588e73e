// The program as shipped, run by a test: the program's own wiring (WireProgram) and start
// (RunProgram), an operator who answers every modal window from the test's script (a step for
// it, else the message window's safe answer; any other window left unanswered is closed and
// noted as stray), and the commands run from the menus and buttons, each checked to end with
// the program still running, every step used and every message shown whole.
#pragma once
#include "app/programwiring.h"
#include "bench/gen/generator.h"
#include "core/archiveservice.h"
#include "core/ini.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/lockwait.h"
#include "platform/ui/progresswindow.h"
#include "app/shell/startupwindow.h"
#include "platform/dbf/transaction.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "register/chaptergridview.h"
#include "register/chapterpage.h"
#include "register/householdwindow.h"
#include "register/identification.h"
#include "reports/headlistimport.h"
#include "reports/parcelsearch.h"
#include "common/folder_snapshot.h"
#include "common/modal_answer.h"
#include "common/message_whole.h"
#include "common/recording_shell.h"
#include "common/sheet_writer.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "reports/chaptersheets/chaptersheets_set.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QGuiApplication>
#include <QLabel>
#include <QDirIterator>
#include <QLineEdit>
#include <QTableWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>

using namespace testsupport;

namespace programrun {

// One answer the operator gives: to the first modal window for which `matches` holds.
struct Step {
    QString what;
    std::function<bool(QWidget*)> matches;
    std::function<void(QWidget*)> act;
};

inline QString titleOf(QWidget* w)
{
    if (auto* m = qobject_cast<TErori*>(w))
        return m->Label1->text() + QStringLiteral(" / ") + m->EroText->text();
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Runs what the event loop called: an exception must not cross the loop (on Windows it ends
// the program), so the test fails with it and the program is left.
inline void failingOnThrow(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        QCoreApplication::exit(1);
    }
}

// Presses a button as the program's operator would: a click on a shown one, the button's own
// click for a hidden one (the main window's hidden buttons have no other way in).
inline void press(QAbstractButton* b)
{
    ASSERT_NE(b, nullptr);
    if (b->isVisible())
        QTest::mouseClick(b, Qt::LeftButton);
    else
        b->click();
}

inline void press(QWidget* window, const char* name)
{
    auto* b = window->findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name << " in " << titleOf(window).toStdString();
    press(b);
}

// Answers every modal window of the program: the step for it when the script has one, the
// message window's own safe answer (OK, else Nu) for a message, and for any other window left
// a while without a step: closed, and noted as stray.
class Operator : public QObject {
public:
    std::deque<Step> steps;
    QStringList trace;   // every message and window met, in order
    QStringList cut;     // messages not shown whole
    QStringList stray;   // windows no step answered

    Operator()
    {
        m_timer.setInterval(15);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

    void reset()
    {
        steps.clear();
        trace.clear();
        cut.clear();
        stray.clear();
    }

private:
    void tick()
    {
        if (m_pending)
            return;
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m == Form3 || !m->isVisible() || !m->isEnabled())
            return;
        if (m != m_last) {
            m_last = m;
            m_since.start();
        }
        auto* message = qobject_cast<TErori*>(m);
        if (message) {
            trace << QStringLiteral("message ") + titleOf(m);
            QString why;
            if (!messageShownWhole(*message, &why))
                cut << titleOf(m) + QStringLiteral(": ") + why;
        }
        if (!steps.empty() && steps.front().matches(m)) {
            Step s = std::move(steps.front());
            steps.pop_front();
            if (!message)
                trace << QStringLiteral("window ") + titleOf(m);
            run([this, m = QPointer<QWidget>(m), act = std::move(s.act)] {
                if (!m)
                    return;
                // A window a step works in is not stray while the step runs its commands.
                m_working << m;
                failingOnThrow([&] { act(m); });
                m_working.removeAll(m);
            });
            return;
        }
        if (message) {
            run([message] {
                if (QPushButton* b = testsupport::safeAnswer(*message))
                    press(b);
                else
                    message->reject();
            });
            return;
        }
        if (m_since.elapsed() > 4000 && !m_working.contains(m)) {
            stray << titleOf(m);
            run([m = QPointer<QWidget>(m)] { testsupport::dismiss(m); });
        }
    }

    // The answer runs from the event loop, so that the windows it opens are answered too.
    void run(std::function<void()> act)
    {
        m_pending = true;
        QTimer::singleShot(0, this, [this, act = std::move(act)] {
            m_pending = false;
            m_last = nullptr;
            act();
        });
    }

    QTimer m_timer;
    bool m_pending = false;
    QPointer<QWidget> m_last;
    QElapsedTimer m_since;
    QList<QPointer<QWidget>> m_working;
};

// Steps.
inline Step message(const QString& titleHas, quint16 result)
{
    return {QStringLiteral("message ") + titleHas,
            [titleHas](QWidget* w) {
                auto* m = qobject_cast<TErori*>(w);
                return m && (m->Label1->text() + QLatin1Char(' ') + m->EroText->text()).contains(titleHas);
            },
            [result](QWidget* w) { static_cast<TErori*>(w)->done(result); }};
}

inline Step window(const QString& name, std::function<void(QWidget*)> act, std::function<bool()> ready = {})
{
    return {QStringLiteral("window ") + name,
            [name, ready](QWidget* w) { return w->objectName() == name && (!ready || ready()); }, std::move(act)};
}

inline Step pressIn(const QString& name, const char* button, std::function<bool()> ready = {})
{
    return window(name, [button](QWidget* w) { press(w, button); }, std::move(ready));
}

// A file chooser (QFileDialog) given the file; an empty one is cancelled.
inline Step chooseFile(const QString& file)
{
    return {QStringLiteral("file ") + file, [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
            [file](QWidget* w) {
                auto* d = static_cast<QFileDialog*>(w);
                if (file.isEmpty()) {
                    d->reject();
                    return;
                }
                d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
                static_cast<QDialog*>(d)->accept();
            }};
}

inline qint64 count(const QString& dataDir, const char* table, const QString& where = {}, const QVariantList& params = {})
{
    return sql::Database::instance()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql::quotedTable(dataDir + QLatin1Char('/') + QLatin1String(table)) +
                    (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                params)
        .toLongLong();
}

// The table's live records as the clerk's outside reader (dbfread) reads them from the file:
// the fields asked for, each as text ("" for an empty one, dates as yyyy-mm-dd, whole numbers
// without decimals), one row per record in file order.
inline QList<QStringList> storedRows(const QString& dataDir, const QString& table, const QStringList& fields)
{
    const QStringList files = QDir(dataDir).entryList({table + QStringLiteral(".dbf")}, QDir::Files);
    if (files.isEmpty()) {
        ADD_FAILURE() << "no table " << table.toStdString() << " in " << dataDir.toStdString();
        return {};
    }
    const char* script =
        "import sys, dbfread\n"
        "def text(v):\n"
        "    if v is None: return ''\n"
        "    if isinstance(v, float) and v == int(v): return str(int(v))\n"
        "    return str(v).strip()\n"
        "names = sys.argv[2].split(',')\n"
        "for rec in dbfread.DBF(sys.argv[1], load=False, encoding='cp1250', char_decode_errors='replace'):\n"
        "    print('\\t'.join(text(rec[n]) for n in names))\n";
    QByteArray out, err;
    const int rc = testsupport::run(testsupport::debianPython(),
                                    {QStringLiteral("-c"), QString::fromLatin1(script),
                                     QDir(dataDir).filePath(files.first()), fields.join(QLatin1Char(','))},
                                    &out, &err);
    EXPECT_EQ(rc, 0) << err.constData();
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << line.split(QLatin1Char('\t'));
    return rows;
}

inline QStringList leaves(QMenu* menu)
{
    QStringList out;
    for (QAction* a : mainmenus::AllEntries(menu))
        if (!a->menu())
            out << a->text().replace(QLatin1String("&&"), QLatin1String("&"));
    return out;
}
class ProgramRun : public ::testing::Test {
protected:
    TempDir prog, machine, work, xdg;
    RecordingShell desktop;
    Operator op;
    QStringList driven;   // entries and buttons driven
    QString data;         // the data folder

    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", xdg.file("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", xdg.file("config").toUtf8());
        data = prog.file("Data");
        shell::setCurrent(&desktop);
    }
    void TearDown() override
    {
        shell::setCurrent(nullptr);
        sql::Database::instance().reset();
    }

    TForm3& form3() { return *Form3; }

    // Runs one command: `trigger` starts it, the steps answer what it shows; afterwards the
    // program runs on, every step was used and every message was whole.
    void command(const QString& name, const std::function<void()>& trigger, std::vector<Step> steps = {})
    {
        SCOPED_TRACE(name.toStdString());
        op.reset();
        for (Step& s : steps)
            op.steps.push_back(std::move(s));
        desktop.opened.clear();
        trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Form3 && Form3->isVisible()) << "the main window closed";
        QStringList left;
        for (const Step& s : op.steps)
            left << s.what;
        EXPECT_TRUE(left.isEmpty()) << "not reached: " << left.join(", ").toStdString() << "\nmet: "
                                    << op.trace.join("\n").toStdString();
        EXPECT_TRUE(op.cut.isEmpty()) << op.cut.join("\n").toStdString();
        EXPECT_TRUE(op.stray.isEmpty()) << "windows no step answered: " << op.stray.join(", ").toStdString()
                                        << "\nmet: " << op.trace.join("\n").toStdString();
        EXPECT_FALSE(TContor::Instance().isVisible());
        driven << name;
    }

    void entry(QMenu* menu, const QStringList& path, std::vector<Step> steps = {})
    {
        QAction* a = mainmenus::Entry(menu, path);
        ASSERT_NE(a, nullptr) << path.join(" > ").toStdString();
        EXPECT_TRUE(a->isEnabled()) << path.join(" > ").toStdString();
        command(path.last(), [a] { a->trigger(); }, std::move(steps));
    }
    void report(const QStringList& path, std::vector<Step> steps = {})
    {
        entry(form3().PopupMenu1, path, std::move(steps));
    }
    void utility(const QStringList& path, std::vector<Step> steps = {})
    {
        entry(form3().PopupMenu2, path, std::move(steps));
    }

    // The last message shown by the last command.
    QString lastMessage() const
    {
        for (qsizetype i = op.trace.size() - 1; i >= 0; --i)
            if (op.trace[i].startsWith(QLatin1String("message ")))
                return op.trace[i].mid(8);
        return QString();
    }
    // The files the last command opened through the desktop: each written, not empty.
    void expectOpened(int n = 1)
    {
        EXPECT_EQ(desktop.opened.size(), n) << desktop.opened.join("\n").toStdString() << "\nmet: "
                                            << op.trace.join("\n").toStdString();
        for (const QString& f : desktop.opened)
            EXPECT_GT(QFileInfo(f).size(), 0) << f.toStdString();
    }

    // "Iesire": the closing question, answered so that the program ends without a backup.
    void quit()
    {
        op.reset();
        op.steps.push_back({"closing question", [](QWidget* w) { return qobject_cast<TErori*>(w) != nullptr; },
                            [](QWidget* w) {
                                auto* m = static_cast<TErori*>(w);
                                m->done(m->EroText->text().contains("inchideti") ? TErori::mrYes : TErori::mrNo);
                            }});
        press(form3().OutBut);
    }

    // The clerk's documents folder, named with Romanian letters as an account may be.
    QString documents() const { return work.file(QStringLiteral("Documente Mădălina")); }

    // Runs the program on the register; body runs once the main window is up.
    int runProgram(const std::function<void()>& body, const QStringList& arguments = {})
    {
        WireProgram();
        TProgramOptions options;
        options.Arguments = arguments;
        options.InstanceKey = QStringLiteral("holvik-program-test-%1").arg(QCoreApplication::applicationPid());
        options.ProgramFolder = prog.path();
        options.MachineFolder = machine.path();
        options.DocumentsFolder = documents();
        options.ExeFolder = work.file("exe");
        bool ran = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran || !Form3 || !Form3->isVisible() || QApplication::activeModalWidget() != Form3)
                return;
            ran = true;
            failingOnThrow(body);
        });
        poll.start(20);
        const int code = RunProgram(*static_cast<QApplication*>(QCoreApplication::instance()), options);
        EXPECT_TRUE(ran);
        return code;
    }
};


} // namespace programrun

using namespace programrun;
