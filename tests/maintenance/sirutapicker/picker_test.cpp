// The locality picker and the locality-code dialog over the locality table.
#include "maintenance/localitycheck.h"
#include "platform/ui/windowsui.h"
#include "platform/ui/distinctlists.h"
#include "maintenance/sirutapicker.h"

#include "common/startup_roles.h"
#include "common/test_support.h"
#include "platform/ui/messagewindow.h"
#include "core/townhall.h"
#include "core/routines.h"
#include "platform/sql/sql.h"
#include "platform/ui/balloon.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <memory>

using testsupport::TempDir;

namespace {

using Host = testsupport::StartupRoles;

// The texts are returned in the order the list shows them, so comparing the result checks sorting
// and duplicates as well as content.
QStringList items(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

using testsupport::whenShown;

// One data folder with the table built from the carried list, shared by the tests.
class Picker : public ::testing::Test {
protected:
    // The table is built once per suite, and the tests only read it. AddSiruta inherits this
    // function, so its suite builds a table of its own after Picker's has been removed.
    static void SetUpTestSuite()
    {
        s_data = new TempDir;
        TSirutaF::CreateSirutaTable(s_data->file("Siruta.dbf"));
    }
    static void TearDownTestSuite()
    {
        // The shared database lets go of the table before the folder object that holds it is
        // deleted.
        sql::Database::instance().reset();
        delete s_data;
        s_data = nullptr;
    }
    void SetUp() override
    {
        host.DataDir = s_data->path();
        // The picker is made before the county and commune are set, and later tests change them
        // between two calls. The settings must therefore be read through the host at Execute, not
        // copied in the constructor.
        picker = std::make_unique<TSirutaF>(&host);
        host.Identity.County = TownHall::Counties().indexOf("CLUJ");
        host.Identity.Commune = "APAHIDA";
    }
    // The action runs while the window is open, and the result is what Execute returned after it
    // closed. Values wanted from the open window have to be captured inside the action.
    QString execute(const QString& code, std::function<void(TSirutaF&)> act)
    {
        return testsupport::whileOpen<QString>(picker.get(), [&] { act(*picker); }, [&] { return picker->Execute(code); });
    }
    static void choose(TSirutaF& w) { w.MemoBut->click(); }

    static TempDir* s_data;
    Host host;
    // The picker keeps working with the host's address, so it stands below host and is destroyed
    // before it.
    std::unique_ptr<TSirutaF> picker;
};
// A static data member that is not inline needs this one definition outside the class.
TempDir* Picker::s_data = nullptr;

TEST_F(Picker, UatCodeSelectsCountyUatAndFirstLocality)
{
    // 2130 is the code of the UAT itself, not of a locality. The picker goes to the first locality
    // in the list, ALBAC, so the code that comes back is 2149.
    EXPECT_EQ(picker->windowTitle(), "Coduri Siruta");
    QStringList localities;
    EXPECT_EQ(execute("2130", [&](TSirutaF& w) {
                  EXPECT_EQ(w.Judet->currentText(), "ALBA");
                  EXPECT_EQ(w.UAT->currentText(), "ALBAC");
                  localities = items(w.Loc);
                  EXPECT_EQ(w.Loc->currentIndex(), 0);
                  choose(w);
              }),
              "2149");
    ASSERT_EQ(localities.size(), 16);
    EXPECT_EQ(localities.mid(0, 3), (QStringList{"ALBAC", "BARASTI", "BUDAIESTI"}));
    // The query is closed once the window is gone; the lists keep the choice.
    EXPECT_FALSE(picker->Sx.Active());
    EXPECT_EQ(picker->Loc->currentText(), "ALBAC");
}

TEST_F(Picker, LocalityCodeSelectsAllThree)
{
    EXPECT_EQ(execute("2158", [](TSirutaF& w) {
                  EXPECT_EQ(w.Judet->currentText(), "ALBA");
                  EXPECT_EQ(w.UAT->currentText(), "ALBAC");
                  EXPECT_EQ(w.Loc->currentText(), "BARASTI");
                  choose(w);
              }),
              "2158");
    // A six-character code and a UAT name that begins with a blank.
    EXPECT_EQ(execute("26895", [](TSirutaF& w) {
                  EXPECT_EQ(w.UAT->currentText(), " MARGHITA");
                  choose(w);
              }),
              "26895");
}

TEST_F(Picker, CodeOfWrongLengthOrUnknownFallsBackToTheSettings)
{
    // Some of these codes fail for their length and others because no row has them. All end at the
    // county and commune set in SetUp, where the first choice is APAHIDA with code 55696.
    for (const QString code : {"", "12", "1234567", "123", "99999"}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(execute(code, [](TSirutaF& w) {
                      EXPECT_EQ(w.Judet->currentText(), "CLUJ");
                      EXPECT_EQ(w.UAT->currentText(), "APAHIDA");
                      EXPECT_EQ(w.Loc->currentText(), "APAHIDA");
                      choose(w);
                  }),
                  "55696");
    }
    // With an unknown commune the county from the settings still holds, and the first UAT of CLUJ
    // is selected.
    host.Identity.Commune = "NU EXISTA";
    execute("12", [](TSirutaF& w) {
        EXPECT_EQ(w.UAT->currentIndex(), 0);
        EXPECT_EQ(w.UAT->currentText(), "AGHIRESU");
    });
    // A county name that is not in the list: nothing selected; "Am ales" says so and the
    // picker stays open; nothing returned.
    host.Identity.County = -1;
    TErori::ScriptScope script;
    // The answer is queued before the window opens, since the message comes up inside the click
    // and would otherwise have no answer waiting.
    TErori::Instance().Answer(TErori::mrOk);
    bool open = false;
    EXPECT_EQ(execute("12", [&](TSirutaF& w) {
                  EXPECT_EQ(w.Judet->currentIndex(), -1);
                  EXPECT_EQ(w.UAT->count(), 0);
                  EXPECT_EQ(w.Loc->count(), 0);
                  QTest::mouseClick(w.MemoBut, Qt::LeftButton);
                  // Visibility is noted while the action runs; once execute has returned, the
                  // window is closed in any case.
                  open = w.isVisible();
              }),
              "");
    EXPECT_TRUE(open);
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].text, "\rNu ati ales Localitatea!");
    EXPECT_EQ(TErori::Instance().Unanswered(), 0);
}

TEST_F(Picker, OperatorChangesCascade)
{
    EXPECT_EQ(execute("2158", [](TSirutaF& w) {
                  // A new county has to refill both lists below it. BARASTI, a locality of ALBAC,
                  // would still be listed if only the UAT list followed.
                  w.Judet->setCurrentIndex(TSirutaF::CountyNames().indexOf("CLUJ"));
                  EXPECT_EQ(w.UAT->currentText(), "AGHIRESU");
                  EXPECT_EQ(w.UAT->count(), 81);
                  EXPECT_FALSE(items(w.Loc).contains("BARASTI"));
                  // The name is given in lower case and must still find the entry APAHIDA.
                  ui::SelectComboItem(w.UAT, "apahida");
                  EXPECT_EQ(w.Loc->currentText(), "APAHIDA");
                  // The second locality is taken on purpose: 55703 differs from the 55696 of the
                  // first, so the result proves that the last change counts.
                  w.Loc->setCurrentIndex(1);
                  choose(w);
              }),
              "55703");
}

TEST_F(Picker, OnlyTheConfirmingButtonReturnsACode)
{
    // The window opens with 2158 already selected, so the empty result comes from the way of
    // leaving and not from a missing choice.
    EXPECT_EQ(execute("2158", [](TSirutaF& w) { w.CloseBut->click(); }), "");
    EXPECT_EQ(execute("2158", [](TSirutaF& w) { w.close(); }), "");
    EXPECT_EQ(execute("2158", [](TSirutaF& w) {
                  // Escape pressed in a list must not close the picker; the code dialog further
                  // down does close on it.
                  QTest::keyClick(w.Judet, Qt::Key_Escape);
                  EXPECT_TRUE(w.isVisible());
                  // Enter moves on from a list instead of choosing.
                  w.Judet->setFocus();
                  QTest::keyClick(w.Judet, Qt::Key_Return);
                  EXPECT_TRUE(w.isVisible());
                  EXPECT_EQ(w.focusWidget(), w.UAT);
                  choose(w);
              }),
              "2158");
}

TEST_F(Picker, ACountyTypedFastListsItsOwnUats)
{
    // The expected names are read straight from the table, so the comparison does not depend on
    // the picker's own query.
    sql::Query q;
    q.SQL = {"SELECT DISTINCT UAT FROM " + sql::quotedTable(TSirutaF::SirutaTable(host.DataDir)),
             "WHERE JUDET=? ORDER BY UAT"};
    q.Params = {"IASI"};
    q.Open();
    QStringList iasi;
    for (q.First(); !q.Eof(); q.Next())
        iasi << q.AsString("UAT");
    q.Close();
    // Without a floor on the size, two empty lists would compare equal and the test would prove
    // nothing.
    ASSERT_GT(iasi.size(), 50);
    // The list's own search takes the letters as one name however slowly they are handled.
    const int interval = QApplication::keyboardInputInterval();
    // The value is in milliseconds, so letters up to ten minutes apart still count as one search.
    // A slow machine cannot split IASI into separate searches.
    QApplication::setKeyboardInputInterval(600000);
    QStringList listed;
    QString county;
    const QString code = execute("2158", [&](TSirutaF& w) {
        w.activateWindow();
        // ASSERT leaves only this lambda. If the window never becomes active, county stays empty
        // and the comparison below fails.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.Judet->setFocus();
        // Every key waits in the window system's queue before the first is handled.
        for (const char c : QByteArray("IASI"))
            for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    nullptr, t, c, Qt::NoModifier, QString(QChar(c)));
        QCoreApplication::processEvents();
        county = w.Judet->currentText();
        listed = items(w.UAT);
        choose(w);
    });
    // The interval holds for the whole application, so it is put back before any check.
    QApplication::setKeyboardInputInterval(interval);
    EXPECT_EQ(county, "IASI");
    EXPECT_EQ(listed, iasi);
    picker->OpenSiruta();
    // Looking up the returned code shows that the locality list followed the county too, not just
    // the UAT list compared above.
    ASSERT_TRUE(picker->Sx.Locate("SLOC", code));
    EXPECT_EQ(picker->Sx.AsString("JUDET"), "IASI");
    picker->CloseSiruta();
}

TEST_F(Picker, CountyListInItsOrder)
{
    const QStringList names = TSirutaF::CountyNames();
    ASSERT_EQ(names.size(), 42);
    EXPECT_EQ(names.indexOf("BRAILA") + 1, names.indexOf("BRASOV"));
    EXPECT_EQ(items(picker->Judet), names);
    // Every county of the table is in the list, and only those.
    const auto rows = sql::Database::instance().select(
        "SELECT DISTINCT JUDET FROM \"" + s_data->file("Siruta.dbf") + "\" ORDER BY JUDET");
    QStringList inTable;
    for (const auto& r : rows)
        inTable << r[0].toString();
    // A sorted copy is compared with the sorted query, so this check covers which counties are
    // listed and leaves their order in the list aside.
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(inTable, sorted);
}

TEST_F(Picker, LookUpProtocol)
{
    // A look-up from outside opens the query, locates a row by one column, reads the fields of
    // that row and closes the query again.
    picker->OpenSiruta();
    ASSERT_TRUE(picker->Sx.Locate("SUAT", "1151"));
    EXPECT_EQ(picker->Sx.AsString("TIPLOC"), "O");
    EXPECT_EQ(picker->Sx.AsString("UAT"), "ABRUD");
    // SLOC holds codes, so a locality name finds nothing there.
    EXPECT_FALSE(picker->Sx.Locate("SLOC", "abrud"));
    picker->CloseSiruta();
    EXPECT_FALSE(picker->Sx.Active());
}

// A small table with the shapes the carried list may hold: a UAT name with two codes in one
// county, a locality name twice in one UAT.
TEST(PickerSmallTable, NameWithTwoCodesListedOnceWithBothLocalities)
{
    TempDir data;
    // BBB has the codes 300 and 200, and LOCB2 occurs twice under 300. The rows are not in name
    // order, so the lists checked below cannot simply repeat the file.
    TSirutaF::CreateSirutaTable(data.file("Siruta.dbf"),
                                "1,ALBA,C,10,BBB,300,LOCB2,3001\r\n"
                                "1,ALBA,C,10,AAA,100,LOCA,1001\r\n"
                                "1,ALBA,C,10,BBB,200,LOCB1,2001\r\n"
                                "1,ALBA,C,10,BBB,300,LOCB2,3002\r\n"
                                "1,ALBA,O,10,BBB,200,LOCB0,2002\r\n"
                                "1,ALBA,C,10,CCC,13,LOCC,12");
    Host host;
    host.DataDir = data.path();
    TSirutaF picker(&host);
    whenShown<TSirutaF>(&picker, [&](TSirutaF&) {
        EXPECT_EQ(items(picker.UAT), (QStringList{"AAA", "BBB", "CCC"}));
        EXPECT_EQ(picker.UAT->currentText(), "BBB");
        // BBB stands for both of its codes: LOCB0 and LOCB1 come from 200 and LOCB2 from 300.
        // LOCB2 is listed once although two rows carry it.
        EXPECT_EQ(items(picker.Loc), (QStringList{"LOCB0", "LOCB1", "LOCB2"}));
        EXPECT_EQ(picker.Loc->currentText(), "LOCB2");
        picker.MemoBut->click();
    });
    const QString first = sql::Database::instance()
                              .scalar("SELECT SLOC FROM \"" + data.file("Siruta.dbf") +
                                      "\" WHERE LOC='LOCB2' ORDER BY JUDET, UAT, LOC")
                              .toString();
    // LOCB2 is a single entry for 3001 and 3002, so going in with 3002 need not bring 3002 back.
    // The expected code is the one the table gives first in the order of the query above.
    EXPECT_EQ(picker.Execute("3002"), first);
    // A code of two characters counts as none, even where a row holds it: nothing to choose.
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    whenShown<TSirutaF>(&picker, [](TSirutaF& w) {
        EXPECT_EQ(w.Judet->currentIndex(), -1);
        // Confirming with nothing selected only brings up the message, so the close button is
        // needed to end Execute.
        w.MemoBut->click();
        w.CloseBut->click();
    });
    EXPECT_EQ(picker.Execute("12"), "");
    EXPECT_EQ(TErori::Instance().Shown().size(), 1);
    sql::Database::instance().reset();
}

// ---------------------------------------------------------------- locality code dialog

class AddSiruta : public Picker {
protected:
    void SetUp() override
    {
        // The base goes first because it sets the data folder. The UAT code set after it limits
        // the dialog to the localities of ALBAC.
        Picker::SetUp();
        host.Identity.Siruta = "2130";
        dialog = std::make_unique<TAddSiruta>(&host);
    }
    // This hides the execute of Picker. It returns whether the choice was confirmed; the code
    // itself is read from the dialog's lists afterwards.
    bool execute(const QString& name, std::function<void(TAddSiruta&)> act)
    {
        return testsupport::whileOpen<bool>(dialog.get(), [&] { act(*dialog); }, [&] { return dialog->Execute(name); });
    }
    std::unique_ptr<TAddSiruta> dialog;
};

TEST_F(AddSiruta, NameInAnyCaseIsPreselectedWithItsCode)
{
    EXPECT_TRUE(execute("barasti", [](TAddSiruta& w) {
        EXPECT_EQ(w.windowTitle(), "Verificare");
        EXPECT_EQ(w.LocOld->text(), "barasti");
        EXPECT_EQ(w.Loc->count(), 16);
        // The two lists run in parallel, one code for each locality, so the same index in both
        // belongs to the same row.
        EXPECT_EQ(w.Siruta->count(), 16);
        EXPECT_EQ(w.Loc->currentText(), "BARASTI");
        EXPECT_EQ(w.Siruta->currentText(), "2158");
        // Enter in a list moves on; it neither confirms nor closes.
        w.Loc->setFocus();
        QTest::keyClick(w.Loc, Qt::Key_Return);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.focusWidget(), w.MemoBut);  // the code list is not for typing
        w.MemoBut->click();
    }));
    EXPECT_EQ(dialog->Siruta->currentText(), "2158");
    // Another choice shows its own code.
    EXPECT_TRUE(execute("BARASTI", [](TAddSiruta& w) {
        // Selecting a name moves the code list to the same row without a separate step.
        ui::SelectComboItem(w.Loc, "ALBAC");
        EXPECT_EQ(w.Siruta->currentText(), "2149");
        w.MemoBut->click();
    }));
    EXPECT_EQ(dialog->Loc->currentText(), "ALBAC");
}

TEST_F(AddSiruta, UnknownNamePreselectsNothingAndIsNotConfirmed)
{
    EXPECT_FALSE(execute("NICAIERI", [this](TAddSiruta& w) {
        EXPECT_EQ(w.Loc->currentIndex(), -1);
        EXPECT_EQ(w.Siruta->currentText(), "");
        // Confirming without a selection keeps the window open and points a balloon at the
        // locality list instead of showing a message window.
        w.MemoBut->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(ui::Hint1()->isVisible());
        EXPECT_EQ(ui::Hint1()->text(), "Nu ati ales Localitatea!");
        EXPECT_EQ(ui::Hint1()->control(), w.Loc);
        w.CloseBut->click();
    }));
    // Leaving in any way after a choice is still no confirmation.
    EXPECT_FALSE(execute("BARASTI", [](TAddSiruta& w) { QTest::keyClick(w.Loc, Qt::Key_Escape); }));
    EXPECT_FALSE(execute("BARASTI", [](TAddSiruta& w) { w.close(); }));
    // A UAT code of no row: empty lists, only the way out.
    host.Identity.Siruta = "";
    EXPECT_FALSE(execute("BARASTI", [](TAddSiruta& w) {
        EXPECT_EQ(w.Loc->count(), 0);
        w.MemoBut->click();
        EXPECT_TRUE(w.isVisible());
    }));
}

TEST(AddSirutaSmallTable, NameTwiceListedTwiceFirstPreselected)
{
    TempDir data;
    TSirutaF::CreateSirutaTable(data.file("Siruta.dbf"),
                                "1,ALBA,C,10,BBB,300,LOCB2,3001\r\n"
                                "1,ALBA,C,10,BBB,300,LOCB1,3003\r\n"
                                "1,ALBA,C,10,BBB,300,LOCB2,3002\r\n"
                                "1,ALBA,C,10,AAA,100,LOCB1,1001");
    Host host;
    host.DataDir = data.path();
    // Code 300 leaves out the row of AAA, so LOCB1 appears once although the table holds the name
    // twice.
    host.Identity.Siruta = "300";
    TAddSiruta dialog(&host);
    whenShown<TAddSiruta>(&dialog, [&](TAddSiruta&) {
        EXPECT_EQ(items(dialog.Loc), (QStringList{"LOCB1", "LOCB2", "LOCB2"}));
        // locb2 fits entries 1 and 2 when case is ignored, and the first of them is selected.
        EXPECT_EQ(dialog.Loc->currentIndex(), 1);
        EXPECT_EQ(dialog.Siruta->currentText(), dialog.Siruta->itemText(1));
        // Sorting by name does not settle whether 3001 or 3002 comes first, so the two codes are
        // compared as a sorted pair.
        QStringList codes = items(dialog.Siruta).mid(1);
        codes.sort();
        EXPECT_EQ(codes, (QStringList{"3001", "3002"}));
        // Both entries read LOCB2, so only their position tells them apart. The code has to follow
        // the index, not the text, which would lead back to entry 1.
        dialog.Loc->setCurrentIndex(2);
        EXPECT_EQ(dialog.Siruta->currentText(), dialog.Siruta->itemText(2));
        dialog.MemoBut->click();
    });
    EXPECT_TRUE(dialog.Execute("locb2"));
    sql::Database::instance().reset();
}

} // namespace
