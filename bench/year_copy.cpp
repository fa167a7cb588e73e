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
//
// The copy meets the register as a clerk's session has it: the start-up has prepared the key
// indexes (IDID, ANUL, IDVOL) from the index files an earlier session left beside the tables.
// Those files are made first (tables dated back, one build from the tables), then the folder is
// evicted and the start-up's preparation runs, untimed (its time goes to the log); the tables
// themselves stay cold for the copy.
//
// After the first round the next start is timed too, with the tables evicted as a start finds
// them: the pack the copy asks for (LASTPACK 0) and the start-up's indexes built again. The
// copy with that pack is compared with native SQLite's copy, which asks for no further step.
//
// Compared with native SQLite running the copy's statements (the households chosen, then per
// chapter table the year's rows copied aside, carried, the target year's rows deleted and the
// copies inserted; chapter 11's slots) on the same rows, copied beforehand into a native file
// with the key indexes our start-up prepares, in one durable transaction (synchronous=FULL,
// rollback journal), the indexes kept up by the inserts. Both sides start with their files
// evicted from the page cache.
#include "bench/gen/generator.h"
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "core/constants.h"
#include "maintenance/yearcopy.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <vector>

namespace {

// The copy's statements on a native copy of the register, 2015 into 2016, every household.
void nativeYearCopy(sqlite3* db)
{
    using nativecopy::exec;
    QStringList cap7, cap8;
    for (int k = 1; k <= 121; ++k)
        cap7 << QStringLiteral("SEMI%1=SEMII%1").arg(k);
    static const int groups[][2] = {{1, 9}, {10, 17}, {18, 26}, {27, 35}, {36, 44}, {45, 53}, {54, 62}, {63, 71}, {72, 79}, {80, 85}};
    for (const auto& g : groups) {
        cap8 << QStringLiteral("SEMI%1=SEMII%2, SEMII%1=SEMII%2, SEMI%2=SEMII%2").arg(g[0]).arg(g[1]);
        for (int k = g[0] + 1; k < g[1]; ++k)
            cap8 << QStringLiteral("SEMI%1=0, SEMII%1=0").arg(k);
    }
    const int source = 2015, target = 2016;
    exec(db, QStringLiteral("BEGIN"));
    exec(db, QStringLiteral("CREATE TEMP TABLE TIDID AS SELECT I.IDID AS IDID FROM Identificare I, Volume V WHERE I.IDVOL=V.IDVOL"));
    const QString chosen = QStringLiteral(" AND IDID IN (SELECT IDID FROM temp.TIDID)");
    for (const char* t : {"Cap1", "Cap2a", "Cap2b", "Fisiere", "Cap3", "Cap4a", "Cap4a1", "Cap4b1", "Cap4b2", "Cap4c", "Cap5a",
                          "Cap5b", "Cap5c", "Cap5d", "Cap6", "Cap7", "Cap8", "Cap9", "Cap10a", "Cap10b"}) {
        const QString table = QLatin1String(t);
        exec(db, QStringLiteral("CREATE TEMP TABLE TCOPY AS SELECT * FROM ") + table + QStringLiteral(" WHERE ANUL=?") + chosen, {source});
        exec(db, QStringLiteral("UPDATE temp.TCOPY SET ANUL=?"), {target});
        if (table == QLatin1String("Cap7"))
            exec(db, QStringLiteral("UPDATE temp.TCOPY SET ") + cap7.join(QStringLiteral(", ")));
        else if (table == QLatin1String("Cap8"))
            exec(db, QStringLiteral("UPDATE temp.TCOPY SET ") + cap8.join(QStringLiteral(", ")));
        exec(db, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ANUL=?") + chosen, {target});
        exec(db, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" SELECT * FROM temp.TCOPY"));
        exec(db, QStringLiteral("DROP TABLE temp.TCOPY"));
    }
    exec(db, QStringLiteral("UPDATE Cap11 SET SUPRAF2=SUPRAF1, ANULT2=ANULT1, TIP2=TIP1 WHERE 1=1") + chosen);
    exec(db, QStringLiteral("DROP TABLE temp.TIDID"));
    exec(db, QStringLiteral("COMMIT"));
}

} // namespace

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
    double copyPeak = 0;   // the copies' own, not the next start's measured after them
    double pack = -1;      // the next start's pack after the first round
    QString size;
    // The comparison's native copy, made from the first round's register before it is timed.
    QTemporaryDir nativeDir;
    const QString native = nativeDir.path() + QStringLiteral("/native.sqlite");
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir work;
        if (!work.isValid())
            return 1;
        const QString data = work.path() + QStringLiteral("/Data");
        try {
            reggen::copiedOrGenerated(given, data, 10000);
            reggen::syncFiles(data);
            size = QString::number(reggen::householdCount(data));
            if (round == 0) {
                nativecopy::loadTables(data,
                                       {QStringLiteral("Identificare"), QStringLiteral("Volume"), QStringLiteral("Cap1"), QStringLiteral("Cap2a"),
                                        QStringLiteral("Cap2b"), QStringLiteral("Fisiere"), QStringLiteral("Cap3"), QStringLiteral("Cap4a"),
                                        QStringLiteral("Cap4a1"), QStringLiteral("Cap4b1"), QStringLiteral("Cap4b2"), QStringLiteral("Cap4c"),
                                        QStringLiteral("Cap5a"), QStringLiteral("Cap5b"), QStringLiteral("Cap5c"), QStringLiteral("Cap5d"),
                                        QStringLiteral("Cap6"), QStringLiteral("Cap7"), QStringLiteral("Cap8"), QStringLiteral("Cap9"),
                                        QStringLiteral("Cap10a"), QStringLiteral("Cap10b"), QStringLiteral("Cap11")},
                                       native);
                nativecopy::evict(native);
            }
            {
                const QDateTime before = QDateTime::currentDateTime().addSecs(-600);
                for (const QString& name : QDir(data).entryList({QStringLiteral("*.dbf")}, QDir::Files)) {
                    QFile f(data + QLatin1Char('/') + name);
                    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(before, QFileDevice::FileModificationTime))
                        std::fprintf(stderr, "cannot date %s back\n", qPrintable(name));
                }
                sql::Database::instance().reset();
                reggen::preparedAsAtStartup(data);
            }
            sql::Database::instance().reset();
            nativecopy::evict(data);
            {
#ifdef __GLIBC__
                // What the benchmark's own load of the native copy freed goes back to the system:
                // the peak below is the program's, not the harness's.
                malloc_trim(0);
#endif
                reggen::resetPeakMemory();
                const double residentBefore = reggen::peakMemoryMB();
                QElapsedTimer prep;
                prep.start();
                reggen::preparedAsAtStartup(data);
                reggen::resetPeakMemory();
                std::fprintf(stderr, "the start-up's indexes from the files beside the tables: %.3f s (untimed), resident %.1f -> %.1f MB\n",
                             prep.nsecsElapsed() / 1e9, residentBefore, reggen::peakMemoryMB());
            }
            YearCopyChoice choice;
            choice.Source = QStringLiteral("2015");
            choice.Target = QStringLiteral("2016");
            choice.SourceSlot = 1;
            choice.TargetSlot = 2;
            choice.Boxes = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
            reggen::resetPeakMemory();
            // Resident already: the start-up's indexes among it.
            const double residentBefore = reggen::peakMemoryMB();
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
            copyPeak = std::max(copyPeak, reggen::peakMemoryMB());
            std::fprintf(stderr, "round %d: 2015 copied into 2016 in %.3f s (%lld member rows in 2016); peak memory (VmHWM) %.1f MB, %.1f MB resident before\n",
                         round + 1, seconds, members, reggen::peakMemoryMB(), residentBefore);
            sql::Database::instance().reset();
            if (round == 0) {
                // The next start: the copy asked for the pack (LASTPACK 0), which removes the
                // target year's replaced records from every table, then the start-up's indexes.
                reggen::StartupRoles roles;
                roles.ProgDir = work.path();
                roles.DataDir = data;
                nativecopy::evict(data);
                QElapsedTimer next;
                next.start();
                for (int i = 0; i < TableCount; ++i) {
                    const QString path = data + QLatin1Char('/') + TableNames[i] + QStringLiteral(".dbf");
                    if (dbf::tableFileExists(path))
                        roles.PackTable(path);
                }
                pack = next.nsecsElapsed() / 1e9;
                next.restart();
                reggen::preparedAsAtStartup(data);
                const double indexes = next.nsecsElapsed() / 1e9;
                sql::Database::instance().reset();
                reggen::printResult(QStringLiteral("the next start after the year copy: the pack it asks for"), size, pack);
                reggen::printResult(QStringLiteral("the next start after the year copy: the start-up's indexes"), size, indexes);
            }
        } catch (...) {
            return reggen::printFailure();
        }
    }
    reggen::Comparison comparison;
    comparison.peakMB = copyPeak;
    try {
        const nativecopy::Rounds n = nativecopy::timedRounds(native, 1, nativeYearCopy);
        comparison.first = comparison.best = n.first;
        sqlite3* db = nativecopy::open(native, false);
        std::vector<QStringList> members;
        nativecopy::stepAll(db, QStringLiteral("SELECT COUNT(*) FROM Cap1 WHERE ANUL=2016"), {}, &members);
        nativecopy::close(db);
        std::printf("native SQLite: the same copy in %.3f s (%s member rows in 2016)\n", n.first,
                    qPrintable(members.empty() ? QString() : members.front().value(0)));
    } catch (...) {
        return reggen::printFailure();
    }
    reggen::printFirstAndBest(QStringLiteral("year copy, every chapter, every household"), size, times, comparison);
    if (pack >= 0 && !times.empty())
        reggen::printResult(QStringLiteral("year copy with the pack it asks of the next start, first run (vs native)"), size,
                            times.front() + pack, comparison.first);
    return 0;
}
