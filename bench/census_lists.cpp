// The census lists L1 to L4 of the working year 2019 for every register type and locality:
// work tables, selections, the saved workbooks moved into the census folder (not opened).
//
//   bench_census_lists [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// tables are linked into a work folder, which receives the census folder.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"
#include "reports/census.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Chooses the work folder and opens nothing.
class QuietShell : public shell::Shell {
public:
    QString folder;
    QString chooseFolder(const QString&, const QString&) override { return folder; }
    bool open(const QString&, const QString&) override { return true; }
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

    reggen::StartupRoles host;
    host.ProgDir = work;
    host.DataDir = work;
    host.TempDir = work + QStringLiteral("/Temp/TmpRA");
    const QString size = QString::number(reggen::householdCount(data));
    QuietShell quiet;
    quiet.folder = tmp.path() + QStringLiteral("/out");
    QDir().mkpath(quiet.folder);
    shell::setCurrent(&quiet);

    TSelLocalit chooser(host);
    chooser.Year = QStringLiteral("2019");
    TErori::ScriptScope script;
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        // The answers: delete the previous round's folder, then the closing message.
        if (r > 0)
            TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        QElapsedTimer t;
        t.start();
        chooser.CensusL1ToL4();
        times.push_back(t.nsecsElapsed() / 1e9);
        if (chooser.OutputFolder.isEmpty() || QDir(chooser.OutputFolder).isEmpty()) {
            std::fprintf(stderr, "no census list was written\n");
            return 1;
        }
    }
    shell::setCurrent(nullptr);
    reggen::printFirstAndBest(QStringLiteral("census lists L1-L4"), size, times);
    return 0;
}
