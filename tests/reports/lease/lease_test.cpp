// The lease contract reports and the double-lease check on a small hand-made register whose
// contracts are stored as giver's and receiver's rows; workbooks read back with openpyxl.
#include "reports/doublelease.h"
#include "platform/ui/windowsui.h"
#include "reports/leasereports.h"

#include "common/report_register.h"
#include "common/startup_roles.h"
#include "common/date_typing.h"
#include "common/test_support.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "platform/ui/balloon.h"
#include "reports/nationalregister/exportrun.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

// Runs the lease reports against a small register and compares the workbooks, cell by cell, with
// hand-worked rows. The volumes and households are written once for the suite, while contracts()
// replaces the contract table for the test that calls it. A report takes the day from the clock in
// the shared roles and leaves its workbook path in desktop.opened; opened() turns that workbook
// into text lines through the Python script and clears the list. So a run's workbook has to be
// read before the next run, and a test that moves the clock has to put it back.
const QString kDumper = QStringLiteral(TEST_SOURCE_DIR "/reports/lease/dump_lease.py");
// The expectations hang on this day: one contract ends on it, another the day before, and the
// period dialog proposes it as the end and 10 May 2023 as the start.
const QDate kToday(2024, 5, 10);

using testsupport::RecordingShell;

// Goes into CATEG, BLOCF, TARLA, NRTARLA and NRPARC of both rows of a contract. The double-lease
// test tells two parcels apart by nrparc alone.
struct Parcel {
    int categ;
    const char *blocf, *tarla, *nrtarla, *nrparc;
};

// One contract: the giver's row of the lessor and, unless giverOnly, the receiver's row of the lessee.
struct Contract {
    // These are IDID values of Identificare. In kDaj the lessee id of MARIN DAN's contract is 1,
    // which is POP ION, so the name in the report has to come from the contract row and not from
    // that household.
    int lessor, lessee;
    const char *lessorName, *lesseeName, *nrcon;
    QDate datacon, per0, per1;
    double area;
    // Category 1 is printed as "Arabil" and 2 as "Pasune" by the statistics; a contract of
    // category 3 is not listed there.
    Parcel parcel = {1, "B1", "T1", "5", "7"};
    double rent = 0;
    // When set, lessorName is stored nowhere, and the lessor's name can be had only from the
    // register, as GHEORGHE ANA's is.
    bool giverOnly = false;
};

// Households: 1 POP ION, 2 ION VASILE, 4 GHEORGHE ANA (cancelled) in DEALU, volume 1, type 1;
// 3 AGRO SRL (type 3, its name typed after a blank) in BALTA, volume 2.
class Lease : public testsupport::ReportRegister<Lease> {
protected:
    static void SetUpTestSuite()
    {
        MakeRegister();
        // The hour is well past midnight on purpose of the check: a contract whose PER1 is today
        // must still count as running at 16:45.
        roles->Clock = [] { return QDateTime(kToday, QTime(16, 45)); };
        exec(QStringLiteral("INSERT INTO ") + table("Volume.dbf") +
                 QStringLiteral(" (IDVOL, LOCALIT, TIPRA, VOLUM) VALUES (1, 'DEALU', 1, 1), (2, 'BALTA', 3, 2)"));
        // Persons have their name in NUME1, the company in NUME3. IDVOL ties a household to its
        // volume, and through it to the locality and type the reports print.
        exec(QStringLiteral("INSERT INTO ") + table("Identificare.dbf") +
             QStringLiteral(" (IDID, IDVOL, POZ, ANULAT, NUME1, NUME3) VALUES (1, 1, 1, '', 'POP ION', ''),"
                            " (2, 1, 2, '', 'ION VASILE', ''), (3, 2, 1, '', '', ' AGRO SRL'),"
                            " (4, 1, 3, 'DA', 'GHEORGHE ANA', '')"));
    }

    static void contracts(const std::vector<Contract>& list)
    {
        // The old contracts go first, so a test sees only its own list and ids start again from 1.
        exec(QStringLiteral("DELETE FROM ") + table("Cap15A.dbf"));
        int id = 0;
        for (const Contract& c : list) {
            ++id;
            // IDID is the household that owns the row, IDID2 and NUME are the other party. A
            // contract of 1.5 ha from 1 to 2 becomes (1, 2, "ION VASILE", 1.5, 0) and (2, 1, "POP
            // ION", 0, 1.5), both with the same ID15A.
            const auto row = [&](int idid, int idid2, const char* name, double given, double received) {
                exec(QStringLiteral("INSERT INTO ") + table("Cap15A.dbf") +
                         QStringLiteral(" (IDID, IDID2, ID15A, NUME, NRCON, DATACON, PER0, PER1, SUPDATA, SUPPRIM,"
                                        " CATEG, BLOCF, TARLA, NRTARLA, NRPARC, REDEVENTA)"
                                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {idid, idid2, id, QString::fromUtf8(name), QLatin1String(c.nrcon), c.datacon, c.per0, c.per1, given,
                      received, c.parcel.categ, QLatin1String(c.parcel.blocf), QLatin1String(c.parcel.tarla),
                      QLatin1String(c.parcel.nrtarla), QLatin1String(c.parcel.nrparc), c.rent});
            };
            row(c.lessor, c.lessee, c.lesseeName, c.area, 0);
            if (!c.giverOnly)
                row(c.lessee, c.lessor, c.lessorName, 0, c.area);
        }
    }

    // The one workbook a run opened, as the outside reader sees it: "merged ..." then one line a row.
    QStringList opened()
    {
        // A googletest ASSERT can't be used in a function that returns a value, so the failure is
        // recorded here and the plain test after it keeps opened[0] from being read on an empty
        // list.
        EXPECT_EQ(desktop.opened.size(), 1);
        if (desktop.opened.size() != 1)
            return {};
        QByteArray out, err;
        EXPECT_EQ(testsupport::run(testsupport::debianPython(), {kDumper, desktop.opened[0]}, &out, &err), 0)
            << err.constData();
        // Without this the next report's workbook would be the second in the list and the size
        // check would fail.
        desktop.opened.clear();
        // Index 0 is the "merged" line and index 1 the first sheet row, so in the layouts with a
        // single head row the details begin at index 2.
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

};

QString line(const QStringList& cells)
{
    return cells.join(QLatin1Char('\t'));
}

TEST_F(Lease, TemplatesCarryTheirHeadsMarkersAndFormats)
{
    const struct {
        const char* resource;
        QStringList dump;
        // The sheet row holding the # markers, whose number formats are read in the second pass;
        // it is 5 in DUBARENDA, below two title rows, an empty row and the heads.
        int detailRow;
        QString formats;   // "_ " keeps a number off its cell's border
    } cases[] = {
        {"ARENDA1",
         {QStringLiteral("merged"),
          QString::fromUtf8("1\tNr. \\nCrt.\tUAT\tJudet\tNr. Inregistrare\\n la UAT\tData inregistrare\\n la UAT\t"
                            "Nume/Denumire\\n  Arendator\tNume/Denumire\\nArendas(persoana fizică, II, IF, PFA, "
                            "persoana juridică)\tSuprafata \\ncontractata(ha)"),
          QStringLiteral("2\t%NRCRT\t#UAT\t#JUDET\t#NRCON\t#DATACON\t#ARENDATOR\t#ARENDAS\t#SUP\t#DBF")},
         2, QStringLiteral("0_ \tGeneral_ \tGeneral_ \tGeneral_ \tdd.mm.yyyy\tGeneral_ \tGeneral_ \t0.0000_ \tGeneral_")},
        {"ARENDA2",
         {QStringLiteral("merged"),
          QStringLiteral("1\tNr. crt.\tNume/Denumire ARENDAS\tSuprafata Contractata (ha)\t"
                         "Incadrare juridica (PF, PFA, II, SRL, SA, alte pers.juridice)"),
          QStringLiteral("2\t%NRCRT\t#NUME\t#SUP\t\t#DBF")},
         2, QStringLiteral("0_ \tGeneral_ \t0.0000_ \tGeneral_ \tGeneral_")},
        {"ARENDASTAT",
         {QStringLiteral("merged"),
          QStringLiteral("1\tLocalitate\tNr. contract\tPerioada arendare\tSuprafata arendata (ha)\t"
                         "Categoria de folosinta arabil/pasune\tRedeventa lei/produse agricole"),
          QStringLiteral("2\t#LOCALIT\t#NRCON\t#PERIOADA\t#SUPDATA\t#CATEGS\t#REDEVENTA\t#DBF")},
         2, QStringLiteral("General_ \tGeneral_ \tGeneral_ \t0.0000_ \tGeneral_ \t0.00_ \tGeneral_")},
        {"DUBARENDA",
         {QStringLiteral("merged\tB1:J1\tB2:J2"), QStringLiteral("1\t\tLista parcelelor date in arenda de mai multe ori"),
          QStringLiteral("2\t\t[perioada]"), QStringLiteral("3"),
          QStringLiteral("4\tNr. crt.\tLocalitatea\tTIP\tVolum\tPozitia\tDenumire gospodarie\tBloc fizic\t"
                         "Denumire tarla\tNumar tarla\tParcela\tNumar arendari"),
          QStringLiteral("5\t%NRCRT\t#LOCALIT\t#TIPRA\t#VOLUM\t#POZ\t#NUME\t#BLOCF\t#TARLA\t#NRTARLA\t#NRPARC\t#NRA\t#DBF")},
         5, QStringLiteral("0_ \tGeneral_ \t0_ \t0_ \t0_ \tGeneral_ \tGeneral_ \tGeneral_ \tGeneral_ \tGeneral_ \t0_ \tGeneral_")},
    };
    TempDir out;
    for (const auto& c : cases) {
        const QString model = out.file(QLatin1String(c.resource) + QStringLiteral(".xlsx"));
        // Stops the test if the template can't be saved, since both dumps read that file.
        ASSERT_TRUE(TForm1Routines::SaveResource(QLatin1String(c.resource), QStringLiteral("MODEL"), model)) << c.resource;
        // The template is entered by hand as if a report had opened it, so opened() can read it
        // and leave the list empty for the next case.
        desktop.opened = {model};
        EXPECT_EQ(opened(), c.dump) << c.resource;
        QByteArray formats;
        // The script's other mode prints the formats of one row, separated by tabs.
        testsupport::run(testsupport::debianPython(),
                         {kDumper, model, QStringLiteral("formats"), QString::number(c.detailRow)}, &formats);
        // trimmed() takes the line end and also the blank of the last "_ ", which is why the last
        // expected format ends in a bare underscore.
        EXPECT_EQ(QString::fromUtf8(formats).trimmed(), c.formats) << c.resource;
    }
}

// Running today (10 May 2024): ION VASILE from POP ION (ends today) and from AGRO SRL, AGRO SRL
// from POP ION, MARIN DAN from the cancelled GHEORGHE ANA (no receiver's row); not a contract
// that ended yesterday.
const std::vector<Contract> kDaj = {
    {1, 2, "POP ION", "ION VASILE", "10", {2020, 1, 2}, {2020, 1, 2}, kToday, 1.5},
    {1, 2, "POP ION", "ION VASILE", "11", {2020, 1, 3}, {2020, 1, 3}, kToday.addDays(-1), 3},
    {3, 2, "AGRO SRL", "ION VASILE", "7", {2022, 3, 1}, {2022, 3, 1}, {2030, 12, 31}, 2.25},
    {1, 3, "POP ION", "AGRO SRL", "12", {2023, 1, 1}, {2023, 1, 1}, {2025, 1, 1}, 0.5},
    {4, 1, "", "MARIN DAN", "3", {2024, 1, 1}, {2024, 1, 1}, {2026, 1, 1}, 1, {}, 0, true},
};

TEST_F(Lease, DajLayoutsListTheContractsRunningToday)
{
    contracts(kDaj);
    TErori::ScriptScope script;
    TStatistica s(*roles, *roles);
    const QString county = roles->Identity.CountyName();
    // With an empty name the rows below would also match a report that left the county cell blank.
    ASSERT_FALSE(county.isEmpty());
    // The UAT cell is DEALU for the four contracts alike, even for 7, given by a BALTA household,
    // and 12, received by one.
    const auto daj = [&](const char* nrcon, const char* date, const char* lessor, const char* lessee, const char* area) {
        return QStringList{QStringLiteral("DEALU"), county, QLatin1String(nrcon), QLatin1String(date),
                           QLatin1String(lessor), QLatin1String(lessee), QLatin1String(area)};
    };
    s.LeaseDajReport(1);
    const QStringList one = opened();
    // Six lines are the merged line, the heads and four contracts. It is an ASSERT because the
    // loop below indexes up to one[5].
    ASSERT_EQ(one.size(), 6) << one.join(QLatin1Char('\n')).toStdString();
    // The lessees come in alphabetical order: AGRO SRL, ION VASILE twice, MARIN DAN. Contract 11,
    // which ended on 9 May, is absent, while the one given by the cancelled household stays.
    const QList<QStringList> expected = {
        daj("12", "01.01.2023", "POP ION", "AGRO SRL", "0.5"),
        daj("10", "02.01.2020", "POP ION", "ION VASILE", "1.5"),
        daj("7", "01.03.2022", "AGRO SRL", "ION VASILE", "2.25"),
        daj("3", "01.01.2024", "GHEORGHE ANA", "MARIN DAN", "1"),
    };
    // For i = 0 the dump line is index 2 and begins "2", the sheet row, then "1", the running
    // number.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(one[i + 2], QString::number(i + 2) + QLatin1Char('\t') + QString::number(i + 1) + QLatin1Char('\t') +
                                  line(expected[i]));

    s.LeaseDajReport(2);
    // The second layout has one row per lessee: ION VASILE gets 1.5 + 2.25 = 3.75, without the 3
    // ha of the contract that has ended.
    EXPECT_EQ(opened().mid(2), (QStringList{QStringLiteral("2\t1\tAGRO SRL\t0.5"), QStringLiteral("3\t2\tION VASILE\t3.75"),
                                            QStringLiteral("4\t3\tMARIN DAN\t1")}));
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());

    // Nothing running: the heads only, saved and shown all the same.
    roles->Clock = [] { return QDateTime(QDate(2040, 1, 1), QTime(8, 0)); };
    // The last contract ends on 31 December 2030, so in 2040 just the merged line and the heads
    // remain, in both layouts.
    for (int layout : {1, 2}) {
        s.LeaseDajReport(layout);
        EXPECT_EQ(opened().size(), 2) << layout;
    }
    // The roles are shared by the suite; left in 2040, the clock would change what the following
    // tests find running.
    roles->Clock = [] { return QDateTime(kToday, QTime(16, 45)); };
}

// A lessee's areas of 0.2 and 0.1 ha add up to the 0.3 ha a clerk reads, not to the nearest
// binary sum of the two.
TEST_F(Lease, DajLesseesTotalIsTheAreaToTheTenThousandth)
{
    // Added as doubles, 0.2 + 0.1 gives 0.30000000000000004, and the cell must read back as 0.3.
    // Both contracts have the same lessee, so they also have to meet in one row.
    contracts({
        {1, 2, "POP ION", "ION VASILE", "31", {2020, 1, 2}, {2020, 1, 2}, {2030, 1, 1}, 0.2},
        {1, 2, "POP ION", "ION VASILE", "32", {2021, 1, 2}, {2021, 1, 2}, {2030, 1, 1}, 0.1},
    });
    TErori::ScriptScope script;
    TStatistica s(*roles, *roles);
    s.LeaseDajReport(2);
    EXPECT_EQ(opened().mid(2), (QStringList{QStringLiteral("2\t1\tION VASILE\t0.3")}));
}

TEST_F(Lease, StatisticsListTheArableAndPastureContractsOfTheWorkingYear)
{
    // For 2018, contract 21 ends within the year and 22 begins on its last day, so both are
    // listed. 23 ended on 31 December 2017, 24 has category 3, and 25 is given by a cancelled
    // household, which the D.A.J. lists would keep.
    contracts({
        {1, 2, "POP ION", "ION VASILE", "21", {2016, 6, 1}, {2016, 7, 1}, {2018, 6, 30}, 1.25, {2, "B2", "", "", "1"}, 300.5},
        {3, 1, "AGRO SRL", "POP ION", "22", {2018, 12, 1}, {2018, 12, 31}, {2020, 12, 31}, 2, {1, "B1", "", "", "2"}, 100},
        {1, 2, "POP ION", "ION VASILE", "23", {2015, 1, 1}, {2015, 1, 1}, {2017, 12, 31}, 3},
        {1, 2, "POP ION", "ION VASILE", "24", {2018, 1, 1}, {2018, 1, 1}, {2018, 12, 31}, 4, {3, "B3", "", "", "1"}},
        {4, 2, "GHEORGHE ANA", "ION VASILE", "25", {2018, 1, 1}, {2018, 1, 1}, {2018, 12, 31}, 5},
    });
    TErori::ScriptScope script;
    TStatistica s(*roles, *roles);
    // The working year decides, not the clock: contract 21 is listed although it ended six years
    // before the clock's day.
    s.Year = QStringLiteral("2018");
    s.LeaseStatisticsReport();
    // The progress window is one shared instance, so a run that left it up would leave it up for
    // the following tests too.
    EXPECT_FALSE(TContor::Instance().isVisible());
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    // The locality is the giver's, BALTA for 22 though its lessee lives in DEALU, and it also sets
    // the order. The period is PER0 - PER1, not the contract date: 21 was signed on 1 June 2016
    // and shows 01.07.2016.
    EXPECT_EQ(opened().mid(2), (QStringList{QStringLiteral("2\tBALTA\t22\t31.12.2018 - 31.12.2020\t2\tArabil\t100"),
                                            QStringLiteral("3\tDEALU\t21\t01.07.2016 - 30.06.2018\t1.25\tPasune\t300.5")}));
    // The work table and the template copy go with the run.
    EXPECT_EQ(QDir(roles->TempDir).entryList({QStringLiteral("*.dbf"), QStringLiteral("*.xlsx")}, QDir::Files), QStringList());
}

// For 1 January - 31 March 2024: POP ION gave parcel 7 twice (the second from the period's
// second month); AGRO SRL gave parcel 2 by a contract that starts on the period's last day and
// by one running, parcel 1 by one that ended the day before the period and by one running;
// POP ION's parcel 8 and ION VASILE's parcel 7 once each.
TEST_F(Lease, DoubleLeaseListsParcelsOfOneHouseholdLeasedTwiceInThePeriod)
{
    // p7 and p8 differ only in the parcel number, as do r1 and r2, so a grouping that dropped
    // NRPARC would report too much.
    const Parcel p7{1, "B1", "T1", "5", "7"}, p8{1, "B1", "T1", "5", "8"}, r1{2, "B9", "T9", "1", "1"},
        r2{2, "B9", "T9", "1", "2"};
    // Contracts 1 and 2 make two for p7, 7 and 8 make two for r2, while r1 keeps only 6 because 5
    // ended on 31 December 2023. Only givers' rows may count: ION VASILE gives p7 once but also
    // holds the receiver's row of contract 1 for the same parcel, which would otherwise make him a
    // second case.
    contracts({
        {1, 2, "POP ION", "ION VASILE", "1", {2023, 1, 1}, {2023, 1, 1}, {2024, 12, 31}, 1, p7},
        {1, 3, "POP ION", "AGRO SRL", "2", {2024, 2, 1}, {2024, 2, 1}, {2025, 1, 1}, 1, p7},
        {1, 2, "POP ION", "ION VASILE", "3", {2023, 1, 1}, {2023, 1, 1}, {2024, 12, 31}, 1, p8},
        {2, 1, "ION VASILE", "POP ION", "4", {2023, 1, 1}, {2023, 1, 1}, {2024, 12, 31}, 1, p7},
        {3, 2, "AGRO SRL", "ION VASILE", "5", {2022, 1, 1}, {2022, 1, 1}, {2023, 12, 31}, 1, r1},
        {3, 1, "AGRO SRL", "POP ION", "6", {2024, 1, 1}, {2024, 1, 1}, {2024, 12, 31}, 1, r1},
        {3, 2, "AGRO SRL", "ION VASILE", "7", {2024, 3, 31}, {2024, 3, 31}, {2025, 3, 31}, 1, r2},
        {3, 1, "AGRO SRL", "POP ION", "8", {2023, 6, 1}, {2023, 6, 1}, {2024, 6, 1}, 1, r2},
    });
    TErori::ScriptScope script;
    TSelPer d(*roles, *roles);
    d.show();
    // The dates are typed as a user would type them, so the fields' own input handling is covered;
    // DoubleLeaseReport then reads the period from the dialog without Execute.
    EXPECT_TRUE(testsupport::typeDateAfterClick(d.Data0, QStringLiteral("01.01.2024")));
    EXPECT_TRUE(testsupport::typeDateAfterClick(d.Data1, QStringLiteral("31.03.2024")));
    d.DoubleLeaseReport();
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    // The print check needs the path still in the list, so it has to come before opened(), which
    // clears it.
    ASSERT_EQ(desktop.opened.size(), 1);
    {
        REQUIRE_READER(soffice, "soffice");
        testsupport::TempDir pdf;
        QByteArray report;
        EXPECT_EQ(testsupport::checkPrinted(soffice, desktop.opened, pdf.path(), &report), 0) << report.constData();
    }
    // The [perioada] marker of the template has become the typed period. The last cell of a detail
    // row is how many times the parcel was leased, 2 for both.
    EXPECT_EQ(opened(), (QStringList{QStringLiteral("merged\tB1:J1\tB2:J2"),
                                     QStringLiteral("1\t\tLista parcelelor date in arenda de mai multe ori"),
                                     QStringLiteral("2\t\tin perioada 01.01.2024 - 31.03.2024"),
                                     QStringLiteral("3"),
                                     QStringLiteral("4\tNr. crt.\tLocalitatea\tTIP\tVolum\tPozitia\tDenumire gospodarie\t"
                                                    "Bloc fizic\tDenumire tarla\tNumar tarla\tParcela\tNumar arendari"),
                                     QStringLiteral("5\t1\tBALTA\t3\t2\t1\tAGRO SRL\tB9\tT9\t1\t2\t2"),
                                     QStringLiteral("6\t2\tDEALU\t1\t1\t1\tPOP ION\tB1\tT1\t5\t7\t2")}));
    EXPECT_FALSE(d.Sx.Active());
    EXPECT_FALSE(d.Sx.Filtered());

    // A period in which no parcel is leased twice: the message, no workbook.
    d.Data0->setDate(QDate(2010, 4, 1));
    // The same day at both ends is an accepted period; the earliest contract here starts in 2022,
    // so nothing can match.
    d.Data1->setDate(QDate(2010, 4, 1));
    // The answer is set before the run because the message comes up inside DoubleLeaseReport.
    TErori::Instance().Answer(TErori::mrOk);
    d.DoubleLeaseReport();
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    const auto& m = TErori::Instance().Shown()[0];
    EXPECT_EQ(m.title, QStringLiteral("Parcele"));
    EXPECT_EQ(m.text, QStringLiteral("\rNu exista parcele date in Arenda de mai multe ori!"));
    EXPECT_EQ(m.kind, TErori::mtInformation);
    EXPECT_TRUE(desktop.opened.isEmpty());
    // The path that ends in a message has to clear its temporary files as well.
    EXPECT_EQ(QDir(roles->TempDir).entryList({QStringLiteral("*.dbf"), QStringLiteral("*.xlsx")}, QDir::Files), QStringList());
}

TEST_F(Lease, PeriodDialogOffersAYearBackKeepsTheChoiceAndRefusesAReversedPeriod)
{
    TSelPer d(*roles, *roles);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Raport"));
    EXPECT_EQ(d.Data0->date(), QDate(2023, 5, 10));
    EXPECT_EQ(d.Data1->date(), kToday);

    // Filled while the dialog is open and checked after Execute returns, when the balloon is
    // hidden and the dialog closed.
    QString balloon;
    QWidget* at = nullptr;
    bool stayed = false;
    // Registered before Execute, which does not return until the dialog is closed; the steps run
    // while it is up.
    testsupport::whenShown(&d, std::function<void()>([&] {
                               EXPECT_EQ(d.Label1->text(), QStringLiteral("Contracte de arenda active in perioada"));
                               d.Data0->setDate(QDate(2024, 2, 2));
                               // The end is one day before the start, so the click must keep the
                               // dialog open and point the balloon at the end date.
                               d.Data1->setDate(QDate(2024, 2, 1));
                               d.ListButon->click();
                               balloon = ui::Hint1()->text();
                               at = ui::Hint1()->control();
                               stayed = d.isVisible();
                               ui::Hint1()->hide();
                               // Equal dates are a valid one-day period, and this second click
                               // lets Execute return true.
                               d.Data1->setDate(QDate(2024, 2, 2));
                               d.ListButon->click();
                           }));
    EXPECT_TRUE(d.Execute(QStringLiteral("Contracte de arenda active in perioada")));
    EXPECT_EQ(balloon, QStringLiteral("Interval de timp incorect!"));
    EXPECT_EQ(at, d.Data1);
    EXPECT_TRUE(stayed);

    // Esc leaves it open; "&Renunt" cancels; the dates stay as chosen.
    bool openAfterEsc = false;
    testsupport::whenShown(&d, std::function<void()>([&] {
                               QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                               QApplication::sendEvent(&d, &esc);
                               openAfterEsc = d.isVisible();
                               // Since Esc does not close the dialog, this click is what ends
                               // Execute, with false.
                               d.CloseBut->click();
                           }));
    EXPECT_FALSE(d.Execute(QStringLiteral("X")));
    EXPECT_TRUE(openAfterEsc);
    // The second Execute starts from the accepted dates instead of going back to the year before
    // today.
    EXPECT_EQ(d.Data0->date(), QDate(2024, 2, 2));
    EXPECT_EQ(d.Data1->date(), QDate(2024, 2, 2));
}

TEST_F(Lease, MenuEntriesRunTheReportsAndACancelledPeriodRunsNoCheck)
{
    contracts(kDaj);
    // Sets the static report hooks of TForm3 that the menu entries lead to; they outlive the
    // window and are cleared at the end.
    ConnectLeaseReports();
    {
        TErori::ScriptScope script;
        TForm3 main;
        main.Log = roles.get();
        main.Routines = roles.get();
        const QString menu = QStringLiteral("Contracte de Arenda");
        const QList<QStringList> paths = {{menu, QStringLiteral("Verificare parcele arendate de doua ori")},
                                          {menu, QStringLiteral("Situatie D.A.J."), QStringLiteral("Format Valcea")},
                                          {menu, QStringLiteral("Situatie D.A.J."), QStringLiteral("Format Bacau")},
                                          {menu, QStringLiteral("Raport statistic")}};
        for (const QStringList& p : paths) {
            // Found by its captions from the top of the menu down, so a renamed or moved entry
            // fails here with its path in the message.
            QAction* entry = mainmenus::Entry(main.PopupMenu1, p);
            ASSERT_NE(entry, nullptr) << p.join(QLatin1Char('>')).toStdString();
            EXPECT_TRUE(mainmenus::Connected(entry)) << p.join(QLatin1Char('>')).toStdString();
        }
        mainmenus::Entry(main.PopupMenu1, paths[2])->trigger();
        // Five lines are the merged line, the heads and three lessees, so Bacau is the per-lessee
        // layout; the per-contract one would give six.
        EXPECT_EQ(opened().size(), 5);

        // The handler must be in place before the trigger, because the entry opens the dialog
        // modally and waits for it.
        testsupport::onModal<TSelPer>([](TSelPer& d) { d.CloseBut->click(); });
        mainmenus::Entry(main.PopupMenu1, paths[0])->trigger();
        EXPECT_TRUE(desktop.opened.isEmpty());
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    }
    // The hooks are static members, so tests that run later in the same program would otherwise
    // find them still set.
    for (auto* hook : {&TForm3::RunLeaseDajValcea, &TForm3::RunLeaseDajBacau, &TForm3::RunLeaseStatistics,
                       &TForm3::CheckDoubleLease})
        *hook = nullptr;
}

} // namespace
