// The cost of a one-row update inside a data-folder transaction against one outside it.
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = 5000, updates = 20000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Cap2a.DBF"));
    dbf::Fields fields{dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 6)};
    for (int i = 1; i <= 90; ++i)
        fields.push_back(dbf::Field::decimal(QStringLiteral("F%1").arg(i), 12));
    dbf::create(path, fields);
    auto t = dbf::Table::open(path, dbf::Table::Write);
    for (int r = 0; r < rows; ++r)
        t->append({r + 1, 2019});

    QRandomGenerator rng(3);
    auto run = [&](int n) {
        for (int i = 0; i < n; ++i)
            t->update(rng.bounded(quint32(rows)), {{int(2 + rng.bounded(90)), i}});
    };
    QElapsedTimer timer;
    timer.start();
    run(updates);
    const double outside = double(timer.nsecsElapsed()) / updates;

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

    std::printf("one-row update outside a transaction:        %.1f us\n", outside / 1000);
    std::printf("one-row update inside a transaction:         %.1f us  (%.2fx)\n", inside / 1000, inside / outside);
    std::printf("begin + one-row update + commit:             %.1f us  (%.2fx)\n", ownTransaction / 1000, ownTransaction / outside);
    return 0;
}
