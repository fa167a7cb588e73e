// The household window offscreen: its opening, the list cascade, page switching, read-only
// work, the progress panel after a failure, the person search and the error panel.
#include "register/householdwindow.h"
#include "platform/ui/windowsui.h"

#include "platform/ui/messagewindow.h"
#include "core/templates/workbookexport.h"
#include "register/opisorderdialog.h"
#include "register/personsearch.h"
#include "register/volumedialog.h"
#include "platform/ui/numericedit.h"
#include "platform/shell/shell.h"
#include "platform/ui/balloon.h"
#include "register/householdwindow/register_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Fixture that gives every test a fresh register, filled in SetUp, and a household window built on
// it. A test sets up pages, callbacks or extra rows first and then calls open, whose action runs
// while the window is up. What the action did to the window or the settings can still be checked
// after open returns.
class Evidente : public ::testing::Test {
protected:
    // The rows go in out of order on purpose: BETA before ALFA, volume 4 before 3, volume 9 before
    // 1, and position 2 before position 1. A window that showed rows in the order they were stored
    // would fail the tests. Household 103 is entered in 2019, after the working year 2017 fixed
    // below, so it must not be counted in volume 1 of ALFA.
    void SetUp() override
    {
        // Two localities; BETA has types 2 and 3, type 2 volumes 3 and 4; volume 9 is empty.
        r.volume(1, "BETA", 3, 1);
        r.volume(2, "BETA", 2, 4);
        r.volume(3, "BETA", 2, 3);
        r.volume(4, "ALFA", 2, 2);
        r.volume(5, "ALFA", 1, 9);
        r.volume(6, "ALFA", 1, 1);
        r.household(101, 6, 2, "POPESCU ION", {{"STRADA1", "Lunga"}, {"NR1", "7"}});
        r.household(102, 6, 1, "IONESCU DAN", {});
        r.household(103, 6, 3, "VIITOR", {{"ANULIN", 2019}});
        r.household(201, 3, 1, "B3 UNU", {});
        r.household(202, 3, 2, "B3 DOI", {});
        r.household(203, 2, 1, "B4 UNU", {});
        r.member(102, 2017, 1, "IONESCU", "DAN", {{"INIT", "V"}});
        r.member(102, 2017, 2, "IONESCU", "ANA");
        r.member(101, 2017, 1, "POPESCU", "ION");
        // The same host serves both constructor arguments, so a change to r.host reaches the
        // window in either role.
        ev = std::make_unique<TEvidente>(r.host, r.host);
        // A fixed year keeps the expected lists the same whatever the clock says. Member rows have
        // to carry 2017 to show up in it.
        ev->YearSource = [] { return QStringLiteral("2017"); };
    }

    // Runs the window with the action hooked to its showing. The hook is set before Execute
    // because Execute does not return until the window is closed, and the reject is what closes it
    // when the action has not. The ran flag makes a test fail if its checks were never reached. An
    // ASSERT inside the action leaves just the lambda, so the window is still rejected.
    void open(std::function<void()> action, const QString& loc = {}, const QString& tip = {},
              const QString& vol = {}, const QString& poz = {})
    {
        bool ran = false;
        regfix::whenShown(ev.get(), [this, action, &ran] {
            ran = true;
            action();
            if (ev->isVisible()) ev->reject();
        });
        ev->Execute(loc, tip, vol, poz);
        EXPECT_TRUE(ran);
    }

    // A page that counts its loads and closes.
    void countingPage(int n)
    {
        // The three callbacks are load, close and read-only, in that order; the last is left empty
        // here.
        ev->InstallPage(n, {[this] { ++loads; }, [this] { ++closes; }, {}});
    }

    // Declared before ev, so it is destroyed after it: the window refers to r.host and must go
    // first.
    regfix::Register r;
    std::unique_ptr<TEvidente> ev;
    int loads = 0, closes = 0;
};

// With no place named, the window settles on ALFA, then type 1 rather than 2, then volume 1 rather
// than 9, and on the household at position 1.
TEST_F(Evidente, OpensOnTheFirstHouseholdOfTheLowestTypeAndVolume)
{
    open([this] {
        EXPECT_EQ(ev->windowTitle(), "Evidenta gospodarii");
        EXPECT_EQ(ev->Anul->text(), "2017");
        EXPECT_EQ(ev->LocalitC->currentText(), "ALFA");
        EXPECT_EQ(ev->TipRAC->currentText(), "1");
        EXPECT_EQ(ev->VolumC->currentText(), "1");
        EXPECT_EQ(ev->CurrentPage, 1);
        EXPECT_EQ(ev->PozAfis->text(), "2");   // position 3 entered in 2019
        EXPECT_EQ(ev->DBText1->text(), "IONESCU DAN");
        EXPECT_EQ(ev->DBText2->text(), "ALFA");
        EXPECT_EQ(ev->DBText3->text(), "1");
        EXPECT_EQ(ev->DBText4->text(), "1");
        EXPECT_EQ(ev->DBText5->text(), "1");
        // 100 is the default nrfile that the fixture gives a volume.
        EXPECT_EQ(ev->DBText6->text(), "100");
        // INIT goes between the surname and the first name, and a member without it, such as ANA,
        // gets no gap or dot.
        EXPECT_EQ(ev->ListaMembriM->toPlainText(), "1. IONESCU V. DAN\n2. IONESCU ANA");
        EXPECT_EQ(ev->SMDBGrid3->model()->rowCount(), 2);
        // Row 1 is the household at position 2; its address is put together from STRADA1 and NR1.
        EXPECT_EQ(ev->SMDBGrid3->model()->index(1, 3).data().toString(), "str.Lunga nr.7");

        // Moving in the grid moves the current household.
        ev->SMDBGrid3->setCurrentIndex(ev->SMDBGrid3->model()->index(1, 0));
        EXPECT_EQ(ev->DBText1->text(), "POPESCU ION");
        EXPECT_EQ(ev->ListaMembriM->toPlainText(), "1. POPESCU ION");
        ev->findChild<QToolButton*>("NavFirst")->click();
        EXPECT_EQ(ev->DBText5->text(), "1");
    });
    // The household data set is closed together with the window, so nothing may read Ox after
    // Execute returns.
    EXPECT_FALSE(ev->Ox.Active());
}

// The four texts are locality, type, volume and position. Position 2 is grid row 1, as rows count
// from 0.
TEST_F(Evidente, OpensOnANamedHousehold)
{
    open([this] {
        EXPECT_EQ(ev->LocalitC->currentText(), "BETA");
        EXPECT_EQ(ev->TipRAC->currentText(), "2");
        EXPECT_EQ(ev->VolumC->currentText(), "3");
        EXPECT_EQ(ev->DBText1->text(), "B3 DOI");
        EXPECT_EQ(ev->SMDBGrid3->currentIndex().row(), 1);
    }, "BETA", "2", "3", "2");
    // A position the volume does not have leaves the list on its first row.
    open([this] { EXPECT_EQ(ev->DBText5->text(), "1"); }, "BETA", "2", "3", "77");
}

TEST_F(Evidente, CascadePicksTheLowestTypeAndVolumeAndAnEmptyVolumeDisablesThePages)
{
    // Gives page 5 its callbacks, without which its button could not be expected to be enabled
    // below.
    countingPage(5);
    r.volume(7, "TEIUS", 1, 1);
    r.volume(8, QString::fromUtf8("\u015eOIMU\u015e"), 1, 1);
    open([this] {
        QStringList localities;
        for (int i = 0; i < ev->LocalitC->count(); ++i) localities << ev->LocalitC->itemText(i);
        // The S with cedilla must sort as a letter next to S. By plain character code it would
        // come after T, and TEIUS would stand before it.
        EXPECT_EQ(localities, QStringList({"ALFA", "BETA", QString::fromUtf8("\u015eOIMU\u015e"), "TEIUS"}));
        EXPECT_TRUE(ev->But[5]->isEnabled());
        EXPECT_TRUE(ev->But[6]->isEnabled());   // chapter 12, installed by the window
        // Choosing a locality refills type and volume: BETA has types 2 and 3, so 2 is taken, then
        // volumes 3 and 4, so 3 is taken, and its first household is shown.
        ev->LocalitC->setCurrentText("BETA");
        EXPECT_EQ(ev->TipRAC->currentText(), "2");
        EXPECT_EQ(ev->VolumC->currentText(), "3");
        EXPECT_EQ(ev->DBText1->text(), "B3 UNU");
        ev->VolumC->setCurrentText("4");
        EXPECT_EQ(ev->DBText1->text(), "B4 UNU");

        ev->LocalitC->setCurrentText("ALFA");
        ev->VolumC->setCurrentText("9");
        EXPECT_EQ(ev->PozAfis->text(), "0");
        EXPECT_EQ(ev->DBText1->text(), "");
        // Pages 5 and 6, enabled a moment ago, go off with the others because there is no
        // household for them to show. Page 1 stays usable, so the clerk can still pick another
        // volume.
        for (int n = 2; n <= TEvidente::PageCount; ++n)
            EXPECT_FALSE(ev->But[n]->isEnabled()) << n;
        EXPECT_TRUE(ev->But[1]->isEnabled());
        EXPECT_TRUE(ev->isEnabled());
        EXPECT_FALSE(ev->Panel9->isVisible());
    });
}

// Traces the two counters: the first click makes loads 1, a second click on the same page changes
// nothing, the move gives closes 1 and loads 2, and going back to page 1 gives closes 2. Each load
// is thus paired with one close.
TEST_F(Evidente, ThePageShownIsNotReloadedAndFollowsTheHousehold)
{
    countingPage(5);
    open([this] {
        ev->But[5]->click();
        EXPECT_EQ(ev->CurrentPage, 5);
        EXPECT_EQ(ev->PageControl1->currentWidget(), ev->P[5]);
        EXPECT_EQ(loads, 1);
        ev->But[5]->click();
        EXPECT_EQ(loads, 1);

        // Another household while the page is shown: closed and loaded again for it.
        ev->OxMoveTo(2);
        // OxMoveTo counts from 1: 2 is the second household of the list, POPESCU ION.
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(loads, 2);
        EXPECT_EQ(ev->CurrentPage, 5);

        ev->But[1]->click();
        EXPECT_EQ(closes, 2);
        EXPECT_EQ(ev->CurrentPage, 1);
        EXPECT_EQ(ev->DBText1->text(), "POPESCU ION");   // page 1 keeps the household
        ev->But[1]->click();
        EXPECT_EQ(loads, 2);
    });
    // Page 5 was already closed on the way back to page 1, so shutting the window must not close
    // it a second time.
    EXPECT_EQ(closes, 2);
}

// Opens the window three times: without a receiver, with one and a household, and with one but an
// empty volume.
TEST_F(Evidente, ListPositionHandsOnTheCurrentHouseholdOrRefusesAnEmptyList)
{
    open([&] { EXPECT_FALSE(ev->Button4->isEnabled()); });   // nothing connected yet
    QStringList handed;
    ev->ListPosition = [&](const QString& loc, const QString& tip, const QString& vol, const QString& poz) {
        handed = {loc, tip, vol, poz};
    };
    open([&] {
        EXPECT_TRUE(ev->Button4->isEnabled());
        ev->Button4->click();
    }, "ALFA", "1", "1", "2");
    EXPECT_EQ(handed, (QStringList{"ALFA", "1", "1", "2"}));
    // Emptied so that the check after the next opening shows whether the callback ran again.
    handed.clear();
    TErori::ScriptScope script;
    // The reply is set before the click that brings up the message.
    TErori::Instance().Answer(TErori::mrOk);
    open([&] { ev->Button4->click(); }, "ALFA", "1", "9");
    EXPECT_TRUE(handed.isEmpty());
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Tiparire Pozitie"));
    EXPECT_EQ(TErori::Instance().Shown()[0].text, QStringLiteral("\rNu aveti ce lista!"));
}

TEST_F(Evidente, ReadOnlyHidesTheEditingButtons)
{
    // The frame is tied to the window just by its parent page and its object name, so the name has
    // to stay Panel6 for it to be hidden in read-only work.
    auto* panel = new QFrame(ev->P[3]);
    panel->setObjectName("Panel6");
    bool pageReadOnly = false;
    ev->InstallPage(3, {[] {}, [] {}, [&pageReadOnly](bool ro) { pageReadOnly = ro; }});
    r.host.ReadOnly = true;
    open([&] {
        for (const char* name : {"AddVolB", "ModiVolB", "DelVolB", "RenumB", "ExportB", "AddPozB", "ModiPozB", "DelPozB"})
            EXPECT_FALSE(ev->findChild<QPushButton*>(name)->isVisible()) << name;
        for (const char* name : {"SearchB", "AdevBut", "Button4"})
            EXPECT_TRUE(ev->findChild<QPushButton*>(name)->isVisible()) << name;
        // A child of a hidden page is never visible, so page 3 has to be shown before the panel's
        // own state means anything.
        ev->But[3]->click();
        EXPECT_FALSE(panel->isVisible());
        EXPECT_TRUE(pageReadOnly);
    });
    // The same window is opened again, which shows that the read-only state is taken afresh at
    // each opening, not kept from the first.
    r.host.ReadOnly = false;
    open([&] {
        EXPECT_TRUE(ev->AddVolB->isVisible());
        EXPECT_FALSE(ev->AddVolB->isEnabled());   // its feature comes later
        EXPECT_TRUE(ev->ExportB->isVisible());
        ev->But[3]->click();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_FALSE(pageReadOnly);
    });
}

TEST_F(Evidente, AFailureInsideAProgressBracketGivesTheWindowBack)
{
    // The load throws after one step of two and never reaches ProgressEnd, so the window itself
    // has to undo the bracket: enable itself, hide the panel and drop the wait cursor.
    ev->InstallPage(7, {[this] {
                            ev->ProgressBegin(2);
                            ev->ProgressStep();
                            throw sql::SqlError("Tabela deteriorata");
                        },
                        [] {}, {}});
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    open([this] {
        ev->But[7]->click();
        EXPECT_TRUE(ev->isEnabled());
        EXPECT_FALSE(ev->Panel9->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].text, "Tabela deteriorata");
        {
            // The scope disables the window while it lives and gives it back in its destructor, so
            // an early exit cannot leave it locked.
            TEvidente::ProgressScope progress(*ev, 2);
            EXPECT_FALSE(ev->isEnabled());
        }
        EXPECT_TRUE(ev->isEnabled());
        // A bar stepped past its maximum stays full.
        ev->ProgressBegin(2);
        for (int i = 0; i < 3; ++i) ev->ProgressStep();
        EXPECT_EQ(ev->Bar->value(), 2);
        // This bracket was opened by hand, without a scope, so it must be ended by hand too.
        ev->ProgressEnd();
    });
}

TEST_F(Evidente, PersonSearchMovesTheListToTheChosenHousehold)
{
    // The apostrophe checks that a name holding a quote character can be searched. Household 202
    // is in BETA, volume 3, position 2, far from the ALFA household the window opens on.
    r.member(202, 2017, 1, "O'NEIL", "PAUL");
    open([this] {
        // Hooked before the click, since the search window is answered while the click is still
        // being handled.
        regfix::whenShown(ev->OmFind, [this] {
            ev->OmFind->NumeP->setText("O'NEIL");
            ev->OmFind->MemoBut->click();
        });
        ev->SearchB->click();
        EXPECT_TRUE(ev->SearchB->isEnabled());
        EXPECT_EQ(ev->LocalitC->currentText(), "BETA");
        EXPECT_EQ(ev->VolumC->currentText(), "3");
        EXPECT_EQ(ev->DBText1->text(), "B3 DOI");
    });
    ev->OmFind->NumeP->clear();
}

// The first filter is a check box stored as DA or NU. The second is a choice between two buttons:
// NU selects Cap15ANeAn, and DA stands for the NeAzi button, as the 15B part shows.
TEST_F(Evidente, ContractListOptionsAreKeptInTheSettings)
{
    r.host.WriteSetting("CONST", "Cap15AFiltru1", "DA");
    r.host.WriteSetting("CONST", "Cap15AFiltru2", "NU");
    open([this] {
        EXPECT_TRUE(ev->Cap15ANeexpirate->isChecked());
        EXPECT_TRUE(ev->Cap15ANeAn->isChecked());
        // No 15B setting was written, so an absent value must read as unchecked.
        EXPECT_FALSE(ev->Cap15BNeexpirate->isChecked());
        ev->Cap15BNeexpirate->setChecked(true);
        ev->Cap15BNeAzi->setChecked(true);
    });
    EXPECT_EQ(r.host.ReadSetting("CONST", "Cap15AFiltru1"), "DA");
    EXPECT_EQ(r.host.ReadSetting("CONST", "Cap15AFiltru2"), "NU");
    EXPECT_EQ(r.host.ReadSetting("CONST", "Cap15BFiltru1"), "DA");
    EXPECT_EQ(r.host.ReadSetting("CONST", "Cap15BFiltru2"), "DA");
}

TEST_F(Evidente, ErrorPanelHidesAfterItsCountWhichANewMessageDoesNotRestart)
{
    ev->show();
    ev->ShowGridError("Aceasta linie/coloana se calculeaza automat !!");
    EXPECT_TRUE(ev->EroPanel->isVisible());
    EXPECT_TRUE(ev->StopErori->isActive());
    // Some of the count has to run off first. Otherwise a restarted timer would show about the
    // same remaining time as an untouched one, and the comparison below would prove nothing.
    testsupport::waitFor([this] { return ev->StopErori->remainingTime() < ev->StopErori->interval() - 20; },
                         "the error panel's count to run a while");
    const int left = ev->StopErori->remainingTime();
    ev->ShowGridError("Gradinile familiale au maxim 15 ari !");
    EXPECT_EQ(ev->EroText->text(), "Gradinile familiale au maxim 15 ari !");
    EXPECT_LE(ev->StopErori->remainingTime(), left);
    // Shortens the count so the test does not wait out the full interval.
    ev->StopErori->setInterval(1);
    ev->StopErori->start();
    testsupport::waitFor([this] { return !ev->EroPanel->isVisible(); }, "the error panel to hide");
    ev->hide();
}

// The longest refusal the panel shows (a total over its limit) wraps inside the window: the
// window keeps its size and "Inchide" stays where the clerk aims at it.
TEST_F(Evidente, ALongRefusalOnTheErrorPanelMovesNoButton)
{
    ev->show();
    // Sizes and positions are measured after the window is exposed, when its first layout is done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ev.get()));
    const QSize size = ev->size();
    const QPoint close = ev->CloseBut->mapTo(ev.get(), QPoint(0, 0));
    ev->ShowGridError("Valoare refuzata: randul 01 (Total bovine, ovine, caprine, porcine, cabaline, pasari si "
                      "alte animale) ar ajunge la 1123456788, peste limita de 999999999 !");
    testsupport::waitFor([this] { return ev->EroPanel->isVisible() && ev->EroText->height() > 0; }, "the panel to show");
    // Carries out the layout requests still queued, so the checks below see the geometry after the
    // text has wrapped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(ev->size(), size);
    EXPECT_EQ(ev->CloseBut->mapTo(ev.get(), QPoint(0, 0)), close);
    // The label must be at least as tall as its text needs at the present width, or the last lines
    // would be cut off.
    EXPECT_GE(ev->EroText->height(), ev->EroText->heightForWidth(ev->EroText->width()));
    ev->StopEroriTimer();
    ev->hide();
}

TEST_F(Evidente, OpisExportOfTheVolumeShown)
{
    TErori::ScriptScope script;
    // The export fills in a stored template, so the template has to be saved under this name
    // first.
    ASSERT_TRUE(TForm1Routines::SaveResource("Opis", "Model", ev->OpisTemplate()));
    // Takes the place of the real shell: it notes the path and reports success, so no program is
    // started for the exported file.
    struct NoShell : shell::Shell {
        bool open(const QString& p, const QString&) override { opened = p; return true; }
        QString opened;
    } noShell;
    shell::setCurrent(&noShell);
    open([this] {
        regfix::whenShown(ev->OpisOrd, [this] {
            EXPECT_TRUE(ev->OpisOrd->Ord1->isChecked());
            ev->OpisOrd->Ord2->setChecked(true);
            ev->OpisOrd->MemoBut->click();
        });
        ev->ExportB->click();
        EXPECT_FALSE(ev->ExportModel->OutputFile.isEmpty());
        EXPECT_TRUE(QFile::exists(ev->ExportModel->OutputFile));

        // With no household to export, a hint appears instead. No second hook is set for the order
        // dialog, which must not open here.
        ev->VolumC->setCurrentText("9");
        ev->ExportB->click();
        EXPECT_EQ(ui::Hint1()->text(), "Nu aveti ce exporta!");
    });
    EXPECT_FALSE(noShell.opened.isEmpty());
    EXPECT_TRUE(ev->OpisOrd->Ord2->isChecked());   // the choice stays for the next use
    // noShell is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    shell::setCurrent(nullptr);
}

TEST_F(Evidente, AddingAVolumeShowsIt)
{
    TVolAdd dialog(r.host, r.host);
    // The button stays disabled until SetVolumeDialog gives the window a dialog to open.
    EXPECT_FALSE(ev->AddVolB->isEnabled());
    ev->SetVolumeDialog(&dialog);
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    open([&] {
        regfix::whenShown(&dialog, [&] {
            dialog.LocalitC->setEditText("GAMA");
            dialog.TipRAC->setCurrentIndex(0);
            dialog.VolumE->setText("7");
            dialog.NrFileE->setText("50");
            dialog.MemoBut->click();
        });
        ev->AddVolB->click();
        EXPECT_EQ(ev->LocalitC->currentText(), "GAMA");
        EXPECT_EQ(ev->VolumC->currentText(), "7");
        // Adding a volume also creates a household in it. Its entry year 2014 is not later than
        // the working year 2017, so it is counted and shown at once.
        EXPECT_EQ(ev->PozAfis->text(), "1");   // its household at position 1, entered in 2014
        EXPECT_EQ(ev->DBText5->text(), "1");
        EXPECT_EQ(ev->Ox.AsInteger("ANULIN"), 2014);
        EXPECT_TRUE(ev->isEnabled());
    });
    ASSERT_FALSE(TErori::Instance().Shown().isEmpty());
    EXPECT_EQ(TErori::Instance().Shown().back().text, "Volumul a fost adaugat cu succes!");
}

TEST_F(Evidente, ScreenshotOfAHousehold)
{
    open([this] {
        // A set size keeps the picture independent of the window's default size.
        ev->resize(1280, 800);
        QCoreApplication::processEvents();   // the layout at the new size
        testsupport::checkShot(ev.get(), "evidente_household.png");
        // The household's place and its position in the volume are in view.
        for (QLabel* shown : {ev->DBText2, ev->DBText5, ev->PozAfis}) {
            // isVisibleTo asks whether the label would show within the window, and the object name
            // tells which of the three labels failed.
            EXPECT_TRUE(shown->isVisibleTo(ev.get())) << shown->objectName().toStdString();
            EXPECT_FALSE(shown->text().isEmpty()) << shown->objectName().toStdString();
        }
    });
}

} // namespace
