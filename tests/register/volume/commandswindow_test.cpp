// The volume and position commands and the renumbering from the household window, offscreen,
// with the questions answered by the test.
#include "register/householdwindow.h"
#include "platform/ui/distinctlists.h"
#include "register/positiondialog.h"
#include "register/previousimportdialog.h"
#include "register/volumedialog.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "register/household.h"
#include "register/volume/volume_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

using volfix::Register;

namespace {

// Each test fills a small register with its own volumes and households, then drives the window's
// buttons through open() and reads the tables afterwards.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ev = std::make_unique<TEvidente>(r.host, r.host);
        // Fixes the year that a new household receives, so the adding test can expect 2017
        // whatever the date of the run.
        ev->YearSource = [] { return QStringLiteral("2017"); };
        ev->SetVolumeDialog(new TVolAdd(r.host, r.host, ev.get()));
    }
    // The hook is global. It is cleared here as well, so that a test stopped early by a failed
    // ASSERT does not leave it throwing in the next one.
    void TearDown() override { household::BeforeStatement = nullptr; }

    // Opens the window at the given volume, and at a position if one is given, runs action while
    // it is shown and closes it again. Returns only when the window is closed.
    void open(const std::function<void()>& action, const QString& loc, const QString& tip, const QString& vol,
              const QString& poz = {})
    {
        // If the window were never shown, action and all its checks would be skipped silently;
        // this flag turns that into a failure.
        bool ran = false;
        testsupport::whenShown(ev.get(), [&] {
            ran = true;
            action();
            // Execute below does not return while the window is open, and action may already have
            // closed it.
            if (ev->isVisible()) ev->reject();
        });
        ev->Execute(loc, tip, vol, poz);
        EXPECT_TRUE(ran);
    }
    // A household that the window does not list but that still takes up a position in its volume.
    // Counting, shifting and renumbering have to be tested against such rows.
    void hidden(qint64 idid, qint64 idvol, int poz)
    {
        r.exec("INSERT INTO " + r.table("Identificare") + " (IDID, IDVOL, POZ, ANULIN) VALUES (?, ?, ?, 2019)",
               {idid, idvol, poz});
    }
    qint64 poz(qint64 idid)
    {
        return sql::Database::instance()
            .scalar("SELECT POZ FROM " + r.table("Identificare") + " WHERE IDID=?", {idid})
            .toLongLong();
    }
    QString lastLog()
    {
        // The highest IDLOG is the newest line.
        return sql::Database::instance().scalar("SELECT ACTIUNE FROM " + r.table("Log") + " ORDER BY IDLOG DESC").toString();
    }

    // Kept before ev: the window is built from r.host and, being declared later, is destroyed
    // first.
    Register r;
    std::unique_ptr<TEvidente> ev;
};

TEST_F(Commands, DeletingPosition3Of5WithAndWithoutTheShift)
{
    const struct {
        quint16 shift;
        QList<qint64> left;
    } cases[] = {{TErori::mrYes, {1, 2, 3, 4}}, {TErori::mrNo, {1, 2, 4, 5}}};
    for (const auto& c : cases) {
        // Both cases use the same register, so the second one has to start again from five
        // untouched positions.
        r.exec("DELETE FROM " + r.table("Identificare"));
        r.exec("DELETE FROM " + r.table("Volume"));
        r.volume(5, "X", 1, 2);
        for (int p = 1; p <= 5; ++p)
            r.household(100 + p, 5, p);
        // Its issued certificate's file goes; the operator's photo stays where it is.
        const QString certificates = r.dir.file("Adeverinte"), photo = r.dir.file("poza.jpg");
        QDir().mkpath(certificates);
        r.host.WriteMachineSetting("CALEADEV", certificates);
        testsupport::writeFile(certificates + "/77.rtf", "{\\rtf1}");
        testsupport::writeFile(certificates + "/78.fodt", "<office:document/>");
        testsupport::writeFile(certificates + "/78.docx", "PK");
        testsupport::writeFile(photo, "jpg");
        r.exec("INSERT INTO " + r.table("AdevElib") + " (IDADEVEL, IDID) VALUES (77, 103)");
        r.exec("INSERT INTO " + r.table("AdevElib") + " (IDADEVEL, IDID) VALUES (78, 103)");
        // The photo is only referred to by its path. Its row goes with the household, the file on
        // disk stays.
        r.exec("INSERT INTO " + r.table("Fisiere") + " (IDID, FISIER) VALUES (103, ?)", {photo});
        // A new scope in each pass, so that the two questions are counted from zero every time.
        TErori::ScriptScope script;
        // Answers are used in the order queued: first whether to delete, then whether to renumber
        // the following positions.
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(c.shift);
        open([&] { ev->DelPozB->click(); }, "X", "1", "2", "3");
        QList<qint64> left;
        // Household 103 held position 3. With the shift, 104 and 105 move from 4 and 5 to 3 and 4;
        // without it the gap stays.
        for (qint64 id : {101, 102, 104, 105})
            left << poz(id);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(r.count("Identificare", "IDID=103"), 0);
        EXPECT_EQ(r.count("AdevElib", "IDID=103") + r.count("Fisiere", "IDID=103"), 0);
        EXPECT_FALSE(QFile::exists(certificates + "/77.rtf"));
        EXPECT_FALSE(QFile::exists(certificates + "/78.fodt"));
        EXPECT_FALSE(QFile::exists(certificates + "/78.docx"));
        EXPECT_TRUE(QFile::exists(photo));
        EXPECT_EQ(lastLog(), "Stergere Pozitie 3 Vol.2 loc.X");
        ASSERT_EQ(TErori::Instance().Shown().size(), 2);
        EXPECT_EQ(TErori::Instance().Shown()[0].text, "Doriti sa stergeti Pozitia 3 din Volumul 2 loc.X ??");
        EXPECT_EQ(TErori::Instance().Shown()[1].text, "Dupa stergere, renumerotam pozitiile urmatoare?");
    }
}

TEST_F(Commands, DeletingTheOnlyListedPositionDeletesTheVolume)
{
    r.volume(1, "A", 1, 1);
    r.household(10, 1, 1);
    r.volume(2, "X", 1, 2);
    r.household(20, 2, 1);
    // This row is why volume 2 is not really empty once household 20 is gone: the command looks
    // only at the listed positions and still turns into a volume deletion.
    hidden(21, 2, 2);
    TErori::ScriptScope script;
    // The volume deletion asks twice, so two answers are needed.
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrYes);
    open([&] {
        ev->DelPozB->click();
        // The locality X has no volume left, so the window must move on to what remains, here
        // household 10 in A.
        EXPECT_EQ(ev->LocalitC->currentText(), "A");
        EXPECT_EQ(ev->DBText1->text(), "OM 10");
        EXPECT_TRUE(ev->isEnabled());
    }, "X", "1", "2");
    ASSERT_EQ(TErori::Instance().Shown().size(), 2);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, "Stergere volum");
    EXPECT_EQ(TErori::Instance().Shown()[0].text, "Doriti sa stergeti Volumul 2 din X ??");
    EXPECT_EQ(TErori::Instance().Shown()[1].text, "ATENTIE !\rIl stergem de tot de tot !!\rSigur continuam ?");
    EXPECT_EQ(r.count("Volume", "IDVOL=2"), 0);
    EXPECT_EQ(r.count("Identificare", "IDVOL=2"), 0);   // the hidden household too
    EXPECT_EQ(lastLog(), "Stergere Volumul 2 loc.X");
}

TEST_F(Commands, AFailedVolumeDeletionChangesNothingAndGivesTheWindowBack)
{
    r.volume(2, "X", 1, 2);
    r.household(20, 2, 1);
    r.household(21, 2, 2);
    // Taken before the command, to prove that everything removed ahead of the failing table is
    // restored.
    const auto before = r.snapshot();
    // Throws in the middle of the deletion, when the hook is called with CAP7, like a database
    // error at that point.
    household::BeforeStatement = [](const QString& t) {
        if (t == QLatin1String("CAP7")) throw sql::SqlError("Disc plin");
    };
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrYes);
    // The third answer closes the message that shows the error text.
    TErori::Instance().Answer(TErori::mrOk);
    open([&] {
        ev->DelVolB->click();
        EXPECT_TRUE(ev->isEnabled());
        // The list must be open again after the failure, with both households still counted.
        EXPECT_TRUE(ev->Ox.Active());
        EXPECT_EQ(ev->PozAfis->text(), "2");
    }, "X", "1", "2");
    ASSERT_EQ(TErori::Instance().Shown().size(), 3);
    EXPECT_EQ(TErori::Instance().Shown()[2].text, "Disc plin");
    household::BeforeStatement = nullptr;
    EXPECT_TRUE(r.snapshot() == before);
}

TEST_F(Commands, AddingAtATakenPositionShiftsTheFollowingOnesHiddenToo)
{
    r.volume(2, "X", 1, 2);
    r.household(20, 2, 1);
    r.household(21, 2, 2);
    hidden(22, 2, 3);
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrYes);   // insert at the taken position
    open([&] {
        // Set up before the click that opens the dialog, as that click returns only once the
        // dialog is closed.
        testsupport::whenShown(ev->ModiROL, [&] {
            EXPECT_EQ(ev->ModiROL->windowTitle(), "Adaugare pozitie");
            EXPECT_FALSE(ev->ModiROL->VolumC->isEnabled());
            ev->ModiROL->PozitiaE->setText("2");
            // Position 2 belongs to household 21; this box and the question answered above
            // together let the new household take it.
            ev->ModiROL->PozNoua->setChecked(true);
            ev->ModiROL->MemoBut->click();
            // Reached with the dialog open only if the save was refused; closing it lets the click
            // return and the checks below fail normally instead of hanging.
            if (ev->ModiROL->isVisible()) ev->ModiROL->reject();
        });
        ev->AddPozB->click();
        EXPECT_EQ(ev->DBText5->text(), "2");
        EXPECT_EQ(ev->Ox.AsInteger("ANULIN"), 2017);
        // Counts the listed households only: 20, the new one and 21. The hidden one is not
        // included, but its position still moves from 3 to 4, or it would collide with 21.
        EXPECT_EQ(ev->PozAfis->text(), "3");
    }, "X", "1", "2");
    EXPECT_EQ(poz(20), 1);
    EXPECT_EQ(poz(21), 3);
    EXPECT_EQ(poz(22), 4);
}

TEST_F(Commands, MovingTheOnlyListedPositionKeepsTheOldVolumeWhileAHiddenHouseholdRemains)
{
    // The two passes differ only in the hidden row, so that row alone decides whether volume 2
    // survives.
    for (bool withHidden : {true, false}) {
        SCOPED_TRACE(withHidden);
        r.exec("DELETE FROM " + r.table("Identificare"));
        r.exec("DELETE FROM " + r.table("Volume"));
        r.volume(2, "X", 1, 2);
        r.volume(3, "X", 1, 3);
        r.household(20, 2, 1);
        r.household(30, 3, 1);
        if (withHidden) hidden(21, 2, 2);
        open([&] {
            testsupport::whenShown(ev->ModiROL, [&] {
                EXPECT_EQ(ev->ModiROL->NumeL->text(), "OM 20");
                ui::SelectComboItem(ev->ModiROL->VolumC, "3");
                ev->ModiROL->PozitiaE->setText("2");
                ev->ModiROL->MemoBut->click();
            });
            ev->ModiPozB->click();
            // The window follows the moved household into volume 3, where it stands at position 2
            // behind household 30.
            EXPECT_EQ(ev->VolumC->currentText(), "3");
            EXPECT_EQ(ev->DBText1->text(), "OM 20");
            EXPECT_EQ(ev->DBText5->text(), "2");
        }, "X", "1", "2");
        // Volume 2 lists nobody after the move in both passes. It is deleted only when no row at
        // all refers to it, otherwise the hidden household would be left without a volume.
        EXPECT_EQ(r.count("Volume", "IDVOL=2"), withHidden ? 1 : 0);
    }
}

TEST_F(Commands, ModifyingAVolumeWritesItsLogLineAndRenumbersItOnRequest)
{
    // The last two arguments are the number of positions, 50, and the SIRUTA code that the dialog
    // shows.
    r.volume(2, "ALBA", 1, 2, 50, "111");
    r.household(20, 2, 7);
    r.household(21, 2, 3);
    hidden(22, 2, 5);
    open([&] {
        testsupport::whenShown(ev->VolAdd, [&] {
            EXPECT_EQ(ev->VolAdd->TitleL->text(), "Modificare Volum");
            EXPECT_TRUE(ev->VolAdd->RenumC->isVisible());
            EXPECT_EQ(ev->VolAdd->VolumE->text(), "2");
            EXPECT_EQ(ev->VolAdd->SirutaC->currentText(), "111");
            ev->VolAdd->VolumE->setText("3");
            // Emptying the field does not erase the code: the volume still has 111 after the save.
            ev->VolAdd->SirutaC->setEditText("");
            ev->VolAdd->RenumC->setChecked(true);
            ev->VolAdd->MemoBut->click();
            if (ev->VolAdd->isVisible()) ev->VolAdd->reject();
        });
        ev->ModiVolB->click();
        EXPECT_EQ(ev->VolumC->currentText(), "3");
        EXPECT_TRUE(ev->isEnabled());
    }, "ALBA", "1", "2");
    EXPECT_EQ(lastLog(), "Modificare Volum 2 loc.ALBA TIP 1 in Volum 3 / ALBATIP 1 pozitii 50");
    EXPECT_EQ(r.count("Volume", "SIRUTA='111'"), 1);
    // Renumbering keeps the order and closes the gaps, with the hidden household counted:
    // positions 3, 5 and 7 become 1, 2 and 3.
    EXPECT_EQ(poz(21), 1);
    EXPECT_EQ(poz(22), 2);
    EXPECT_EQ(poz(20), 3);
    EXPECT_TRUE(ev->VolAdd->RenumC->isChecked());   // kept for the next use
}

TEST_F(Commands, RenumberingAsksRefusesWhenThereIsNoRoomAndReportsSuccess)
{
    r.volume(1, "X", 1, 1, 50);
    r.volume(2, "X", 1, 2, 50);
    // Positions 2, 4 up to 120 in volume 1, so the renumbering has gaps to close.
    for (int p = 1; p <= 60; ++p)
        r.household(100 + p, 1, p * 2);
    for (int p = 1; p <= 60; ++p)
        r.household(200 + p, 2, p);
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    // There are 120 households for 2 volumes of 50 positions, so 20 are missing. The refusal must
    // come before anything is written.
    const auto before = r.snapshot();
    open([&] { ev->RenumB->click(); }, "X", "1", "1");
    ASSERT_EQ(TErori::Instance().Shown().size(), 2);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, "Renumerotare");
    EXPECT_EQ(TErori::Instance().Shown()[0].text, "Doriti sa renumerotati localitatea X TIP 1\rincepand cu volumul 1?");
    EXPECT_EQ(TErori::Instance().Shown()[1].text,
              "Nu aveti pozitii sufiecente in volume pentru renumerotare!\rMai adaugati volume pentru 20 pozitii!");
    EXPECT_TRUE(r.snapshot() == before);

    // With 60 positions each, the two volumes hold exactly the 120 households, so a full fit is
    // accepted.
    r.exec("UPDATE " + r.table("Volume") + " SET NRFILE=60");
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    open([&] {
        ev->RenumB->click();
        EXPECT_EQ(ev->DBText5->text(), "60");   // the list's last row
        EXPECT_TRUE(ev->isEnabled());
    }, "X", "1", "1");
    EXPECT_EQ(TErori::Instance().Shown().back().text, "Renumerotarea s-a facut cu bine!");
    // Household 160 was at position 120 and is the last in volume 1; 201 begins volume 2 at 1
    // again, since positions count from 1 in every volume.
    EXPECT_EQ(poz(160), 60);
    EXPECT_EQ(poz(201), 1);
}

TEST(PreluareMod, AcceptsFiftyToAHundredPositions)
{
    Register r;
    TPreluareMod dlg(r.host);
    EXPECT_EQ(dlg.NrPoz->text(), "50");
    EXPECT_TRUE(dlg.CuReordonare->isChecked());
    EXPECT_EQ(dlg.Criteriu->currentIndex(), 0);
    // Values on both sides of each limit: 50 and 100 are still accepted.
    for (const auto& [text, accepted] : std::vector<std::pair<QString, bool>>{
             {"49", false}, {"50", true}, {"100", true}, {"101", false}}) {
        SCOPED_TRACE(text.toStdString());
        // Read by the lambda while Execute runs, so it has to live outside it. It tells a refused
        // value, which leaves the dialog open, from a dialog that closed with a negative result.
        bool stillOpen = false;
        testsupport::whenShown(&dlg, [&] {
            dlg.NrPoz->setText(text);
            dlg.MemoBut->click();
            stillOpen = dlg.isVisible();
            // A refused value has to be followed by a cancel, otherwise Execute would not return;
            // the cancel is what makes it return false.
            if (stillOpen) dlg.reject();
        });
        EXPECT_EQ(dlg.Execute(), accepted);
        EXPECT_EQ(stillOpen, !accepted);
        EXPECT_EQ(dlg.NrPoz->text(), text);   // kept for the next use
    }
}

} // namespace
