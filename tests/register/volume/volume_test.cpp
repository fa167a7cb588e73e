// Creating volumes and households, and the volume dialog's checks.
#include "register/household.h"
#include "platform/ui/windowsui.h"
#include "register/volumedialog.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "platform/ui/balloon.h"
#include "register/volume/volume_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <iterator>

using volfix::Register;

namespace {

// The yearly chapter tables and the value columns of each of their rows.
struct ZeroTable {
    const char* table;
    // A prefix and a row number make a column name: TOT with 18 rows stands for TOT1 to TOT18.
    QStringList prefixes;
    int rows;
};
// Seventeen tables are listed. A creation for five years writes one record per year in each, which
// is where the total of 85 further down comes from.
const ZeroTable kZeroTables[] = {
    {"Cap2A", {"TOT", "LOC", "ALTE", "INTRA", "EXTRA"}, 18},
    {"Cap3", {"S"}, 17},
    {"Cap4A", {"S"}, 181},
    {"Cap4A1", {"S"}, 25},
    {"Cap4B1", {"S"}, 23},
    {"Cap4B2", {"S"}, 24},
    {"Cap4C", {"S"}, 27},
    {"Cap5A", {"R", "T"}, 14},
    {"Cap5B", {"S", "N"}, 27},
    {"Cap5C", {"S"}, 5},
    {"Cap5D", {"S"}, 14},
    {"Cap6", {"S"}, 26},
    {"Cap7", {"SEMI", "SEMII"}, 121},
    {"Cap8", {"SEMI", "SEMII"}, 85},
    {"Cap9", {"N"}, 61},
    {"Cap10A", {"S", "C"}, 11},
    {"Cap10B", {"TS", "TC", "AZS", "AZC", "FOS", "FOC", "POS", "POC"}, 20},
};

// Tests change single fields of this volume before use. Number 7, type 1, locality X and 50
// positions come back in the expected log line.
household::VolumeData volumeX()
{
    household::VolumeData v;
    v.Localit = QStringLiteral("X");
    v.TipRA = QStringLiteral("1");
    v.Siruta = QStringLiteral("54321");
    v.Volum = QStringLiteral("7");
    v.NrFile = 50;
    return v;
}

// Every row the household owns: its head rows and zero records, checked column by column.
void expectHouseholdRows(const Register& r, qint64 idid, const QStringList& years)
{
    const auto heads = r.rows(QStringLiteral("Cap1"), QStringLiteral("WHERE IDID=? ORDER BY ANUL"), {idid});
    // A failed ASSERT leaves this helper but not the test that called it. It stops here because
    // the loop below indexes years by record and would run past its end if there were more records
    // than years.
    ASSERT_EQ(int(heads.size()), years.size());
    sql::Query q;
    q.SQL << QStringLiteral("SELECT * FROM ") + r.table(QStringLiteral("Cap1")) << QStringLiteral("WHERE IDID=?")
          << QStringLiteral("ORDER BY ANUL");
    q.Params = {idid};
    q.Open();
    int i = 0;
    for (q.First(); !q.Eof(); q.Next(), ++i) {
        // Records come ordered by ANUL and are compared by index, so the years passed in must be
        // in ascending order.
        EXPECT_EQ(q.AsInteger("ANUL"), years[i].toLongLong());
        EXPECT_EQ(q.AsInteger("RAND"), 1);
        EXPECT_EQ(q.AsString("DECEDAT"), "NU");
        EXPECT_EQ(q.AsString("CODSEX"), "1");
        EXPECT_EQ(q.AsString("COD"), "1");
        EXPECT_EQ(q.AsString("DENUM"), "cap de gospodarie");
        EXPECT_EQ(q.AsString("NUME"), "");
        EXPECT_EQ(q.AsString("CNP"), "");
    }
    for (const ZeroTable& z : kZeroTables) {
        sql::Query c;
        c.SQL << QStringLiteral("SELECT * FROM ") + r.table(QLatin1String(z.table)) << QStringLiteral("WHERE IDID=?")
              << QStringLiteral("ORDER BY ANUL");
        c.Params = {idid};
        c.Open();
        // One record per year is required in each table; the table name is added to the message
        // because the same check runs for all of them.
        ASSERT_EQ(c.RecordCount(), years.size()) << z.table;
        int y = 0;
        for (c.First(); !c.Eof(); c.Next(), ++y) {
            EXPECT_EQ(c.AsInteger("ANUL"), years[y].toLongLong()) << z.table;
            for (int row = 1; row <= z.rows; ++row)
                for (const QString& p : z.prefixes) {
                    const QString f = p + QString::number(row);
                    ASSERT_TRUE(c.HasField(f)) << z.table << " " << f.toStdString();
                    // Null is checked apart from the value, so the column has to hold a stored
                    // zero and not merely lack a value.
                    EXPECT_FALSE(c.IsNull(f)) << z.table << " " << f.toStdString();
                    EXPECT_EQ(c.AsFloat(f), 0.0) << z.table << " " << f.toStdString();
                }
        }
    }
}

TEST(AddVolume, NewVolumeGetsItsFirstHouseholdAllItsRowsAndTheLogLine)
{
    Register r;
    // The index text holds the next identifier to hand out: 40 is what the new volume receives,
    // and the counter then stands at 41.
    r.host.WriteIndexText("IDVOL", "40");
    r.host.WriteIndexText("IDID", "900");
    const auto made = household::AddVolume(r.host, household::RegisterYears(), volumeX(), "2014");
    EXPECT_EQ(made.IDVOL, "40");
    EXPECT_EQ(made.IDID, "900");
    EXPECT_EQ(r.host.CurrentId("IDVOL"), 41);
    EXPECT_EQ(r.host.CurrentId("IDID"), 901);

    sql::Query v;
    v.SQL << "SELECT * FROM " + r.table("Volume");
    v.Open();
    ASSERT_EQ(v.RecordCount(), 1);
    EXPECT_EQ(v.AsInteger("IDVOL"), 40);
    EXPECT_EQ(v.AsString("LOCALIT"), "X");
    EXPECT_EQ(v.AsInteger("TIPRA"), 1);
    EXPECT_EQ(v.AsString("SIRUTA"), "54321");
    EXPECT_EQ(v.AsInteger("VOLUM"), 7);
    EXPECT_EQ(v.AsInteger("NRFILE"), 50);

    sql::Query h;
    h.SQL << "SELECT * FROM " + r.table("Identificare");
    h.Open();
    ASSERT_EQ(h.RecordCount(), 1);
    EXPECT_EQ(h.AsInteger("IDID"), 900);
    EXPECT_EQ(h.AsInteger("IDVOL"), 40);
    EXPECT_EQ(h.AsInteger("POZ"), 1);
    EXPECT_EQ(h.AsInteger("PAG"), 0);
    // Page 0 has to be stored as a number, so the null check stands next to the comparison with
    // zero. TIPEXPLOAT is treated the same way below.
    EXPECT_FALSE(h.IsNull("PAG"));
    EXPECT_EQ(h.AsString("ROL"), "0");
    EXPECT_EQ(h.AsString("ANULAT"), "NU");
    EXPECT_EQ(h.AsInteger("ANULIN"), 2014);
    EXPECT_EQ(h.AsInteger("TIPEXPLOAT"), 0);
    EXPECT_FALSE(h.IsNull("TIPEXPLOAT"));
    EXPECT_EQ(h.AsString("NUME1"), "");

    // One head row for each of the five register years.
    EXPECT_EQ(r.count("Cap1"), 5);
    qint64 zero = 0;
    for (const ZeroTable& z : kZeroTables)
        zero += r.count(QLatin1String(z.table));
    // 17 tables times 5 years.
    EXPECT_EQ(zero, 85);
    // These tables get no record at creation; their rows come into being later, when there is
    // something to enter.
    for (const char* t : {"Cap2B", "Cap11", "Cap12", "Cap13", "Cap14", "Cap15A", "Cap15B", "Cap16", "Fisiere"})
        EXPECT_EQ(r.count(QLatin1String(t)), 0) << t;
    // The counts above prove how many records exist; this goes through their years and columns.
    expectHouseholdRows(r, 900, household::RegisterYears());

    const auto log = r.rows("Log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(sql::Database::instance().scalar("SELECT ACTIUNE FROM " + r.table("Log")).toString(),
              "Adaugare volum 7 tip 1 loc.X, 50 pozitii.");
}

TEST(CreateHousehold, FurtherPositionsEachGetTheirOwnRows)
{
    Register r;
    r.volume(3, "X", 1, 7);
    r.host.WriteIndexText("IDID", "10");
    QString id1, id2;
    // The two calls differ in page, role, cancelled flag and year of entry, so a value carried
    // over from the first household to the second would show.
    household::CreateHousehold(r.host, household::RegisterYears(), "3", "2", "5", "R12", "DA", "2017", id1);
    household::CreateHousehold(r.host, household::RegisterYears(), "3", "3", "0", "0", "NU", "", id2);
    EXPECT_EQ(id1, "10");
    EXPECT_EQ(id2, "11");

    sql::Query h;
    h.SQL << "SELECT * FROM " + r.table("Identificare") << "ORDER BY IDID";
    h.Open();
    ASSERT_EQ(h.RecordCount(), 2);
    EXPECT_EQ(h.AsInteger("POZ"), 2);
    EXPECT_EQ(h.AsInteger("PAG"), 5);
    EXPECT_EQ(h.AsString("ROL"), "R12");
    EXPECT_EQ(h.AsString("ANULAT"), "DA");
    EXPECT_EQ(h.AsInteger("ANULIN"), 2017);
    h.Next();
    EXPECT_EQ(h.AsString("ANULAT"), "NU");
    EXPECT_TRUE(h.IsNull("ANULIN"));   // no year of entry: listed in every year
    // Each household is checked by its own identifier, so records written under the wrong one
    // would leave a count short.
    expectHouseholdRows(r, 10, household::RegisterYears());
    expectHouseholdRows(r, 11, household::RegisterYears());
}

TEST(CreateHousehold, OneYearGivesOneRowInEachTable)
{
    Register r;
    QString id;
    // No volume row with identifier 1 exists here; the creation takes the number as given and
    // still writes the household.
    household::CreateHousehold(r.host, {"2016"}, "1", "1", "0", "0", "NU", "2016", id);
    EXPECT_EQ(r.count("Identificare"), 1);
    EXPECT_EQ(r.count("Cap1"), 1);
    for (const ZeroTable& z : kZeroTables)
        EXPECT_EQ(r.count(QLatin1String(z.table), "ANUL=2016"), 1) << z.table;
}

// A creation broken at any statement leaves every table as it was; the identifiers taken stay
// taken.
TEST(CreateHousehold, FailureHalfWayLeavesEveryTableAsBefore)
{
    // The names run from the first table written to the last one in the list, so the break comes
    // at the start, in the middle and at the very end of the creation.
    for (const char* step : {"Identificare", "Cap1", "Cap2A", "Cap5B", "Cap10B"}) {
        SCOPED_TRACE(step);
        Register r;
        r.volume(3, "X", 1, 7);
        QString first;
        // A first household is created normally, so the snapshot holds real rows in the tables
        // that the failed attempt also writes to.
        household::CreateHousehold(r.host, household::RegisterYears(), "3", "1", "0", "0", "NU", "2014", first);
        const auto before = r.snapshot();

        // The hook is called with a table's name before the statement on that table, and throwing
        // from it stands in for a disk error. It is a global that captures locals by reference, so
        // it has to be cleared before they go out of scope.
        household::BeforeStatement = [&](const QString& t) {
            if (t == QLatin1String(step))
                throw sql::SqlError("disc plin");
        };
        QString id;
        EXPECT_THROW(household::CreateHousehold(r.host, household::RegisterYears(), "3", "2", "0", "0", "NU",
                                                "2014", id),
                     sql::SqlError);
        household::BeforeStatement = nullptr;
        // The identifier reaches the caller even though the creation threw, and it is one above
        // the first household's.
        EXPECT_EQ(id, QString::number(first.toLongLong() + 1));
        EXPECT_TRUE(r.snapshot() == before);

        QString next;
        household::CreateHousehold(r.host, household::RegisterYears(), "3", "2", "0", "0", "NU", "2014", next);
        // The identifier of the failed attempt is not handed out again: if the first household got
        // 1, the failed one took 2 and this one gets 3.
        EXPECT_EQ(next.toLongLong(), id.toLongLong() + 1);
        // Two complete households times five years; the failed attempt adds nothing.
        EXPECT_EQ(r.count("Cap4A"), 10);
    }
}

// Pending messages (a repaint, a click) run once the household's rows are all written, not
// between its statements: nothing they start meets half a household.
// No event loop runs inside the write: what waits runs after it, once the household is whole.
TEST(CreateHousehold, PendingMessagesRunAfterTheHouseholdIsWhole)
{
    Register r;
    r.volume(3, "X", 1, 7);
    QStringList order;
    household::BeforeStatement = [&](const QString& t) {
        order << t;
        // A queued call waits in the event queue until an event loop runs. One is posted before
        // each statement, so any loop run inside the creation would put a message between two
        // table names.
        QMetaObject::invokeMethod(qApp, [&order] { order << QStringLiteral("mesaj"); }, Qt::QueuedConnection);
    };
    QString id;
    household::CreateHousehold(r.host, household::RegisterYears(), "3", "1", "0", "0", "NU", "2014", id);
    household::BeforeStatement = nullptr;
    // One statement for Identificare, one for Cap1 and one for each of the 17 zero tables make 19.
    const qsizetype statements = 2 + qsizetype(std::size(kZeroTables));
    EXPECT_EQ(order.count(QStringLiteral("mesaj")), 0);
    // The queued calls write into the local list, so they have to run here, before the test
    // returns and the list is gone.
    QCoreApplication::processEvents();
    ASSERT_EQ(order.size(), 2 * statements);
    // The first message stands at index 19, right behind the 19 table names, and 19 messages
    // follow, which gives the 38 entries asserted above.
    EXPECT_EQ(order.indexOf(QStringLiteral("mesaj")), statements);
    EXPECT_EQ(order.count(QStringLiteral("mesaj")), statements);
}

TEST(AddVolume, FailureAfterTheHouseholdLeavesNoVolumeNoHouseholdNoLogLine)
{
    // Cap9 breaks inside the creation of the household; Log breaks after the household's rows have
    // been written. Both must undo the volume as well.
    for (const char* step : {"Cap9", "Log"}) {
        SCOPED_TRACE(step);
        Register r;
        // This volume lies in the same locality X with code 111, while the new one carries 54321.
        // If the new code stayed on it after the failure, the snapshots would differ.
        r.volume(1, "X", 2, 1, 50, "111");
        const auto before = r.snapshot();
        household::BeforeStatement = [&](const QString& t) {
            if (t == QLatin1String(step))
                throw sql::SqlError("disc plin");
        };
        EXPECT_THROW(household::AddVolume(r.host, household::RegisterYears(), volumeX(), "2014"), sql::SqlError);
        household::BeforeStatement = nullptr;
        EXPECT_TRUE(r.snapshot() == before);
    }
}

TEST(CreateHousehold, PositionThatIsNotANumberWritesNothingButTakesTheIdentifier)
{
    Register r;
    // With the counter at 5, the refused household takes 5 and leaves 6 for the next one.
    r.host.WriteIndexText("IDID", "5");
    const auto before = r.snapshot();
    QString id;
    // "12a" begins with digits but is not a number as a whole, so it is refused rather than cut
    // down to 12.
    EXPECT_THROW(household::CreateHousehold(r.host, household::RegisterYears(), "1", "12a", "0", "0", "NU",
                                            "2014", id),
                 sql::SqlError);
    EXPECT_EQ(id, "5");
    EXPECT_EQ(r.host.CurrentId("IDID"), 6);
    EXPECT_TRUE(r.snapshot() == before);
}

TEST(AddVolume, SirutaCodeGoesToEveryVolumeOfTheLocalityButAnEmptyOneWipesNothing)
{
    Register r;
    r.volume(1, "X", 1, 1, 50, "111");
    r.volume(2, "X", 2, 1, 50, "111");
    r.volume(3, "Y", 1, 1, 50, "222");
    // The new volumes get identifiers 10 and 11, which puts them after the three existing ones
    // when the codes are listed by IDVOL.
    r.host.WriteIndexText("IDVOL", "10");

    auto v = volumeX();
    v.Siruta.clear();
    household::AddVolume(r.host, household::RegisterYears(), v, "2014");
    auto codes = [&] {
        QStringList out;
        for (const auto& row : sql::Database::instance().select(
                 "SELECT SIRUTA FROM " + r.table("Volume") + " ORDER BY IDVOL"))
            out << row[0].toString();
        return out;
    };
    // The new volume keeps its own empty code, while volumes 1 and 2 of the same locality still
    // have 111.
    EXPECT_EQ(codes(), QStringList({"111", "111", "222", ""}));

    v.Siruta = "333";
    // The number changes as well, so this is another volume of locality X and not a repetition of
    // the one just added.
    v.Volum = "8";
    household::AddVolume(r.host, household::RegisterYears(), v, "2014");
    // Volumes 1, 2, 10 and 11 lie in X and all take 333; volume 3 lies in Y and keeps 222.
    EXPECT_EQ(codes(), QStringList({"333", "333", "222", "333", "333"}));
}

// ---------------------------------------------------------------- the dialog

struct Dialog {
    // Declared before the dialog, which is built on its host; members are destroyed in reverse
    // order, so the dialog goes first.
    Register r;
    TVolAdd dlg{r.host, r.host};
    Dialog()
    {
        // Volumes 2 and 3 share a locality and code but differ in type, while volume 4 gives BETA
        // a second code. The duplicate checks and the locality list below depend on this mix.
        r.volume(1, "ALFA", 1, 1, 50, "100");
        r.volume(2, "BETA", 1, 1, 50, "200");
        r.volume(3, "BETA", 2, 4, 50, "200");
        r.volume(4, "BETA", 1, 2, 50, "201");
        // The list is filled after the inserts, so it includes these four volumes.
        dlg.FillLocalities();
    }
    // Fills the controls, presses "&Memoreaza" and returns whether the dialog accepted.
    bool memo(const QString& idvol, const QString& loc, const QString& tip, const QString& vol,
              const QString& cap)
    {
        // The second function opens the dialog and yields the result; the first one works its
        // controls while it is open. The code field is left as the dialog set it.
        return volfix::whileOpen<bool>(&dlg, [&] {
            dlg.LocalitC->setEditText(loc);
            dlg.TipRAC->setCurrentText(tip);
            dlg.VolumE->setText(vol);
            dlg.NrFileE->setText(cap);
            QTest::mouseClick(dlg.MemoBut, Qt::LeftButton);
        }, [&] { return dlg.Execute("Adaugare volum nou", idvol); });
    }
};

TEST(VolAdd, ChecksRefuseWithTheirBalloonAtTheirControl)
{
    const struct {
        // Empty for a new volume, otherwise the identifier of the volume being modified, which the
        // duplicate check leaves out.
        const char* idvol;
        const char* loc;
        const char* tip;
        const char* vol;
        const char* cap;
        const char* balloon;  // empty: accepted
        // The object name of the control that the balloon has to point at.
        const char* at;
    } cases[] = {
        {"", "GAMA", "1", "0", "50", "Lipseste numarul volumului!", "VolumE"},
        {"", "GAMA", "1", "", "50", "Lipseste numarul volumului!", "VolumE"},
        {"", "GAMA", "1", "3", "0", "Lipseste numarul de pozitii!", "NrFileE"},
        {"", "G", "1", "3", "50", "Numele localitatii este incomplet!", "LocalitC"},
        {"", "   G  ", "1", "3", "50", "Numele localitatii este incomplet!", "LocalitC"},
        {"", "BETA", "1", "2", "50", "Volumul exista deja !!", "VolumE"},
        {"", "BETA", "2", "2", "50", "", ""},     // same number, another type
        {"", "ALFA", "1", "2", "50", "", ""},     // same number, another locality
        {"4", "BETA", "1", "2", "60", "", ""},    // the volume modified keeps its number
        {"1", "BETA", "1", "2", "60", "Volumul exista deja !!", "VolumE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.loc) + " " + c.tip + " " + c.vol + " " + c.cap + " idvol " + c.idvol);
        // Each case gets a fresh folder and dialog, so nothing entered in one case carries over.
        // The last two cases show the exclusion: BETA, type 1, number 2 is volume 4 itself, so it
        // is accepted when 4 is modified and refused when 1 is.
        Dialog d;
        // The balloon is shared by all dialogs. It is hidden first so that one left over from the
        // previous case cannot pass for this one's.
        ui::Hint1()->hide();
        const bool ok = d.memo(c.idvol, c.loc, c.tip, c.vol, c.cap);
        EXPECT_EQ(ok, QByteArray(c.balloon).isEmpty());
        if (!ok) {
            EXPECT_TRUE(ui::Hint1()->isVisible());
            EXPECT_EQ(ui::Hint1()->title(), "Problema !");
            EXPECT_EQ(ui::Hint1()->text(), c.balloon);
            // Asserted, because the next line follows the pointer.
            ASSERT_TRUE(ui::Hint1()->control());
            EXPECT_EQ(ui::Hint1()->control()->objectName(), c.at);
        }
    }
}

TEST(VolAdd, LocalitiesPairWithTheirCodesAndTypedTextIsCleaned)
{
    Dialog d;
    // Four volumes give three entries: ALFA 100, BETA 200 and BETA 201. Volumes 2 and 3 have the
    // same pair and are listed once.
    ASSERT_EQ(d.dlg.LocalitC->count(), 3);   // BETA has two codes
    EXPECT_EQ(d.dlg.LocalitC->itemText(0), "ALFA");
    EXPECT_EQ(d.dlg.SirutaC->currentText(), "100");
    d.dlg.LocalitC->setCurrentIndex(2);
    // Setting the index from code does not emit Qt's activated signal, so the change handler is
    // called here with the index. Index 2 is the second BETA, hence code 201 and not 200.
    d.dlg.LocalitCChange(2);
    EXPECT_EQ(d.dlg.SirutaC->currentText(), "201");

    // A typed locality that is not listed leaves the code empty; typing is upper case.
    d.dlg.LocalitC->lineEdit()->clear();
    QTest::keyClicks(d.dlg.LocalitC->lineEdit(), "gama");
    // Typed through key events, since the upper case comes from the editing of the field.
    EXPECT_EQ(d.dlg.LocalitC->currentText(), "GAMA");
    EXPECT_EQ(d.dlg.SirutaC->currentText(), "");
    d.dlg.LocalitC->lineEdit()->clear();
    QTest::keyClicks(d.dlg.LocalitC->lineEdit(), "alfa");
    // "alfa" becomes ALFA, which is listed, so its code returns after having been emptied for
    // GAMA.
    EXPECT_EQ(d.dlg.SirutaC->currentText(), "100");
    // The code takes digits only.
    d.dlg.SirutaC->lineEdit()->clear();
    QTest::keyClicks(d.dlg.SirutaC->lineEdit(), "12a-3 4.567");
    // The digits typed are 1234567 and six of them remain: letters, signs and spaces are dropped,
    // and the field is full after the sixth digit.
    EXPECT_EQ(d.dlg.SirutaC->currentText(), "123456");

    const bool ok = volfix::whileOpen<bool>(&d.dlg, [&] {
        d.dlg.LocalitC->setEditText("  NOUA   VALE \"X\" ");
        d.dlg.SirutaC->setEditText(" 777 ");
        d.dlg.VolumE->setText("1");
        d.dlg.NrFileE->setText("50");
        QTest::mouseClick(d.dlg.MemoBut, Qt::LeftButton);
    }, [&] { return d.dlg.Execute("Adaugare volum nou", ""); });
    EXPECT_TRUE(ok);
    // Outer spaces are removed, the three between the words become one, and double quotes turn
    // into apostrophes. The cleaned text is put back into the field.
    EXPECT_EQ(d.dlg.LocalitC->currentText(), "NOUA VALE 'X'");
    EXPECT_EQ(d.dlg.SirutaC->currentText(), "777");
    // The dialog is closed by now, so isVisible would be false for any of its controls.
    // isVisibleTo tells whether the panel itself is hidden within the dialog, as it is for a new
    // volume.
    EXPECT_FALSE(d.dlg.RenumP->isVisibleTo(&d.dlg));
}

TEST(VolAdd, AcceptedDialogAddsTheVolumeAndEscCancels)
{
    Dialog d;
    const bool esc = volfix::whileOpen<bool>(&d.dlg, [&] {
        QTest::keyClick(d.dlg.VolumE, Qt::Key_Escape);
    }, [&] { return d.dlg.Execute("Adaugare volum nou", ""); });
    EXPECT_FALSE(esc);

    // Enter moves on from field to field without closing.
    const bool ok = volfix::whileOpen<bool>(&d.dlg, [&] {
        d.dlg.LocalitC->setFocus();
        d.dlg.LocalitC->setEditText("VALE");
        QTest::keyClick(d.dlg.LocalitC->lineEdit(), Qt::Key_Return);
        // Return must not act as a default button here; had it closed the dialog, the remaining
        // entries would be made in a hidden window.
        EXPECT_TRUE(d.dlg.isVisible());
        d.dlg.SirutaC->setEditText("");
        d.dlg.VolumE->setText("7");
        d.dlg.NrFileE->setText("50");
        QTest::mouseClick(d.dlg.MemoBut, Qt::LeftButton);
    }, [&] { return d.dlg.Execute("Adaugare volum nou", ""); });
    ASSERT_TRUE(ok);
    int begun = 0, steps = 0, ended = 0;
    d.dlg.ProgressBegin = [&](int n) { begun = n; };
    d.dlg.ProgressStep = [&] { ++steps; };
    d.dlg.ProgressEnd = [&] { ++ended; };
    // The dialog is already closed; AddVolume takes the values from its controls as they were
    // left.
    d.dlg.AddVolume("2014");
    // The number of steps announced at the start must match the steps then reported, or the
    // progress display would stop short or run over.
    EXPECT_EQ(begun, 2);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(d.r.count("Volume", "LOCALIT='VALE' AND VOLUM=7 AND NRFILE=50"), 1);
    EXPECT_EQ(d.r.count("Identificare"), 1);
    EXPECT_EQ(sql::Database::instance().scalar("SELECT ACTIUNE FROM " + d.r.table("Log")).toString(),
              "Adaugare volum 7 tip 1 loc.VALE, 50 pozitii.");

    // A failed creation still ends the progress panel.
    household::BeforeStatement = [](const QString& t) {
        if (t == "Cap3") throw sql::SqlError("disc plin");
    };
    // Another number, so that the attempt differs from the volume already stored.
    d.dlg.VolumE->setText("8");
    EXPECT_THROW(d.dlg.AddVolume("2014"), sql::SqlError);
    household::BeforeStatement = nullptr;
    // One end from the successful run and one from the failed run: the end is signalled even when
    // the creation throws.
    EXPECT_EQ(ended, 2);
    // The volume with number 7 is still the only one in VALE; number 8 was undone.
    EXPECT_EQ(d.r.count("Volume", "LOCALIT='VALE'"), 1);
}

TEST(VolAdd, ModifyingShowsTheRenumberingChoice)
{
    Dialog d;
    volfix::whileOpen<bool>(&d.dlg, [&] {
        // Checked while the dialog is open, because a child of a closed window does not count as
        // visible.
        EXPECT_TRUE(d.dlg.RenumP->isVisible());
        EXPECT_EQ(d.dlg.TitleL->text(), "Modificare Volum");
    }, [&] { return d.dlg.Execute("Modificare Volum", "2"); });
}

} // namespace
