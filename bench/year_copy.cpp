// The year copy with every chapter box checked and no household filter, first register year
// into the second: one data-folder transaction over chapters 1 to 11. Targets at 50,000
// households: under 20 s and 300 MB.
//
//   bench_year_copy [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// folder given is copied first (the benchmark writes), anew for each of the N rounds (1), and
// the copy is put on disk before the copy of the year is timed. First and best round, and the
// peak memory (VmHWM) of each, are printed.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "maintenance/yearcopy.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QString given = reggen::dataFolderArgument(app.arguments());
    const int rounds = reggen::countArgument(app.arguments(), QStringLiteral("--rounds"), 1);
    std::vector<double> times;
    QString size;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir work;
        if (!work.isValid())
            return 1;
        const QString data = work.path() + QStringLiteral("/Data");
        try {
            reggen::copiedOrGenerated(given, data, 10000);
            reggen::syncFiles(data);
            size = QString::number(reggen::householdCount(data));
            sql::Database::instance().reset();
            YearCopyChoice choice;
            choice.Source = QStringLiteral("2015");
            choice.Target = QStringLiteral("2016");
            choice.SourceSlot = 1;
            choice.TargetSlot = 2;
            choice.Boxes = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
            reggen::resetPeakMemory();
            QElapsedTimer t, step;
            t.start();
            step.start();
            QString last = QStringLiteral("begin");
            // Where the time goes, chapter by chapter, for the log.
            TMutaAnF::BeforeCopyChapter = [&](const QString& code) {
                std::fprintf(stderr, "  %-8s %.3f s\n", qPrintable(last), step.nsecsElapsed() / 1e9);
                last = code;
                step.restart();
            };
            TMutaAnF::CopyChapters(data, choice);
            std::fprintf(stderr, "  %-8s %.3f s (with the commit)\n", qPrintable(last), step.nsecsElapsed() / 1e9);
            const double seconds = t.nsecsElapsed() / 1e9;
            times.push_back(seconds);
            const qint64 members = sql::Database::instance()
                                       .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ANUL=2016")
                                                   .arg(sql::quotedTable(data + QStringLiteral("/Cap1.dbf"))))
                                       .toLongLong();
            std::fprintf(stderr, "round %d: 2015 copied into 2016 in %.3f s (%lld member rows in 2016); peak memory (VmHWM) %.1f MB\n",
                         round + 1, seconds, members, reggen::peakMemoryMB());
            sql::Database::instance().reset();
        } catch (...) {
            return reggen::printFailure();
        }
    }
    reggen::printFirstAndBest(QStringLiteral("year copy, every chapter, every household"), size, times);
    return 0;
}
