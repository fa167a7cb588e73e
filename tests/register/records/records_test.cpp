// The record lists of chapters 12, 13 and 14 in the household window on a generated register:
// the buttons that follow the list, the calculated date texts, the dialogs' checks, the
// succession lists and texts that go in as typed.
#include "register/pages/household_run.h"
#include "platform/ui/windowsui.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "platform/ui/balloon.h"
#include "register/chapterrecorddialogs.h"
#include "register/chapterrecordspage.h"
#include "register/householdwindow.h"

#include "common/queued_input.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Each test works on its own generated register, with the household window opened over it. The
// tests put their steps inside run(), because a and b and the window's current household are set
// only there.
class Records : public ::testing::Test {
protected:
    pagesfix::Register r;
    // Declared after r because it is built from r.host; members are destroyed in reverse order, so
    // the window goes before the register it uses.
    TEvidente ev{r.host, r.host};
    qint64 a = -1, b = -1;   // the first two listed households
    sql::Database& db = sql::Database::instance();

    void SetUp() override
    {
        pagesfix::InOneVolume(r);
        // The three record tables start empty whatever the generated register holds. The exact row
        // counts and id lists in the tests depend on this.
        for (const char* t : {"Cap12", "Cap13", "Cap14"}) db.exec("DELETE FROM " + r.table(t));
    }

    // Opens the window on year 2019 and calls body while it is shown. A failed ASSERT in here
    // returns only from the lambda, so with fewer than two households body is skipped and the test
    // is marked failed.
    void run(const std::function<void()>& body)
    {
        pagesfix::RunWindow(ev, r, 2019, [&] {
            ASSERT_GE(ev.Ox.RecordCount(), 2);
            // Row 2 is visited first and row 1 last, so body starts with household a as the
            // current one.
            ev.OxMoveTo(2);
            b = ev.CurrentIdid();
            ev.OxMoveTo(1);
            a = ev.CurrentIdid();
            body();
        });
    }
    // The ASSERT ends only this helper; a caller carries on even when the page did not change.
    void show(int Page)
    {
        ev.But[Page]->click();
        ASSERT_EQ(ev.CurrentPage, Page);
    }
    // Runs the page's button with action on its dialog.
    void withDialog(QPushButton* button, QDialog* dialog, const std::function<void()>& action)
    {
        // The action is registered before the click, since the click does not return while the
        // dialog is open.
        testsupport::whenShown(dialog, [&] {
            // The destructor runs however action ends, by a normal return, a failed ASSERT or an
            // exception. Without it a dialog that refused to save would stay open and the click
            // below would never return.
            struct Close {
                QDialog* d;
                ~Close() { if (d->isVisible()) d->reject(); }
            } close{dialog};
            action();
        });
        button->click();
    }
    // Gives an empty text when the balloon is hidden, so the text of an earlier message is not
    // taken for a current one. Tests hide the balloon after checking it for the same reason.
    QString balloon() { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }
    // Replaces the household's member rows for 2019. Each array holds NUME, INIT, PRENUME and
    // DECEDAT in that order, the last being DA or NU, and RAND numbers the people from 1 as
    // listed.
    void members(qint64 h, const std::vector<std::array<const char*, 4>>& people)
    {
        db.exec("DELETE FROM " + r.table("Cap1") + " WHERE IDID=? AND ANUL=2019", {h});
        int rand = 1;
        for (const auto& p : people)
            db.exec("INSERT INTO " + r.table("Cap1") + " (IDID, ANUL, RAND, NUME, INIT, PRENUME, DECEDAT) VALUES (?,?,?,?,?,?,?)",
                    {h, 2019, rand++, p[0], p[1], p[2], p[3]});
    }
};

TEST_F(Records, ListsFollowTheirRowsAndShowCalculatedDates)
{
    run([&] {
        TErori::ScriptScope script;
        // The first number is the page's index in ev.But, which show() needs; it is not the
        // chapter number.
        const std::pair<int, TRecordsPage*> pages[] = {{6, ev.Records12}, {22, ev.Records13}, {26, ev.Records14}};
        for (const auto& [n, p] : pages) {
            show(n);
            EXPECT_TRUE(p->ListedIds().empty()) << n;
            EXPECT_TRUE(p->AddB->isEnabled());
            // With no row listed there is nothing to modify or delete, so only adding is offered.
            EXPECT_FALSE(p->EditB->isEnabled());
            EXPECT_FALSE(p->DelB->isEnabled());
        }
        show(6);
        auto* d12 = static_cast<TAddAtestat*>(ev.Records12->Dialog);
        withDialog(ev.Records12->AddB, d12, [&] {
            // First save with the notice number still empty: it is refused with a balloon. Only
            // the second click stores a record, which is why exactly one row is expected below.
            d12->MemoBut->click();
            EXPECT_EQ(balloon(), "Nu ati scris Numarul avizului!");
            // The blanks around the number must be gone in the list, where the text reads A1.
            d12->AvizNr->setText("  A1 ");
            d12->Prod1->setText("GRAU");
            d12->CARNr->setText("77");
            d12->MemoBut->click();
        });
        ASSERT_EQ(ev.Records12->ShownRows().size(), 1u);
        const QStringList row12 = ev.Records12->ShownRows()[0];
        EXPECT_EQ(row12[0], "A1");
        EXPECT_EQ(row12[7], "");   // no certificate number: no certificate date
        // This number, 77, was filled in, so its date is shown, and a date field nobody touched
        // gives today.
        EXPECT_EQ(row12[10], QDate::currentDate().toString("dd.MM.yyyy"));
        EXPECT_TRUE(ev.Records12->EditB->isEnabled());
        EXPECT_TRUE(ev.Records12->DelB->isEnabled());

        show(26);
        auto* d14 = static_cast<TAddCap14*>(ev.Records14->Dialog);
        withDialog(ev.Records14->AddB, d14, [&] {
            d14->NrO->setText("O1");
            d14->NumeC->setText("CUMPARATOR");
            // A price without an area is refused. The second try has an area and a price of 0 and
            // is accepted, so zero counts as a given value and shows as 0.00.
            d14->Pret->setText("5000");
            d14->MemoBut->click();
            EXPECT_EQ(balloon(), "Lipseste Valoarea Contractului!");
            ui::Hint1()->hide();
            d14->Supraf->setText("1.25");
            d14->Pret->setText("0");
            d14->MemoBut->click();
        });
        ASSERT_EQ(ev.Records14->ShownRows().size(), 1u);
        const QStringList row14 = ev.Records14->ShownRows()[0];
        EXPECT_EQ(row14[2], "1.2500");
        EXPECT_EQ(row14[5], "-");
        EXPECT_EQ(row14[7], "-");
        EXPECT_EQ(row14[9], "0.00");

        // The answer is queued before the click, because the question is asked and answered inside
        // it.
        TErori::Instance().Answer(TErori::mrYes);
        ev.Records14->DelB->click();
        EXPECT_EQ(TErori::Instance().Shown().back().text, "Doriti sa stergeti inregistrarea selectata?");
        // After the last row is gone the buttons return to the state of an empty list, and the
        // table itself is checked so that a row missing only from the view would be noticed.
        EXPECT_TRUE(ev.Records14->ListedIds().empty());
        EXPECT_FALSE(ev.Records14->EditB->isEnabled());
        EXPECT_FALSE(ev.Records14->DelB->isEnabled());
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + r.table("Cap14")).toInt(), 0);
    });
}

// The certificate dialog typed end to end as a clerk does, every key queued first: Tab between
// the fields, the dates typed whole; a date field is left by the Tab after it (and by Shift+Tab).
TEST_F(Records, CertificateTypedEndToEndWithTabStoresEveryFieldInItsColumn)
{
    run([&] {
        TErori::ScriptScope script;
        show(6);
        auto* d12 = static_cast<TAddAtestat*>(ev.Records12->Dialog);
        withDialog(ev.Records12->AddB, d12, [&] {
            // Typed keys go to whichever field has the focus, so typing starts only once the
            // dialog is active and the first field has it.
            ASSERT_TRUE(QTest::qWaitForWindowActive(d12));
            ASSERT_TRUE(d12->AvizNr->hasFocus());
            // The \b is the Shift+Tab: it leaves the first date back to the notice number, and the
            // two Tabs after it pass the date again and reach PROD1. Four Tabs after GRAU skip
            // PROD2 to PROD4 and land on ATESTNR, which gets 77.
            EXPECT_TRUE(testsupport::typeQueued("A12\t15.03.2018\b\t\tGRAU\t\t\t\t77\t16.04.2018\tS\t99\t17.05.2018"));
            d12->MemoBut->click();
        });
        const auto rows = db.select("SELECT AVIZNR, AVIZDATA, PROD1, PROD2, PROD3, PROD4, ATESTNR, ATESTDATA, CARSERIA, "
                                    "CARNR, CARDATA FROM " + r.table("Cap12"));
        ASSERT_EQ(rows.size(), 1u);
        // Same order as the columns in the SELECT; a value that slipped into a neighbouring field
        // shows up at its index.
        const QStringList expected = {"A12", "2018-03-15", "GRAU", "", "", "", "77", "2018-04-16", "S", "99", "2018-05-17"};
        for (int i = 0; i < expected.size(); ++i) {
            const QVariant v = rows[0][size_t(i)];
            // The driver may hand a date back as a QDate or as text, so a QDate is turned into ISO
            // form and anything else is compared trimmed.
            EXPECT_EQ(v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString().trimmed(), expected[i]) << i;
        }
    });
}

TEST_F(Records, SuccessionListsChecksAndTextsAsTyped)
{
    run([&] {
        TErori::ScriptScope script;
        TErori& msg = TErori::Instance();
        auto* page = ev.Records13;
        auto* d = static_cast<TAddCap13*>(page->Dialog);
        // Two living members with the same name: the household has people, but nobody marked DA.
        members(a, {{"POP", "", "Ion", "NU"}, {"POP", "", "Ion", "NU"}});
        show(22);
        // No deceased member: the message, and no dialog (a shown one would block here).
        msg.Answer(TErori::mrOk);
        page->AddB->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(msg.Shown().back().text,
                  "Nu este nimeni decedat la aceasta gospodarie!\rMergeti la Cap.1 si marcati decedatul!");
        EXPECT_TRUE(page->ListedIds().empty());

        // One dead and one living member, so each of the two name lists must offer exactly one
        // person. The apostrophe in the name would break a statement put together from raw text.
        members(a, {{"POP", "", "Ion", "DA"}, {"O'NEIL", "M", "Ana", "NU"}});
        db.exec("INSERT INTO " + r.table("Cap13") + " (IDID, ID13, NUMED, NUMES, NRINREG, SPN) VALUES (?,?,?,?,?,?)",
                {b, 1, "X", "Y", "1", "NOTAR ALTUL"});
        // Fixes the id that the next record receives; the list is expected to hold 5 after the
        // save.
        r.host.SetId("ID13", 5);
        withDialog(page->AddB, d, [&] {
            ASSERT_EQ(d->NumeD->count(), 1);
            EXPECT_EQ(d->NumeD->itemText(0), "POP Ion");
            ASSERT_EQ(d->NumeS->count(), 1);
            EXPECT_EQ(d->NumeS->itemText(0), "O'NEIL M. Ana");
            // The notary comes from the record of household b, although the dialog is open for
            // household a.
            EXPECT_NE(d->SPN->findText("NOTAR ALTUL"), -1);
            // Yesterday is the proposed date, the latest one this test sees accepted: today is
            // refused a few lines below.
            EXPECT_EQ(d->DataD->date(), QDate::currentDate().addDays(-1));
            d->NumeS->setEditText("O'NEIL M. Ana");
            d->NrInreg->setText("12/3");
            d->SPN->setEditText("NOTAR D'ARC");
            d->DataD->setDate(QDate::currentDate());
            d->MemoBut->click();
            EXPECT_EQ(balloon(), "Asta inca n-a murit!");
            ui::Hint1()->hide();
            d->DataD->setDate(QDate::currentDate().addDays(-1));
            d->MemoBut->click();
        });
        // Only the new record is listed; the one inserted for household b must not appear here.
        EXPECT_EQ(page->ListedIds(), (std::vector<qint64>{5}));
        const QStringList row = page->ShownRows()[0];
        EXPECT_EQ(row[0], "POP Ion");
        EXPECT_EQ(row[2], "O'NEIL M. Ana");
        EXPECT_EQ(row[7], "NOTAR D'ARC");

        // Modify: the stored values come back as typed; a notary of this household is
        // offered to the other one.
        withDialog(page->EditB, d, [&] {
            EXPECT_EQ(d->NumeD->currentText(), "POP Ion");
            EXPECT_EQ(d->SPN->currentText(), "NOTAR D'ARC");
            d->LocS->setText("SAT'NOU");
            d->MemoBut->click();
        });
        EXPECT_EQ(page->ShownRows()[0][3], "SAT'NOU");
        // Household b needs a dead member of its own, or the Add button would show the message
        // instead of the dialog.
        members(b, {{"ION", "", "Vasile", "DA"}});
        ev.OxMoveTo(2);
        show(22);
        withDialog(page->AddB, d, [&] { EXPECT_NE(d->SPN->findText("NOTAR D'ARC"), -1); });
        // The dialog was closed without saving, so only the record inserted directly with id 1 is
        // listed.
        EXPECT_EQ(page->ListedIds(), (std::vector<qint64>{1}));
    });
}

TEST_F(Records, ReadOnlyWorkHidesTheCommandsAndKeepsTheList)
{
    // Set before run(), so that the window is already opened in this mode.
    r.host.ReadOnly = true;
    run([&] {
        // Written straight to the table, as the page offers no commands for adding it; only page 6
        // then has a row to list.
        db.exec("INSERT INTO " + r.table("Cap12") + " (IDID, ID12, AVIZNR) VALUES (?,?,?)", {a, 1, "A1"});
        const std::pair<int, TRecordsPage*> pages[] = {{6, ev.Records12}, {22, ev.Records13}, {26, ev.Records14}};
        for (const auto& [n, p] : pages) {
            show(n);
            EXPECT_TRUE(p->Grid->isVisible()) << n;
            EXPECT_FALSE(p->Panel->isVisible()) << n;
            EXPECT_EQ(p->ListedIds().size(), n == 6 ? 1u : 0u) << n;
        }
    });
}

TEST(RecordTexts, MemberNames)
{
    // An initial gets a full stop. Blanks around each part are dropped, and an initial made only
    // of a blank counts as none, so no stray stop or double space remains.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"POP", "", "Ion", "POP Ion"}, {"POP", "I", "Ion", "POP I. Ion"}, {" POP ", " ", "Ion ", "POP Ion"}};
    for (const auto& [n, i, p, expected] : cases) EXPECT_EQ(records::MemberName(n, i, p), expected);
}

} // namespace
