// The data-integrity verification: one complete run over a register (every step, every chapter
// table scanned row by row, the zeroing statements), on a copy of the register.
//
//   bench_verification [--data DIR] [--households N]
//
// Without --data a register of N (10,000) households is generated in a temporary folder.
#include "bench/gen/result.h"
#include "maintenance/verification.h"
#include "platform/ui/messagewindow.h"
#include "platform/sql/sql.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QStringList args = app.arguments();
    QTemporaryDir tmp;
    const QString work = tmp.path() + QStringLiteral("/work");
    reggen::copiedOrGenerated(reggen::dataFolderArgument(args), work,
                              reggen::countArgument(args, QStringLiteral("--households"), 10000));
    sql::Database::instance().reset();
    // The program prepares the register's indexes as the data folder opens (not timed): they are
    // held while the verification runs, as in the clerk's session.
    reggen::preparedAsAtStartup(work);

    reggen::StartupRoles host;
    host.ProgDir = host.DataDir = host.LocalDataDir = host.WinDir = work;
    host.TempDir = work;
    host.Workstation = QStringLiteral("BENCH");
    TErori::Instance().BeginScript();

    TVerificareF w(host);
    w.show();
    reggen::resetPeakMemory();
    QElapsedTimer t;
    t.start();
    w.Timer1Timer();
    const double seconds = t.nsecsElapsed() / 1e9;
    std::fprintf(stderr, "%s\n", qPrintable(w.Afis->toPlainText()));
    if (!w.Complete) {
        std::fprintf(stderr, "the run did not complete\n");
        return 1;
    }
    std::printf("peak memory verification, complete run: %.1f MB\n", reggen::peakMemoryMB());
    reggen::printResult(QStringLiteral("verification, complete run"), QString::number(reggen::householdCount(work)),
                        seconds);
    return 0;
}
