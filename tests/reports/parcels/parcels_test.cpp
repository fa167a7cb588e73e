// The parcel and deed search window and the ownership deeds list on a small hand-made register;
// workbooks read back with openpyxl, their totals recalculated by LibreOffice.
#include "reports/parcelsearch.h"

#include "common/index_build_gate.h"
#include "common/report_register.h"
#include "common/test_support.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/statisticreports.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLayout>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace {

const QString kDumper = QStringLiteral(TEST_SOURCE_DIR "/reports/lease/dump_lease.py");

// Volumes: 1 DEALU type 1 vol 1, 2 DEALU type 2 vol 1, 3 BALTA type 3 vol 2, 4 BALTA type 4 vol 1.
// Households: 1 POPESCU ION and 2 VASILE ANA (type 1), 3 ION MARIA (type 2), 4 AGRO SRL (type 3,
// position 4), 5 FERMA PATRU (type 4), 6 ANULAT ION (type 1, cancelled).
// Parcels of 2017, each known by its whole area: 5000 and 12000 (one deed of household 1, one
// intravilan, one extravilan), 800 and 1000 (household 2: no tarla number; no deed number, no
// parcel number, both areas, category 12), 9000 (household 3, extravilan only, tarla number
// stored in lower case), 20000 (household 4), 1100 (household 5, a deed date before day 1000),
// 3000 (cancelled household 6); and a 2016 parcel of household 1 under its 2017 deed.
class Parcels : public testsupport::ReportRegister<Parcels> {
protected:
    static void SetUpTestSuite()
    {
        MakeRegister();
        exec(QStringLiteral("INSERT INTO ") + table("Volume.dbf") +
             QStringLiteral(" (IDVOL, LOCALIT, TIPRA, VOLUM) VALUES (1, 'DEALU', 1, 1), (2, 'DEALU', 2, 1),"
                            " (3, 'BALTA', 3, 2), (4, 'BALTA', 4, 1)"));
        exec(QStringLiteral("INSERT INTO ") + table("Identificare.dbf") +
             QStringLiteral(" (IDID, IDVOL, POZ, ROL, ANULAT, NUME1, NUME3, NUME4) VALUES"
                            " (1, 1, 1, 'R1', '', 'POPESCU ION', '', ''), (2, 1, 2, 'R2', '', 'VASILE ANA', '', ''),"
                            " (3, 2, 1, 'R3', '', 'ION MARIA', '', ''), (4, 3, 4, 'R4', '', '', 'AGRO SRL', ''),"
                            " (5, 4, 1, 'R5', '', '', 'FERMA TREI', 'FERMA PATRU'),"
                            " (6, 1, 3, 'R6', 'DA', 'ANULAT ION', '', '')"));
        exec(QStringLiteral("INSERT INTO ") + table("Cap2b.dbf") +
             QStringLiteral(" (IDID, ANUL, RAND, ACT, NRACT, DATAELIB, TARLA, NRTARLA, NRPARC, CATEG, NRCAD, BLOCF,"
                            " VECN, SUPIN, SUPEX) VALUES"
                            " (1, 2017, 1, 'TP', '12''A', '2005-03-15', 'LUNCA', 'T1', 'P1', 1, 'C1', 'B1', 'DRUM', 5000, 0),"
                            " (1, 2017, 2, 'TP', '12''A', '2005-03-15', 'LUNCA', 'T9', 'P2', 1, '', '', '', 0, 12000),"
                            " (2, 2017, 1, 'Contract', '7\"B', NULL, 'DEAL', '', 'P3', 6, '', 'B2', '', 800, 0),"
                            " (2, 2017, 2, 'Contract', '', NULL, 'DEAL', 'T2', '', 12, 'C4', '', '', 300, 700),"
                            " (3, 2017, 1, 'TP', '55', '1990-01-01', 'LUNCA', 't3', 'P5', 2, '', '', '', 0, 9000),"
                            " (4, 2017, 1, 'TP', '99', '2001-02-03', 'CAMP', 'T4', 'P6', 1, '', '', '', 20000, 0),"
                            " (5, 2017, 1, 'TP', '77', '1901-05-05', 'CAMP', 'T5', 'P7', 1, '', '', '', 1100, 0),"
                            " (6, 2017, 1, 'TP', '66', '2000-01-01', 'DEAL', 'T6', 'P8', 1, '', '', '', 3000, 0),"
                            " (1, 2016, 1, 'TP', '12''A', '2005-03-15', 'LUNCA', 'T1', 'P1', 1, '', '', '', 4000, 0)"));
    }

    void SetUp() override
    {
        ReportRegister::SetUp();
        window = std::make_unique<TParcele>(*roles);
        window->Year = QStringLiteral("2017");
        window->OpenReport = true;
    }
    void TearDown() override
    {
        window.reset();
        ReportRegister::TearDown();
    }

    // Runs the search with act driving the shown window once its snapshot is complete; the
    // window is closed after it.
    void run(const std::function<void(TParcele&)>& act)
    {
        // Polled, not waited for inside: the first filtering lets the event loop run.
        TParcele* w = window.get();
        testsupport::whenActiveModal([w](QWidget* shown) { return shown == w && !w->Filling(); },
                                     [w, act](QWidget*) {
                                         act(*w);
                                         if (w->isVisible())
                                             w->reject();
                                     });
        window->Execute();
    }
    // Runs the search with act on the window as soon as it shows (the first step of its snapshot
    // was posted before it, the next ones come after act's turn); the window is closed after it.
    static void runWhileFilling(TParcele* w, const std::function<void(TParcele&)>& act)
    {
        struct OnShow : QObject {
            std::function<void()> shown;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Show && shown) {
                    QMetaObject::invokeMethod(this, std::exchange(shown, {}), Qt::QueuedConnection);
                }
                return false;
            }
        } filter;
        filter.shown = [w, act] {
            act(*w);
            if (w->isVisible())
                w->reject();
        };
        w->installEventFilter(&filter);
        w->Execute();
        w->removeEventFilter(&filter);
    }

    // The shown parcels, each by its whole area in m2, in the grid's order.
    static QList<qlonglong> shown(TParcele& w)
    {
        QList<qlonglong> areas;
        for (int r = 1; r <= w.Cx.RecordCount(); ++r)
            areas << w.Cx.ValueAt(r, w.Cx.FieldIndex(QStringLiteral("SUPIN"))).toLongLong() +
                         w.Cx.ValueAt(r, w.Cx.FieldIndex(QStringLiteral("SUPEX"))).toLongLong();
        return areas;
    }
    static QString cell(TParcele& w, int recNo, const char* field)
    {
        return w.Cx.ValueAt(recNo, w.Cx.FieldIndex(QLatin1String(field))).toString();
    }
    // Lets the event loop run until a sort, and the return to the parcel behind it, have ended.
    static void settle(TParcele& w)
    {
        testsupport::waitFor([&] { return !w.Returning(); }, "the sort and the return to its parcel");
    }
    // A title clicked as the operator clicks it.
    static void clickTitle(TParcele& w, int column)
    {
        QHeaderView* header = w.SMDBGrid3->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() - 5));
    }

    // Sets every list back to its first item.
    static void reset(TParcele& w)
    {
        for (QComboBox* c : {w.Localit, w.TipRA, w.Nume1, w.ActData, w.ActNr, w.Categ, w.Incadrare, w.Tarla,
                             w.NrTarla, w.Parc, w.NrCad, w.BlocF}) {
            c->setCurrentIndex(0);
            if (c->isEditable())
                c->setEditText(c->itemText(0));
        }
    }
    // Types text into an editable list as the operator would, its text cleared first.
    static void type(QComboBox* c, const QString& text)
    {
        c->lineEdit()->clear();
        QTest::keyClicks(c->lineEdit(), text);
    }

    // The one workbook a run opened, one line a row after "merged ...".
    QStringList opened()
    {
        EXPECT_EQ(desktop.opened.size(), 1);
        if (desktop.opened.size() != 1)
            return {};
        const QString file = desktop.opened.takeFirst();
        QByteArray out, err;
        EXPECT_EQ(testsupport::run(testsupport::debianPython(), {kDumper, file}, &out, &err), 0) << err.constData();
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    }

    // The rows of a workbook recalculated by LibreOffice, each as its cells.
    QList<QList<QByteArray>> recalculated(const QString& file, const char* name)
    {
        const QString soffice = testsupport::findReader(QStringLiteral("soffice"));
        EXPECT_FALSE(soffice.isEmpty()) << "outside reader missing: soffice (tools/setup.sh installs it)";
        const QString out = dir->file(QLatin1String(name));
        QDir().mkpath(out);
        QByteArray err;
        EXPECT_EQ(testsupport::libreOfficeConvert(soffice, file, QStringLiteral("csv"), out, &err), 0) << err.constData();
        QList<QList<QByteArray>> rows;
        for (const QByteArray& line :
             testsupport::readFile(out + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".csv")).split('\n'))
            rows << line.split(',');
        return rows;
    }

    static QStringList leftovers(const QString& prefix)
    {
        return QDir(roles->TempDir).entryList({prefix + QLatin1Char('*')}, QDir::Files);
    }

    std::unique_ptr<TParcele> window;
};

TEST_F(Parcels, SnapshotHoldsTheWorkingYearsParcelsOfHouseholdsNotCancelled)
{
    TErori::ScriptScope script;
    QString path;
    run([&](TParcele& w) {
        path = w.ParcelePath;
        EXPECT_TRUE(QFileInfo::exists(path));
        // In the grid's order: BALTA type 3 and 4, DEALU type 1 positions 1 and 2, type 2.
        EXPECT_EQ(shown(w), (QList<qlonglong>{20000, 1100, 5000, 12000, 800, 1000, 9000}));
        EXPECT_EQ(w.LiniiAfis->text(), QStringLiteral("7"));
        EXPECT_EQ(w.TotalSup->text(), QStringLiteral("4.8900"));
        EXPECT_EQ(cell(w, 1, "NUME1"), QStringLiteral("AGRO SRL"));
        EXPECT_EQ(cell(w, 2, "NUME1"), QStringLiteral("FERMA PATRU"));
        EXPECT_EQ(cell(w, 3, "ACTDATA"), QStringLiteral("TP / 15.03.2005"));
        EXPECT_EQ(cell(w, 5, "ACTDATA"), QStringLiteral("Contract"));
        EXPECT_EQ(cell(w, 2, "ACTDATA"), QStringLiteral("TP"));   // 05.05.1901 is before day 1000
        EXPECT_EQ(cell(w, 3, "CATEGS"), QStringLiteral("Teren arabil"));
        EXPECT_EQ(cell(w, 6, "CATEGS"), QString());              // category 12
        EXPECT_EQ(cell(w, 6, "SUPINC"), QStringLiteral("0.03"));
        EXPECT_EQ(w.SMDBGrid3->model()->index(5, 11).data().toString(), QStringLiteral("0.0700"));
        // The running number is the table's physical order.
        EXPECT_EQ(sql::Database::instance()
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql::quotedTable(path) +
                              QStringLiteral(" WHERE NRCRT<>rowid"))
                      .toInt(),
                  0);
        EXPECT_FALSE(sql::Database::instance()
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql::quotedTable(path) +
                                 QStringLiteral(" WHERE NUME1='ANULAT ION'"))
                         .toBool());
        // The lists offer the snapshot's values after "* INDIFERENT *".
        EXPECT_EQ(w.Localit->count(), 3);
        EXPECT_EQ(w.Localit->itemText(1), QStringLiteral("BALTA"));
        EXPECT_EQ(w.ActNr->findText(QStringLiteral("12'A")), 1);
        EXPECT_EQ(w.Categ->count(), 12);
        EXPECT_EQ(w.Arendas->count(), 1);
        EXPECT_TRUE(w.ListBut->isEnabled());
        EXPECT_TRUE(w.GoOmB->isEnabled());
        const QAbstractItemModel* m = w.SMDBGrid3->model();
        EXPECT_EQ(m->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Denumire"));
        EXPECT_EQ(m->headerData(6, Qt::Horizontal, Qt::UserRole + 1).toString(), QStringLiteral("Tarlaua"));
    });
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

// Every row of a snapshot but its running number, in one fixed order.
static std::vector<sql::Row> snapshotRows(const QString& path)
{
    return sql::Database::instance().select(
        QStringLiteral("SELECT LOCALIT, TIPRA, VOLUM, POZ, ROL, NUME1, ACTDATA, ACTNR, TARLA, NRTARLA, NRPARC, CATEG,"
                       " CATEGS, NRCAD, BLOCF, VECN, VECS, VECE, VECV, SUPIN, SUPEX, ARENDAT FROM ") +
        sql::quotedTable(path) +
        QStringLiteral(" ORDER BY LOCALIT, TIPRA, VOLUM, POZ, ROL, NUME1, ACTDATA, ACTNR, TARLA, NRTARLA, NRPARC, CATEG,"
                       " NRCAD, BLOCF, VECN, SUPIN, SUPEX"));
}

TEST_F(Parcels, WindowTakesKeysWhileItFillsAndEndsWithTheRowsOfOneStatementPerGroup)
{
    TErori::ScriptScope script;
    // One volume per step: the snapshot takes several turns of the event loop.
    window->FillStepMs = 0;
    QString path;
    std::vector<sql::Row> filled;
    int stepsSeen = 0;
    runWhileFilling(window.get(), [&](TParcele& w) {
        path = w.ParcelePath;
        ASSERT_TRUE(w.Filling());
        EXPECT_TRUE(w.ProgressBar->isVisible());
        EXPECT_EQ(w.ProgressText->text(), QStringLiteral("Pregatesc datele..."));
        EXPECT_FALSE(w.ListBut->isEnabled());
        EXPECT_FALSE(w.GoOmB->isEnabled());
        // Keys taken while it fills: a type by the keyboard, a deed number typed, a title clicked.
        w.TipRA->setFocus();
        QTest::keyClick(w.TipRA, Qt::Key_Down);
        EXPECT_EQ(w.TipRA->currentText(), QStringLiteral("1"));
        QTest::keyClick(w.ActNr->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.ActNr->lineEdit(), QStringLiteral("12'a"));
        QTest::mouseClick(w.SMDBGrid3->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(w.SMDBGrid3->horizontalHeader()->sectionViewportPosition(5) + 5, 5));
        EXPECT_EQ(w.Cx.SQL[5], QStringLiteral("ORDER BY LOCALIT, TIPRA, VOLUM, POZ, TARLA, NRTARLA"));
        // Each turn of the event loop takes one step and the input that waits.
        ASSERT_TRUE(w.Filling());
        for (int turns = 0; w.Filling() && turns < 1000; ++turns) {
            ++stepsSeen;
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(w.ProgressBar->isVisible());
        EXPECT_EQ(w.FilterLevel, 0);
        // The choices made meanwhile are applied; the lists are filled, the typed text kept.
        EXPECT_EQ(w.ActNr->currentText(), QStringLiteral("12'A"));
        EXPECT_EQ(w.ActNr->findText(QStringLiteral("12'A")), 1);
        EXPECT_EQ(w.Localit->count(), 3);
        EXPECT_EQ(shown(w), (QList<qlonglong>{5000, 12000}));
        EXPECT_EQ(w.LiniiAfis->text(), QStringLiteral("2"));
        EXPECT_TRUE(w.GoOmB->isEnabled());
        EXPECT_EQ(sql::Database::instance()
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql::quotedTable(path) +
                              QStringLiteral(" WHERE NRCRT<>rowid"))
                      .toInt(),
                  0);
        filled = snapshotRows(path);
        w.TipRA->setCurrentIndex(0);
        w.ActNr->setEditText(w.ActNr->itemText(0));
    });
    EXPECT_GT(stepsSeen, 3);
    EXPECT_FALSE(QFileInfo::exists(path));

    // The same rows as the three whole statements make.
    const QString whole = roles->TempDir + QStringLiteral("/Whole.dbf");
    sql::Database& db = sql::Database::instance();
    db.exec(parcels::CreateStatement(whole));
    qlonglong rows = 0;
    for (int group = 0; group < 3; ++group)
        rows += db.exec(parcels::InsertStatement(whole, roles->DataDir, group), parcels::InsertParams(2017, rows));
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(filled, snapshotRows(whole));
    db.exec(QStringLiteral("DROP TABLE ") + sql::quotedTable(whole));
    QFile::remove(whole);
}

TEST_F(Parcels, ClosedWhileItFillsLeavesNoWorkTable)
{
    TErori::ScriptScope script;
    window->FillStepMs = 0;
    QString path;
    runWhileFilling(window.get(), [&](TParcele& w) {
        path = w.ParcelePath;
        ASSERT_TRUE(w.Filling());
        QTest::mouseClick(w.CloseBut, Qt::LeftButton);
    });
    EXPECT_FALSE(window->Filling());
    EXPECT_EQ(window->FilterLevel, 0);
    EXPECT_FALSE(window->Cx.Active());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    // The next opening fills whole.
    window->FillStepMs = 40;
    run([&](TParcele& w) { EXPECT_EQ(w.LiniiAfis->text(), QStringLiteral("7")); });
}

TEST_F(Parcels, DamagedChapterWhileItFillsSaysSoAndClosesTheWindow)
{
    // A data folder whose chapter 2b is not a table: the step that reads it fails.
    const QString data = dir->file(QStringLiteral("damaged"));
    QDir().mkpath(data);
    const QStringList copied =
        QDir(roles->DataDir).entryList({QStringLiteral("Volume.dbf"), QStringLiteral("Identificare.dbf")}, QDir::Files);
    ASSERT_EQ(copied.size(), 2);
    for (const QString& name : copied)
        ASSERT_TRUE(QFile::copy(roles->DataDir + QLatin1Char('/') + name, data + QLatin1Char('/') + name));
    QFile bad(data + QStringLiteral("/Cap2b.dbf"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(100, 'x'));
    bad.close();
    const QString kept = roles->DataDir;
    roles->DataDir = data;
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    window->Execute();
    roles->DataDir = kept;
    // The work table was made and the window shown before the step that read chapter 2b.
    const QString path = window->ParcelePath;
    EXPECT_FALSE(path.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Filling());
    EXPECT_EQ(window->FilterLevel, 0);
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Liste Parcele / Acte de proprietate"));
    sql::Database::instance().reset();
}

TEST_F(Parcels, FiltersNarrowTheGridWithCountAndTotal)
{
    TErori::ScriptScope script;
    const struct {
        const char* name;
        std::function<void(TParcele&)> choose;
        QList<qlonglong> areas;
        const char* total;
    } cases[] = {
        {"intravilan", [](TParcele& w) { w.Incadrare->setCurrentIndex(1); }, {20000, 1100, 5000, 800, 1000}, "2.7900"},
        {"extravilan", [](TParcele& w) { w.Incadrare->setCurrentIndex(2); }, {12000, 1000, 9000}, "2.2000"},
        {"no deed number", [](TParcele& w) { type(w.ActNr, QString()); }, {1000}, "0.1000"},
        {"no tarla number", [](TParcele& w) { type(w.NrTarla, QString()); }, {800}, "0.0800"},
        {"no parcel number", [](TParcele& w) { type(w.Parc, QString()); }, {1000}, "0.1000"},
        {"cadastral cleared", [](TParcele& w) { type(w.NrCad, QString()); },
         {20000, 1100, 5000, 12000, 800, 1000, 9000}, "4.8900"},
        {"block cleared", [](TParcele& w) { type(w.BlocF, QString()); },
         {20000, 1100, 5000, 12000, 800, 1000, 9000}, "4.8900"},
        {"apostrophe", [](TParcele& w) { type(w.ActNr, QStringLiteral("12'a")); }, {5000, 12000}, "1.7000"},
        {"quote", [](TParcele& w) { type(w.ActNr, QStringLiteral("7\"b")); }, {800}, "0.0800"},
        {"lower case stored", [](TParcele& w) { type(w.NrTarla, QStringLiteral("t3")); }, {}, "0.0000"},
        {"category", [](TParcele& w) { w.Categ->setCurrentIndex(1); }, {20000, 1100, 5000, 12000}, "3.8100"},
        {"deed", [](TParcele& w) { w.ActData->setCurrentIndex(w.ActData->findText(QStringLiteral("TP / 15.03.2005"))); },
         {5000, 12000}, "1.7000"},
        {"holder and tarla",
         [](TParcele& w) {
             w.Nume1->setCurrentIndex(w.Nume1->findText(QStringLiteral("VASILE ANA")));
             w.Tarla->setCurrentIndex(w.Tarla->findText(QStringLiteral("DEAL")));
         },
         {800, 1000}, "0.1800"},
    };
    run([&](TParcele& w) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            reset(w);
            c.choose(w);
            EXPECT_EQ(shown(w), c.areas);
            EXPECT_EQ(w.LiniiAfis->text(), QString::number(c.areas.size()));
            EXPECT_EQ(w.TotalSup->text(), QLatin1String(c.total));
        }
        // Two choices: one line of bound conditions joined with AND.
        reset(w);
        w.Localit->setCurrentIndex(w.Localit->findText(QStringLiteral("DEALU")));
        w.TipRA->setCurrentIndex(1);
        EXPECT_EQ(w.Cx.SQL[4], QStringLiteral("WHERE (LOCALIT=?) AND (TIPRA=?)"));
        EXPECT_EQ(w.Cx.Params, (QVariantList{QStringLiteral("DEALU"), 1}));
        EXPECT_EQ(shown(w), (QList<qlonglong>{5000, 12000, 800, 1000}));
        reset(w);
        EXPECT_EQ(w.Cx.SQL[4], QStringLiteral(" "));
        EXPECT_EQ(w.TotalSup->text(), QStringLiteral("4.8900"));
    });
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

TEST_F(Parcels, ChangesArrivingDuringAFilteringEndOnTheLatestChoices)
{
    TErori::ScriptScope script;
    run([&](TParcele& w) {
        // Both changes are queued while a filtering runs: it runs no loop, so they wait and
        // are handled after it, each filtering again.
        QTimer::singleShot(0, &w, [&w] { w.Localit->setCurrentIndex(w.Localit->findText(QStringLiteral("DEALU"))); });
        QTimer::singleShot(0, &w, [&w] { w.TipRA->setCurrentIndex(2); });
        w.Filtru();
        EXPECT_NE(w.TipRA->currentIndex(), 2) << "a queued change was handled inside the filtering";
        ASSERT_TRUE(testsupport::waitFor([&w] { return w.TipRA->currentIndex() == 2 && w.FilterLevel == 0; },
                                         "both queued changes handled and their filtering over"));
        EXPECT_EQ(w.FilterLevel, 0);
        EXPECT_EQ(shown(w), (QList<qlonglong>{9000}));
        EXPECT_EQ(w.LiniiAfis->text(), QStringLiteral("1"));
        EXPECT_EQ(w.TotalSup->text(), QStringLiteral("0.9000"));
    });
}

TEST_F(Parcels, SortingByHolderKeepsFilterAndSelectedParcel)
{
    TErori::ScriptScope script;
    run([&](TParcele& w) {
        w.Incadrare->setCurrentIndex(1);
        ASSERT_EQ(shown(w), (QList<qlonglong>{20000, 1100, 5000, 800, 1000}));
        w.SetCurrentRow(4);   // the 800 m2 parcel of VASILE ANA
        emit w.SMDBGrid3->horizontalHeader()->sectionClicked(5);
        settle(w);
        EXPECT_EQ(w.Cx.SQL[5], QStringLiteral("ORDER BY NUME1"));
        EXPECT_EQ(w.Cx.SQL[4], QStringLiteral("WHERE (SUPIN>0)"));
        const QList<qlonglong> areas = shown(w);
        ASSERT_EQ(areas.size(), 5);
        EXPECT_EQ(areas.mid(0, 3), (QList<qlonglong>{20000, 1100, 5000}));
        EXPECT_EQ(w.LiniiAfis->text(), QStringLiteral("5"));
        EXPECT_EQ(w.TotalSup->text(), QStringLiteral("2.7900"));
        ASSERT_GT(w.CurrentRow(), 0);
        EXPECT_EQ(cell(w, w.CurrentRow(), "NRPARC"), QStringLiteral("P3"));
        EXPECT_EQ(w.FilterLevel, 0);
    });
}

TEST_F(Parcels, EveryColumnTitleSortsAsTheSorterWouldWithoutIt)
{
    TErori::ScriptScope script;
    run([&](TParcele& w) {
        QHeaderView* header = w.SMDBGrid3->horizontalHeader();
        const auto nrcrts = [&](const QString& text) {
            QStringList out;
            for (const sql::Row& r : sql::Database::instance().select(text, w.Cx.Params))
                out << r[0].toString();
            return out;
        };
        for (int c = 0; c < int(parcels::GridColumns().size()); ++c) {
            w.SetCurrentRow(3);
            const QString kept = cell(w, 3, "NRCRT");
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(c) + 5, header->height() - 5));
            settle(w);
            // The order SQLite's sorter gives (on an expression, which it sorts itself), equal
            // values in the snapshot's order.
            QString field = QLatin1String(parcels::GridColumns()[size_t(c)].field);
            if (field.startsWith(QLatin1String("SUPEXC")) || field.startsWith(QLatin1String("SUPINC")))
                field.chop(1);   // the hectares sort as the square metres
            const bool text = w.Cx.Field(w.Cx.FieldIndex(field)).type == 'C';
            const QString sorted = "SELECT NRCRT FROM " + sql::quotedTable(w.ParcelePath) + " ORDER BY " + field +
                                   (text ? "||''" : "+0") + ", NRCRT";
            QStringList grid;
            for (int r = 1; r <= w.Cx.RecordCount(); ++r)
                grid << cell(w, r, "NRCRT");
            EXPECT_EQ(grid, nrcrts(sorted)) << field.toStdString();
            EXPECT_EQ(cell(w, w.CurrentRow(), "NRCRT"), kept) << field.toStdString();
            // The grid's statement reads its first row without sorting whole rows first.
            QString plan;
            for (const sql::Row& r : sql::Database::instance().select("EXPLAIN QUERY PLAN " + w.Cx.SQL.join(' '),
                                                                       w.Cx.Params))
                plan += r.back().toString();
            EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << field.toStdString() << plan.toStdString();
        }
        EXPECT_EQ(w.LiniiAfis->text(), QString::number(w.Cx.RecordCount()));
    });
}

TEST_F(Parcels, EmptyGridDisablesItsButtonsAndListsNothing)
{
    TErori::ScriptScope script;
    run([&](TParcele& w) {
        type(w.NrTarla, QStringLiteral("NIMIC"));
        EXPECT_EQ(w.LiniiAfis->text(), QStringLiteral("0"));
        EXPECT_FALSE(w.ListBut->isEnabled());
        EXPECT_FALSE(w.GoOmB->isEnabled());
        w.SMDBGrid3TitleClick(5);
        EXPECT_EQ(w.Cx.SQL[5], QStringLiteral("ORDER BY LOCALIT, TIPRA, VOLUM, POZ, TARLA, NRTARLA"));
        TErori::Instance().Answer(TErori::mrOk);
        w.ListButClick();
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Listare Tabel"));
        EXPECT_EQ(TErori::Instance().Shown()[0].text, QStringLiteral("Nu aveti ce lista!"));
        EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtError);
    });
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST_F(Parcels, WindowFitsA1366PixelScreenWithLongListTexts)
{
    TErori::ScriptScope script;
    QStringList asked;
    window->OpenHousehold = [&](const QString& l, const QString& t, const QString& v, const QString& p) {
        asked = {l, t, v, p};
    };
    run([&](TParcele& w) {
        // Holder and deed texts at their full column widths.
        w.Nume1->addItem(QString(68, u'W'));
        w.ActData->addItem(QString(58, u'W'));
        w.Tarla->addItem(QString(32, u'W'));
        w.Arendas->addItem(QString(68, u'W'));
        EXPECT_LE(w.minimumSizeHint().width(), 1366 - 16);
        w.resize(1366 - 16, 700);
        QCoreApplication::processEvents();
        const QRect go(w.GoOmB->mapTo(&w, QPoint(0, 0)), w.GoOmB->size());
        EXPECT_TRUE(w.rect().contains(go)) << go.right() << " of " << w.width();
        QTest::mouseClick(w.GoOmB, Qt::LeftButton);
    });
    EXPECT_EQ(asked, (QStringList{"BALTA", "3", "2", "4"}));
}

TEST_F(Parcels, GridReadsItsRowsAsItScrolls)
{
    // 600 parcels of 2018, more than the grid reads at first; their areas are 1 to 600 m2.
    QStringList values;
    for (int i = 1; i <= 600; ++i)
        values << QStringLiteral("(2, 2018, %1, 'TP', '', NULL, 'DEAL', 'T', 'P', 1, '', '', '', %1, 0)").arg(i);
    exec(QStringLiteral("INSERT INTO ") + table("Cap2b.dbf") +
         QStringLiteral(" (IDID, ANUL, RAND, ACT, NRACT, DATAELIB, TARLA, NRTARLA, NRPARC, CATEG, NRCAD, BLOCF, VECN,"
                        " SUPIN, SUPEX) VALUES ") +
         values.join(QLatin1Char(',')));
    window->Year = QStringLiteral("2018");
    TErori::ScriptScope script;
    run([&](TParcele& w) {
        QAbstractItemModel* m = w.SMDBGrid3->model();
        EXPECT_LT(m->rowCount(), 600);
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(w.LiniiAfis->text(), QStringLiteral("600"));
        EXPECT_EQ(w.TotalSup->text(), QStringLiteral("18.0300"));
        // Ctrl+End at the bottom of what was read reads on.
        w.SMDBGrid3->setFocus();
        for (int i = 0; i < 20 && m->rowCount() < 600; ++i) {
            QTest::keyClick(w.SMDBGrid3, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(m->rowCount(), 600);
        QSet<QString> areas;
        for (int r = 0; r < 600; ++r)
            areas << m->index(r, 10).data().toString();
        EXPECT_EQ(areas.size(), 600);
        EXPECT_TRUE(areas.contains(QStringLiteral("0.0600")));
        // A sort by area keeps the chosen parcel, read again wherever it now lies.
        w.SMDBGrid3->setCurrentIndex(m->index(599, 0));
        const QString chosen = m->index(599, 10).data().toString();
        w.SMDBGrid3TitleClick(10);
        // Read on behind when it takes longer than a short step.
        settle(w);
        EXPECT_EQ(m->index(w.SMDBGrid3->currentIndex().row(), 10).data().toString(), chosen);

        // The return to a parcel far down is read behind in steps, the grid taking keys
        // meanwhile; a filter change drops it.
        QHeaderView* header = w.SMDBGrid3->horizontalHeader();
        const auto clickTitle = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() - 5));
        };
        w.FillStepMs = 0;   // every step reads one block
        clickTitle(13);     // by deed number: all blank, the snapshot's order
        settle(w);
        w.SetCurrentRow(550);
        const QString kept = cell(w, 550, "NRCRT");
        clickTitle(11);     // by the extravilan: all 0, the snapshot's order again
        EXPECT_TRUE(w.Returning());
        QTest::keyClick(w.SMDBGrid3, Qt::Key_Down);
        QTest::keyClick(w.SMDBGrid3, Qt::Key_Home, Qt::ControlModifier);
        int turns = 0;
        for (QDeadlineTimer deadline(10000); w.Returning() && !deadline.hasExpired(); ++turns)
            QCoreApplication::processEvents();
        EXPECT_GE(turns, 1);
        EXPECT_EQ(w.CurrentRow(), 550);
        EXPECT_EQ(cell(w, w.CurrentRow(), "NRCRT"), kept);
        // Listed while the return runs behind: it ends first, and every shown row is listed.
        clickTitle(13);
        EXPECT_TRUE(w.Returning());
        w.ListButClick();
        EXPECT_FALSE(w.Returning());
        EXPECT_EQ(w.CurrentRow(), 550);
        EXPECT_EQ(cell(w, w.CurrentRow(), "NRCRT"), kept);
        clickTitle(11);
        EXPECT_TRUE(w.Returning());
        w.Localit->setCurrentIndex(1);
        EXPECT_FALSE(w.Returning());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(w.CurrentRow(), 1);
        EXPECT_EQ(w.LiniiAfis->text(), QString::number(w.Cx.RecordCount()));
        w.CloseBut->click();
    });
    // Column L: the intravilan areas, 1 to 600 m2, each once.
    const QStringList rows = opened();
    QSet<QString> areas;
    for (const QString& row : rows.mid(6, 600))
        areas << row.section(QLatin1Char('\t'), 12, 12);
    EXPECT_EQ(rows.size(), 6 + 600 + 1);
    EXPECT_EQ(areas.size(), 600);
    exec(QStringLiteral("DELETE FROM ") + table("Cap2b.dbf") + QStringLiteral(" WHERE ANUL=2018"));
}

// A title clicked before its column's index is made (on the engine's threads) leaves the grid
// in its order, taking keys, until the index is ready; then the grid is sorted and returns to
// the parcel current at the click. A filter change meanwhile takes the order in at once.
TEST_F(Parcels, ASortWaitingForItsColumnsIndexLeavesTheGridTakingKeys)
{
    const QString opening = QStringLiteral("ORDER BY LOCALIT, TIPRA, VOLUM, POZ, TARLA, NRTARLA");
    TErori::ScriptScope script;
    run([&](TParcele& w) {
        sql::Database::instance().waitForPreparedIndexes();
        testsupport::IndexBuildGate gate;
        const QStringList before = [&] {
            QStringList out;
            for (int r = 1; r <= w.Cx.RecordCount(); ++r)
                out << cell(w, r, "NRCRT");
            return out;
        }();
        w.SetCurrentRow(2);
        const QString kept = cell(w, 2, "NRCRT");
        w.SMDBGrid3->setFocus();
        clickTitle(w, 14);   // the cadastral numbers: no index yet
        ASSERT_TRUE(gate.reached());
        EXPECT_TRUE(w.Returning());
        EXPECT_EQ(w.Cx.SQL[5], opening);
        QTest::keyClick(w.SMDBGrid3, Qt::Key_Down);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.CurrentRow(), 3);
        EXPECT_EQ(w.Cx.SQL[5], opening);
        EXPECT_EQ(w.FilterLevel, 0);
        QStringList grid;
        for (int r = 1; r <= w.Cx.RecordCount(); ++r)
            grid << cell(w, r, "NRCRT");
        EXPECT_EQ(grid, before);
        gate.open();
        settle(w);
        EXPECT_EQ(w.Cx.SQL[5], QStringLiteral("ORDER BY NRCAD"));
        EXPECT_EQ(cell(w, w.CurrentRow(), "NRCRT"), kept);
        QStringList sorted;
        for (const sql::Row& r : sql::Database::instance().select(
                 "SELECT NRCRT FROM " + sql::quotedTable(w.ParcelePath) + " ORDER BY NRCAD||'', NRCRT"))
            sorted << r[0].toString();
        grid.clear();
        for (int r = 1; r <= w.Cx.RecordCount(); ++r)
            grid << cell(w, r, "NRCRT");
        EXPECT_EQ(grid, sorted);

        // A filter change while a sort waits: filtered in the new order, on the first row.
        clickTitle(w, 15);   // the physical blocks
        ASSERT_TRUE(gate.reached());
        EXPECT_TRUE(w.Returning());
        // The index comes from another thread while the filtering runs: whether its statement
        // waits for it by then or not, the grid ends filtered in the new order.
        std::thread later([&] { gate.open(); });
        w.Localit->setCurrentIndex(w.Localit->findText(QStringLiteral("DEALU")));
        later.join();
        EXPECT_FALSE(w.Returning());
        EXPECT_EQ(w.Cx.SQL[5], QStringLiteral("ORDER BY BLOCF"));
        EXPECT_EQ(w.Cx.SQL[4], QStringLiteral("WHERE (LOCALIT=?)"));
        EXPECT_EQ(w.CurrentRow(), 1);
        EXPECT_EQ(w.LiniiAfis->text(), QString::number(w.Cx.RecordCount()));
        w.Localit->setCurrentIndex(0);

        // Listed while a sort waits: the rows are listed in the new order.
        clickTitle(w, 16);   // the northern neighbours: one parcel has one, the last
        ASSERT_TRUE(gate.reached());
        EXPECT_TRUE(w.Returning());
        std::thread again([&] { gate.open(); });
        w.ListButClick();
        again.join();
        EXPECT_FALSE(w.Returning());
        EXPECT_EQ(w.Cx.SQL[5], QStringLiteral("ORDER BY VECN"));
    });
    const QStringList rows = opened();
    ASSERT_EQ(rows.size(), 6 + 7 + 1);
    EXPECT_EQ(rows[12].section(QLatin1Char('\t'), 10, 10), QStringLiteral("P1")) << rows[12].toStdString();
}

TEST_F(Parcels, OpenPositionOpensTheHouseholdAfterTheSearchClosed)
{
    TErori::ScriptScope script;
    QStringList asked;
    QString path;
    window->OpenHousehold = [&](const QString& l, const QString& t, const QString& v, const QString& p) {
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_FALSE(window->Cx.Active());
        asked = {l, t, v, p};
    };
    run([&](TParcele& w) {
        path = w.ParcelePath;
        w.TipRA->setCurrentIndex(3);
        ASSERT_EQ(shown(w), (QList<qlonglong>{20000}));
        w.GoOmB->click();
    });
    EXPECT_EQ(asked, (QStringList{"BALTA", "3", "2", "4"}));

    // Closed with "Inchide": nothing is opened; TIP and Incadrare keep their choice.
    asked.clear();
    run([&](TParcele& w) {
        EXPECT_EQ(w.TipRA->currentIndex(), 3);
        w.Incadrare->setCurrentIndex(2);
        w.CloseBut->click();
    });
    EXPECT_TRUE(asked.isEmpty());
    run([&](TParcele& w) {
        EXPECT_EQ(w.TipRA->currentIndex(), 3);
        EXPECT_EQ(w.Incadrare->currentIndex(), 2);
        EXPECT_EQ(w.Localit->currentIndex(), 0);
        w.TipRA->setCurrentIndex(0);
        w.Incadrare->setCurrentIndex(0);
    });
}

TEST_F(Parcels, ListHoldsTheShownParcelsWithTotalsRecalculated)
{
    TErori::ScriptScope script;
    run([&](TParcele& w) {
        w.Localit->setCurrentIndex(w.Localit->findText(QStringLiteral("DEALU")));
        w.TipRA->setCurrentIndex(1);
        w.SMDBGrid3TitleClick(10);   // by the intravilan hectares
        settle(w);
        w.SetCurrentRow(2);
        const QString kept = cell(w, 2, "NRCRT");
        w.ListButClick();
        EXPECT_EQ(cell(w, w.CurrentRow(), "NRCRT"), kept);
        EXPECT_TRUE(w.isEnabled());
        EXPECT_EQ(w.TotalSup->text(), QStringLiteral("1.8800"));
        w.TipRA->setCurrentIndex(0);
        w.Localit->setCurrentIndex(0);
    });
    ASSERT_EQ(desktop.opened.size(), 1);
    const QString file = desktop.opened[0];
    const QStringList rows = opened();
    ASSERT_EQ(rows.size(), 11) << rows.join(QLatin1Char('\n')).toStdString();
    // Columns A to P of the listed rows, in the grid's order.
    const auto line = [](int n, const char* poz, const char* nume, const char* tarla, const char* nrTarla,
                         const char* parc, const char* categ, const char* in, const char* ex, const char* act,
                         const char* nr) {
        return (QStringList{QString::number(n + 6), QString::number(n), "DEALU", "1", "1", QLatin1String(poz),
                            QStringLiteral("R") + QLatin1String(poz), QLatin1String(nume), QLatin1String(tarla),
                            QLatin1String(nrTarla), QLatin1String(parc), QLatin1String(categ), QLatin1String(in),
                            QLatin1String(ex), "", QLatin1String(act), QLatin1String(nr)})
            .join(QLatin1Char('\t'));
    };
    const QStringList expected = {
        line(1, "1", "POPESCU ION", "LUNCA", "T9", "P2", "Teren arabil", "", "1.2", "TP / 15.03.2005", "12'A"),
        line(2, "2", "VASILE ANA", "DEAL", "T2", "", "", "0.03", "0.07", "Contract", ""),
        line(3, "2", "VASILE ANA", "DEAL", "", "P3", "Gradini familiale", "0.08", "", "Contract", "7\"B"),
        line(4, "1", "POPESCU ION", "LUNCA", "T1", "P1", "Teren arabil", "0.5", "", "TP / 15.03.2005", "12'A"),
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rows[6 + i].startsWith(expected[i])) << rows[6 + i].toStdString() << "\n" << expected[i].toStdString();
    EXPECT_TRUE(rows[10].startsWith(QStringLiteral("11\t\t\t\t\t\t\t\t\t\t\tTOTAL\t=SUM(L6:L10)\t=SUM(M6:M10)\t=L11+M11")))
        << rows[10].toStdString();
    EXPECT_TRUE(leftovers(QStringLiteral("ModelParc")).isEmpty());

    const QList<QByteArray> total = recalculated(file, "lo-parcels").value(10);
    ASSERT_GE(total.size(), 14);
    EXPECT_DOUBLE_EQ(total[11].toDouble(), 0.61);
    EXPECT_DOUBLE_EQ(total[12].toDouble(), 1.27);
    EXPECT_DOUBLE_EQ(total[13].toDouble(), 1.88);
}

TEST_F(Parcels, DeedsListOneLinePerDeedAndHouseholdWithIntravilanLand)
{
    TErori::ScriptScope script;
    TStatistica s(*roles, *roles);
    s.Year = QStringLiteral("2017");
    s.DeedsTotalReport();
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty()) << TErori::Instance().Shown().value(0).text.toStdString();
    ASSERT_EQ(desktop.opened.size(), 1);
    const QString file = desktop.opened[0];
    const QStringList rows = opened();
    ASSERT_EQ(rows.size(), 13) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows[1], QStringLiteral("2\t\t\t\t\t\tBorderou acte de proprietate"));
    EXPECT_EQ(rows.mid(5, 6), (QStringList{
        "6\t1\tDEALU\t1\t1\t3\tANULAT ION\tTP\t66\t01.01.2000\t0.3",
        "7\t2\tDEALU\t1\t1\t1\tPOPESCU ION\tTP\t12'A\t15.03.2005\t0.5\t1.2",
        "8\t3\tDEALU\t1\t1\t2\tVASILE ANA\tContract\t\t\t0.03\t0.07",
        "9\t4\tDEALU\t1\t1\t2\tVASILE ANA\tContract\t7\"B\t\t0.08",
        "10\t5\tBALTA\t3\t2\t4\tAGRO SRL\tTP\t99\t03.02.2001\t2",
        "11\t6\tBALTA\t4\t1\t1\tFERMA PATRU\tTP\t77\t05.05.1901\t0.11",
    })) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows[11], QStringLiteral("12\t\t\t\t\t\t\t\tTOTAL\t\t=SUM(J5:J11)\t=SUM(K5:K11)"));
    EXPECT_EQ(rows[12], QStringLiteral("13\t\t\t\t\t\t\t\t\t\t\t=J12+K12"));
    EXPECT_TRUE(leftovers(QStringLiteral("BordTit")).isEmpty());

    const QList<QList<QByteArray>> sheet = recalculated(file, "lo-deeds");
    const QList<QByteArray> totals = sheet.value(11), grand = sheet.value(12);
    ASSERT_GE(totals.size(), 11);
    EXPECT_DOUBLE_EQ(totals[9].toDouble(), 3.02);
    EXPECT_DOUBLE_EQ(totals[10].toDouble(), 1.27);
    ASSERT_GE(grand.size(), 11);
    EXPECT_DOUBLE_EQ(grand[10].toDouble(), 4.29);
}

TEST_F(Parcels, MainWindowReachesSearchAndDeedsList)
{
    ConnectParcelSearch([](MainSession&, const QString&, const QString&, const QString&, const QString&) {});
    ConnectStatisticReports();
    {
        TErori::ScriptScope script;
        TForm3 main;
        main.Log = roles.get();
        main.Routines = roles.get();
        main.Anul->setCurrentIndex(main.Anul->findText(QStringLiteral("2017")));
        ASSERT_EQ(main.WorkingYear(), QStringLiteral("2017"));
        QAction* entry = mainmenus::Entry(main.PopupMenu1, {QStringLiteral("Borderou Acte de proprietate - Total")});
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(mainmenus::Connected(entry));
        EXPECT_TRUE(entry->isEnabled());
        entry->trigger();
        EXPECT_EQ(opened().size(), 13);

        bool seen = false;
        // Once the window is filled: it shows at once and fills behind.
        testsupport::whenActiveModal([](QWidget* w) {
                                         auto* parcele = qobject_cast<TParcele*>(w);
                                         return parcele && !parcele->Filling();
                                     },
                                     [&](QWidget* w) {
                                         seen = static_cast<TParcele*>(w)->LiniiAfis->text() == QLatin1String("7");
                                         static_cast<TParcele*>(w)->reject();
                                     });
        main.MButPClick();
        EXPECT_TRUE(seen);
    }
    for (auto* hook : {&TForm3::RunPastureHolders, &TForm3::RunPaidList, &TForm3::RunEsopStatistics,
                       &TForm3::RunDeedsTotal, &TForm3::OpenParcels})
        *hook = nullptr;
}

TEST(ParcelTemplates, ScriptMakesTheCarriedTemplates)
{
    testsupport::TempDir out;
    QByteArray err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {QStringLiteral(TEST_SOURCE_DIR "/../tools/make_parcel_templates.py"), out.path()},
                               nullptr, &err),
              0)
        << err.toStdString();
    for (const char* name : {"MParc.xlsx", "BordTit.xlsx"})
        EXPECT_EQ(testsupport::readFile(out.file(QLatin1String(name))),
                  testsupport::readFile(QStringLiteral(TEST_SOURCE_DIR "/../resources/") + QLatin1String(name)))
            << name;
}

} // namespace

// A large register's long names and deed numbers fill the lists; the window still fits a
// 1366x768 screen.
TEST_F(Parcels, LongListValuesDoNotWidenTheWindow)
{
    run([](TParcele& w) {
        const QString longText = QStringLiteral("SOCIETATEA AGRICOLA CU UN NUME FOARTE LUNG DIN SATUL DE LANGA PADURE %1");
        for (QComboBox* c : w.findChildren<QComboBox*>())
            for (int i = 0; i < 3; ++i) c->addItem(longText.arg(i));
        w.layout()->invalidate();
        EXPECT_LE(w.minimumSizeHint().width(), 1366 - 20);
        EXPECT_LE(w.sizeHint().width(), 1366 - 20);
        EXPECT_LE(w.minimumSizeHint().height(), 768 - 60);
    });
}
