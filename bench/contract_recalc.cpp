// Chapter 3 from the lease contracts, as "Recalculeaza Cap.3" of the lease page does it, for
// every household that holds a lease contract in the last register year: the sums read once,
// then each household's rows 3 and 10 and totals written, in one data-folder transaction.
// No target is set for it; the figure shows what one page's run costs at the worst.
//
//   bench_contract_recalc [--data DIR]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// folder given is copied first: the benchmark writes.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/contractsums.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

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
        const QString size = QString::number(reggen::householdCount(data));
        sql::Database& db = sql::Database::instance();
        const qint64 year = db.scalar(QStringLiteral("SELECT MAX(ANUL) FROM %1")
                                          .arg(sql::quotedTable(data + QStringLiteral("/Cap3.dbf"))))
                                .toLongLong();
        const auto households = db.select(QStringLiteral("SELECT DISTINCT IDID FROM %1")
                                              .arg(sql::quotedTable(data + QStringLiteral("/Cap15A.dbf"))));
        QElapsedTimer t;
        t.start();
        {
            dbf::Transaction transaction(data);
            contracts::ContractSums sums;
            sums.Open(data, year, QStringLiteral("A"));
            for (const auto& h : households) sums.Update(h[0].toLongLong());
            transaction.commit();
        }
        const double seconds = t.nsecsElapsed() / 1e9;
        std::fprintf(stderr, "%d households of %lld updated in %.3f s\n", int(households.size()), year, seconds);
        reggen::printResult(QStringLiteral("chapter 3 from lease contracts, every household with one"), size, seconds);
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
