// The totals per chapter: the whole report (template, summary, seventeen chapter sums,
// buildings, certificates, saving the workbook) for the working year 2019, with no filter
// and with one locality (which adds the work table of the chosen households).
//
//   bench_total_cap [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// tables are linked into a work folder, which receives the template and the reports.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "reports/totalcap.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Reports are saved, never opened.
class CountingShell : public shell::Shell {
public:
    int opened = 0;
    bool open(const QString&, const QString&) override
    {
        ++opened;
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QStringList args = app.arguments();
    const int rounds = reggen::countArgument(args, QStringLiteral("--rounds"), 3);

    QTemporaryDir tmp;
    const QString data = reggen::givenOrGenerated(reggen::dataFolderArgument(args), tmp.path(), 10000);
    const QString work = tmp.path() + QStringLiteral("/work");
    reggen::linkedTables(data, work);
    QDir().mkpath(work + QStringLiteral("/Temp/TmpRA"));
    CountingShell shell;
    shell::setCurrent(&shell);

    reggen::StartupRoles host;
    host.ProgDir = work;
    host.DataDir = work;
    host.TempDir = work + QStringLiteral("/Temp/TmpRA");
    const QString size = QString::number(reggen::householdCount(data));
    const QString locality = sql::Database::instance()
                                 .scalar(QStringLiteral("SELECT MIN(LOCALIT) FROM ") +
                                         sql::quotedTable(work + QStringLiteral("/Volume.dbf")))
                                 .toString();

    // The program prepares the register's indexes as the data folder opens (not timed): they are
    // held while the totals run, as in the clerk's session.
    reggen::preparedAsAtStartup(work);
    reggen::resetPeakMemory();

    TTotalCap dialog(host);
    dialog.Localit->addItems({QStringLiteral("* indiferent *"), locality});
    for (int index : {0, 1}) {
        dialog.Localit->setCurrentIndex(index);
        double best = 1e9;
        for (int r = 0; r < rounds; ++r) {
            const int before = shell.opened;
            QElapsedTimer t;
            t.start();
            dialog.ComputeTotals(QStringLiteral("2019"));
            best = std::min(best, t.nsecsElapsed() / 1e9);
            if (shell.opened != before + 1) {
                std::fprintf(stderr, "the report was not saved\n");
                return 1;
            }
        }
        reggen::printResult(index == 0 ? QStringLiteral("totals per chapter, no filter")
                                       : QStringLiteral("totals per chapter, one locality"),
                            size, best);
    }
    std::printf("peak memory totals per chapter: %.1f MB\n", reggen::peakMemoryMB());
    shell::setCurrent(nullptr);
    return 0;
}
