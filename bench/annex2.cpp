// The whole Annex 2 report (sheet 1 and every chapter sheet, saved) on a generated register;
// the target is under 10 s and 300 MB at 50,000 households. First and best of N rounds.
//
//   bench_annex2 [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"
#include "reports/annex2report.h"
#include "reports/nationalregister/exportrun.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

struct QuietShell : shell::Shell {
    bool open(const QString&, const QString&) override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QString given = reggen::dataFolderArgument(app.arguments());
    const int rounds = reggen::countArgument(app.arguments(), QStringLiteral("--rounds"), 2);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString data = work.path() + QStringLiteral("/Data");
    try {
        // The report only reads the register: its tables are linked, its work tables and the
        // workbook go to the temporary and program folders.
        if (given.isEmpty())
            reggen::copiedOrGenerated(given, data, 10000);
        else
            reggen::linkedTables(given, data);
        reggen::StartupRoles host;
        host.ProgDir = work.path();
        host.DataDir = data;
        host.WinDir = work.path();
        host.TempDir = work.path() + QStringLiteral("/Temp/TmpRA");
        host.Workstation = QStringLiteral("BENCH");
        host.Identity = TownHall::Load(host);
        const QString size = QString::number(reggen::householdCount(data));

        QuietShell desk;
        shell::setCurrent(&desk);
        TErori::ScriptScope script;
        TStatistica form(host, host);
        form.Year = QStringLiteral("2017");
        // The save question is declined: the report stays in the program folder.
        QTimer decline;
        QObject::connect(&decline, &QTimer::timeout, [&form] {
            if (form.Save2->isVisible())
                form.Save2->reject();
        });
        decline.start(50);
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            form.Annex2Report();
            times.push_back(t.nsecsElapsed() / 1e9);
            if (!TErori::Instance().Shown().isEmpty()) {
                std::fprintf(stderr, "the run stopped: %s\n", qPrintable(TErori::Instance().Shown().back().text));
                return 1;
            }
        }
        shell::setCurrent(nullptr);
        reggen::printFirstAndBest(QStringLiteral("Annex 2 report, whole run"), size, times);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
