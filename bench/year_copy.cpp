// The year copy with every chapter box checked and no household filter, first register year
// into the second: one data-folder transaction over chapters 1 to 11. Target: under 30 s on
// 10,000 households.
//
//   bench_year_copy [--data DIR]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// folder given is copied first: the benchmark writes.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "maintenance/yearcopy.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString given = reggen::dataFolderArgument(app.arguments());
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    const QString data = work.path() + QStringLiteral("/Data");
    try {
        reggen::copiedOrGenerated(given, data, 10000);
        const QString size = QString::number(reggen::householdCount(data));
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
        const qint64 members = sql::Database::instance()
                                   .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ANUL=2016")
                                               .arg(sql::quotedTable(data + QStringLiteral("/Cap1.dbf"))))
                                   .toLongLong();
        std::fprintf(stderr, "2015 copied into 2016 in %.3f s (%lld member rows in 2016); peak memory (VmHWM) %.1f MB\n",
                     seconds, members, reggen::peakMemoryMB());
        reggen::printResult(QStringLiteral("year copy, every chapter, every household"), size, seconds);
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const dbf::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
