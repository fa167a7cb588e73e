// Creating households one after another in a large register: 500 calls of
// household::CreateHousehold (identification row, five head rows, 85 zero records, one
// transaction each) into a copy of a generated register, then one new volume with its first
// household. Target: the 500 households in under 5 s in total on 10,000 households.
//
//   bench_volume_create [--data DIR] [--count N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// folder given is copied first: the benchmark writes.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/sql/sql.h"
#include "register/household.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using Host = reggen::StartupRoles;


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString given = reggen::dataFolderArgument(args);
    const int count = reggen::countArgument(args, QStringLiteral("--count"), 500);

    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString data = work.path() + QStringLiteral("/Data");
    try {
        reggen::copiedOrGenerated(given, data, 10000);

        Host host;
        host.ProgDir = work.path();
        host.DataDir = data;
        host.WinDir = work.path();
        host.Workstation = QStringLiteral("BENCH");
        const qint64 size = reggen::householdCount(data);
        const QString idvol = sql::Database::instance()
                                  .scalar(QStringLiteral("SELECT MAX(IDVOL) FROM \"%1/Volume.dbf\"").arg(data))
                                  .toString();
        const QStringList years = household::RegisterYears();

        QElapsedTimer t;
        t.start();
        for (int i = 0; i < count; ++i) {
            QString idid;
            household::CreateHousehold(host, years, idvol, QString::number(1000 + i), QString::number(1000 + i),
                                       QStringLiteral("0"), QStringLiteral("NU"), QStringLiteral("2014"), idid);
        }
        const double total = t.nsecsElapsed() / 1e9;
        std::fprintf(stderr, "%d households in %.3f s (%.2f ms each)\n", count, total, total * 1000 / count);
        reggen::printResult(QStringLiteral("create %1 households one by one").arg(count), QString::number(size), total);

        household::VolumeData v;
        v.Localit = QStringLiteral("BENCH");
        v.TipRA = QStringLiteral("1");
        v.Siruta = QStringLiteral("999999");
        v.Volum = QStringLiteral("1");
        v.NrFile = 50;
        t.restart();
        household::AddVolume(host, years, v, QStringLiteral("2014"));
        reggen::printResult(QStringLiteral("add volume with its first household"), QString::number(size), t.nsecsElapsed() / 1e9);
        if (reggen::householdCount(data) != size + count + 1) {
            std::fprintf(stderr, "wrong household count\n");
            return 1;
        }
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
