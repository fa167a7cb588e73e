// The workbooks the clerk prints most, filled from a generated register of 500 households and
// printed by LibreOffice: tests/common/check_print.py reads each PDF (title rows on every page,
// every value whole, nothing cut, no type under 7 pt).
#include "reports/annex2report.h"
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

#include <gtest/gtest.h>

namespace {

class Printed : public testsupport::SharedRegister<Printed> {
public:
    static constexpr int kHouseholds = 500, kSeed = 73;

protected:
    void SetUp() override
    {
        shell::setCurrent(&desktop);
        roles.ProgDir = dir->file(QStringLiteral("prog"));
        roles.DataDir = dataDir();
        roles.TempDir = dir->file(QStringLiteral("Temp/TmpRA"));
        QDir().mkpath(roles.ProgDir);
        QDir().mkpath(roles.TempDir);
        roles.Identity.County = 29;
        roles.Identity.Commune = QStringLiteral("DEALU");
    }
    void TearDown() override { shell::setCurrent(nullptr); }

    QString lastOpened()
    {
        return desktop.opened.isEmpty() ? QString() : desktop.opened.back();
    }

    testsupport::StartupRoles roles;
    testsupport::RecordingShell desktop;
};

TEST_F(Printed, TotalsPaidAnnex2AndAccountsPrintReadably)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    QStringList books;

    {
        TTotalCap totals(roles);
        totals.Localit->addItem(QStringLiteral("* indiferent *"));
        totals.ComputeTotals(QStringLiteral("2017"));
        books << lastOpened();
    }
    {
        TErori::ScriptScope script;
        TErori::Instance().Answer(TErori::mrOk);
        TStatistica paid(roles, roles);
        paid.Year = QStringLiteral("2017");
        paid.PaidReport();
        books << lastOpened();
    }
    {
        TStatistica annex(roles, roles);
        annex.Year = QStringLiteral("2017");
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
    ASSERT_EQ(books.size(), 6);
    for (const QString& b : books)
        ASSERT_FALSE(b.isEmpty()) << books.join(QLatin1Char(' ')).toStdString();
    testsupport::TempDir out;
    QByteArray report;
    EXPECT_EQ(testsupport::checkPrinted(soffice, books, out.path(), &report), 0) << report.constData();
}

} // namespace
