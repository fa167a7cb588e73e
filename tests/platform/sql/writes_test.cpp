// Writes: the data folder's writers' lock, transactions of the file layer, joins of a table
// with itself.
#include "sql_fixture.h"

#include "platform/dbf/fileio.h"
#include "platform/dbf/transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <sqlite3.h>

#include <limits>

namespace {

class Writes : public SqlTest {
protected:
    void SetUp() override
    {
        exec("CREATE TABLE " + q("Cap3.DBF") + " (IDID DECIMAL(10,0), ANUL DECIMAL(6,0), S1 DECIMAL(12,0), TIP CHAR(6))");
        exec("INSERT INTO " + q("Cap3.DBF") + " VALUES (1, 2015, 10, 'A.2.a.'), (1, 2016, 20, 'a.2.a.'), (2, 2015, 30, 'B.2.a.')");
    }
};

TEST_F(Writes, RollbackOfTheFolderTransactionIsSeen)
{
    {
        dbf::Transaction tx(dir.path());
        exec("UPDATE " + q("Cap3.DBF") + " SET S1 = S1 + 1");
        exec("INSERT INTO " + q("Cap3.DBF") + " (IDID, ANUL, S1) VALUES (3, 2015, 1)");
        EXPECT_EQ(column("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE ANUL=2015"), QStringList({"11", "31", "1"}));
        tx.rollback();
    }
    EXPECT_EQ(column("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE ANUL=2015"), QStringList({"10", "30"}));
    {
        dbf::Transaction tx(dir.path());
        exec("DELETE FROM " + q("Cap3.DBF") + " WHERE IDID=1");
        tx.commit();
    }
    EXPECT_EQ(column("SELECT IDID FROM " + q("Cap3.DBF")), QStringList({"2"}));
}

TEST_F(Writes, ManyRecordsOfOneUpdateAreWrittenTogetherOrNotAtAll)
{
    // Each record its own values, the text field of some of them; then a statement whose last
    // record's value does not fit the column.
    EXPECT_EQ(exec("UPDATE " + q("Cap3.DBF") + " SET S1 = S1 * 2 + IDID, TIP = CASE WHEN ANUL=2016 THEN 'X' ELSE TIP END"), 3);
    EXPECT_EQ(column("SELECT S1 || TIP FROM " + q("Cap3.DBF")), QStringList({"21A.2.a.", "41X", "62B.2.a."}));
    EXPECT_THROW(exec("UPDATE " + q("Cap3.DBF") + " SET S1 = CASE WHEN IDID=2 THEN 1e15 ELSE 5 END"), sql::SqlError);
    EXPECT_EQ(column("SELECT S1 FROM " + q("Cap3.DBF")), QStringList({"21", "41", "62"}));
    EXPECT_EQ(column("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE IDID=1 AND ANUL=2016"), QStringList({"41"}));
}

// Statements look at a file once per hold of the writers' lock and take this process's own
// commit as known; every write of this process, and another program's after it, is still seen.
TEST_F(Writes, StatementsSeeEveryWriteOfThisProcessAndOfAnotherProgramAroundATransaction)
{
    const QString path = dir.file("Cap3.DBF");
    EXPECT_EQ(column("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE IDID=1 AND ANUL=2016"), QStringList({"20"}));
    {
        dbf::Transaction tx(dir.path());
        exec("UPDATE " + q("Cap3.DBF") + " SET S1 = 21 WHERE IDID=1 AND ANUL=2016");
        // Another handle of this process writes the same file inside the transaction.
        auto other = dbf::Table::open(path, dbf::Table::Write);
        other->append({4, 2016, 40, QStringLiteral("D")});
        other->update(0, {{2, 11}});
        EXPECT_EQ(column("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE ANUL=2016"), QStringList({"21", "40"}));
        EXPECT_EQ(column("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE IDID=1 AND ANUL=2015"), QStringList({"11"}));
        exec("UPDATE " + q("Cap3.DBF") + " SET S1 = S1 + 1 WHERE IDID=4");
        tx.commit();
    }
    EXPECT_EQ(column("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE IDID=4"), QStringList({"41"}));
    // Another program appends a record, as the dBase format has it: record, end mark, count.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray h = f.read(12);
        const auto u = [&h](int i) { return quint32(static_cast<unsigned char>(h[i])); };
        const quint32 count = u(4) | (u(5) << 8) | (u(6) << 16) | (u(7) << 24);
        const quint32 headerLength = u(8) | (u(9) << 8), recordLength = u(10) | (u(11) << 8);
        const QByteArray record = " " + QByteArray("5").rightJustified(10) + QByteArray("2017").rightJustified(6)
                                  + QByteArray("7").rightJustified(12) + QByteArray("E").leftJustified(6) + "\x1a";
        ASSERT_EQ(quint32(record.size()), recordLength + 1);
        ASSERT_TRUE(f.seek(headerLength + qint64(count) * recordLength));
        ASSERT_EQ(f.write(record), record.size());
        const quint32 more = count + 1;
        const char c[4] = {char(more & 0xFF), char((more >> 8) & 0xFF), char((more >> 16) & 0xFF), char(more >> 24)};
        ASSERT_TRUE(f.seek(4));
        ASSERT_EQ(f.write(c, 4), 4);
    }
    EXPECT_EQ(column("SELECT IDID || '/' || S1 FROM " + q("Cap3.DBF") + " WHERE ANUL=2017"), QStringList({"5/7"}));
    EXPECT_EQ(column("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE IDID=4"), QStringList({"41"}));
}

TEST_F(Writes, WriteWaitsForTheFoldersWritersLock)
{
    // Another process holds the writers' lock of the data folder.
    QProcess holder;
    holder.start(testsupport::debianPython(),
                 {"-c", "import fcntl,sys,time\n"
                        "f=open(sys.argv[1],'a+')\n"
                        "fcntl.lockf(f,fcntl.LOCK_EX)\n"
                        "print('locked',flush=True)\n"
                        "sys.stdin.readline()\n",
                  dir.file(dbf::kLockFileName)});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    const int oldTimeout = dbf::lockTimeout();
    dbf::setLockTimeout(200);
    try {
        exec("UPDATE " + q("Cap3.DBF") + " SET S1 = 0");
        ADD_FAILURE() << "the write did not wait for the lock";
    } catch (const sql::SqlError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // Readers are not blocked.
    EXPECT_EQ(column("SELECT S1 FROM " + q("Cap3.DBF")), QStringList({"10", "20", "30"}));
    holder.write("\n");
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
    dbf::setLockTimeout(oldTimeout);
    EXPECT_EQ(exec("UPDATE " + q("Cap3.DBF") + " SET S1 = 0"), 3);
}

// Run by ProcessesWritingAtOnce in other processes only: inserts rows and reads each back
// through its IDID.
TEST(WritesChild, InsertRows)
{
    const QString folder = qEnvironmentVariable("SQL_TEST_CHILD_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "only in a child process";
    const int first = qEnvironmentVariableIntValue("SQL_TEST_CHILD_FIRST");
    sql::Database& db = sql::Database::instance();
    const QString table = u'"' + folder + "/Cap3.DBF\"";
    for (int i = first; i < first + 150; ++i) {
        db.exec("INSERT INTO " + table + " (IDID, ANUL, S1) VALUES (?, 2017, ?)", {i, i});
        ASSERT_EQ(db.scalar("SELECT S1 FROM " + table + " WHERE IDID=? AND ANUL=2017", {i}).toInt(), i);
    }
}

// Two processes of this test program running one WritesChild test on folder, the first
// identifier of child c being step * (c + 1).
std::vector<std::unique_ptr<QProcess>> startChildren(const QString& folder, const QString& test, int step)
{
    std::vector<std::unique_ptr<QProcess>> children;
    for (int c = 0; c < 2; ++c) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SQL_TEST_CHILD_FOLDER", folder);
        env.insert("SQL_TEST_CHILD_FIRST", QString::number(step * (c + 1)));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WritesChild." + test});
        children.push_back(std::move(p));
    }
    return children;
}

TEST_F(Writes, ProcessesWritingAtOnce)
{
    std::vector<std::unique_ptr<QProcess>> children = startChildren(dir.path(), "InsertRows", 1000);
    // This process inserts and updates meanwhile, through its own cached indexes.
    for (int i = 5000; i < 5150; ++i) {
        exec("INSERT INTO " + q("Cap3.DBF") + " (IDID, ANUL, S1) VALUES (?, 2017, ?)", {i, i});
        exec("UPDATE " + q("Cap3.DBF") + " SET S1 = S1 + 1 WHERE IDID=1 AND ANUL=2015");
    }
    for (auto& p : children) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + q("Cap3.DBF")).toInt(), 3 + 450);
    EXPECT_EQ(db.scalar("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE IDID=1 AND ANUL=2015").toInt(), 160);
    for (int i : {1000, 1149, 2000, 2149, 5000, 5149})
        EXPECT_EQ(db.scalar("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE IDID=?", {i}).toInt(), i) << i;
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT IDID) FROM " + q("Cap3.DBF")).toInt(), 2 + 450);
}

// Rows 1..n of a statement, more than one batch of pending writes (written to the file before
// the statement ends).
QString numbers(int n)
{
    return QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) ").arg(n);
}
constexpr int ManyRows = 40000;

TEST_F(Writes, StatementOfSeveralBatchesWritesAllOrNothing)
{
    const QString cap3 = q("Cap3.DBF");
    const QByteArray before = testsupport::readFile(t("Cap3.DBF"));
    const QString failing[] = {
        // the last row's value does not fit its column
        "INSERT INTO " + cap3 + " (IDID, ANUL, S1, TIP) " + numbers(ManyRows)
            + "SELECT x, 2017, CASE WHEN x = " + QString::number(ManyRows) + " THEN 1e15 ELSE x END, 'R' FROM n",
    };
    for (const QString& text : failing) {
        EXPECT_THROW(exec(text), sql::SqlError);
        EXPECT_EQ(testsupport::readFile(t("Cap3.DBF")), before);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap3).toInt(), 3);
        // Inside the caller's transaction: the statement alone is undone.
        {
            dbf::Transaction tx(dir.path());
            exec("UPDATE " + cap3 + " SET S1 = 99 WHERE IDID=2");
            EXPECT_THROW(exec(text), sql::SqlError);
            tx.rollback();
        }
        EXPECT_EQ(testsupport::readFile(t("Cap3.DBF")), before);
    }

    EXPECT_EQ(exec("INSERT INTO " + cap3 + " (IDID, ANUL, S1, TIP) " + numbers(ManyRows) + "SELECT x + 10, 2017, x, 'R' || x FROM n"),
              ManyRows);
    // An UPDATE and a DELETE of every row, the last failing: nothing changes.
    EXPECT_THROW(exec("UPDATE " + cap3 + " SET S1 = CASE WHEN IDID = " + QString::number(ManyRows + 10) + " THEN 1e15 ELSE S1 + 1 END"),
                 sql::SqlError);
    EXPECT_EQ(db.scalar("SELECT SUM(S1) FROM " + cap3).toLongLong(), 60 + qint64(ManyRows) * (ManyRows + 1) / 2);
    EXPECT_EQ(exec("UPDATE " + cap3 + " SET S1 = S1 + 1 WHERE ANUL = 2017"), ManyRows);
    EXPECT_EQ(db.scalar("SELECT S1 FROM " + cap3 + " WHERE IDID=?", {ManyRows + 10}).toInt(), ManyRows + 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap3 + " WHERE TIP=?", {"R777"}).toInt(), 1);
    // As a user's reader has the file.
    QByteArray out, err;
    const int rc = testsupport::run(testsupport::debianPython(),
                                    {"-c", "import sys\nfrom dbfread import DBF\n"
                                           "t = DBF(sys.argv[1])\n"
                                           "print(len(t), sum(r['S1'] for r in t), [r['TIP'] for r in t][-1])\n",
                                     t("Cap3.DBF")},
                                    &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    EXPECT_EQ(out.trimmed(), QByteArray::number(3 + ManyRows) + ' '
                                 + QByteArray::number(60 + qint64(ManyRows) * (ManyRows + 3) / 2) + " R"
                                 + QByteArray::number(ManyRows));
}

// A year's records replaced as the year copy does (deleted, then appended again with other
// values), in batches past the point where the table's indexes are dropped rather than kept up:
// look-ups by the indexed columns give the records as they are, inside the transaction, after
// its commit and after its rollback.
TEST_F(Writes, LookUpsAfterAYearReplacedInBulkGiveTheRecordsAsTheyAre)
{
    const QString cap3 = q("Cap3.DBF");
    exec("INSERT INTO " + cap3 + " (IDID, ANUL, S1, TIP) " + numbers(ManyRows) + "SELECT x + 10, 2016 + x % 2, x, 'R' FROM n");
    const auto lookUps = [&] {
        return QStringList{db.scalar("SELECT COUNT(*) FROM " + cap3 + " WHERE ANUL=2017").toString(),
                           db.scalar("SELECT COUNT(*) FROM " + cap3 + " WHERE ANUL=2016").toString(),
                           column("SELECT S1 FROM " + cap3 + " WHERE IDID=?", {12}).join(u','),
                           column("SELECT S1 FROM " + cap3 + " WHERE IDID=? AND ANUL=?", {1001, 2017}).join(u','),
                           column("SELECT ANUL FROM " + cap3 + " WHERE IDID=?", {1}).join(u',')};
    };
    // The indexes are there before the change, as the start-up leaves them.
    const QStringList before = lookUps();
    EXPECT_EQ(before, QStringList({"20000", "20001", "2", "991", "2015,2016"}));
    const QStringList replaced{"20000", "20001", "2", "-991", "2015,2016"};
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        dbf::Transaction tx(dir.path());
        exec("CREATE TEMP TABLE Y AS SELECT * FROM " + cap3 + " WHERE ANUL=2017");
        exec("UPDATE temp.Y SET S1 = -S1");
        EXPECT_EQ(exec("DELETE FROM " + cap3 + " WHERE ANUL=2017"), ManyRows / 2);
        EXPECT_EQ(lookUps(), QStringList({"0", "20001", "2", "", "2015,2016"}));
        EXPECT_EQ(exec("INSERT INTO " + cap3 + " SELECT * FROM temp.Y"), ManyRows / 2);
        exec("DROP TABLE temp.Y");
        EXPECT_EQ(lookUps(), replaced);
        if (commit)
            tx.commit();
        else
            tx.rollback();
        EXPECT_EQ(lookUps(), commit ? replaced : before);
    }
}

// Fails the running statement once SQLite has looked in failAt times (every loop step).
struct Interrupt {
    int calls = 0;
    int failAt = std::numeric_limits<int>::max();
    static int step(void* self)
    {
        auto* i = static_cast<Interrupt*>(self);
        return ++i->calls >= i->failAt ? 1 : 0;
    }
};

// Inside a caller's transaction a failing statement undoes its own writes alone, whether they
// were still in memory or had gone to the file: the table ends as if it had never run, and the
// caller still commits or rolls back what the statements before and after it wrote.
TEST_F(Writes, AFailingStatementInATransactionUndoesItsOwnWritesAlone)
{
    constexpr int Rows = 20000;   // past one batch of a statement's writes
    // A small page budget sends the transaction's writes into the files before its end.
    dbf::fileio::setCachePages(64);
    struct Restore {
        ~Restore() { dbf::fileio::setCachePages(16384); }
    } restore;
    const auto fill = [&](const QString& table) {
        exec("CREATE TABLE " + q(table) + " (IDID DECIMAL(10,0), ANUL DECIMAL(6,0), S1 DECIMAL(16,0), TIP CHAR(6))");
        exec("INSERT INTO " + q(table) + " (IDID, ANUL, S1, TIP) " + numbers(Rows) + "SELECT x, 2017, x, 'R' FROM n");
    };
    // A record written, one appended, then every record written again by a statement of
    // several batches.
    const auto earlier = [&](const QString& table) {
        exec("UPDATE " + q(table) + " SET S1 = 99 WHERE IDID = 2");
        exec("INSERT INTO " + q(table) + " (IDID, ANUL, S1, TIP) VALUES (?, 2018, 5, 'N')", {Rows + 1});
        exec("UPDATE " + q(table) + " SET S1 = S1 + 1 WHERE IDID > 2");
    };
    const auto later = [&](const QString& table) {
        exec("INSERT INTO " + q(table) + " (IDID, ANUL, S1, TIP) VALUES (?, 2019, 6, 'D')", {Rows + 2});
        exec("UPDATE " + q(table) + " SET TIP = 'Z' WHERE IDID = 1");
    };
    const QString last = QString::number(Rows + 1);
    struct Case {
        const char* what;
        QString text;
        bool interrupted;   // fails at its last step; else a value does not fit its column
    };
    const Case cases[] = {
        {"small insert", "INSERT INTO %1 (IDID, ANUL, S1, TIP) VALUES (7, 2020, 1, 'a'), (8, 2020, 1e17, 'b')", false},
        {"small update", "UPDATE %1 SET S1 = CASE WHEN IDID = 3 THEN 1e17 ELSE 5 END WHERE IDID <= 3", false},
        {"small delete", "DELETE FROM %1 WHERE IDID <= 3", true},
        {"large insert", "INSERT INTO %1 (IDID, ANUL, S1, TIP) " + numbers(Rows)
                             + "SELECT x, 2020, CASE WHEN x = " + QString::number(Rows) + " THEN 1e17 ELSE x END, 'I' FROM n", false},
        {"large update", "UPDATE %1 SET TIP = 'U', S1 = CASE WHEN IDID = " + last + " THEN 1e17 ELSE S1 * 2 END", false},
        {"large delete", "DELETE FROM %1", true},
    };
    Interrupt interrupt;
    sqlite3_progress_handler(db.handle(), 1, &Interrupt::step, &interrupt);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString failing = QStringLiteral("F%1.DBF").arg(n), reference = QStringLiteral("R%1.DBF").arg(n);
        ++n;
        fill(failing);
        fill(reference);
        int failAt = std::numeric_limits<int>::max();
        if (c.interrupted) {
            // Counted on a third table as the failing one will be: it stops at its last step.
            const QString count = QStringLiteral("C%1.DBF").arg(n);
            fill(count);
            dbf::Transaction tx(dir.path());
            earlier(count);
            interrupt.calls = 0;
            exec(c.text.arg(q(count)));
            failAt = interrupt.calls;
            tx.rollback();
        }
        {
            dbf::Transaction tx(dir.path());
            earlier(reference);
            later(reference);
            tx.commit();
        }
        const QByteArray before = testsupport::readFile(t(failing));
        for (const bool commit : {false, true}) {
            dbf::Transaction tx(dir.path());
            earlier(failing);
            const QStringList seen = column("SELECT IDID || ' ' || S1 || TIP FROM " + q(failing));
            interrupt.calls = 0;
            interrupt.failAt = failAt;
            EXPECT_THROW(exec(c.text.arg(q(failing))), sql::SqlError);
            interrupt.failAt = std::numeric_limits<int>::max();
            EXPECT_EQ(column("SELECT IDID || ' ' || S1 || TIP FROM " + q(failing)), seen);
            later(failing);
            if (commit)
                tx.commit();
            else
                tx.rollback();
            EXPECT_EQ(testsupport::readFile(t(failing)), commit ? testsupport::readFile(t(reference)) : before)
                << (commit ? "after the commit" : "after the rollback");
        }
    }
    sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
    // As a user's reader has the last one.
    QByteArray out, err;
    const int rc = testsupport::run(testsupport::debianPython(),
                                    {"-c", "import sys\nfrom dbfread import DBF\n"
                                           "t = list(DBF(sys.argv[1]))\n"
                                           "print(len(t), sum(r['S1'] for r in t), t[0]['TIP'], t[-1]['IDID'])\n",
                                     t("F5.DBF")},
                                    &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    const qint64 sum = 1 + 99 + (qint64(Rows) * (Rows + 1) / 2 - 3 + qint64(Rows - 2)) + 6 + 6;
    EXPECT_EQ(out.trimmed(), QByteArray::number(Rows + 2) + ' ' + QByteArray::number(sum) + " Z " + QByteArray::number(Rows + 2));
}

// Run by ProcessesAppendingBatchesInTransactions in other processes only.
TEST(WritesChild, InsertBatchesInTransactions)
{
    const QString folder = qEnvironmentVariable("SQL_TEST_CHILD_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "only in a child process";
    const int first = qEnvironmentVariableIntValue("SQL_TEST_CHILD_FIRST");
    sql::Database& db = sql::Database::instance();
    const QString table = u'"' + folder + "/Cap3.DBF\"";
    dbf::setLockTimeout(120000);
    for (int round = 0; round < 3; ++round) {
        dbf::Transaction tx(folder);
        db.exec("INSERT INTO " + table + " (IDID, ANUL, S1) " + numbers(20000) + "SELECT x + ?, 2018, x FROM n",
                {first + round * 20000});
        db.exec("UPDATE " + table + " SET S1 = S1 + 1 WHERE IDID=1 AND ANUL=2015");
        tx.commit();
    }
}

TEST_F(Writes, ProcessesAppendingBatchesInTransactions)
{
    std::vector<std::unique_ptr<QProcess>> children = startChildren(dir.path(), "InsertBatchesInTransactions", 100000);
    for (auto& p : children) {
        ASSERT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + q("Cap3.DBF")).toInt(), 3 + 2 * 3 * 20000);
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT IDID) FROM " + q("Cap3.DBF") + " WHERE ANUL=2018").toInt(), 2 * 3 * 20000);
    EXPECT_EQ(db.scalar("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE IDID=1 AND ANUL=2015").toInt(), 16);
}

TEST_F(Writes, TableJoinedWithItself)
{
    const auto r = rows("SELECT A.ANUL, B.ANUL FROM " + q("Cap3.DBF") + " A JOIN " + q("Cap3.DBF")
                        + " B ON A.IDID=B.IDID AND B.ANUL>A.ANUL");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0].toLongLong(), 2015);
    EXPECT_EQ(r[0][1].toLongLong(), 2016);
    exec("UPDATE " + q("Cap3.DBF") + " SET S1 = (SELECT SUM(B.S1) FROM " + q("Cap3.DBF")
         + " B WHERE B.ANUL=2015) WHERE IDID=2");
    EXPECT_EQ(db.scalar("SELECT S1 FROM " + q("Cap3.DBF") + " WHERE IDID=2").toLongLong(), 40);
}

TEST_F(Writes, LikeComparesWithCase)
{
    EXPECT_EQ(column("SELECT ANUL FROM " + q("Cap3.DBF") + " WHERE (TIP LIKE 'A.%') OR (TIP LIKE 'C.%')"),
              QStringList({"2015"}));
    EXPECT_EQ(column("SELECT ANUL FROM " + q("Cap3.DBF") + " WHERE UPPER(TIP) LIKE 'A.%'"),
              QStringList({"2015", "2016"}));
}

} // namespace
