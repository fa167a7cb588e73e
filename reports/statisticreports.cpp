// The shared parts of the three statistical reports and their menu hooks.
#include "reports/statisticreports.h"

#include "core/mainsession.h"
#include "platform/sql/sql.h"
#include "reports/leasereports.h"
#include "reports/nationalregister/exportrun.h"

// Outside any namespace: the templates live in a static library.
static void initStatisticTemplates()
{
    Q_INIT_RESOURCE(statisticreports);
}

namespace statreports {

QString TemplateCopy(lists::RunFiles& files, const QString& resource, const QString& prefix)
{
    // Registers the embedded templates before the copy looks for one, since the linker can drop a
    // static library's resource registration when nothing refers to it.
    initStatisticTemplates();
    return lease::TemplateCopy(files, resource, prefix);
}

int YearIndex(const QString& year)
{
    bool ok = false;
    // " 2017 " is trimmed and gives 3, while "2014" gives 0 and is refused. Text that is no number
    // converts to 0, so k becomes -2014 and the throw follows.
    const int k = year.trimmed().toInt(&ok) - 2014;
    if (!ok || k < 1 || k > 5)
        throw sql::SqlError(QStringLiteral("Anul de lucru \"") + year + QStringLiteral("\" nu este un an al registrului (2015 - 2019)!"));
    return k;
}

} // namespace statreports

void ConnectStatisticReports()
{
    // Form and year are taken when the menu entry runs, not when it is connected, so a later
    // change of working year is respected.
    const auto report = [](void (TStatistica::*run)()) {
        return [run](MainSession& main) {
            TStatistica form(main.log(), main.routines());
            form.Year = main.WorkingYear();
            (form.*run)();
        };
    };
    MainSession::RunPastureHolders = report(&TStatistica::PastureHoldersReport);
    MainSession::RunPaidList = report(&TStatistica::PaidReport);
    MainSession::RunEsopStatistics = report(&TStatistica::EsopReport);
    MainSession::RunDeedsTotal = report(&TStatistica::DeedsTotalReport);
}
