// The pasture holders, dwellings (PAID) and annex buildings (eSOP) reports on a small hand-made
// register; workbooks read back with openpyxl, the pasture totals recalculated by LibreOffice.
#include "reports/statisticreports.h"

#include "common/report_register.h"
#include "common/test_support.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"
#include "reports/census.h"
#include "reports/nationalregister/exportrun.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// QStringLiteral takes literals alone, so TEST_SOURCE_DIR must be a string literal that joins the
// rest of the path at compile time.
const QString kDumper = QStringLiteral(TEST_SOURCE_DIR "/reports/lease/dump_lease.py");

// Volumes: 1 DEALU type 1, 2 DEALU type 2, 3 BALTA type 3, 4 BALTA type 4. Households:
// 1 POPESCU I. ION and 2 vasile (type 1), 3 ION MARIA (type 2, fiscal domicile in block 2),
// 4 AGRO SRL (type 3), 5 FERMA SUB / FERMA PATRU (type 4), 6 ANULAT ION (type 1, cancelled).
class Statistics : public testsupport::ReportRegister<Statistics> {
protected:
    // Runs once for the whole suite, so the tests share one register and one that changes a table
    // has to put it back before it ends.
    static void SetUpTestSuite()
    {
        MakeRegister();
        roles->Identity.Kind = 0;
        exec(QStringLiteral("INSERT INTO ") + table("Volume.dbf") +
             QStringLiteral(" (IDVOL, LOCALIT, TIPRA, VOLUM) VALUES (1, 'DEALU', 1, 1), (2, 'DEALU', 2, 1),"
                            " (3, 'BALTA', 3, 1), (4, 'BALTA', 4, 1)"));
        // Household 5 fills both name blocks, NUME3 with the subunit and NUME4 with the parent.
        // The reports are expected to show the parent, FERMA PATRU. Household 6 carries ANULAT
        // 'DA' and lies in volume 1 beside the two live ones, so a report that ignores the mark
        // shows it among them.
        exec(QStringLiteral("INSERT INTO ") + table("Identificare.dbf") +
             QStringLiteral(" (IDID, IDVOL, POZ, ANULAT, NUME1, CNP1, STRADA1, NR1, BLOC1, NUME3, NUIR, STRADA3, NR3,"
                            " JUD3, LOC3, NUME4, JUD4, LOC4, STRADA4) VALUES"
                            " (1, 1, 1, '', 'POPESCU I. ION', '1800101400011', 'LUNGA', '5', '', '', '', '', '', '', '', '', '', '', ''),"
                            " (2, 1, 2, '', 'vasile', '2800101400012', 'MICA', '1', 'B2', '', '', '', '', '', '', '', '', '', ''),"
                            " (3, 2, 1, '', 'ION MARIA', '1700101400013', 'SCURTA', '7', '', '', '', '', '', '', '', '', '', '', ''),"
                            " (4, 3, 1, '', '', '', '', '', '', 'AGRO SRL', 'RO123', 'GARII', '2', 'OLT', 'SLATINA', '', '', '', ''),"
                            " (5, 4, 1, '', '', '', '', '', '', 'FERMA SUB', 'RO456', 'MORII', '9', '', '', 'FERMA PATRU', 'ARGES',"
                            " 'PITESTI', 'TARGULUI'),"
                            " (6, 1, 3, 'DA', 'ANULAT ION', '', 'LUNGA', '9', '', '', '', '', '', '', '', '', '', '', '')"));
        // Household 3 alone gets a second address block. Its dwelling stays at SCURTA 7 in DEALU
        // while its owner lives in BRASOV, which lets the PAID test tell the building's address
        // from the owner's.
        exec(QStringLiteral("UPDATE ") + table("Identificare.dbf") +
             QStringLiteral(" SET JUD2='BRASOV', LOC2='BRASOV', STRADA2='REPUBLICII', NR2='12', BLOC2='A1', SCARA2='B',"
                            " ETAJ2='3', APART2='14' WHERE IDID=3"));
        // Parcels of 2017 (and one of 2016): category 2 pasture, 3 hayfield.
        exec(QStringLiteral("INSERT INTO ") + table("Cap2b.dbf") +
             QStringLiteral(" (IDID, ANUL, RAND, CATEG, SUPIN, SUPEX, NRTARLA, NRPARC, NRCAD, BLOCF) VALUES"
                            " (1, 2017, 1, 3, 3000, 0, 'T2', 'P2', '', ''), (1, 2017, 2, 2, 12345, 0, 'T1', 'P1', 'C1', 'B1'),"
                            " (1, 2017, 3, 3, 1000, 500, 'T3', 'P3', '', ''), (1, 2016, 1, 2, 9999, 0, 'T9', 'P9', '', ''),"
                            " (2, 2017, 1, 2, 10000, 0, 'T5', 'P5', 'C5', 'B5'), (2, 2017, 2, 2, 4000, 1000, 'T5', 'P5', 'C5', 'B5'),"
                            " (4, 2017, 1, 3, 4000, 0, 'T7', 'P7', '', ''), (5, 2017, 1, 2, 20000, 0, 'T8', 'P8', '', ''),"
                            " (6, 2017, 1, 2, 7000, 0, 'T6', 'P6', '', ''), (2, 2017, 3, 1, 8000, 0, 'T4', 'P4', '', '')"));
        // Buildings of 2017 (year index 3): destination letter in the fifth character of TIP3.
        exec(QStringLiteral("INSERT INTO ") + table("Cap11.dbf") +
             QStringLiteral(" (IDID, RAND, SUPRAF3, TIP3) VALUES"
                            " (1, 1, 85.25, 'A123a'), (1, 2, 30.5, 'B123i'), (1, 3, 0, 'A123b'), (2, 1, 60, 'B123h'),"
                            " (2, 2, 20, 'B123I'), (3, 1, 100, 'A123a'), (3, 2, 10, 'A12k'), (3, 3, 15, 'C123m'),"
                            " (4, 1, 0, 'C123j'), (5, 1, 12.25, 'C123l'), (6, 1, 40, 'A123c'), (6, 2, 9, 'C123j')"));
    }

    // The one workbook a run opened, one line a row after "merged ...".
    QStringList opened()
    {
        // Reported without stopping, because ASSERT cannot be used in a function that returns a
        // value. The empty list returned below then fails the caller's check on the number of
        // rows.
        EXPECT_EQ(desktop.opened.size(), 1);
        if (desktop.opened.size() != 1)
            return {};
        // Takes the path off the list, so a second run in the same test again starts from an empty
        // list and a later isEmpty() check speaks of that run alone.
        const QString file = desktop.opened.takeFirst();
        QByteArray out, err;
        EXPECT_EQ(testsupport::run(testsupport::debianPython(), {kDumper, file}, &out, &err), 0) << err.constData();
        // Dropping the "merged" line puts sheet row n at index n - 1: rows[8] is sheet row 9, the
        // first line of the pasture list.
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    }

    // Runs the pasture report, choosing person type and locality when the chooser shows.
    QString pasture(int personType, const QString& locality)
    {
        // Set up before the report starts, because the chooser is modal and PastureHoldersReport()
        // does not return while it is open.
        testsupport::whenActiveModal([](QWidget* w) { return w->objectName() == QLatin1String("SelLocalit"); },
                                     [=](QWidget* w) {
                                         // The cast is unchecked and rests on the object name
                                         // matched above.
                                         auto* d = static_cast<TSelLocalit*>(w);
                                         d->TipC->setCurrentIndex(personType);
                                         // An empty locality leaves the chooser's own selection. A
                                         // name missing from the box would give findText() -1,
                                         // which clears the selection instead of choosing a place.
                                         if (!locality.isEmpty())
                                             d->LocalitC->setCurrentIndex(d->LocalitC->findText(locality));
                                         d->MemoBut->click();
                                     });
        TStatistica s(*roles, *roles);
        s.Year = QStringLiteral("2017");
        s.PastureHoldersReport();
        // Only looks at the path and leaves it in the list for opened() to take. When the run
        // opened nothing, value(0) gives an empty string.
        return desktop.opened.value(0);
    }

    // Files of earlier runs left in the temporary folder under prefix.
    static QStringList leftovers(const QString& prefix)
    {
        // The folder is listed afresh at each call, so it has to be asked after the run. The match
        // covers the start of the name and whatever follows it.
        return QDir(roles->TempDir).entryList({prefix + QLatin1Char('*')}, QDir::Files);
    }
};

// Builds a line as the dumper prints it: sheet row number, then the cells, split by tabs. Empty
// cells at the end of a row are not printed, so the expected list stops at the last filled one,
// while gaps before it need "".
QString row(int n, const QStringList& cells)
{
    return QString::number(n) + QLatin1Char('\t') + cells.join(QLatin1Char('\t'));
}

TEST_F(Statistics, PastureListsHoldersParcelsWithTotalsRecalculated)
{
    TErori::ScriptScope script;
    const QString file = pasture(0, QString());
    const QString county = roles->Identity.CountyName();
    // With an empty county the comparison of the first row would prove nothing about the heading.
    ASSERT_FALSE(county.isEmpty());
    const QStringList rows = opened();
    // Eight rows of heading, six of list and one of totals.
    ASSERT_EQ(rows.size(), 15) << rows.join(QLatin1Char('\n')).toStdString();
    // With no person type chosen, the last cell holds a single space, not nothing. The narrowed
    // run has "Persoane : Juridica" there.
    EXPECT_EQ(rows[0], row(1, {county, "", "", "", "", " "}));
    EXPECT_EQ(rows[1], row(2, {"DEALU", "", "", "", "", " "}));
    // Areas are stored in square metres and shown in hectares, pasture in column D and hayfield in
    // column I. Household 2 has two records of parcel P5, 10000 and 4000 + 1000, joined into one
    // line of 1.5. P3 adds its two areas: 1000 + 500 gives 0.15. Left out are the 2016 parcel, the
    // category 1 parcel P4 and cancelled household 6. A household's pasture comes before its
    // hayfield.
    EXPECT_EQ(rows.mid(8, 6), (QStringList{
        row(9, {"1", "POPESCU I. ION", "DEALU", "1.2345", "T1", "P1", "C1", "B1"}),
        row(10, {"2", "POPESCU I. ION", "DEALU", "", "", "", "", "", "0.15", "T3", "P3"}),
        row(11, {"3", "POPESCU I. ION", "DEALU", "", "", "", "", "", "0.3", "T2", "P2"}),
        row(12, {"4", "vasile", "DEALU", "1.5", "T5", "P5", "C5", "B5"}),
        row(13, {"5", "AGRO SRL", "BALTA", "", "", "", "", "", "0.4", "T7", "P7"}),
        row(14, {"6", "FERMA PATRU", "BALTA", "2", "T8", "P8"}),
    })) << rows.join(QLatin1Char('\n')).toStdString();
    // openpyxl gives the formula's text, not its value. The range starts at row 8, one above the
    // first list line, and ends at row 14, just above the total itself.
    EXPECT_EQ(rows[14], row(15, {"", "", "TOTAL", "=SUM(D8:D14)", "", "", "", "", "=SUM(I8:I14)"}));
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    EXPECT_TRUE(leftovers(QStringLiteral("TabTmp")).isEmpty());
    EXPECT_TRUE(leftovers(QStringLiteral("TabPas")).isEmpty());

    // LibreOffice's TOTAL row sums the filled list.
    REQUIRE_READER(soffice, "soffice");
    const QString out = dir->file(QStringLiteral("lo-pasture"));
    QDir().mkpath(out);
    QByteArray err;
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, file, QStringLiteral("csv"), out, &err), 0) << err.constData();
    // The converted file keeps the workbook's base name and takes the new extension.
    const QList<QByteArray> csv =
        testsupport::readFile(out + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".csv")).split('\n');
    ASSERT_GE(csv.size(), 15);
    // Index 14 is sheet row 15. Fields count from 0, so 2 is column C, 3 is D and 8 is I.
    const QList<QByteArray> total = csv[14].split(',');
    ASSERT_GE(total.size(), 9) << csv[14].constData();
    EXPECT_EQ(total[2], "TOTAL");
    // Pasture is 1.2345 + 1.5 + 2 = 4.7345. Hayfield, checked next, is 0.15 + 0.3 + 0.4 = 0.85.
    EXPECT_DOUBLE_EQ(total[3].toDouble(), 4.7345);
    EXPECT_DOUBLE_EQ(total[8].toDouble(), 0.85);
}

TEST_F(Statistics, PastureNarrowsToLegalEntitiesOfALocalityAndCancelRunsNothing)
{
    TErori::ScriptScope script;
    // Index 2 stands for legal entities, which takes in volume types 3 and 4, so both AGRO SRL and
    // FERMA PATRU remain.
    pasture(2, QStringLiteral("BALTA"));
    const QStringList rows = opened();
    ASSERT_EQ(rows.size(), 11) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows[0], row(1, {roles->Identity.CountyName(), "", "", "", "", "Persoane : Juridica"}));
    // The first cell stays DEALU although BALTA was chosen. The filter shows in the last cell
    // alone.
    EXPECT_EQ(rows[1], row(2, {"DEALU", "", "", "", "", "Localitatea : BALTA"}));
    EXPECT_EQ(rows[8], row(9, {"1", "AGRO SRL", "BALTA", "", "", "", "", "", "0.4", "T7", "P7"}));
    EXPECT_EQ(rows[9], row(10, {"2", "FERMA PATRU", "BALTA", "2", "T8", "P8"}));

    // Escape is sent straight to the chooser. sendEvent() delivers it before returning and does
    // not take ownership, so the event can live on the stack.
    testsupport::whenActiveModal([](QWidget* w) { return w->objectName() == QLatin1String("SelLocalit"); },
                                 [](QWidget* w) {
                                     QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                     QApplication::sendEvent(w, &esc);
                                 });
    // The report is called directly here because pasture() would confirm the chooser instead of
    // cancelling it.
    TStatistica s(*roles, *roles);
    s.Year = QStringLiteral("2017");
    s.PastureHoldersReport();
    // Holds only because opened() already took the first run's workbook off the list.
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

TEST_F(Statistics, PastureErrorClosesProgressAndRemovesItsFiles)
{
    // A parcel table that cannot be read stops the run after the work table was made.
    const QString parcels = roles->DataDir + QStringLiteral("/Cap2b.DBF");
    const QString aside = roles->DataDir + QStringLiteral("/Cap2b.bak");
    // The real table is moved aside, not overwritten, since the suite's other tests still need it.
    ASSERT_TRUE(QFile::rename(parcels, aside));
    testsupport::writeFile(parcels, "not a table");
    // Makes the database let go of what it holds of the old table, so that the report meets the
    // broken file.
    sql::Database::instance().reset();
    TErori::ScriptScope script;
    pasture(0, QString());
    // QFile::rename() does not replace an existing file, so the broken table must go before the
    // real one can return. This is done ahead of the checks below, because a failing ASSERT leaves
    // the test at once and would leave the shared register broken.
    QFile::remove(parcels);
    ASSERT_TRUE(QFile::rename(aside, parcels));
    sql::Database::instance().reset();
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Tabel detinatori de pasuni si fanete"));
    // Case is ignored because the table is spelled both .dbf and .DBF in these tests and the
    // message may use another form.
    EXPECT_TRUE(TErori::Instance().Shown()[0].text.contains(QStringLiteral("Cap2b"), Qt::CaseInsensitive))
        << TErori::Instance().Shown()[0].text.toStdString();
    EXPECT_TRUE(desktop.opened.isEmpty());
    // The progress window is a single shared instance, so one left open here would still be
    // showing in later tests.
    EXPECT_FALSE(TContor::Instance().isVisible());
    EXPECT_TRUE(leftovers(QStringLiteral("TabTmp")).isEmpty());
    EXPECT_TRUE(leftovers(QStringLiteral("TabPas")).isEmpty());
}

TEST_F(Statistics, PaidListsEveryDwellingWithAddressAndOwner)
{
    // A subunit's dwelling, at the subunit's own address (block 4).
    exec(QStringLiteral("INSERT INTO ") + table("Cap11.dbf") +
         QStringLiteral(" (IDID, RAND, SUPRAF3, TIP3) VALUES (5, 2, 50, 'A123a')"));
    // The destructor runs on each way out, a failed ASSERT included, so the extra dwelling does
    // not stay in the register the other tests read.
    struct Drop {
        ~Drop() { exec(QStringLiteral("DELETE FROM ") + table("Cap11.dbf") + QStringLiteral(" WHERE IDID=5 AND RAND=2")); }
    } drop;
    TErori::ScriptScope script;
    // The answer is queued before the run because the report shows its message before it returns.
    TErori::Instance().Answer(TErori::mrOk);
    TStatistica s(*roles, *roles);
    s.Year = QStringLiteral("2017");
    s.PaidReport();
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Raport PAID"));
    // The message names the report's file and folder, where it stays after the program ends.
    const QString text = TErori::Instance().Shown()[0].text;
    // No spreadsheet program's menu is named: the file is already saved where the message says.
    for (const char* word : {"in Excel", "Save As", "File >"})
        EXPECT_FALSE(text.contains(QLatin1String(word))) << text.toStdString();
    ASSERT_EQ(desktop.opened.size(), 1);
    const QFileInfo report(desktop.opened[0]);
    // Lines of the message are parted by a bare \r, and the folder is written with the platform's
    // own separators.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Fisierul de Raportat este ") + report.fileName() + QStringLiteral("\rdin dosarul ") +
                                QDir::toNativeSeparators(roles->ProgDir) + QStringLiteral(".\r")))
        << text.toStdString();
    const QStringList rows = opened();
    // One heading, five dwellings and a closing row. Household 1's second dwelling, 'A123b', has
    // area 0 and is not listed. The order follows volume and position, not household number: 1, 2,
    // 6, 3, 5.
    ASSERT_EQ(rows.size(), 7) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("1\tNR CRT\tTIP CLADIRE\tRISC SEISMIC\tTIP ADRESA\tJUDET\tLOCALITATE \t")));
    EXPECT_TRUE(rows[0].contains(QStringLiteral("\tLOCALITATE  DOMICILIU\t")));
    const QString county = roles->Identity.CountyName();
    // Makes the first 16 cells of a dwelling's row. n is the sheet row, so the running number is n
    // - 1. The street list must hold six cells, from street name to apartment, or the owner's
    // cells that follow shift. DEALU is fixed here, so the helper does not suit a BALTA dwelling.
    const auto building = [&](int n, const char* kind, const char* address, const QStringList& street, const char* area) {
        return QStringList{QString::number(n - 1), QLatin1String(kind), QStringLiteral("FARA RISC SEISMIC"),
                           QLatin1String(address), county, QStringLiteral("DEALU"), QStringLiteral("DEALU"),
                           QStringLiteral("STRADA")} + street + QStringList{QLatin1String(area), QString()};
    };
    // The name is split for the report: "POPESCU I. ION" becomes surname POPESCU and first name
    // ION, and the initial is dropped.
    EXPECT_EQ(rows[1], row(2, building(2, "A", "RURAL CASA", {"LUNGA", "5", "", "", "", ""}, "85.25") +
                                  QStringList{"PERSOANA FIZICA", "POPESCU", "ION", "1800101400011", "100", county, "DEALU",
                                              "DEALU", "STRADA", "LUNGA", "5"}));
    // The name is put in capitals. A single word counts as the surname and leaves the first name
    // empty. The block B2 appears in both addresses, and the address kind is RURAL BLOC.
    EXPECT_EQ(rows[2], row(3, building(3, "B", "RURAL BLOC", {"MICA", "1", "B2", "", "", ""}, "60") +
                                  QStringList{"PERSOANA FIZICA", "VASILE", "", "2800101400012", "100", county, "DEALU",
                                              "DEALU", "STRADA", "MICA", "1", "B2"}));
    // The cancelled household's dwelling is listed too.
    EXPECT_EQ(rows[3], row(4, building(4, "A", "RURAL CASA", {"LUNGA", "9", "", "", "", ""}, "40") +
                                  QStringList{"PERSOANA FIZICA", "ANULAT", "ION", "", "100", county, "DEALU", "DEALU",
                                              "STRADA", "LUNGA", "9"}));
    // The building keeps its DEALU address while the owner's part comes from the second address
    // block. The cell after the locality is empty here, where the owners living in DEALU have the
    // name again.
    EXPECT_EQ(rows[4], row(5, building(5, "A", "RURAL CASA", {"SCURTA", "7", "", "", "", ""}, "100") +
                                  QStringList{"PERSOANA FIZICA", "ION", "MARIA", "1700101400013", "100", "BRASOV", "BRASOV",
                                              "", "STRADA", "REPUBLICII", "12", "A1", "B", "3", "14"}));
    // Index 0 is the sheet row number, so an index equals its column number: 7 is the second
    // locality cell and 9 the street. The locality is the volume's, BALTA, and not PITESTI from
    // the parent's address, while the street is STRADA4.
    const QStringList subunit = rows[5].split(QLatin1Char('\t'));
    EXPECT_EQ(subunit.value(7), QStringLiteral("BALTA"));
    EXPECT_EQ(subunit.value(9), QStringLiteral("TARGULUI")) << rows[5].toStdString();
    EXPECT_TRUE(subunit.contains(QStringLiteral("FERMA PATRU"))) << rows[5].toStdString();
    // The row after the last dwelling has no running number and no address, just a 100.
    EXPECT_EQ(rows[6], QStringLiteral("7\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t100"));
    EXPECT_TRUE(leftovers(QStringLiteral("PaidT")).isEmpty());
}

TEST_F(Statistics, EsopCountsAnnexesByKindAndHolderGroup)
{
    // After the row number, order number and kind come three pairs of count and area. Grajduri has
    // 30.5 + 20 = 50.5 in the first pair, so 'i' and 'I' count alike. Household 3, type 2, falls
    // in the second pair and household 5, type 4, in the third. Patule stays at 0 because one 'j'
    // building has no area and the other belongs to a cancelled household. 'A12k' has no fifth
    // character and is not counted.
    const struct {
        const char* year;
        QStringList rows;
    } cases[] = {
        {"2017",
         {"5\t1\tGrajduri\t2\t50.5\t0\t0\t0\t0", "6\t2\tPatule\t0\t0\t0\t0\t0\t0",
          "7\t3\tMagazii, hambare pentru cereale\t0\t0\t0\t0\t0\t0", "8\t4\tSura, fanar\t0\t0\t0\t0\t1\t12.25",
          "9\t5\tRemize, soproane\t0\t0\t1\t15\t0\t0"}},
        // No annex building in 2015: a table of zeros.
        {"2015",
         {"5\t1\tGrajduri\t0\t0\t0\t0\t0\t0", "6\t2\tPatule\t0\t0\t0\t0\t0\t0",
          "7\t3\tMagazii, hambare pentru cereale\t0\t0\t0\t0\t0\t0", "8\t4\tSura, fanar\t0\t0\t0\t0\t0\t0",
          "9\t5\tRemize, soproane\t0\t0\t0\t0\t0\t0"}},
    };
    for (const auto& c : cases) {
        TErori::ScriptScope script;
        TStatistica s(*roles, *roles);
        s.Year = QLatin1String(c.year);
        s.EsopReport();
        // Holds on the second pass too, since opened() empties the list in the first.
        ASSERT_EQ(desktop.opened.size(), 1);
        // Shown from the reports' folder, where it stays after the program ends.
        EXPECT_TRUE(QFileInfo(desktop.opened[0]).fileName().startsWith(QStringLiteral("Rap"))) << desktop.opened[0].toStdString();
        EXPECT_EQ(QFileInfo(desktop.opened[0]).absolutePath(), QFileInfo(roles->ProgDir).absoluteFilePath());
        const QStringList rows = opened();
        ASSERT_EQ(rows.size(), 9) << rows.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(rows[0], QStringLiteral("1\tCap.3 Constructii agricole\t\t\t\t\t\tANUL\t") + QLatin1String(c.year));
        // The first four rows are heading, so the five kinds start at index 4.
        EXPECT_EQ(rows.mid(4), c.rows) << c.year;
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
        EXPECT_TRUE(leftovers(QStringLiteral("eSOP")).isEmpty());
    }
}

TEST(StatisticTemplates, ScriptMakesTheCarriedTemplatesAndPaidLists)
{
    testsupport::TempDir out;
    QByteArray err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {QStringLiteral(TEST_SOURCE_DIR "/../tools/make_building_report_templates.py"), out.path()},
                               nullptr, &err),
              0)
        << err.toStdString();
    // Compared byte for byte. An xlsx file is a zip archive that stores times for its entries, so
    // the script has to write the same times at each run. A changed script and the workbooks in
    // resources must be updated together.
    for (const char* name : {"TabPas.xlsx", "Paid.xlsx", "Esop.xlsx"})
        EXPECT_EQ(testsupport::readFile(out.file(QLatin1String(name))),
                  testsupport::readFile(QStringLiteral(TEST_SOURCE_DIR "/../resources/") + QLatin1String(name)))
            << name;

    wb::Workbook w;
    w.open(out.file(QStringLiteral("Paid.xlsx")));
    ASSERT_EQ(w.sheetIndex(QStringLiteral("Liste")), 2);
    // cellText() reads from the active sheet, so the list sheet has to be chosen first.
    w.setActiveSheet(2);
    // Per list: its column, head, length, first and last value.
    const struct {
        int col;
        const char *head, *first, *last;
        int count;
    } lists[] = {{1, "TipAdresa", "RURAL BLOC", "URBAN CASA", 4},       {3, "TipStrada", "ALEE", "MAG.", 49},
                 {5, "TipPersoana", "PERSOANA FIZICA", "PERSOANA JURIDICA", 2}, {8, "Judet", "ALBA", "BUCURESTI SECTORUL 6", 47},
                 {10, "TipCladire", "A", "B", 2},                        {12, "RiscSeismic", "FARA RISC SEISMIC", "BULINA ROSIE", 2}};
    for (const auto& l : lists) {
        EXPECT_EQ(w.cellText(2, l.col), QLatin1String(l.head));
        QStringList values;
        // The head is in row 2 and values start in row 3. Reading stops at the first empty cell,
        // so a gap inside a list shows up as a wrong count.
        for (int r = 3; !w.cellText(r, l.col).isEmpty(); ++r)
            values << w.cellText(r, l.col);
        EXPECT_EQ(values.size(), l.count) << l.head;
        EXPECT_EQ(values.value(0), QLatin1String(l.first)) << l.head;
        // For an empty list this asks for index -1, which value() answers with an empty string
        // instead of failing.
        EXPECT_EQ(values.value(values.size() - 1), QLatin1String(l.last)) << l.head;
        if (l.col == 3) {
            // The PAID report writes STRADA as the street type, so the list has to offer it.
            EXPECT_TRUE(values.contains(QStringLiteral("STRADA")));
        }
        if (l.col == 8) {
            // The 47 entries are the 41 counties and the six sectors of Bucharest, which stand in
            // place of the city as a whole.
            EXPECT_TRUE(values.contains(QStringLiteral("VRANCEA")));
            EXPECT_FALSE(values.contains(QStringLiteral("MUNICIPIUL BUCURESTI")));
        }
    }
}

TEST_F(Statistics, MenuEntriesRunTheReports)
{
    // Fills static hooks of TForm3, which outlive the form made below and are therefore cleared at
    // the end.
    ConnectStatisticReports();
    {
        TErori::ScriptScope script;
        TForm3 main;
        main.Log = roles.get();
        main.Routines = roles.get();
        const QStringList entries = {QStringLiteral("Tabel detinatori de pasuni si fanete"),
                                     QStringLiteral("PAID - Lista Constructiilor cu destinatia locuinta"),
                                     QStringLiteral("Raport Statistic eSOP - Cladiri anexe")};
        for (const QString& e : entries) {
            QAction* entry = mainmenus::Entry(main.PopupMenu1, {e});
            // Has to stop the test, as the next lines use the pointer.
            ASSERT_NE(entry, nullptr) << e.toStdString();
            EXPECT_TRUE(mainmenus::Connected(entry)) << e.toStdString();
            EXPECT_TRUE(entry->isEnabled()) << e.toStdString();
        }
        // The eSOP entry is the one triggered because its report asks nothing. The pasture report
        // would wait at its chooser and PAID would show a message.
        mainmenus::Entry(main.PopupMenu1, {entries[2]})->trigger();
        EXPECT_EQ(opened().size(), 9);
    }
    // Done after the inner block, when the form is gone, so that later tests do not find these
    // reports connected.
    for (auto* hook : {&TForm3::RunPastureHolders, &TForm3::RunPaidList, &TForm3::RunEsopStatistics})
        *hook = nullptr;
}

} // namespace
