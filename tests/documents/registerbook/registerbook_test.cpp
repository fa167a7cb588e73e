// The register book dialog and its batch on a generated register, the annex workbook read back
// with python3-openpyxl, and the household window's "Listeaza Pozitie".
#include "bench/gen/generator.h"
#include "platform/ui/windowsui.h"
#include "common/shared_register.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "documents/registerbook/registerbook.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "platform/ui/balloon.h"
#include "platform/ui/keyfence.h"

#include "common/queued_input.h"
#include "common/docx_parts.h"
#include "common/test_support.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

// Runs the TSelRAL dialog as a clerk would, with choices, clicks and keys, and compares what
// reaches the shell. A recording shell takes the place of the real one and notes each file with
// its mode. Between the pages of a batch the dialog shows a TSelStop countdown, which
// CountdownAnswer handles so that no test waits for it. Modal windows block their caller, so
// callbacks and message answers must be set up before the call that opens the window. The fixture
// creates a new session, shell and dialog for each test, while the register's folder is shared.
class Session : public TForm1Routines {};

// What the shell was asked to do, with the temporary-file mode at that moment.
class RecordingShell : public shell::Shell {
public:
    // File is the bare name, without its folder. The last flag is true when DeleteStaleTemp was
    // off at the time of the call, which is the state expected during a batch.
    struct Call { QString file; bool print; bool keepTemp; };
    QList<Call> calls;
    // It must be set before the first call, because record reads the session through it without a
    // check.
    TForm1Routines* session = nullptr;
    bool printer = true;
    bool open(const QString& path, const QString&) override { return record(path, false); }
    // The call is recorded before the printer is considered, so a failed print still appears in
    // the list. Swapping the two operands would lose it.
    bool print(const QString& path, const QString&) override { return record(path, true) && printer; }
    bool hasPrinter() override { return printer; }
    bool record(const QString& path, bool print)
    {
        calls << Call{QFileInfo(path).fileName(), print, !session->DeleteStaleTemp};
        return true;
    }
};

// Answers every countdown between pages: `act` gets the count of countdowns so far.
class CountdownAnswer : public QObject {
public:
    // The filter is installed on the countdown window, so the object must be created before the
    // batch starts and stay alive until it ends.
    CountdownAnswer(TSelStop* stop, std::function<void(TSelStop&, int)> act) : m_stop(stop), m_act(std::move(act))
    {
        stop->installEventFilter(this);
    }
    int shown = 0;
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The Show event arrives while the window is still opening. The zero timer postpones the
        // action until the event loop runs, when keys and clicks can be handled. The count is
        // captured by value, so each action gets its own number. Returning false lets the event
        // continue to the window.
        if (o == m_stop && e->type() == QEvent::Show) {
            const int n = ++shown;
            QTimer::singleShot(0, m_stop, [this, n] { m_act(*m_stop, n); });
        }
        return false;
    }
private:
    TSelStop* m_stop;
    std::function<void(TSelStop&, int)> m_act;
};

class RegisterBook : public testsupport::SharedRegister<RegisterBook> {
public:
    // There must be enough households for the fullest volume to hold six, the largest number a
    // test asks placeAt for.
    static constexpr int kHouseholds = 60, kSeed = 34;

protected:
    static void SetUpTestSuite()
    {
        // This function hides the one of the base class, so the base version has to be called
        // here. It comes first because the data folder is used right after it.
        SharedRegister::SetUpTestSuite();
        // The parcel annex's template, as the start-up writes it into the data folder.
        TForm1Routines::SaveResource(QStringLiteral("Alonja"), QStringLiteral("Model"),
                                     dataDir() + QStringLiteral("/Alonja.xlsx"));
        // Parcels that fit on the page: the batch's files are the pages alone.
        sql::Database::instance().exec(QStringLiteral("DELETE FROM ") +
                                       sql::quotedTable(dataDir() + QStringLiteral("/Cap2b.dbf")) +
                                       QStringLiteral(" WHERE RAND>3"));
    }
    void SetUp() override
    {
        session.DataDir = dir->file(QStringLiteral("data"));
        session.ProgDir = dir->path();
        session.TempDir = dir->file(QStringLiteral("Temp/TmpRA"));
        script = std::make_unique<TErori::ScriptScope>();   // an unexpected message fails, never waits
        // The recorder gets its session before it becomes the current shell, since any recorded
        // call reads that session.
        shellRec.session = &session;
        shell::setCurrent(&shellRec);
        dialog = std::make_unique<TSelRAL>(session);
        dialog->Year = QStringLiteral("2017");
        // The volume with the most households.
        const auto rows = sql::Database::instance().select(
            QStringLiteral("SELECT V.IDVOL, V.LOCALIT, V.TIPRA, V.VOLUM, COUNT(*) AS N FROM ") + table("Volume") +
            QStringLiteral(" V, ") + table("Identificare") +
            QStringLiteral(" I WHERE I.IDVOL=V.IDVOL GROUP BY V.IDVOL, V.LOCALIT, V.TIPRA, V.VOLUM ORDER BY N DESC, V.IDVOL"));
        ASSERT_FALSE(rows.empty());
        idvol = rows[0][0].toLongLong();
        locality = rows[0][1].toString().trimmed();
        // Type and volume are kept as digits in text form because the dialog's lists are searched
        // by text.
        type = QString::number(rows[0][2].toLongLong());
        volume = QString::number(rows[0][3].toLongLong());
    }
    void TearDown() override
    {
        // Leftover answers are counted while the message scope still exists. The current shell is
        // then cleared, because the recorder is a member and is destroyed with the fixture.
        EXPECT_EQ(TErori::Instance().Unanswered(), 0);
        script.reset();
        shell::setCurrent(nullptr);
        session.ClearTempFiles();
    }
    QString table(const char* name) const
    {
        return sql::quotedTable(session.DataDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dbf"));
    }
    // The volume's households take the given positions, the others move past them; returns
    // the identifiers in that order.
    std::vector<qlonglong> placeAt(const std::vector<int>& positions)
    {
        sql::Database& db = sql::Database::instance();
        std::vector<qlonglong> ids;
        for (const auto& r : db.select(QStringLiteral("SELECT IDID FROM ") + table("Identificare") +
                                       QStringLiteral(" WHERE IDVOL=? ORDER BY IDID"), {idvol}))
            ids.push_back(r[0].toLongLong());
        EXPECT_GE(ids.size(), positions.size());
        // For positions {1, 2, 5} the first three identifiers get 1, 2 and 5 and the fourth gets
        // 1003. Households without a given position start above every range used here, so they
        // cannot slip into a batch.
        for (size_t i = 0; i < ids.size(); ++i)
            db.exec(QStringLiteral("UPDATE ") + table("Identificare") + QStringLiteral(" SET POZ=? WHERE IDID=?"),
                    {i < positions.size() ? positions[i] : int(1000 + i), ids[i]});
        // The result is cut to the households that received a wanted position, so ids[1] is the
        // one at the second position of the list.
        ids.resize(std::min(ids.size(), positions.size()));
        return ids;
    }
    // Runs the dialog: chooses the volume and the range, then "&Listeaza".
    void runDialog(const QString& vol, int from, int to)
    {
        // Execute blocks until the dialog closes, so the work is handed over beforehand and runs
        // once the window is shown.
        testsupport::whenShown(dialog.get(), std::function<void()>([=, this] {
                                   dialog->LocalitC->setCurrentIndex(dialog->LocalitC->findText(locality));
                                   dialog->TipRAC->setCurrentIndex(dialog->TipRAC->findText(type));
                                   dialog->VolumC->setCurrentIndex(dialog->VolumC->findText(vol));
                                   dialog->DeLaPoz->setText(QString::number(from));
                                   dialog->PanaLaPoz->setText(QString::number(to));
                                   dialog->MemoBut->click();
                                   // A dialog still visible after the click has refused the range.
                                   // The balloon's text is kept for the test and the dialog is
                                   // closed by hand, otherwise Execute would not return. After an
                                   // accepted range the refusal text is left untouched.
                                   if (dialog->isVisible()) {
                                       refusal = ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString();
                                       dialog->reject();
                                   }
                               }));
        dialog->Execute();
    }
    // Each call becomes one string such as "POZ0.docx print", so order, name and mode are compared
    // in a single check.
    QStringList files() const
    {
        QStringList out;
        for (const RecordingShell::Call& c : shellRec.calls)
            out << c.file + (c.print ? QStringLiteral(" print") : QStringLiteral(" open"));
        return out;
    }

    std::unique_ptr<TErori::ScriptScope> script;
    Session session;
    RecordingShell shellRec;
    std::unique_ptr<TSelRAL> dialog;
    qlonglong idvol = 0;
    QString locality, type, volume, refusal;
};

TEST_F(RegisterBook, BatchPrintsEachHouseholdOfTheRangeOnce)
{
    // Positions 3 and 4 are left free, so the range 1 to 5 must give three pages, not five.
    const std::vector<qlonglong> ids = placeAt({1, 2, 5});
    // A cancelled household is printed like the others.
    sql::Database::instance().exec(QStringLiteral("UPDATE ") + table("Identificare") +
                                       QStringLiteral(" SET ANULAT=? WHERE IDID=?"),
                                   {QStringLiteral("DA"), ids[1]});
    // Ten minutes is far longer than the test takes, so a countdown ends by the key sent to it and
    // not by its own timer.
    dialog->StopSeconds = 600;
    // Escape ends the wait without stopping the batch, and the next page follows at once.
    CountdownAnswer esc(dialog->SelStop, [](TSelStop& s, int) { QTest::keyClick(&s, Qt::Key_Escape); });
    runDialog(volume, 1, 5);
    EXPECT_EQ(files(), (QStringList{"POZ0.docx print", "POZ1.docx print", "POZ2.docx print"}));
    EXPECT_EQ(esc.shown, 3);   // after every page, the last one included
    for (const RecordingShell::Call& c : shellRec.calls)
        EXPECT_TRUE(c.keepTemp);
    // The batch turns the flag off for its duration, as the calls above show, and must turn it on
    // again at the end.
    EXPECT_TRUE(session.DeleteStaleTemp);
    // After a finished batch the start field is one past the last printed position: 5 becomes 6.
    EXPECT_EQ(dialog->DeLaPoz->text(), QStringLiteral("6"));
    EXPECT_EQ(dialog->PositionCount, 3);
    // Each page is the whole template filled: no slot left.
    const QByteArray page = testsupport::docxBody(session.TempDir + QStringLiteral("/POZ2.docx"));
    EXPECT_GT(page.size(), 100000);
    // The template marks its slots with "#", so one left in the page would be a slot without a
    // value. The ending check shows that the document was written to its end.
    EXPECT_FALSE(page.contains('#'));
    EXPECT_TRUE(page.endsWith("</w:document>\r\n"));
    // Working copies of the template may not remain in the temporary folder.
    EXPECT_TRUE(QDir(session.TempDir).entryList({QStringLiteral("RAModel*")}, QDir::Files).isEmpty());
}

TEST_F(RegisterBook, StopButtonEndsTheBatchWhereItStood)
{
    placeAt({10, 11, 12, 13, 14, 15});
    dialog->StopSeconds = 600;
    // The first two countdowns are passed with Escape and the third is stopped, after the pages
    // for 10, 11 and 12. The start field then stays at 12, the last page printed, and does not
    // move on to 13 as it would after a finished batch.
    CountdownAnswer answer(dialog->SelStop, [](TSelStop& s, int n) {
        if (n < 3)
            QTest::keyClick(&s, Qt::Key_Escape);   // goes on at once
        else
            s.StopBut->click();
    });
    runDialog(volume, 10, 15);
    EXPECT_EQ(shellRec.calls.size(), 3);
    EXPECT_EQ(dialog->DeLaPoz->text(), QStringLiteral("12"));
    EXPECT_TRUE(session.DeleteStaleTemp);
}

TEST_F(RegisterBook, AnEnterInTheCountdownDoesNotStopTheBatch)
{
    placeAt({1, 2, 3});
    // With no printer the pages are kept in the program folder and one message comes at the end of
    // the batch.
    shellRec.printer = false;
    // The pages kept go to a program folder of their own: the other tests' report names stay free.
    TempDir prog;
    session.ProgDir = prog.path();
    dialog->StopSeconds = 600;
    // The message is answered with a real Return key on its button, not with a result code, so the
    // same key that the countdown must ignore still works there.
    TErori::Instance().Answer([](TErori& w) { QTest::keyClick(w.BE4, Qt::Key_Return); });
    bool stayed = true;
    CountdownAnswer answer(dialog->SelStop, [&](TSelStop& s, int) {
        // An Enter meant for a message, pressed twice or still in the queue.
        QTest::keyClick(s.StopBut, Qt::Key_Return);
        QTest::keyClick(s.StopBut, Qt::Key_Enter);
        stayed = stayed && s.isVisible();
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    runDialog(volume, 1, 3);
    // The program folder is set back before the checks, because the temporary one disappears at
    // the end of the test.
    session.ProgDir = dir->path();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(answer.shown, 3);
    EXPECT_EQ(shellRec.calls.size(), 3);
    // The start field stands at 4, one past the last position, which shows that the batch ran to
    // its end despite the Enter keys.
    EXPECT_EQ(dialog->DeLaPoz->text(), QStringLiteral("4"));
    EXPECT_EQ(TErori::Instance().Shown().size(), 1);
}

TEST_F(RegisterBook, RangeChecksKeepTheDialogOpen)
{
    placeAt({1, 2, 5});
    // A volume number that the chosen locality does not have.
    const auto other = sql::Database::instance().select(
        QStringLiteral("SELECT IDVOL FROM ") + table("Volume") + QStringLiteral(" WHERE LOCALIT<>? ORDER BY IDVOL"),
        {locality});
    ASSERT_FALSE(other.empty());
    sql::Database::instance().exec(QStringLiteral("UPDATE ") + table("Volume") + QStringLiteral(" SET VOLUM=? WHERE IDVOL=?"),
                                   {977, other[0][0]});
    // The range 7 to 3 is reversed. The range 3 to 4 is in order but falls in the gap between
    // positions 2 and 5. The last case uses a range that has households in the chosen volume, but
    // asks for a volume number of another locality.
    const struct { QString vol; int from, to; const char* balloon; } cases[] = {
        {volume, 7, 3, "Interval ales incorect!"},
        {volume, 3, 4, "Nu exista Pozitii in intervalul ales!"},
        {QStringLiteral("977"), 1, 5, "Nu exista Pozitii in intervalul ales!"},
    };
    for (const auto& c : cases) {
        // runDialog writes the refusal only when the dialog stayed open, so without this line the
        // text of the previous case could pass for the present one.
        refusal.clear();
        runDialog(c.vol, c.from, c.to);
        EXPECT_EQ(refusal, QLatin1String(c.balloon)) << c.from << "-" << c.to;
        // A refused range must leave the dialog unconfirmed and its button enabled, so that the
        // clerk can correct the range and try again.
        EXPECT_FALSE(dialog->Confirmed);
        EXPECT_TRUE(dialog->MemoBut->isEnabled());
    }
    EXPECT_TRUE(shellRec.calls.isEmpty());
}

TEST_F(RegisterBook, CountdownClosesItselfAfterItsSeconds)
{
    TSelStop stop;
    QStringList captions;
    testsupport::whenShown(&stop, std::function<void()>([&] { captions << stop.StopBut->text(); }));
    QObject::connect(stop.Timer1, &QTimer::timeout, &stop, [&] { captions << stop.StopBut->text(); });
    // False means that the time ran out and the batch goes on. A countdown of 1 second takes two
    // ticks: it opens at (1), the first tick shows (0), and the second closes the window with the
    // caption still at (0).
    EXPECT_FALSE(stop.Execute(1));
    EXPECT_EQ(captions, (QStringList{"&Opreste listarea (1)", "&Opreste listarea (0)", "&Opreste listarea (0)"}));
    EXPECT_FALSE(stop.Timer1->isActive());
}

TEST_F(RegisterBook, CountdownTakesNoKeyTypedBeforeItShowed)
{
    TSelStop stop;
    // The time is taken before the window exists, so a key stamped with it counts as typed for
    // whatever was on the screen earlier.
    const quint64 typedAt = ui::InputClockNow();   // before the countdown shows
    ASSERT_GT(typedAt, 0u);
    bool upAfterEarly = false;
    testsupport::whenShown(&stop, std::function<void()>([&] {
        // A space typed for the window before, read once the countdown has the keyboard: it
        // would press the focused stop button.
        testsupport::queueText(" ", nullptr, typedAt);
        // The early space has to be handled before visibility is read, otherwise the window would
        // look untouched simply because the key was still waiting.
        testsupport::waitFor(testsupport::queueEmpty, "the early keys to be handled");
        upAfterEarly = stop.isVisible();
        const quint64 shown = ui::InputClockNow();
        testsupport::waitFor([&] { return ui::InputClockNow() > shown; }, "the input clock to pass the show");
        // The stamp is one past the settling time, counted from a moment when the window was
        // already up. The space is therefore accepted and presses the focused button.
        testsupport::queueText(" ", nullptr, shown + ui::kSettleMs + 1);   // once the clerk has seen it
        testsupport::waitFor([&] { return !stop.isVisible(); }, "the late key to stop the batch");
    }));
    // True means that the batch was stopped. With 600 seconds on the clock this can only come from
    // the late key.
    EXPECT_TRUE(stop.Execute(600));
    EXPECT_TRUE(upAfterEarly);
}

TEST_F(RegisterBook, MenuEntryOpensTheDialogWithFullRightsOnly)
{
    // This connects the menu entry to the dialog through TForm3::OpenRegisterBook, which is static
    // and therefore cleared at the end of the test.
    ConnectRegisterBook();
    TForm3 main;
    main.Routines = &session;
    QAction* entry = mainmenus::Entry(main.PopupMenu1, {QStringLiteral("Listeaza Registrul Agricol")});
    ASSERT_TRUE(entry);
    // The flag works as a restriction: true disables the entry and false enables it.
    mainmenus::ApplyRights(main.PopupMenu1, true);
    EXPECT_FALSE(entry->isEnabled());
    mainmenus::ApplyRights(main.PopupMenu1, false);
    EXPECT_TRUE(entry->isEnabled());
    bool shown = false;
    // The handler is registered before the entry is triggered, because trigger returns only after
    // the dialog has closed.
    testsupport::onModal<TSelRAL>([&](TSelRAL& d) {
        shown = true;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Listare Registru Agricol"));
        EXPECT_GT(d.LocalitC->count(), 0);
        d.CloseBut->click();
    });
    entry->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(shellRec.calls.isEmpty());

    // A damaged volume table: a message under the entry's title, and the program goes on.
    TempDir damaged;
    testsupport::writeFile(damaged.file(QStringLiteral("Volume.dbf")), "not a table");
    // The main window reads the folder through the session it points to, so changing it here is
    // enough for the next opening to meet the damaged table.
    session.DataDir = damaged.path();
    TErori::Instance().Answer(TErori::mrOk);
    entry->trigger();
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Listare Registru Agricol"));
    EXPECT_TRUE(shellRec.calls.isEmpty());
    TForm3::OpenRegisterBook = nullptr;
}

TEST_F(RegisterBook, NoFreePageNameWritesNothing)
{
    placeAt({1});
    QDir().mkpath(session.TempDir);
    // All the names from POZ0 to POZ9999 are taken, so the search for a free page name must end in
    // failure.
    for (int n = 0; n <= 9999; ++n)
        testsupport::writeFile(session.TempDir + QStringLiteral("/POZ%1.docx").arg(n), "x");
    TErori::Instance().Answer(TErori::mrOk);
    session.DeleteStaleTemp = false;   // as during a batch
    // The dialog is never executed here, so its lists and range are filled by hand before
    // PrintPosition is called directly.
    dialog->LocalitC->addItem(locality);
    dialog->TipRAC->setCurrentIndex(dialog->TipRAC->findText(type));
    dialog->VolumC->addItem(volume);
    dialog->DeLaPoz->setText(QStringLiteral("1"));
    dialog->PanaLaPoz->setText(QStringLiteral("1"));
    dialog->PrintPosition(true);
    // The flag is restored before the assertions, since a failed one leaves the test at once.
    session.DeleteStaleTemp = true;
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Listare Pozitie"));
    EXPECT_EQ(TErori::Instance().Shown()[0].text, QStringLiteral("\rNu pot scrie pe harddisk!"));
    EXPECT_TRUE(shellRec.calls.isEmpty());
    // The file that was already there keeps its content, so the failure did not overwrite a page.
    // No working copy of the template remains either.
    EXPECT_EQ(testsupport::readFile(session.TempDir + QStringLiteral("/POZ0.docx")), QByteArray("x"));
    EXPECT_TRUE(QDir(session.TempDir).entryList({QStringLiteral("RAModel*")}, QDir::Files).isEmpty());
}

TEST_F(RegisterBook, ListPositionOpensTheOneHouseholdsPage)
{
    placeAt({1, 2, 3});
    // This path needs no visible dialog. The values given become the dialog's own selections,
    // which is why the locality list holds one entry afterwards.
    dialog->ListPosition(locality, type, volume, QStringLiteral("2"));
    // Shown, the page is kept beside the reports, out of the temporary folder.
    EXPECT_EQ(files(), QStringList{"Rap0.docx open"});
    EXPECT_TRUE(QFileInfo::exists(session.ProgDir + QStringLiteral("/Rap0.docx")));
    EXPECT_EQ(dialog->LocalitC->count(), 1);
    EXPECT_EQ(dialog->VolumC->currentText(), volume);
    EXPECT_FALSE(dialog->isVisible());
    // Opening the positions again uses the selections left by ListPosition, and they must lead to
    // exactly one household.
    dialog->OpenPositions();
    ASSERT_EQ(dialog->Sx->RecordCount(), 1);
    // The description is built from the current record, so the query is moved to its first row
    // beforehand.
    dialog->Sx->First();
    EXPECT_EQ(TSelRAL::AnnexDescription(*dialog->Sx, QStringLiteral("2017")),
              QStringLiteral("localitatea : %1, tip %2, vol.%3, poz.2, anul 2017").arg(locality, type, volume));
    dialog->Sx->Close();
}

TEST_F(RegisterBook, AnnexWorkbookHoldsTheDescriptionAndTheRowsInStoredOrder)
{
    const QString python = testsupport::debianPython();
    ASSERT_FALSE(python.isEmpty());
    const QString work = session.TempDir + QStringLiteral("/Alonja0.dbf");
    // SetUp does not create the temporary folder in this fixture, so it is made here before the
    // work table is written into it.
    QDir().mkpath(session.TempDir);
    sql::Database& db = sql::Database::instance();
    db.exec(QStringLiteral("CREATE TABLE ") + sql::quotedTable(work) + QStringLiteral(" (NRCRT DECIMAL(6,0), TARLA CHAR(40))"));
    // The numbers start at 23, as they do when the page has filled its 22 rows. A year header
    // stands between two parcels to show that the stored order is kept and that nothing is
    // regrouped.
    for (const auto& [n, t] : {std::pair{23, "Vale"}, std::pair{24, "ANUL 2018"}, std::pair{25, "Deal"}})
        db.exec(QStringLiteral("INSERT INTO ") + sql::quotedTable(work) + QStringLiteral(" (NRCRT, TARLA) VALUES (?, ?)"),
                {n, QString::fromLatin1(t)});
    const QString model = dir->file(QStringLiteral("Alonja.xlsx"));
    QByteArray err;
    // A small template replaces the real one, so the cells to check are known. The description
    // mark is in A1 and the column marks are in row 3, which is where the first data row must
    // land.
    ASSERT_EQ(testsupport::run(python, {QStringLiteral("-c"), QStringLiteral(
        "import openpyxl,sys\n"
        "wb=openpyxl.Workbook(); ws=wb.active; ws.title='Cap2b'\n"
        "ws['A1']='#Descriere'; ws['A3']='#NRCRT'; ws['B3']='#TARLA'; ws['C3']='#DBF'\n"
        "wb.save(sys.argv[1])\n"), model}, nullptr, &err), 0) << err.constData();
    const QString description = QStringLiteral("localitatea : Sat, tip 1, vol.3, poz.17, anul 2017");
    for (bool print : {false, true}) {
        // The export deletes its work table, as checked below, so the printing pass has to create
        // it again. It stays empty, because that pass looks only at the mode of the call.
        if (print)
            db.exec(QStringLiteral("CREATE TABLE ") + sql::quotedTable(work) + QStringLiteral(" (NRCRT DECIMAL(6,0), TARLA CHAR(40))"));
        shellRec.calls.clear();
        ASSERT_TRUE(dialog->ExportAnnexWorkbook(work, model, description, print));
        EXPECT_FALSE(QFileInfo::exists(work));
        ASSERT_EQ(shellRec.calls.size(), 1);
        EXPECT_EQ(shellRec.calls[0].print, print);
        if (print)
            continue;
        QByteArray out;
        // Rows 3 to 5 are read, one for each stored row. The opened workbook is looked for in the
        // program folder, not in the temporary one.
        ASSERT_EQ(testsupport::run(python, {QStringLiteral("-c"), QStringLiteral(
            "import openpyxl,sys\n"
            "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
            "print(ws['A1'].value)\n"
            "for r in range(3,6): print(int(ws.cell(r,1).value), ws.cell(r,2).value)\n"),
            session.ProgDir + QLatin1Char('/') + shellRec.calls[0].file}, &out, &err), 0) << err.constData();
        EXPECT_EQ(QString::fromUtf8(out).trimmed(),
                  description + QStringLiteral("\n23 Vale\n24 ANUL 2018\n25 Deal"));
    }
    // No table: nothing made.
    EXPECT_FALSE(dialog->ExportAnnexWorkbook(work, model, description, false));
    EXPECT_FALSE(dialog->ExportAnnexWorkbook(QString(), model, description, false));
}

} // namespace

TEST_F(RegisterBook, WithoutAPrinterTheBatchTellsItOnce)
{
    placeAt({1, 2, 5});
    shellRec.printer = false;
    dialog->StopSeconds = 600;
    CountdownAnswer esc(dialog->SelStop, [](TSelStop& s, int) {
        // No message comes between the pages.
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
        QTest::keyClick(&s, Qt::Key_Escape);
    });
    TErori::Instance().Answer(TErori::mrOk);
    // Other tests may have left reports in the shared program folder, so the files are counted
    // before and after and the difference is compared.
    const auto kept = [this] { return QDir(session.ProgDir).entryList({QStringLiteral("Rap*")}, QDir::Files).size(); };
    const qsizetype before = kept();
    runDialog(volume, 1, 5);
    EXPECT_EQ(esc.shown, 3);
    const auto& shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Tiparire fisier"));
    // The message gives the number of failed pages, so three pages without a printer lead to one
    // text that starts with 3.
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("3 fisiere nu au putut fi tiparite: calculatorul nu are nicio imprimanta.")))
        << shown[0].text.toStdString();
    // The pages outlive the temporary folder, in the folder the message names.
    EXPECT_TRUE(shown[0].text.endsWith(QDir::toNativeSeparators(session.ProgDir)));
    EXPECT_EQ(kept() - before, 3);
    // Nothing may remain attached to the session once the batch has ended and its message has been
    // shown.
    EXPECT_EQ(session.Unprinted, nullptr);
}
