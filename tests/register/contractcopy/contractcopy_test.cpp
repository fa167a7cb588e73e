// The copy of a lease contract to a new lessee, from page 24 of the household window on a
// generated register: what is written, the dropped parcels, the checks, the refused lessees,
// an unrelated contract under the same number and a failure before the insert.
#include "register/pages/household_run.h"
#include "platform/ui/windowsui.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/balloon.h"
#include "register/contractcopy.h"
#include "register/contractspage.h"
#include "register/householdwindow.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs each copy inside the open household window. The run method seeds the old contracts and
// opens page 24, copy clicks the button and steers the dialog while it is shown, and rows and
// endOf read the table afterwards. A contract parcel is two rows under one ID15A: the lessor's row
// holds the area in SUPDATA, the lessee's row holds it in SUPPRIM.
class ContractCopy : public ::testing::Test {
protected:
    pagesfix::Register r;
    // Built from r.host, so r has to stay declared before it.
    TEvidente ev{r.host, r.host};
    qint64 a = -1, b = -1, c = -1, d = -1;   // the first four listed households
    // Set by run just before the body, like dlg and the four household ids; null until then.
    TContractsPage* page = nullptr;
    TCopy15A* dlg = nullptr;
    sql::Database& db = sql::Database::instance();
    // Serves as the contract date and as the first day of the seeded contracts.
    const QDate signed_{2014, 10, 1};

    void SetUp() override
    {
        pagesfix::InOneVolume(r);
        // The table starts empty, so the tests can compare whole lists of ids and exact row
        // counts.
        db.exec("DELETE FROM " + r.table("Cap15A"));
    }

    // One pair: lessor Lessor gives Area ha to lessee Lessee under contract Nr of 01.10.2014.
    void pair(qint64 id, qint64 lessor, qint64 lessee, const QString& parcel, const QString& nr = "12")
    {
        // Side 0 is the lessor's row and side 1 the lessee's, with the two household ids swapped.
        // NUME holds the name of the other party, which is why the lessor's row says ARENDAS.
        for (int side = 0; side < 2; ++side)
            db.exec("INSERT INTO " + r.table("Cap15A")
                        + " (IDID, IDID2, ID15A, NUME, NRCON, DATACON, PER0, PER1, SUPDATA, SUPPRIM, CATEG, BLOCF, "
                          "TARLA, NRTARLA, NRPARC, REDEVENTA, MENTIUNI) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                    {side ? lessee : lessor, side ? lessor : lessee, id, side ? "ARENDATOR" : "ARENDAS", nr, signed_,
                     signed_, QDate(2019, 9, 30), side ? 0.0 : 1.5, side ? 1.5 : 0.0, 1, "B1", "T1", "7", parcel,
                     250.0, "OBS " + parcel});
    }

    // Runs body with the window on household a's page 24, the old contract's pairs 100 and 101
    // (b gives a two parcels) and an unrelated contract 102 of c to d with the same number.
    void run(const std::function<void()>& body)
    {
        pagesfix::RunWindow(ev, r, 2019, [&] {
            ASSERT_GE(ev.Ox.RecordCount(), 4);
            qint64* ids[] = {&a, &b, &c, &d};
            // Walks from the fourth household back to the first, so the window is left standing on
            // a, the lessee of pairs 100 and 101.
            for (int i = 4; i >= 1; --i) {
                ev.OxMoveTo(i);
                *ids[i - 1] = ev.CurrentIdid();
            }
            pair(100, b, a, "P1");
            pair(101, b, a, "P2");
            pair(102, c, d, "P9");
            // New contracts take their ids from 200 on, clear of the seeded 100 to 102; the copy
            // test expects exactly 200 and 201.
            r.host.SetId("ID15A", 200);
            page = ev.Contracts15A;
            dlg = ev.Copy15A;
            // The click comes after the inserts, because the page has to list the pairs as soon as
            // it opens, without another load.
            ev.But[24]->click();
            // A failed ASSERT leaves this lambda, so body does not run on a wrongly prepared page.
            ASSERT_EQ(ev.CurrentPage, 24);
            ASSERT_EQ(page->ListedIds(), (std::vector<qint64>{100, 101}));
            ASSERT_TRUE(page->CopyB->isEnabled());
            ASSERT_TRUE(page->CopyB->toolTip().isEmpty());
            body();
        });
    }

    // Clicks "Copie Contract" and runs action on the dialog; the answer of the person search
    // is Chosen under the household name "NOUL ARENDAS".
    void copy(qint64& chosen, const std::function<void()>& action)
    {
        // The answer is captured by reference, so an action can change it between two clicks on
        // the lessee button.
        dlg->ChooseLessee = [&chosen](qint64& id, QString& name) {
            id = chosen;
            name = "NOUL ARENDAS";
            return true;
        };
        // Registered before the click below, since the click does not come back until the dialog
        // has closed.
        testsupport::whenShown(dlg, [&] {
            // Closes the dialog when the action ends, even if an ASSERT cut it short; otherwise
            // the dialog's loop would keep waiting. A dialog already accepted is left alone.
            struct Close {
                TCopy15A* d;
                ~Close() { if (d->isVisible()) d->reject(); }
            } close{dlg};
            action();
        });
        page->CopyB->click();
    }
    // The usual filling: new lessee, old end 30.09.2016, contract 30 of 01.10.2016.
    void fill(const QDate& date = {2016, 10, 1})
    {
        dlg->SelArendasB->click();
        // The old contract ends the day before the usual new contract date, the closest pair of
        // dates the dialog accepts.
        dlg->Per1Old->setDate({2016, 9, 30});
        // Changing the contract date also moves the new period: 01.10.2016 gives a start of
        // 01.10.2016 and an end of 01.10.2021, so fill sets neither.
        dlg->DataCon->setDate(date);
        // The spaces are deliberate: the stored number is later looked up as exactly '30', so it
        // has to be trimmed on the way.
        dlg->NrCon->setText(" 30 ");
    }
    QString balloon() { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }

    // One table row: idid is the household the row belongs to, idid2 the other party, supdata the
    // area given and supprim the area received.
    struct Row {
        qint64 idid, idid2, id;
        QString nume, nrcon, parcel;
        QDate datacon, per0, per1;
        double supdata, supprim;
    };
    std::vector<Row> rows(const QString& where)
    {
        std::vector<Row> out;
        // Sorting by SUPPRIM within a contract puts the lessor's row, with 0 there, before the
        // lessee's. Rows 0 and 1 are therefore the first contract, rows 2 and 3 the second.
        for (const auto& x : db.select("SELECT IDID, IDID2, ID15A, NUME, NRCON, NRPARC, DATACON, PER0, PER1, SUPDATA, "
                                       "SUPPRIM FROM " + r.table("Cap15A") + " WHERE " + where + " ORDER BY ID15A, SUPPRIM"))
            out.push_back({x[0].toLongLong(), x[1].toLongLong(), x[2].toLongLong(), x[3].toString().trimmed(),
                           x[4].toString().trimmed(), x[5].toString().trimmed(),
                           QDate::fromString(x[6].toString().left(10), Qt::ISODate),
                           QDate::fromString(x[7].toString().left(10), Qt::ISODate),
                           QDate::fromString(x[8].toString().left(10), Qt::ISODate), x[9].toDouble(), x[10].toDouble()});
        return out;
    }
    QDate endOf(qint64 id)
    {
        // Takes the later end of the two rows. If just one of them had been shortened from 2019 to
        // 2016, the 2019 date would still come out and fail the test.
        return QDate::fromString(
            db.scalar("SELECT MAX(PER1) FROM " + r.table("Cap15A") + " WHERE ID15A=?", {id}).toString().left(10),
            Qt::ISODate);
    }
};

TEST_F(ContractCopy, CopiesBothPairsToTheNewLessee)
{
    run([&] {
        // Shows that the action really ran; without it, a dialog that never opened would skip the
        // checks inside unnoticed.
        bool listed = false;
        copy(c, [&] {
            EXPECT_EQ(dlg->ListedIds(), (std::vector<qint64>{100, 101}));
            EXPECT_EQ(dlg->NrOld->text(), "12");
            EXPECT_EQ(dlg->DataOld->text(), "01.10.2014");
            EXPECT_EQ(dlg->Per1Old->date(), QDate(2019, 9, 30));
            // The offered end is the same day 60 months later, not the day before it, hence
            // 01.10.2021 further down.
            EXPECT_EQ(dlg->Per1->date(), dlg->Per0->date().addMonths(60));
            listed = true;
            fill();
            EXPECT_EQ(dlg->Per0->date(), QDate(2016, 10, 1));
            EXPECT_EQ(dlg->Per1->date(), QDate(2021, 10, 1));
            dlg->CopieBut->click();
        });
        EXPECT_TRUE(listed);
        EXPECT_EQ(endOf(100), QDate(2016, 9, 30));
        EXPECT_EQ(endOf(101), QDate(2016, 9, 30));
        EXPECT_EQ(endOf(102), QDate(2019, 9, 30));
        const auto copied = rows("NRCON='30'");
        ASSERT_EQ(copied.size(), 4u);
        // Each copied parcel gets an id of its own, shared by its two rows: 200 for P1 and 201 for
        // P2.
        EXPECT_EQ(copied[0].id, 200);
        EXPECT_EQ(copied[2].id, 201);
        for (size_t i = 0; i < 4; ++i) {
            const Row& x = copied[i];
            // The received area tells whose row this is. The lessee's row goes to c and still
            // names the lessor, while the lessor's row stays with b and names the new lessee.
            const bool lessee = x.supprim > 0;
            EXPECT_EQ(x.idid, lessee ? c : b);
            EXPECT_EQ(x.idid2, lessee ? b : c);
            EXPECT_EQ(x.nume, lessee ? "ARENDATOR" : "NOUL ARENDAS");
            EXPECT_EQ(x.datacon, QDate(2016, 10, 1));
            EXPECT_EQ(x.per1, QDate(2021, 10, 1));
            EXPECT_EQ(x.parcel, i < 2 ? "P1" : "P2");
        }
        // The unrelated contract under the same number and date is neither ended nor copied.
        EXPECT_EQ(rows("ID15A=102").size(), 2u);
        // The list is open again, on the same two old pairs with their new end.
        EXPECT_EQ(page->ListedIds(), (std::vector<qint64>{100, 101}));
    });
}

TEST_F(ContractCopy, DroppedParcelStaysAndTheLastCannotBeDropped)
{
    run([&] {
        TErori::ScriptScope script;
        TErori& msg = TErori::Instance();
        copy(c, [&] {
            dlg->Grid->selectRow(0);
            // The first removal asks for confirmation; the second, on the last parcel, shows just
            // a refusal to acknowledge. That makes two messages in all. Each answer is queued
            // before the click that needs it.
            msg.Answer(TErori::mrYes);
            dlg->StergeBut->click();
            EXPECT_EQ(dlg->ListedIds(), (std::vector<qint64>{101}));
            msg.Answer(TErori::mrOk);
            dlg->StergeBut->click();
            ASSERT_EQ(msg.Shown().size(), 2);
            EXPECT_EQ(msg.Shown()[1].text, "\rNu puteti stergeti toate parcelele!");
            EXPECT_EQ(dlg->ListedIds(), (std::vector<qint64>{101}));
            fill();
            dlg->CopieBut->click();
        });
        // Dropping a parcel takes it out of the copy alone: contract 100 keeps its 2019 end and
        // gets no successor, while 101 is ended and copied.
        EXPECT_EQ(endOf(100), QDate(2019, 9, 30));
        EXPECT_EQ(endOf(101), QDate(2016, 9, 30));
        const auto copied = rows("NRCON='30'");
        ASSERT_EQ(copied.size(), 2u);
        EXPECT_EQ(copied[0].parcel, "P2");
    });
}

TEST_F(ContractCopy, ChecksAndRefusedLessees)
{
    run([&] {
        TErori::ScriptScope script;
        TErori& msg = TErori::Instance();
        qint64 chosen = a;
        copy(chosen, [&] {
            // No lessee has been chosen yet, and this is the complaint expected although the
            // number and dates have not been filled in either.
            dlg->CopieBut->click();
            EXPECT_EQ(balloon(), "Alegeti noul Arendas!");
            // The old lessee and the lessor are refused; the label stays empty.
            const std::pair<qint64, const char*> refused[] = {{a, "\rAti ales tot Arendasul vechi!"},
                                                              {b, "\rAti ales din greseala Arendatorul!"}};
            for (const auto& [who, text] : refused) {
                chosen = who;
                msg.Answer(TErori::mrOk);
                dlg->SelArendasB->click();
                EXPECT_EQ(msg.Shown().back().text, text);
                EXPECT_EQ(msg.Shown().back().title, "Alegere Arendas");
                EXPECT_TRUE(dlg->NumeNew->text().isEmpty());
            }
            chosen = d;
            fill({2016, 9, 30});
            struct Case {
                QDate date, per0, per1;
                QString nr, balloon;
            };
            // Each case breaks one rule: the contract date equals the old end, the number is
            // blank, the period starts a day before the contract date, or it ends on the day it
            // starts.
            const Case cases[] = {
                {{2016, 9, 30}, {2016, 9, 30}, {2021, 9, 30}, "30", "Trebuie oprit vechiul contract inainte de a incepe altul nou!"},
                {{2016, 10, 1}, {2016, 10, 1}, {2021, 10, 1}, "  ", "Lipseste Numarul contractului!"},
                {{2016, 10, 1}, {2016, 9, 30}, {2021, 10, 1}, "30", "Valabilitatea nu poate incepe inaintea datei contractului!"},
                {{2016, 10, 1}, {2016, 10, 1}, {2016, 10, 1}, "30", "Perioada incorecta!"},
            };
            for (const Case& k : cases) {
                ui::Hint1()->hide();
                // The contract date has to be set first, because it moves both ends of the period
                // and would overwrite the case's own values.
                dlg->DataCon->setDate(k.date);
                dlg->Per0->setDate(k.per0);
                dlg->Per1->setDate(k.per1);
                dlg->NrCon->setText(k.nr);
                dlg->CopieBut->click();
                EXPECT_EQ(balloon(), k.balloon);
                EXPECT_TRUE(dlg->isVisible());
            }
            // One day after the old end, a start equal to the contract date: accepted.
            ui::Hint1()->hide();
            dlg->DataCon->setDate({2016, 10, 1});
            dlg->Per0->setDate({2016, 10, 1});
            dlg->Per1->setDate({2021, 10, 1});
            dlg->NrCon->setText("30");
            dlg->CopieBut->click();
            EXPECT_FALSE(dlg->isVisible());
        });
        EXPECT_EQ(dlg->NumeNew->text(), "NOUL ARENDAS");
        // Two lessee rows for d, one for each copied parcel.
        EXPECT_EQ(rows("NRCON='30' AND SUPPRIM>0 AND IDID=" + QString::number(d)).size(), 2u);
    });
}

TEST_F(ContractCopy, FailureBeforeTheInsertChangesNothing)
{
    run([&] {
        TErori::ScriptScope script;
        // The whole table is kept, all columns included, so an old contract already ended before
        // the failure would show up in the comparison.
        const auto before = db.select("SELECT * FROM " + r.table("Cap15A") + " ORDER BY ID15A, SUPPRIM");
        // Thrown from inside the dialog's own save, so the error has to be caught there, the
        // changes undone and the text shown in a message.
        dlg->BeforeInsert = [] { throw std::runtime_error("disc plin"); };
        TErori::Instance().Answer(TErori::mrOk);
        copy(c, [&] {
            fill();
            dlg->CopieBut->click();
        });
        dlg->BeforeInsert = nullptr;
        EXPECT_EQ(db.select("SELECT * FROM " + r.table("Cap15A") + " ORDER BY ID15A, SUPPRIM"), before);
        ASSERT_FALSE(TErori::Instance().Shown().isEmpty());
        EXPECT_TRUE(TErori::Instance().Shown().back().text.contains("disc plin"));
        EXPECT_EQ(page->ListedIds(), (std::vector<qint64>{100, 101}));
        // The work table is gone: a second copy starts afresh.
        EXPECT_TRUE(db.select("SELECT name FROM sqlite_temp_master WHERE name='CopyTmp'").empty());
    });
}

} // namespace
