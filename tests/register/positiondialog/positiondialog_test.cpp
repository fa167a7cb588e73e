// The position dialog's checks and its proposed position.
#include "register/positiondialog.h"
#include "platform/ui/windowsui.h"
#include "platform/ui/distinctlists.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "platform/ui/balloon.h"
#include "register/volume/volume_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using volfix::Register;

namespace {

// Two localities: ALFA type 1 volumes 1, 2 and 10 (capacity 50), type 2 volume 1; BETA type 1
// volume 1. Households: 100 at ALFA 1/1 position 1 roll "R1", 101 at position 2 roll "0",
// 102 at ALFA 1/2 position 1, 200 at BETA 1/1 position 1 roll "R9".
struct Fixture {
    Register r;
    // Built from r.host, so the register has to stay declared above it.
    TModiROL dlg{r.host, r.host};
    // Message windows are answered from a script and recorded while this lives. Creating a new
    // fixture starts with an empty record.
    TErori::ScriptScope script;
    Fixture()
    {
        r.volume(1, "ALFA", 1, 1);
        r.volume(2, "ALFA", 1, 2);
        r.volume(3, "ALFA", 1, 10);
        r.volume(4, "ALFA", 2, 1);
        r.volume(5, "BETA", 1, 1);
        r.household(100, 1, 1, "R1");
        r.household(101, 1, 2, "0");
        r.household(102, 2, 1, "");
        r.household(200, 5, 1, "R9");
    }
    TForm1Routines& host() { return r.host; }

    // Fills the lists as the household list does, lets fill set the controls, presses
    // "&Memoreaza" and returns the result of Execute.
    bool run(const QString& idid, const QString& idvol, bool locked, std::function<void()> fill,
             int capacity = 50)
    {
        // Filled again before each run, so selections left by an earlier run on the same dialog do
        // not carry over.
        dlg.FillLists({"ALFA", "BETA"});
        // A balloon left from the previous run would otherwise be read as the result of this one.
        ui::Hint1()->hide();
        return volfix::whileOpen<bool>(&dlg, [&] {
            if (fill)
                fill();
            // The click comes after fill, so a fill that presses the button itself, as the
            // capacity test does, causes a second check here.
            QTest::mouseClick(dlg.MemoBut, Qt::LeftButton);
        }, [&] {
            // "-1" as idid means a new position; another value is the household being modified.
            return dlg.Execute(idid == "-1" ? "Adaugare pozitie" : "Modificare pozitie", idid, idvol, locked,
                               capacity);
        });
    }
    // The three values together name one volume: ALFA, 1, 10 is id 3. They matter when the
    // position is not locked, since the volume is then taken from the lists.
    void select(const QString& loc, const QString& tip, const QString& vol)
    {
        ui::SelectComboItem(dlg.LocalitC, loc);
        ui::SelectComboItem(dlg.TipRAC, tip);
        ui::SelectComboItem(dlg.VolumC, vol);
    }
    // Gives an empty text when no balloon is visible, so an old text is not mistaken for a new
    // one.
    QString balloon() { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }
    QString balloonAt() { return ui::Hint1()->control() ? ui::Hint1()->control()->objectName() : QString(); }
};

TEST(ModiROL, ListsAreFilledAndVolumesSortedAsTexts)
{
    Fixture f;
    f.dlg.FillLists({"ALFA", "BETA"});
    QStringList vols;
    for (int i = 0; i < f.dlg.VolumC->count(); ++i)
        vols << f.dlg.VolumC->itemText(i);
    // Compared as texts, "10" comes before "2". Number 1 exists in three of the volumes but is
    // listed once.
    EXPECT_EQ(vols, QStringList({"1", "10", "2"}));
    EXPECT_EQ(f.dlg.VolumC->currentText(), "1");
    EXPECT_EQ(f.dlg.LocalitC->currentText(), "ALFA");
    EXPECT_EQ(f.dlg.TipRAC->currentText(), "1");
    EXPECT_EQ(f.dlg.Anulat->currentText(), "NU");
    EXPECT_EQ(f.dlg.ROLE->text(), "0");
    EXPECT_EQ(f.dlg.PagE->text(), "0");
}

TEST(ModiROL, NewPositionIsProposedAfterTheLastOneAddedOnThisMachine)
{
    Fixture f;
    // No proposal yet: the empty position is refused until one is typed.
    EXPECT_FALSE(f.run("-1", "1", true, [&] {
        EXPECT_EQ(f.dlg.PozitiaE->text(), "");
        // A locked position belongs to the volume passed in, so its locality and volume cannot be
        // changed.
        EXPECT_FALSE(f.dlg.LocalitC->isEnabled());
        EXPECT_FALSE(f.dlg.VolumC->isEnabled());
    }));
    EXPECT_EQ(f.balloon(), "Nu ati scris nicio pozitie!");
    EXPECT_EQ(f.balloonAt(), "PozitiaE");
    // A refused position must not move the proposal.
    EXPECT_EQ(f.r.host.ReadMachineSetting("ULTIMAPOZ"), "");

    EXPECT_TRUE(f.run("-1", "1", true, [&] {
        f.dlg.PozitiaE->setText("12");
        // A blank roll and an empty page are both accepted and turned into "0", as checked after
        // the run.
        f.dlg.ROLE->setText("  ");
        f.dlg.PagE->setText("");
    }));
    // With the lists locked, the id is the one passed to Execute.
    EXPECT_EQ(f.dlg.IdVol, "1");
    EXPECT_FALSE(f.dlg.InsertHere);
    EXPECT_EQ(f.dlg.ROLE->text(), "0");
    EXPECT_EQ(f.dlg.PagE->text(), "0");
    // What is stored is the next position, not the last one: 12 was accepted, so 13 is kept and
    // proposed by the following run.
    EXPECT_EQ(f.r.host.ReadMachineSetting("ULTIMAPOZ"), "13");

    QString proposed;
    // The proposal is accepted unchanged, which moves the setting from 13 to 14.
    EXPECT_TRUE(f.run("-1", "1", true, [&] { proposed = f.dlg.PozitiaE->text(); }));
    EXPECT_EQ(proposed, "13");
    EXPECT_EQ(f.r.host.ReadMachineSetting("ULTIMAPOZ"), "14");
    // A modified position does not touch the proposal.
    EXPECT_TRUE(f.run("101", "1", false, [&] {
        f.select("ALFA", "1", "1");
        f.dlg.PozitiaE->setText("30");
    }));
    EXPECT_EQ(f.r.host.ReadMachineSetting("ULTIMAPOZ"), "14");
}

TEST(ModiROL, RollNumberIsUniqueWithinTheLocality)
{
    // "0" and an empty roll mean no roll number and may repeat: household 101 already has "0".
    // Other rolls are compared within one locality, across its volumes, leaving out the household
    // being modified.
    const struct {
        const char* idid;
        const char* loc;
        const char* rol;
        bool accepted;
    } cases[] = {
        {"-1", "ALFA", "0", true},
        {"-1", "ALFA", "", true},
        {"-1", "ALFA", "r1", false},     // typed in lower case, cleaned: R1 of household 100
        {"-1", "ALFA", " R1 ", false},
        {"100", "ALFA", "R1", true},     // the household itself
        {"-1", "ALFA", "R9", true},      // R9 is in BETA
        {"-1", "BETA", "R9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.idid) + " " + c.loc + " '" + c.rol + "'");
        // A fresh register and dialog for each case, so an accepted case cannot influence the next
        // one.
        Fixture f;
        // Volume id 3 is ALFA's volume 10 and id 5 is BETA's volume 1. Position 7 is free in both,
        // so the roll is the only possible reason for a refusal.
        const QString idvol = QLatin1String(c.loc) == QLatin1String("ALFA") ? "3" : "5";
        const bool ok = f.run(c.idid, idvol, false, [&] {
            f.select(c.loc, "1", QLatin1String(c.loc) == QLatin1String("ALFA") ? "10" : "1");
            f.dlg.PozitiaE->setText("7");
            // setText bypasses the keyboard, so the capitals are made here; the spaces around " R1
            // " are left for the dialog to remove.
            f.dlg.ROLE->setText(QString::fromLatin1(c.rol).toUpper());
        });
        EXPECT_EQ(ok, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(f.balloonAt(), "ROLE");
            // The message names the place of the household that holds the roll, volume 1 position
            // 1, and not volume 10 where the new one was being added.
            if (QLatin1String(c.loc) == QLatin1String("ALFA"))
                EXPECT_EQ(f.balloon(), "ROLUL R1 exista in ALFA la Volumul 1\n pozitia 1 TIP 1!");
            else
                EXPECT_EQ(f.balloon(), "ROLUL R9 exista in BETA la Volumul 1\n pozitia 1 TIP 1!");
        }
    }
}

TEST(ModiROL, PositionBeyondTheCapacityAsksAndNoKeepsTheDialogOpen)
{
    Fixture f;
    // Answers are used in the order queued: No for the click inside fill, Yes for the one made by
    // run.
    TErori::Instance().Answer(TErori::mrNo);
    TErori::Instance().Answer(TErori::mrYes);
    int clicks = 0;
    const bool ok = f.run("-1", "1", true, [&] {
        f.dlg.PozitiaE->setText("51");
        QTest::mouseClick(f.dlg.MemoBut, Qt::LeftButton);   // answered Nu
        // Stays 0 if the dialog closed after No, which the final result alone would not show.
        clicks = f.dlg.isVisible() ? 1 : 0;
        // the runner's click then asks again and is answered Da
    });
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(ok);
    const auto& shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, "Adaugare Pozitie");
    EXPECT_EQ(shown[0].text, "\rNumarul de pozitie depaseste 50 !\rContinuam asa?");
    EXPECT_EQ(shown[0].kind, TErori::mtWarning);
    EXPECT_EQ(shown[0].buttons, TErori::mbYesNo);

    // Position 50 asks nothing.
    Fixture g;
    // The capacity itself is still allowed: 50 of 50 passes silently, and the question starts at
    // 51.
    EXPECT_TRUE(g.run("-1", "1", true, [&] { g.dlg.PozitiaE->setText("50"); }));
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

TEST(ModiROL, TakenPositionAsksWhetherToInsertThere)
{
    // Position 2 of volume 1 belongs to household 101. No refuses the position, while Yes accepts
    // it and sets InsertHere, which tells the caller to insert there.
    for (const quint16 answer : {TErori::mrNo, TErori::mrYes}) {
        Fixture f;
        TErori::Instance().Answer(answer);
        const bool ok = f.run("-1", "1", true, [&] { f.dlg.PozitiaE->setText("2"); });
        EXPECT_EQ(ok, answer == TErori::mrYes);
        EXPECT_EQ(f.dlg.InsertHere, answer == TErori::mrYes);
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].title, "Verificare pozitie");
        EXPECT_EQ(TErori::Instance().Shown()[0].text,
                  "Pozitia 2 exista deja!\rDoriti sa inseram pozitia in acel loc ?");
    }
    // The household's own position is not taken by itself; the same number in another volume is free.
    Fixture g;
    EXPECT_TRUE(g.run("101", "1", false, [&] {
        g.select("ALFA", "1", "1");
        g.dlg.PozitiaE->setText("2");
    }));
    // Position 1 is taken in volumes 1 and 2 of ALFA but not in volume 10, so nothing is asked.
    EXPECT_TRUE(g.run("101", "1", false, [&] {
        g.select("ALFA", "1", "10");
        g.dlg.PozitiaE->setText("1");
    }));
    // The lists are not locked, so the id follows the selection and replaces the "1" passed in.
    EXPECT_EQ(g.dlg.IdVol, "3");
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

TEST(ModiROL, ModifiedPositionNeedsAnExistingVolume)
{
    Fixture f;
    const bool ok = f.run("101", "1", false, [&] {
        // The volume list offers every number whatever its type, so a combination that does not
        // exist can be selected and has to be caught on saving.
        f.select("ALFA", "2", "2");   // ALFA has no volume 2 of type 2
        f.dlg.PozitiaE->setText("3");
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(f.balloon(), "Volumul 2 loc.ALFA TIP 2 nu exista!");
    EXPECT_EQ(f.balloonAt(), "VolumC");
    // After a refusal the id is empty, not the "1" that was passed in.
    EXPECT_EQ(f.dlg.IdVol, "");

    EXPECT_TRUE(f.run("101", "1", false, [&] {
        f.select("ALFA", "2", "1");
        f.dlg.PozitiaE->setText("3");
    }));
    EXPECT_EQ(f.dlg.IdVol, "4");
}

TEST(ModiROL, MissingLocalityOrVolumeIsAMessage)
{
    Fixture f;
    EXPECT_FALSE(f.run("101", "1", false, [&] {
        // Index -1 leaves the list without a selection, which a user cannot be assumed to have
        // avoided.
        f.dlg.LocalitC->setCurrentIndex(-1);
        f.dlg.PozitiaE->setText("3");
    }));
    // run has filled the lists again, so the locality is back and only the volume is missing.
    EXPECT_FALSE(f.run("101", "1", false, [&] {
        f.dlg.VolumC->setCurrentIndex(-1);
        f.dlg.PozitiaE->setText("3");
    }));
    const auto& shown = TErori::Instance().Shown();
    // Both runs share one script, so their messages add up. These two checks use a message window,
    // unlike the missing position, which gets a balloon.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, "Verificare Pozitie");
    EXPECT_EQ(shown[0].text, "Nu ati ales Localitatea!!");
    EXPECT_EQ(shown[0].kind, TErori::mtError);
    EXPECT_EQ(shown[0].buttons, TErori::mbOK);
    EXPECT_EQ(shown[1].text, "Nu ati ales Volumul!!");
}

TEST(ModiROL, EnterMovesOnAndEscCancels)
{
    Fixture f;
    f.dlg.FillLists({"ALFA"});
    // Opened without run, whose final click on the save button would disturb the check of Esc.
    const bool ok = volfix::whileOpen<bool>(&f.dlg, [&] {
        f.dlg.PozitiaE->setFocus();
        QTest::keyClick(f.dlg.PozitiaE, Qt::Key_Return);
        EXPECT_TRUE(f.dlg.isVisible());
        // Enter passes the focus to the next field and does not press the save button.
        EXPECT_EQ(f.dlg.focusWidget(), f.dlg.PagE);
        QTest::keyClick(f.dlg.PagE, Qt::Key_Escape);
    }, [&] { return f.dlg.Execute("Adaugare pozitie", "-1", "1", true, 50); });
    EXPECT_FALSE(ok);
    // Cancelling stores no proposal, just as a refusal does not.
    EXPECT_EQ(f.r.host.ReadMachineSetting("ULTIMAPOZ"), "");
}

} // namespace
