// The population list with its defaults (every living resident of type-1 households, no
// locality, sex or lower birth-date bound) for the working year 2019: query, template and
// the saved workbook (not opened).
//
//   bench_population_list [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// tables are linked into a work folder, which receives the template and the reports.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "reports/populationlist.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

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

    reggen::StartupRoles host;
    host.ProgDir = work;
    host.DataDir = work;
    host.TempDir = work + QStringLiteral("/Temp/TmpRA");
    const QString size = QString::number(reggen::householdCount(data));

    TEviPop lists(host);
    lists.Year = QStringLiteral("2019");
    lists.OpenReport = false;
    lists.Localit->addItem(QStringLiteral("* indiferent *"));
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        lists.OutputFile.clear();
        QElapsedTimer t;
        t.start();
        lists.PopulationList();
        times.push_back(t.nsecsElapsed() / 1e9);
        if (!QFileInfo::exists(lists.OutputFile)) {
            std::fprintf(stderr, "the list was not saved\n");
            return 1;
        }
    }
    reggen::printFirstAndBest(QStringLiteral("population list, defaults"), size, times);
    return 0;
}
