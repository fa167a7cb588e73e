// The population list with its defaults (every living resident of type-1 households, no
// locality, sex or lower birth-date bound) for the working year 2019: query, template and
// the saved workbook (not opened). Compared with native SQLite running the report's SELECT on
// the same rows (copied beforehand into a native file), every row stepped through, no workbook
// written; the first round of each side with its files evicted from the page cache.
//
//   bench_population_list [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// tables are linked into a work folder, which receives the template and the reports.
#include "bench/gen/generator.h"
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "platform/sql/sql.h"
#include "reports/listsupport.h"
#include "reports/populationlist.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDateEdit>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// The report's SELECT over the tables named by table (native names or our quoted paths), with
// its values, for the choices the list's window holds.
QString populationSql(const TEviPop& lists, const std::function<QString(const char*)>& table, QVariantList& params)
{
    QString sqlText = QStringLiteral("SELECT C.NUME||' '||C.INIT||'. '||C.PRENUME AS NUMEP, "
                                     "C.CNP, C.DATAN, I.POZ, I.STRADA1, I.NR1, I.BLOC1, I.SCARA1, I.ETAJ1, I.APART1, "
                                     "V.VOLUM, V.LOCALIT FROM %1 C JOIN %2 I ON C.IDID=I.IDID JOIN %3 V ON I.IDVOL=V.IDVOL "
                                     "WHERE C.DECEDAT<>? AND C.ANUL=? AND V.TIPRA=1 AND I.ANULAT<>? "
                                     "AND (C.NUME<>'' OR C.PRENUME<>'')")
                          .arg(table("Cap1"), table("Identificare"), table("Volume"));
    params = {QStringLiteral("DA"), lists.Year.toInt(), QStringLiteral("DA")};
    if (lists.Localit->currentIndex() > 0) {
        sqlText += QStringLiteral(" AND V.LOCALIT=?");
        params << lists.Localit->currentText();
    }
    if (lists.Sex->currentIndex() > 0) {
        sqlText += QStringLiteral(" AND ") + lists::SexCodeOf("C") + QStringLiteral("=?");
        params << QString::number(lists.Sex->currentIndex());
    }
    if (QDate(1899, 12, 30).daysTo(lists.Data0->date()) > 10) {
        sqlText += QStringLiteral(" AND ") + lists::BirthDateOf("C") + QStringLiteral(">=?");
        params << lists.Data0->date();
    }
    sqlText += QStringLiteral(" AND ") + lists::BirthDateOf("C") +
               QStringLiteral("<=? ORDER BY V.LOCALIT COLLATE RO, NUMEP COLLATE RO");
    params << lists.Data1->date();
    return sqlText;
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

    TEviPop lists(host);
    lists.Year = QStringLiteral("2019");
    lists.OpenReport = false;
    lists.Localit->addItem(QStringLiteral("* indiferent *"));
    // The comparison's rows, copied before anything is timed.
    const QString native = tmp.path() + QStringLiteral("/native.sqlite");
    try {
        nativecopy::loadTables(data, {QStringLiteral("Cap1"), QStringLiteral("Identificare"), QStringLiteral("Volume")}, native);
    } catch (...) {
        return reggen::printFailure();
    }
    // The program prepares the register's indexes as the data folder opens (not timed): they are
    // held while the lists run, as in the clerk's session.
    reggen::preparedAsAtStartup(work);
    nativecopy::evict(data);
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        lists.OutputFile.clear();
        QElapsedTimer t;
        t.start();
        lists.PopulationList();
        times.push_back(t.nsecsElapsed() / 1e9);
        if (!QFileInfo::exists(lists.OutputFile)) {
            std::fprintf(stderr, "the list was not saved\n");
            return 1;
        }
    }
    reggen::Comparison comparison;
    comparison.peakMB = reggen::peakMemoryMB();
    try {
        QVariantList params;
        const QString nativeSql = populationSql(lists, [](const char* name) { return QString::fromLatin1(name); }, params);
        int rows = 0;
        const nativecopy::Rounds n = nativecopy::timedRounds(native, rounds, [&](sqlite3* db) {
            rows = nativecopy::stepAll(db, nativeSql, params);
        });
        comparison.first = n.first;
        comparison.best = n.best;
        // The same SELECT through our engine, untimed: the rows both sides list.
        const QString oursSql = populationSql(lists, [&](const char* name) {
            return sql::quotedTable(dbf::resolveTableFile(work + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dbf")));
        }, params);
        const qint64 ours = sql::Database::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM (") + oursSql + QLatin1Char(')'), params).toLongLong();
        std::printf("native SQLite: %d rows (our engine: %lld), first %.3f s, best %.3f s\n", rows, ours, n.first, n.best);
        if (ours != rows)
            std::printf("the rows differ\n");
    } catch (...) {
        return reggen::printFailure();
    }
    reggen::printFirstAndBest(QStringLiteral("population list, defaults"), size, times, comparison);
    return 0;
}
