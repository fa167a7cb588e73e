// The list by conditions: three conditions on three chapters (chapter 2a total area at least
// 1 ha, chapter 7 first-semester heads at least 1, chapter 9 machines at least 1; at least one
// must hold, the widest list) over every household of the working year 2017, with the
// workbook written; and the position index of the same register.
//
//   bench_condition_list [--data DIR] [--rounds N]
//
// Without --data a register of 2,000 households is generated in a temporary folder. The data
// folder is only read: its tables are linked into a work folder (which receives the index files
// the start-up prepares), the work tables live in the connection and the workbooks go to a
// temporary program folder.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/sql/sql.h"
#include "reports/conditionlists.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    const QString data = tmp.path() + QStringLiteral("/data");
    reggen::linkedTables(reggen::givenOrGenerated(reggen::dataFolderArgument(args), tmp.path(), 2000), data);
    const QString size = QString::number(reggen::householdCount(data));
    reggen::StartupRoles host;
    host.DataDir = data;
    host.ProgDir = tmp.path() + QStringLiteral("/prog");
    host.TempDir = host.ProgDir + QStringLiteral("/Temp/TmpRA");
    QDir().mkpath(host.TempDir);

    condlists::ListChoice choice;
    choice.DataDir = data;
    choice.Year = 2017;
    choice.AllRequired = false;
    for (const char* cap : {"2A", "7", "9"}) {
        condlists::Condition c;
        c.Cap = QLatin1String(cap);
        c.Row = 1;
        c.Column = 1;
        c.Minimum = 1;
        c.Caption = QStringLiteral("Cap.") + c.Cap;
        choice.Conditions.push_back(c);
    }

    double best = 1e9, bestWhole = 1e9, bestIndex = 1e9, peak[3] = {};
    qint64 lines = 0;
    // A fresh connection with the indexes the start-up prepares (not timed), as at the first
    // list of a session; the peak is each operation's from there, in the first round (a reset
    // and a new preparation per operation leave the allocator's free blocks behind, which the
    // program, preparing once, does not).
    const auto fresh = [&data] {
        sql::Database::instance().reset();
        reggen::preparedAsAtStartup(data);
        reggen::resetPeakMemory();
    };
    for (int r = 0; r < rounds; ++r) {
        fresh();
        QElapsedTimer t;
        t.start();
        condlists::FillList(choice);
        best = std::min(best, t.elapsed() / 1000.0);
        lines = sql::Database::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM temp.LBun")).toLongLong();
        sql::Database::instance().exec(QStringLiteral("DROP TABLE temp.LBun"));
        if (r == 0) peak[0] = reggen::peakMemoryMB();

        fresh();
        t.restart();
        const QString file = condlists::WriteList(host, choice, false);
        bestWhole = std::min(bestWhole, t.elapsed() / 1000.0);
        QFile::remove(file);
        if (r == 0) peak[1] = reggen::peakMemoryMB();

        fresh();
        t.restart();
        QFile::remove(condlists::WritePositionIndex(host, false));
        bestIndex = std::min(bestIndex, t.elapsed() / 1000.0);
        if (r == 0) peak[2] = reggen::peakMemoryMB();
    }
    std::printf("peak memory list by 3 conditions, work table: %.1f MB\n", peak[0]);
    std::printf("peak memory list by 3 conditions, with workbook: %.1f MB\n", peak[1]);
    std::printf("peak memory position index, with workbook: %.1f MB\n", peak[2]);
    std::fprintf(stderr, "%lld candidate lines\n", lines);
    reggen::printResult(QStringLiteral("list by 3 conditions on 3 chapters, work table"), size, best);
    reggen::printResult(QStringLiteral("list by 3 conditions on 3 chapters, with workbook"), size, bestWhole);
    reggen::printResult(QStringLiteral("position index, with workbook"), size, bestIndex);
    return 0;
}
