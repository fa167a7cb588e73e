// The whole Annex 2 report (sheet 1 and every chapter sheet, saved) on a generated register;
// the target is under 10 s and 300 MB at 50,000 households. First and best of N rounds.
//
//   bench_annex2 [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder.
//
// Compared with native SQLite running, on the same rows copied beforehand into a native file,
// the statements the report runs (the SIRUTA look-up, sheet 1's work tables and sums, the
// parcel and building lists) and, for the chapter sheets our report sums in one walk per
// table, the GROUP BY giving the same sums (per year and register type, or per year); every
// row stepped through, no workbook written. The first round of each side has its files evicted.
#include "bench/gen/generator.h"
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "core/constants.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"
#include "reports/annex2report.h"
#include "reports/nationalregister/exportrun.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

struct QuietShell : shell::Shell {
    bool open(const QString&, const QString&) override { return true; }
};

QStringList columns(const QStringList& prefixes, int items)
{
    QStringList out;
    for (const QString& p : prefixes)
        for (int i = 1; i <= items; ++i)
            out << p + QString::number(i);
    return out;
}

QString sums(const QStringList& columns, const QString& alias)
{
    QStringList out;
    for (const QString& c : columns)
        out << QStringLiteral("SUM(%1.%2)").arg(alias, c);
    return out.join(QStringLiteral(", "));
}

// The report's statements on a native copy; the rows read.
int nativeAnnex2(sqlite3* db, const QString& commune, int year)
{
    using nativecopy::exec;
    using nativecopy::stepAll;
    int rows = stepAll(db, QStringLiteral("SELECT * FROM Volume WHERE LOCALIT=? AND SIRUTA<>?"), {commune, QString()});

    // Sheet 1.
    const QString yearColumns = QStringLiteral("(IDID DECIMAL(10,0), AN1 DECIMAL(6,0), AN2 DECIMAL(6,0), AN3 DECIMAL(6,0), "
                                               "AN4 DECIMAL(6,0), AN5 DECIMAL(6,0)");
    exec(db, QStringLiteral("CREATE TEMP TABLE P ") + yearColumns + QLatin1Char(')'));
    QStringList flags;
    QVariantList years;
    for (int k = 1; k <= 5; ++k) {
        flags << QStringLiteral("CASE WHEN ANUL=?%1 THEN 1 ELSE 0 END").arg(k);
        years << MainSession::FirstYear + k - 1;
    }
    exec(db, QStringLiteral("INSERT INTO temp.P (IDID, AN1, AN2, AN3, AN4, AN5) SELECT IDID, ") + flags.join(QStringLiteral(", ")) +
                 QStringLiteral(" FROM Cap1 WHERE +ANUL IN (?1, ?2, ?3, ?4, ?5) AND +RAND=1 AND NUME>?6"),
         years + QVariantList{QStringLiteral("A")});
    exec(db, QStringLiteral("CREATE TEMP TABLE Y ") + yearColumns + QLatin1Char(')'));
    exec(db, QStringLiteral("INSERT INTO temp.Y (IDID, AN1, AN2, AN3, AN4, AN5) "
                            "SELECT IDID, SUM(AN1), SUM(AN2), SUM(AN3), SUM(AN4), SUM(AN5) FROM temp.P GROUP BY IDID"));
    exec(db, QStringLiteral("DROP TABLE temp.P"));
    exec(db, QStringLiteral("CREATE TEMP TABLE PL ") + yearColumns +
                 QStringLiteral(", IDVOL DECIMAL(10,0), LOCALIT CHAR(40), TIPRA DECIMAL(6,0))"));
    exec(db, QStringLiteral("INSERT INTO temp.PL (IDID, AN1, AN2, AN3, AN4, AN5, IDVOL, LOCALIT, TIPRA) "
                            "SELECT A.IDID, SUM(A.AN1), SUM(A.AN2), SUM(A.AN3), SUM(A.AN4), SUM(A.AN5), B.IDVOL, C.LOCALIT, C.TIPRA "
                            "FROM temp.Y A, Identificare B, Volume C WHERE A.IDID=B.IDID AND B.IDVOL=C.IDVOL "
                            "GROUP BY A.IDID, B.IDVOL, C.LOCALIT, C.TIPRA"));
    exec(db, QStringLiteral("DROP TABLE temp.Y"));
    exec(db, QStringLiteral("DELETE FROM temp.PL WHERE TIPRA > 2"));
    exec(db, QStringLiteral("INSERT INTO temp.PL (LOCALIT, TIPRA, AN1, AN2, AN3, AN4, AN5) "
                            "SELECT A.LOCALIT, 3, Count(B.IDID), Count(B.IDID), Count(B.IDID), Count(B.IDID), Count(B.IDID) "
                            "FROM Volume A, Identificare B WHERE A.IDVOL=B.IDVOL AND B.ANULAT<>? AND A.TIPRA>2 GROUP BY A.LOCALIT"),
         {QStringLiteral("DA")});
    const QString total = QStringLiteral("SELECT SUM(AN1) AS AN1, SUM(AN2) AS AN2, SUM(AN3) AS AN3, SUM(AN4) AS AN4, "
                                         "SUM(AN5) AS AN5 FROM temp.PL ");
    rows += stepAll(db, total + QStringLiteral("WHERE TIPRA=1"));
    rows += stepAll(db, QStringLiteral("SELECT LOCALIT, SUM(AN1) AS AN1, SUM(AN2) AS AN2, SUM(AN3) AS AN3, SUM(AN4) AS AN4, "
                                       "SUM(AN5) AS AN5 FROM temp.PL WHERE TIPRA=1 GROUP BY LOCALIT ORDER BY LOCALIT"));
    rows += stepAll(db, total + QStringLiteral("WHERE TIPRA=2"));
    rows += stepAll(db, total + QStringLiteral("WHERE TIPRA>2"));
    exec(db, QStringLiteral("DROP TABLE temp.PL"));

    // The chapter sheets by holder group: per year and register type over the records joined
    // with their household's identification and volume.
    const QStringList S{QStringLiteral("S")};
    const std::vector<std::pair<const char*, QStringList>> byHolder = {
        {"Cap2a", columns({QStringLiteral("TOT")}, 18)},
        {"Cap3", columns(S, 17)},
        {"Cap4a", columns(S, 181)},
        {"Cap4a1", columns(S, 25)},
        {"Cap4b1", columns(S, 23)},
        {"Cap4b2", columns(S, 24)},
        {"Cap4c", columns(S, 27)},
        {"Cap5a", columns({QStringLiteral("T"), QStringLiteral("R")}, 14)},
        {"Cap5b", columns({QStringLiteral("S"), QStringLiteral("N")}, 27)},
        {"Cap5c", columns(S, 5)},
        {"Cap5d", columns(S, 14)},
        {"Cap7", columns({QStringLiteral("SEMI"), QStringLiteral("SEMII")}, 121)},
        {"Cap8", columns({QStringLiteral("SEMI"), QStringLiteral("SEMII")}, 85)},
        {"Cap9", columns({QStringLiteral("N")}, 61)},
    };
    const QVariantList span{MainSession::FirstYear, MainSession::LastYear};
    for (const auto& [table, cols] : byHolder)
        rows += stepAll(db, QStringLiteral("SELECT T.ANUL, C.TIPRA, ") + sums(cols, QStringLiteral("T")) + QStringLiteral(" FROM ") +
                                QLatin1String(table) +
                                QStringLiteral(" T JOIN Identificare B ON T.IDID=B.IDID JOIN Volume C ON B.IDVOL=C.IDVOL "
                                               "WHERE T.ANUL BETWEEN ? AND ? GROUP BY T.ANUL, C.TIPRA"),
                        span);
    // The unit totals: per year over every record.
    QStringList arable = columns(S, 171);
    arable << QStringLiteral("S174");
    const std::vector<std::pair<const char*, QStringList>> byUnit = {
        {"Cap6", columns(S, 26)},
        {"Cap10a", columns({QStringLiteral("S"), QStringLiteral("C")}, 11)},
        {"Cap10b", columns({QStringLiteral("TS"), QStringLiteral("TC"), QStringLiteral("AZS"), QStringLiteral("AZC"),
                            QStringLiteral("FOS"), QStringLiteral("FOC"), QStringLiteral("POS"), QStringLiteral("POC")},
                           20)},
        {"Cap4a", arable},
        {"Cap4a1", columns(S, 25)},
        {"Cap4b1", columns(S, 22)},
        {"Cap4b2", columns(S, 24)},
        {"Cap4c", columns(S, 27)},
        {"Cap5d", columns(S, 6) << QStringLiteral("S12")},
    };
    for (const auto& [table, cols] : byUnit)
        rows += stepAll(db, QStringLiteral("SELECT T.ANUL, ") + sums(cols, QStringLiteral("T")) + QStringLiteral(" FROM ") +
                                QLatin1String(table) + QStringLiteral(" T WHERE T.ANUL BETWEEN ? AND ? GROUP BY T.ANUL"),
                        span);

    // Sheet 3: the parcels of the working year.
    QString names = QStringLiteral("CASE CATEG");
    QVariantList params{year, LandCategoryNames[1]};
    for (int c = 1; c <= 11; ++c) {
        names += QStringLiteral(" WHEN %1 THEN ?%2").arg(c).arg(c + 2);
        params << LandCategoryNames[c];
    }
    names += QStringLiteral(" ELSE ?2 END AS CATEG");
    rows += stepAll(db, QStringLiteral("SELECT IDID, RAND, MENTIUNI, SUPIN/10000.0 AS SUPIN, SUPEX/10000.0 AS SUPEX, TARLA, NRCAD, ") +
                            names + QStringLiteral(", BLOCF, NRTARLA || '/' || NRPARC AS NRTARLAP FROM Cap2b WHERE ANUL=?1 ORDER BY IDID, RAND"),
                    params);

    // Sheet 20: the buildings grouped.
    QString buildings = QStringLiteral("SELECT A.ZONA, A.ADRESA,");
    for (int k = 1; k <= 5; ++k)
        buildings += QStringLiteral(" SUM(A.SUPRAF%1) AS SUPRAF%1,A.TIP%1,A.ANULT%1,").arg(k);
    buildings += QStringLiteral(" C.TIPRA, C.LOCALIT FROM Cap11 A, Identificare B, Volume C WHERE A.IDID=B.IDID AND B.IDVOL=C.IDVOL "
                                "GROUP BY A.ZONA, A.ADRESA, A.ANULT1, A.ANULT2, A.ANULT3, A.ANULT4, A.ANULT5, "
                                "C.TIPRA, C.LOCALIT, A.TIP1, A.TIP2, A.TIP3, A.TIP4, A.TIP5 ORDER BY C.LOCALIT, C.TIPRA, A.ADRESA");
    rows += stepAll(db, buildings);
    return rows;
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
    const int rounds = reggen::countArgument(app.arguments(), QStringLiteral("--rounds"), 2);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString data = work.path() + QStringLiteral("/Data");
    try {
        // The report only reads the register: its tables are linked, its work tables and the
        // workbook go to the temporary and program folders.
        if (given.isEmpty())
            reggen::copiedOrGenerated(given, data, 10000);
        else
            reggen::linkedTables(given, data);
        reggen::StartupRoles host;
        host.ProgDir = work.path();
        host.DataDir = data;
        host.WinDir = work.path();
        host.TempDir = work.path() + QStringLiteral("/Temp/TmpRA");
        host.Workstation = QStringLiteral("BENCH");
        host.Identity = TownHall::Load(host);
        const QString size = QString::number(reggen::householdCount(data));
        // The comparison's rows, copied before anything is timed.
        const QString native = work.path() + QStringLiteral("/native.sqlite");
        nativecopy::loadTables(data,
                               {QStringLiteral("Volume"), QStringLiteral("Identificare"), QStringLiteral("Cap1"), QStringLiteral("Cap2a"),
                                QStringLiteral("Cap2b"), QStringLiteral("Cap3"), QStringLiteral("Cap4a"), QStringLiteral("Cap4a1"),
                                QStringLiteral("Cap4b1"), QStringLiteral("Cap4b2"), QStringLiteral("Cap4c"), QStringLiteral("Cap5a"),
                                QStringLiteral("Cap5b"), QStringLiteral("Cap5c"), QStringLiteral("Cap5d"), QStringLiteral("Cap6"),
                                QStringLiteral("Cap7"), QStringLiteral("Cap8"), QStringLiteral("Cap9"), QStringLiteral("Cap10a"),
                                QStringLiteral("Cap10b"), QStringLiteral("Cap11")},
                               native);
        // The program prepares the register's indexes as the data folder opens (not timed): they are
        // held while the report runs, as in the clerk's session.
        reggen::preparedAsAtStartup(data);
        nativecopy::evict(data);

        QuietShell desk;
        shell::setCurrent(&desk);
        TErori::ScriptScope script;
        TStatistica form(host, host);
        form.Year = QStringLiteral("2017");
        // The save question is declined: the report stays in the program folder.
        QTimer decline;
        QObject::connect(&decline, &QTimer::timeout, [&form] {
            if (form.Save2->isVisible())
                form.Save2->reject();
        });
        decline.start(50);
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            form.Annex2Report();
            times.push_back(t.nsecsElapsed() / 1e9);
            if (!TErori::Instance().Shown().isEmpty()) {
                std::fprintf(stderr, "the run stopped: %s\n", qPrintable(TErori::Instance().Shown().back().text));
                return 1;
            }
        }
        shell::setCurrent(nullptr);
        reggen::Comparison comparison;
        comparison.peakMB = reggen::peakMemoryMB();
        int rows = 0;
        const nativecopy::Rounds n = nativecopy::timedRounds(native, rounds, [&](sqlite3* db) {
            rows = nativeAnnex2(db, host.Identity.Commune, form.Year.toInt());
        });
        comparison.first = n.first;
        comparison.best = n.best;
        std::printf("native SQLite: %d rows read, first %.3f s, best %.3f s\n", rows, n.first, n.best);
        reggen::printFirstAndBest(QStringLiteral("Annex 2 report, whole run"), size, times, comparison);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
