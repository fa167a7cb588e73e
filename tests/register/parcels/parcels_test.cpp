// Chapter 2b in the household window on a generated register: the parcel list, the parcel
// dialog's checks, add / modify / delete with their photo rows, log lines and rollback, and
// the recalculation of chapters 2a and 3 from the parcels.
#include "register/pages/pages_fixture.h"
#include "platform/ui/windowsui.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "common/date_typing.h"
#include "common/queued_input.h"
#include "platform/ui/balloon.h"
#include "register/householdwindow.h"
#include "register/landrecalc.h"
#include "register/parceldialog.h"
#include "register/parcelprompts.h"
#include "register/parcelspage.h"
#include "register/personsearch.h"
#include "register/recalcselect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Drives a real household window over a generated register and checks what the user sees against
// what the tables hold. A test passes its body to run(), which executes it inside the window's
// modal loop; the body writes rows with plain SQL, opens or reloads the page, clicks, then reads
// the rows back. Since a click that opens a dialog returns only once that dialog is closed, the
// handler for the dialog and the scripted message answers have to be set up before the click.
// Rollback is tried by throwing from the page's AfterStatement hook.
constexpr int kYear = pagesfix::kYear;

// One Cap2B record as rows() reads it back. It is filled by position from the SELECT there, so a
// field moved here without moving its column would still compile when both are strings, and would
// swap two values silently.
struct Stored {
    int rand;
    QString act, nract, data, tarla, titulari, mentiuni, inloc;
    // Areas are whole square metres: 12345 is 1 ha 23 ari 45 mp.
    qint64 supin, supex, categ;
};

// Fixture that owns the register and the window and reaches the page and its parcel dialog through
// them. The helpers either prepare database rows, arm a dialog, or read back state for comparison.
class Parcels : public ::testing::Test {
protected:
    // Has to stay declared before ev: the window is constructed from r.host, and members are built
    // in declaration order and destroyed in reverse.
    pagesfix::Register r;
    TEvidente ev{r.host, r.host};
    // The household the window opened on, set by run(); -1 until then, so a body must not be
    // prepared with it outside run().
    qint64 idid = -1;
    TParcelsPage* page = nullptr;
    TParcelaAdd* dlg = nullptr;
    sql::Database& db = sql::Database::instance();

    void run(const std::function<void()>& body)
    {
        // Set before Execute() so that the window works in the same year the SQL of these tests
        // uses.
        ev.YearSource = [] { return QString::number(kYear); };
        page = ev.Parcels;
        dlg = page->ParcelaAdd;
        // Execute() could return without the callback having run, and no check of the body would
        // then have been made; the flag turns that into a failure.
        bool ran = false;
        testsupport::whenShown(&ev, [&] {
            ran = true;
            struct Close {
                TEvidente& ev;
                // A failed ASSERT in the body only returns from the lambda. This destructor still
                // closes the window, without which Execute() would keep its loop running and the
                // test would hang. The visibility check covers a window that has already been
                // closed.
                ~Close() { if (ev.isVisible()) ev.reject(); }
            } close{ev};
            idid = ev.CurrentIdid();
            ASSERT_GE(idid, 0);
            // Button 5 opens chapter 2b; showPage() clicks it, and a click on a disabled button
            // does nothing.
            ASSERT_TRUE(ev.But[5]->isEnabled());
            body();
        });
        ev.Execute();
        EXPECT_TRUE(ran);
    }
    void showPage()
    {
        ev.But[5]->click();
        // A fatal failure here leaves only this helper; the calling body goes on, so later
        // failures in the same test may just follow from this one.
        ASSERT_EQ(ev.CurrentPage, 5);
    }
    // The household's parcels of the year: codes given, every other column plain.
    void parcels(qint64 household, const std::vector<int>& codes)
    {
        // Replaces the household's parcels rather than adding to them, so an empty list of codes
        // leaves none. Only the tables change: a page already open shows the new rows after
        // ev.LoadPage(5).
        db.exec("DELETE FROM " + r.table("Cap2B") + " WHERE IDID=? AND ANUL=?", {household, kYear});
        // Photo rows refer to parcels by code, so ones left from before would attach themselves to
        // the new parcels with the same codes.
        db.exec("DELETE FROM " + r.table("Fisiere") + " WHERE IDID=? AND ANUL=?", {household, kYear});
        // Tarla and area are derived from the code, which lets a test recognise a parcel after its
        // code has changed: code 2 gets tarla T2 and 2000 square metres inside the built-up area.
        for (int c : codes)
            db.exec("INSERT INTO " + r.table("Cap2B")
                        + " (IDID, ANUL, RAND, TARLA, CATEG, SUPIN, SUPEX, INLOC, TITULARI, DATAELIB)"
                          " VALUES (?,?,?,?,1,?,0,'DA','POPESCU ION;','2010-05-06')",
                    {household, kYear, c, QString("T%1").arg(c), 1000 * c});
    }
    // Sorted by code, so an index means the position among the codes: with codes 1, 2 and 7,
    // element 2 is parcel 7.
    std::vector<Stored> rows(qint64 household)
    {
        std::vector<Stored> out;
        for (const auto& x : db.select("SELECT RAND, ACT, NRACT, DATAELIB, TARLA, TITULARI, MENTIUNI, INLOC, SUPIN, "
                                       "SUPEX, CATEG FROM "
                                           + r.table("Cap2B") + " WHERE IDID=? AND ANUL=? ORDER BY RAND",
                                       {household, kYear}))
            out.push_back({int(x[0].toLongLong()), x[1].toString(), x[2].toString(), x[3].toString(), x[4].toString(),
                           x[5].toString(), x[6].toString(), x[7].toString(), x[8].toLongLong(), x[9].toLongLong(),
                           x[10].toLongLong()});
        return out;
    }
    QString lastLog()
    {
        // The highest IDLOG is the newest line. Comparing it before and after an action also shows
        // that a refused or failed action logged nothing.
        return db.scalar("SELECT ACTIUNE FROM " + r.table("LOG") + " ORDER BY IDLOG DESC LIMIT 1").toString();
    }
    // Empty when no balloon is visible, so the text of an earlier, hidden balloon is not taken for
    // a new refusal.
    QString balloon() { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }
    QString cell(int row, int col) { return page->SMDBGrid2->model()->index(row, col).data().toString(); }
    int listed() { return page->SMDBGrid2->model()->rowCount(); }
    // Reads the code from the window's current parcel record, which is how the tests see where the
    // page stands after adding, deleting, moving or searching.
    int currentRand() { return int(ev.Px.AsInteger("RAND")); }

    // Answers the parcel dialog: fill, then Memoreaza; a dialog still open afterwards is
    // closed and its balloon returned.
    void answer(std::function<void(TParcelaAdd&)> fill, QString* refused = nullptr)
    {
        // Only arms the handler, so call it before the click that opens the dialog. The arguments
        // are captured by value because this method has returned by the time the handler runs;
        // what the test's own lambda captures by reference must live until the click returns.
        testsupport::whenShown(dlg, [this, fill, refused] {
            // Clears a balloon left by an earlier attempt, so that the one read below belongs to
            // this attempt.
            ui::Hint1()->hide();
            fill(*dlg);
            dlg->MemoBut->click();
            // Still visible after Memoreaza means the dialog refused the input. It is closed here
            // because the click that opened it would otherwise not return. The refused string is
            // written only in this case and keeps its former value when the parcel is accepted.
            if (dlg->isVisible()) {
                if (refused) *refused = balloon();
                dlg->reject();
            }
        });
    }
    QString header() const
    {
        // Builds the household part of the expected log lines from the window's own labels, so the
        // tests don't depend on which household the register generated first.
        return ev.DBText2->text() + " TIP " + ev.DBText3->text() + " Vol." + ev.DBText4->text() + " Poz."
             + ev.DBText5->text();
    }
};

// Checks the plain text conversions without a window, hence TEST and not TEST_F.
TEST(ParcelTexts, DatesAreasAndHolders)
{
    EXPECT_EQ(parcels::DateText(QDate(1899, 12, 30)), "-");
    // Dates up to the end of 1900 count as no date; 1 January 1901 is the first one written out.
    EXPECT_EQ(parcels::DateText(QDate(1900, 12, 31)), "-");
    EXPECT_EQ(parcels::DateText(QDate()), "-");
    EXPECT_EQ(parcels::DateText(QDate(1901, 1, 1)), "01.01.1901");
    // Square metres to hectares with four decimals: 15000 / 10000 = 1.5000, and 45 gives 0.0045,
    // so no square metre is lost.
    EXPECT_EQ(parcels::AreaText(15000), "1.5000");
    EXPECT_EQ(parcels::AreaText(45), "0.0045");
    // Inner runs of spaces shrink to one, the ends are trimmed, and a semicolon closes each
    // holder, including the last.
    EXPECT_EQ(TParcelaAdd::HoldersOf({"  a  b ", "C"}), "a b; C;");
    EXPECT_EQ(TParcelaAdd::HolderLines("A; B;"), (QStringList{"A", "B"}));
    // Only text closed by a semicolon counts as a holder, so the unfinished "rest" is dropped.
    EXPECT_EQ(TParcelaAdd::HolderLines("A; B; rest"), (QStringList{"A", "B"}));
    EXPECT_TRUE(TParcelaAdd::HolderLines("").isEmpty());
}

TEST_F(Parcels, ListAndCommandStates)
{
    run([&] {
        parcels(idid, {});
        showPage();
        EXPECT_EQ(listed(), 0);
        // Without a current parcel the commands that act on one are disabled, while adding,
        // recalculating and exporting remain available.
        EXPECT_FALSE(page->EditParc->isEnabled());
        EXPECT_FALSE(page->DelParc->isEnabled());
        EXPECT_TRUE(page->Addparc->isEnabled());
        EXPECT_TRUE(page->RecalcBut->isEnabled());
        for (QPushButton* b : {page->MoveParc, page->Renum, page->Search2b, page->AddPoza, page->DelPoza,
                               page->ArataPoza})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(page->Button2->isEnabled());
        EXPECT_EQ(page->Button2->toolTip(), "Exporta in Excel lista de mai sus.");
        parcels(idid, {1, 2, 4});
        // The page was loaded with no parcels; the rows just inserted reach the grid only by this
        // reload.
        ev.LoadPage(5);
        EXPECT_EQ(listed(), 3);
        EXPECT_EQ(currentRand(), 4);   // on the last row
        EXPECT_TRUE(page->EditParc->isEnabled());
        EXPECT_EQ(cell(0, 0), "T1");
        // Parcel 2 was inserted with 2000 square metres intravilan and none extravilan, so the two
        // area columns read 0.2000 and 0.0000.
        EXPECT_EQ(cell(1, 2), "0.2000");
        EXPECT_EQ(cell(1, 3), "0.0000");
        EXPECT_EQ(cell(0, 7), "Teren arabil");
        EXPECT_EQ(cell(0, 11), "06.05.2010");
        // The stored list is "POPESCU ION;"; the memo shows one holder a line without the closing
        // semicolon.
        EXPECT_EQ(page->TitulariM->toPlainText(), "POPESCU ION");
        EXPECT_TRUE(page->SMDBGrid2->model()->headerData(2, Qt::Horizontal).toString().startsWith("Suprafata - ha"));
    });
}

TEST_F(Parcels, ReadOnlyWorkHidesTheCommandsAndAnUnknownCategoryIsNotSavedAsZero)
{
    // Set before run(), so the window is already in read-only mode when it opens. The second run()
    // below opens the same window object again with the flag cleared.
    r.host.ReadOnly = true;
    run([&] {
        parcels(idid, {1});
        showPage();
        EXPECT_FALSE(page->Panel11->isVisible());
        // Showing a photo, the search and the renumbering stay.
        for (QPushButton* b : {page->ArataPoza, page->Search2b, page->Renum})
            EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
        for (QPushButton* b : {page->AddPoza, page->DelPoza, page->Button2})
            EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    });
    r.host.ReadOnly = false;
    run([&] {
        parcels(idid, {1});
        db.exec("UPDATE " + r.table("Cap2B") + " SET CATEG=13 WHERE IDID=? AND ANUL=?", {idid, kYear});
        showPage();
        EXPECT_TRUE(page->Panel11->isVisible());
        EXPECT_EQ(cell(0, 7), "categorie necunoscuta (13)");
        QString refused;
        // The dialog is saved untouched. Category 13 matches no entry of the list, so the save
        // must be refused and not replace the stored 13 with some default.
        answer([](TParcelaAdd&) {}, &refused);
        page->EditParc->click();
        EXPECT_EQ(refused, "Alegeti categoria de folosinta!");
        EXPECT_EQ(rows(idid)[0].categ, 13);
    });
}

// Follows the dialog's memory between two additions: the second one starts with the deed, place,
// mentions and holders of the first, but with a new code, no area and no parcel number.
TEST_F(Parcels, AddProposesTheNextCodeAndKeepsTheDeedForTheSameHousehold)
{
    run([&] {
        parcels(idid, {1, 3});
        showPage();
        TErori::ScriptScope script;
        QString refused, proposed;
        // The refusals in their order: row code, area, a code in use.
        struct Case {
            QString rand, ha, balloon;
        };
        // Each case breaks one rule and keeps the rest valid: code 0 with an area, a free code
        // with no area, and then the taken code 3 with an area.
        for (const Case& c : {Case{"0", "1", "Codul Rand lipseste!"}, Case{"5", "0", "Nu ati scris suprafata!"},
                              Case{"3", "1", "Acest Cod Rand exista deja !"}}) {
            answer([&](TParcelaAdd& d) {
                proposed = d.Rand->text();
                d.Rand->setText(c.rand);
                d.Ha->setText(c.ha);
            }, &refused);
            page->Addparc->click();
            // The proposal agrees with the number of parcels plus one: two parcels give 3,
            // although codes 1 and 3 are the ones used. It can therefore be a code already taken,
            // and the check on saving is what keeps codes unique.
            EXPECT_EQ(proposed, "3");
            EXPECT_EQ(refused, c.balloon) << c.rand.toStdString();
        }
        // The three refusals wrote nothing.
        EXPECT_EQ(rows(idid).size(), 2u);

        // Quotes, apostrophes, double spaces, a blank line and an SQL comment mark are typed on
        // purpose, to see which texts are normalised and which are stored as written.
        answer([&](TParcelaAdd& d) {
            d.Rand->setText("2");
            d.Act->setCurrentText("TITLU \"PROPRIETATE\"");
            d.NrAct->setText("12'3");
            // Opened at the zero date, typed after a click on its year.
            EXPECT_TRUE(testsupport::typeDateAfterClick(d.DataElib, "03.02.2001"));
            d.Titulari->setPlainText("POPESCU  ION\n   \nIONESCU ANA");
            d.Mentiuni->setPlainText("la \"vale\"; --");
            d.Tarla->setCurrentText("LA PODURI");
            d.VecN->setText("DRUM");
            // Entry 1 is EXTRAVILAN, so the area belongs in SUPEX and SUPIN stays 0.
            d.Incadrare->setCurrentIndex(1);
            // The stored category is the list index plus one: entry 4 is saved as 5.
            d.Categ->setCurrentIndex(4);
            d.InLoc->setChecked(false);
            // 150 ari at 100 square metres each give 15000, so the ari field accepts more than 99
            // and carries over into hectares.
            d.Ari->setText("150");
        });
        page->Addparc->click();
        auto p = rows(idid);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[1].rand, 2);
        // Double quotes in the deed name become single ones, whereas the mentions below keep
        // theirs.
        EXPECT_EQ(p[1].act, "TITLU 'PROPRIETATE'");
        EXPECT_EQ(p[1].nract, "12'3");
        EXPECT_EQ(p[1].data, "2001-02-03");
        EXPECT_EQ(p[1].mentiuni, "la \"vale\"; --");
        EXPECT_EQ(p[1].titulari, "POPESCU ION; IONESCU ANA;");
        // The stored list has the double space reduced, but the dialog keeps the text as typed
        // apart from the blank line, and this is the text offered at the next addition.
        EXPECT_EQ(dlg->Titulari->toPlainText(), "POPESCU  ION\nIONESCU ANA");   // the blank line dropped
        EXPECT_EQ(p[1].supin, 0);
        EXPECT_EQ(p[1].supex, 15000);
        EXPECT_EQ(p[1].categ, 5);
        EXPECT_EQ(p[1].inloc, "NU");
        EXPECT_EQ(lastLog(), "Adaugare Parcela Cap.2 b) " + header() + " Rand 2");
        // The page moves to the parcel just added, not to the last row, which is parcel 3.
        EXPECT_EQ(currentRand(), 2);
        EXPECT_EQ(page->TitulariM->toPlainText(), "POPESCU ION\nIONESCU ANA");
        EXPECT_EQ(page->MentiuniM->toPlainText(), "la \"vale\"; --");

        // Again to the same household: deed, tarla, neighbours, mentions and holders stay.
        QStringList seen;
        answer([&](TParcelaAdd& d) {
            seen << d.Rand->text() << d.Act->currentText() << d.DataElib->date().toString("dd.MM.yyyy")
                 << d.Tarla->currentText() << d.VecN->text() << d.Mentiuni->toPlainText() << d.Titulari->toPlainText()
                 << d.Ari->text() << d.NrParc->text();
            // Code 7 instead of the proposed 4 is accepted: gaps between codes are allowed.
            d.Rand->setText("7");
            d.Ha->setText("1.5");
        });
        page->Addparc->click();
        EXPECT_EQ(seen, (QStringList{"4", "TITLU 'PROPRIETATE'", "03.02.2001", "LA PODURI", "DRUM", "la \"vale\"; --",
                                     "POPESCU  ION\nIONESCU ANA", "0", ""}));
        p = rows(idid);
        ASSERT_EQ(p.size(), 4u);
        // 1.5 ha typed in the hectare field is 15000 square metres.
        EXPECT_EQ(p[3].supex, 15000);   // "Incadrare" keeps its last choice

        // Parcel 2 edited: 150 ari come back as 1 ha 50 ari 0 mp, the holders one a line.
        page->SMDBGrid2->selectRow(1);
        ASSERT_EQ(currentRand(), 2);
        QStringList shown;
        answer([&](TParcelaAdd& d) {
            shown << d.Ha->text() << d.Ari->text() << d.mp->text() << d.Incadrare->currentText()
                  << d.Titulari->toPlainText();
            // Leaves without saving; the test only wants to see how a stored parcel is spread over
            // the fields.
            d.CloseBut->click();
        });
        page->EditParc->click();
        EXPECT_EQ(shown, (QStringList{"1", "50", "0", "EXTRAVILAN", "POPESCU ION\nIONESCU ANA"}));
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    });
}

// The dialog typed end to end as a clerk does, every key queued first: Tab (and Shift+Tab)
// between the fields, the date typed whole, the memos left by Tab; no tab character is stored.
// "Memoreaza" with no area puts the focus on the field its balloon names, so the next digits
// go there.
TEST_F(Parcels, TypedEndToEndWithTabEveryFieldLandsInItsColumn)
{
    run([&] {
        parcels(idid, {1});
        showPage();
        TErori::ScriptScope script;
        QString refused;
        answer([&](TParcelaAdd& d) {
            // Typed keys go to the focused widget, so the dialog must be active and the focus on
            // the first field before any key is queued.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            ASSERT_TRUE(d.Act->hasFocus());
            const QString holders = d.Titulari->toPlainText();
            // Act, Nr. act, the date (left back and forth), a holder on a line of its own before
            // the members the dialog put there, the mentions
            // (left back and forth), the tarla and its number.
            EXPECT_TRUE(testsupport::typeQueued("ZZ ACT\t12\t15.03.2018\b\t\tABC\n\tlanga drum\b\t\tLIVADA\t7\t"));
            // Saved once inside the handler with the area still empty, to see the refusal and
            // where it puts the focus. answer() presses Memoreaza again after the area is typed,
            // and that second press stores the parcel.
            d.MemoBut->click();
            refused = balloon();
            EXPECT_TRUE(d.Ari->hasFocus());
            EXPECT_TRUE(testsupport::typeQueued("150"));
            EXPECT_TRUE(d.Titulari->toPlainText().contains("ABC")) << holders.toStdString();
        });
        page->Addparc->click();
        EXPECT_EQ(refused, "Nu ati scris suprafata!");
        const auto p = rows(idid);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[1].act, "ZZ ACT");
        EXPECT_EQ(p[1].nract, "12");
        EXPECT_EQ(p[1].data, "2018-03-15");
        EXPECT_TRUE(p[1].titulari.startsWith("ABC; ")) << p[1].titulari.toStdString();
        // A Tab that was taken as text would show up in this column.
        EXPECT_FALSE(p[1].titulari.contains('\t'));
        EXPECT_EQ(p[1].mentiuni, "langa drum");
        EXPECT_EQ(p[1].tarla, "LIVADA");
        // The test doesn't choose between intravilan and extravilan, so it checks the sum: 150 ari
        // are 15000 square metres in one column or the other.
        EXPECT_EQ(p[1].supin + p[1].supex, 15000);
    });
}

TEST_F(Parcels, ZeroDateHoldersTooLongAndAnotherHousehold)
{
    run([&] {
        parcels(idid, {});
        showPage();
        TErori::ScriptScope script;
        QString refused;
        answer([&](TParcelaAdd& d) {
            // 250 characters exceed the limit of 240; with an area given, the holder list is what
            // stands in the way of saving.
            d.Titulari->setPlainText(QString(250, QChar('A')));
            d.Ha->setText("1");
        }, &refused);
        page->Addparc->click();
        EXPECT_EQ(refused, "Lista titularilor depaseste 240 de caractere!");
        EXPECT_TRUE(rows(idid).empty());

        QString holders;
        answer([&](TParcelaAdd& d) {
            d.Button1->click();   // empties the fields, the holders come from the members
            holders = d.Titulari->toPlainText();
            EXPECT_EQ(d.DataElib->date(), TParcelaAdd::ZeroDate());
            // The single square metres are enough of an area: 0 ha, 0 ari and 10 mp are accepted
            // and stored as 10.
            d.mp->setText("10");
        });
        page->Addparc->click();
        const auto p = rows(idid);
        ASSERT_EQ(p.size(), 1u);
        // An untouched date is stored as the zero date, not as NULL, and the list shows it as a
        // dash.
        EXPECT_EQ(p[0].data, "1899-12-30");
        EXPECT_EQ(cell(0, 11), "-");
        EXPECT_EQ(p[0].supin, 10);
        QStringList expected;
        // Rebuilds the expected holders from the window's member list: the number up to the first
        // dot is cut off and the separating " . " becomes a space. A line without a dot stays
        // whole, since indexOf gives -1 and mid then starts at 0.
        for (QString line : ev.ListaMembriM->toPlainText().split('\n', Qt::SkipEmptyParts))
            expected << line.mid(line.indexOf('.') + 1).trimmed().replace(" . ", " ");
        EXPECT_EQ(holders, expected.join('\n'));
        EXPECT_FALSE(holders.isEmpty());

        // Another household starts from empty fields.
        dlg->HouseholdId = idid + 100000;
        // The starting "x" proves that the handler ran: it becomes empty only if the dialog opened
        // and its deed field was read.
        QString act = "x";
        answer([&](TParcelaAdd& d) {
            act = d.Act->currentText();
            d.CloseBut->click();
        });
        page->Addparc->click();
        EXPECT_EQ(act, "");
    });
}

// Changing a code has to carry the photo row along, because that row finds its parcel by
// household, year and code.
TEST_F(Parcels, EditMovesThePhotoRowAndKeepsBothAreas)
{
    run([&] {
        parcels(idid, {1, 2, 3});
        db.exec("UPDATE " + r.table("Cap2B") + " SET SUPIN=12345 WHERE IDID=? AND ANUL=? AND RAND=1", {idid, kYear});
        // Both area columns are filled, which the dialog can't show separately: it shows the sum,
        // 100 + 250 = 350, as 0 ha 3 ari 50 mp.
        db.exec("UPDATE " + r.table("Cap2B") + " SET SUPIN=100, SUPEX=250 WHERE IDID=? AND ANUL=? AND RAND=2",
                {idid, kYear});
        db.exec("INSERT INTO " + r.table("Fisiere") + " (IDID, ANUL, RAND, FISIER) VALUES (?,?,1,'a.jpg')", {idid, kYear});
        // The same household and code in the previous year, to show that the year limits the
        // change of code.
        db.exec("INSERT INTO " + r.table("Fisiere") + " (IDID, ANUL, RAND, FISIER) VALUES (?,?,1,'b.jpg')",
                {idid, kYear - 1});
        showPage();
        TErori::ScriptScope script;

        // Row 1: its area split back; a code of another parcel refused; a free code taken.
        page->SMDBGrid2->selectRow(0);
        QStringList area;
        QString refused;
        answer([&](TParcelaAdd& d) {
            area << d.Ha->text() << d.Ari->text() << d.mp->text() << d.Incadrare->currentText();
            d.Rand->setText("2");
        }, &refused);
        page->EditParc->click();
        EXPECT_EQ(area, (QStringList{"1", "23", "45", "INTRAVILAN"}));
        EXPECT_EQ(refused, "Acest Cod Rand exista deja !");
        // The refused attempt closed the dialog, so the edit starts afresh, this time with the
        // unused code 9.
        answer([&](TParcelaAdd& d) { d.Rand->setText("9"); });
        page->EditParc->click();
        EXPECT_EQ(lastLog(), "Modificare Parcela Cap.2 b) " + header() + " Rand 9");
        EXPECT_EQ(currentRand(), 9);
        // Reads one value, which is enough as the test stores a single photo row for each of the
        // two years.
        auto photo = [&](int year) {
            return db.scalar("SELECT RAND FROM " + r.table("Fisiere") + " WHERE IDID=? AND ANUL=?", {idid, year})
                .toLongLong();
        };
        EXPECT_EQ(photo(kYear), 9);
        EXPECT_EQ(photo(kYear - 1), 1);   // another year's photo row keeps its code

        // Row 2 holds both areas: a change of the deed number keeps them, a change of the area
        // stores the sum in the column chosen.
        page->SMDBGrid2->selectRow(0);
        // Parcel 1 has become 9 and sorts last, so the first row of the grid is now parcel 2.
        ASSERT_EQ(currentRand(), 2);
        answer([&](TParcelaAdd& d) {
            area = {d.Ha->text(), d.Ari->text(), d.mp->text(), d.Incadrare->currentText(), d.Rand->text()};
            d.NrAct->setText("77");
        });
        page->EditParc->click();
        // With both areas present the dialog starts on INTRAVILAN, which decides where a changed
        // area goes below.
        EXPECT_EQ(area, (QStringList{"0", "3", "50", "INTRAVILAN", "2"}));   // its own code is free
        auto p = rows(idid);
        EXPECT_EQ(p[0].rand, 2);
        EXPECT_EQ(p[0].nract, "77");
        // The area fields were not touched, so 100 and 250 stay apart and are not merged into one
        // column.
        EXPECT_EQ(p[0].supin, 100);
        EXPECT_EQ(p[0].supex, 250);
        answer([&](TParcelaAdd& d) { d.mp->setText("51"); });
        QTest::keyClick(page->SMDBGrid2, Qt::Key_Return);   // Enter in the grid modifies
        p = rows(idid);
        // 50 mp changed to 51 makes the total 351. The former split can't be derived from a new
        // total, so all of it goes to SUPIN and SUPEX becomes 0.
        EXPECT_EQ(p[0].supin, 351);
        EXPECT_EQ(p[0].supex, 0);
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    });
}

TEST_F(Parcels, DeleteShowsTheNeighbourAndAFailureChangesNothing)
{
    run([&] {
        parcels(idid, {1, 2, 3});
        db.exec("INSERT INTO " + r.table("Fisiere") + " (IDID, ANUL, RAND, FISIER) VALUES (?,?,3,'c.jpg')", {idid, kYear});
        showPage();
        TErori::ScriptScope script;
        // Refusing the question ends the command with no further message, so one answer is enough;
        // a confirmed deletion needs a second one for the closing message.
        TErori::Instance().Answer(TErori::mrNo);
        page->DelParc->click();
        EXPECT_EQ(rows(idid).size(), 3u);

        // The last parcel: the previous one is shown.
        ASSERT_EQ(currentRand(), 3);
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        page->DelParc->click();
        // Index 1, because the question answered with no above is the first message in the list.
        EXPECT_EQ(TErori::Instance().Shown().at(1).text, "Doriti sa stergeti parcela de la randul 3?");
        EXPECT_EQ(TErori::Instance().Shown().back().text, "\rParcela a fost stearsa!");
        EXPECT_EQ(rows(idid).size(), 2u);
        EXPECT_EQ(currentRand(), 2);
        // The photo row goes with its parcel; otherwise a later parcel given code 3 would inherit
        // the photo.
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + r.table("Fisiere") + " WHERE IDID=? AND ANUL=?", {idid, kYear})
                      .toLongLong(),
                  0);
        // The log line for a deletion ends with the household and carries no row code, unlike
        // those for adding and changing.
        EXPECT_EQ(lastLog(), "Stergere Parcela Cap.2 b) " + header());

        // A failure after the first statement: the parcel and the list stay, the window is usable.
        page->AfterStatement = [] { throw std::runtime_error("disc plin"); };
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        page->DelParc->click();
        // Removed at once, or the deletions that follow would fail too.
        page->AfterStatement = nullptr;
        EXPECT_EQ(rows(idid).size(), 2u);
        EXPECT_EQ(listed(), 2);
        EXPECT_TRUE(ev.isEnabled());
        EXPECT_EQ(lastLog(), "Stergere Parcela Cap.2 b) " + header());
        EXPECT_TRUE(TErori::Instance().Shown().back().text.contains("disc plin"));

        // Deleting the first of two shows the next; the only one leaves the list empty.
        page->SMDBGrid2->selectRow(0);
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        page->DelParc->click();
        // Codes 1 and 2 were left; with 1 gone the page stands on 2.
        EXPECT_EQ(currentRand(), 2);
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        page->DelParc->click();
        EXPECT_EQ(listed(), 0);
        EXPECT_FALSE(page->DelParc->isEnabled());
    });
}

TEST_F(Parcels, Screenshots)
{
    run([&] {
        parcels(idid, {1, 2, 3});
        db.exec("UPDATE " + r.table("Cap2B") + " SET MENTIUNI='langa padure', VECN='DRUM', ACT='TITLU' WHERE IDID=? AND ANUL=?",
                {idid, kYear});
        showPage();
        testsupport::checkShot(&ev, "chapter2b.png");
        // The three parcels are in the grid's view.
        EXPECT_EQ(listed(), 3);
        // The last row must lie wholly inside the visible area of the grid, which the row count
        // alone doesn't show.
        EXPECT_TRUE(page->SMDBGrid2->viewport()->rect().contains(
            page->SMDBGrid2->visualRect(page->SMDBGrid2->model()->index(2, 0))));
        // Counts the dialogs that opened. Had one of them not appeared, its picture would not have
        // been compared and the test would pass without it.
        int shown = 0;
        testsupport::whenShown(dlg, [&] {
            ++shown;
            testsupport::checkShot(dlg, "parcel-dialog.png");
            dlg->reject();
        });
        page->EditParc->click();
        page->RecalcSelect->FillLists();
        testsupport::whenShown(page->RecalcSelect, [&] {
            ++shown;
            testsupport::checkShot(page->RecalcSelect, "recalc-dialog.png");
            page->RecalcSelect->reject();
        });
        page->RecalcBut->click();
        EXPECT_EQ(shown, 2);
    });
}

// ---------------------------------------------------------------- recalculation

class Recalc : public Parcels {
protected:
    using Row = std::array<qint64, 5>;   // TOT, LOC, ALTE, INTRA, EXTRA
    // Returns the five columns of one chapter 2a row in the order of the Row type: row 10 reads
    // TOT10, LOC10, ALTE10, INTRA10 and EXTRA10.
    Row cap2a(qint64 household, int row)
    {
        Row v{};
        const char* prefixes[] = {"TOT", "LOC", "ALTE", "INTRA", "EXTRA"};
        for (int c = 0; c < 5; ++c) v[size_t(c)] = r.value("Cap2A", QString("%1%2").arg(prefixes[c]).arg(row), household);
        return v;
    }
    // The household's parcels of the year: {categ, INLOC, SUPIN, SUPEX}.
    void land(qint64 household, const std::vector<std::tuple<int, QString, qint64, qint64>>& ps)
    {
        // Codes are given as 1, 2, 3 in the order of the list. Only the columns named in the
        // INSERT are set, unlike in parcels(), and photo rows are left alone.
        db.exec("DELETE FROM " + r.table("Cap2B") + " WHERE IDID=? AND ANUL=?", {household, kYear});
        int n = 0;
        for (const auto& [categ, inloc, in, ex] : ps)
            db.exec("INSERT INTO " + r.table("Cap2B") + " (IDID, ANUL, RAND, CATEG, INLOC, SUPIN, SUPEX) VALUES (?,?,?,?,?,?,?)",
                    {household, kYear, ++n, categ, inloc, in, ex});
    }
    // Runs the recalculation from the page with the dialog's scope as the test sets it.
    void recalc(std::function<void(TRecalcSelect&)> scope, bool accept = true)
    {
        // The copies of scope and accept are needed because the handler runs after this line, when
        // the dialog appears during the click below.
        testsupport::whenShown(page->RecalcSelect, [=, this] {
            scope(*page->RecalcSelect);
            (accept ? page->RecalcSelect->MemoBut : page->RecalcSelect->CloseBut)->click();
        });
        page->RecalcBut->click();
    }
    // Every Cap2A and Cap3 value of the year, in order.
    std::vector<sql::Row> chapters()
    {
        // Whole rows are taken, so comparing two results notices a change in any column of the two
        // tables. The fixed order keeps equal contents equal.
        auto all = db.select("SELECT * FROM " + r.table("Cap2A") + " WHERE ANUL=? ORDER BY IDID", {kYear});
        for (auto& x : db.select("SELECT * FROM " + r.table("Cap3") + " WHERE ANUL=? ORDER BY IDID", {kYear}))
            all.push_back(x);
        return all;
    }
};

TEST_F(Recalc, OneHouseholdFromThePage)
{
    run([&] {
        land(idid, {{1, "DA", 5000, 0}});
        // Two further chapter 3 values that enter the result: S17 comes out as 5000 + 300 - 100 =
        // 5200, so S2 is added and S9 subtracted.
        db.exec("UPDATE " + r.table("Cap3") + " SET S2=300, S9=100 WHERE IDID=? AND ANUL=?", {idid, kYear});
        showPage();
        TErori::ScriptScope script;
        TErori::Instance().Answer(TErori::mrOk);
        QStringList proposed;
        recalc([&](TRecalcSelect& d) {
            proposed << d.Localit->currentText() << d.Tip->currentText() << d.Volum->currentText() << d.Poz->currentText();
            d.SiAlte->setChecked(true);
        });
        // The dialog opens on the household shown in the window.
        EXPECT_EQ(proposed, (QStringList{ev.DBText2->text(), ev.DBText3->text(), ev.DBText4->text(), ev.DBText5->text()}));
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);   // one household: no question
        EXPECT_EQ(TErori::Instance().Shown()[0].text, "Recalcularea s-a incheiat cu succes!");
        // The parcel has INLOC "DA" and only SUPIN, so its 5000 counts under TOT, LOC and INTRA,
        // while ALTE and EXTRA stay 0.
        EXPECT_EQ(cap2a(idid, 1), (Row{5000, 5000, 0, 5000, 0}));
        // Rows 10 and 18 are totals that take in row 1; with a single arable parcel all three are
        // equal and the other rows are zero.
        EXPECT_EQ(cap2a(idid, 10), (Row{5000, 5000, 0, 5000, 0}));
        EXPECT_EQ(cap2a(idid, 18), (Row{5000, 5000, 0, 5000, 0}));
        for (int row : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17}) EXPECT_EQ(cap2a(idid, row), Row{}) << row;
        EXPECT_EQ(r.value("Cap3", "S1", idid), 5000);
        EXPECT_EQ(r.value("Cap3", "S17", idid), 5200);
        EXPECT_EQ(lastLog(), "Recalculare Cap.2a) si 3, loc." + ev.DBText2->text() + " TIP " + ev.DBText3->text()
                                 + " Vol." + ev.DBText4->text() + " Pozitia " + ev.DBText5->text() + ".");
        // The choice about parcels elsewhere is saved as a setting and offered again the next time
        // the dialog opens, which the second recalculation below checks.
        EXPECT_EQ(r.host.ReadSetting("CONST", "SiAlte"), "DA");
        EXPECT_TRUE(ev.isEnabled());

        // Without a chapter 3 record the household gets one; an unknown category is listed.
        db.exec("DELETE FROM " + r.table("Cap3") + " WHERE IDID=? AND ANUL=?", {idid, kYear});
        // Three parcels with different fates: 700 is counted, 5 has a category outside the known
        // ones and is only reported, and 40 lies elsewhere and is left out while SiAlte is off.
        land(idid, {{1, "DA", 700, 0}, {14, "DA", 5, 0}, {2, "NU", 40, 0}});
        TErori::Instance().Answer(TErori::mrOk);
        TErori::Instance().Answer(TErori::mrOk);
        bool checked = false;
        recalc([&](TRecalcSelect& d) {
            checked = d.SiAlte->isChecked();
            d.SiAlte->setChecked(false);
        });
        EXPECT_TRUE(checked);
        // 700 and not 705: the area with the unknown category doesn't slip into the total.
        EXPECT_EQ(r.value("Cap3", "S1", idid), 700);
        // The record was created anew, so the former S2 and S9 no longer play a part and S17
        // equals S1.
        EXPECT_EQ(r.value("Cap3", "S17", idid), 700);
        EXPECT_EQ(cap2a(idid, 2)[2], 0);   // the "NU" parcel is not read
        EXPECT_TRUE(TErori::Instance().Shown().back().text.contains("loc." + ev.DBText2->text() + " TIP " + ev.DBText3->text() +
                                                                     " Vol." + ev.DBText4->text() + " Poz." +
                                                                     ev.DBText5->text() + " categoria 14"))
            << TErori::Instance().Shown().back().text.toStdString();
        EXPECT_EQ(r.host.ReadSetting("CONST", "SiAlte"), "NU");

        // Cancelled: nothing is written.
        const qint64 logs = db.scalar("SELECT COUNT(*) FROM " + r.table("LOG")).toLongLong();
        recalc([](TRecalcSelect& d) { d.SiAlte->setChecked(true); }, false);
        // The box was ticked before cancelling, yet the saved choice stays as it was: the setting
        // is written only when the dialog is accepted.
        EXPECT_EQ(r.host.ReadSetting("CONST", "SiAlte"), "NU");
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + r.table("LOG")).toLongLong(), logs);
    });
}

TEST_F(Recalc, WholeRegisterKeepsTheGeneratedChaptersAndAFailureKeepsEverything)
{
    run([&] {
        showPage();
        TErori::ScriptScope script;
        // Taken before anything runs. The generated chapters already agree with the generated
        // parcels, so even a successful recalculation must give back the same values; for that
        // reason no test parcels are inserted here.
        const auto before = chapters();
        const int households = int(db.scalar("SELECT COUNT(*) FROM " + r.table("Cap2A") + " WHERE ANUL=?", {kYear})
                                       .toLongLong());
        // More than one household is needed for the question to appear, and also makes households
        // / 2 at least 1, so that the failure below can happen.
        ASSERT_GT(households, 1);
        auto everything = [](TRecalcSelect& d) {
            // The first entry of each list sets no limit, so the four together select the whole
            // register.
            for (QComboBox* c : {d.Localit, d.Tip, d.Volum, d.Poz}) c->setCurrentIndex(0);
            d.SiAlte->setChecked(false);
        };
        // A question with the count; no: nothing happens.
        TErori::Instance().Answer(TErori::mrNo);
        recalc(everything);
        EXPECT_EQ(TErori::Instance().Shown().back().text,
                  QString("Exista %1 gospodarii cu aceste conditii.\rLe recalculam ?").arg(households));

        // Broken half-way: every record as before, the window usable.
        int done = 0;
        page->AfterStatement = [&] {
            // Throws on the call numbered half the households, for example the 5th of 10, when
            // some records have already been rewritten and must be taken back.
            if (++done == households / 2) throw std::runtime_error("disc plin");
        };
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        recalc(everything);
        page->AfterStatement = nullptr;
        // The count stops at the throw, so the work ended there and didn't go on with the next
        // household.
        EXPECT_EQ(done, households / 2);
        EXPECT_TRUE(TErori::Instance().Shown().back().text.contains("disc plin"));
        EXPECT_EQ(chapters(), before);
        EXPECT_TRUE(ev.isEnabled());

        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        recalc(everything);
        EXPECT_EQ(TErori::Instance().Shown().back().text, "Recalcularea s-a incheiat cu succes!");
        EXPECT_EQ(chapters(), before);

        // No household of a volume that does not exist.
        TErori::Instance().Answer(TErori::mrOk);
        landrecalc::Scope none{"", "", "9999", ""};
        // Asks the counting function directly, without the dialog, since its lists may not offer a
        // volume that isn't in the register.
        EXPECT_EQ(landrecalc::CountHouseholds(r.host.DataDir, kYear, none), 0);
    });
}

} // namespace

TEST_F(Parcels, PhotoAttachRemoveAndRedirect)
{
    QTemporaryDir files;
    const QString photos = files.path() + "/Poze";
    QDir().mkpath(photos);
    // The apostrophe in the name has to survive being stored and searched for in SQL. An empty
    // file will do, as only its existence matters.
    QFile f(photos + "/p'1.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    run([&] {
        parcels(idid, {1, 2});
        showPage();
        TErori::ScriptScope script;
        auto photoRows = [&](int rand) {
            return db.select("SELECT FISIER FROM " + r.table("Fisiere") + " WHERE IDID=? AND ANUL=? AND RAND=?",
                             {idid, kYear, rand});
        };
        // Stands in for the file chooser, so no system dialog opens; it returns the path the user
        // would have picked.
        page->ChooseFile = [&](const QString&, const QString&) { return f.fileName(); };
        page->AddPoza->click();
        // The second click must replace the parcel's photo and not add another row, hence exactly
        // one row below.
        page->AddPoza->click();
        ASSERT_EQ(photoRows(2).size(), 1u);
        EXPECT_EQ(photoRows(2)[0][0].toString(), f.fileName());
        EXPECT_EQ(currentRand(), 2);
        EXPECT_EQ(page->FisD->text(), f.fileName());
        EXPECT_EQ(lastLog(), "Alegere Poza Parcela Cap.2 b) " + header() + " Rand 2");
        EXPECT_TRUE(page->DelPoza->isEnabled());

        TErori::Instance().Answer(TErori::mrYes);
        page->DelPoza->click();
        EXPECT_TRUE(photoRows(2).empty());
        // Removing a photo takes away the link in the register; the picture on disk stays.
        EXPECT_TRUE(f.exists());
        EXPECT_EQ(lastLog(), "Stergere Poza Parcela Cap.2 b) " + header() + " Rand 2");
        EXPECT_FALSE(page->ArataPoza->isEnabled());

        // A missing file in an existing folder.
        const auto put = [&](qint64 h, int year, int rand, const QString& path) {
            // Writes straight to the table, so the page learns of the path only from the LoadPage
            // that follows.
            db.exec("INSERT INTO " + r.table("Fisiere") + " (IDID, ANUL, RAND, FISIER) VALUES (?,?,?,?)",
                    {h, year, rand, path});
        };
        put(idid, kYear, 2, photos + "/p1.jpg");
        ev.LoadPage(5);
        TErori::Instance().Answer(TErori::mrOk);
        page->ArataPoza->click();
        // The folder exists and just the file is missing, so the page reports it and doesn't offer
        // to look elsewhere.
        EXPECT_EQ(TErori::Instance().Shown().last().text, "Fisierul p1.jpg nu exista!");

        // A missing folder: another file changes nothing, the same name redirects.
        const QString gone = "C:\\Poze\\";
        db.exec("DELETE FROM " + r.table("Fisiere"));
        // A second household number, used to see whether a redirection reaches photo rows beyond
        // the current household.
        const qint64 other = idid + 1;
        put(idid, kYear, 2, gone + "p1.jpg");
        // Four rows with different roles: the photo looked for, one in a subfolder of the same
        // missing folder, one of another household and year, and one in an unrelated folder that
        // must stay as it is.
        put(idid, kYear, 1, gone + "2016\\p2.jpg");
        put(other, kYear - 1, 3, gone + "p3.jpg");
        put(other, kYear, 4, "D:\\Alt\\p4.jpg");
        ev.LoadPage(5);
        ASSERT_EQ(currentRand(), 2);
        page->ChooseFile = [&](const QString&, const QString& proposed) {
            // The file name is taken from a path with backslashes, whatever system the test runs
            // on.
            EXPECT_EQ(proposed, "p1.jpg");
            return photos + "/p9.jpg";
        };
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        page->ArataPoza->click();
        EXPECT_EQ(TErori::Instance().Shown().last().text, "Mi-ati aratat alta poza!\rMa cam aburiti...");
        // The names p9.jpg and p1.jpg differ, so the stored path is kept.
        EXPECT_EQ(photoRows(2)[0][0].toString(), gone + "p1.jpg");

        // Differs from p1.jpg in case only and counts as the same photo. Redirecting this parcel
        // alone stores the path exactly as chosen, capitals included.
        page->ChooseFile = [&](const QString&, const QString&) { return photos + "/P1.JPG"; };
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrNo);   // this parcel only
        page->ArataPoza->click();
        EXPECT_EQ(photoRows(2)[0][0].toString(), photos + "/P1.JPG");
        EXPECT_EQ(photoRows(1)[0][0].toString(), gone + "2016\\p2.jpg");
        EXPECT_EQ(currentRand(), 2);

        // Puts the missing path back on the one row that was redirected, so the choice
        // "everywhere" starts from the same state.
        db.exec("UPDATE " + r.table("Fisiere") + " SET FISIER=? WHERE RAND=2", {gone + "p1.jpg"});
        ev.LoadPage(5);
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrYes);   // everywhere
        TErori::Instance().Answer(TErori::mrOk);
        page->ArataPoza->click();
        EXPECT_EQ(TErori::Instance().Shown().last().text, "\rPozele cu pricina au fost redirectionate.");
        const auto all = db.select("SELECT RAND, FISIER FROM " + r.table("Fisiere") + " ORDER BY RAND");
        ASSERT_EQ(all.size(), 4u);
        // Only the missing folder is exchanged: what follows it, here 2016\p2.jpg, is kept and
        // written with forward slashes.
        EXPECT_EQ(all[0][1].toString(), photos + "/2016/p2.jpg");
        // The stored name keeps its own lower case, unlike the single redirection above, because
        // here only the folder part is replaced.
        EXPECT_EQ(all[1][1].toString(), photos + "/p1.jpg");
        // This row belongs to another household and another year: the redirection works on the
        // whole register.
        EXPECT_EQ(all[2][1].toString(), photos + "/p3.jpg");
        EXPECT_EQ(all[3][1].toString(), "D:\\Alt\\p4.jpg");
        EXPECT_EQ(currentRand(), 2);
    });
}

TEST_F(Parcels, RenumberingAndSearch)
{
    run([&] {
        // Gaps before and between the codes, so renumbering has to change all four: 2, 5, 9, 11
        // become 1, 2, 3, 4.
        parcels(idid, {2, 5, 9, 11});
        db.exec("INSERT INTO " + r.table("Fisiere") + " (IDID, ANUL, RAND, FISIER) VALUES (?,?,9,'c.jpg')", {idid, kYear});
        db.exec("UPDATE " + r.table("Cap2B") + " SET NRPARC='A7' WHERE IDID=? AND RAND IN (2, 9)", {idid});
        showPage();
        TErori::ScriptScope script;
        // The search walks the matches and wraps; lower case finds nothing.
        ASSERT_TRUE(page->Search2b->isEnabled());
        // Arms the prompt and then opens it; the number is copied into the handler, which runs
        // during the click.
        auto search = [&](const QString& number) {
            testsupport::whenShown(page->SelParcela, [&, number] {
                page->SelParcela->NrParc->setText(number);
                page->SelParcela->MemoBut->click();
            });
            page->Search2b->click();
        };
        search("A7");
        // The page opens on the last parcel, 11. No match follows it, so the search continues from
        // the top and finds 2; the next one finds 9, and the one after wraps to 2 again.
        EXPECT_EQ(currentRand(), 2);
        search("A7");
        EXPECT_EQ(currentRand(), 9);
        search("A7");
        EXPECT_EQ(currentRand(), 2);
        TErori::Instance().Answer(TErori::mrOk);
        search("a7");
        EXPECT_EQ(TErori::Instance().Shown().last().text, "\rNu exista nicio parcela cu acest numar!");
        EXPECT_EQ(currentRand(), 2);

        // A failure midway changes nothing.
        page->AfterStatement = [] { throw std::runtime_error("disc plin"); };
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        page->Renum->click();
        page->AfterStatement = nullptr;
        // The parcels are renumbered one after another, so a failure on the way must also restore
        // the ones already done.
        EXPECT_EQ(rows(idid)[1].rand, 5);

        TErori::Instance().Answer(TErori::mrYes);
        page->Renum->click();
        std::vector<int> codes;
        for (const Stored& p : rows(idid)) codes.push_back(p.rand);
        EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 4}));
        // Parcel 9 became 3 and its photo row went with it.
        EXPECT_EQ(db.scalar("SELECT RAND FROM " + r.table("Fisiere") + " WHERE IDID=?", {idid}).toInt(), 3);
        // Tarla T9 shows that the third record is still the former parcel 9: the codes changed,
        // the order of the parcels didn't.
        EXPECT_EQ(rows(idid)[2].tarla, "T9");
        EXPECT_EQ(lastLog(), "Renumerotare Cod rand Cap.2 b) " + header() + " Rand 4");

        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        page->Renum->click();
        // With codes already running 1 to 4 the question is still asked, and then the page reports
        // that nothing needs changing.
        EXPECT_EQ(TErori::Instance().Shown().last().text, "\rNu am ce renumerota!");
    });
}

TEST_F(Parcels, MoveToAnotherHousehold)
{
    run([&] {
        parcels(idid, {1, 2, 3});
        db.exec("UPDATE " + r.table("Cap2B") + " SET MENTIUNI='  vechi' WHERE IDID=? AND RAND=2", {idid});
        db.exec("INSERT INTO " + r.table("Fisiere") + " (IDID, ANUL, RAND, FISIER) VALUES (?,?,2,'b.jpg')", {idid, kYear});
        showPage();
        TErori::ScriptScope script;
        TOmFind& find = *ev.OmFind;
        // Chooses in the person search the first listed head of a household other than (or,
        // with own, the same as) the current one.
        qint64 target = -1;
        // Arms the person search. The target becomes known only while the dialog is open, so it
        // may be used after the click on MoveParc and not before.
        auto choose = [&](bool own) {
            testsupport::whenShown(&find, [&, own] {
                EXPECT_TRUE(find.DoarCapi->isChecked());
                EXPECT_TRUE(find.SiDecedati->isChecked());
                for (int k = 1; k <= find.Rx.RecordCount(); ++k) {
                    find.Rx.SetRecNo(k);
                    // The search lists persons, whose number carries the household in front of the
                    // last two digits; the integer division by 100 leaves the household.
                    const qint64 h = find.Rx.AsInteger("IDID") / 100;
                    if ((h == idid) == own) {
                        target = h;
                        // Records count from 1 and grid rows from 0.
                        find.SMDBGrid3->selectRow(k - 1);
                        find.MemoBut->click();
                        return;
                    }
                }
            });
        };
        auto reason = [&](const QString& text) {
            testsupport::whenShown(page->MutaParc, [&, text] {
                // The prompt proposes the origin of the parcel as the reason. It is checked first
                // and then replaced with the test's own text.
                EXPECT_EQ(page->MutaParc->Motiv->text(), "Mutat de la Tip " + ev.DBText3->text() + " Vol."
                                                             + ev.DBText4->text() + " Poz." + ev.DBText5->text()
                                                             + "-" + ev.DBText1->text());
                page->MutaParc->Motiv->setText(text);
                page->MutaParc->MemoBut->click();
            });
        };
        auto photoOf = [&](qint64 h, int rand) {
            // Gives an empty string when the household has no photo row with that code, which the
            // move below uses to show that the row has left.
            return db.scalar("SELECT FISIER FROM " + r.table("Fisiere") + " WHERE IDID=? AND ANUL=? AND RAND=?",
                             {h, kYear, rand}).toString();
        };
        // The refused, failed and cancelled moves below must all leave this as the newest log
        // line.
        const QString before = lastLog();

        // The own household is refused before anything changes.
        page->SMDBGrid2->selectRow(1);
        // Two messages come up: the prompt to choose a position, and then the refusal.
        TErori::Instance().Answer(TErori::mrOk);
        TErori::Instance().Answer(TErori::mrOk);
        choose(true);
        page->MoveParc->click();
        ASSERT_EQ(target, idid);
        EXPECT_EQ(TErori::Instance().Shown().first().text, "Alegeti pozitia la care ducem parcela!");
        EXPECT_EQ(TErori::Instance().Shown().last().text, "Alegeti o alta gospodarie, nu tot asta!");

        // Mentions that would pass 254 characters are refused, never cut.
        db.exec("UPDATE " + r.table("Cap2B") + " SET MENTIUNI=? WHERE IDID=? AND RAND=1", {QString(240, 'x'), idid});
        // Brings the lengthened mentions into the page's record before the move is tried.
        ev.LoadPage(5);
        page->SMDBGrid2->selectRow(0);
        TErori::Instance().Answer(TErori::mrOk);
        TErori::Instance().Answer(TErori::mrOk);
        choose(false);
        // 240 characters, a space and these 17 make 258, which is over the limit of 254.
        reason("cumparat de vecin");
        page->MoveParc->click();
        EXPECT_TRUE(TErori::Instance().Shown().last().text.startsWith("Mentiunile parcelei ar depasi 254"));
        EXPECT_EQ(rows(idid).size(), 3u);
        EXPECT_EQ(lastLog(), before);

        ASSERT_GE(target, 0);
        ASSERT_NE(target, idid);
        // The target household is known by now. Emptying its parcels and photos makes the first
        // code it hands out 1, and keeps old photo rows from being taken for the moved one.
        db.exec("DELETE FROM " + r.table("Cap2B") + " WHERE IDID=? AND ANUL=?", {target, kYear});
        db.exec("DELETE FROM " + r.table("Fisiere") + " WHERE IDID=? AND ANUL=?", {target, kYear});

        // A failure between the two UPDATEs changes nothing.
        page->SMDBGrid2->selectRow(1);
        page->AfterStatement = [] { throw std::runtime_error("disc plin"); };
        TErori::Instance().Answer(TErori::mrOk);
        TErori::Instance().Answer(TErori::mrOk);
        choose(false);
        reason("vandut");
        page->MoveParc->click();
        page->AfterStatement = nullptr;
        EXPECT_TRUE(TErori::Instance().Shown().last().text.contains("disc plin"));
        EXPECT_EQ(rows(idid).size(), 3u);
        EXPECT_EQ(rows(idid)[1].mentiuni, "  vechi");
        EXPECT_TRUE(rows(target).empty());
        // The photo row is still with its parcel: the move of both is undone together.
        EXPECT_EQ(photoOf(idid, 2), "b.jpg");
        EXPECT_EQ(listed(), 3);
        EXPECT_TRUE(ev.isEnabled());

        // Cancelling the reason prompt changes nothing and writes no log line.
        TErori::Instance().Answer(TErori::mrOk);
        choose(false);
        // Only the prompt's cancel is pressed, so the one answer queued above is for the message
        // that asks for a position.
        testsupport::whenShown(page->MutaParc, [&] { page->MutaParc->reject(); });
        page->MoveParc->click();
        EXPECT_TRUE(rows(target).empty());
        EXPECT_EQ(rows(idid).size(), 3u);
        EXPECT_EQ(lastLog(), before);

        // To a household without parcels: code 1, old mentions + " " + reason trimmed, the
        // photo row follows, the next parcel is shown and the source keeps its gap.
        page->SMDBGrid2->selectRow(1);
        ASSERT_EQ(currentRand(), 2);
        TErori::Instance().Answer(TErori::mrOk);
        choose(false);
        reason("  vandut  ");
        page->MoveParc->click();
        ASSERT_EQ(rows(target).size(), 1u);
        EXPECT_EQ(rows(target)[0].rand, 1);
        // "  vechi", a space and "  vandut  " are joined and stored without the surplus spaces:
        // "vechi vandut".
        EXPECT_EQ(rows(target)[0].mentiuni, "vechi vandut");
        EXPECT_EQ(rows(target)[0].tarla, "T2");
        EXPECT_EQ(photoOf(target, 1), "b.jpg");
        EXPECT_EQ(photoOf(idid, 2), "");
        EXPECT_EQ(rows(idid).size(), 2u);
        // The source isn't renumbered: it keeps codes 1 and 3.
        EXPECT_EQ(rows(idid)[1].rand, 3);
        EXPECT_EQ(currentRand(), 3);
        // The line names both ends with their own codes: 2 in the old household and 1 in the new
        // one.
        EXPECT_EQ(lastLog(), "Mutare Parcela Cap.2 b) " + header() + " Rand 2 la " + find.FoundLocalit + " TIP "
                                 + find.FoundTipRA + " Vol." + find.FoundVolum + " Poz." + find.FoundPoz + " Rand 1");

        // The last parcel, without mentions: the reason alone, the next code, the previous row shown.
        TErori::Instance().Answer(TErori::mrOk);
        choose(false);
        reason("schimb");
        page->MoveParc->click();
        ASSERT_EQ(rows(target).size(), 2u);
        EXPECT_EQ(rows(target)[1].rand, 2);
        // With no earlier mentions the reason stands alone, without a leading space.
        EXPECT_EQ(rows(target)[1].mentiuni, "schimb");
        EXPECT_EQ(currentRand(), 1);
        // The scripted answers were all used up, so no expected message failed to appear.
        EXPECT_EQ(TErori::Instance().Unanswered(), 0);
    });
}
