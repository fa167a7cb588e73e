// Chapter 1 in the household window on a generated register: the member list, the member
// dialog's checks and questions, and the add / modify / delete commands with their row
// numbering, head rules, identification copy, log lines and rollback.
#include "register/pages/pages_fixture.h"
#include "common/queued_input.h"
#include "platform/ui/windowsui.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "platform/ui/personalcodeedit.h"
#include "platform/ui/balloon.h"
#include "register/householdwindow.h"
#include "register/memberdialog.h"
#include "register/memberspage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace {

// The working year of the scenarios; kYear - 1 serves as the neighbour whose rows must stay
// untouched.
constexpr int kYear = pagesfix::kYear;

// A valid code for a first digit, date and county: the control digit is computed.
QString code(const QString& first12)
{
    // The "0" only fills the thirteenth place for the calculation; the computed digit then takes
    // that place.
    return first12 + QString::number(TCNPEdit::ControlDigit(first12 + "0"));
}

// The same code with a wrong control digit.
QString badCode(const QString& first12)
{
    // One more than the right digit, modulo 10: it differs from the right one in each case, and a
    // 9 turns into 0, so the code keeps its thirteen digits.
    return first12 + QString::number((TCNPEdit::ControlDigit(first12 + "0") + 1) % 10);
}

// One row of Cap1. rows() fills it by position, so the fields must stay in the order of the
// columns selected there.
struct Member {
    int rand;
    QString nume, prenume, cod, denum, decedat, cnp, codsex;
    // Kept as a QVariant so that a missing birth date can be told from a stored one.
    QVariant datan;
};

// Each test gets its own register and a household window on it. A test passes its steps to run(),
// which executes them while the window is open; inside, answer() prepares the member dialog before
// a button is clicked, and rows(), order() and lastLog() read the result from the database.
class Members : public ::testing::Test {
protected:
    // Declared before the window, which takes its host: members are built in this order and
    // destroyed in reverse, so the window goes first.
    pagesfix::Register r;
    TEvidente ev{r.host, r.host};
    qint64 idid = -1;
    // Null until run() takes them from the window; the helpers below must not be used before that.
    TMembersPage* page = nullptr;
    TOmAdd* dlg = nullptr;
    sql::Database& db = sql::Database::instance();

    // Runs body with the window shown on its first household and the chapter 1 page chosen.
    void run(const std::function<void()>& body)
    {
        // Set before Execute, so that the window opens on the year in which the helpers write.
        ev.YearSource = [] { return QString::number(kYear); };
        page = ev.Members;
        // The page keeps one dialog object for its openings, which is why a handler can be
        // attached to it before the button is clicked.
        dlg = page->OmAdd;
        // The checks live in a callback; without this flag a window that never appeared would let
        // the test pass with nothing checked.
        bool ran = false;
        // Prepared before Execute, which returns only when the window is closed.
        testsupport::whenShown(&ev, [&] {
            ran = true;
            // Closes the window however the callback ends, also when a failed ASSERT returns
            // early; otherwise Execute would go on waiting.
            struct Close {
                TEvidente& ev;
                ~Close() { if (ev.isVisible()) ev.reject(); }
            } close{ev};
            idid = ev.CurrentIdid();
            ASSERT_GE(idid, 0);
            ASSERT_TRUE(ev.But[3]->isEnabled());
            body();
        });
        ev.Execute();
        EXPECT_TRUE(ran);
    }
    void showPage()
    {
        ev.But[3]->click();
        ASSERT_EQ(ev.CurrentPage, 3);
    }

    std::vector<Member> rows(qint64 household, int year = kYear)
    {
        // Ordered by RAND, so an index in the result is the place in the list: index 0 is the
        // head's row in the lists made by members().
        std::vector<Member> out;
        for (const auto& x : db.select("SELECT RAND, NUME, PRENUME, COD, DENUM, DECEDAT, CNP, CODSEX, DATAN FROM "
                                           + r.table("Cap1") + " WHERE IDID=? AND ANUL=? ORDER BY RAND",
                                       {household, year}))
            out.push_back({int(x[0].toLongLong()), x[1].toString(), x[2].toString(), x[3].toString(), x[4].toString(),
                           x[5].toString(), x[6].toString(), x[7].toString(), x[8]});
        return out;
    }
    std::vector<QString> order(qint64 household)
    {
        // Given names alone are enough to follow a move, since members() gives each row a
        // different one. The numbers themselves are not compared here.
        std::vector<QString> names;
        for (const Member& m : rows(household)) names.push_back(m.prenume);
        return names;
    }
    // Rows 1..n of the household in the working year: P1 (head) .. Pn.
    void members(qint64 household, int n, const QStringList& deceased = {})
    {
        // Only the working year is replaced; the household's other years keep their rows.
        db.exec("DELETE FROM " + r.table("Cap1") + " WHERE IDID=? AND ANUL=?", {household, kYear});
        // With n = 3 and "Pers1" among the deceased, row 1 is a dead head and rows 2 and 3 are
        // living children. No spouse is ever made, so the first one added raises no question.
        for (int i = 1; i <= n; ++i)
            db.exec("INSERT INTO " + r.table("Cap1")
                        + " (IDID, ANUL, RAND, NUME, PRENUME, COD, DENUM, DECEDAT) VALUES (?,?,?,?,?,?,?,?)",
                    {household, kYear, i, "POPESCU", QString("Pers%1").arg(i), i == 1 ? "1" : "3",
                     i == 1 ? "cap de gospodarie" : "fiu/fiica",
                     deceased.contains(QString("Pers%1").arg(i)) ? "DA" : "NU"});
    }
    QString lastLog()
    {
        // The highest IDLOG is the latest entry.
        return db.scalar("SELECT ACTIUNE FROM " + r.table("LOG") + " ORDER BY IDLOG DESC LIMIT 1").toString();
    }
    qint64 logCount() { return db.scalar("SELECT COUNT(*) FROM " + r.table("LOG")).toLongLong(); }
    // An empty result means that no balloon is showing, which the tests use to tell a silent
    // refusal from an explained one.
    QString balloon() { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }

    // Answers the member dialog: fill, then Memoreaza; a dialog still open afterwards is
    // closed and its balloon returned.
    void answer(std::function<void(TOmAdd&)> fill, QString* refused = nullptr)
    {
        // Only prepares the next showing, so it must come before the click that opens the dialog.
        // fill is copied because this function returns first; what refused points to must still
        // exist when the dialog appears. After a successful save refused is left as it was, so a
        // caller can preset it with a value that means "saved".
        testsupport::whenShown(dlg, [this, fill, refused] {
            // The balloon is shared, so one left from an earlier step is put away before it could
            // be read as this save's answer.
            ui::Hint1()->hide();
            fill(*dlg);
            dlg->MemoBut->click();
            // A dialog still visible after the save was refused. It is closed here so that the
            // click that opened it can return.
            if (dlg->isVisible()) {
                if (refused) *refused = balloon();
                dlg->reject();
            }
        });
    }
    static void person(TOmAdd& d, const QString& nume, const QString& prenume, const QString& relation = "fiu/fiica")
    {
        d.Nume->setText(nume);
        d.Prenume->setText(prenume);
        d.Denum->setCurrentText(relation);
    }
};

TEST(MemberTexts, NamesLandAndKinship)
{
    EXPECT_EQ(members::FullName("POPESCU", "I", "Ion"), "POPESCU I. Ion");
    // A blank initial drops its dot as well.
    EXPECT_EQ(members::FullName("POPESCU", " ", "Ion"), "POPESCU Ion");
    std::array<double, 11> sup{};
    EXPECT_EQ(members::LandSummary(sup), "");
    sup[0] = 1.5;
    sup[5] = 12;
    sup[8] = 250;
    // Neither zero nor negative areas reach the summary: index 2 is set to -1 and does not appear
    // in the text below.
    sup[2] = -1;
    // The unit goes with the index: hectares with four decimals at 0, ari at 5 and square metres
    // at 8 with two.
    EXPECT_EQ(members::LandSummary(sup), "1.5000 ha arabil, 12.00 ari gradini, 250.00 mp constructii");
    // Several relations share a code, and a text outside the known ones, like the empty one, gives
    // 0.
    const std::pair<const char*, int> kin[] = {{"cap de gospodarie", 1}, {"sot/sotie", 2}, {"fiu/fiica", 3},
                                               {"var/vara", 4},           {"alte rude", 4}, {"concubin/concubina", 5},
                                               {"neinrudit", 5},          {"prieten", 0},   {"", 0}};
    for (const auto& [text, cod] : kin) EXPECT_EQ(TOmAdd::KinshipCode(text), cod) << text;
    EXPECT_EQ(TOmAdd::Relations().size(), 14);
}

// The row number has the focus first, yet a letter typed there is not lost: it moves the focus to
// the name and is entered there.
TEST_F(Members, ANameTypedInTheRowNumberGoesIntoNume)
{
    run([&] {
        members(idid, 3);
        showPage();
        bool ran = false;
        testsupport::whenShown(dlg, [&] {
            ran = true;
            EXPECT_TRUE(dlg->NrRand->hasFocus());   // a free row: the number comes first
            const QString row = dlg->NrRand->text();
            // With no target given, QTest sends each key to whatever has the focus at that moment,
            // so the letters after the first follow the focus into the name field.
            QTest::keyClicks(nullptr, "popescu");
            EXPECT_EQ(dlg->NrRand->text(), row);
            EXPECT_EQ(dlg->Nume->text(), "POPESCU");
            EXPECT_TRUE(dlg->Nume->hasFocus());
            dlg->reject();
        });
        page->AddOmB->click();
        EXPECT_TRUE(ran);
    });
}

// Members typed in one burst, the dialog opened and closed by its buttons' shortcuts, every
// key queued before any is handled: each member is stored whole from its own keys.
TEST_F(Members, MembersTypedInOneBurstThroughTheButtonsShortcuts)
{
    run([&] {
        members(idid, 2);
        showPage();
        // The queued shortcuts reach the page's button only if this window is the active one.
        ev.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ev));
        using testsupport::QueuedKey;
        // Alt+G opens the dialog from the page and Alt+M saves it; neither waits for the other to
        // take effect.
        const QueuedKey add{Qt::Key_G, QStringLiteral("g"), Qt::AltModifier};
        const QueuedKey save{Qt::Key_M, QStringLiteral("m"), Qt::AltModifier};
        const QueuedKey child{Qt::Key_Down, {}};   // "sot/sotie" to "fiu/fiica"
        std::vector<QueuedKey> keys;
        auto type = [&keys](const QString& text) {
            for (const QueuedKey& k : testsupport::keysOf(text)) keys.push_back(k);
        };
        keys.push_back(add);
        // Two tabs pass over the initial between name and given name. The relation is left as
        // offered, so this member becomes the spouse; the household has none yet, so no question
        // interrupts the keys.
        type("POPA\t\tion" + QString(15, '\t') + "fara mentiuni");   // to the mentions, past the land
        keys.push_back(save);
        keys.push_back(add);
        type("RUSU\t\tdan\t\t");
        keys.push_back(child);
        keys.push_back(save);
        keys.push_back(add);
        type("LUCA\t\tana\t\t");
        keys.push_back(child);
        keys.push_back(save);
        TErori::ScriptScope script;
        // A dialog left open by a refusal would hold the test in its loop.
        QString refused;
        // Reads the balloon before closing the dialog, so a refusal shows up as a text in the
        // check below and not just as a timeout.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (!dlg->isVisible()) return;
            refused = balloon();
            dlg->reject();
        });
        guard.start(20000);
        testsupport::queueKeys(keys);
        testsupport::runQueue();
        // All three are needed: the queue can be empty while the last dialog is still saving, and
        // the dialog is also closed between two members. Five rows are the two prepared and the
        // three typed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return testsupport::queueEmpty() && !dlg->isVisible() && rows(idid).size() == 5; },
                                    20000));
        EXPECT_EQ(refused, "");
        const auto m = rows(idid);
        ASSERT_EQ(m.size(), 5u);
        const QStringList want[] = {{"POPA", "Ion", "sot/sotie"}, {"RUSU", "Dan", "fiu/fiica"}, {"LUCA", "Ana", "fiu/fiica"}};
        for (int i = 0; i < 3; ++i) {
            // The new members follow the two prepared ones, so the first of them is at index 2.
            EXPECT_EQ(m[size_t(i + 2)].nume, want[i][0]) << i;
            EXPECT_EQ(m[size_t(i + 2)].prenume, want[i][1]) << i;
            EXPECT_EQ(m[size_t(i + 2)].denum, want[i][2]) << i;
        }
        EXPECT_EQ(db.scalar("SELECT MENTIUNI FROM " + r.table("Cap1") + " WHERE IDID=? AND ANUL=? AND RAND=3",
                            {idid, kYear}).toString(), "fara mentiuni");
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    });
}

TEST_F(Members, EmptyListTakesTheHeadInRowOneAndFillsTheIdentification)
{
    run([&] {
        // With no rows, the next member must be the head; with an empty name and code in the
        // identification, the copy made from the head can be seen.
        db.exec("DELETE FROM " + r.table("Cap1") + " WHERE IDID=? AND ANUL=?", {idid, kYear});
        db.exec("UPDATE " + r.table("Identificare") + " SET NUME1='', CNP1='' WHERE IDID=?", {idid});
        // The list is read again after the direct change, and the check makes sure the window
        // still stands on the household the test works with.
        ev.ReopenList();
        ASSERT_EQ(ev.CurrentIdid(), idid);
        showPage();
        TErori::ScriptScope script;
        QString refused;
        bool locked = true;
        answer([&](TOmAdd& d) {
            locked = !d.NrRand->isEnabled();
            EXPECT_EQ(d.NrRand->text(), "1");
            // The dialog offers the spouse even for an empty list; it is the save that insists on
            // a head.
            EXPECT_EQ(d.Denum->currentText(), "sot/sotie");
            EXPECT_TRUE(d.Nume->hasFocus());   // the row number is locked
            QTest::keyClicks(d.Nume, "popescu");
            QTest::keyClick(d.Nume, Qt::Key_Return);
            EXPECT_TRUE(d.Init->hasFocus());
            d.Prenume->setText("ion  maria");
        }, &refused);
        page->AddOmB->click();
        EXPECT_TRUE(locked);
        // The refused save has already corrected the relation, but the dialog was then closed by
        // answer(), so nothing is stored.
        EXPECT_EQ(refused, "Nu puteti lasa gospodaria fara cap!\rV-am corectat eu...");
        EXPECT_TRUE(rows(idid).empty());

        const QString cnp = code("180010112345");
        answer([&](TOmAdd& d) {
            person(d, "POPESCU", "ion maria", "sot/sotie");
            // This first save is the one that gets refused and corrected. The code is filled in
            // afterwards, and the click made by answer() stores the member as head.
            d.MemoButClick();   // corrected to the head, the second save goes through
            d.CNP->setText(cnp);
        });
        page->AddOmB->click();
        const auto m = rows(idid);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].rand, 1);
        EXPECT_EQ(m[0].cod, "1");
        EXPECT_EQ(m[0].denum, "cap de gospodarie");
        EXPECT_EQ(m[0].nume, "POPESCU");
        EXPECT_EQ(m[0].prenume, "Ion Maria");
        // The head's name goes into the identification because NUME1 was empty; a holder name
        // already there is kept, as the test with the deceased head shows.
        EXPECT_EQ(db.scalar("SELECT NUME1 FROM " + r.table("Identificare") + " WHERE IDID=?", {idid}).toString(),
                  "POPESCU Ion Maria");
        EXPECT_EQ(db.scalar("SELECT CNP1 FROM " + r.table("Identificare") + " WHERE IDID=?", {idid}).toString(), cnp);
        // The list shows the copied name, the header the new member.
        EXPECT_EQ(ev.DBText1->text(), "POPESCU Ion Maria");
        EXPECT_TRUE(ev.ListaMembriM->toPlainText().contains("POPESCU Ion Maria"));
        EXPECT_EQ(page->SMDBGrid1->model()->rowCount(), 1);
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    });
}

// Seven refusals, each with its own way in, and none of them may store a row; then one odd but
// accepted number.
TEST_F(Members, HeadRulesAndRowNumbersOfANewMember)
{
    run([&] {
        members(idid, 3);
        showPage();
        TErori::ScriptScope script;
        struct Case {
            QString row, relation, balloon;
        };
        // Row 1 belongs to the head, and an empty number is treated like 0. In the last case the
        // row is free and only the relation is refused, because Pers1 is head and alive.
        const Case cases[] = {
            {"1", "fiu/fiica", "Nu puteti inlocui linia 1!"},
            {"0", "fiu/fiica", "Numar rand incorect!"},
            {"", "fiu/fiica", "Numar rand incorect!"},
            {"4", "cap de gospodarie", "Exista deja un cap de gospodarie in viata!"},
        };
        for (const Case& c : cases) {
            QString refused;
            answer([&](TOmAdd& d) {
                // Three rows exist, so the dialog offers 4; it does so again after each refusal,
                // since nothing was stored.
                EXPECT_EQ(d.NrRand->text(), "4");
                EXPECT_TRUE(d.NrRand->isEnabled());
                person(d, "POPESCU", "Dan", c.relation);
                d.NrRand->setText(c.row);
            }, &refused);
            page->AddOmB->click();
            EXPECT_EQ(refused, c.balloon) << c.row.toStdString();
        }
        // Each case spoils one field. Two letters are refused both as name and as given name,
        // while the three of "Dan" pass.
        for (const auto& [nume, prenume, cnp, what] :
             {std::tuple<QString, QString, QString, QString>{"PO", "Dan", "", "Nume incorect!"},
              {"POPESCU", "Da", "", "Prenume incorect!"},
              {"POPESCU", "Dan", badCode("180010112345"), "CNP incorect!"}}) {
            QString refused;
            answer([&](TOmAdd& d) {
                person(d, nume, prenume);
                d.CNP->setText(cnp);
            }, &refused);
            page->AddOmB->click();
            EXPECT_EQ(refused, what);
        }
        EXPECT_EQ(rows(idid).size(), 3u);

        // A row beyond the end is kept as typed, nothing moves.
        answer([&](TOmAdd& d) {
            person(d, "POPESCU", "Dan");
            d.NrRand->setText("9");
        });
        page->AddOmB->click();
        EXPECT_EQ(order(idid), (std::vector<QString>{"Pers1", "Pers2", "Pers3", "Dan"}));
        // The stored numbers are now 1, 2, 3 and 9: the gap is not closed when a member is added.
        EXPECT_EQ(rows(idid).back().rand, 9);
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    });
}

TEST_F(Members, ANewHeadAfterADeceasedOneTakesItsChosenRow)
{
    run([&] {
        // The head is deceased, so the check for a living head no longer stands in the way of a
        // new one.
        members(idid, 3, {"Pers1"});
        showPage();
        TErori::ScriptScope script;
        answer([&](TOmAdd& d) {
            person(d, "POPESCU", "Nou", "cap de gospodarie");
            // Row 2 is taken by Pers2. The new head gets it, and Pers2 and Pers3 move to 3 and 4.
            d.NrRand->setText("2");
        });
        page->AddOmB->click();
        const auto m = rows(idid);
        ASSERT_EQ(m.size(), 4u);
        EXPECT_EQ(order(idid), (std::vector<QString>{"Pers1", "Nou", "Pers2", "Pers3"}));
        // The former head keeps row 1 but loses the code 1, so that the household is left with a
        // single head.
        EXPECT_EQ(m[0].cod, "5");
        EXPECT_EQ(m[0].denum, "neinrudit");
        EXPECT_EQ(m[1].cod, "1");
        EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const Member& x) { return x.cod == "1"; }), 1);
        // The household had a holder name: it stays.
        EXPECT_NE(db.scalar("SELECT NUME1 FROM " + r.table("Identificare") + " WHERE IDID=?", {idid}).toString(),
                  "POPESCU Nou");
        // The grid counts from 0: index 1 is row 2, the member just added.
        EXPECT_EQ(page->SMDBGrid1->currentIndex().row(), 1);
    });
}

TEST_F(Members, StoredValuesCodesAndTheLogLine)
{
    run([&] {
        members(idid, 2);
        showPage();
        TErori::ScriptScope script;
        const QString man7 = code("780010112345"), nothing;
        answer([&](TOmAdd& d) {
            // The double quote in the name is stored as an apostrophe, while the mentions further
            // down must come back exactly as typed, with quotes, semicolon and dashes.
            d.Nume->setText("POP\"ESCU");
            d.Init->setText("I");
            d.Prenume->setText("ion");
            d.Denum->setCurrentText("alte rude");
            d.CNP->setText(man7);
            d.SUP[0]->setText("1.5");
            d.SUP[5]->setText("12");
            d.Mentiuni->setPlainText("zis \"Nea' Ion\"; --");
        });
        page->AddOmB->click();
        auto m = rows(idid);
        ASSERT_EQ(m.size(), 3u);
        EXPECT_EQ(m[2].nume, "POP'ESCU");
        EXPECT_EQ(m[2].prenume, "Ion");
        EXPECT_EQ(m[2].cnp, man7);
        // The code begins with 7 and gives the sex code 1; the birth date is derived from the same
        // code.
        EXPECT_EQ(m[2].codsex, "1");
        EXPECT_EQ(m[2].datan.toDate(), TCNPEdit::BirthDateOf(man7));
        EXPECT_EQ(m[2].cod, "4");
        EXPECT_EQ(db.scalar("SELECT MENTIUNI FROM " + r.table("Cap1") + " WHERE IDID=? AND ANUL=? AND RAND=3",
                            {idid, kYear}).toString(),
                  "zis \"Nea' Ion\"; --");
        // The place in the log line is put together from the labels of the window's header, so it
        // must agree with the household shown.
        EXPECT_EQ(lastLog(), "Adaugare persoana POP'ESCU I. Ion, loc." + ev.DBText2->text() + " TIP "
                                 + ev.DBText3->text() + " vol." + ev.DBText4->text() + " poz." + ev.DBText5->text());
        EXPECT_EQ(page->SupsM->toPlainText(), "1.5000 ha arabil, 12.00 ari gradini");
        EXPECT_EQ(page->MentiuniM->toPlainText(), "zis \"Nea' Ion\"; --");
        EXPECT_EQ(page->SMDBGrid1->model()->index(2, 0).data().toString(), "POP'ESCU I. Ion");

        // Without a personal code there is nothing to derive the sex or the birth date from, and
        // both stay empty.
        answer([&](TOmAdd& d) { person(d, "POPESCU", "Fara Cod"); });
        page->AddOmB->click();
        m = rows(idid);
        ASSERT_EQ(m.size(), 4u);
        EXPECT_EQ(m[3].codsex, "");
        // A date that was not set may come back as null or as an empty text; both count as
        // missing.
        EXPECT_TRUE(m[3].datan.isNull() || m[3].datan.toString().isEmpty());
    });
}

TEST_F(Members, ModifyMovesThroughTheRowsAndDeleteRenumbers)
{
    run([&] {
        members(idid, 5);
        // Read before any change, and checked to be non-empty, so that the comparison at the end
        // has something to compare.
        const auto otherYear = rows(idid, kYear - 1);
        EXPECT_FALSE(otherYear.empty());
        showPage();
        TErori::ScriptScope script;
        // Index 1 is the row with number 2, as the dialog confirms.
        page->SMDBGrid1->selectRow(1);
        const qint64 logs = logCount();
        answer([&](TOmAdd& d) {
            EXPECT_EQ(d.Prenume->text(), "Pers2");
            EXPECT_EQ(d.NrRand->text(), "2");
            // Moving from 2 to 4 pulls Pers3 and Pers4 up by one, to 2 and 3; Pers5 is outside the
            // range and stays at 5.
            d.NrRand->setText("4");
        });
        page->ModiOmB->click();
        EXPECT_EQ(order(idid), (std::vector<QString>{"Pers1", "Pers3", "Pers4", "Pers2", "Pers5"}));
        // The move changes several rows but leaves a single log entry.
        EXPECT_EQ(logCount(), logs + 1);
        EXPECT_TRUE(lastLog().startsWith("Modifica persoana POPESCU Pers2, loc."));
        // The selection follows the member to its new place, row 4.
        EXPECT_EQ(page->SMDBGrid1->currentIndex().row(), 3);

        // The header's summary follows.
        EXPECT_TRUE(ev.ListaMembriM->toPlainText().contains("4. POPESCU Pers2"));

        // After the move the third row is Pers4. Deleting it brings Pers2 from 4 to 3 and Pers5
        // from 5 to 4.
        page->SMDBGrid1->selectRow(2);
        // The answer is queued before the click, because the question is asked and answered while
        // the click is still running.
        TErori::Instance().Answer(TErori::mrYes);
        page->DelOmB->click();
        EXPECT_EQ(order(idid), (std::vector<QString>{"Pers1", "Pers3", "Pers2", "Pers5"}));
        std::vector<int> numbers;
        for (const Member& m : rows(idid)) numbers.push_back(m.rand);
        EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
        // The selection goes to the row above the deleted one.
        EXPECT_EQ(page->SMDBGrid1->currentIndex().row(), 1);
        EXPECT_TRUE(lastLog().startsWith("Stergere persoana POPESCU Pers4, loc."));
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].text, "Doriti sa stergeti pe POPESCU Pers4?");

        // The head is not deleted; other years keep their rows.
        page->SMDBGrid1->selectRow(0);
        // The head is refused with a message to acknowledge, not with a question, and the row
        // count stays at four.
        TErori::Instance().Answer(TErori::mrOk);
        page->DelOmB->click();
        EXPECT_EQ(TErori::Instance().Shown().back().text, "Nu puteti sterge Capul de gospodarie!");
        EXPECT_EQ(rows(idid).size(), 4u);
        const auto after = rows(idid, kYear - 1);
        ASSERT_EQ(after.size(), otherYear.size());
        for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].prenume, otherYear[i].prenume);
    });
}

TEST_F(Members, AFailureBetweenTheMovesLeavesRowsAndLogAsBefore)
{
    run([&] {
        members(idid, 5);
        showPage();
        TErori::ScriptScope script;
        // Two failures follow, and each shows one message that needs an answer.
        TErori::Instance().Answer(TErori::mrOk);
        TErori::Instance().Answer(TErori::mrOk);
        page->SMDBGrid1->selectRow(1);
        const qint64 logs = logCount();
        int statements = 0;
        // Called by the page after a statement. Throwing at the second one stops the move when
        // part of it has already been carried out, so only a rollback can restore the order.
        page->AfterStatement = [&] {
            if (++statements == 2) throw std::runtime_error("disc plin");
        };
        answer([&](TOmAdd& d) { d.NrRand->setText("4"); });
        page->ModiOmB->click();
        // The function holds a reference to a local counter, and it must not disturb the steps
        // that follow.
        page->AfterStatement = nullptr;
        EXPECT_EQ(order(idid), (std::vector<QString>{"Pers1", "Pers2", "Pers3", "Pers4", "Pers5"}));
        // order() compares names only, so the numbers are looked at separately: none may be left
        // at 1000 or above.
        for (const Member& m : rows(idid)) EXPECT_LT(m.rand, 1000);
        EXPECT_EQ(logCount(), logs);
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].text, "disc plin");
        EXPECT_EQ(page->SMDBGrid1->model()->rowCount(), 5);
        // The window must be usable again after the failure, not left disabled by the command.
        EXPECT_TRUE(ev.isEnabled());

        // A new head whose row fails to go in: the demotion and the copied name go too.
        members(idid, 2, {"Pers1"});
        db.exec("UPDATE " + r.table("Identificare") + " SET NUME1='' WHERE IDID=?", {idid});
        ev.ReopenList();
        statements = 0;
        page->AfterStatement = [&] {
            if (++statements == 3) throw std::runtime_error("disc plin");
        };
        answer([&](TOmAdd& d) { person(d, "POPESCU", "Nou", "cap de gospodarie"); });
        page->AddOmB->click();
        page->AfterStatement = nullptr;
        // Shows that the failure came at the intended statement; with fewer statements the
        // function would not have thrown at all.
        EXPECT_EQ(statements, 3);
        const auto m = rows(idid);
        ASSERT_EQ(m.size(), 2u);
        // The old head has its code 1 back, so the demotion was undone together with the copied
        // name below.
        EXPECT_EQ(m[0].cod, "1");
        EXPECT_EQ(db.scalar("SELECT NUME1 FROM " + r.table("Identificare") + " WHERE IDID=?", {idid}).toString(), "");
        // Compared with the count taken before the first failure: neither attempt left a log
        // entry.
        EXPECT_EQ(logCount(), logs);
        EXPECT_EQ(TErori::Instance().Shown().size(), 2);
    });
}

// Both questions are warnings that can be overruled. Answers are queued only where a question is
// expected, and the number of messages shown proves that the other cases ask nothing.
TEST_F(Members, DuplicateCodeAndSecondSpouseQuestions)
{
    run([&] {
        members(idid, 2);
        // Another household of the year, listed with the code in row 2 and in row 1.
        const qint64 other = db.scalar("SELECT MIN(IDID) FROM " + r.table("Identificare") + " WHERE IDID>?", {idid})
                                 .toLongLong();
        members(other, 2);
        // The first code goes to an ordinary member of the other household, the second to its
        // head, to show that only the former raises the question.
        const QString shared = code("290010112345"), headCode = code("190010112345");
        db.exec("UPDATE " + r.table("Cap1") + " SET CNP=? WHERE IDID=? AND ANUL=? AND RAND=2", {shared, other, kYear});
        db.exec("UPDATE " + r.table("Cap1") + " SET CNP=? WHERE IDID=? AND ANUL=? AND RAND=1", {headCode, other, kYear});
        db.exec("UPDATE " + r.table("Identificare") + " SET ANULAT='NU' WHERE IDID=?", {other});
        showPage();
        TErori::ScriptScope script;

        // Gives "saved" when the dialog closed by itself, an empty text when it stayed open
        // without a balloon, and otherwise the balloon's text.
        auto tryCode = [&](const QString& cnp) {
            QString refused = "saved";
            answer([&](TOmAdd& d) {
                person(d, "POPESCU", "Nou");
                d.CNP->setText(cnp);
            }, &refused);
            page->AddOmB->click();
            return refused;
        };
        TErori::Instance().Answer(TErori::mrNo);
        EXPECT_EQ(tryCode(shared), "");   // left open without a balloon
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].title, "Adaugare membru");
        EXPECT_TRUE(TErori::Instance().Shown()[0].text.startsWith("CNP-ul deja exista loc."));
        // members() stores no initial, hence the lone dot in the name.
        EXPECT_TRUE(TErori::Instance().Shown()[0].text.endsWith(", POPESCU . Pers2\rContinuam asa ?"));
        EXPECT_EQ(tryCode(headCode), "saved");
        // Once the other household is annulled, the code that raised the question a moment ago is
        // accepted without one.
        db.exec("UPDATE " + r.table("Identificare") + " SET ANULAT='DA' WHERE IDID=?", {other});
        EXPECT_EQ(tryCode(shared), "saved");
        EXPECT_EQ(TErori::Instance().Shown().size(), 1);

        // A second living spouse asks; a deceased one does not.
        auto trySpouse = [&](const QString& deceased) {
            QString refused = "saved";
            answer([&](TOmAdd& d) {
                person(d, "POPESCU", "Sotie", "sot/sotie");
                d.Decedat->setCurrentText(deceased);
            }, &refused);
            page->AddOmB->click();
            return refused;
        };
        // The prepared members are a head and a child, so this spouse is the first and is stored
        // without a question.
        EXPECT_EQ(trySpouse("NU"), "saved");   // the first spouse
        EXPECT_EQ(TErori::Instance().Shown().size(), 1);
        TErori::Instance().Answer(TErori::mrNo);
        EXPECT_EQ(trySpouse("NU"), "");
        ASSERT_EQ(TErori::Instance().Shown().size(), 2);
        EXPECT_EQ(TErori::Instance().Shown()[1].text,
                  "Legile Romaniei nu permit mai multe sotii vii!!\rSunteti sigur ca e bine asa?");
        // Deceased spouses do not count against the limit, so the message count stays at two.
        EXPECT_EQ(trySpouse("DA"), "saved");
        EXPECT_EQ(TErori::Instance().Shown().size(), 2);
    });
}

TEST_F(Members, EmptyListRefusesModifyAndDeleteAndReadOnlyHidesTheButtons)
{
    run([&] {
        db.exec("DELETE FROM " + r.table("Cap1") + " WHERE IDID=? AND ANUL=?", {idid, kYear});
        showPage();
        // With nothing selected, both commands answer with a balloon and open neither the dialog
        // nor a question.
        page->ModiOmB->click();
        EXPECT_EQ(balloon(), "Nu aveti ce modifica!");
        page->DelOmB->click();
        EXPECT_EQ(balloon(), "Nu aveti ce sterge!");
        EXPECT_TRUE(page->Panel6->isVisible());
    });
    // The same window is opened a second time with only this flag changed, so the difference in
    // what is visible comes from read-only work.
    r.host.ReadOnly = true;
    run([&] {
        showPage();
        EXPECT_FALSE(page->Panel6->isVisible());
        // Reading stays possible: the grid is shown although the commands are gone.
        EXPECT_TRUE(page->SMDBGrid1->isVisible());
        EXPECT_FALSE(page->Button1->isVisible());
    });
}

TEST_F(Members, Screenshots)
{
    run([&] {
        members(idid, 4);
        // Areas and a mention on the head's row give the summary and mentions boxes something to
        // show in the picture.
        db.exec("UPDATE " + r.table("Cap1") + " SET SUP1=1.5, SUP6=12, MENTIUNI='mentiune' WHERE IDID=? AND ANUL=? AND RAND=1",
                {idid, kYear});
        showPage();
        testsupport::checkShot(&ev, "chapter1.png");
        // The four members are in the grid's view, the mention with its member.
        const QAbstractItemModel* m = page->SMDBGrid1->model();
        EXPECT_EQ(m->rowCount(), 4);
        // The last of the four rows must lie wholly inside the visible area, so no scrolling is
        // needed to see it.
        EXPECT_TRUE(page->SMDBGrid1->viewport()->rect().contains(page->SMDBGrid1->visualRect(m->index(3, 0))));
        bool shown = false;
        // The dialog's picture can only be taken while it is open, from inside the click below;
        // the flag proves that this happened.
        testsupport::whenShown(dlg, [&] {
            shown = true;
            testsupport::checkShot(dlg, "member-dialog.png");
            dlg->reject();
        });
        page->ModiOmB->click();
        EXPECT_TRUE(shown);
    });
}

} // namespace
