// Durable updates in a data-folder transaction against native SQLite doing the same in
// rollback-journal mode with synchronous=FULL, on a table of the same size in the same folder.
//
//   bench_durable_update [--data DIR] [--rounds N]
//
// The one-statement-per-record transaction runs N rounds (3), ours and native alternately; the
// first and best of each and the peak memory are printed.
// With --data the register's Cap2a table is copied into a temporary folder; without it a table
// of 5,000 records with 90 value fields is made there. The native database gets the same rows
// and columns, with an index on the keys the statements use.
#include "bench/gen/result.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Accepts the success codes of both kinds of call: open, exec and prepare return SQLITE_OK, while
// a step returns SQLITE_DONE or SQLITE_ROW. On anything else it prints the connection's message
// and ends the program, so callers need no error path.
void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

} // namespace

// Builds the table, copies it row by row into SQLite, then runs each workload first on ours and
// then on native. The timed parts run in sequence on the same two stores, so later ones see the
// values earlier ones wrote.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString data = reggen::dataFolderArgument(app.arguments());
    // At least one round is needed, because the first entry of each round list is read after the
    // loop.
    const int rounds = std::max(1, reggen::countArgument(app.arguments(), QStringLiteral("--rounds"), 3));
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
        dbf::Transaction tx(dir.path());
        auto t = dbf::Table::open(path, dbf::Table::Write);
        // Five consecutive records share a household and differ in year: r = 0 to 4 gives IDID 1
        // with 2015 to 2019, and r = 4999 gives IDID 1000 with 2019. Each pair of IDID and ANUL
        // therefore names one record, and each year holds 1,000 of them.
        for (int r = 0; r < 5000; ++r)
            t->append({r / 5 + 1, 2015 + r % 5});
        tx.commit();
        size = QStringLiteral("5000 records");
    }

    // The same rows and columns in a native database beside the table.
    auto table = dbf::Table::open(path);
    const quint32 rows = table->recordCount();
    const dbf::Fields fields = table->fields();
    // The updates write field 2, the first after the two keys, so a table with fewer than three
    // fields is refused.
    if (rows == 0 || fields.size() < 3) {
        std::fprintf(stderr, "the table holds nothing to update\n");
        return 1;
    }
    const QString column = fields[2].name;
    sqlite3* native = nullptr;
    check(sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("native.db"))).constData(), &native), native, "open");
    // Set while no transaction is open, since SQLite does not change the synchronous level inside
    // one.
    check(sqlite3_exec(native, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr), native, "pragma");
    QString create = QStringLiteral("CREATE TABLE t (");
    // Every field that is not of type C gets NUMERIC affinity. SQLite then turns the text bound
    // below into numbers, and the integer keys of the WHERE clauses match it.
    for (size_t i = 0; i < fields.size(); ++i)
        create += (i ? QStringLiteral(", ") : QString()) + fields[i].name + (fields[i].type == 'C' ? QStringLiteral(" TEXT") : QStringLiteral(" NUMERIC"));
    create += QStringLiteral(")");
    check(sqlite3_exec(native, create.toUtf8().constData(), nullptr, nullptr, nullptr), native, "create");
    // The whole load runs in one transaction that ends with the index. Without it each insert
    // would be a synced transaction of its own.
    check(sqlite3_exec(native, "BEGIN", nullptr, nullptr, nullptr), native, "begin");
    {
        QString insert = QStringLiteral("INSERT INTO t VALUES (");
        for (size_t i = 0; i < fields.size(); ++i)
            insert += i ? QStringLiteral(", ?") : QStringLiteral("?");
        insert += QStringLiteral(")");
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(native, insert.toUtf8().constData(), -1, &st, nullptr), native, "prepare");
        for (quint32 r = 0; r < rows; ++r) {
            const std::vector<QVariant> rec = table->record(r);
            for (size_t i = 0; i < rec.size(); ++i) {
                // The text lives for one pass of this inner loop, but the step comes after the
                // loop. SQLITE_TRANSIENT makes SQLite take its own copy at the bind.
                const QByteArray text = rec[i].toString().toUtf8();
                if (rec[i].isNull())
                    sqlite3_bind_null(st, int(i + 1));
                else
                    sqlite3_bind_text(st, int(i + 1), text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            check(sqlite3_step(st), native, "insert");
            // The statement must be reset before it can be bound and run again. The bindings
            // survive a reset, but the next row overwrites each of them.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    // The index is built once over the loaded rows, which costs less than keeping it up to date
    // during the inserts.
    check(sqlite3_exec(native, "CREATE INDEX k ON t (IDID, ANUL); COMMIT", nullptr, nullptr, nullptr), native, "index");

    // Rows the statements update, chosen once: (IDID, ANUL) of random records.
    QRandomGenerator rng(7);
    // Draws are made with replacement, so a key can occur more than once. Both engines take their
    // keys from this one list.
    std::vector<std::pair<qlonglong, qlonglong>> keys;
    for (int i = 0; i < 2000; ++i) {
        const quint32 r = rng.bounded(rows);
        keys.push_back({table->value(r, 0).toLongLong(), table->value(r, 1).toLongLong()});
    }
    // Closes the reading handle before the first statement writes to the table.
    table.reset();

    // The placeholders are, in order, the new value, IDID and ANUL; the argument lists and the
    // native bind numbers 1 to 3 follow that order.
    const QString ours = QStringLiteral("UPDATE %1 SET %2=? WHERE IDID=? AND ANUL=?").arg(sql::quotedTable(path), column);
    const QByteArray theirs = QStringLiteral("UPDATE t SET %1=? WHERE IDID=? AND ANUL=?").arg(column).toUtf8();
    sqlite3_stmt* upd = nullptr;
    check(sqlite3_prepare_v2(native, theirs.constData(), -1, &upd, nullptr), native, "prepare");
    sql::Database& db = sql::Database::instance();
    db.exec(ours, {1, keys[0].first, keys[0].second});  // the statement's index is built outside the timing

    // Shared by the three routines below and never set back, so each workload goes on with the
    // next keys. The first four take 100, 100, 1,000 and 1,000 keys, which passes the end of the
    // list of 2,000; the modulo then starts it over.
    size_t next = 0;
    // One call is one transaction. Begin and commit are inside the routine, so the timing of a
    // call includes making the updates durable.
    auto oursTx = [&](int statements) {
        dbf::Transaction tx(dir.path());
        for (int s = 0; s < statements; ++s, ++next)
            db.exec(ours, {int(next % 1000), keys[next % keys.size()].first, keys[next % keys.size()].second});
        tx.commit();
    };
    // The native counterpart of oursTx uses a statement prepared once. The reset after each step
    // is needed because SQLite refuses new bindings on a statement that has been stepped and not
    // reset.
    auto nativeTx = [&](int statements) {
        check(sqlite3_exec(native, "BEGIN", nullptr, nullptr, nullptr), native, "begin");
        for (int s = 0; s < statements; ++s, ++next) {
            sqlite3_bind_int(upd, 1, int(next % 1000));
            sqlite3_bind_int64(upd, 2, keys[next % keys.size()].first);
            sqlite3_bind_int64(upd, 3, keys[next % keys.size()].second);
            check(sqlite3_step(upd), native, "update");
            sqlite3_reset(upd);
        }
        check(sqlite3_exec(native, "COMMIT", nullptr, nullptr, nullptr), native, "commit");
    };
    // Returns the seconds of all transactions together. The printing below divides by the number
    // of transactions to get the time of one.
    auto time = [&](const std::function<void(int)>& f, int transactions, int statements) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < transactions; ++i)
            f(statements);
        return double(timer.nsecsElapsed()) / 1e9;
    };

    const int single = 100, hundred = 10;
    const double oursOne = time(oursTx, single, 1), nativeOne = time(nativeTx, single, 1);
    const double oursHundred = time(oursTx, hundred, 100), nativeHundred = time(nativeTx, hundred, 100);
    // The same UPDATE alone, outside any transaction (not synced): the statement's own cost.
    auto oursAlone = [&](int statements) {
        for (int s = 0; s < statements; ++s, ++next)
            db.exec(ours, {int(next % 1000), keys[next % keys.size()].first, keys[next % keys.size()].second});
    };
    const double oursAloneOne = time(oursAlone, single, 1);

    // A whole-register UPDATE in one transaction: every record of one year, as a recalculation
    // of a chapter over the register writes it; and the same as one statement per household.
    const qlonglong year = keys[0].second;
    const QString wholeOurs = QStringLiteral("UPDATE %1 SET %2=%2+1 WHERE ANUL=?").arg(sql::quotedTable(path), column);
    const QByteArray wholeTheirs = QStringLiteral("UPDATE t SET %1=%1+1 WHERE ANUL=?").arg(column).toUtf8();
    QElapsedTimer timer;
    timer.start();
    {
        dbf::Transaction tx(dir.path());
        db.exec(wholeOurs, {year});
        tx.commit();
    }
    const double oursWhole = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    {
        check(sqlite3_exec(native, "BEGIN", nullptr, nullptr, nullptr), native, "begin");
        sqlite3_stmt* st = nullptr;
        // Prepared inside the timed part, because our side also receives this statement as text
        // within its own timing.
        check(sqlite3_prepare_v2(native, wholeTheirs.constData(), -1, &st, nullptr), native, "prepare");
        sqlite3_bind_int64(st, 1, year);
        check(sqlite3_step(st), native, "update");
        sqlite3_finalize(st);
        check(sqlite3_exec(native, "COMMIT", nullptr, nullptr, nullptr), native, "commit");
    }
    const double nativeWhole = double(timer.nsecsElapsed()) / 1e9;
    // One statement per record of the year, all in one transaction.
    std::vector<std::pair<qlonglong, qlonglong>> all;
    {
        // The handle is confined to this block, so it is closed before the rounds start to write.
        auto t = dbf::Table::open(path);
        for (quint32 r = 0; r < t->recordCount(); ++r)
            if (t->value(r, 1).toLongLong() == year)
                all.push_back({t->value(r, 0).toLongLong(), year});
    }
    // Rounds of both, one after the other, so that the disk's mood falls on both alike.
    std::vector<double> oursRounds, nativeRounds, oursStatements;
    // Each round writes r + 1, so a round puts a different value in the records than the round
    // before it did.
    for (int r = 0; r < rounds; ++r) {
        timer.restart();
        {
            dbf::Transaction tx(dir.path());
            for (const auto& [id, y] : all)
                db.exec(ours, {r + 1, id, y});
            // Read before the commit without restarting the timer, so the later reading includes
            // this one. With 0.5 s here and 0.8 s after the block, the commit took 0.3 s.
            oursStatements.push_back(double(timer.nsecsElapsed()) / 1e9);
            tx.commit();
        }
        oursRounds.push_back(double(timer.nsecsElapsed()) / 1e9);
        timer.restart();
        check(sqlite3_exec(native, "BEGIN", nullptr, nullptr, nullptr), native, "begin");
        for (const auto& [id, y] : all) {
            sqlite3_bind_int(upd, 1, r + 1);
            sqlite3_bind_int64(upd, 2, id);
            sqlite3_bind_int64(upd, 3, y);
            check(sqlite3_step(upd), native, "update");
            sqlite3_reset(upd);
        }
        check(sqlite3_exec(native, "COMMIT", nullptr, nullptr, nullptr), native, "commit");
        nativeRounds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    // The single figures come from the first round; the full lists go to printFirstAndBest at the
    // end.
    const double oursEach = oursRounds.front(), nativeEach = nativeRounds.front();
    // Statements are finalized before the connection is closed, since sqlite3_close refuses while
    // one is still open.
    sqlite3_finalize(upd);
    sqlite3_close(native);

    std::printf("table: %u records, %zu fields\n", rows, fields.size());
    // The times are totals over the transactions, so 0.5 s over 100 prints as 5 ms. The ratio can
    // use the totals directly, because both sides ran the same number.
    std::printf("one-row UPDATE, durable transaction: ours %.2f ms, native %.2f ms (%.2fx)\n",
                oursOne * 1000 / single, nativeOne * 1000 / single, oursOne / nativeOne);
    std::printf("100-statement transaction: ours %.2f ms, native %.2f ms (%.2fx)\n",
                oursHundred * 1000 / hundred, nativeHundred * 1000 / hundred, oursHundred / nativeHundred);
    reggen::printResult(QStringLiteral("100 x durable transaction of one UPDATE of Cap2a (vs native SQLite, FULL)"), size, oursOne, nativeOne);
    reggen::printResult(QStringLiteral("10 x durable transaction of 100 UPDATEs of Cap2a (vs native SQLite, FULL)"), size, oursHundred, nativeHundred);
    std::printf("begin + one UPDATE + commit %.3f ms, the UPDATE alone %.3f ms (%.2fx)\n", oursOne * 1000 / single,
                oursAloneOne * 1000 / single, oursOne / oursAloneOne);
    reggen::printResult(QStringLiteral("100 x begin + one UPDATE of Cap2a + commit (vs the UPDATE alone)"), size, oursOne, oursAloneOne);
    std::printf("whole year in one UPDATE: ours %.3f s, native %.3f s; one UPDATE per record (%zu): ours %.3f s, native %.3f s\n",
                oursWhole, nativeWhole, all.size(), oursEach, nativeEach);
    reggen::printResult(QStringLiteral("one UPDATE of Cap2a over a whole year, in one durable transaction (vs native SQLite, FULL)"), size,
                        oursWhole, nativeWhole);
    reggen::printResult(QStringLiteral("one UPDATE per Cap2a record of a year, in one durable transaction (vs native SQLite, FULL)"), size,
                        oursEach, nativeEach);
    for (int r = 0; r < rounds; ++r)
        std::printf("round %d, one UPDATE per record: ours %.3f s (statements %.3f s, commit %.3f s), native %.3f s (%.2fx)\n", r + 1,
                    oursRounds[size_t(r)], oursStatements[size_t(r)], oursRounds[size_t(r)] - oursStatements[size_t(r)],
                    nativeRounds[size_t(r)], oursRounds[size_t(r)] / nativeRounds[size_t(r)]);
    reggen::printFirstAndBest(QStringLiteral("one UPDATE per Cap2a record of a year, durable transaction, ours"), size, oursRounds);
    reggen::printFirstAndBest(QStringLiteral("one UPDATE per Cap2a record of a year, durable transaction, native SQLite FULL"), size, nativeRounds);
    return 0;
}
