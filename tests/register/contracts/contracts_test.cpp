// Chapters 15a and 15b in the household window on a generated register: the contract dialog's
// dates, defaults, parties and overlap check, the parcel picker, the mirror pairs written by
// add / edit / delete, the validity filter, chapter 3 from the contracts, the search and the
// print read back by an independent reader.
#include "register/pages/pages_fixture.h"
#include "platform/ui/windowsui.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "platform/shell/shell.h"
#include "platform/ui/balloon.h"
#include "register/contractdialog.h"
#include "register/contractspage.h"
#include "register/householdwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include "common/queued_input.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Takes the place of the desktop shell: it reports success without starting a viewer and keeps
// each path, so the print tests can read the produced workbooks.
class OpenedFiles : public shell::Shell {
public:
    bool open(const QString& path, const QString&) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};

// Takes the date in the order it is written in the register, 01.10.2014, where QDate wants the
// year first.
QDate day(int d, int m, int y)
{
    return QDate(y, m, d);
}

// Opens the household window on a generated register and runs a test body inside it. Bodies seed
// rows with pair and parcel, fill the contract dialog with fillNew, and check the outcome with
// rows and cap3. In the contracts made through the dialog a is the lessor and b the lessee.
class Contracts : public ::testing::Test {
protected:
    pagesfix::Register r;
    TEvidente ev{r.host, r.host};
    qint64 a = -1, b = -1;   // the first two listed households
    TContractsPage* page = nullptr;
    TAddContract* dlg = nullptr;
    sql::Database& db = sql::Database::instance();
    OpenedFiles shell;
    int year = 2019;

    void SetUp() override
    {
        shell::setCurrent(&shell);
        db.exec("UPDATE " + r.table("Identificare") + " SET ANULIN=''");
        // All households in the first one's volume, so the window lists them together.
        const QVariant volume = db.scalar("SELECT IDVOL FROM " + r.table("Identificare") + " WHERE IDID=?", {r.idid});
        db.exec("UPDATE " + r.table("Identificare") + " SET IDVOL=?, POZ=IDID", {volume});
        // Both contract tables start empty, so row counts and listed ids are exact.
        db.exec("DELETE FROM " + r.table("Cap15A"));
        db.exec("DELETE FROM " + r.table("Cap15B"));
    }
    // The current shell points at a member of this fixture and must be cleared before that member
    // is destroyed.
    void TearDown() override { shell::setCurrent(nullptr); }

    // Runs body with the window shown in Year on its first household, page 24 (or 25) chosen.
    void run(int Year, const std::function<void()>& body, int Page = 24)
    {
        // Kept for parcel and cap3, which work on the rows of this year.
        year = Year;
        ev.YearSource = [Year] { return QString::number(Year); };
        // Chapters 15a and 15b share one page class, so a body works with either through page and
        // dlg.
        page = Page == 24 ? ev.Contracts15A : ev.Contracts15B;
        dlg = page->AddContract;
        // Checked after the window closes: a window that never appeared would otherwise let the
        // test pass with nothing checked.
        bool ran = false;
        testsupport::whenShown(&ev, [&] {
            ran = true;
            // Closes the window when the body ends or an ASSERT leaves it early; without this,
            // Execute below would not return.
            struct Close {
                TEvidente& ev;
                ~Close() { if (ev.isVisible()) ev.reject(); }
            } close{ev};
            ASSERT_GE(ev.Ox.RecordCount(), 2);
            // The second household is visited first, so that the window ends up on a.
            ev.OxMoveTo(2);
            b = ev.CurrentIdid();
            ev.OxMoveTo(1);
            a = ev.CurrentIdid();
            ASSERT_TRUE(ev.But[Page]->isEnabled());
            ev.But[Page]->click();
            ASSERT_EQ(ev.CurrentPage, Page);
            body();
        });
        // The window opens by locality, type and volume. They are taken from r.idid's volume, into
        // which SetUp moved the households.
        const auto v = db.select("SELECT V.LOCALIT, V.TIPRA, V.VOLUM FROM " + r.table("Volume") + " V, "
                                 + r.table("Identificare") + " I WHERE V.IDVOL=I.IDVOL AND I.IDID=?",
                                 {r.idid});
        ASSERT_EQ(v.size(), 1u);
        // The lambda registered above runs during this call, so the line after it sees the final
        // state.
        ev.Execute(v[0][0].toString(), v[0][1].toString(), v[0][2].toString());
        EXPECT_TRUE(ran);
    }
    // Shows the page of household number RecNo of the list.
    void showHousehold(int RecNo)
    {
        // The list has to move before the load, which fills the page for the current household.
        ev.OxMoveTo(RecNo);
        page->Load();
    }

    void pair(const char* table, qint64 id, qint64 lessor, qint64 lessee, double area, QDate per0, QDate per1,
              int categ = 1, const QString& nr = "10", const QString& block = "B1", const QString& parcel = "P1")
    {
        const QString idField = QString(table) == "Cap15A" ? "ID15A" : "ID15B";
        // Writes the mirrored rows: side 0 for the lessor with the area in SUPDATA, side 1 for the
        // lessee with the area in SUPPRIM. Each row names the other party, so the lessor's says B
        // and the lessee's A. The first day is used as the contract date too.
        for (int side = 0; side < 2; ++side)
            db.exec("INSERT INTO " + r.table(table) + " (IDID, IDID2, " + idField
                        + ", NUME, NRCON, DATACON, PER0, PER1, SUPDATA, SUPPRIM, CATEG, BLOCF, TARLA, NRTARLA, NRPARC)"
                          " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                    {side ? lessee : lessor, side ? lessor : lessee, id, side ? "A" : "B", nr, per0, per0, per1,
                     side ? 0.0 : area, side ? area : 0.0, categ, block, "T1", "7", parcel});
    }
    struct Row {
        qint64 idid, idid2, id;
        QString nume, nrcon;
        double supdata, supprim;
    };
    std::vector<Row> rows(const char* table = "Cap15A")
    {
        const QString idField = QString(table) == "Cap15A" ? "ID15A" : "ID15B";
        std::vector<Row> out;
        // The lessor's row has SUPPRIM 0 and therefore comes before the lessee's row of the same
        // contract.
        for (const auto& x : db.select("SELECT IDID, IDID2, " + idField + ", NUME, NRCON, SUPDATA, SUPPRIM FROM "
                                       + r.table(table) + " ORDER BY " + idField + ", SUPPRIM"))
            out.push_back({x[0].toLongLong(), x[1].toLongLong(), x[2].toLongLong(), x[3].toString(), x[4].toString(),
                           x[5].toDouble(), x[6].toDouble()});
        return out;
    }
    // A parcel of household H in the working year, in the locality.
    void parcel(qint64 h, int rand, qint64 squareMetres, const QString& block = "B1", const QString& nr = "P1")
    {
        // A row already standing under this number is removed first, so the parcel's content is
        // exactly what the test asks for. The area is in square metres: 7500 is 0.75 ha.
        db.exec("DELETE FROM " + r.table("Cap2B") + " WHERE IDID=? AND ANUL=? AND RAND=?", {h, year, rand});
        db.exec("INSERT INTO " + r.table("Cap2B")
                    + " (IDID, ANUL, RAND, TARLA, NRTARLA, NRPARC, CATEG, NRCAD, BLOCF, SUPIN, SUPEX, INLOC)"
                      " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                {h, year, rand, "T1", "7", nr, 2, "C1", block, squareMetres, 0, "DA"});
    }
    QString cell(int row, int col) { return page->Grid->model()->index(row, col).data().toString(); }
    QString balloon() { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }
    qlonglong cap3(qint64 h, int row)
    {
        // The row number of chapter 3 is part of the column name, so row 10 is read from S10. An
        // area of 1.5 ha is held as 15000.
        return db.scalar(QString("SELECT S%1 FROM %2 WHERE IDID=? AND ANUL=?").arg(row).arg(r.table("Cap3")), {h, year})
            .toLongLong();
    }

    // Fills the dialog as a new contract of A (lessor) to B on A's parcel P1 (0.75 ha).
    void fillNew(TAddContract& d, const QString& area)
    {
        // Has to be in place before the button is clicked. It stays in the dialog afterwards and
        // answers later searches with b as well, until a test replaces it.
        d.ChooseHousehold = [this](qint64& id, QString& person) {
            id = b;
            person = "VECINUL B";
            return true;
        };
        d.ArendasB->click();
        // Households without members of the year leave the names to the operator.
        if (d.ArendatorE->currentText().isEmpty()) d.ArendatorE->setEditText("ARENDATOR A");
        if (d.ArendasE->currentText().isEmpty()) d.ArendasE->setEditText("ARENDAS B");
        // The answer to the chooser is registered before the click on ParcelaB, which opens it and
        // waits for it to close.
        testsupport::whenShown(d.SelParc, [&] {
            d.SelParc->Supraf->setText(area);
            d.SelParc->AlegeBut->click();
        });
        d.ParcelaB->click();
        d.NrCon->setText("5/2016");
    }
};

TEST(ContractRules, DurationsValidityAndAreas)
{
    // A full year ends on the day before its anniversary, so 01.10.2016 to 30.09.2021 makes 5. Two
    // days make 0, and so does a period that ends before it starts.
    const std::tuple<QDate, QDate, int> durations[] = {{day(1, 1, 2016), day(31, 12, 2016), 1},
                                                       {day(1, 10, 2016), day(30, 9, 2021), 5},
                                                       {day(1, 1, 2016), day(2, 1, 2016), 0},
                                                       {day(5, 1, 2016), day(1, 1, 2016), 0}};
    for (const auto& [first, last, years] : durations) EXPECT_EQ(contracts::DurationYears(first, last), years);
    // The reverse of DurationYears: the start plus the years, less one day. With zero years that
    // is the day before the start.
    EXPECT_EQ(contracts::PeriodEnd(day(1, 10, 2016), 5), day(30, 9, 2021));
    EXPECT_EQ(contracts::PeriodEnd(day(1, 10, 2016), 0), day(30, 9, 2016));

    const QDate today = day(15, 6, 2017);
    // Mode 2 tests against the year 2016: a start on 31.12.2016 still counts, but an end on
    // 01.01.2016 does not, while 02.01.2016 does. Mode 1 tests against today with both ends
    // included. Mode 0 accepts anything, even empty dates, which mode 2 refuses.
    const std::tuple<int, QDate, QDate, bool> valid[] = {
        {2, day(1, 1, 2015), day(1, 1, 2016), false}, {2, day(1, 1, 2015), day(2, 1, 2016), true},
        {2, day(31, 12, 2016), day(1, 1, 2020), true}, {2, day(1, 1, 2017), day(1, 1, 2020), false},
        {1, day(15, 6, 2017), day(15, 6, 2017), true}, {1, day(16, 6, 2017), day(1, 1, 2020), false},
        {1, day(1, 1, 2015), day(14, 6, 2017), false}, {0, QDate(), QDate(), true},
        {2, QDate(), day(1, 1, 2020), false}};
    for (const auto& [mode, per0, per1, expected] : valid)
        EXPECT_EQ(contracts::ValidIn(mode, per0, per1, today, 2016), expected) << mode << per1.toString().toStdString();

    // Areas are held in ten-thousandths of a hectare, so 0.29 is exactly 2900; unreadable text
    // counts as 0.
    EXPECT_EQ(contracts::AreaOf("0.29"), 2900);
    EXPECT_EQ(contracts::AreaOf("1.5"), 15000);
    EXPECT_EQ(contracts::AreaOf("abc"), 0);
    EXPECT_EQ(contracts::AreaText(2900), "0.2900");
}

TEST_F(Contracts, DialogDatesDefaultsAndChecks)
{
    r.host.WriteIndexText("NRCONTRACT", "12/2016");
    // Dates are stored as the number of days since 30.12.1899.
    r.host.WriteIndexText("DATACONTRACT", "42500");   // 10.05.2016
    r.host.WriteIndexText("DATAPER0", "42461");       // 01.04.2016
    // Not a number, so the dialog has to fall back on its own default, 365 days from today.
    r.host.WriteIndexText("DATAPER1", "x");
    run(2016, [&] {
        parcel(a, 1, 7500);
        TErori::ScriptScope script;
        QStringList refusals;
        testsupport::whenShown(dlg, [&] {
            // The stored "12/2016" is not a plain number, and the dialog offers "1" instead.
            EXPECT_EQ(dlg->NrCon->text(), "1");
            EXPECT_EQ(dlg->DataCon->date(), day(10, 5, 2016));
            EXPECT_EQ(dlg->Per0->date(), day(1, 4, 2016));
            EXPECT_EQ(dlg->Per1->date(), QDate::currentDate().addDays(365));
            EXPECT_EQ(dlg->ArendatorL->text(), ev.DBText1->text());
            EXPECT_TRUE(dlg->Redeventa->isVisible());

            // The operator's changes are linked; the dialog's own settings are not.
            dlg->Per0->setDate(day(1, 10, 2016));
            // Start and years give the end: 01.10.2016 plus 5 years, less a day, is 30.09.2021.
            dlg->NrAni->setText("5");
            EXPECT_EQ(dlg->Per1->date(), day(30, 9, 2021));
            // A new contract date pulls the start along, while the number of years stays as typed.
            dlg->DataCon->setDate(day(3, 3, 2016));
            EXPECT_EQ(dlg->Per0->date(), day(3, 3, 2016));
            EXPECT_EQ(dlg->NrAni->text(), "5");
            // Now the other way round: the two dates give the years. Writing the years must not
            // recompute the end in turn, which is why the end is checked again below.
            dlg->Per0->setDate(day(1, 1, 2016));
            dlg->Per1->setDate(day(31, 12, 2016));
            EXPECT_EQ(dlg->NrAni->text(), "1");
            EXPECT_EQ(dlg->Per1->date(), day(31, 12, 2016));

            // Hides the old balloon first, so text left from an earlier refusal cannot be taken
            // for the new one. A save that went through would add an empty text and fail the
            // comparison at the end.
            auto refuse = [&] {
                ui::Hint1()->hide();
                dlg->MemoBut->click();
                refusals << balloon();
            };
            refuse();   // no lessee
            fillNew(*dlg, "0.5");
            dlg->Per1->setDate(day(1, 1, 2016));
            refuse();   // the last day equal to the first
            // The period is still wrong at this point, yet the number is what gets reported: the
            // number is checked before the dates.
            dlg->NrCon->setText("  ");
            refuse();
            dlg->NrCon->setText("5/2016");
            // One day after the start is the shortest period accepted, although it counts as 0
            // years.
            dlg->Per1->setDate(day(2, 1, 2016));
            EXPECT_EQ(dlg->NrAni->text(), "0");
            EXPECT_TRUE(dlg->isVisible());
            dlg->MemoBut->click();
            EXPECT_FALSE(dlg->isVisible());
        });
        // Opens the dialog and returns once it has closed, so refusals is complete on the next
        // line.
        page->AddB->click();
        EXPECT_EQ(refusals, (QStringList{"Alegeti Arendasul!", "Perioada contractului este incorecta!",
                                         "Lipseste numarul de contract!"}));
        const auto stored = rows();
        ASSERT_EQ(stored.size(), 2u);
        // The values offered next time are this contract's.
        EXPECT_EQ(r.host.ReadSetting("INDEX", "NRCONTRACT"), "5/2016");
        // The dates go back into the settings in the form they were read from, a day count as
        // text.
        EXPECT_EQ(r.host.ReadSetting("INDEX", "DATAPER0"), QString::number(QDate(1899, 12, 30).daysTo(day(1, 1, 2016))));
        EXPECT_EQ(r.host.ReadSetting("INDEX", "DATAPER1"), QString::number(QDate(1899, 12, 30).daysTo(day(2, 1, 2016))));
    });
}

// The dates, the rent and the mentions typed end to end as a clerk does, every key queued
// first, Tab between the fields and the dates typed whole: both rows of the contract hold what
// was typed, and the duration shown is the one stored.
TEST_F(Contracts, TypedEndToEndWithTabBothRowsHoldWhatWasTyped)
{
    run(2019, [&] {
        parcel(a, 1, 7500);
        TErori::ScriptScope script;
        testsupport::whenShown(dlg, [&] {
            // Closes the dialog if an ASSERT ends the lambda early, so the click on AddB can
            // return.
            struct Close {
                QDialog* d;
                ~Close() { if (d->isVisible()) d->reject(); }
            } close{dlg};
            fillNew(*dlg, "0.5");
            // Emptied first, so the typed 55 becomes the whole contract number.
            dlg->NrCon->clear();
            dlg->activateWindow();
            // Typed keys go to the focused widget of the active window, so the dialog has to be
            // active before any are sent.
            ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
            QTest::mouseClick(dlg->NrCon, Qt::LeftButton);
            ASSERT_TRUE(dlg->NrCon->hasFocus());
            // In order: number, contract date, first day, last day, two stops passed without
            // typing, rent and mentions. The first day comes after the contract date, which would
            // otherwise overwrite it with 01.03.2019. The last Tab has to land on the save button.
            EXPECT_TRUE(testsupport::typeQueued("55\t01032019\t01042019\t31032021\t\t\t150\tlanga padure\t"));
            EXPECT_TRUE(dlg->MemoBut->hasFocus());
            // 01.04.2019 to 31.03.2021 is two full years, worked out from the typed dates.
            EXPECT_EQ(dlg->NrAni->text(), "2");
            dlg->MemoBut->click();
            EXPECT_FALSE(dlg->isVisible());
        });
        page->AddB->click();
        const auto stored = db.select("SELECT NRCON, DATACON, PER0, PER1, REDEVENTA, MENTIUNI FROM " + r.table("Cap15A"));
        ASSERT_EQ(stored.size(), 2u);
        // The query has no order, which does not matter here because the two rows must agree in
        // these columns.
        for (const auto& x : stored) {
            EXPECT_EQ(x[0].toString().trimmed(), "55");
            EXPECT_EQ(x[1].toDate(), day(1, 3, 2019));
            EXPECT_EQ(x[2].toDate(), day(1, 4, 2019));
            EXPECT_EQ(x[3].toDate(), day(31, 3, 2021));
            EXPECT_EQ(x[4].toDouble(), 150.0);
            EXPECT_EQ(x[5].toString().trimmed(), "langa padure");
        }
    });
}

// The parcel chooser answered by its "&Am ales" shortcut and the contract saved with Alt+M in
// the same burst, queued behind the click that opens the chooser: the keys after the chooser
// closes belong to the contract dialog.
TEST_F(Contracts, TheBurstGoesOnInTheContractOnceTheChooserCloses)
{
    run(2019, [&] {
        parcel(a, 1, 7500);
        TErori::ScriptScope script;
        bool closed = false;
        testsupport::whenShown(dlg, [&] {
            struct Close {
                QDialog* d;
                ~Close() { if (d->isVisible()) d->reject(); }
            } close{dlg};
            // This already goes through the chooser once; the queued click below opens it a second
            // time, with nothing registered to answer it but the queued keys.
            fillNew(*dlg, "0.5");
            dlg->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
            // A chooser left open would hold the test in its loop.
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [&] { if (dlg->SelParc->isVisible()) dlg->SelParc->reject(); });
            guard.start(10000);
            // The click goes into the queue ahead of the keys, so Alt+A is already waiting when
            // the chooser opens and Alt+M when it closes.
            testsupport::queueClick(dlg->ParcelaB);
            testsupport::queueKeys({{Qt::Key_A, QStringLiteral("a"), Qt::AltModifier},
                                    {Qt::Key_M, QStringLiteral("m"), Qt::AltModifier}});
            testsupport::runQueue();
            // Keeps handling events until the keys are used up and the contract is saved, for ten
            // seconds at most.
            closed = QTest::qWaitFor([&] { return testsupport::queueEmpty() && !dlg->isVisible(); }, 10000);
        });
        page->AddB->click();
        EXPECT_TRUE(closed);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + r.table("Cap15A")).toLongLong(), 2);
    });
}

TEST_F(Contracts, PartiesPickerAndOverlap)
{
    run(2016, [&] {
        parcel(a, 1, 7500, "B1", "P1");
        // A quarter of the same parcel is already let until 01.03.2016; the overlap check further
        // down has to find this contract by its parcel.
        pair("Cap15A", 50, a, b, 0.25, day(1, 1, 2015), day(1, 3, 2016), 1, "OLD", "B1", "P1");
        page->Load();
        TErori::ScriptScope script;
        TErori& msg = TErori::Instance();
        QString pickerRefusal;
        QString overlapText;
        int questions = 0;
        testsupport::whenShown(dlg, [&] {
            // The page's own household cannot be the other party.
            dlg->ChooseHousehold = [this](qint64& id, QString& person) {
                id = a;
                person = "X";
                return true;
            };
            dlg->ArendatorBClick();
            ASSERT_FALSE(msg.Shown().isEmpty());
            EXPECT_EQ(msg.Shown().back().text, "Sunteti deja pe Gospodaria aleasa!");
            // -1 means that no lessee is chosen; the refused answer must not be stored.
            EXPECT_EQ(dlg->LesseeId, -1);

            // The picker refuses more than the parcel; a changed block waits for "Da".
            dlg->ChooseHousehold = [this](qint64& id, QString& person) {
                id = b;
                person = "VECINUL B";
                return true;
            };
            dlg->ArendasB->click();
            EXPECT_EQ(dlg->LesseeId, b);
            testsupport::whenShown(dlg->SelParc, [&] {
                // The chooser proposes the whole parcel: 7500 square metres shown as 0.7500 ha.
                EXPECT_EQ(dlg->SelParc->Supraf->text(), "0.7500");
                dlg->SelParc->Supraf->setText("0.8");
                ui::Hint1()->hide();
                dlg->SelParc->AlegeBut->click();
                // A refused area leaves the chooser open, so the same one is corrected and
                // confirmed below.
                pickerRefusal = balloon();
                dlg->SelParc->Supraf->setText("0.5");
                dlg->SelParc->BlocFE->setText("B9");
                // "No" keeps the parcel's block B1 in the table and in the dialog, but the area of
                // 0.5 is still taken over.
                msg.Answer(TErori::mrNo);
                dlg->SelParc->AlegeBut->click();
            });
            dlg->ParcelaB->click();
            EXPECT_EQ(dlg->BlocF->text(), "B1");
            EXPECT_EQ(dlg->Supraf->text(), "0.5000");
            EXPECT_EQ(db.scalar("SELECT BLOCF FROM " + r.table("Cap2B") + " WHERE IDID=? AND ANUL=2016 AND RAND=1", {a})
                          .toString(),
                      "B1");

            // One day of overlap asks; adjacent periods do not.
            dlg->NrCon->setText("NOU");
            // Starts on the old contract's last day, so the periods share exactly one day, enough
            // for the question. "No" leaves the dialog open, unsaved.
            dlg->Per0->setDate(day(1, 3, 2016));
            dlg->Per1->setDate(day(1, 3, 2017));
            msg.Answer(TErori::mrNo);
            // Earlier messages stay in the list, so the questions are counted as a difference.
            const int before = int(msg.Shown().size());
            dlg->MemoBut->click();
            questions = int(msg.Shown().size()) - before;
            if (questions > 0) overlapText = msg.Shown().back().text;
            EXPECT_TRUE(dlg->isVisible());
            // The day after the old end: no shared day, no question, and the contract is saved.
            dlg->Per0->setDate(day(2, 3, 2016));
            dlg->MemoBut->click();
            EXPECT_FALSE(dlg->isVisible());
        });
        page->AddB->click();
        EXPECT_EQ(pickerRefusal, "Suprafata contractata nu poate fi mai mare decat 0.75 ha !");
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(overlapText, "\rDin aceasta parcela mai este contractata o suprafata de 0.2500 ha.\rContinuam asa?");
        // The old pair and the new one.
        EXPECT_EQ(rows().size(), 4u);

        // Editing the old contract leaves out the rows bearing its loaded number: only the new
        // contract's area is counted.
        page->Load();
        // Makes contract 50 the current row, the one EditB works on.
        ASSERT_TRUE(ev.S15A.Locate("ID15A", 50));
        QString editText;
        testsupport::whenShown(dlg, [&] {
            EXPECT_EQ(dlg->ArendasE->currentText(), "B");
            EXPECT_EQ(dlg->Supraf->text(), "0.2500");
            // Stretches the old contract to 01.06.2016, over the new one that began on 02.03.2016
            // with 0.5 ha.
            dlg->Per1->setDate(day(1, 6, 2016));
            msg.Answer(TErori::mrYes);
            dlg->MemoBut->click();
            editText = msg.Shown().back().text;
            EXPECT_FALSE(dlg->isVisible());
        });
        page->EditB->click();
        EXPECT_EQ(editText, "\rDin aceasta parcela mai este contractata o suprafata de 0.5000 ha.\rContinuam asa?");

        // A changed block reaches the parcel only after "Da".
        testsupport::whenShown(dlg->SelParc, [&] {
            dlg->SelParc->BlocFE->setText("B2");
            msg.Answer(TErori::mrYes);
            dlg->SelParc->AlegeBut->click();
        });
        // The chooser is run here by itself, without the contract dialog, and its own confirmation
        // writes the block to the parcel.
        EXPECT_TRUE(dlg->SelParc->Execute(a, "A", "2016"));
        EXPECT_EQ(db.scalar("SELECT BLOCF FROM " + r.table("Cap2B") + " WHERE IDID=? AND ANUL=2016 AND RAND=1", {a})
                      .toString(),
                  "B2");
    });
}

TEST_F(Contracts, MirrorPairsFromEitherSide)
{
    run(2019, [&] {
        // Two hectares, so that the 1.5 ha let below fits in the parcel.
        parcel(a, 1, 20000);
        TErori::ScriptScope script;
        TErori& msg = TErori::Instance();
        testsupport::whenShown(dlg, [&] {
            fillNew(*dlg, "1.5");
            dlg->Per0->setDate(day(1, 1, 2019));
            dlg->Per1->setDate(day(31, 12, 2020));
            dlg->Redeventa->setText("120.5");
            dlg->MemoButClick();
        });
        page->AddB->click();
        auto stored = rows();
        ASSERT_EQ(stored.size(), 2u);
        // One shared id is what ties the two rows together for editing and deleting.
        EXPECT_EQ(stored[0].id, stored[1].id);
        EXPECT_EQ(stored[0].idid, a);
        EXPECT_EQ(stored[0].idid2, b);
        EXPECT_EQ(stored[0].supdata, 1.5);
        EXPECT_EQ(stored[1].idid, b);
        EXPECT_EQ(stored[1].supprim, 1.5);
        // The page lists the rows of its own household, so one of the two stored rows appears
        // here.
        ASSERT_EQ(page->Grid->model()->rowCount(), 1);
        EXPECT_EQ(cell(0, 7), "1.5000");   // "Data"
        EXPECT_EQ(cell(0, 6), "0.0000");   // "Primita"
        EXPECT_EQ(cell(0, 13), "120.50");
        EXPECT_EQ(page->TotalText(), "TOTAL (ha): Primit: 0.0000   Dat: 1.5000");
        EXPECT_TRUE(db.scalar("SELECT ACTIUNE FROM " + r.table("LOG") + " ORDER BY IDLOG DESC LIMIT 1")
                        .toString()
                        .startsWith("Adaugare Contract Cap.15 a) "));

        // "Copie Contract" is wired by the window and serves the lessee's rows only.
        EXPECT_FALSE(page->CopyB->isEnabled());
        EXPECT_TRUE(page->CopyB->toolTip().isEmpty());
        // The window's own handler is kept and put back later; meanwhile a counter stands in for
        // it, so the click opens no copy dialog.
        const auto wired = page->CopyContract;
        int copies = 0;
        page->CopyContract = [&] { ++copies; };
        page->Load();
        // A handler alone is not enough: a is the lessor of this contract, so the button stays off
        // even after a reload.
        EXPECT_FALSE(page->CopyB->isEnabled());
        // From b's side the same contract is land received: the area moves from "Data" to
        // "Primita" and copying becomes possible.
        showHousehold(2);
        ASSERT_EQ(page->Grid->model()->rowCount(), 1);
        EXPECT_EQ(cell(0, 6), "1.5000");
        EXPECT_EQ(page->TotalText(), "TOTAL (ha): Primit: 1.5000   Dat: 0.0000");
        EXPECT_TRUE(page->CopyB->isEnabled());
        page->CopyB->click();
        EXPECT_EQ(copies, 1);
        page->CopyContract = wired;

        // A failure between the edit's DELETE and its INSERTs leaves the pair as it was.
        page->AfterStatement = [] { throw std::runtime_error("disc plin"); };
        testsupport::whenShown(dlg, [&] {
            dlg->NrCon->setText("EDITAT");
            dlg->MemoButClick();
        });
        // Acknowledges the error message that follows the failed save.
        msg.Answer(TErori::mrOk);
        page->EditB->click();
        page->AfterStatement = nullptr;
        auto after = rows();
        ASSERT_EQ(after.size(), 2u);
        // The typed "EDITAT" must not reach either row, and the deleted rows must be back.
        EXPECT_EQ(after[0].nrcon, "5/2016");
        EXPECT_EQ(after[1].nrcon, "5/2016");

        testsupport::whenShown(dlg, [&] {
            // The page still stands on b, yet the dialog puts a in as lessor and b as lessee: the
            // roles come from the contract, not from the side it is opened from.
            EXPECT_EQ(dlg->LessorId, a);
            EXPECT_EQ(dlg->LesseeId, b);
            dlg->NrCon->setText("EDITAT");
            dlg->MemoButClick();
        });
        page->EditB->click();
        after = rows();
        ASSERT_EQ(after.size(), 2u);
        // Editing rewrites the rows but keeps the contract's id.
        EXPECT_EQ(after[0].id, stored[0].id);
        EXPECT_EQ(after[0].nrcon, "EDITAT");
        EXPECT_EQ(after[1].nrcon, "EDITAT");
        EXPECT_EQ(after[0].idid, a);
        EXPECT_EQ(after[0].supdata, 1.5);

        // Deleting from A's side removes both rows; the recalculation is declined.
        showHousehold(1);
        // The answers are used in the order they are queued: first the deletion, then the offer to
        // recalculate chapter 3. The check for unanswered ones at the end proves that both were
        // asked.
        msg.Answer(TErori::mrYes);
        msg.Answer(TErori::mrNo);
        page->DelB->click();
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(page->Grid->model()->rowCount(), 0);
        EXPECT_FALSE(page->EditB->isEnabled());
        EXPECT_EQ(msg.Unanswered(), 0);
    });
}

TEST_F(Contracts, ValidityChapter3SearchAndPrint)
{
    REQUIRE_READER(python, "python3");
    run(2016, [&] {
        // The id can be read just by visiting the third household, so the list is moved there and
        // then back to the first.
        const qint64 c = [&] {
            ev.OxMoveTo(3);
            const qint64 id = ev.CurrentIdid();
            ev.OxMoveTo(1);
            return id;
        }();
        // The four contracts are chosen around 2016. The first ends on 02.01.2016 and still
        // counts, the second a day earlier and does not. The third has category 7, the fourth runs
        // the other way, from c to a. Two texts contain a quote to try the search.
        pair("Cap15A", 1, a, b, 1.5, day(1, 1, 2014), day(2, 1, 2016), 1, "N1", "B1");
        pair("Cap15A", 2, a, b, 0.7, day(1, 1, 2014), day(1, 1, 2016), 1, "N2", "B2");
        pair("Cap15A", 3, a, c, 2.0, day(1, 1, 2016), day(1, 1, 2018), 7, "N3", "B'3");
        pair("Cap15A", 4, c, a, 0.29, day(1, 1, 2016), day(1, 1, 2018), 2, "N'4", "B1");
        // Without a chapter 3 record of its own, c can get figures only if the calculation creates
        // one.
        db.exec("DELETE FROM " + r.table("Cap3") + " WHERE IDID=? AND ANUL=2016", {c});
        ev.Cap15ANeexpirate->setChecked(false);
        page->Load();
        EXPECT_EQ(page->ListedIds(), (std::vector<qint64>{1, 2, 3, 4}));
        EXPECT_TRUE(page->SearchB->isEnabled());

        ev.Cap15ANeexpirate->click();
        ev.Cap15ANeAn->click();
        EXPECT_TRUE(ev.Cap15ANeAn->isVisible());
        EXPECT_EQ(page->ListedIds(), (std::vector<qint64>{1, 3, 4}));
        // Received is 0.29 from contract 4; given is 1.5 plus 2.0 from contracts 1 and 3. The 0.7
        // of contract 2 is outside the year.
        EXPECT_EQ(page->TotalText(), "TOTAL (ha): Primit: 0.2900   Dat: 3.5000");

        // Chapter 3 from the valid contracts of agricultural land; C gets its record.
        TErori::ScriptScope script;
        TErori& msg = TErori::Instance();
        msg.Answer(TErori::mrOk);
        page->CalcB->click();
        ASSERT_EQ(msg.Shown().size(), 1);
        EXPECT_EQ(msg.Shown()[0].text, "\rCapitolul 3 a fost actualizat cu succes!");
        // A lease counts in row 3 for the household that receives the land and in row 10 for the
        // one that gives it. Contract 3 is left out, so a shows 15000 given, not 35000.
        EXPECT_EQ(cap3(b, 3), 15000);
        EXPECT_EQ(cap3(a, 10), 15000);
        EXPECT_EQ(cap3(a, 3), 2900);
        EXPECT_EQ(cap3(c, 10), 2900);
        EXPECT_EQ(cap3(c, 3), 0);   // category 7 never counts
        for (qint64 h : {a, b, c}) {
            qlonglong received = 0, given = 0;
            // Row 2 is the sum of rows 3 to 8, row 9 the sum of rows 10 to 15, and row 17 is row 1
            // plus received less given. For a that is row 1 plus 2900 less 15000.
            for (int n = 3; n <= 8; ++n) received += cap3(h, n);
            for (int n = 10; n <= 15; ++n) given += cap3(h, n);
            EXPECT_EQ(cap3(h, 2), received);
            EXPECT_EQ(cap3(h, 9), given);
            EXPECT_EQ(cap3(h, 17), cap3(h, 1) + received - given);
        }

        // A failing update rolls back and shows the error, never the success message.
        const qlonglong kept = cap3(b, 3);
        // A changed area makes the next calculation give b 30000 instead of 15000, so the kept
        // value shows that nothing was written.
        db.exec("UPDATE " + r.table("Cap15A") + " SET SUPPRIM=3 WHERE ID15A=1 AND IDID=?", {b});
        int updates = 0;
        page->AfterStatement = [&] {
            // Fails after the second statement, when earlier updates already need to be undone.
            if (++updates == 2) throw std::runtime_error("eroare de scriere");
        };
        msg.Answer(TErori::mrOk);
        page->CalcB->click();
        page->AfterStatement = nullptr;
        ASSERT_EQ(msg.Shown().size(), 2);
        EXPECT_EQ(msg.Shown()[1].text, "eroare de scriere");
        EXPECT_EQ(cap3(b, 3), kept);
        // The window must be usable again after the failure too.
        EXPECT_TRUE(ev.isEnabled());

        // The search: quotes are only characters, the next match wraps, an empty search refuses.
        ev.Cap15ANeexpirate->click();   // whole list
        // Fills the search dialog, confirms it and returns the id of the row the list then stands
        // on.
        auto search = [&](const QString& nr, const QString& block) {
            testsupport::whenShown(page->SelCon, [&] {
                page->SelCon->NrConE->setText(nr);
                page->SelCon->BlocFE->setText(block);
                page->SelCon->CautaBut->click();
            });
            page->SearchB->click();
            return ev.S15A.AsInteger("ID15A");
        };
        ev.S15A.SetRecNo(1);
        // Contracts 1 and 4 have block B1. The search begins after the current row, so from 1 it
        // finds 4, and the next one wraps round to 1.
        EXPECT_EQ(search("", "B1"), 4);
        EXPECT_EQ(search("", "B1"), 1);
        // An empty field is no condition: here the number alone decides, in the next line the
        // block alone.
        EXPECT_EQ(search("N'4", ""), 4);
        EXPECT_EQ(search("", "B'3"), 3);
        msg.Answer(TErori::mrOk);
        search("", "");
        EXPECT_EQ(msg.Shown().back().text, "\rNu ati ales nimic!");
        msg.Answer(TErori::mrOk);
        search("NIMIC", "");
        EXPECT_EQ(msg.Shown().back().text, "\rNu exista niciun contract in conditiile date!");
        // A search without a hit must leave the list complete.
        EXPECT_EQ(page->ListedIds().size(), 4u);

        // The print: one row per listed contract, in list order, dates as dates.
        ev.Cap15ANeexpirate->click();
        EXPECT_EQ(page->ListedIds(), (std::vector<qint64>{1, 3, 4}));
        page->PrintB->click();
        ASSERT_EQ(shell.opened.size(), 1);
        // Reads the first 14 columns from row 5 on, where the contracts begin. Real dates come out
        // as ISO text and anything else as it is, so a date written as dd.mm.yyyy text would not
        // match below.
        const QString reader = R"(
import json, sys, datetime, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
out = []
for row in ws.iter_rows(min_row=5, max_row=ws.max_row):
    v = [c.value for c in row[:14]]
    out.append([x.isoformat() if isinstance(x, datetime.datetime) else x for x in v])
print(json.dumps(out))
)";
        QByteArray out, err;
        ASSERT_EQ(testsupport::run(testsupport::debianPython(), {"-c", reader, shell.opened[0]}, &out, &err), 0)
            << err.toStdString();
        const QJsonArray sheet = QJsonDocument::fromJson(out).array();
        // Three contracts and the total row.
        ASSERT_GE(sheet.size(), 4);
        const int ids[] = {1, 3, 4};
        const char* numbers[] = {"N1", "N3", "N'4"};
        for (int i = 0; i < 3; ++i) {
            const QJsonArray row = sheet[i].toArray();
            // The first column is a running number, not the contract's id: the third row says 3
            // although its id is 4.
            EXPECT_EQ(row[0].toInt(), i + 1);
            EXPECT_EQ(row[2].toString(), numbers[i]) << ids[i];
            // Contract date and first day are equal because pair stores the same date in both.
            EXPECT_TRUE(row[3].toString().startsWith(i == 0 ? "2014-01-01" : "2016-01-01")) << row[3].toString().toStdString();
            EXPECT_TRUE(row[4].toString().startsWith(i == 0 ? "2014-01-01" : "2016-01-01"));
            EXPECT_TRUE(row[5].toString().startsWith(i == 0 ? "2016-01-02" : "2018-01-01"));
        }
        // On the sheet the area given stands before the area received, the reverse of the grid,
        // where "Primita" is column 6 and "Data" column 7.
        EXPECT_EQ(sheet[0].toArray()[6].toDouble(), 1.5);
        EXPECT_EQ(sheet[2].toArray()[7].toDouble(), 0.29);
        EXPECT_EQ(sheet[1].toArray()[8].toString(), contracts::CategoryName(7));
        EXPECT_EQ(sheet[3].toArray()[4].toString(), "TOTAL");
    });
}

TEST_F(Contracts, ConcessionPageAndAContractMissingItsPair)
{
    run(2019, [&] {
        parcel(a, 1, 20000);
        TErori::ScriptScope script;
        TErori& msg = TErori::Instance();
        testsupport::whenShown(dlg, [&] {
            // Chapter 15b uses the same dialog class with its own title and party names, and hides
            // the rent.
            EXPECT_EQ(dlg->windowTitle(), "Cap.15 b)");
            EXPECT_EQ(dlg->ArendatorB->text(), "Concendent");
            EXPECT_FALSE(dlg->Redeventa->isVisible());
            fillNew(*dlg, "0.29");
            dlg->Per0->setDate(day(1, 1, 2019));
            dlg->Per1->setDate(day(31, 12, 2030));
            dlg->MemoButClick();
        });
        page->AddB->click();
        const auto stored = rows("Cap15B");
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0].supdata, 0.29);
        // The last column index is 12, so there is no column 13, where the lease list shows the
        // rent.
        EXPECT_EQ(page->Grid->model()->columnCount(), 13);

        msg.Answer(TErori::mrOk);
        page->CalcB->click();
        // Concessions have rows of their own in chapter 3: 13 for land given and 6 for land
        // received, where leases use 10 and 3.
        EXPECT_EQ(cap3(a, 13), 2900);
        EXPECT_EQ(cap3(b, 6), 2900);

        // A contract whose other row is gone is refused with a message; nothing changes.
        db.exec("DELETE FROM " + r.table("Cap15B") + " WHERE IDID=?", {b});
        // The page is loaded again so that it works from the table as it now stands, with a's row
        // alone.
        page->Load();
        const int before = int(msg.Shown().size());
        msg.Answer(TErori::mrOk);
        page->EditB->click();
        ASSERT_EQ(int(msg.Shown().size()), before + 1);
        EXPECT_TRUE(msg.Shown().back().text.startsWith("Contractul ales nu are ambele randuri"));
        EXPECT_EQ(rows("Cap15B").size(), 1u);
        EXPECT_EQ(msg.Unanswered(), 0);
    }, 25);
}

TEST_F(Contracts, ReadOnlyWorkHidesTheCommandsAndKeepsTheList)
{
    // Set before run, so the window already opens for reading only.
    r.host.ReadOnly = true;
    // The ids a and b are not known before run, so the contract is made from r.idid, whose page
    // has to show it.
    pair("Cap15A", 1, r.idid, r.idid + 1, 1.0, day(1, 1, 2019), day(1, 1, 2021));
    run(2019, [&] {
        EXPECT_TRUE(page->Grid->isVisible());
        EXPECT_EQ(page->Grid->model()->rowCount(), 1);
        for (QWidget* w : std::initializer_list<QWidget*>{page->AddB, page->EditB, page->DelB, page->CalcB,
                                                          page->PrintB, page->SearchB, ev.Cap15ANeexpirate,
                                                          page->ObservatiiM})
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    });
}

TEST_F(Contracts, LeaseAndConcessionListsPrintReadably)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    run(2019, [&] {
        // Enough contracts for two pages, with the longest names and numbers the tables hold.
        for (const char* table : {"Cap15A", "Cap15B"}) {
            const QString id = QString(table) == "Cap15A" ? "ID15A" : "ID15B";
            // Forty contracts in each table, given by a to b, so a's page lists them all. Numbers
            // are padded with zeros to full width, 7 becoming 000007/15.03.2016, and the
            // categories go round from 1 to 9.
            for (int i = 1; i <= 40; ++i)
                for (int side = 0; side < 2; ++side)
                    db.exec("INSERT INTO " + r.table(table) + " (IDID, IDID2, " + id +
                                ", NUME, NRCON, DATACON, PER0, PER1, SUPDATA, SUPPRIM, CATEG, BLOCF, TARLA, NRTARLA, NRPARC)"
                                " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                            {side ? b : a, side ? a : b, i,
                             QString("SOCIETATEA AGRICOLA DEALUL MARE DIN SATUL DE LANGA PADURE SRL %1").arg(i),
                             QString("%1/15.03.2016").arg(i, 6, 10, QChar('0')), day(15, 3, 2016), day(1, 4, 2016),
                             day(31, 3, 2030), side ? 0.0 : 1.2345 * i, side ? 1.2345 * i : 0.0, 1 + i % 9,
                             QString("B%1").arg(i, 19, 10, QChar('0')), "TARLA LUNGA DE LANGA PADURE",
                             QString("T%1").arg(i, 15, 10, QChar('0')), QString("P%1").arg(i, 31, 10, QChar('0'))});
        }
        // The page was opened before these rows were written, so it has to be loaded again before
        // printing.
        page->Load();
        page->PrintB->click();
        // The second list is printed in the same session, after the switch to page 25 and a load
        // of its own.
        ev.But[25]->click();
        ASSERT_EQ(ev.CurrentPage, 25);
        ev.Contracts15B->Load();
        ev.Contracts15B->PrintB->click();
    });
    // One file from each page; a failure prints the paths that were opened.
    ASSERT_EQ(shell.opened.size(), 2) << shell.opened.join(' ').toStdString();
    QByteArray report;
    // Both files are checked in one call, and the report is shown if it finds something wrong.
    EXPECT_EQ(testsupport::checkPrinted(soffice, shell.opened, r.dir.path() + "/printed", &report), 0)
        << report.constData();
}

} // namespace
