// The person search: one row per member of the working year, its filters and sorting, and
// the household it returns.
#include "register/personsearch.h"
#include "platform/ui/windowsui.h"

#include "platform/ui/personalcodeedit.h"
#include "platform/ui/balloon.h"
#include "platform/ui/messagewindow.h"
#include "register/householdwindow/register_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using regfix::Register;

// A trailing star asks for a prefix, and without one the whole value must be equal: "POP" does not
// match "POPESCU ION", nor "12" the number "12A". Case counts, so "popescu" fails against "POP*",
// and an apostrophe is an ordinary character.
TEST(OmFindFilter, PrefixOrEquality)
{
    struct Case {
        const char* value;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"POPESCU ION", "POP*", true}, {"POPESCU ION", "POPESCU ION", true}, {"POPESCU ION", "POP", false},
        {"12", "12", true},            {"12A", "12", false},                 {"popescu", "POP*", false},
        {"O'BRIEN", "O'B*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(omfind::Matches(c.value, c.pattern), c.match) << c.value << " / " << c.pattern;
}

// Each test gets a fresh register and a dialog that has not been shown yet. The expected counts
// come from SetUp: seven members in 2017, one of them deceased, so six rows at opening.
class OmFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The arguments are id, locality, register type and volume number, so there is one volume
        // for each of the types 1 to 4. The type decides which numbered fields of the household
        // are read.
        r.volume(1, "ALFA", 1, 1);
        r.volume(2, "ALFA", 2, 1);
        r.volume(3, "BETA", 3, 1);
        r.volume(4, "BETA", 4, 1);
        r.household(15, 1, 4, "POPESCU ION", {{"STRADA1", "LUNGA"}, {"NR1", "12"}});
        // STRADA2 differs from STRADA1 on purpose: an address taken from the wrong block would
        // show FISCALA instead of SCURTA.
        r.household(16, 2, 2, "IONESCU DAN", {{"LOC2", "GAMA"}, {"STRADA1", "SCURTA"}, {"NR1", "3"},
                                             {"STRADA2", "FISCALA"}});
        // There is no head's name here, so the name has to come from NUME3. LOC3 likewise differs
        // from the volume's BETA, to show which of the two is used.
        r.household(17, 3, 1, {}, {{"NUME3", "SC AGRO SRL"}, {"LOC3", "DELTA"}, {"STRADA3", "FABRICII"}});
        r.household(18, 4, 5, {}, {{"NUME4", "FILIALA"}, {"LOC4", "EPSILON"}});
        r.member(15, 2017, 1, "POPESCU", "Ion");
        r.member(15, 2017, 7, "POPESCU", "Maria");
        r.member(15, 2017, 2, "POPESCU", "Vasile", {{"DECEDAT", "DA"}});
        r.member(15, 2016, 1, "POPESCU", "Ion");   // another year
        r.member(16, 2017, 1, "IONESCU", "Dan");
        r.member(16, 2017, 2, "O'BRIEN", "Ana");
        r.member(17, 2017, 1, "AGRO", "Reprezentant");
        r.member(18, 2017, 1, "ZETA", "Filiala");
        find = std::make_unique<TOmFind>(r.host);
        // The working year is fixed here, which keeps the 2016 row of household 15 out of the
        // results.
        find->YearSource = [] { return QStringLiteral("2017"); };
    }

    // Runs Execute with the dialog driven by action; the dialog is closed afterwards when the
    // action left it open.
    bool run(std::function<void()> action)
    {
        // Without this flag, a dialog that never opened would leave the action's expectations
        // unrun and the test green.
        bool ran = false;
        regfix::whenShown(find.get(), [this, action, &ran] {
            ran = true;
            action();
            // A successful choice has already closed the dialog. In the other cases it must be
            // rejected here, or Execute would not return.
            if (find->isVisible()) find->reject();
        });
        const bool chosen = find->Execute();
        EXPECT_TRUE(ran);
        return chosen;
    }

    // Reads the displayed texts in row order, so a comparison checks the sorting as well as the
    // filter.
    QStringList column(int col) const
    {
        QStringList out;
        auto* m = find->SMDBGrid3->model();
        for (int i = 0; i < m->rowCount(); ++i)
            out << m->index(i, col).data().toString();
        return out;
    }

    Register r;
    // Declared after the register, so it is destroyed first, while the host it was given still
    // exists.
    std::unique_ptr<TOmFind> find;
};

TEST_F(OmFind, OneRowPerLivingMemberWithTheAddressOfTheRegisterType)
{
    run([this] {
        EXPECT_EQ(find->LiniiAfisate->text(), "6");
        EXPECT_EQ(column(0), QStringList({"AGRO REPREZENTANT", "IONESCU DAN", "O'BRIEN ANA", "POPESCU ION",
                                          "POPESCU MARIA", "ZETA FILIALA"}));
        // Type 2: the fiscal domicile's locality, the address of block 1.
        find->Rx.Locate("NUMEP", "IONESCU DAN");
        EXPECT_EQ(find->Rx.AsString("LOCDOM"), "GAMA");
        // Parts of the address without a value keep their labels, hence the bare "bl. sc. et. ap."
        // at the end.
        EXPECT_EQ(find->Rx.AsString("ADRESA"), "str.SCURTA nr.3 bl. sc. et. ap.");
        EXPECT_EQ(find->Rx.AsString("NUMEG"), "IONESCU DAN");
        find->Rx.Locate("NUMEP", "AGRO REPREZENTANT");
        EXPECT_EQ(find->Rx.AsString("LOCDOM"), "DELTA");
        EXPECT_EQ(find->Rx.AsString("NUMEG"), "SC AGRO SRL");
        find->Rx.Locate("NUMEP", "POPESCU ION");
        EXPECT_EQ(find->Rx.AsString("LOCDOM"), "ALFA");
        QStringList locs;
        for (int i = 0; i < find->LocDom->count(); ++i) locs << find->LocDom->itemText(i);
        // The list holds the domiciles found in the rows, not the localities of the volumes: BETA
        // is missing because its two households have DELTA and EPSILON as domicile.
        EXPECT_EQ(locs, QStringList({" * indiferent *", "ALFA", "DELTA", "EPSILON", "GAMA"}));
    });
    // The work table goes with the dialog.
    EXPECT_TRUE(QDir(r.host.TempDir).entryList({"FindTmp*"}, QDir::Files).isEmpty());
}

TEST_F(OmFind, DeceasedHeadsAndFilterFields)
{
    run([this] {
        find->SiDecedati->click();
        EXPECT_EQ(find->LiniiAfisate->text(), "7");
        find->DoarCapi->click();
        // Only the members numbered 1 remain, so Vasile, number 2, drops out even though the
        // deceased are shown.
        EXPECT_EQ(column(0), QStringList({"AGRO REPREZENTANT", "IONESCU DAN", "POPESCU ION", "ZETA FILIALA"}));
        // The second clicks switch both boxes off again, back to the six rows the next steps start
        // from.
        find->DoarCapi->click();
        find->SiDecedati->click();

        // Sent as key presses because the change to capitals belongs to typing. The name filter
        // finds beginnings without a typed star.
        QTest::keyClicks(find->NumeP, "pop");   // the edit types capitals
        EXPECT_EQ(find->NumeP->text(), "POP");
        EXPECT_EQ(column(0), QStringList({"POPESCU ION", "POPESCU MARIA"}));
        find->NumeP->clear();

        find->Nr->setText("12");
        EXPECT_EQ(find->LiniiAfisate->text(), "2");
        // Unlike the name, the house number must be equal: "12" finds the two living members of
        // household 15, "1" finds nobody.
        find->Nr->setText("1");
        EXPECT_EQ(find->LiniiAfisate->text(), "0");
        find->Nr->clear();

        // Index 0 stands for no restriction, so index 2 is register type 2; both rows are members
        // of household 16.
        find->TipRAC->setCurrentIndex(2);
        EXPECT_EQ(column(3), QStringList({"2", "2"}));
        find->TipRAC->setCurrentIndex(0);
        EXPECT_EQ(find->LiniiAfisate->text(), "6");

        find->NumeP->setText("O'BR");
        EXPECT_EQ(column(0), QStringList({"O'BRIEN ANA"}));
        find->NumeP->clear();
    });
}

TEST_F(OmFind, SortingKeepsTheFiltersAndChoosingReturnsTheHousehold)
{
    const bool chosen = run([this] {
        find->NumeP->setText("POPESCU");
        // The header's signal is emitted directly, so no mouse position has to be worked out.
        find->SMDBGrid3->horizontalHeader()->sectionClicked(5);   // "Pozitia"
        EXPECT_EQ(find->Rx.SQL.value(4), "ORDER BY POZ");
        // Both members share position 4, so this checks that the name filter outlives the new
        // ORDER BY, not the order by position.
        EXPECT_EQ(column(0), QStringList({"POPESCU ION", "POPESCU MARIA"}));
        // Row 1 of the filtered grid is Maria, who is not the head, so the person and the
        // household returned below must differ.
        find->SMDBGrid3->setCurrentIndex(find->SMDBGrid3->model()->index(1, 0));
        find->MemoBut->click();
    });
    EXPECT_TRUE(chosen);
    // The key joins the household and the member number, 15 and 07; only the household part is
    // returned.
    EXPECT_EQ(find->FoundIdid, 15);   // key 1507
    EXPECT_EQ(find->FoundPerson, "POPESCU MARIA");
    EXPECT_EQ(find->FoundHousehold, "POPESCU ION");
    EXPECT_EQ(find->FoundLocalit, "ALFA");
    EXPECT_EQ(find->FoundTipRA, "1");
    EXPECT_EQ(find->FoundVolum, "1");
    EXPECT_EQ(find->FoundPoz, "4");
    find->NumeP->clear();
}

TEST_F(OmFind, ClosingWithoutAChoiceOrWithNoRowsReturnsFalse)
{
    const bool chosen = run([this] {
        find->NumeP->setText("NIMENI");
        // With no row to choose, the button only shows the hint and the dialog stays open; run
        // then rejects it.
        find->MemoBut->click();
        EXPECT_TRUE(find->isVisible());
        EXPECT_EQ(ui::Hint1()->text(), "Nu ati ales nimic!");
    });
    EXPECT_FALSE(chosen);
    // -1 and "0" are what a caller finds when nothing was chosen.
    EXPECT_EQ(find->FoundIdid, -1);
    EXPECT_EQ(find->FoundTipRA, "0");
    find->NumeP->clear();
}

TEST_F(OmFind, AFailedFillSavesTheStatementAndSaysSo)
{
    QFile::remove(r.host.DataDir + "/Cap1.DBF");
    // Reset after the file is removed, so the fill does not go on with the instance used while
    // building the register.
    sql::Database::instance().reset();
    TErori::ScriptScope script;
    // The answer is queued before Execute, since the message appears while that call is still
    // running.
    TErori::Instance().Answer(TErori::mrOk);
    // Called directly and not through run, which expects the dialog to be shown; here Execute has
    // to return by itself after the message.
    EXPECT_FALSE(find->Execute());
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, "Cautare om");
    EXPECT_EQ(TErori::Instance().Shown()[0].text,
              "Nu aveti oameni in anul selectat!\rVerificati " + find->ErrorFile() + " !");
    EXPECT_TRUE(QFile::exists(find->ErrorFile()));
    // The work table must go after a failed fill too, not just after a normal close.
    EXPECT_TRUE(QDir(r.host.TempDir).entryList({"FindTmp*"}, QDir::Files).isEmpty());
}

} // namespace
