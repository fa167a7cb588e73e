// Redirecting the parcel photos of a large register when their folder moved: every photo row
// (all households, all years) gets a path under one folder (some in a subfolder), then all are
// pointed to a new folder in one transaction, as "Arata poza" does when the operator answers
// "everywhere". Measured twice: on the photo rows the register has, and with a photo on every
// parcel. Target: under 3 s on 10,000 households.
//
//   bench_parcel_photos [--data DIR]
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

namespace {

// Times one redirection of every photo row; false when a row was left behind.
bool redirect(const QString& data, const QString& fisiere, const QString& to, const QString& what)
{
    auto& db = sql::Database::instance();
    db.exec(QStringLiteral("UPDATE %1 SET FISIER='C:\\Poze\\' || CASE WHEN RAND>2 THEN '2016\\' ELSE '' END "
                           "|| CAST(IDID AS TEXT) || '_' || CAST(ANUL AS TEXT) || '_' || CAST(RAND AS TEXT) || '.jpg'")
                .arg(fisiere));
    const qint64 rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(fisiere)).toLongLong();
    int steps = 0;
    QElapsedTimer t;
    t.start();
    const int moved = buildings::RedirectPhotoRows(data, fisiere, {QStringLiteral("IDID"), QStringLiteral("RAND"),
                                                                   QStringLiteral("ANUL")},
                                                   QStringLiteral("C:\\Poze\\"), to, {}, [&steps] {
                                                       ++steps;
                                                       QCoreApplication::processEvents();
                                                   });
    const double seconds = t.nsecsElapsed() / 1e9;
    std::fprintf(stderr, "%d of %lld parcel photos redirected in %.3f s (%d steps)\n", moved, rows, seconds, steps);
    if (moved != rows) return false;
    const qint64 left = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE FISIER NOT LIKE ?").arg(fisiere),
                                  {to + QLatin1Char('%')})
                            .toLongLong();
    if (left != 0) return false;
    reggen::printResult(what.arg(rows), QString::number(reggen::householdCount(data)), seconds);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString given = reggen::dataFolderArgument(app.arguments());
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString data = work.path() + QStringLiteral("/Data");
    try {
        reggen::copiedOrGenerated(given, data, 10000);
        auto& db = sql::Database::instance();
        const QString fisiere = sql::quotedTable(data + QStringLiteral("/Fisiere.dbf"));
        const QString cap2b = sql::quotedTable(data + QStringLiteral("/Cap2B.dbf"));
        if (!redirect(data, fisiere, work.path() + QStringLiteral("/Poze/"),
                      QStringLiteral("redirect every parcel photo (%1 photo rows)")))
            return 1;
        db.exec(QStringLiteral("DELETE FROM %1").arg(fisiere));
        db.exec(QStringLiteral("INSERT INTO %1 (IDID, RAND, ANUL, FISIER) SELECT IDID, RAND, ANUL, 'x' FROM %2")
                    .arg(fisiere, cap2b));
        if (!redirect(data, fisiere, work.path() + QStringLiteral("/Alte/"),
                      QStringLiteral("redirect a photo on every parcel (%1 photo rows)")))
            return 1;
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
