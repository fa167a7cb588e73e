// The household list of one volume: opening it on a volume of 500 positions in a register of
// 10,000 households, and stepping through it row by row (each step reads the household's
// member names and fills the header, as the window does).
//
//   bench_household_list [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// volume table, the identification table, the members and the settings are copied into a
// work folder, where the 500 households with the lowest identifiers are filed into one
// volume of 500 positions.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/sql/sql.h"
#include "register/householdwindow.h"
#include "register/householdlist.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using Host = reggen::StartupRoles;

QString findFile(const QString& dir, const QString& name)
{
    for (const QString& f : QDir(dir).entryList(QDir::Files))
        if (f.compare(name, Qt::CaseInsensitive) == 0) return dir + QLatin1Char('/') + f;
    return {};
}

void result(const char* operation, const QString& size, double seconds)
{
    reggen::printResult(QString::fromUtf8(operation), size, seconds);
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
    const int rounds = reggen::countArgument(args, QStringLiteral("--rounds"), 5);

    QTemporaryDir tmp;
    const QString data = reggen::givenOrGenerated(reggen::dataFolderArgument(args), tmp.path(), 10000);
    const QString work = tmp.path() + QStringLiteral("/work");
    QDir().mkpath(work + QStringLiteral("/Temp/TmpRA"));
    for (const char* name : {"Volume.dbf", "Identificare.dbf", "Cap1.dbf", "HOLVIK.set"}) {
        const QString from = findFile(data, QLatin1String(name));
        if (from.isEmpty() || !QFile::copy(from, work + QLatin1Char('/') + QLatin1String(name))) {
            std::fprintf(stderr, "missing %s in %s\n", name, qPrintable(data));
            return 1;
        }
    }

    Host host;
    host.ProgDir = work;
    host.DataDir = work;
    host.TempDir = work + QStringLiteral("/Temp/TmpRA");
    auto& db = sql::Database::instance();
    const QString ident = QLatin1Char('"') + work + QStringLiteral("/Identificare.dbf\"");
    const QString volume = QLatin1Char('"') + work + QStringLiteral("/Volume.dbf\"");
    const qint64 households = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + ident).toLongLong();
    const qint64 idvol = db.scalar(QStringLiteral("SELECT MAX(IDVOL) FROM ") + volume).toLongLong() + 1;
    const qint64 last = db.select(QStringLiteral("SELECT IDID FROM ") + ident + QStringLiteral(" ORDER BY IDID LIMIT 1 OFFSET 499"))
                            .at(0).at(0).toLongLong();
    const qint64 first = db.scalar(QStringLiteral("SELECT MIN(IDID) FROM ") + ident).toLongLong();
    db.exec(QStringLiteral("INSERT INTO ") + volume
                + QStringLiteral(" (IDVOL, LOCALIT, TIPRA, SIRUTA, VOLUM, NRFILE) VALUES (?, 'BENCH', 1, '', 1, 500)"),
            {idvol});
    db.exec(QStringLiteral("UPDATE ") + ident + QStringLiteral(" SET IDVOL=?, POZ=IDID-?+1, ANULIN=NULL WHERE IDID<=?"),
            {idvol, first, last});
    const QString size = QStringLiteral("%1").arg(households);
    std::fprintf(stderr, "register of %lld households, volume of 500 positions\n", households);

    TEvidente ev(host, host);
    ev.YearSource = [] { return QStringLiteral("2019"); };
    if (!ev.Prepare()) return 1;

    // The list query alone, without the window.
    double query = 1e9;
    for (int r = 0; r < rounds; ++r) {
        sql::Query ox;
        QElapsedTimer t;
        t.start();
        lista::PrepareListQuery(ox, host.DataDir, QStringLiteral("2019"), QStringLiteral("BENCH"), 1, 1);
        ox.Open();
        query = std::min(query, t.nsecsElapsed() / 1e9);
        if (ox.RecordCount() != 500) {
            std::fprintf(stderr, "the volume lists %d positions\n", ox.RecordCount());
            return 1;
        }
    }
    result("household list query, 500-position volume", size, query);

    // Opening the list in the window: filter lists, query, grid, header and member names.
    double open = 1e9;
    for (int r = 0; r < rounds; ++r) {
        ev.SelectListFilter(QStringLiteral("ALFA-NONE"), QStringLiteral("1"), QStringLiteral("1"));
        QElapsedTimer t;
        t.start();
        ev.SelectListFilter(QStringLiteral("BENCH"), QStringLiteral("1"), QStringLiteral("1"));
        open = std::min(open, t.nsecsElapsed() / 1e9);
    }
    if (ev.PozAfis->text() != QLatin1String("500")) {
        std::fprintf(stderr, "the window lists %s positions\n", qPrintable(ev.PozAfis->text()));
        return 1;
    }
    result("open household list in the window, 500-position volume", size, open);

    // Stepping through every row: one move = header, grid row and member names.
    QElapsedTimer t;
    t.start();
    for (int row = 1; row <= 500; ++row) ev.OxMoveTo(row);
    const double steps = t.nsecsElapsed() / 1e9;
    result("step through 500 positions (total)", size, steps);
    result("one step to the next position", size, steps / 500);
    ev.Finish();
    return 0;
}
