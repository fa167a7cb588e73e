// The recalculation of chapters 2a and 3 from the parcels for every household of the last
// register year, as "&Recalculeaza Cap.2a) si 3" does with "* indiferent *" everywhere and
// the parcels of other localities included: one data-folder transaction. Target: under 10 s
// on 10,000 households.
//
//   bench_land_recalc [--data DIR]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// folder given is copied first: the benchmark writes.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/landrecalc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString given = reggen::dataFolderArgument(app.arguments());
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    const QString data = work.path() + QStringLiteral("/Data");
    try {
        reggen::copiedOrGenerated(given, data, 10000);
        const QString size = QString::number(reggen::householdCount(data));
        const int year = int(sql::Database::instance()
                                 .scalar(QStringLiteral("SELECT MAX(ANUL) FROM \"%1/Cap2A.dbf\"").arg(data))
                                 .toLongLong());
        // The program prepares the register's indexes as the data folder opens (not timed): they
        // are held while the recalculation runs, as in the clerk's session.
        reggen::preparedAsAtStartup(data);
        reggen::resetPeakMemory();
        QElapsedTimer t;
        t.start();
        landrecalc::Outcome outcome;
        {
            dbf::Transaction transaction(data);
            outcome = landrecalc::Run(data, year, {}, true);
            transaction.commit();
        }
        const double seconds = t.nsecsElapsed() / 1e9;
        std::fprintf(stderr, "%d households of %d recalculated in %.3f s\n", outcome.Households, year, seconds);
        const QString what = QStringLiteral("recalculate chapters 2a and 3 from parcels, every household");
        std::printf("peak memory %s: %.1f MB\n", qPrintable(what), reggen::peakMemoryMB());
        reggen::printResult(what, size, seconds);
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
