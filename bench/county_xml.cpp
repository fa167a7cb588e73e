// The county council's XML files: TStatistica::ExportCountyXml whole (volumes query and file,
// members query and file of the working year 2017) into a fresh "Export_CJ".
//
//   bench_county_xml [--data DIR]
//
// Without --data a register of 50,000 households is generated in a temporary folder. The
// register is only read; its tables are linked into a work folder, which receives the index
// files the program's start-up prepares.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"
#include "reports/nationalregister/exportrun.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct FolderShell : shell::Shell {
    QString folder;
    QString chooseFolder(const QString&, const QString&) override { return folder; }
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
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    try {
        const QString data = work.path() + QStringLiteral("/Data");
        reggen::linkedTables(reggen::givenOrGenerated(reggen::dataFolderArgument(app.arguments()), work.path(), 50000), data);
        // The program prepares the register's indexes as the data folder opens (not timed): they
        // are held while the export runs, as in the clerk's session.
        reggen::preparedAsAtStartup(data);
        reggen::StartupRoles host;
        host.ProgDir = work.path();
        host.DataDir = data;
        host.WinDir = work.path();
        host.TempDir = work.path() + QStringLiteral("/Temp/TmpRA");

        FolderShell desk;
        desk.folder = work.path() + QStringLiteral("/out");
        QDir().mkpath(desk.folder);
        shell::setCurrent(&desk);
        TErori::ScriptScope script;

        TStatistica run(host, host);
        run.Year = QStringLiteral("2017");
        reggen::resetPeakMemory();
        QElapsedTimer t;
        t.start();
        run.ExportCountyXml();
        const double seconds = t.nsecsElapsed() / 1e9;
        shell::setCurrent(nullptr);
        const auto& shown = TErori::Instance().Shown();
        if (shown.size() != 1 || shown[0].text != QStringLiteral("\rTerminat!")) {
            std::fprintf(stderr, "the export did not finish: %s\n", shown.isEmpty() ? "" : qPrintable(shown.back().text));
            return 1;
        }
        const QFileInfo members(desk.folder + QStringLiteral("/Export_CJ/MEMBRI_GOSPODARIE.xml"));
        reggen::printResult(QStringLiteral("county council XML (volumes and members of 2017, %1 MB)")
                                .arg(members.size() / 1e6, 0, 'f', 1),
                            QString::number(reggen::householdCount(data)), seconds);
        std::printf("peak memory county council XML: %.1f MB\n", reggen::peakMemoryMB());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
