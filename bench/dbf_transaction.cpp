// The cost of a one-row update inside a data-folder transaction against one outside it.
//
//   bench_dbf_transaction [--data DIR]
//
// With --data the register's Cap2a table is copied into a temporary folder and updated there;
// without it a table of 5,000 records with 90 value fields is made there.
#include "bench/gen/result.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

// Takes three timings with one table handle and one update routine: 20,000 bare updates, the same
// number inside a single transaction, and 2,000 updates that each get a transaction. Each elapsed
// time is divided by its own number of updates, so the three results compare per update.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString data = reggen::dataFolderArgument(app.arguments());
    const int updates = 20000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Cap2a.DBF"));
    QString size;
    if (!data.isEmpty()) {
        const QString from = dbf::resolveTableFile(QDir(data).absolutePath() + QStringLiteral("/Cap2a.dbf"));
        if (!dbf::tableFileExists(from) || !QFile::copy(from, path)) {
            std::fprintf(stderr, "cannot copy the Cap2a table of %s\n", qPrintable(data));
            return 1;
        }
        size = QString::number(reggen::householdCount(data));
    } else {
        dbf::Fields fields{dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 6)};
        for (int i = 1; i <= 90; ++i)
            fields.push_back(dbf::Field::decimal(QStringLiteral("F%1").arg(i), 12));
        dbf::create(path, fields);
        // This handle lives in the else block, so it is closed before the table is opened again
        // for the timed updates.
        auto t = dbf::Table::open(path, dbf::Table::Write);
        for (int r = 0; r < 5000; ++r)
            t->append({r + 1, 2019});
        size = QStringLiteral("5000 records");
    }
    auto t = dbf::Table::open(path, dbf::Table::Write);
    const quint32 rows = t->recordCount();
    // The made table has 92 fields, which leaves 90 value fields at indexes 2 to 91.
    const int valueFields = int(t->fields().size()) - 2;  // after IDID and ANUL
    if (rows == 0 || valueFields < 1) {
        std::fprintf(stderr, "the table holds nothing to update\n");
        return 1;
    }

    // The fixed seed repeats the same draws on each start. The three timed parts share the stream,
    // so they touch different random records.
    QRandomGenerator rng(3);
    auto run = [&](int n) {
        // The column index is 2 plus a draw below valueFields, so the two key fields are not
        // written. The value stays within 0 to 999, and run(1) writes 0 because i starts at zero.
        for (int i = 0; i < n; ++i)
            t->update(rng.bounded(rows), {{int(2 + rng.bounded(quint32(valueFields))), i % 1000}});
    };
    QElapsedTimer timer;
    timer.start();
    run(updates);
    const double outside = double(timer.nsecsElapsed()) / updates;

    // Restarted before the transaction is made and read after its block ends, so begin, commit and
    // destruction all count towards the time inside.
    timer.restart();
    {
        dbf::Transaction tx(dir.path());
        run(updates);
        tx.commit();
    }
    const double inside = double(timer.nsecsElapsed()) / updates;

    const int alone = 2000;
    timer.restart();
    for (int i = 0; i < alone; ++i) {
        dbf::Transaction tx(dir.path());
        run(1);
        tx.commit();
    }
    const double ownTransaction = double(timer.nsecsElapsed()) / alone;

    std::printf("table: %u records, %d value fields\n", rows, valueFields);
    std::printf("one-row update outside a transaction:        %.1f us\n", outside / 1000);
    std::printf("one-row update inside a transaction:         %.1f us  (%.2fx)\n", inside / 1000, inside / outside);
    std::printf("begin + one-row update + commit:             %.1f us  (%.2fx)\n", ownTransaction / 1000, ownTransaction / outside);
    // Totals over the runs: per-update times would keep two digits in the table's seconds.
    reggen::printResult(QStringLiteral("20000 one-record updates of Cap2a, outside a transaction"), size,
                        outside * updates / 1e9);
    reggen::printResult(QStringLiteral("20000 one-record updates of Cap2a, inside one transaction (vs outside)"), size,
                        inside * updates / 1e9, outside * updates / 1e9);
    // The baseline is scaled to the smaller count: at 5,000 ns per bare update, 2,000 of them make
    // 0.01 s.
    reggen::printResult(QStringLiteral("2000 x begin + one update + commit (vs 2000 updates outside)"), size,
                        ownTransaction * alone / 1e9, outside * alone / 1e9);
    return 0;
}
