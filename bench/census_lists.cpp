// The census lists L1 to L4 of the working year 2019 for every register type and locality:
// work tables, selections, the saved workbooks moved into the census folder (not opened).
//
//   bench_census_lists [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// tables are linked into a work folder, which receives the census folder.
//
// Compared with native SQLite running the statements the lists run (per register type and
// locality, twice: the work table filled from the identification, volumes, chapters 3 and 7,
// edited, then read in order) on the same rows, copied beforehand into a native file; every row
// stepped through, no workbook written. The first round of each side has its files evicted.
#include "bench/gen/generator.h"
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"
#include "reports/census.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Chooses the work folder and opens nothing.
class QuietShell : public shell::Shell {
public:
    QString folder;
    QString chooseFolder(const QString&, const QString&) override { return folder; }
    bool open(const QString&, const QString&) override { return true; }
};

// The lists' statements for every register type and locality of the volumes, on a native
// copy; the rows read, and through lists the lists that have rows (a workbook each).
int nativeCensus(sqlite3* db, int year, int* lists)
{
    static const char* const holders[] = {
        "SELECT B.VOLUM, A.POZ, '', '', A.NUME1, A.STRADA1, A.NR1, A.NUI1,",
        "SELECT B.VOLUM, A.POZ, A.JUD2, A.LOC2, A.NUME1, A.STRADA2, A.NR2, A.NUI1,",
        "SELECT B.VOLUM, A.POZ, '', '', A.NUME3, A.STRADA3, A.NR3, A.NUIR,",
        "SELECT B.VOLUM, A.POZ, A.JUD4, A.LOC4, A.NUME4, A.STRADA4, A.NR4, A.NUIR,",
    };
    QStringList animals;
    for (int r : {1, 30, 36, 41, 56, 59, 60, 61, 63, 68, 77, 78, 79})
        animals << QStringLiteral("IFNULL(D.SEMII%1,0)").arg(r);
    const QString m2 = QStringLiteral("(CAST(IFNULL(SARI,0) AS INTEGER) - (IFNULL(SARI,0) < CAST(IFNULL(SARI,0) AS INTEGER)))");
    const QString blank = QStringLiteral("TRIM(%1, char(32,9,10,11,12,13)) = ''");
    std::vector<QStringList> groups;
    nativecopy::stepAll(db, QStringLiteral("SELECT TIPRA, LOCALIT FROM Volume GROUP BY TIPRA, LOCALIT"), {}, &groups);
    int rows = 0;
    for (const QStringList& g : groups) {
        const int type = g.value(0).toInt();
        const QString locality = g.value(1).trimmed();
        if (type < 1 || type > 4)
            continue;
        for (const bool small : {false, true}) {
            nativecopy::exec(db, QStringLiteral("CREATE TEMP TABLE W (VOLUM DECIMAL(6,0), POZ DECIMAL(6,0), JUD CHAR(24), "
                                                "LOC CHAR(40), NUME CHAR(68), STRADA CHAR(32), NR CHAR(32), NUI1 CHAR(12), "
                                                "SARI DECIMAL(12,2), NRANIM DECIMAL(9,0), SHA DECIMAL(10,0), CUANIM CHAR(1))"));
            nativecopy::exec(db,
                             QStringLiteral("INSERT INTO temp.W (VOLUM, POZ, JUD, LOC, NUME, STRADA, NR, NUI1, SARI, NRANIM, SHA, CUANIM) ") +
                                 QLatin1String(holders[type - 1]) + QStringLiteral(" IFNULL(C.S17,0), ") + animals.join(QLatin1Char('+')) +
                                 QStringLiteral(", 0, '' FROM Identificare A JOIN Volume B ON A.IDVOL=B.IDVOL "
                                                "JOIN Cap3 C ON A.IDID=C.IDID JOIN Cap7 D ON A.IDID=D.IDID "
                                                "WHERE B.LOCALIT=? AND B.TIPRA=? AND A.ANULAT<>? AND C.ANUL=? AND D.ANUL=?"),
                             {locality, type, QStringLiteral("DA"), year, year});
            nativecopy::exec(db, QStringLiteral("UPDATE temp.W SET CUANIM = CASE WHEN NRANIM > 0 THEN 'X' ELSE '' END, SHA = ") + m2 +
                                     QStringLiteral(" / 10000, SARI = (") + m2 + QStringLiteral(" % 10000) / 100, STRADA = CASE WHEN ") +
                                     blank.arg(QStringLiteral("STRADA")) + QStringLiteral(" THEN '-' ELSE STRADA END, NR = CASE WHEN ") +
                                     blank.arg(QStringLiteral("NR")) + QStringLiteral(" THEN '-' ELSE NR END"));
            const int listed = nativecopy::stepAll(db, QStringLiteral("SELECT * FROM temp.W ") +
                                                (small ? QStringLiteral("WHERE IFNULL(CUANIM,'')<>'X' AND SHA+SARI>0 AND SHA*100+SARI<15")
                                                       : QStringLiteral("WHERE CUANIM='X' OR SHA*100+SARI>=15")) +
                                                QStringLiteral(" ORDER BY VOLUM, POZ"));
            rows += listed;
            *lists += listed > 0 ? 1 : 0;
            nativecopy::exec(db, QStringLiteral("DROP TABLE temp.W"));
        }
    }
    return rows;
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
    const QString data = reggen::givenOrGenerated(reggen::dataFolderArgument(args), tmp.path(), 10000);
    const QString work = tmp.path() + QStringLiteral("/work");
    reggen::linkedTables(data, work);
    QDir().mkpath(work + QStringLiteral("/Temp/TmpRA"));

    reggen::StartupRoles host;
    host.ProgDir = work;
    host.DataDir = work;
    host.TempDir = work + QStringLiteral("/Temp/TmpRA");
    const QString size = QString::number(reggen::householdCount(data));
    QuietShell quiet;
    quiet.folder = tmp.path() + QStringLiteral("/out");
    QDir().mkpath(quiet.folder);
    shell::setCurrent(&quiet);

    // The comparison's rows, copied before anything is timed.
    const QString native = tmp.path() + QStringLiteral("/native.sqlite");
    try {
        nativecopy::loadTables(data, {QStringLiteral("Identificare"), QStringLiteral("Volume"), QStringLiteral("Cap3"),
                                      QStringLiteral("Cap7")},
                               native);
    } catch (...) {
        return reggen::printFailure();
    }
    // The program prepares the register's indexes as the data folder opens (not timed): they are
    // held while the lists run, as in the clerk's session.
    reggen::preparedAsAtStartup(work);
    nativecopy::evict(data);

    TSelLocalit chooser(host);
    chooser.Year = QStringLiteral("2019");
    TErori::ScriptScope script;
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        // The answers: delete the previous round's folder, then the closing message.
        if (r > 0)
            TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        QElapsedTimer t;
        t.start();
        chooser.CensusL1ToL4();
        times.push_back(t.nsecsElapsed() / 1e9);
        if (chooser.OutputFolder.isEmpty() || QDir(chooser.OutputFolder).isEmpty()) {
            std::fprintf(stderr, "no census list was written\n");
            return 1;
        }
    }
    shell::setCurrent(nullptr);
    reggen::Comparison comparison;
    comparison.peakMB = reggen::peakMemoryMB();
    try {
        int rows = 0, lists = 0;
        const nativecopy::Rounds n = nativecopy::timedRounds(native, rounds, [&](sqlite3* db) {
            lists = 0;
            rows = nativeCensus(db, 2019, &lists);
        });
        comparison.first = n.first;
        comparison.best = n.best;
        const qsizetype written = QDir(chooser.OutputFolder).entryList(QDir::Files).size();
        std::printf("native SQLite: %d rows in %d lists (our workbooks: %lld), first %.3f s, best %.3f s\n", rows, lists,
                    qlonglong(written), n.first, n.best);
    } catch (...) {
        return reggen::printFailure();
    }
    reggen::printFirstAndBest(QStringLiteral("census lists L1-L4"), size, times, comparison);
    return 0;
}
