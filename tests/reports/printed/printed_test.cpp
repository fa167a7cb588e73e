// The workbooks the reports fill, filled from a generated register and printed by LibreOffice:
// tests/common/check_print.py reads each PDF (title rows on every page, every value whole,
// nothing cut, no type under 7 pt). PRINTED_HOUSEHOLDS sets the register's size (500 here;
// tools/print_check.sh runs it at 10,000).
#include "reports/annex2report.h"
#include "reports/census.h"
#include "reports/conditionlists.h"
#include "reports/parcelsearch.h"
#include "reports/statisticreports.h"
#include "reports/populationlist.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/totalcap.h"

#include "common/recording_shell.h"
#include "common/shared_register.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Prints the workbooks of several reports and has each PDF judged, so that a layout that cannot be
// read on paper fails a test. The tests share one generated register, while each test gets its own
// roles and recording shell from the fixture. A test collects workbook paths in a list, either
// from the shell that recorded the opening or from a report object's OutputFile, and hands the
// list to check() as its last step. Reports that wait for a dialog need their callback or answer
// set up before the call.
class Printed : public testsupport::SharedRegister<Printed> {
public:
    // Read once, when the program starts, so the variable has to be set before then. An unset,
    // non-numeric, zero or negative value falls back: "abc" reads as 0 and gives 500, while
    // "10000" gives 10000.
    static inline const int kHouseholds = qEnvironmentVariableIntValue("PRINTED_HOUSEHOLDS") > 0
                                               ? qEnvironmentVariableIntValue("PRINTED_HOUSEHOLDS")
                                               : 500;
    static constexpr int kSeed = 73;

protected:
    void SetUp() override
    {
        // The recorder goes in before any report runs, so that an opened workbook is noted in
        // desktop.opened, where the helpers below look for it.
        shell::setCurrent(&desktop);
        roles.ProgDir = dir->file(QStringLiteral("prog"));
        roles.DataDir = dataDir();
        roles.TempDir = dir->file(QStringLiteral("Temp/TmpRA"));
        QDir().mkpath(roles.ProgDir);
        // mkpath also makes the parent Temp, which does not exist yet under the given path.
        QDir().mkpath(roles.TempDir);
        roles.Identity.County = 29;
        roles.Identity.Commune = QStringLiteral("DEALU");
    }
    // The shell points at desktop, a member that dies with this test's fixture object, so the
    // pointer has to be dropped first.
    void TearDown() override { shell::setCurrent(nullptr); }
    // Every workbook made, printed to PDF by LibreOffice and judged there.
    void check(const QStringList& books);

    // The workbook a report opened, "" when it opened none.
    QString opening(const std::function<void()>& report)
    {
        // The length is compared instead of the last entry, because earlier reports of the test
        // leave their workbooks in the list. With 3 entries before and 4 after, the fourth is
        // returned; with 3 and 3 the result is empty, which check() refuses.
        const qsizetype before = desktop.opened.size();
        report();
        return desktop.opened.size() > before ? desktop.opened.back() : QString();
    }
    // Gives the newest workbook of the whole test, whichever report opened it, so it has to be
    // read straight after the report in question.
    QString lastOpened()
    {
        return desktop.opened.isEmpty() ? QString() : desktop.opened.back();
    }

    testsupport::StartupRoles roles;
    testsupport::RecordingShell desktop;
};

TEST_F(Printed, TotalsPaidAnnex2AndAccountsPrintReadably)
{
    // The outside programs are asked for before any workbook is made, as nothing can be judged
    // without them.
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    QStringList books;

    {
        TTotalCap totals(roles);
        // The dialog is not run here, so the test puts the locality choice in itself. An empty
        // QComboBox selects the first item it is given.
        totals.Localit->addItem(QStringLiteral("* indiferent *"));
        totals.ComputeTotals(QStringLiteral("2017"));
        books << lastOpened();
    }
    {
        TErori::ScriptScope script;
        // The answer has to be waiting before PaidReport runs, since the test cannot act while
        // that call is busy.
        TErori::Instance().Answer(TErori::mrOk);
        TStatistica paid(roles, roles);
        paid.Year = QStringLiteral("2017");
        paid.PaidReport();
        books << lastOpened();
    }
    {
        TStatistica annex(roles, roles);
        annex.Year = QStringLiteral("2017");
        // The callback is registered ahead of Annex2Report, because a dialog shown inside that
        // call can only be closed from within it. Visibility is checked again since the dialog may
        // be gone by the time the callback runs.
        testsupport::whenShown(annex.Save2, std::function<void()>([&annex] {
                                   if (annex.Save2->isVisible())
                                       annex.Save2->reject();
                               }));
        annex.Annex2Report();
        books << lastOpened();
    }
    {
        TEviPop lists(roles);
        lists.Year = QStringLiteral("2017");
        // With opening switched off, the path comes from OutputFile. The three reports share that
        // field, so it is copied into books after each one.
        lists.OpenReport = false;
        lists.AccountsTypeText = QStringLiteral("* toate *");
        QString work;
        lists.AccountsLandReport(true, 0, work);
        books << lists.OutputFile;
        lists.AccountsBuildingsReport(true, 0, work);
        books << lists.OutputFile;
        lists.AccountsTypeChoice = 0;
        lists.AccountsCumulatedReport();
        books << lists.OutputFile;
    }
    // Three opened workbooks and three OutputFile paths. The count only shows that each step added
    // an entry; check() finds the empty ones.
    ASSERT_EQ(books.size(), 6);
    check(books);
}

TEST_F(Printed, ListsIndexesCensusAndStatisticsPrintReadably)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    QStringList books;
    {
        TEviPop lists(roles);
        lists.Year = QStringLiteral("2017");
        lists.OpenReport = false;
        // Each lambda has a type of its own, so std::function gives them the common type the list
        // needs.
        for (const auto& make : std::initializer_list<std::function<void()>>{
                 [&] { lists.HouseholdCompositionReport(); }, [&] { lists.FamilySizeReport(); },
                 [&] { lists.PersonsByAgeReport(true, QDate(1900, 1, 1), QDate(2017, 12, 31)); },
                 [&] { lists.StreetIndexByHousehold(); }, [&] { lists.StreetIndexByStreet(); },
                 [&] { lists.StreetIndexOddEven(); }}) {
            // Without clearing, a report that wrote nothing would pass with the path left by the
            // one before it.
            lists.OutputFile.clear();
            make();
            books << lists.OutputFile;
        }
    }
    {
        // The census lists of the locality with most households.
        const QString locality = sql::Database::instance()
                                     .select(QStringLiteral("SELECT LOCALIT FROM ") + sql::quotedTable(dataDir() + "/Volume.dbf")
                                             + QStringLiteral(" GROUP BY LOCALIT ORDER BY SUM(NRFILE) DESC"))
                                     .at(0)
                                     .at(0)
                                     .toString();
        TSelLocalit census(roles);
        census.Year = QStringLiteral("2017");
        // Four list types and the CensusLNFile workbook below make five entries for this block.
        for (int type = 1; type <= 4; ++type)
            books << census.CensusListFile(type, locality, false);
        books << census.CensusLNFile(locality);
    }
    {
        TErori::ScriptScope script;
        // Registered before the reports, because a modal dialog would hold them up. The object
        // name checked in the first function is what makes the cast in the second one valid.
        testsupport::whenActiveModal([](QWidget* w) { return w->objectName() == QLatin1String("SelLocalit"); },
                                     [](QWidget* w) { static_cast<TSelLocalit*>(w)->MemoBut->click(); });
        TStatistica statistics(roles, roles);
        statistics.Year = QStringLiteral("2017");
        books << opening([&] { statistics.PastureHoldersReport(); });
        books << opening([&] { statistics.EsopReport(); });
        books << opening([&] { statistics.DeedsTotalReport(); });
    }
    // Six lists and indexes, five census workbooks and three statistics.
    ASSERT_EQ(books.size(), 14);
    check(books);
}

TEST_F(Printed, LeaseConditionParcelAndErrorListsPrintReadably)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    QStringList books;
    // A fixed clock keeps the current day out of what the reports print.
    roles.Clock = [] { return QDateTime(QDate(2017, 6, 1), QTime(10, 0)); };
    {
        TErori::ScriptScope script;
        TStatistica lease(roles, roles);
        lease.Year = QStringLiteral("2017");
        books << opening([&] { lease.LeaseDajReport(1); });
        books << opening([&] { lease.LeaseDajReport(2); });
        books << opening([&] { lease.LeaseStatisticsReport(); });
        // The validation reports of the fixture tree, named after households of this register.
        testsupport::TempDir tree;
        // The reader gets a copy, so the fixture folder in the source tree is not what it works
        // on.
        ASSERT_TRUE(shell::copyTree(QStringLiteral(TEST_SOURCE_DIR "/fixtures/ranerrors"), tree.path()));
        // This is the folder the recorded shell hands back when the report asks for one.
        desktop.folder = tree.path();
        TErori::Instance().Answer(TErori::mrOk);
        books << opening([&] { lease.InterpretRanErrors(); });
    }
    {
        condlists::ListChoice choice;
        choice.DataDir = dataDir();
        choice.Year = 2017;
        choice.AllRequired = false;
        // Three conditions: more than the address page holds beside the household's columns.
        for (const auto& [cap, caption] : {std::pair{"2A", "Teren agricol total in proprietate (ha)"},
                                           std::pair{"7", "Bovine - total (capete)"},
                                           std::pair{"9", "Tractoare (bucati)"}}) {
            condlists::Condition c;
            c.Cap = QLatin1String(cap);
            c.Row = 1;
            c.Column = 1;
            c.Minimum = 0.01;
            c.Caption = QLatin1String(caption);
            choice.Conditions.push_back(c);
        }
        books << condlists::WriteList(roles, choice, false);
        books << condlists::WritePositionIndex(roles, false);
    }
    {
        TErori::ScriptScope script;
        TParcele parcels(roles);
        parcels.Year = QStringLiteral("2017");
        parcels.OpenReport = false;
        // The list can be asked for only once the dialog is up and has finished filling. The
        // reject that follows ends Execute, which would otherwise keep the test waiting.
        testsupport::whenActiveModal([&parcels](QWidget* w) { return w == &parcels && !parcels.Filling(); },
                                     [&parcels](QWidget*) {
                                         parcels.ListButClick();
                                         parcels.reject();
                                     });
        parcels.Execute();
        books << parcels.OutputFile;
    }
    // Seven workbooks: three lease reports, the error list, the two condition workbooks and the
    // parcel list.
    check(books);
}

// An empty path stops the check before LibreOffice starts, and the message shows all paths so the
// gap can be placed. ASSERT leaves only this function, not the calling test, which is why the
// tests call it last.
void Printed::check(const QStringList& books)
{
    for (const QString& b : books)
        ASSERT_FALSE(b.isEmpty()) << books.join(QLatin1Char(' ')).toStdString();
    const QString soffice = testsupport::findReader("soffice");
    testsupport::TempDir out;
    QByteArray report;
    // The checker's own report is shown only when its exit code is not 0; the output folder has to
    // live until it returns.
    EXPECT_EQ(testsupport::checkPrinted(soffice, books, out.path(), &report), 0) << report.constData();
}

} // namespace
