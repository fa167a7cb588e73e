// The parcel search of the main window's "Parcele": the opening and one filter change. The window
// shows at once and makes its snapshot behind it (the working year's parcels, its lists, then the
// grid with the count and the total), so the opening gives three figures: the window usable
// (shown, taking input), fully filled, and the longest time the window waited for a step of the
// filling before it took input again. One filter change: a locality chosen in `Localit` (the
// grid's query and the total run again), the best of them, and the longest of those and of a
// holder, a tarla and a category chosen and taken back. The longest sort change: a click on
// each column title in turn, and each turn of the event loop behind it (the column's index made
// on the engine's threads, then the return to the current parcel read in steps).
//
//   bench_parcel_search [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The tables
// are linked into a temporary folder and only read; the snapshot lives in a temporary program
// folder. The rounds run on a fresh connection (the register's indexes built again by the first
// step that needs them); two more rounds open the window after the start-up's index preparation
// of the three tables it reads (as `PrepareRegisterIndexes` does once the data folder is open:
// the first builds the index files beside the linked tables, the second reads them).
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/sql/sql.h"
#include "reports/parcelsearch.h"
#include "platform/ui/windowsui.h"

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
#include <functional>

namespace {

struct Opening {
    double usable = 0, filled = 0, longestWait = 0, bestFilter = 1e9, longestFilter = 0, longestSort = 0;
    QString lines;
};

Opening open(TParcele& window, bool sorts = false)
{
    Opening o;
    QElapsedTimer t, gap;
    QTimer poll;
    poll.setInterval(0);
    bool shown = false;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (!shown) {
            if (!window.isVisible() || QApplication::activeModalWidget() != &window)
                return;
            shown = true;
            o.usable = t.nsecsElapsed() / 1e9;
            gap.start();
            return;
        }
        // The poll runs at every turn of the event loop: the time between two turns is what
        // a key or a click waited for.
        o.longestWait = std::max(o.longestWait, gap.nsecsElapsed() / 1e9);
        gap.restart();
        if (window.Filling())
            return;
        poll.stop();
        o.filled = t.nsecsElapsed() / 1e9;
        o.lines = window.LiniiAfis->text();
        // Each locality in turn, then all of them again: one filter change each; then a holder,
        // a tarla and a category chosen and taken back.
        const auto change = [&](const std::function<void()>& choose) {
            QElapsedTimer f;
            f.start();
            choose();
            const double took = f.nsecsElapsed() / 1e9;
            o.bestFilter = std::min(o.bestFilter, took);
            o.longestFilter = std::max(o.longestFilter, took);
        };
        for (int i = 1; i <= window.Localit->count(); ++i)
            change([&] { window.Localit->setCurrentIndex(i % window.Localit->count()); });
        for (QComboBox* list : {window.Nume1, window.Tarla, window.Categ}) {
            change([&] { list->setCurrentIndex(std::min(1, list->count() - 1)); });
            change([&] { list->setCurrentIndex(0); });
        }
        // A click on each column title in turn, then on the first again: one sort change each.
        for (int c = 0; sorts && c <= int(parcels::GridColumns().size()); ++c) {
            QElapsedTimer f;
            f.start();
            window.SMDBGrid3TitleClick(c % int(parcels::GridColumns().size()));
            o.longestSort = std::max(o.longestSort, f.nsecsElapsed() / 1e9);
            // The index awaited and the return to the current parcel, behind: each turn of the
            // loop is a wait.
            while (window.Returning()) {
                f.restart();
                QCoreApplication::processEvents();
                o.longestSort = std::max(o.longestSort, f.nsecsElapsed() / 1e9);
            }
        }
        window.reject();
    });
    t.start();
    poll.start();
    window.Execute();
    return o;
}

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
    const QString given = reggen::givenOrGenerated(reggen::dataFolderArgument(args), tmp.path(), 10000);
    const QString data = tmp.path() + QStringLiteral("/reg");
    reggen::linkedTables(given, data);
    const QString size = QString::number(reggen::householdCount(data));
    reggen::StartupRoles host;
    host.DataDir = data;
    host.ProgDir = tmp.path() + QStringLiteral("/prog");
    host.TempDir = host.ProgDir + QStringLiteral("/Temp/TmpRA");
    QDir().mkpath(host.TempDir);

    TParcele window(host);
    window.Year = QStringLiteral("2017");
    std::vector<double> usable, filled, waits, filters;
    double bestFilter = 1e9;
    QString lines;
    reggen::resetPeakMemory();
    for (int r = 0; r < rounds; ++r) {
        // A fresh connection: the register's indexes are built again, as at the first opening.
        sql::Database::instance().reset();
        const Opening o = open(window);
        usable.push_back(o.usable);
        filled.push_back(o.filled);
        waits.push_back(o.longestWait);
        filters.push_back(o.longestFilter);
        bestFilter = std::min(bestFilter, o.bestFilter);
        lines = o.lines;
    }
    std::fprintf(stderr, "%s parcels shown\n", qPrintable(lines));
    reggen::printFirstAndBest(QStringLiteral("parcel search, window usable"), size, usable);
    reggen::printFirstAndBest(QStringLiteral("parcel search, fully filled"), size, filled);
    reggen::printFirstAndBest(QStringLiteral("parcel search, longest wait for input while filling"), size, waits);
    reggen::printResult(QStringLiteral("parcel search, one filter change"), size, bestFilter);
    reggen::printFirstAndBest(QStringLiteral("parcel search, longest filter change"), size, filters);

    // As the program runs: the start-up has prepared the indexes before the clerk opens it.
    std::vector<double> usableP, filledP, waitsP;
    for (int r = 0; r < 2; ++r) {
        sql::Database::instance().reset();
        reggen::prepareStartupIndexes(data, {QStringLiteral("Cap2b.dbf"), QStringLiteral("Identificare.dbf"),
                                             QStringLiteral("Volume.dbf")});
        const Opening o = open(window);
        usableP.push_back(o.usable);
        filledP.push_back(o.filled);
        waitsP.push_back(o.longestWait);
    }
    reggen::printFirstAndBest(QStringLiteral("parcel search after the start-up's indexes, window usable"), size, usableP);
    reggen::printFirstAndBest(QStringLiteral("parcel search after the start-up's indexes, fully filled"), size, filledP);
    reggen::printFirstAndBest(QStringLiteral("parcel search after the start-up's indexes, longest wait for input"), size,
                              waitsP);

    // Sort changes, with their own peak memory: every column's index is made at its first click.
    std::vector<double> sorts;
    reggen::resetPeakMemory();
    for (int r = 0; r < 2; ++r)
        sorts.push_back(open(window, true).longestSort);
    reggen::printFirstAndBest(QStringLiteral("parcel search, longest sort change"), size, sorts);
    return 0;
}
