// The member and parcel prints of the household window on a generated register: the saved
// workbook is recalculated by LibreOffice headless and read back with openpyxl.
#include "register/pages/pages_fixture.h"
#include "platform/ui/windowsui.h"

#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"
#include "platform/ui/balloon.h"
#include "register/householdwindow.h"
#include "register/memberspage.h"
#include "register/parcelspage.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

constexpr int kYear = pagesfix::kYear;

// Takes the place of the desktop's shell: it notes each path and reports success, so a print
// starts no outside program and the test learns which file was made.
class OpenedFiles : public shell::Shell {
public:
    bool open(const QString& path, const QString&) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};

// The window is built from the register's host, so r has to stay declared before ev; members are
// also destroyed in reverse, the window first.
class ListPrint : public ::testing::Test {
protected:
    pagesfix::Register r;
    TEvidente ev{r.host, r.host};
    // Known only once the window is shown; run() fills it before it calls the body.
    qint64 idid = -1;
    sql::Database& db = sql::Database::instance();
    OpenedFiles shell;

    void SetUp() override { shell::setCurrent(&shell); }
    // The global pointer refers to a member of this fixture, so it is cleared before the fixture
    // is destroyed.
    void TearDown() override { shell::setCurrent(nullptr); }

    // Opens the household window, goes to the page by its button and calls body while the window
    // is up. Execute() returns after the window is closed, so whatever a test does after run()
    // happens without it.
    void run(int Page, const std::function<void()>& body)
    {
        ev.YearSource = [] { return QString::number(kYear); };
        bool ran = false;
        testsupport::whenShown(&ev, [&] {
            ran = true;
            // Rejects the window on every way out of the callback, a failed ASSERT included, so
            // that Execute() can return.
            struct Close {
                TEvidente& ev;
                ~Close() { if (ev.isVisible()) ev.reject(); }
            } close{ev};
            idid = ev.CurrentIdid();
            ASSERT_GE(idid, 0);
            ev.But[Page]->click();
            ASSERT_EQ(ev.CurrentPage, Page);
            // A failed ASSERT inside body returns from body only; the window is then closed as
            // usual.
            body();
        });
        ev.Execute();
        EXPECT_TRUE(ran);
    }
    // The first sheet's rows after LibreOffice has opened, recalculated and saved the file.
    void recalculated(const QString& file, QJsonArray& rows)
    {
        REQUIRE_READER(soffice, "soffice");
        // The copy keeps its file name, so it goes to a folder of its own and the workbook the
        // program saved is left as it was.
        const QString out = r.dir.path() + "/recalc";
        QDir().mkpath(out);
        QByteArray err;
        EXPECT_EQ(testsupport::libreOfficeConvert(soffice, file, "xlsx:Calc MS Excel 2007 XML", out, &err), 0)
            << err.constData();
        const QString copy = out + "/" + QFileInfo(file).fileName();
        EXPECT_TRUE(QFileInfo::exists(copy));
        // data_only gives the stored results of formulas, not their text, which is why LibreOffice
        // has to calculate and save the file first. The sheet title is put in front of the rows,
        // and empty cells become empty strings.
        const QString script = QStringLiteral(
            "import json, sys, openpyxl\n"
            "ws = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]\n"
            "print(json.dumps([ws.title] + [[('' if c is None else c) for c in r] for r in "
            "ws.iter_rows(values_only=True)]))\n");
        QByteArray json;
        EXPECT_EQ(testsupport::run(testsupport::debianPython(), {"-c", script, copy}, &json, &err), 0)
            << err.constData();
        // Output that is no JSON gives an empty array, so callers check the size before they index
        // into it.
        rows = QJsonDocument::fromJson(json).array();
    }
    // A hidden balloon counts as no text, even if an earlier message is still set in it.
    QString balloon() { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }
};

TEST_F(ListPrint, ParcelsWithHectaresDeedDatesAndTheTotal)
{
    // Puts the model RapC2b.xlsx into the data folder before the window opens.
    r.host.ExtractTemplates();
    ASSERT_TRUE(QFileInfo::exists(r.host.DataDir + "/RapC2b.xlsx"));
    run(5, [&] {
        TParcelsPage* page = ev.Parcels;
        // The generated parcels of this household and year make way, first for an empty list and
        // then for three known rows.
        db.exec("DELETE FROM " + r.table("Cap2B") + " WHERE IDID=? AND ANUL=?", {idid, kYear});
        // The rows were deleted straight in the table, so the page has to read them again.
        ev.LoadPage(5);
        // Hidden first, so a visible balloon can only come from the click.
        ui::Hint1()->hide();
        // With no parcels the button shows a message, opens nothing and leaves no workbook in the
        // program folder.
        page->Button2->click();
        EXPECT_EQ(balloon(), "Nu aveti ce Tipari!");
        EXPECT_TRUE(shell.opened.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(r.host.ProgDir + "/Rap0.xlsx"));

        // Areas are stored with 10000 to the hectare, so 12345 prints as 1.2345. A null date is
        // stored as SQL NULL.
        struct P {
            int rand;
            qint64 supin, supex, categ;
            const char *inloc, *date, *titulari;
        };
        // The rows cover an area on one side only and on both, two owners, one and none, and a
        // real date, a missing one and 1899-12-30. The row numbers have gaps, so a printed counter
        // would not pass for RAND.
        const P list[] = {{1, 12345, 0, 1, "DA", "2010-05-06", "POPESCU ION;IONESCU ANA;"},
                          {3, 0, 20000, 2, "NU", nullptr, "POPESCU ION;"},
                          {7, 500, 1500, 11, "DA", "1899-12-30", ""}};
        // Stored out of order: the print follows the list's order.
        for (int i : {2, 0, 1}) {
            const P& p = list[i];
            db.exec("INSERT INTO " + r.table("Cap2B")
                        + " (IDID, ANUL, RAND, TARLA, CATEG, SUPIN, SUPEX, INLOC, TITULARI, DATAELIB, NRPARC, MENTIUNI)"
                          " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                    {idid, kYear, p.rand, QString("T%1").arg(p.rand), p.categ, p.supin, p.supex, p.inloc, p.titulari,
                     p.date ? QVariant(QString(p.date)) : QVariant(), QString("P%1").arg(p.rand),
                     QString("mentiune %1").arg(p.rand)});
        }
        ev.LoadPage(5);
        ASSERT_EQ(page->SMDBGrid2->model()->rowCount(), 3);
        page->Button2->click();
        ASSERT_EQ(shell.opened.size(), 1);
        EXPECT_EQ(QFileInfo(shell.opened[0]).absolutePath(), QFileInfo(r.host.ProgDir).absoluteFilePath());
        // The print moves through the page's own query, so it has to put the cursor back.
        EXPECT_EQ(ev.Px.AsInteger("RAND"), 1);   // back on the first row

        QJsonArray rows;
        recalculated(shell.opened[0], rows);
        // Index 0 is the sheet title, the parcels take rows 8 to 10 and the total row 11, which
        // makes 12 entries.
        ASSERT_GE(rows.size(), 12);
        EXPECT_EQ(rows[0].toString(), "Raport");
        EXPECT_EQ(rows[1].toArray()[0].toString(),
                  "Cap. 2 b) - Identificarea pe parcele a terenurilor aflate in proprietate");
        // rows[n] is sheet row n: the title is row 1.
        EXPECT_EQ(rows[3].toArray()[1].toString(), ev.DBText2->text());
        const QJsonArray h = rows[4].toArray();
        EXPECT_EQ(h[2].toString(), ev.DBText3->text());
        EXPECT_EQ(h[4].toString(), ev.DBText4->text());
        EXPECT_EQ(h[6].toString(), ev.DBText5->text());

        const char* const categories[] = {"Teren arabil", "Pasuni naturale", "Ape si balti"};
        // Both the missing date and 1899-12-30 print as a dash; only the first parcel has a real
        // date, turned to day, month, year.
        const char* const dates[] = {"06.05.2010", "-", "-"};
        // Added up from the list in hectares: 1.2345 + 0 + 0.05 = 1.2845 inside and 0 + 2 + 0.15 =
        // 2.15 outside. The total row must match after the recalculation.
        double sumIn = 0, sumEx = 0;
        for (int i = 0; i < 3; ++i) {
            const P& p = list[i];
            const QJsonArray d = rows[8 + i].toArray();
            // The columns read below go up to index 20.
            ASSERT_GE(d.size(), 21);
            EXPECT_EQ(d[0].toString(), QString("T%1").arg(p.rand));
            EXPECT_EQ(d[1].toDouble(), p.rand);
            EXPECT_NEAR(d[2].toDouble(), p.supin / 10000.0, 1e-9);
            EXPECT_NEAR(d[3].toDouble(), p.supex / 10000.0, 1e-9);
            EXPECT_EQ(d[5].toString(), QString("P%1").arg(p.rand));
            EXPECT_EQ(d[7].toString(), categories[i]);
            EXPECT_EQ(d[11].toString(), dates[i]);
            EXPECT_EQ(d[12].toString(), p.inloc);
            // Areas of 0 print as empty cells.
            EXPECT_EQ(d[17].isString(), p.supin == 0);
            EXPECT_EQ(d[18].isString(), p.supex == 0);
            EXPECT_EQ(d[19].toString(), QString("mentiune %1").arg(p.rand));
            sumIn += p.supin / 10000.0;
            sumEx += p.supex / 10000.0;
        }
        // The semicolons between owners become line breaks, and the one at the end leaves no empty
        // line. Carriage returns are dropped before comparing.
        EXPECT_EQ(rows[8].toArray()[20].toString().remove('\r'), "POPESCU ION\nIONESCU ANA");
        EXPECT_EQ(rows[8].toArray()[21].toString(), "");   // the row marker is gone
        const QJsonArray total = rows[11].toArray();
        EXPECT_EQ(total[0].toString(), "TOTAL");
        EXPECT_NEAR(total[2].toDouble(), sumIn, 1e-9);
        EXPECT_NEAR(total[3].toDouble(), sumEx, 1e-9);
    });
}

TEST_F(ListPrint, MembersByRowWithNamesAndLand)
{
    run(3, [&] {
        db.exec("DELETE FROM " + r.table("Cap1") + " WHERE IDID=? AND ANUL=?", {idid, kYear});
        struct M {
            // sup1 prints as hectares of arable land and sup6 as ares of gardens, so the two are
            // in different units here.
            int rand;
            const char *nume, *init, *prenume;
            double sup1, sup6;
        };
        const M list[] = {{1, "POPESCU", "I", "Ion", 1.5, 12}, {2, "POPESCU", "", "Ana", 0, 0}, {4, "RUS", "", "Dan", 0, 3}};
        // Stored as rows 4, 1, 2, while the print is expected in the order 1, 2, 4.
        for (int i : {2, 0, 1}) {
            const M& m = list[i];
            db.exec("INSERT INTO " + r.table("Cap1")
                        + " (IDID, ANUL, RAND, NUME, INIT, PRENUME, CNP, COD, DENUM, DECEDAT, SUP1, SUP6)"
                          " VALUES (?,?,?,?,?,?,?,?,?,'NU',?,?)",
                    {idid, kYear, m.rand, m.nume, m.init, m.prenume, QString("19001010%1").arg(m.rand, 5, 10, QChar('0')),
                     m.rand == 1 ? "1" : "3", m.rand == 1 ? "cap de gospodarie" : "fiu/fiica", m.sup1, m.sup6});
        }
        ev.LoadPage(3);
        // The last row is selected before the print, so the list would start too late if printing
        // began at the selection. Afterwards the cursor stands on row 1.
        ev.Members->SMDBGrid1->selectRow(2);
        ev.Members->Button1->click();
        ASSERT_EQ(shell.opened.size(), 1);
        EXPECT_EQ(ev.Cx.AsInteger("RAND"), 1);
        // No model file is left among the temporary files.
        EXPECT_TRUE(QDir(r.host.TempDir).entryList({"RapC1*", "Lista*"}, QDir::Files).isEmpty());

        QJsonArray rows;
        recalculated(shell.opened[0], rows);
        ASSERT_GE(rows.size(), 12);
        EXPECT_EQ(rows[0].toString(), "Cap.1");
        EXPECT_EQ(rows[1].toArray()[0].toString(), "Cap.1 - Componenta gospodariei");
        EXPECT_EQ(rows[2].toArray()[1].toString(), ev.DBText2->text());
        EXPECT_EQ(rows[3].toArray()[2].toString(), ev.DBText3->text());
        EXPECT_EQ(rows[4].toArray()[2].toString(), ev.DBText4->text());
        EXPECT_EQ(rows[4].toArray()[4].toString(), ev.DBText5->text());
        // The initial gets a dot, and an empty one leaves neither a dot nor a second space.
        const char* const names[] = {"POPESCU I. Ion", "POPESCU Ana", "RUS Dan"};
        // An area of 0 is left out with its label: the second member has neither and gets an empty
        // cell, the third only the gardens.
        const char* const land[] = {"1.5000 ha arabil, 12.00 ari gradini", "", "3.00 ari gradini"};
        for (int i = 0; i < 3; ++i) {
            const QJsonArray d = rows[9 + i].toArray();
            EXPECT_EQ(d[0].toString(), names[i]);
            EXPECT_EQ(d[1].toDouble(), list[i].rand);
            // Padded with zeros to five digits after the fixed eight, so row 4 ends in 00004 and
            // the number has 13 digits.
            EXPECT_EQ(d[2].toString(), QString("19001010%1").arg(list[i].rand, 5, 10, QChar('0')));
            EXPECT_EQ(d[4].toString(), list[i].rand == 1 ? "1" : "3");
            EXPECT_EQ(d[5].toString(), land[i]);
        }
    });
}

TEST_F(ListPrint, MembersAndParcelsPrintReadably)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    r.host.ExtractTemplates();
    run(3, [&] {
        // Enough rows for two pages, with the widest texts the tables hold.
        db.exec("DELETE FROM " + r.table("Cap1") + " WHERE IDID=? AND ANUL=?", {idid, kYear});
        // The areas grow with the row, up to 49.38 ha and 500 ares in row 40, so the widest
        // figures come last.
        for (int i = 1; i <= 40; ++i)
            db.exec("INSERT INTO " + r.table("Cap1")
                        + " (IDID, ANUL, RAND, NUME, INIT, PRENUME, CNP, COD, DENUM, DECEDAT, SUP1, SUP6)"
                          " VALUES (?,?,?,?,?,?,?,?,?,'NU',?,?)",
                    {idid, kYear, i, "POPESCU-IONESCU", "I.V", QString("Maria-Magdalena %1").arg(i),
                     QString("29001010%1").arg(i, 5, 10, QChar('0')), i == 1 ? "1" : "3",
                     i == 1 ? "cap de gospodarie" : "fiu/fiica", 1.2345 * i, 12.5 * i});
        ev.LoadPage(3);
        ev.Members->Button1->click();
        // The second print is prepared in the same opening of the window, while idid still names
        // its household.
        db.exec("DELETE FROM " + r.table("Cap2B") + " WHERE IDID=? AND ANUL=?", {idid, kYear});
        // The numbers are padded to long fixed widths, NRPARC for one to 32 characters. The
        // category 1 + i % 9 runs through 1 to 9, and SUPIN reaches 740700, or 74.07 ha, in row
        // 60.
        for (int i = 1; i <= 60; ++i)
            db.exec("INSERT INTO " + r.table("Cap2B")
                        + " (IDID, ANUL, RAND, TARLA, NRTARLA, NRPARC, NRCAD, BLOCF, CATEG, SUPIN, SUPEX, INLOC, TITULARI,"
                          " ACT, NRACT, DATAELIB, MENTIUNI) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                    {idid, kYear, i, QString("TARLA LUNGA DE LANGA PADURE %1").arg(i), QString("T%1").arg(i, 15, 10, QChar('0')),
                     QString("P%1").arg(i, 31, 10, QChar('0')), QString("CAD-%1").arg(i, 26, 10, QChar('0')),
                     QString("B%1").arg(i, 19, 10, QChar('0')), 1 + i % 9, 12345 * i, 1000 + i, "DA",
                     "POPESCU ION; POPESCU MARIA-ELENA; IONESCU VASILE;", "Titlu de proprietate", QString("TP%1").arg(i),
                     "2001-02-03", QString("mentiune despre parcela %1").arg(i)});
        // run() went to page 3 only, so the parcels page is chosen here by its own button.
        ev.But[5]->click();
        ASSERT_EQ(ev.CurrentPage, 5);
        ev.LoadPage(5);
        ev.Parcels->Button2->click();
    });
    // One path for each print, members first; with fewer the check below would pass over a missing
    // list.
    ASSERT_EQ(shell.opened.size(), 2) << shell.opened.join(' ').toStdString();
    QByteArray report;
    // The result 0 means both files passed; otherwise the report says what was wrong.
    EXPECT_EQ(testsupport::checkPrinted(soffice, shell.opened, r.dir.path() + "/printed", &report), 0)
        << report.constData();
}

} // namespace
