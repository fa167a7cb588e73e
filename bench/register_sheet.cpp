// The register sheet import against creating the same households through the volume dialog
// alone. The sheet: 2,000 households in 40 volumes of 50 positions, five rows each (the
// identification, three members, the 18 land rows, three parcels and a row of identification
// only): 10,000 rows, written as .csv. Target: the import within 1.5x of the volume dialog's
// creations (each its own transaction, as the operator makes them).
//
//   bench_register_sheet [--count HOUSEHOLDS] [--data DIR [--rounds N]]
//
// With --data the sheet holds as many households as that register (its size only: the import
// goes into a fresh folder), and the volume dialog's creations are not timed (at 50,000 they
// would take hours); the first and the best of the rounds and the import's peak memory (VmHWM)
// are reported, compared with native SQLite inserting the same rows (those of every table the
// first round's import wrote, copied untimed into a staging file) into the same tables, empty,
// with the key indexes our start-up prepares, each row bound, in one durable transaction; the
// parse of the .csv is ours only. Both sides start cold.
#include "app/voladdwiring.h"
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "core/archiveservice.h"
#include "platform/ui/messagewindow.h"
#include "core/registerreplace.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/registersheet.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

void prepare(reggen::StartupRoles& roles, const QString& root)
{
    roles.ProgDir = root + QStringLiteral("/prog");
    roles.UserDir = roles.ProgDir;
    roles.DataDir = root + QStringLiteral("/Data");
    roles.TempDir = roles.ProgDir + QStringLiteral("/Temp/TmpRA");
    roles.WinDir = root + QStringLiteral("/win");
    roles.Workstation = QStringLiteral("BENCH");
    for (const QString& d : {roles.ProgDir, roles.DataDir, roles.TempDir, roles.WinDir})
        QDir().mkpath(d);
    roles.CreateTables();
    roles.WriteSetting(QStringLiteral("CONST"), QStringLiteral("COMUNA"), QStringLiteral("DEALU"));
}

QByteArray sheet(int households)
{
    QByteArray csv = "antet\r\n";
    QStringList land;
    for (int r = 1; r <= 18; ++r) land << QStringLiteral("x|%1.25|").arg(r);
    for (int h = 0; h < households; ++h) {
        const QString volume = QString::number(h / 50 + 1), position = QString::number(h % 50 + 1);
        const QString id = QStringLiteral(";;%1;") + volume + u';' + position +
                           QStringLiteral(";0;;POPESCU ION %1;1800101123456;;DEALU;123456;Mare;%2;;;;;;").arg(h).arg(h % 90);
        const auto row = [&](const QString& kind, const QStringList& cells) {
            csv += id.arg(kind).toUtf8() + cells.join(u';').toUtf8() + "\r\n";
        };
        row(QStringLiteral("0"), {});
        row(QStringLiteral("1"), {QStringLiteral("POPESCU ION|1800101123456|1|C|01.01.1980||"),
                                  QStringLiteral("POPESCU MARIA|2800101123456|2|S|02.02.1982||"),
                                  QStringLiteral("POPESCU I. ANA-MARIA||2|F|03.03.2005||")});
        row(QStringLiteral("2.1"), land);
        row(QStringLiteral("2.2"), {QStringLiteral("T12 P34 la drum|0.5|0.25|POPESCU||ARABIL||"),
                                    QStringLiteral("T3 P4|0|1.2575|POPESCU||VIE||"),
                                    QStringLiteral("T5 P6|0.1|0|POPESCU|12|CURTI CLADIRI||")});
        row(QStringLiteral("9"), {});
    }
    return csv;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QString given = reggen::dataFolderArgument(app.arguments());
    const int households = given.isEmpty() ? reggen::countArgument(app.arguments(), QStringLiteral("--count"), 2000)
                                           : reggen::householdCount(given);
    ConnectVolAdd();
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    try {
        // The same households through the volume dialog alone: each creation its own transaction
        // (as the operator makes them), then all in one transaction (as the import runs them).
        double baseline = 0, baselineOne = 0;
        for (const bool one : {false, true}) {
            if (!given.isEmpty())
                break;
            reggen::StartupRoles roles;
            prepare(roles, work.path() + (one ? QStringLiteral("/one") : QStringLiteral("/alone")));
            const TStatistica::VolumeWriter dialog = TStatistica::VolAdd(roles, roles);
            QElapsedTimer t;
            t.start();
            std::optional<dbf::Transaction> transaction;
            if (one) transaction.emplace(roles.DataDir);
            for (int h = 0; h < households; ++h) {
                const QString position = QString::number(h % 50 + 1);
                if (h % 50 == 0) {
                    dialog.AddVolume(QStringLiteral("DEALU"), QStringLiteral("1"), QStringLiteral("123456"),
                                     QString::number(h / 50 + 1), QStringLiteral("50"), QStringLiteral("2019"));
                } else {
                    QString idid;
                    dialog.CreateHousehold(QString::number(h / 50 + 1), position, position, QStringLiteral("0"),
                                           QStringLiteral("NU"), QStringLiteral("2019"), idid);
                }
            }
            if (one) transaction->commit();
            (one ? baselineOne : baseline) = t.nsecsElapsed() / 1e9;
            sql::Database::instance().reset();
        }

        const QString file = work.path() + QStringLiteral("/registru.csv");
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(sheet(households)) < 0) return 1;
        f.close();

        const int rounds = given.isEmpty() ? 1 : reggen::countArgument(app.arguments(), QStringLiteral("--rounds"), 1);
        std::vector<double> times;
        const QString staging = work.path() + QStringLiteral("/staging.sqlite"), native = work.path() + QStringLiteral("/native.sqlite");
        std::vector<nativecopy::Table> written;
        reggen::Comparison comparison;
        if (!given.isEmpty())
            nativecopy::evict(file);
        for (int round = 0; round < rounds; ++round) {
            reggen::StartupRoles roles;
            prepare(roles, work.path() + QStringLiteral("/import%1").arg(round));
            ArchiveService archives(roles);
            TStatistica s(roles, roles);
            s.Year = QStringLiteral("2019");
            RegisterReplace replace(roles, roles, roles, archives);
            replace.BackupFolderText = QStringLiteral("-");
            TErori::ScriptScope script;
            TErori::Instance().Answer(TErori::mrYes);
            TErori::Instance().Answer(TErori::mrOk);
            reggen::chooseFileWhenShown(s.Load1, file);
            reggen::resetPeakMemory();
            const QDateTime started = QDateTime::currentDateTime();
            QElapsedTimer t;
            t.start();
            s.ImportRegisterSheet(replace);
            times.push_back(t.nsecsElapsed() / 1e9);
            comparison.peakMB = reggen::peakMemoryMB();

            const auto& shown = TErori::Instance().Shown();
            const QString last = shown.isEmpty() ? QString() : shown.last().text;
            const qint64 made = sql::Database::instance()
                                    .scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sql::quotedTable(roles.DataDir + QStringLiteral("/Identificare.dbf"))))
                                    .toLongLong();
            if (!last.contains(QStringLiteral("Terminat ok!")) || made != households) {
                std::fprintf(stderr, "import failed: %lld households, message %s\n", made, qPrintable(last));
                return 1;
            }
            std::fprintf(stderr, "import %.2f s; peak memory (VmHWM) %.1f MB\n", times.back(), reggen::peakMemoryMB());
            sql::Database::instance().reset();
            // The rows the import wrote, for the comparison.
            if (round == 0 && !given.isEmpty()) {
                written = nativecopy::loadWrittenTables(roles.DataDir, staging, started);
                nativecopy::createEmpty(written, native);
            }
            if (rounds > 1) QDir(work.path() + QStringLiteral("/import%1").arg(round)).removeRecursively();
        }
        const double imported = times.front();
        std::fprintf(stderr, "volume dialog alone %.2f s (one transaction %.2f s), import %.2f s, ratio %.2f (%.2f); "
                             "peak memory (VmHWM) of the import %.1f MB\n",
                     baseline, baselineOne, imported, imported / baseline, imported / baselineOne, reggen::peakMemoryMB());
        if (!given.isEmpty()) {
            qint64 rows = 0;
            comparison.first = comparison.best = nativecopy::timedInsert(staging, native, written, &rows);
            std::printf("native SQLite: %lld rows into %zu tables in %.3f s (%s)\n", rows, written.size(), comparison.first,
                        qPrintable(nativecopy::rowCounts(staging, written)));
            reggen::printFirstAndBest(QStringLiteral("register sheet import, %1 rows").arg(households * 5),
                                      QString::number(households), times, comparison);
            return 0;
        }
        reggen::printResult(QStringLiteral("register sheet import, %1 rows, against the volume dialog").arg(households * 5),
                            QString::number(households), imported, baseline);
        reggen::printResult(QStringLiteral("register sheet import, %1 rows, against the volume dialog in one transaction").arg(households * 5),
                            QString::number(households), imported, baselineOne);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
