// Identification data on a generated register: the page, both dialogs, their checks and the
// one UPDATE of a save, driven through the household window by control names.
#include "register/identificationpage.h"
#include "platform/ui/windowsui.h"
#include "platform/ui/distinctlists.h"

#include "bench/gen/generator.h"
#include "core/actionlog.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/personalcodeedit.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/sql/sql.h"
#include "platform/ui/balloon.h"
#include "register/householdwindow.h"
#include "register/identification.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Host = testsupport::StartupRoles;

// Same year in two forms: the number is bound to ANUL and ANULIN in queries, the text is what
// YearSource gives the window. Change both together.
constexpr int kYear = 2019;
const QString kYearText = QStringLiteral("2019");

// Builds a small generated register in a temporary folder for each test and puts a household
// window on it. Tests add or alter records by SQL, call open() to bring the window to a household,
// drive a dialog with edit(), then read the stored columns back with field(). The fill tests go
// round edit(): showFilling() shows the dialog and untilFilled() turns the event loop. The
// database is one shared instance, so it is reset both before the register is generated and after
// the window is gone.
class Identification : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.ProgDir = dir.path();
        host.DataDir = dir.path() + "/Data";
        host.TempDir = dir.path() + "/Temp/TmpRA";
        host.WinDir = dir.path();
        QDir().mkpath(host.TempDir);
        sql::Database::instance().reset();
        reggen::Options options;
        options.households = 12;
        options.seed = 11;
        options.folder = host.DataDir;
        reggen::generateRegister(options);

        ev = std::make_unique<TEvidente>(host, host);
        ev->YearSource = [] { return kYearText; };
        // Tests rely on PRAHOVA: it is the county expected in Jud3 when an entity has none stored.
        ev->TownCounty = [] { return QStringLiteral("PRAHOVA"); };
        ev->Siruta.Counties = [] { return QStringList{"ALBA", "ARAD", "PRAHOVA", "VRANCEA"}; };
        // Looks the code up in the generated Siruta table, so a code counts as existing when some
        // SLOC equals it. Tests that must pass the check take their code from the register itself.
        ev->Siruta.Exists = [this](const QString& code) {
            return db().scalar("SELECT COUNT(*) FROM " + table("Siruta") + " WHERE SLOC=?", {code}).toLongLong() > 0;
        };
        // Stands in for the locality picker. It notes the code it was called with and writes a
        // county and locality even when pickAnswer is empty, so a test with an empty answer also
        // shows that the dialog leaves its fields alone when nothing is chosen.
        ev->Siruta.Pick = [this](const QString& code, QString& judet, QString& loc) {
            pickedWith = code;
            judet = "ALBA";
            loc = "SAT ALES";
            return pickAnswer;
        };
        // A fatal failure here makes GoogleTest skip the test body, which would otherwise use
        // page, d1 and d2 while they are still null.
        ASSERT_TRUE(ev->Prepare());
        page = ev->IdentificationPage;
        d1 = page->ModiIdentif;
        d2 = page->ModiIdentif2;
    }
    void TearDown() override
    {
        // The window goes before the database it reads from is reset. page, d1 and d2 are plain
        // pointers reached through ev, so nothing may use them after this.
        ev.reset();
        sql::Database::instance().reset();
    }

    static sql::Database& db() { return sql::Database::instance(); }
    // The quoted path is the table's name in the SQL text. It is joined in, not bound, so callers
    // pass plain names written in the code.
    QString table(const char* name) const { return '"' + host.DataDir + '/' + name + ".dbf\""; }
    QString field(qint64 idid, const char* column)
    {
        return db().scalar(QString("SELECT %1 FROM %2 WHERE IDID=?").arg(column, table("Identificare")), {idid}).toString();
    }
    // Writes straight to the table, past the window. Call it before open(), so that the window
    // reads the changed value.
    void set(qint64 idid, const char* column, const QVariant& value)
    {
        db().exec(QString("UPDATE %1 SET %2=? WHERE IDID=?").arg(table("Identificare"), column), {value, idid});
    }
    // A household of register type 1 listed in the working year, with its head in row 1.
    qint64 typeOne()
    {
        // ORDER BY with LIMIT 1 takes the lowest matching IDID, so repeated calls in a test give
        // the same household. The first bound year belongs to the head's row in Cap1, the second
        // to ANULIN, where NULL also counts as listed.
        return db().scalar("SELECT I.IDID FROM " + table("Identificare") + " I, " + table("Volume") + " V, " + table("Cap1")
                               + " C WHERE V.IDVOL=I.IDVOL AND V.TIPRA=1 AND C.IDID=I.IDID AND C.RAND=1 AND C.ANUL=? "
                                 "AND (I.ANULIN<=? OR I.ANULIN IS NULL) ORDER BY I.IDID LIMIT 1",
                           {kYear, kYear})
            .toLongLong();
    }
    // A household of its own volume of type Tip in the first generated locality.
    qint64 addHousehold(int tip, const QVariantMap& extra = {})
    {
        // Borrowing LOCALIT and SIRUTA from the first volume gives the new one a locality of the
        // register. Tests that expect the volume's seat read the same row, with the same ORDER BY.
        const auto vol = db().select("SELECT LOCALIT, SIRUTA FROM " + table("Volume") + " ORDER BY IDVOL LIMIT 1");
        // One above the highest key in each table, so neither id collides with a generated record
        // or with one added earlier in the test.
        const qint64 idvol = db().scalar("SELECT MAX(IDVOL) FROM " + table("Volume")).toLongLong() + 1;
        const qint64 idid = db().scalar("SELECT MAX(IDID) FROM " + table("Identificare")).toLongLong() + 1;
        // The volume number follows the new key, so volumes added in one test differ: IDVOL 5
        // gives 905 and IDVOL 6 gives 906. open() filters by locality, type and volume number and
        // needs that difference.
        db().exec("INSERT INTO " + table("Volume") + " (IDVOL, LOCALIT, TIPRA, VOLUM, NRFILE, SIRUTA) VALUES (?,?,?,?,?,?)",
                  {idvol, vol[0][0], tip, 900 + idvol, 50, vol[0][1]});
        // Names and values grow side by side, so the placeholders match by position: two extra
        // columns make seven names, seven question marks and seven values. A key in extra must not
        // repeat one of these five, or the column would be listed twice.
        QStringList cols{"IDID", "IDVOL", "POZ", "PAG", "ROL"};
        QVariantList values{idid, idvol, 1, 1, QString::number(idid)};
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            cols << it.key();
            values << it.value();
        }
        db().exec("INSERT INTO " + table("Identificare") + " (" + cols.join(',') + ") VALUES ("
                      + QStringList(cols.size(), "?").join(',') + ")",
                  values);
        return idid;
    }
    // Puts the household window on household Idid with page 2 shown.
    void open(qint64 idid)
    {
        const auto r = db().select("SELECT V.LOCALIT, V.TIPRA, V.VOLUM FROM " + table("Identificare") + " I, "
                                       + table("Volume") + " V WHERE V.IDVOL=I.IDVOL AND I.IDID=?",
                                   {idid});
        // A failed ASSERT leaves open() but not the test that called it, so later failures in the
        // same test may only be the result of this one.
        ASSERT_EQ(r.size(), 1u);
        ev->SelectListFilter(r[0][0].toString(), r[0][1].toString(), r[0][2].toString());
        ASSERT_TRUE(ev->Ox.Locate("IDID", idid));
        ev->OxMoveTo(ev->Ox.RecNo());
        // setChecked() does not emit clicked(), so the handler that changes the page is called by
        // hand on the next line.
        ev->But[2]->setChecked(true);
        ev->But1Click();
        ASSERT_EQ(ev->CurrentPage, 2);
    }
    // What edit() saw before it dismissed the dialog. balloonAt is the object name of the control
    // the balloon points to; both strings stay empty when no balloon is visible.
    struct Outcome {
        bool closed = false;      // MemoBut validated and closed the dialog
        QString balloon, balloonAt;
    };
    // "M&odifica Datele" with fill run in the shown dialog, then MemoBut pressed Presses times.
    Outcome edit(TIdentifDialogBase* dlg, const std::function<void()>& fill, int presses = 1)
    {
        Outcome o;
        // The balloon is shared by all calls, so one left from an earlier edit would be read below
        // as the answer to this one.
        ui::Hint1()->hide();
        // Set up before the click further down, because o is returned straight after that click.
        // Everything a test wants to see in the open dialog has to be read in here, through fill.
        testsupport::whenShown(dlg, [&] {
            if (fill) fill();
            // Stops as soon as the dialog is gone, so a second press is not sent to a closed one.
            // With presses 0 the button is left alone, and a close can then come only from fill.
            for (int i = 0; i < presses && dlg->isVisible(); ++i) QTest::mouseClick(dlg->MemoBut, Qt::LeftButton);
            o.closed = !dlg->isVisible();
            if (ui::Hint1()->isVisible()) {
                o.balloon = ui::Hint1()->text();
                o.balloonAt = ui::Hint1()->control() ? ui::Hint1()->control()->objectName() : QString();
            }
            // Comes after closed is recorded, so dismissing a refused dialog does not count as a
            // save. It also ends the dialog, so that the next edit() can open it afresh.
            if (dlg->isVisible()) dlg->reject();
        });
        page->DateIdB->click();
        return o;
    }
    QString shownText(QWidget* panel, const char* column) { return panel->findChild<QLabel*>(column)->text(); }
    // The items a list of one column gets from the shared one-list fill.
    QStringList distinctOf(const char* column)
    {
        // Serves as the yardstick for the lists that the dialog fills step by step: same file and
        // column, filled in one go into a combo of its own.
        QComboBox c;
        ui::FillDistinct(&c, host.DataDir + "/Identificare.dbf", column);
        QStringList items;
        for (int i = 0; i < c.count(); ++i) items << c.itemText(i);
        return items;
    }
    static QStringList itemsOf(TIdentifDialogBase* dlg, const char* combo)
    {
        auto* c = dlg->findChild<QComboBox*>(combo);
        QStringList items;
        for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
        return items;
    }
    // Households whose blocks 1 and 2 give the lists several values.
    void addListedHouseholds(int n)
    {
        // The remainders make repeats on purpose. With n = 6, STRADA1 takes STR 0 to STR 2 twice
        // each, LOC2 takes two values, ETAJ1 takes six and ETAJ2 is E throughout, so the lists
        // have to drop duplicates.
        for (int k = 0; k < n; ++k) {
            const QString t = QString::number(k);
            addHousehold(2, {{"NUME1", "H" + t}, {"STRADA1", "STR " + QString::number(k % 3)}, {"ETAJ1", t},
                             {"LOC2", "LOC " + QString::number(k % 2)}, {"SIRUTA2", QString::number(1000 + k)},
                             {"STRADA2", "S2 " + t}, {"ETAJ2", "E"}});
        }
    }
    // The dialog of types 1 and 2 as Execute opens it, shown without a loop of its own, its
    // lists' pass a record a step: the test turns the event loop itself.
    void showFilling(qint64 idid)
    {
        // The order matters to the tests: the lists are started first, then the record's values
        // are loaded, so the fields already hold text when the items arrive. Callers end with
        // reject() and CloseLookUp(), the counterpart of OpenLookUp() below.
        d1->FillStepMs = 0;
        d1->FillLists(2);
        d1->Load([&](const char* column) { return field(idid, column); }, field(idid, "NUME1"));
        // Cleared because one test shows the same dialog several times and reads Accepted after a
        // save; a value left from an earlier round would hide a failure.
        d1->Accepted = false;
        d1->HouseholdId = QString::number(idid);
        d1->RegisterType = 2;
        d1->OpenLookUp();
        d1->show();
        // Qt gives keyboard focus only inside the active window, and the tests that follow type
        // into focused fields.
        QApplication::setActiveWindow(d1);
    }
    // Turns of the event loop until the lists are complete.
    int untilFilled(TIdentifDialogBase* dlg)
    {
        int turns = 0;
        // The limit keeps a fill that never ends from hanging the run. The count of turns tells
        // the caller whether the work was really spread over the event loop.
        while (dlg->Filling() && turns < 100000) {
            QCoreApplication::processEvents();
            ++turns;
        }
        return turns;
    }

    // Members are destroyed in reverse order, so the folder outlives the host and the window that
    // use its files.
    testsupport::TempDir dir;
    Host host;
    std::unique_ptr<TEvidente> ev;
    TIdentificationPage* page = nullptr;
    TModiIdentif* d1 = nullptr;
    TModiIdentif2* d2 = nullptr;
    // Tests queue replies to message boxes with Answer() and afterwards read the boxes that came
    // up, in order, from Shown().
    TErori::ScriptScope script;
    // pickAnswer is the code the picker returns, empty for leaving without a choice; pickedWith is
    // the code the dialog handed to it.
    QString pickAnswer, pickedWith;
};

QString validCnp()
{
    // Twelve digits plus the control digit worked out by the program's own rule, so the result is
    // a well-formed 13-digit code.
    QString c = "185020322001";
    return c + QString::number(TCNPEdit::ControlDigit(c));
}

TEST_F(Identification, PageButtonEnabledAndHiddenEditingInReadOnlyWork)
{
    EXPECT_TRUE(ev->But[2]->isEnabled());
    open(typeOne());
    // isVisibleTo() tells whether a panel would show if the window did, so the panels can be
    // checked although this test never shows the window.
    EXPECT_TRUE(page->Tabel1->isVisibleTo(ev.get()));
    EXPECT_TRUE(page->Tabel2->isVisibleTo(ev.get()));
    EXPECT_FALSE(page->Tabel3->isVisibleTo(ev.get()));
    host.ReadOnly = true;
    ev->ApplyReadOnly();
    EXPECT_FALSE(page->Panel5->isVisibleTo(ev.get()));
}

TEST_F(Identification, Type1WithoutNameProposesTheHeadAndSavesIt)
{
    const qint64 idid = typeOne();
    set(idid, "NUME1", "");
    // A known initial makes the middle part of the proposed name certain: the head is joined as
    // NUME, then "V.", then PRENUME.
    db().exec("UPDATE " + table("Cap1") + " SET INIT='V' WHERE IDID=? AND RAND=1 AND ANUL=?", {idid, kYear});
    const auto head = db().select("SELECT NUME, INIT, PRENUME FROM " + table("Cap1") + " WHERE IDID=? AND RAND=1 AND ANUL=?",
                                  {idid, kYear});
    const QString expected = head[0][0].toString() + " " + head[0][1].toString() + ". " + head[0][2].toString();
    open(idid);
    QString proposed, caption;
    // The name and caption are read while the dialog is open; the name is not typed by the test,
    // so what gets saved is the proposal itself.
    const Outcome o = edit(d1, [&] {
        proposed = d1->Text("Nume1");
        caption = d1->FiscalCaption->text();
        d1->SetText("Loc2", "");
    });
    EXPECT_EQ(proposed, expected);
    EXPECT_EQ(caption, "Domiciliul fiscal: " + expected);
    EXPECT_TRUE(o.closed) << o.balloon.toStdString();   // type 1 saves without a fiscal locality
    EXPECT_EQ(field(idid, "NUME1"), expected);
    // A save must leave the window on the same household and page, with both the page's label and
    // the window's own heading showing the new name.
    EXPECT_EQ(ev->CurrentIdid(), idid);
    EXPECT_EQ(ev->CurrentPage, 2);
    EXPECT_EQ(shownText(page->Tabel1, "NUME1"), expected);
    EXPECT_EQ(ev->DBText1->text(), expected);
}

TEST_F(Identification, TheDialogShowsWholeCodesAndTheNameAsTyped)
{
    open(typeOne());
    edit(d1, [&] {
        // Typed key by key, each letter upper-cased at once: the fiscal caption follows.
        auto* name = d1->findChild<QLineEdit*>("Nume1");
        name->clear();
        name->setFocus();
        QTest::keyClicks(name, "popescu ion");
        EXPECT_EQ(name->text(), "POPESCU ION");
        EXPECT_EQ(d1->FiscalCaption->text(), "Domiciliul fiscal: POPESCU ION");
        // 13 digits show whole in the code and telephone fields; the street is no narrower
        // than its neighbours.
        for (const char* f : {"CNP1", "Telefon"}) {
            auto* e = d1->findChild<QLineEdit*>(f);
            ASSERT_NE(e, nullptr) << f;
            QStyleOptionFrame o;
            o.initFrom(e);
            // Measures the area left for text inside the frame. The widget's full width would also
            // count the borders and could pass while the last digit is cut off.
            const QRect text = e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e);
            EXPECT_GE(text.width(), e->fontMetrics().horizontalAdvance("1234567890123")) << f;
        }
        auto* street = d1->findChild<QWidget*>("Strada1");
        auto* number = d1->findChild<QWidget*>("Nr1");
        EXPECT_GE(street->width() * 2, number->width()) << street->width() << " " << number->width();
    }, 0);
}

TEST_F(Identification, Type2NeedsTheFiscalLocality)
{
    const qint64 idid = addHousehold(2, {{"NUME1", "POP ION"}, {"TIPEXPLOAT", 1}});
    open(idid);
    // Spaces alone count as missing, so the check has to look at the trimmed text. The balloon
    // must point at the field to correct.
    const Outcome o = edit(d1, [&] { d1->SetText("Loc2", "   "); });
    EXPECT_FALSE(o.closed);
    EXPECT_EQ(o.balloon, "Lipseste Localitatea domiciliului fiscal!");
    EXPECT_EQ(o.balloonAt, "Loc2");
}

TEST_F(Identification, CodesThatAreNeitherPersonalNorFiscalAreRefused)
{
    const qint64 idid = addHousehold(1, {{"NUME1", "POP ION"}, {"TIPEXPLOAT", 1}});
    QString badCnp = validCnp();
    // Raises the last digit by one and wraps 9 to 0, which keeps the code at 13 digits and spoils
    // nothing but its control digit.
    badCnp[12] = QChar('0' + (badCnp[12].digitValue() + 1) % 10);
    // 18547290 and 18547291 differ in the last digit alone, so the pair proves that a fiscal
    // code's check digit is tested and not just its length. The others are too short or of a
    // length between the two kinds.
    const struct {
        QString code;
        bool accepted;
    } cases[] = {{validCnp(), true}, {"18547290", true}, {"18547291", false}, {"123", false}, {"12", false},
                 {badCnp, false},    {"12345678901", false}};
    for (const auto& c : cases) {
        open(idid);
        const Outcome o = edit(d1, [&] { d1->SetText("CNP1", c.code); });
        EXPECT_EQ(o.closed, c.accepted) << c.code.toStdString();
        EXPECT_EQ(o.balloon, c.accepted ? QString() : QString("Asta nu e nici CNP, nici CUI!")) << c.code.toStdString();
        if (c.accepted) {
            EXPECT_EQ(field(idid, "CNP1"), c.code);
        }
    }
    // Refusals come as balloons. An empty list shows that no code here, accepted or refused,
    // raised a message box such as the duplicate question.
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

TEST_F(Identification, DuplicateCodeAsksForOtherMembersNotForTheOwnHead)
{
    const qint64 idid = typeOne();
    // The year is put in front of the caller's values because ANUL=? stands before the added
    // condition in the SQL text.
    auto code = [&](const QString& where, const QVariantList& p) {
        return db().scalar("SELECT CNP FROM " + table("Cap1") + " WHERE ANUL=? AND CNP<>'' AND " + where + " LIMIT 1",
                           QVariantList{kYear} + p).toString();
    };
    const QString own = code("IDID=? AND RAND=1", {idid});
    const QString other = code("IDID<>?", {idid});
    ASSERT_FALSE(own.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    // Gives row 2 of this household the valid code. If the generated household has no second
    // member the UPDATE touches nothing, and the INSERT below adds one with that code.
    db().exec("UPDATE " + table("Cap1") + " SET CNP=? WHERE IDID=? AND ANUL=? AND RAND=2", {validCnp(), idid, kYear});
    if (db().scalar("SELECT COUNT(*) FROM " + table("Cap1") + " WHERE IDID=? AND ANUL=? AND RAND=2", {idid, kYear}).toInt() == 0)
        db().exec("INSERT INTO " + table("Cap1") + " (IDID, ANUL, RAND, NUME, PRENUME, CNP, COD) VALUES (?,?,2,'POP','ANA',?,'2')",
                  {idid, kYear, validCnp()});
    // Collects the parts of the expected question from the code's holder: name, position,
    // locality, type and volume number, in columns 0 to 4.
    const auto where = db().select("SELECT C.NUME||' '||C.INIT||'. '||C.PRENUME, I.POZ, V.LOCALIT, V.TIPRA, V.VOLUM FROM "
                                       + table("Cap1") + " C, " + table("Identificare") + " I, " + table("Volume")
                                       + " V WHERE C.CNP=? AND C.ANUL=? AND I.IDID=C.IDID AND V.IDVOL=I.IDVOL",
                                   {other, kYear});

    open(idid);
    // Answering No must keep the dialog open and the stored code as it was; the question itself is
    // compared word for word below.
    TErori::Instance().Answer(TErori::mrNo);
    const QString before = field(idid, "CNP1");
    EXPECT_FALSE(edit(d1, [&] { d1->SetText("CNP1", other); }).closed);
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    const auto& asked = TErori::Instance().Shown()[0];
    EXPECT_EQ(asked.title, "Verificare CNP/CUI");
    EXPECT_EQ(asked.kind, TErori::mtWarning);
    EXPECT_EQ(asked.buttons, TErori::mbYesNo);
    EXPECT_EQ(asked.text, "CNP/CUI mai exista la " + where[0][0].toString() + " loc. " + where[0][2].toString() + ", TIP "
                              + where[0][3].toString() + "\rvolumul " + where[0][4].toString() + " pozitia "
                              + where[0][1].toString() + "!\rMemoram datele asa?");
    EXPECT_EQ(field(idid, "CNP1"), before);

    TErori::Instance().Answer(TErori::mrYes);
    // A code of another member of the same household still asks, and Yes lets the save through.
    // The head's own code, tried next, must leave the count of boxes at 2.
    EXPECT_TRUE(edit(d1, [&] { d1->SetText("CNP1", validCnp()); }).closed);   // row 2 of this household
    EXPECT_EQ(TErori::Instance().Shown().size(), 2);
    EXPECT_EQ(field(idid, "CNP1"), validCnp());

    EXPECT_TRUE(edit(d1, [&] { d1->SetText("CNP1", own); }).closed);
    EXPECT_EQ(TErori::Instance().Shown().size(), 2);
    EXPECT_EQ(field(idid, "CNP1"), own);
}

TEST_F(Identification, FiscalLocalityLooksItsCodeUpAndThePickerFillsTheBlock)
{
    // A locality recorded with two codes gives the first in their order.
    addHousehold(2, {{"NUME1", "B"}, {"LOC2", "Ploiesti Vest"}, {"SIRUTA2", "130999"}});
    // Added after the record with 130999, so insertion order would give the other code. Expecting
    // 130543 shows that the codes are sorted before the first is taken.
    addHousehold(2, {{"NUME1", "A"}, {"LOC2", "Ploiesti Vest"}, {"SIRUTA2", "130543"}});
    const qint64 idid = addHousehold(2, {{"NUME1", "POP ION"}, {"TIPEXPLOAT", 2}});
    open(idid);
    QString found, lowerCase, fresh, judet, loc, code;
    pickAnswer = "100001";
    edit(d1, [&] {
        d1->SetText("Loc2", "Ploiesti Vest");
        found = d1->Text("Siruta2");
        // Differs from the stored locality in letter case only, and the code found a moment ago
        // must be cleared, not kept beside a text it was not looked up for.
        d1->SetText("Loc2", "PLOIESTI VEST");
        lowerCase = d1->Text("Siruta2");
        d1->SetText("Loc2", "SAT NOU");
        fresh = d1->Text("Siruta2");
        // The picker must be handed the code now in the field, which pickedWith confirms further
        // down.
        d1->SetText("Siruta2", "777");
        QTest::mouseClick(d1->findChild<QPushButton*>("SirSearch"), Qt::LeftButton);
        judet = d1->Text("Jud2");
        loc = d1->Text("Loc2");
        code = d1->Text("Siruta2");
    }, 0);
    EXPECT_EQ(found, "130543");
    EXPECT_EQ(lowerCase, "");   // the look-up is exact
    EXPECT_EQ(fresh, "");
    EXPECT_EQ(pickedWith, "777");
    EXPECT_EQ(judet, "ALBA");
    EXPECT_EQ(loc, "SAT ALES");
    EXPECT_EQ(code, "100001");

    // With the entity dialog the same button name fills LocR and SirutaR. Nothing is saved in
    // either edit below, so the record still holds VECHI when the dialog is opened the second
    // time.
    const qint64 entity = addHousehold(3, {{"NUME3", "SC AGRO SRL"}, {"LOCR", "VECHI"}});
    open(entity);
    QString jud3, locR, sirutaR;
    edit(d2, [&] {
        jud3 = d2->Text("Jud3");
        QTest::mouseClick(d2->findChild<QPushButton*>("SirSearch"), Qt::LeftButton);
        locR = d2->Text("LocR");
        sirutaR = d2->Text("SirutaR");
    }, 0);
    EXPECT_EQ(jud3, "PRAHOVA");
    EXPECT_EQ(locR, "SAT ALES");
    EXPECT_EQ(sirutaR, "100001");
    pickAnswer.clear();
    edit(d2, [&] {
        QTest::mouseClick(d2->findChild<QPushButton*>("SirSearch"), Qt::LeftButton);
        locR = d2->Text("LocR");
    }, 0);
    EXPECT_EQ(locR, "VECHI");   // left without a choice
}

TEST_F(Identification, Type3KeepsAnotherCountyAndANewEntityTakesTheVolumesSeat)
{
    const QString sloc = db().scalar("SELECT SIRUTA FROM " + table("Volume") + " ORDER BY IDVOL LIMIT 1").toString();
    const QString volumeLoc = db().scalar("SELECT LOCALIT FROM " + table("Volume") + " ORDER BY IDVOL LIMIT 1").toString();
    // A code of another county taken from the register's own table, because the entity check
    // refuses codes that do not exist.
    const QString vrancea =
        db().scalar("SELECT SLOC FROM " + table("Siruta") + " WHERE JUDET='VRANCEA' AND SLOC<>'' LIMIT 1").toString();
    ASSERT_FALSE(vrancea.isEmpty());
    const qint64 stored = addHousehold(3, {{"NUME3", "SC VECHE SRL"}, {"JUD3", "VRANCEA"}, {"LOC3", "FOCSANI"},
                                           {"SIRUTA3", vrancea}, {"TIPGOSP", "X"}, {"NUME4", "VECHI"},
                                           {"TIPEXPLOAT", 5}});
    open(stored);
    QString jud, loc, siruta;
    edit(d2, [&] {
        jud = d2->Text("Jud3");
        loc = d2->Text("Loc3");
        siruta = d2->Text("Siruta3");
        // Changed on purpose although the household is of type 3: the save must succeed and still
        // leave NUME4 as stored. SirutaR is filled in because the record has none and the save
        // requires it.
        d2->SetText("Nume4", "SCHIMBAT");
        d2->SetText("SirutaR", sloc);
    });
    EXPECT_EQ(jud, "VRANCEA");
    EXPECT_EQ(loc, "FOCSANI");
    EXPECT_EQ(siruta, vrancea);
    EXPECT_EQ(field(stored, "TIPGOSP"), "");          // stored blank
    EXPECT_EQ(field(stored, "NUME4"), "VECHI");       // block 4 of a type 3 record is not written
    EXPECT_EQ(field(stored, "TIPEXPLOAT").toInt(), 5);
    EXPECT_TRUE(page->Tabel3->isVisibleTo(ev.get()));
    EXPECT_FALSE(page->Tabel4->isVisibleTo(ev.get()));
    EXPECT_FALSE(page->Tabel1->isVisibleTo(ev.get()));

    // No seat is stored here, so the dialog proposes one: the county from TownCounty, the locality
    // and code from the household's volume.
    const qint64 fresh = addHousehold(3, {{"NUME3", "SC NOUA SRL"}, {"TIPEXPLOAT", 3}});
    open(fresh);
    edit(d2, [&] {
        jud = d2->Text("Jud3");
        loc = d2->Text("Loc3");
        siruta = d2->Text("Siruta3");
    }, 0);
    EXPECT_EQ(jud, "PRAHOVA");
    EXPECT_EQ(loc, volumeLoc);
    EXPECT_EQ(siruta, sloc);
}

TEST_F(Identification, Type4FirstConfirmationCopiesTheEntityIntoTheSubunit)
{
    const QString sloc = db().scalar("SELECT SIRUTA FROM " + table("Volume") + " ORDER BY IDVOL LIMIT 1").toString();
    const qint64 idid = addHousehold(4, {{"NUME3", "SC MAMA SRL"}, {"JUD3", "ARAD"}, {"LOC3", "ARAD"}, {"SIRUTA3", sloc},
                                         {"SIRUTAR", sloc}, {"TIPEXPLOAT", 4}, {"TIPGOSP", "X"}});
    open(idid);
    EXPECT_TRUE(page->Tabel4->isVisibleTo(ev.get()));
    QString nume4, jud4, loc4;
    const Outcome first = edit(d2, [&] {
        // Pressed inside fill, with presses 0, so that the copied fields can be read before edit()
        // dismisses the dialog. With NUME4 empty the first press copies block 3 into block 4 and
        // neither saves nor complains.
        QTest::mouseClick(d2->MemoBut, Qt::LeftButton);
        nume4 = d2->Text("Nume4");
        jud4 = d2->Text("Jud4");
        loc4 = d2->Text("Loc4");
    }, 0);
    EXPECT_FALSE(first.closed);
    EXPECT_EQ(first.balloon, "");
    EXPECT_EQ(nume4, "SC MAMA SRL");
    EXPECT_EQ(jud4, "ARAD");
    EXPECT_EQ(loc4, "ARAD");
    EXPECT_EQ(field(idid, "NUME4"), "");

    // The copy made above was dropped with the dialog, so both presses are needed again: the first
    // copies, the second saves.
    EXPECT_TRUE(edit(d2, {}, 2).closed);
    EXPECT_EQ(field(idid, "NUME4"), "SC MAMA SRL");
    EXPECT_EQ(field(idid, "LOC4"), "ARAD");
    EXPECT_EQ(field(idid, "TIPGOSP"), "");
}

TEST_F(Identification, EnterMovesOnAndInTheLastEntityFieldConfirms)
{
    const QString sloc = db().scalar("SELECT SIRUTA FROM " + table("Volume") + " ORDER BY IDVOL LIMIT 1").toString();
    const qint64 idid = addHousehold(3, {{"NUME3", "SC X SRL"}, {"SIRUTA3", sloc}, {"SIRUTAR", sloc}, {"TIPEXPLOAT", 3}});
    open(idid);
    QString next, afterCombo;
    // No press of MemoBut is asked for, so closed can only come from the Enter key in CUIR. The
    // two moves before it cover a plain field and a combo.
    const Outcome o = edit(d2, [&] {
        QTest::keyClick(d2->Control("Nume3"), Qt::Key_Return);
        next = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        d2->Control("Strada3")->setFocus();
        QTest::keyClick(d2->Control("Strada3"), Qt::Key_Return);
        afterCombo = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        d2->SetText("NumeR", "POP ION");
        d2->Control("CUIR")->setFocus();
        QTest::keyClick(d2->Control("CUIR"), Qt::Key_Return);
    }, 0);
    EXPECT_EQ(next, "Siruta3");
    EXPECT_EQ(afterCombo, "Nr3");
    EXPECT_TRUE(o.closed);
    EXPECT_EQ(field(idid, "NUMER"), "POP ION");
}

TEST_F(Identification, SirutaCodesAreCheckedForEntitiesOnly)
{
    const QString sloc = db().scalar("SELECT SIRUTA FROM " + table("Volume") + " ORDER BY IDVOL LIMIT 1").toString();
    const qint64 entity = addHousehold(4, {{"NUME3", "SC X SRL"}, {"NUME4", "PUNCT"}, {"SIRUTA3", sloc},
                                           {"SIRUTAR", sloc}, {"TIPEXPLOAT", 3}});
    // Two codes absent from the Siruta table, a zero and an empty one. They are spread over both
    // fields, so each must be checked by itself and the balloon must name the right one.
    const struct {
        const char* edit;
        QString code;
    } refused[] = {{"Siruta3", "999"}, {"Siruta3", "999999"}, {"SirutaR", "0"}, {"SirutaR", ""}};
    for (const auto& c : refused) {
        open(entity);
        const Outcome o = edit(d2, [&] { d2->SetText(c.edit, c.code); });
        EXPECT_FALSE(o.closed) << c.code.toStdString();
        EXPECT_EQ(o.balloon, "Cod SIRUTA lipsa sau inexistent pe Pamant!");
        EXPECT_EQ(o.balloonAt, c.edit);
    }
    // The refused edits saved nothing, so the untouched record passes. That ties the refusals to
    // the altered codes. One press is enough for type 4 because NUME4 is already filled.
    open(entity);
    EXPECT_TRUE(edit(d2, {}).closed);

    // Code 999, refused above for an entity, is stored as typed for a type 2 household.
    const qint64 person = addHousehold(2, {{"NUME1", "POP ION"}, {"TIPEXPLOAT", 1}, {"LOC2", "X"}});
    open(person);
    EXPECT_TRUE(edit(d1, [&] { d1->SetText("Siruta2", "999"); }).closed);
    EXPECT_EQ(field(person, "SIRUTA2"), "999");
}

// A fiscal locality not recorded yet, its code typed after it: both are stored.
TEST_F(Identification, ACodeTypedForANewFiscalLocalityIsStored)
{
    const qint64 person = addHousehold(2, {{"NUME1", "POP ION"}, {"TIPEXPLOAT", 1}});
    open(person);
    EXPECT_TRUE(edit(d1, [&] {
        // Typed into the combo's line edit as a clerk would. An unknown locality clears the code
        // when looked up, so a look-up running late, at the save, would wipe the code typed next.
        QTest::keyClicks(d1->findChild<QComboBox*>("Loc2")->lineEdit(), "SAT NOU");
        auto* code = d1->findChild<QLineEdit*>("Siruta2");
        code->selectAll();
        QTest::keyClicks(code, "130534");
    }).closed);
    EXPECT_EQ(field(person, "LOC2"), "SAT NOU");
    EXPECT_EQ(field(person, "SIRUTA2"), "130534");
}

TEST_F(Identification, TextsGoInAsBoundValues)
{
    const qint64 idid = addHousehold(2, {{"NUME1", "POP ION"}, {"TIPEXPLOAT", 1}});
    open(idid);
    EXPECT_TRUE(edit(d1, [&] {
        // Double quotes stay in Jud2, while in Loc2 and Nume1 they become single ones. Loc2 also
        // has its double space reduced to one: SAT 'NOU'.
        d1->SetText("Jud2", "JUD\"ET");
        d1->SetText("Loc2", "SAT  \"NOU\"");
        d1->SetText("Nume1", "POP \"ION\"");
        // Reads like the end of an SQL statement; it must come back as plain text, character for
        // character.
        d1->SetText("Strada1", "X'); DROP TABLE");
    }).closed);
    EXPECT_EQ(field(idid, "JUD2"), "JUD\"ET");
    EXPECT_EQ(field(idid, "LOC2"), "SAT 'NOU'");
    EXPECT_EQ(field(idid, "NUME1"), "POP 'ION'");
    EXPECT_EQ(field(idid, "STRADA1"), "X'); DROP TABLE");
    EXPECT_EQ(shownText(page->Tabel2, "JUD2"), "JUD\"ET");
    QString reloaded;
    edit(d1, [&] { reloaded = d1->Text("Jud2"); }, 0);
    EXPECT_EQ(reloaded, "JUD\"ET");
}

TEST_F(Identification, FailedUpdateKeepsTheRecordAndTheListOnTheHousehold)
{
    const qint64 idid = addHousehold(1, {{"NUME1", "POP ION"}, {"TIPEXPLOAT", 1}, {"STRADA1", "MARE"}});
    open(idid);
    TErori::Instance().Answer(TErori::mrOk);
    // The dialog does close, since its own checks pass; the failure comes afterwards, from the
    // UPDATE. The name could be stored by itself, so finding it unchanged shows that no part of
    // the save went in.
    EXPECT_TRUE(edit(d1, [&] {
        d1->SetText("Nume1", "ALT NUME");
        d1->SetText("Strada1", QString::fromUtf8("ЖИТНАЯ"));   // no Windows-1250 form
    }).closed);
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtError);
    EXPECT_FALSE(TErori::Instance().Shown()[0].text.isEmpty());
    EXPECT_EQ(field(idid, "NUME1"), "POP ION");
    EXPECT_EQ(field(idid, "STRADA1"), "MARE");
    EXPECT_TRUE(ev->Ox.Active());
    EXPECT_EQ(ev->CurrentIdid(), idid);
    EXPECT_EQ(shownText(page->Tabel1, "NUME1"), "POP ION");
}

TEST_F(Identification, TheDialogTakesKeysWhileItsListsFillAndEndsWithTheSameLists)
{
    addListedHouseholds(6);
    const qint64 idid = addHousehold(2, {{"NUME1", "POP ION"}, {"TIPEXPLOAT", 1}, {"STRADA1", "VECHE"}, {"ETAJ1", "P"}});
    showFilling(idid);
    ASSERT_TRUE(d1->Filling());
    EXPECT_TRUE(d1->ProgressBar->isVisible());
    EXPECT_EQ(d1->Text("Etaj1"), "P");   // the record's values show before the items come
    auto* street = d1->findChild<QComboBox*>("Strada1");
    street->setFocus();
    // Selects the loaded VECHE, so the typing replaces it. The Left key then puts the cursor at 5
    // in the six letters of QXNOUA, a place that resetting the text would lose.
    QTest::keyClick(street, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(street, "QXNOUA");
    QTest::keyClick(street, Qt::Key_Left);
    auto* nr = d1->findChild<QLineEdit*>("Nr1");
    QTest::keyClicks(nr, "12b");
    EXPECT_TRUE(d1->Filling());
    // More than three turns proves that the fill was in pieces and the keys above really arrived
    // in the middle of it.
    EXPECT_GT(untilFilled(d1), 3);
    EXPECT_FALSE(d1->ProgressBar->isVisible());
    // Typed and loaded texts stay, the cursor where it was; the lists are those of before.
    EXPECT_EQ(street->currentText(), "QXNOUA");
    EXPECT_EQ(street->lineEdit()->cursorPosition(), 5);
    EXPECT_EQ(nr->text(), "12B");
    EXPECT_EQ(d1->Text("Etaj1"), "P");
    // Qt makes the first item current when items enter an empty combo, which would put a locality
    // into a blank field; the fill has to prevent that.
    EXPECT_EQ(d1->Text("Loc2"), "");
    // Compared with the one-go fill for items and order alike, so the stepwise pass may not drop,
    // repeat or reorder anything.
    for (const auto& [combo, column] : std::vector<std::pair<const char*, const char*>>{
             {"Strada1", "STRADA1"}, {"Etaj1", "ETAJ1"}, {"Loc2", "LOC2"}, {"Strada2", "STRADA2"}, {"Etaj2", "ETAJ2"}})
        EXPECT_EQ(itemsOf(d1, combo), distinctOf(column)) << combo;
    EXPECT_GE(itemsOf(d1, "Strada1").size(), 3);
    d1->reject();
    d1->CloseLookUp();
}

TEST_F(Identification, ALocalityTypedWhileTheListsFillGetsItsCodeAndASaveWaitsForIt)
{
    addListedHouseholds(4);
    addHousehold(2, {{"NUME1", "B"}, {"LOC2", "SAT VECHI"}, {"SIRUTA2", "130999"}});
    addHousehold(2, {{"NUME1", "A"}, {"LOC2", "SAT VECHI"}, {"SIRUTA2", "130543"}});
    // The stored 555 is none of the codes a look-up could give, so it shows whether the look-up
    // has happened yet.
    const qint64 idid = addHousehold(2, {{"NUME1", "POP ION"}, {"TIPEXPLOAT", 1}, {"SIRUTA2", "555"}});
    // What the clerk does while the codes come, and the code that stays.
    struct Case {
        const char* what;
        bool codeTyped;      // a code typed after the locality
        bool savedAtOnce;    // MemoBut pressed before the lists are complete
        const char* siruta;
    };
    // SAT VECHI has two recorded codes and the lower, 130543, is expected. In the second case the
    // typed 77 must survive the look-up that follows the fill.
    for (const Case& c : {Case{"locality typed", false, false, "130543"}, Case{"code typed after it", true, false, "77"},
                          Case{"saved at once", false, true, "130543"}}) {
        showFilling(idid);
        ASSERT_TRUE(d1->Filling()) << c.what;
        auto* loc = d1->findChild<QComboBox*>("Loc2");
        loc->setFocus();
        QTest::keyClicks(loc, "sat vechi");
        EXPECT_EQ(d1->Text("Loc2"), "SAT VECHI") << c.what;
        EXPECT_EQ(d1->Text("Siruta2"), "555") << c.what;   // not looked up before the codes are in
        if (c.codeTyped) {
            auto* code = d1->findChild<QLineEdit*>("Siruta2");
            code->setFocus();
            code->selectAll();
            QTest::keyClicks(code, "77");
        }
        if (c.savedAtOnce) {
            // Filling() is checked right after the click with no turn of the event loop between,
            // so the save itself must finish the lists and settle the code before it closes the
            // dialog.
            QTest::mouseClick(d1->MemoBut, Qt::LeftButton);
            EXPECT_FALSE(d1->Filling()) << c.what;
            EXPECT_TRUE(d1->Accepted) << c.what;
            EXPECT_FALSE(d1->isVisible()) << c.what;
        } else {
            EXPECT_TRUE(d1->Filling()) << c.what;
            untilFilled(d1);
        }
        EXPECT_EQ(d1->Text("Siruta2"), c.siruta) << c.what;
        d1->reject();
        d1->CloseLookUp();
    }
}

TEST_F(Identification, Screenshots)
{
    const QString sloc = db().scalar("SELECT SIRUTA FROM " + table("Volume") + " ORDER BY IDVOL LIMIT 1").toString();
    const qint64 entity = addHousehold(4, {{"NUME3", "SC MAMA SRL"}, {"NUME4", "PUNCT DE LUCRU"}, {"SIRUTA3", sloc},
                                           {"TIPEXPLOAT", 4}, {"NUMER", "POP ION"}});
    // One window size for both households keeps the layout of the pictures comparable between
    // runs.
    ev->resize(1100, 760);
    for (qint64 idid : {typeOne(), entity}) {
        open(idid);
        ev->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ev.get(), 60000));
        const QString name = idid == entity ? "identification_type4" : "identification_type1";
        testsupport::checkShot(ev.get(), name + ".png");
        // The head of a household of type 1 is named on its page, in view.
        if (idid != entity) {
            QStringList texts;
            for (QLabel* l : ev->findChildren<QLabel*>())
                if (l->isVisibleTo(ev.get()))
                    texts << l->text();
            EXPECT_TRUE(texts.contains(field(idid, "NUME1")));
        }
        // The two dialogs are different classes, so one side is cast to the shared base to give
        // the conditional a common type.
        TIdentifDialogBase* dlg = idid == entity ? static_cast<TIdentifDialogBase*>(d2) : d1;
        // Set from inside the dialog: if it never opened, its picture would be skipped without any
        // failure.
        bool shown = false;
        edit(dlg, [&] {
            shown = true;
            testsupport::checkShot(dlg, name + "_dialog.png");
        }, 0);
        EXPECT_TRUE(shown) << name.toStdString();
    }
    ev->hide();
}

} // namespace
