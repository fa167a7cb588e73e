// The dwellings list (PAID) of 10,000 dwellings: the selection, one row of the address sheet
// per building, the save of the workbook (the shell is not asked to show it).
//
//   bench_paid_list [--rounds N]
//
// The register is made here: 2,500 households of one volume, each with four dwellings and one
// stable in 2019. The target is under 10 s.
#include "bench/gen/result.h"
#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

class QuietShell : public shell::Shell {
public:
    bool open(const QString&, const QString&) override { return true; }
};

constexpr int kHouseholds = 2500;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const int rounds = reggen::countArgument(app.arguments(), QStringLiteral("--rounds"), 3);

    QTemporaryDir tmp;
    reggen::StartupRoles host;
    host.ProgDir = tmp.path();
    host.DataDir = tmp.path() + QStringLiteral("/data");
    host.TempDir = tmp.path() + QStringLiteral("/Temp/TmpRA");
    QDir().mkpath(host.DataDir);
    QDir().mkpath(host.TempDir);
    host.CreateTables();
    host.Identity.County = 29;
    host.Identity.Kind = 0;
    host.Identity.Commune = QStringLiteral("DEALU");
    const auto table = [&](const char* name) {
        return sql::quotedTable(host.DataDir + QLatin1Char('/') + QLatin1String(name));
    };
    auto& db = sql::Database::instance();
    const QString numbers = QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I+1 FROM N WHERE I<%1) ");
    db.exec(QStringLiteral("INSERT INTO ") + table("Volume.dbf") +
            QStringLiteral(" (IDVOL, LOCALIT, TIPRA, VOLUM, NRFILE) VALUES (1, 'DEALU', 1, 1, 9999)"));
    db.exec(numbers.arg(kHouseholds) + QStringLiteral("INSERT INTO ") + table("Identificare.dbf") +
            QStringLiteral(" (IDID, IDVOL, POZ, ANULAT, NUME1, CNP1, STRADA1, NR1, BLOC1)"
                           " SELECT I, 1, I, '', 'POPESCU I. ION' || I, '1800101400011', 'LUNGA', I, '' FROM N"));
    db.exec(numbers.arg(kHouseholds * 5) + QStringLiteral("INSERT INTO ") + table("Cap11.dbf") +
            QStringLiteral(" (IDID, RAND, SUPRAF5, TIP5) SELECT (I-1)/5+1, (I-1)%5+1, 50+I%7,"
                           " CASE WHEN I%5=0 THEN 'B123i' ELSE 'A123a' END FROM N"));
    const QString size = QStringLiteral("10000 dwellings");

    QuietShell quiet;
    shell::setCurrent(&quiet);
    TErori::ScriptScope script;
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        TErori::Instance().Answer(TErori::mrOk);
        TStatistica s(host, host);
        s.Year = QStringLiteral("2019");
        QElapsedTimer t;
        t.start();
        s.PaidReport();
        best = std::min(best, t.nsecsElapsed() / 1e9);
        if (TErori::Instance().Shown().size() != r + 1) {
            std::fprintf(stderr, "the report stopped with a message\n");
            return 1;
        }
    }
    shell::setCurrent(nullptr);
    reggen::printResult(QStringLiteral("PAID list"), size, best);
    return 0;
}
