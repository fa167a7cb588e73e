// The copy of a lease contract to a new lessee, as "Copie Contract" of the lease page runs it
// once the dialog is confirmed: a contract of 60 parcels held by one household, its pairs read
// into the work table, ended and copied under new identifiers in one data-folder transaction.
// No target is set for it; the figure shows what a large contract costs.
//
//   bench_contract_copy [--data DIR]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// folder given is copied first: the benchmark writes.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "core/actionlog.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "platform/sql/sql.h"
#include "register/contractcopy.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QString given = reggen::dataFolderArgument(app.arguments());
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString data = work.path() + QStringLiteral("/Data");
    try {
        reggen::copiedOrGenerated(given, data, 10000);
        reggen::StartupRoles host;
        host.ProgDir = work.path();
        host.DataDir = data;
        host.WinDir = work.path();
        host.TempDir = work.path();
        host.Workstation = QStringLiteral("BENCH");
        const QString size = QString::number(reggen::householdCount(data));
        sql::Database& db = sql::Database::instance();
        const QString ident = sql::quotedTable(data + QStringLiteral("/Identificare.dbf"));
        const QString cap15a = sql::quotedTable(data + QStringLiteral("/Cap15A.dbf"));
        const auto three = db.select(QStringLiteral("SELECT IDID FROM %1 ORDER BY IDID LIMIT 3").arg(ident));
        if (three.size() < 3) throw std::runtime_error("register too small");
        const qint64 lessee = three[0][0].toLongLong(), lessor = three[1][0].toLongLong(),
                     fresh = three[2][0].toLongLong();
        const int parcels = 60;
        const QDate signedOn(2014, 10, 1);
        const qint64 first = host.NextId(QStringLiteral("ID15A"));
        for (int i = 0; i < parcels; ++i) {
            const qint64 id = i == 0 ? first : host.NextId(QStringLiteral("ID15A"));
            for (int side = 0; side < 2; ++side)
                db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                            .arg(cap15a, QStringLiteral("IDID, IDID2, ID15A, NUME, NRCON, DATACON, PER0, PER1, SUPDATA, "
                                                        "SUPPRIM, CATEG, BLOCF, TARLA, NRTARLA, NRPARC, REDEVENTA, MENTIUNI")),
                        {side ? lessee : lessor, side ? lessor : lessee, id, QStringLiteral("BENCH"),
                         QStringLiteral("BENCH-1"), signedOn, signedOn, QDate(2019, 9, 30), side ? 0.0 : 1.0,
                         side ? 1.0 : 0.0, 1, QStringLiteral("B1"), QStringLiteral("T1"), QStringLiteral("1"),
                         QString::number(i), 100.0, QString()});
        }
        TErori::Instance().BeginScript();
        TCopy15A dialog(host, host);
        dialog.ChooseLessee = [fresh](qint64& id, QString& name) {
            id = fresh;
            name = QStringLiteral("NOUL ARENDAS");
            return true;
        };
        QElapsedTimer t;
        QTimer::singleShot(0, &dialog, [&] {
            dialog.SelArendasB->click();
            dialog.Per1Old->setDate({2016, 9, 30});
            dialog.DataCon->setDate({2016, 10, 1});
            dialog.NrCon->setText(QStringLiteral("BENCH-2"));
            t.start();
            dialog.CopieBut->click();
        });
        const bool copied = dialog.Execute(lessee, QStringLiteral("ARENDAS"), QStringLiteral("BENCH-1"), signedOn);
        const double seconds = t.nsecsElapsed() / 1e9;
        const qint64 rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NRCON='BENCH-2'").arg(cap15a)).toLongLong();
        if (!copied || rows != 2 * parcels) {
            std::fprintf(stderr, "copy failed: %lld rows\n", rows);
            return 1;
        }
        std::fprintf(stderr, "%d pairs copied in %.3f s\n", parcels, seconds);
        reggen::printResult(QStringLiteral("copy a lease contract of %1 parcels").arg(parcels), size, seconds);
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
