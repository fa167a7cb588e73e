// A fast clerk: every key of a sequence is queued before the program handles any of it, as a
// keypad's burst waits in the window system. Every value must land in its cell and in the table
// file of its own household, across the saves the sequence sets off, across a move to another
// household, and across a wait for another machine's lock.
#include "register/pages/pages_fixture.h"

#include "register/householdwindow.h"
#include "register/pages/household_run.h"
#include "register/pages/stored_record.h"

#include "common/queued_input.h"
#include "platform/ui/keyfence.h"
#include "platform/ui/lockwait.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "platform/dbf/transaction.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using pagesfix::kYear;
using chapters::TChapterGridView;

namespace {

constexpr int kPage2a = 4, kPage3 = 7, kPage7 = 16, kPage8 = 17;

void zeroChapter(pagesfix::Register& r, chapters::Chapter chapter, qint64 idid)
{
    const chapters::ChapterGrid& grid = chapters::ChapterGridOf(chapter);
    QStringList sets;
    for (const QString& f : grid.fieldNames())
        sets << f + QStringLiteral("=0");
    r.exec(QStringLiteral("UPDATE %1 SET %2 WHERE IDID=? AND ANUL=?").arg(r.table(grid.table.toLatin1().constData()), sets.join(u',')),
           {idid, kYear});
}

// A sequence typed from a cell on: its keys, and per cell the value typed.
struct Burst {
    QString keys;
    QList<QPair<QModelIndex, qint64>> cells;   // whole units typed (ha, ares, heads)
};

// n values from start on, each followed by Tab (Next) or Enter (Down); given values first.
// Falling values keep the rules of chapter 7 up to its row 55 (a row at least its sub-rows).
Burst burst(TChapterGridView* view, QModelIndex at, TChapterGridView::Step step, int n,
            const QList<qint64>& given = {})
{
    Burst b;
    for (int k = 0; k < n; ++k) {
        const chapters::ValueColumn* value = view->Chapter().valueAt(at.column());
        const bool ares = value && value->kind == chapters::ValueKind::AreaPair && at.column() == value->column + 1;
        const qint64 typed = k < given.size() ? given[k] : ares ? 10 + (k * 7) % 80 : 1000 - k * 13;
        b.keys += QString::number(typed) + (step == TChapterGridView::Step::Down ? u'\r' : u'\t');
        b.cells.append({at, typed});
        const QModelIndex next = view->NextEditable(at, step);
        if (next == at)
            break;
        at = next;
    }
    return b;
}

// The stored number each typed field must hold.
QHash<QString, qint64> expected(const chapters::ChapterGrid& grid, const Burst& b)
{
    QHash<QString, qint64> fields;
    for (const auto& [index, typed] : b.cells) {
        const chapters::ValueColumn* value = grid.valueAt(index.column());
        const QString field = value->prefix + QString::number(index.row() + 1);
        if (value->kind == chapters::ValueKind::AreaPair)
            fields[field] += index.column() == value->column ? typed * 10000 : typed * 100;
        else
            fields[field] = typed;
    }
    return fields;
}

bool cellsHold(TChapterGridView* view, const Burst& b, bool report = false)
{
    bool all = true;
    for (const auto& [index, typed] : b.cells)
        if (chapters::ReadFixed(view->Model()->cell(index.column(), index.row())) != chapters::FixedFromInt(typed)) {
            all = false;
            if (report)
                ADD_FAILURE() << "cell " << index.column() << "," << index.row() << " holds \""
                              << view->Model()->cell(index.column(), index.row()).toStdString() << "\", typed " << typed;
        }
    return all;
}

// Every key handled, every value in its cell, the last save done.
bool settled(pagesfix::Pages& p, TChapterGridView* view, const Burst& b)
{
    return testsupport::queueEmpty() && !lockwait::ShownWindow() && cellsHold(view, b)
        && !p.pages->SaveTime->isActive();
}

void expectStored(const QString& dataDir, const chapters::ChapterGrid& grid, qint64 idid,
                  const QHash<QString, qint64>& fields)
{
    const QHash<QString, qint64> stored = pagesfix::storedRecord(dataDir, grid.table, idid, kYear);
    ASSERT_FALSE(stored.isEmpty()) << grid.table.toStdString();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        EXPECT_EQ(stored.value(it.key(), -1), it.value()) << grid.table.toStdString() << " " << it.key().toStdString();
}

struct Case {
    const char* name;
    chapters::Chapter chapter;
    int page;
    int col, row;
    TChapterGridView::Step step;
    int values;
    QList<qint64> given;   // values that keep the chapter's rules between rows
};

const Case kCases[] = {
    // Codes 1-9 and 11-15: row 4 holds at least 5 and 6, 7 at least 8, 11 at least 12, and
    // the gardens (9) no whole hectare.
    {"2a Enter down Localitate ha", chapters::Chapter::C2a, kPage2a, 4, 0, TChapterGridView::Step::Down, 14,
     {101, 102, 103, 900, 300, 200, 500, 400, 0, 700, 600, 105, 106, 107}},
    {"3 ha Tab ari", chapters::Chapter::C3, kPage3, 2, 2, TChapterGridView::Step::Next, 26, {}},
    {"7 Tab across", chapters::Chapter::C7, kPage7, 2, 2, TChapterGridView::Step::Next, 60, {}},
    {"7 Enter down", chapters::Chapter::C7, kPage7, 3, 2, TChapterGridView::Step::Down, 40, {}},
};

// The chapter page of a bare window, active, the cursor on the first cell of the burst.
TChapterGridView* ready(pagesfix::Pages& p, const Case& c)
{
    zeroChapter(p, c.chapter, p.idid);
    p.show(c.page);
    p.window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&p.window));
    TChapterGridView* view = p.grid(c.page);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(c.row, c.col));
    return view;
}

TEST(FastTyping, EveryQueuedValueIsStoredInItsCell)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        pagesfix::Pages p;
        TChapterGridView* view = ready(p, c);
        const chapters::ChapterGrid& grid = view->Chapter();
        const auto other = pagesfix::storedRecord(p.host.DataDir, grid.table, p.idid + 1, kYear);
        const Burst b = burst(view, view->currentIndex(), c.step, c.values, c.given);
        testsupport::queueText(b.keys + QStringLiteral("\x1b"));
        testsupport::runQueue();
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled(p, view, b); }, 20000) || cellsHold(view, b, true));
        expectStored(p.host.DataDir, grid, p.idid, expected(grid, b));
        EXPECT_EQ(pagesfix::storedRecord(p.host.DataDir, grid.table, p.idid + 1, kYear), other);
        EXPECT_TRUE(p.window.isEnabled());
    }
}

// Figures pasted with Ctrl+V on a chosen cell of chapter 7 (rows 03-06 take values in column 2):
// each is stored as if typed, or the panel says why and nothing of the paste is stored.
TEST(FastTyping, PastedFiguresAreStoredOrRefusedWithAMessage)
{
    struct Paste {
        const char* name;
        QString clip;
        bool editorOpen;                  // a digit typed first: the paste goes through the editor
        QHash<QString, qint64> stored;    // SEMI fields of rows 03.. (row r is SEMI<r+1>)
        QString message;                  // the panel's text, empty when none
    };
    const Paste cases[] = {
        {"one with a line end", "123\r\n", false, {{"SEMI3", 123}}, ""},
        {"one with blanks, after a digit typed", " 4 567 \n", true, {{"SEMI3", 14567}}, ""},
        {"a column", "7\r\n6\r\n5\r\n", false, {{"SEMI3", 7}, {"SEMI4", 6}, {"SEMI5", 5}}, ""},
        {"a column on a digit typed", "9\n8\n", true, {{"SEMI3", 9}, {"SEMI4", 8}}, ""},
        {"no figure", "12a\n13\n", false, {{"SEMI3", 0}, {"SEMI4", 0}},
         "Valoarea copiata \"12a\" nu este o valoare buna pentru randul 03: nu s-a lipit nimic."},
        {"two columns", "1\t2\n", false, {{"SEMI3", 0}},
         "Ati copiat mai multe coloane: copiati o singura coloana de valori. Nu s-a lipit nimic."},
        {"too many digits", "1234567890\n", false, {{"SEMI3", 0}},
         "Valoarea copiata \"1234567890\" are prea multe cifre pentru randul 03: nu s-a lipit nimic."},
    };
    for (const Paste& c : cases) {
        SCOPED_TRACE(c.name);
        pagesfix::Pages p;
        TChapterGridView* view = ready(p, {"", chapters::Chapter::C7, kPage7, 2, 2, TChapterGridView::Step::Down, 0, {}});
        QApplication::clipboard()->setText(c.clip);
        p.pages->EroText->clear();
        std::vector<testsupport::QueuedKey> keys;
        if (c.editorOpen)
            keys.push_back({Qt::Key_1, QStringLiteral("1")});
        keys.push_back({Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier});
        keys.push_back({Qt::Key_Return, QStringLiteral("\r")});
        testsupport::queueKeys(keys);
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && !pagesfix::openEditor(view)
                                                 && !p.pages->SaveTime->isActive(); }, 30000));
        expectStored(p.host.DataDir, view->Chapter(), p.idid, c.stored);
        EXPECT_EQ(p.pages->EroText->text(), c.message);
    }
}

// Chapter 10b totals a row's areas or its quantities by the column taken over: an area and its
// quantity typed in one burst, left with Enter, both have their totals stored.
TEST(FastTyping, AnAreaAndItsQuantityInOneBurstAreBothTotalled)
{
    pagesfix::Pages p;
    TChapterGridView* view = ready(p, {"", chapters::Chapter::C10b, 20, 4, 2, TChapterGridView::Step::Next, 0, {}});
    testsupport::queueText(QStringLiteral("2\t100\r"));
    testsupport::runQueue();
    EXPECT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && !p.pages->SaveTime->isActive(); }, 20000));
    expectStored(p.host.DataDir, view->Chapter(), p.idid,
                 {{"AZS3", 200}, {"AZC3", 100000}, {"TS3", 200}, {"TC3", 100000}, {"TS1", 200}, {"TC1", 100000}});
}

// A value with more digits than its field holds is never typed in, so every save goes on.
TEST(FastTyping, TheCellTakesNoMoreDigitsThanItsField)
{
    struct Digits {
        chapters::Chapter chapter;
        int page, col, row;
        const char* field;
        qint64 stored;   // what 1234567890123 keeps of its first digits
    };
    const Digits cases[] = {
        {chapters::Chapter::C7, kPage7, 2, 2, "SEMI3", 123456789},           // N(9): heads
        {chapters::Chapter::C3, kPage3, 2, 2, "S3", 12345678LL * 10000},     // N(12): ha of m2
    };
    for (const Digits& d : cases) {
        SCOPED_TRACE(d.field);
        pagesfix::Pages p;
        TChapterGridView* view = ready(p, {"", d.chapter, d.page, d.col, d.row, TChapterGridView::Step::Next, 0, {}});
        TErori::ScriptScope script;
        testsupport::queueText(QStringLiteral("1234567890123\r"));
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && !pagesfix::openEditor(view)
                                                 && !p.pages->SaveTime->isActive(); }, 30000));
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
        expectStored(p.host.DataDir, view->Chapter(), p.idid, {{d.field, d.stored}});
        // A later value of the grid is stored too.
        view->setCurrentIndex(view->model()->index(d.row + 1, d.col));
        testsupport::queueText(QStringLiteral("7\r"));
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && !p.pages->SaveTime->isActive()
                                                 && view->Model()->cell(d.col, d.row + 1) == "7"; }, 30000));
        EXPECT_EQ(p.value(view->Chapter().table.toLatin1().constData(),
                          view->Chapter().valueAt(d.col)->prefix + QString::number(d.row + 2)),
                  d.chapter == chapters::Chapter::C7 ? 7 : 70000);
    }
}

// Another machine's writer holds the data folder for a while.
class Holder {
public:
    // Holds until released, or for holdMs when given.
    Holder(const QString& dataDir, int holdMs = -1)
    {
        m_process.start(testsupport::debianPython(),
                        {"-c", "import fcntl,sys,time\n"
                               "f=open(sys.argv[1],'a+')\n"
                               "fcntl.lockf(f,fcntl.LOCK_EX)\n"
                               "print('locked',flush=True)\n"
                               "if int(sys.argv[2]) >= 0:\n"
                               "    time.sleep(int(sys.argv[2]) / 1000)\n"
                               "else:\n"
                               "    sys.stdin.readline()\n",
                         dataDir + "/" + dbf::kLockFileName, QString::number(holdMs)});
        locked = m_process.waitForReadyRead(30000);
    }
    ~Holder() { release(); }
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("\n");
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
    }
    bool locked = false;

private:
    QProcess m_process;
};

// Runs act once, as soon as the wait's window shows.
class OnWaitShown {
public:
    explicit OnWaitShown(std::function<void()> act) : m_act(std::move(act))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (shown || !lockwait::ShownWindow())
                return;
            shown = true;
            m_act();
        });
        m_poll.start(20);
    }
    void stop() { m_poll.stop(); }
    bool shown = false;

private:
    std::function<void()> m_act;
    QTimer m_poll;
};

struct WaitInstalled {
    WaitInstalled() { lockwait::Install(); }
    ~WaitInstalled() { lockwait::Uninstall(); }
};

// The keys typed while a save waits 2 s for another machine are kept for the grid and handed
// back in order once the save is through.
TEST(FastTyping, KeysTypedWhileASaveWaitsForAnotherMachineAreAllStored)
{
    const Case& c = kCases[2];
    pagesfix::Pages p;
    TChapterGridView* view = ready(p, c);
    const chapters::ChapterGrid& grid = view->Chapter();
    WaitInstalled wait;
    TErori::ScriptScope script;
    Holder holder(p.host.DataDir, 2000);
    ASSERT_TRUE(holder.locked);
    // No Esc at the end: typed during the wait, it would give the wait up.
    const Burst b = burst(view, view->currentIndex(), c.step, c.values);
    testsupport::queueText(b.keys);
    testsupport::runQueue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(p, view, b); }, 20000) || cellsHold(view, b, true));
    EXPECT_GE(lockwait::LongestWait(), lockwait::kShowAfterMs);
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    expectStored(p.host.DataDir, grid, p.idid, expected(grid, b));
}

// Given up with Esc: the value whose save waited and the values typed during the wait are not
// stored, the clerk is told so, the grid shows what is stored, and nothing typed before the Esc
// is stored later. Rows 03 and 04 are tied by a rule (03 is at least 04), so a value handed
// back into row 04 would show in row 03 as well.
TEST(FastTyping, AWaitGivenUpStoresNothingAndSaysSo)
{
    struct When {
        const char* name;
        const char* before;   // queued before the save began
        const char* during;   // queued once the wait shows
    };
    const When cases[] = {
        // Rows 04 and 05 typed in the wait, then Esc.
        {"typed during the wait", "41\r", "55\r66\r\x1b"},
        // A keypad's burst: row 04's value is being taken over when the save of row 03 waits.
        {"typed before the wait", "41\r55\r66\r", "\x1b"},
    };
    for (const When& when : cases) {
        SCOPED_TRACE(when.name);
        const Case& c = kCases[2];
        pagesfix::Pages p;
        TChapterGridView* view = ready(p, c);
        const chapters::ChapterGrid& grid = view->Chapter();
        WaitInstalled wait;
        TErori::ScriptScope script;
        TErori::Instance().Answer(TErori::mrOk);
        {
            Holder holder(p.host.DataDir);
            ASSERT_TRUE(holder.locked);
            OnWaitShown giveUp([&] { testsupport::queueText(QString::fromLatin1(when.during)); });
            testsupport::queueText(QString::fromLatin1(when.before));
            testsupport::runQueue();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !TErori::Instance().Shown().isEmpty() && testsupport::queueEmpty()
                                                     && !p.pages->SaveTime->isActive(); }, 30000));
            giveUp.stop();
            EXPECT_TRUE(giveUp.shown);
            ASSERT_EQ(TErori::Instance().Shown().size(), 1);
            EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtWarning);
            EXPECT_EQ(TErori::Instance().Shown()[0].text,
                      "Ati renuntat la asteptare: valorile introduse NU au fost memorate.\r"
                      "Capitolul arata acum datele memorate.");
            for (int row : {2, 3, 4})
                EXPECT_EQ(view->Model()->cell(2, row), "") << row;
            EXPECT_EQ(pagesfix::openEditor(view), nullptr);
        }
        expectStored(p.host.DataDir, grid, p.idid, {{"SEMI3", 0}, {"SEMI4", 0}, {"SEMI5", 0}});
        // The clerk goes on from the cell the grid shows: the next value is stored with its
        // rule, and what the message said still holds for the rest.
        const QModelIndex at = view->currentIndex();
        testsupport::queueText(QStringLiteral("7\r"));
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && !pagesfix::openEditor(view)
                                                 && !p.pages->SaveTime->isActive(); }, 30000));
        const QString field = QStringLiteral("SEMI%1").arg(at.row() + 1);
        EXPECT_EQ(p.value("Cap7", field), 7) << field.toStdString();
        for (const char* other : {"SEMI4", "SEMI5"}) {
            if (field != QLatin1String(other)) {
                EXPECT_LE(p.value("Cap7", QLatin1String(other)), 7) << other;
            }
        }
        EXPECT_EQ(TErori::Instance().Shown().size(), 1);
    }
}

// Another machine saved row 03 since the grid loaded, and the clerk's burst from row 03 runs on
// through the message its save raises. What the messages say was not stored is what the table
// lacks, no number is stored cut, and the Enter typed as data does not answer the message.
TEST(FastTyping, AMessageMidBurstNamesEveryValueNotStored)
{
    const QList<QPair<QString, qint64>> typed = {{"SEMI3", 950}, {"SEMII3", 940}, {"SEMI4", 900}, {"SEMII4", 890},
                                                 {"SEMI6", 700}, {"SEMII6", 690}, {"SEMI7", 650}, {"SEMII7", 640}};
    struct Pace {
        const char* name;
        const char* before;   // read before the message shows, addressed to the window worked in
        const char* after;    // typed on while it shows, at 60 ms per key from its show
    };
    const Pace paces[] = {
        // A keypad's burst: every key queued at the window system before the save, read by the
        // program after the message took the keyboard (as an X server hands them over).
        {"0 ms", "950\t940\t900\t890\t\r700\t690\t650\t640\r", ""},
        // A fast clerk typing on from the paper; the Enter typed as data comes 0.3 s after the show.
        {"60 ms", "950\t940\t900\t", "890\t\r700\t690\t650\t640\r"},
    };
    for (const Pace& pace : paces) {
        SCOPED_TRACE(pace.name);
        pagesfix::Pages p;
        TChapterGridView* view = ready(p, kCases[2]);
        const chapters::ChapterGrid& grid = view->Chapter();
        // The other machine's save, after the grid loaded.
        p.exec(QStringLiteral("UPDATE %1 SET SEMI3=990, SEMII3=980 WHERE IDID=? AND ANUL=?").arg(p.table("Cap7")),
               {p.idid, kYear});
        TErori::ScriptScope script;
        bool upAfterBurst = false;
        TErori::Instance().Answer([&](TErori& dlg) {
            testsupport::waitFor(testsupport::queueEmpty, "the keys read before the show to be handled");
            const quint64 shown = ui::InputClockNow();
            quint64 last = shown;
            if (*pace.after) {
                const auto rest = testsupport::keysOf(QString::fromLatin1(pace.after));
                testsupport::queueKeys(rest, nullptr, shown + 60, 60);
                last = shown + 60 * rest.size();
                testsupport::waitFor(testsupport::queueEmpty, "the rest of the burst to be handled");
            }
            upAfterBurst = dlg.isVisible();
            // The clerk looks up, reads, and presses Enter.
            testsupport::queueText("\r", nullptr, last + ui::kSettleMs + 100);
            testsupport::waitFor([&] { return !dlg.isVisible(); }, "the Enter to answer");
        });
        TErori::Instance().Answer(TErori::mrOk);
        testsupport::waitFor([] { return ui::InputClockNow() > 1000; }, "the input clock to pass 1 s");
        testsupport::queueText(QString::fromLatin1(pace.before), p.window.windowHandle(), ui::InputClockNow());
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return TErori::Instance().Shown().size() >= 2 && testsupport::queueEmpty()
                                                 && !p.pages->SaveTime->isActive(); }, 30000));
        EXPECT_TRUE(upAfterBurst);
        const auto& shown = TErori::Instance().Shown();
        ASSERT_EQ(shown.size(), 2);
        // Rows the first names, values the second names: each typed value is stored where it
        // was aimed or named as not stored, never both, never cut.
        QSet<int> rows;
        const QRegularExpression named(QStringLiteral("\\((?:randul|randurile) ([0-9, ]+)\\)"));
        const QRegularExpressionMatch m = named.match(shown[0].text);
        ASSERT_TRUE(m.hasMatch()) << shown[0].text.toStdString();
        for (const QString& code : m.captured(1).split(QStringLiteral(", ")))
            rows << code.toInt();
        const QString heldPrefix = QStringLiteral("Nu s-au memorat valorile tastate in timp ce se afisa mesajul: ");
        ASSERT_TRUE(shown[1].text.startsWith(heldPrefix)) << shown[1].text.toStdString();
        QStringList held = shown[1].text.mid(heldPrefix.size()).chopped(1).split(QStringLiteral(", "));
        const QHash<QString, qint64> stored = pagesfix::storedRecord(p.host.DataDir, grid.table, p.idid, kYear);
        for (const auto& [field, value] : typed) {
            const bool toldByValue = held.removeOne(QString::number(value));
            const bool told = toldByValue || rows.contains(field.right(1).toInt());
            const qint64 now = stored.value(field, -1);
            if (told)
                EXPECT_NE(now, value) << field.toStdString() << " is stored, yet a message says it is not";
            else
                EXPECT_EQ(now, value) << field.toStdString() << " is not stored, and no message says so";
        }
        EXPECT_TRUE(held.isEmpty()) << held.join(u' ').toStdString();
        EXPECT_EQ(stored.value("SEMI3"), 990);
        EXPECT_EQ(stored.value("SEMII3"), 980);
    }
}

// ">" clicked while a save waits in its window for another machine: the click waits with the
// keys typed before it and is handed back in its place, so the keys stay in the household they
// were typed for and the move still happens.
TEST(FastTyping, AClickMadeWhileASaveWaitsIsHandedBackInItsPlace)
{
    pagesfix::Register r;
    pagesfix::InOneVolume(r);
    for (qint64 idid = r.idid; idid < r.idid + 2; ++idid)
        zeroChapter(r, chapters::Chapter::C7, idid);
    TEvidente ev(r.host, r.host);
    WaitInstalled wait;
    TErori::ScriptScope script;
    pagesfix::RunWindow(ev, r, kYear, [&] {
        const qint64 first = ev.CurrentIdid();
        ev.But[kPage7]->click();
        auto* view = ev.findChild<TChapterGridView*>("Cap7S");
        ASSERT_NE(view, nullptr);
        auto* next = ev.findChild<QToolButton*>("NavNext");
        view->setFocus();
        view->setCurrentIndex(view->model()->index(2, 2));
        Holder holder(r.host.DataDir, 2000);
        ASSERT_TRUE(holder.locked);
        OnWaitShown typed([next] {
            testsupport::queueText(QStringLiteral("77"));
            testsupport::queueClick(next);
        });
        testsupport::queueText(QStringLiteral("139\t"));
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return typed.shown && testsupport::queueEmpty() && ev.CurrentIdid() != first; }, 30000));
        EXPECT_EQ(r.value("Cap7", "SEMI3", first), 139);
        EXPECT_EQ(r.value("Cap7", "SEMII3", first), 77);
        EXPECT_EQ(r.value("Cap7", "SEMII3", ev.CurrentIdid()), 0);
    });
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

// ">" and "<" with a value still in the editor: the value goes to the household it was typed
// for, and the next household keeps its own.
TEST(FastTyping, NextAndPriorWithAnOpenEditorSaveTheHouseholdLeft)
{
    pagesfix::Register r;
    pagesfix::InOneVolume(r);
    for (qint64 idid = r.idid; idid < r.idid + 3; ++idid)
        zeroChapter(r, chapters::Chapter::C7, idid);
    r.exec(QStringLiteral("UPDATE %1 SET SEMI5=321 WHERE IDID=? AND ANUL=?").arg(r.table("Cap7")), {r.idid + 1, kYear});
    TEvidente ev(r.host, r.host);
    pagesfix::RunWindow(ev, r, kYear, [&] {
        const qint64 first = ev.CurrentIdid();
        ASSERT_EQ(first, r.idid);
        ev.But[kPage7]->click();
        auto* view = ev.findChild<TChapterGridView*>("Cap7S");
        ASSERT_NE(view, nullptr);
        auto* next = ev.findChild<QToolButton*>("NavNext");
        auto* prior = ev.findChild<QToolButton*>("NavPrior");
        view->setFocus();
        view->setCurrentIndex(view->model()->index(2, 2));
        // Typed and ">" clicked before any of it is handled.
        testsupport::queueText(QStringLiteral("139"));
        testsupport::queueClick(next);
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && ev.CurrentIdid() != first; }, 30000));
        const qint64 second = ev.CurrentIdid();
        EXPECT_EQ(r.value("Cap7", "SEMI3", first), 139);
        EXPECT_EQ(r.value("Cap7", "SEMI3", second), 0);
        EXPECT_EQ(view->Model()->cell(2, 2), "");
        EXPECT_EQ(view->Model()->cell(2, 4), second == r.idid + 1 ? "321" : "");

        view->setFocus();
        view->setCurrentIndex(view->model()->index(3, 3));
        testsupport::queueText(QStringLiteral("77\t8"));
        testsupport::queueClick(prior);
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && ev.CurrentIdid() == first; }, 30000));
        EXPECT_EQ(r.value("Cap7", "SEMII4", second), 77);
        EXPECT_EQ(r.value("Cap7", "SEMI5", second), 8);
        EXPECT_EQ(r.value("Cap7", "SEMII4", first), 0);
        EXPECT_EQ(r.value("Cap7", "SEMI5", first), 0);
        EXPECT_EQ(r.value("Cap7", "SEMI3", first), 139);
        EXPECT_EQ(view->Model()->cell(2, 2), "139");

        // Another chapter chosen with a value in the editor: saved into this one first.
        view->setFocus();
        view->setCurrentIndex(view->model()->index(5, 2));
        testsupport::queueText(QStringLiteral("64"));
        testsupport::queueClick(ev.But[kPage8]);
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && ev.CurrentPage == kPage8; }, 30000));
        EXPECT_EQ(r.value("Cap7", "SEMI6", first), 64);
    });
    const auto second = pagesfix::storedRecord(r.host.DataDir, "Cap7", r.idid + 1, kYear);
    EXPECT_EQ(second.value("SEMI3", -1), 0);
    EXPECT_EQ(second.value("SEMI5", -1), 8);
}

// One figure per household, every key and click queued before any is handled: the grid keeps
// its cell across each move (">", "<", "|<", ">|"), so each value opens the editor where the
// clerk left off and lands in its own household's row.
TEST(FastTyping, ValuesTypedBetweenMovesLandEachInItsHousehold)
{
    pagesfix::Register r;
    pagesfix::InOneVolume(r);
    const qint64 last = sql::Database::instance().scalar("SELECT MAX(IDID) FROM " + r.table("Identificare")).toLongLong();
    for (qint64 idid = r.idid; idid <= last; ++idid)
        zeroChapter(r, chapters::Chapter::C7, idid);
    TEvidente ev(r.host, r.host);
    pagesfix::RunWindow(ev, r, kYear, [&] {
        ASSERT_EQ(ev.CurrentIdid(), r.idid);
        ev.But[kPage7]->click();
        auto* view = ev.findChild<TChapterGridView*>("Cap7S");
        ASSERT_NE(view, nullptr);
        auto nav = [&ev](const char* name) { return ev.findChild<QToolButton*>(name); };
        // The clerk clicks row 10, semester I.
        view->setFocus();
        view->scrollTo(view->model()->index(9, 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(9, 2)).center());
        ASSERT_EQ(view->currentIndex(), view->model()->index(9, 2));
        using testsupport::queueClick;
        using testsupport::queueText;
        queueText("501");
        queueClick(nav("NavNext"));
        queueText("502");
        queueClick(nav("NavNext"));
        queueText("503\t");           // on to row 10, semester II
        queueClick(nav("NavPrior"));
        queueText("604\t");           // on to row 11, semester I
        queueClick(nav("NavFirst"));
        queueText("705\r");           // down to row 12
        queueClick(nav("NavLast"));
        queueText("806\r");
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && ev.CurrentIdid() == last
                                                 && !pagesfix::openEditor(view) && !ev.ChapterPages->SaveTime->isActive(); }, 30000));
        EXPECT_EQ(view->currentIndex(), view->model()->index(14, 2));   // rows 13 and 14 are computed
    });
    const struct {
        qint64 idid;
        const char* field;
        qlonglong value;
    } stored[] = {{r.idid, "SEMI10", 501},     {r.idid + 1, "SEMI10", 502}, {r.idid + 2, "SEMI10", 503},
                  {r.idid + 1, "SEMII10", 604}, {r.idid, "SEMI11", 705},     {last, "SEMI12", 806},
                  {r.idid + 2, "SEMII10", 0},   {r.idid, "SEMII10", 0},      {r.idid + 1, "SEMI11", 0}};
    for (const auto& s : stored)
        EXPECT_EQ(r.value("Cap7", s.field, s.idid), s.value) << s.idid << " " << s.field;
}

// Through the list and back, and after a reload of the page, the grid keeps its cell.
TEST(FastTyping, TheGridKeepsItsCellThroughTheListAndAReload)
{
    pagesfix::Register r;
    pagesfix::InOneVolume(r);
    TEvidente ev(r.host, r.host);
    pagesfix::RunWindow(ev, r, kYear, [&] {
        ev.But[kPage7]->click();
        auto* view = ev.findChild<TChapterGridView*>("Cap7S");
        ASSERT_NE(view, nullptr);
        view->setFocus();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(4, 3)).center());
        const QModelIndex clicked = view->model()->index(4, 3);
        ASSERT_EQ(view->currentIndex(), clicked);
        ev.But[1]->click();
        auto* list = ev.findChild<QTableView*>("SMDBGrid3");
        ASSERT_NE(list, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 1)).center());
        ASSERT_NE(ev.CurrentIdid(), r.idid);
        ev.But[kPage7]->click();
        EXPECT_EQ(view->currentIndex(), clicked);
        ev.ChapterPages->LoadPage(kPage7);
        EXPECT_EQ(view->currentIndex(), clicked);
        // The clerk's next digit opens the editor there.
        view->setFocus();
        QTest::keyClicks(view, "9");
        auto* editor = pagesfix::openEditor(view);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(view->currentIndex(), clicked);
        EXPECT_EQ(editor->text(), "9");
    });
}

// A value that fits its cell but would make a total of the chapter too big for its column is
// refused when it is taken over, heard and named in the panel; the values typed after it are
// stored, and so is every later save of the chapter.
TEST(FastTyping, AValueThatWouldOverflowATotalIsRefusedAtEntry)
{
    pagesfix::Pages p;
    TChapterGridView* view = ready(p, {"", chapters::Chapter::C7, kPage7, 2, 11, TChapterGridView::Step::Next, 0, {}});
    TErori::ScriptScope script;
    QSignalSpy beeps(view, &TChapterGridView::Beeped);
    testsupport::queueText(QStringLiteral("123456789\r"));
    testsupport::runQueue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && !pagesfix::openEditor(view)
                                             && !p.pages->SaveTime->isActive(); }, 30000));
    EXPECT_EQ(p.value("Cap7", "SEMI12"), 123456789);
    EXPECT_EQ(beeps.count(), 0);
    // Row 03 then: row 01 (03 + 12 + ...) would take ten digits.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 2)).center());
    ASSERT_EQ(view->currentIndex(), view->model()->index(2, 2));
    testsupport::queueText(QStringLiteral("999999999\t7\r"));
    testsupport::runQueue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && !pagesfix::openEditor(view)
                                             && !p.pages->SaveTime->isActive(); }, 30000));
    EXPECT_EQ(view->Model()->cell(2, 2), "");
    EXPECT_EQ(p.value("Cap7", "SEMI3"), 0);
    EXPECT_EQ(p.value("Cap7", "SEMII3"), 7);
    EXPECT_EQ(p.value("Cap7", "SEMII1"), 7);
    EXPECT_EQ(p.value("Cap7", "SEMI1"), 123456789);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(p.pages->EroText->text(), "Valoare refuzata: randul 01 (capete sem. I) ar ajunge la 1123456788, "
                                        "peste limita de 999999999 !");
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

// A total that grows too big only when another machine's values come in at the save: the message
// names the cell and the cause, and nothing is stored.
TEST(FastTyping, ASaveThatWouldOverflowNamesTheCell)
{
    pagesfix::Pages p;
    ready(p, {"", chapters::Chapter::C7, kPage7, 2, 2, TChapterGridView::Step::Next, 0, {}});
    p.exec(QStringLiteral("UPDATE %1 SET SEMI12=123456789 WHERE IDID=? AND ANUL=?").arg(p.table("Cap7")), {p.idid, kYear});
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    testsupport::queueText(QStringLiteral("999999999\r"));
    testsupport::runQueue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && !TErori::Instance().Shown().isEmpty()
                                             && !p.pages->SaveTime->isActive(); }, 30000));
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].text,
              "Eroare la memorarea datelor!\rRandul 01 (capete sem. I): 1123456788 depaseste limita de 999999999."
              "\rNu s-a memorat modificarea.");
    EXPECT_EQ(p.value("Cap7", "SEMI3"), 0);
    EXPECT_EQ(p.value("Cap7", "SEMI12"), 123456789);
}

// Every key the grid refuses is heard: a digit beyond the field, a point in a whole-number
// cell, a sign, Tab in the last value cell, Enter in the last row.
TEST(FastTyping, RefusedKeysBeep)
{
    struct Beep {
        const char* keys;
        int col, row;
        const char* field;
        qlonglong stored;
        int beeps;
    };
    const Beep cases[] = {
        {"1234567890123\r", 2, 2, "SEMI3", 123456789, 4},
        {"12.5\r", 2, 2, "SEMI3", 125, 1},
        {"-5\r", 2, 2, "SEMI3", 5, 1},
        {"3\t4\t", 2, 120, "SEMII121", 4, 1},
        {"6\r", 3, 120, "SEMII121", 6, 1},
    };
    for (const Beep& b : cases) {
        SCOPED_TRACE(b.keys);
        pagesfix::Pages p;
        TChapterGridView* view = ready(p, {"", chapters::Chapter::C7, kPage7, b.col, b.row, TChapterGridView::Step::Next, 0, {}});
        TErori::ScriptScope script;
        QSignalSpy beeps(view, &TChapterGridView::Beeped);
        testsupport::queueText(QString::fromLatin1(b.keys));
        testsupport::runQueue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && !pagesfix::openEditor(view)
                                                 && !p.pages->SaveTime->isActive(); }, 30000));
        EXPECT_EQ(p.value("Cap7", b.field), b.stored);
        EXPECT_EQ(beeps.count(), b.beeps);
    }
}

} // namespace

// Run by tools/typing_check.sh, which types into the program as shipped under a real X server:
// writes TYPING_PLAN, for each burst of kCases (the last two with one more value left in the
// editor), the chapter's button caption in the household window, the table, the start cell,
// the keys and the stored number of every field typed, and the chapters' fields to clear first.
TEST(FastTypingChild, Plan)
{
    const QString out = qEnvironmentVariable("TYPING_PLAN");
    if (out.isEmpty())
        GTEST_SKIP() << "only in a child process";
    pagesfix::Pages p;
    TEvidente ev(p.host, p.host);
    QJsonArray bursts;
    QJsonObject clear;
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const Case& c = kCases[k];
        TChapterGridView* view = ready(p, c);
        const bool leaveOpen = c.chapter == chapters::Chapter::C7;
        Burst b = burst(view, view->currentIndex(), c.step, c.values + (leaveOpen ? 1 : 0), c.given);
        if (leaveOpen)
            b.keys.chop(1);
        const chapters::ChapterGrid& grid = view->Chapter();
        QJsonObject fields;
        const QHash<QString, qint64> stored = expected(grid, b);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            fields.insert(it.key(), it.value());
        bursts.append(QJsonObject{{"name", c.name},
                                  {"button", ev.But[size_t(c.page)]->text().trimmed()},
                                  {"table", grid.fileName},
                                  {"col", c.col},
                                  {"row", c.row},
                                  {"keys", b.keys},
                                  {"fields", fields}});
        clear.insert(grid.fileName, QJsonArray::fromStringList(grid.fieldNames()));
    }
    testsupport::writeFile(out, QJsonDocument(QJsonObject{{"bursts", bursts}, {"clear", clear}}).toJson());
}
