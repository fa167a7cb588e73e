// Redirecting the building photos of a large register when their folder moved: every building
// gets a photo path under one folder (some in a subfolder), then all are pointed to a new
// folder in one transaction. Target: under 3 s on 10,000 households.
//
//   bench_building_photos [--data DIR]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// folder given is copied first: the benchmark writes.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/sql/sql.h"
#include "register/buildingspage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString given = reggen::dataFolderArgument(app.arguments());
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString data = work.path() + QStringLiteral("/Data");
    try {
        reggen::copiedOrGenerated(given, data, 10000);
        // The program prepares the register's indexes as the data folder opens (not timed): they
        // are held while the photos are redirected, as in the clerk's session.
        reggen::preparedAsAtStartup(data);
        auto& db = sql::Database::instance();
        const QString cap11 = QStringLiteral("\"%1/Cap11.dbf\"").arg(data);
        db.exec(QStringLiteral("UPDATE %1 SET FISIER='C:\\Poze\\' || CASE WHEN RAND>1 THEN 'Anexe\\' ELSE '' END "
                               "|| CAST(IDID AS TEXT) || '_' || CAST(RAND AS TEXT) || '.jpg'")
                    .arg(cap11));
        const qint64 buildings = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(cap11)).toLongLong();
        int steps = 0;
        reggen::resetPeakMemory();
        QElapsedTimer t;
        t.start();
        const int moved = buildings::RedirectPhotos(data, QStringLiteral("C:\\Poze\\"), work.path() + QStringLiteral("/Poze/"),
                                                    {}, [&steps] {
                                                        ++steps;
                                                        QCoreApplication::processEvents();
                                                    });
        const double seconds = t.nsecsElapsed() / 1e9;
        std::fprintf(stderr, "%d of %lld building photos redirected in %.3f s (%d steps)\n", moved, buildings, seconds,
                     steps);
        if (moved != buildings) return 1;
        const QString what = QStringLiteral("redirect every building photo (%1 buildings)").arg(buildings);
        std::printf("peak memory %s: %.1f MB\n", qPrintable(what), reggen::peakMemoryMB());
        reggen::printResult(what, QString::number(reggen::householdCount(data)), seconds);
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
