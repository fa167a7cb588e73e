// The weekly pack of the first start of the week, on a register with no deleted record: every
// register table packed as the start-up packs them (`TForm1Log::PackTable`). The folder is as an
// earlier week's session left it: the tables dated ten minutes back and their index files
// written by that session's build ahead (`PrepareRegisterIndexes`, not timed). Target: under
// 1 s when nothing is deleted.
//
//   bench_weekly_pack [--data DIR] [--rounds N]
//
// DIR is copied first (a register of 10,000 households is generated without it). Reported: the
// first round and the best of N (3); the peak memory (VmHWM) of the packs in the log.
#include "bench/gen/result.h"
#include "core/constants.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const int rounds = reggen::countArgument(app.arguments(), QStringLiteral("--rounds"), 3);
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    reggen::StartupRoles roles;
    roles.ProgDir = work.path() + QStringLiteral("/prog");
    roles.DataDir = roles.ProgDir + QStringLiteral("/Data");
    try {
        reggen::copiedOrGenerated(reggen::dataFolderArgument(app.arguments()), roles.DataDir, 10000);
        const QDateTime earlier = QDateTime::currentDateTime().addSecs(-600);
        for (const QString& name : QDir(roles.DataDir).entryList(QDir::Files)) {
            QFile f(roles.DataDir + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(earlier, QFileDevice::FileModificationTime);
        }
        reggen::preparedAsAtStartup(roles.DataDir);
        sql::Database::instance().reset();
        const QString size = QString::number(reggen::householdCount(roles.DataDir));

        reggen::resetPeakMemory();
        double first = 0, best = 1e9;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < TableCount; ++i) {
                const QString path = roles.DataDir + QLatin1Char('/') + TableNames[i] + QStringLiteral(".dbf");
                if (dbf::tableFileExists(path))
                    roles.PackTable(path);
            }
            const double s = t.nsecsElapsed() / 1e9;
            std::fprintf(stderr, "round %d: %.3f s\n", r + 1, s);
            if (r == 0)
                first = s;
            best = std::min(best, s);
        }
        std::fprintf(stderr, "peak memory (VmHWM) of the packs %.1f MB\n", reggen::peakMemoryMB());
        reggen::printResult(QStringLiteral("weekly pack, nothing deleted, first round"), size, first);
        reggen::printResult(QStringLiteral("weekly pack, nothing deleted, best round"), size, best);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
