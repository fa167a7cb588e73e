// Redirecting the parcel photos of a large register when their folder moved: every photo row
// (all households, all years) gets a path under one folder (some in a subfolder), then all are
// pointed to a new folder in one transaction, as "Arata poza" does when the operator answers
// "everywhere". Measured twice: on the photo rows the register has, and with a photo on every
// parcel; each compared with native SQLite running the same UPDATE, in one durable transaction,
// on a table of the same rows. Target: under 3 s on 10,000 households, under 300 MB.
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
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

// The same statement by native SQLite on a table of the same rows, in one durable
// transaction: what the engine alone costs. Seconds, or -1.
double nativeRedirect(const QString& fisiere, const QString& file, const QString& from, const QString& to,
                      qint64* changed)
{
    QFile::remove(file);
    sqlite3* n = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &n) != SQLITE_OK) return -1;
    sqlite3_exec(n, "CREATE TABLE F(IDID INTEGER, RAND INTEGER, ANUL INTEGER, FISIER TEXT); BEGIN", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(n, "INSERT INTO F VALUES (?,?,?,?)", -1, &ins, nullptr);
    sql::Cursor rows;
    rows.SQL = QStringList{QStringLiteral("SELECT IDID, RAND, ANUL, FISIER FROM ") + fisiere};
    rows.Open();
    for (; !rows.Eof(); rows.Next()) {
        for (int c = 0; c < 3; ++c) sqlite3_bind_int64(ins, c + 1, rows.Value(c).toLongLong());
        const QByteArray path = rows.Value(3).toString().toUtf8();
        sqlite3_bind_text(ins, 4, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    rows.Close();
    sqlite3_finalize(ins);
    sqlite3_exec(n, "COMMIT", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(n, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* up = nullptr;
    sqlite3_prepare_v2(n,
                       "UPDATE F SET FISIER=SUBSTR(?1 || REPLACE(SUBSTR(TRIM(FISIER, ?2), ?3), '\\', '/'), 1, 240) "
                       "WHERE UPPER(SUBSTR(TRIM(FISIER, ?2), 1, ?4))=UPPER(?5)",
                       -1, &up, nullptr);
    const QByteArray target = to.toUtf8(), old = from.toUtf8();
    sqlite3_bind_text(up, 1, target.constData(), int(target.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(up, 2, " \t\n\v\f\r", -1, SQLITE_STATIC);
    sqlite3_bind_int(up, 3, int(from.size()) + 1);
    sqlite3_bind_int(up, 4, int(from.size()));
    sqlite3_bind_text(up, 5, old.constData(), int(old.size()), SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(up) == SQLITE_DONE;
    sqlite3_finalize(up);
    *changed = sqlite3_changes64(n);
    sqlite3_exec(n, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = t.nsecsElapsed() / 1e9;
    sqlite3_close(n);
    QFile::remove(file);
    return ok ? seconds : -1;
}

// Times one redirection of every photo row; false when a row was left behind.
bool redirect(const QString& data, const QString& fisiere, const QString& to, const QString& what)
{
    auto& db = sql::Database::instance();
    db.exec(QStringLiteral("UPDATE %1 SET FISIER='C:\\Poze\\' || CASE WHEN RAND>2 THEN '2016\\' ELSE '' END "
                           "|| CAST(IDID AS TEXT) || '_' || CAST(ANUL AS TEXT) || '_' || CAST(RAND AS TEXT) || '.jpg'")
                .arg(fisiere));
    const qint64 rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(fisiere)).toLongLong();
    qint64 nativeChanged = 0;
    const double native = nativeRedirect(fisiere, QFileInfo(data).absolutePath() + QStringLiteral("/native.sqlite"),
                                         QStringLiteral("C:\\Poze\\"), to, &nativeChanged);
    if (native < 0 || nativeChanged != rows) return false;
    int steps = 0;
    reggen::resetPeakMemory();
    QElapsedTimer t;
    t.start();
    const int moved = buildings::RedirectPhotoRows(data, fisiere, QStringLiteral("C:\\Poze\\"), to, {}, [&steps] {
        ++steps;
        QCoreApplication::processEvents();
    });
    const double seconds = t.nsecsElapsed() / 1e9;
    std::fprintf(stderr, "%d of %lld parcel photos redirected in %.3f s (%d steps)\n", moved, rows, seconds, steps);
    std::printf("peak memory %s: %.1f MB\n", qPrintable(what.arg(rows)), reggen::peakMemoryMB());
    if (moved != rows) return false;
    const qint64 left = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE FISIER NOT LIKE ?").arg(fisiere),
                                  {to + QLatin1Char('%')})
                            .toLongLong();
    if (left != 0) return false;
    reggen::printResult(what.arg(rows), QString::number(reggen::householdCount(data)), seconds, native);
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
        // The program prepares the register's indexes as the data folder opens (not timed): they
        // are held while the photos are redirected, as in the clerk's session.
        reggen::preparedAsAtStartup(data);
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
