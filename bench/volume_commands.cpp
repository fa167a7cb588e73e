// The heavy volume commands on a large register: deleting the fullest volume (its households'
// rows in 28 tables, their identification rows, the volume row and the partners' contract
// rows, one transaction) and renumbering the largest locality's type 1 from its first volume
// after a gap was opened at its position 1, so that every household moves. Targets: the
// deletion under 2 s, the renumbering under 5 s, on 10,000 households.
//
//   bench_volume_commands [--data DIR]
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
#include "register/volumecommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using Host = reggen::StartupRoles;


sql::Row first(const QString& text)
{
    const auto rows = sql::Database::instance().select(text);
    if (rows.empty())
        throw std::runtime_error("empty register");
    return rows.front();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString given = reggen::dataFolderArgument(app.arguments());
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    const QString data = work.path() + QStringLiteral("/Data");
    try {
        reggen::copiedOrGenerated(given, data, 10000);
        Host host;
        host.ProgDir = work.path();
        host.DataDir = data;
        host.WinDir = work.path();
        host.Workstation = QStringLiteral("BENCH");
        const QString size = QString::number(reggen::householdCount(data));
        const QString ident = QStringLiteral("\"%1/Identificare.dbf\"").arg(data);
        const QString vols = QStringLiteral("\"%1/Volume.dbf\"").arg(data);

        // The fullest volume.
        const sql::Row fullest = first(QStringLiteral("SELECT IDVOL, COUNT(*) FROM %1 GROUP BY IDVOL ORDER BY 2 DESC LIMIT 1").arg(ident));
        QElapsedTimer t;
        t.start();
        volumes::DeleteVolume(host, fullest.at(0).toLongLong(), QStringLiteral("Stergere Volumul bench"), 2017);
        const double deletion = t.nsecsElapsed() / 1e9;
        std::fprintf(stderr, "volume of %lld households deleted in %.3f s\n", fullest.at(1).toLongLong(), deletion);
        reggen::printResult(QStringLiteral("delete the fullest volume (%1 households)").arg(fullest.at(1).toLongLong()),
                            size, deletion);

        // The largest locality's type 1, from its first volume, after a gap at position 1.
        const sql::Row largest = first(QStringLiteral("SELECT V.LOCALIT, COUNT(*), MIN(V.VOLUM) FROM %1 I JOIN %2 V ON I.IDVOL=V.IDVOL"
                                                      " WHERE V.TIPRA=1 GROUP BY V.LOCALIT ORDER BY 2 DESC LIMIT 1")
                                           .arg(ident, vols));
        const QString localit = largest.at(0).toString();
        const qint64 firstVolum = largest.at(2).toLongLong();
        const qint64 firstIdvol = sql::Database::instance()
                                      .scalar(QStringLiteral("SELECT IDVOL FROM %1 WHERE LOCALIT=? AND TIPRA=1 AND VOLUM=?").arg(vols),
                                              {localit, firstVolum})
                                      .toLongLong();
        sql::Database::instance().exec(QStringLiteral("UPDATE %1 SET POZ=POZ+1 WHERE IDVOL=?").arg(ident), {firstIdvol});
        // Room for every household: the last volume takes what the others cannot.
        auto scope = volumes::ReadRenumberScope(data, localit, 1, firstVolum);
        if (scope.Missing() > 0)
            sql::Database::instance().exec(QStringLiteral("UPDATE %1 SET NRFILE=NRFILE+? WHERE IDVOL=?").arg(vols),
                                           {scope.Missing(), scope.Volumes.back().IDVOL});
        int moved = 0;
        household::BeforeStatement = [&moved](const QString& table) {
            if (table == QLatin1String("Identificare")) ++moved;
        };
        t.restart();
        scope = volumes::ReadRenumberScope(data, localit, 1, firstVolum);
        volumes::Renumber(host, localit, 1, scope, volumes::RenumberLogText(localit, QStringLiteral("1"), QString::number(firstVolum)));
        const double renumbering = t.nsecsElapsed() / 1e9;
        household::BeforeStatement = nullptr;
        std::fprintf(stderr, "%lld households in %zu volumes renumbered in %.3f s, %d moved\n",
                     qint64(scope.Households.size()), scope.Volumes.size(), renumbering, moved);
        reggen::printResult(QStringLiteral("renumber largest locality type 1 (%1 households)").arg(scope.Households.size()),
                            size, renumbering);
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
