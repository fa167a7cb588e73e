// The parcel search of the main window's "Parcele": the opening (the snapshot of the working
// year's parcels, its lists, the grid with the count and the total, up to the shown window) and
// one filter change (a locality chosen: the grid's query and the total run again).
//
//   bench_parcel_search [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The data
// folder is only read: the snapshot lives in a temporary program folder. Targets: the opening
// under 5 s and a filter change under 300 ms on 10,000 households.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/sql/sql.h"
#include "reports/parcelsearch.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = reggen::countArgument(args, QStringLiteral("--rounds"), 3);

    QTemporaryDir tmp;
    const QString data = reggen::givenOrGenerated(reggen::dataFolderArgument(args), tmp.path(), 10000);
    const QString size = QString::number(reggen::householdCount(data));
    reggen::StartupRoles host;
    host.DataDir = data;
    host.ProgDir = tmp.path() + QStringLiteral("/prog");
    host.TempDir = host.ProgDir + QStringLiteral("/Temp/TmpRA");
    QDir().mkpath(host.TempDir);

    TParcele window(host);
    window.Year = QStringLiteral("2017");
    std::vector<double> opens;
    double bestFilter = 1e9;
    QString lines;
    for (int r = 0; r < rounds; ++r) {
        // A fresh connection: the register's indexes are built again, as at the first opening.
        sql::Database::instance().reset();
        QElapsedTimer t;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, &window, [&] {
            if (!window.isVisible() || QApplication::activeModalWidget() != &window)
                return;
            poll.stop();
            opens.push_back(t.nsecsElapsed() / 1e9);
            lines = window.LiniiAfis->text();
            // Each locality in turn, then all of them again: one filter change each.
            for (int i = 1; i <= window.Localit->count(); ++i) {
                QElapsedTimer f;
                f.start();
                window.Localit->setCurrentIndex(i % window.Localit->count());
                bestFilter = std::min(bestFilter, f.elapsed() / 1000.0);
            }
            window.reject();
        });
        t.start();
        poll.start();
        window.Execute();
    }
    std::fprintf(stderr, "%s parcels shown\n", qPrintable(lines));
    reggen::printFirstAndBest(QStringLiteral("parcel search, opening"), size, opens);
    reggen::printResult(QStringLiteral("parcel search, one filter change"), size, bestFilter);
    return 0;
}
