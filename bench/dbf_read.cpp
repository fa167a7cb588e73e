// Reads every record of a table of the Cap4A layout (IDID, ANUL, S1..S181) and reports records
// per second; Debian's python3-dbfread reads the same file for comparison.
//
//   bench_dbf_read [--data DIR] [records]
//
// With --data the register's own Cap4A table is read where it is (read-only); the scan without a
// journal reads it through a link in a temporary folder, as generated registers keep a journal
// file. Without --data a table of 50,000 records (a quarter of the values filled) is made in a
// temporary folder.
#include "bench/gen/result.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

dbf::Fields cap4a()
{
    dbf::Fields f{dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 6)};
    for (int i = 1; i <= 181; ++i)
        f.push_back(dbf::Field::decimal(QStringLiteral("S%1").arg(i), 12));
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString data = reggen::dataFolderArgument(args);
    QTemporaryDir dir;
    QString path, plainPath, size;
    int records = 0;
    if (!data.isEmpty()) {
        path = dbf::resolveTableFile(QDir(data).absolutePath() + QStringLiteral("/Cap4A.dbf"));
        if (!dbf::tableFileExists(path)) {
            std::fprintf(stderr, "no Cap4A table in %s\n", qPrintable(data));
            return 1;
        }
        // A link in a folder without a journal: the plain scan, nothing written beside the data.
        plainPath = dir.filePath(QStringLiteral("Cap4A.DBF"));
        if (!QFile::link(path, plainPath)) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(path));
            return 1;
        }
        records = int(dbf::Table::open(path)->recordCount());
        size = QString::number(reggen::householdCount(data));
    } else {
        records = args.size() > 1 ? args[1].toInt() : 50000;
        path = plainPath = dir.filePath(QStringLiteral("Cap4A.DBF"));
        size = QStringLiteral("%1 records").arg(records);
        dbf::create(path, cap4a());
        QRandomGenerator rng(4);
        auto t = dbf::Table::open(path, dbf::Table::Write);
        std::vector<QVariant> row(183);
        for (int r = 0; r < records; ++r) {
            row[0] = r + 1;
            row[1] = 2015 + r % 5;
            for (int c = 2; c < 183; ++c)
                row[size_t(c)] = rng.bounded(4) == 0 ? QVariant(int(rng.bounded(1000000))) : QVariant();
            t->append(row);
        }
    }

    auto t = dbf::Table::open(path);
    QElapsedTimer timer;
    timer.start();
    qlonglong sum = 0;
    for (quint32 i = 0; i < t->recordCount(); ++i) {
        const auto rec = t->record(i);
        sum += rec[0].toLongLong();
    }
    const double allFields = double(timer.nsecsElapsed()) / 1e9;

    t = dbf::Table::open(plainPath);
    timer.restart();
    qlonglong ids = 0;
    for (quint32 i = 0; i < t->recordCount(); ++i) {
        if (t->isDeleted(i))
            continue;
        ids += t->value(i, 0).toLongLong() + t->value(i, 1).toLongLong();
    }
    const double twoFields = double(timer.nsecsElapsed()) / 1e9;

    // Once a transaction has run in the folder, readers look at its journal every block (a
    // generated register holds a journal already).
    if (data.isEmpty()) {
        dbf::Transaction tx(dir.path());
        tx.commit();
    }
    t = dbf::Table::open(path);
    timer.restart();
    for (quint32 i = 0; i < t->recordCount(); ++i)
        ids += t->value(i, 0).toLongLong() + t->value(i, 1).toLongLong();
    const double withJournal = double(timer.nsecsElapsed()) / 1e9;

    const QString script = QStringLiteral(
        "import sys, time\n"
        "from dbfread import DBF\n"
        "t0 = time.perf_counter()\n"
        "n = 0\n"
        "for r in DBF(sys.argv[1]):\n"
        "    n += 1\n"
        "print(n, time.perf_counter() - t0)\n");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    py.waitForFinished(-1);
    const QList<QByteArray> out = py.readAllStandardOutput().trimmed().split(' ');
    const double pySeconds = out.size() == 2 ? out[1].toDouble() : 0;

    const double n = records;
    std::printf("table: %d records, %d fields, %d bytes per record\n", records, int(t->fields().size()), t->recordLength());
    std::printf("dbf reader, every field decoded:  %.3f s  %.0f records/s\n", allFields, n / allFields);
    std::printf("dbf reader, two fields decoded:   %.3f s  %.0f records/s\n", twoFields, n / twoFields);
    std::printf("same, journal in the folder:      %.3f s  %.0f records/s\n", withJournal, n / withJournal);
    if (pySeconds > 0)
        std::printf("python3-dbfread, every field:     %.3f s  %.0f records/s\n", pySeconds, n / pySeconds);
    else
        std::printf("python3-dbfread: not run (%s)\n", py.readAllStandardError().constData());
    reggen::printResult(QStringLiteral("dbf read Cap4A, every field (vs python3-dbfread)"), size, allFields,
                        pySeconds > 0 ? pySeconds : -1);
    reggen::printResult(QStringLiteral("dbf read Cap4A, two fields"), size, twoFields);
    reggen::printResult(QStringLiteral("dbf read Cap4A, two fields, journal present"), size, withJournal);
    return sum + ids == 0 ? 1 : 0;
}
