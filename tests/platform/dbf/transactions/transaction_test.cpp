// Data-folder transactions: rollback, commit, crash recovery, the writers' lock.
#include "common/forged_journal.h"
#include "common/killed_child.h"
#include "common/peak_memory.h"
#include "common/test_support.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"
#include "platform/dbf/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

using namespace dbf;
using testsupport::TempDir;
using testsupport::readFile;

namespace {

const QStringList kTables = {"Volume.DBF", "Cap1.DBF", "Cap2a.DBF", "Cap16.DBF", "Log.DBF", "Cap13.dbf"};

QString at(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

void setUp(const QString& folder)
{
    create(at(folder, "Volume.DBF"), {Field::decimal("IDVOL", 10), Field::character("LOCALIT", 40), Field::decimal("NRFILE", 6)});
    create(at(folder, "Cap1.DBF"), {Field::decimal("IDID", 10), Field::character("NUME", 32), Field::date("DATAN"), Field::decimal("SUP1", 10, 4)});
    create(at(folder, "Cap2a.DBF"), {Field::decimal("IDID", 10), Field::decimal("ANUL", 6), Field::decimal("TOT1", 12)});
    create(at(folder, "Cap16.DBF"), {Field::decimal("IDID", 10), Field::decimal("RAND", 6), Field::character("OBS", 120)});
    create(at(folder, "Log.DBF"), {Field::decimal("IDLOG", 10), Field::character("ACTIUNE", 120)});
    QRandomGenerator rng(1);
    for (const QString& name : kTables.mid(0, 5)) {
        auto t = Table::open(at(folder, name), Table::Write);
        for (int r = 0; r < 30; ++r) {
            std::vector<QVariant> row;
            for (const Field& f : t->fields())
                row.push_back(f.type == 'C' ? QVariant(QStringLiteral("text %1 ăîş").arg(rng.bounded(1000)))
                              : f.type == 'D' ? QVariant(QDate(1950, 1, 1).addDays(rng.bounded(20000)))
                                              : QVariant(int(rng.bounded(100000))));
            t->append(row);
        }
    }
}

// count statements over the tables, the same every run; pause between them when slow.
void runStatements(const QString& folder, int count, bool slow,
                   const std::function<void(int)>& done = {})
{
    QRandomGenerator rng(42);
    QStringList live = kTables.mid(0, 5);
    for (int i = 0; i < count; ++i) {
        if (i == count / 5) {
            pack(at(folder, "Cap1.DBF"));
        } else if (i == 2 * count / 5) {
            addFields(at(folder, "Cap2a.DBF"), {Field::decimal("LOC1", 12), Field::character("OBS", 10)});
        } else if (i == 3 * count / 5) {
            drop(at(folder, "Log.DBF"));
            live.removeAll("Log.DBF");
        } else if (i == 3 * count / 5 + 1) {
            create(at(folder, "Cap13.dbf"), {Field::decimal("ID13", 10), Field::character("NUMED", 68)});
            live << "Cap13.dbf";
        } else if (i == 4 * count / 5) {
            setIndexFlag(at(folder, "Volume.DBF"), 1);
        } else {
            auto t = Table::open(at(folder, live[int(rng.bounded(int(live.size())))]), Table::Write);
            const int kind = int(rng.bounded(3));
            if (kind == 0 || t->recordCount() == 0) {
                std::vector<QVariant> row;
                for (const Field& f : t->fields())
                    row.push_back(f.type == 'C' ? QVariant(QStringLiteral("nou %1").arg(i)) : f.type == 'D' ? QVariant(QDate(2018, 1, 1)) : QVariant(i));
                t->append(row);
            } else if (kind == 1) {
                const int f = int(rng.bounded(int(t->fields().size())));
                const QVariant v = t->fields()[size_t(f)].type == 'C' ? QVariant(QStringLiteral("schimbat %1").arg(i))
                                 : t->fields()[size_t(f)].type == 'D' ? QVariant(QDate(2019, 5, 5)) : QVariant(i);
                t->update(rng.bounded(t->recordCount()), {{f, v}});
            } else {
                t->setDeleted(rng.bounded(t->recordCount()), true);
            }
        }
        if (slow)
            QThread::usleep(300);
        if (done)
            done(i + 1);
    }
}

// Every file of the folder but the lock file, with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> m;
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (n != QLatin1String(kLockFileName) && n != QLatin1String(kJournalFileName))
            m.insert(n, readFile(at(folder, n)));
    return m;
}

void restore(const QString& folder, const QMap<QString, QByteArray>& files)
{
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (n != QLatin1String(kLockFileName) && n != QLatin1String(kJournalFileName))
            QFile::remove(at(folder, n));
    for (auto it = files.begin(); it != files.end(); ++it)
        testsupport::writeFile(at(folder, it.key()), it.value());
}

// Names the files that differ and where, in place of a dump of every byte.
QString differences(const QMap<QString, QByteArray>& a, const QMap<QString, QByteArray>& b)
{
    QStringList out;
    QStringList names = a.keys() + b.keys();
    names.removeDuplicates();
    for (const QString& n : names) {
        if (!a.contains(n) || !b.contains(n)) {
            out << n + (a.contains(n) ? " only before" : " only after");
            continue;
        }
        const QByteArray x = a.value(n), y = b.value(n);
        if (x == y)
            continue;
        qsizetype i = 0;
        while (i < x.size() && i < y.size() && x[i] == y[i])
            ++i;
        out << QStringLiteral("%1 at %2 (sizes %3/%4)").arg(n).arg(i).arg(x.size()).arg(y.size());
    }
    return out.join(QStringLiteral("; "));
}

// Waits for the child to print line (gtest prints its own lines first).
bool waitForLine(QProcess& p, const QByteArray& line)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        while (p.canReadLine())
            if (p.readLine().trimmed() == line)
                return true;
        if (p.state() == QProcess::NotRunning)
            return false;
        p.waitForReadyRead(50);
    }
    return false;
}

std::unique_ptr<QProcess> startChild(const QString& test, const QMap<QString, QString>& vars)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = vars.begin(); it != vars.end(); ++it)
        env.insert(it.key(), it.value());
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Child.") + test});
    return p;
}

} // namespace

TEST(Transaction, RollbackLeavesEveryFileByteIdentical)
{
    TempDir dir;
    setUp(dir.path());
    { FolderLock lock(dir.path()); }  // the lock file exists before, as in a used folder
    const auto before = snapshot(dir.path());
    {
        Transaction t(dir.path());
        runStatements(dir.path(), 50, false);
        EXPECT_NE(snapshot(dir.path()), before);
        t.rollback();
    }
    EXPECT_EQ(differences(snapshot(dir.path()), before).toStdString(), "");
    {
        Transaction t(dir.path());  // not committed: the destructor rolls back
        runStatements(dir.path(), 50, false);
    }
    EXPECT_EQ(differences(snapshot(dir.path()), before).toStdString(), "");
}

TEST(Transaction, CommitKeepsTheChangesAndLeavesNoJournal)
{
    TempDir ref, dir;
    setUp(ref.path());
    runStatements(ref.path(), 50, false);
    setUp(dir.path());
    {
        Transaction t(dir.path());
        EXPECT_TRUE(Transaction::activeIn(dir.path()));
        runStatements(dir.path(), 50, false);
        t.commit();
    }
    EXPECT_FALSE(Transaction::activeIn(dir.path()));
    EXPECT_LE(QFileInfo(at(dir.path(), kJournalFileName)).size(), 16);
    EXPECT_TRUE(QDir(dir.path()).entryList({"dbf-rollback.*.bak", ".*.tmp"}, QDir::Files | QDir::Hidden).isEmpty());
    auto got = snapshot(dir.path());
    auto want = snapshot(ref.path());
    EXPECT_EQ(differences(got, want).toStdString(), "");
}

// Two records written over again and again: single fields (journalled alone), the deleted
// flag, several fields at once (the whole record, 4 KiB and more: past a one-page budget, so
// the table is written out there, between the other writes). Reads inside the transaction see
// the last writes; a rollback puts back every byte, a commit keeps the last values.
TEST(Transaction, FieldsWrittenOverSeveralTimesAreUndoneOrKeptWhole)
{
    using Change = std::vector<std::pair<int, QVariant>>;
    const QString big1(254, QLatin1Char('x')), big2(254, QLatin1Char('y'));
    const std::vector<std::pair<quint32, Change>> steps = {
        {0, {{1, QStringLiteral("a1")}}},
        {0, {{1, QStringLiteral("a2")}, {3, big1}}},
        {0, {{2, QStringLiteral("b1")}}},
        {0, {}},   // deleted
        {1, {{2, QStringLiteral("c1")}}},
        {0, {{4, big2}, {1, QStringLiteral("a3")}}},
        {0, {{2, QStringLiteral("b2")}}},
        {0, {{1, QStringLiteral("a4")}}},
        {1, {{1, QStringLiteral("d1")}, {3, big1}}},
    };
    const auto records = [](const QString& path) {   // deleted ones too
        auto t = Table::open(path);
        std::vector<std::vector<QVariant>> out;
        for (quint32 i = 0; i < t->recordCount(); ++i)
            out.push_back(t->record(i));
        return out;
    };
    Fields fields{Field::decimal("IDID", 10), Field::character("A", 20), Field::character("B", 20)};
    for (int i = 1; i <= 16; ++i)
        fields.push_back(Field::character(QStringLiteral("O%1").arg(i), 254));
    fileio::setCachePages(1);
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        TempDir dir;
        const QString path = at(dir.path(), "Cap16.DBF");
        create(path, fields);
        {
            auto t = Table::open(path, Table::Write);
            t->append({1, QStringLiteral("a0"), QStringLiteral("b0"), QStringLiteral("o0")});
            t->append({2, QStringLiteral("a0"), QStringLiteral("b0"), QStringLiteral("o0")});
        }
        const QByteArray before = readFile(path);
        std::vector<std::vector<QVariant>> want = records(path);
        {
            Transaction tx(dir.path());
            auto t = Table::open(path, Table::Write);
            for (const auto& [rec, change] : steps) {
                if (change.empty())
                    t->setDeleted(rec, true);
                else
                    t->update(rec, change);
                for (const auto& [field, value] : change)
                    want[rec][size_t(field)] = value;
                EXPECT_EQ(records(path), want);
            }
            if (commit)
                tx.commit();
        }
        if (commit) {
            EXPECT_EQ(records(path), want);
            EXPECT_TRUE(Table::open(path)->isDeleted(0));
        } else {
            EXPECT_EQ(readFile(path), before);
        }
    }
    fileio::setCachePages(16384);
}

// An inner transaction rolled back, or a statement's mark with a table made since (which it
// cannot undo alone), undoes the whole transaction, whose commit then fails.
TEST(Transaction, AnInnerUndoThatCannotStandAloneUndoesTheWhole)
{
    const std::function<void(const QString&)> inner[] = {
        [](const QString& folder) {
            Transaction t(folder);
            Table::open(at(folder, "Log.DBF"), Table::Write)->update(0, {{1, QStringLiteral("y")}});
        },
        [](const QString& folder) {
            Savepoint statement(folder);
            Table::open(at(folder, "Log.DBF"), Table::Write)->update(0, {{1, QStringLiteral("y")}});
            create(at(folder, "Nou.DBF"), {Field::decimal("IDID", 10)});
        },
    };
    for (const auto& undone : inner) {
        TempDir dir;
        setUp(dir.path());
        { FolderLock lock(dir.path()); }
        const auto before = snapshot(dir.path());
        Transaction outer(dir.path());
        Table::open(at(dir.path(), "Cap16.DBF"), Table::Write)->append({1, 1, QStringLiteral("x")});
        undone(dir.path());
        Table::open(at(dir.path(), "Volume.DBF"), Table::Write)->setDeleted(1, true);
        EXPECT_THROW(outer.commit(), Error);
        EXPECT_EQ(differences(snapshot(dir.path()), before).toStdString(), "");
    }
}

// Runs the 100-statement transaction for KilledWriterIsRolledBackAtNextOpen; the parent kills it.
TEST(Child, LongTransaction)
{
    const QString folder = qEnvironmentVariable("DBF_TEST_TX_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by KilledWriterIsRolledBackAtNextOpen";
    Transaction t(folder);
    std::printf("begun\n");
    std::fflush(stdout);
    runStatements(folder, 100, true, [](int n) {
        std::printf("done %d\n", n);
        std::fflush(stdout);
    });
    t.commit();
}

TEST(Transaction, KilledWriterIsRolledBackAtNextOpen)
{
    TempDir ref, dir;
    setUp(ref.path());
    runStatements(ref.path(), 100, false);
    const auto after = snapshot(ref.path());
    setUp(dir.path());
    const auto before = snapshot(dir.path());

    QElapsedTimer timer;
    timer.start();
    {
        Transaction t(dir.path());
        runStatements(dir.path(), 100, true);
    }
    // About one statement's time: the kill lands a little after a statement the child reports,
    // so it falls inside the transaction whatever the machine's load.
    const int step = int(timer.elapsed()) / 100 + 1;

    QRandomGenerator rng(2026);
    int before_ = 0, after_ = 0, mid = 0;
    for (int round = 0; round < 50; ++round) {
        restore(dir.path(), before);
        auto child = startChild(QStringLiteral("LongTransaction"), {{QStringLiteral("DBF_TEST_TX_FOLDER"), dir.path()}});
        ASSERT_TRUE(waitForLine(*child, "begun"));
        const int k = int(rng.bounded(101));  // after statement k (0: right after the begin)
        if (k > 0)
            waitForLine(*child, QByteArray("done ") + QByteArray::number(k));
        QThread::usleep(rng.bounded(step * 1000));
        child->kill();
        child->waitForFinished();
        if (QFileInfo(at(dir.path(), kJournalFileName)).size() > 16)
            ++mid;

        Table::open(at(dir.path(), "Cap16.DBF"));  // any statement on the folder
        // A pack killed before its transaction's first journal sync leaves its new file
        // unfinished beside the table: an engine file that nothing reads, not data.
        auto now = snapshot(dir.path());
        for (const QString& n : now.keys())
            if (isEngineFile(n))
                now.remove(n);
        if (now == before)
            ++before_;
        else if (now == after)
            ++after_;
        else {
            QStringList diff;
            for (const QString& n : now.keys() + before.keys())
                if (now.value(n) != before.value(n) && now.value(n) != after.value(n))
                    diff << n;
            ADD_FAILURE() << "round " << round << ": neither before nor after: " << diff.join(", ").toStdString();
        }
    }
    std::printf("kills: %d inside the transaction; %d found before, %d after\n", mid, before_, after_);
    EXPECT_EQ(before_ + after_, 50);
    EXPECT_GE(mid, 20) << "too few kills fell inside the transaction";
}

// A transaction with a large statement undone in its middle (records written before it,
// appends on both sides, a second table), told through report at the undo's start and end.
void statementUndone(const QString& folder, const std::function<void(const char*)>& report = {})
{
    // Writes go into the files before the commit, the undo's as well.
    fileio::setCachePages(4);
    Transaction t(folder);
    auto cap1 = Table::open(at(folder, "Cap1.DBF"), Table::Write);
    for (quint32 i = 0; i < 30; i += 3)
        cap1->update(i, {{1, QStringLiteral("inainte %1").arg(i)}});
    for (int i = 0; i < 200; ++i)
        cap1->append({1000 + i, QStringLiteral("adaugat %1").arg(i), QDate(2001, 1, 1), 1.5});
    {
        Savepoint statement(folder);
        for (quint32 i = 0; i < 230; ++i)
            cap1->update(i, {{1, QStringLiteral("in comanda %1").arg(i)}, {3, int(i)}});
        for (int i = 0; i < 3000; ++i)
            cap1->append({5000 + i, QStringLiteral("anulat %1").arg(i), QDate(1999, 9, 9), 2.5});
        Table::open(at(folder, "Cap2a.DBF"), Table::Write)->update(4, {{2, 77}});
        if (report)
            report("undoing");
        statement.undo();
        if (report)
            report("undone");
    }
    cap1->update(5, {{1, QStringLiteral("dupa")}});
    cap1->append({9000, QStringLiteral("dupa"), QDate(2002, 2, 2), 3.5});
    t.commit();
    fileio::setCachePages(16384);
}

// Counts the file changes from arm() on; with a limit, the process kills itself at that change,
// as a kill -9 at that point of the work would.
class ChangeCounter : public fileio::Recorder {
public:
    explicit ChangeCounter(int killAt = -1) : m_killAt(killAt) {}
    void arm() { m_armed = true; }
    int count() const { return m_count; }
    void wrote(const QString&, qint64, const QByteArray&) override { change(); }
    void truncated(const QString&, qint64) override { change(); }
    void synced(const QString&) override { change(); }
    void renamed(const QString&, const QString&) override { change(); }
    void removed(const QString&) override { change(); }

private:
    void change()
    {
        if (!m_armed)
            return;
        if (m_count++ == m_killAt)
            testsupport::killSelf();
    }
    int m_killAt;
    bool m_armed = false;
    int m_count = 0;
};

// Runs statementUndone for KilledDuringAStatementUndo, killed at the file change the parent names.
TEST(Child, StatementUndo)
{
    const QString folder = qEnvironmentVariable("DBF_TEST_TX_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by KilledDuringAStatementUndoLeavesTheFolderBeforeOrAfter";
    ChangeCounter counter(qEnvironmentVariableIntValue("DBF_TEST_KILL_AT"));
    fileio::setRecorder(&counter);
    statementUndone(folder, [&counter](const char* what) {
        if (QByteArray(what) == "undoing")
            counter.arm();
        std::printf("%s\n", what);
        std::fflush(stdout);
    });
    fileio::setRecorder(nullptr);
}

TEST(Transaction, KilledDuringAStatementUndoLeavesTheFolderBeforeOrAfter)
{
    TempDir ref, dir;
    setUp(ref.path());
    // The file changes of the undo, counted in this process.
    ChangeCounter counter;
    int undoChanges = 0;
    fileio::setRecorder(&counter);
    statementUndone(ref.path(), [&](const char* what) {
        if (QByteArray(what) == "undoing")
            counter.arm();
        else
            undoChanges = counter.count();
    });
    fileio::setRecorder(nullptr);
    ASSERT_GT(undoChanges, 0);
    const auto after = snapshot(ref.path());
    setUp(dir.path());
    const auto before = snapshot(dir.path());

    // Kills at changes spread over the undo, and a few after it.
    const int points = std::min(undoChanges, 30);
    int inUndo = 0;
    for (int p = 0; p <= points + 2; ++p) {
        const int killAt = p <= points ? p * undoChanges / (points + 1) : undoChanges + (p - points) * 7;
        restore(dir.path(), before);
        auto child = startChild(QStringLiteral("StatementUndo"), {{QStringLiteral("DBF_TEST_TX_FOLDER"), dir.path()},
                                                                  {QStringLiteral("DBF_TEST_KILL_AT"), QString::number(killAt)}});
        ASSERT_TRUE(child->waitForFinished(300000));
        const QByteArray out = child->readAllStandardOutput();
        ASSERT_TRUE(out.contains("undoing")) << "kill at change " << killAt;
        if (!out.contains("undone"))
            ++inUndo;
        Table::open(at(dir.path(), "Cap16.DBF"));  // any statement on the folder
        const auto now = snapshot(dir.path());
        ASSERT_TRUE(now == before || now == after) << "kill at change " << killAt << ": " << differences(now, before).toStdString();
    }
    EXPECT_EQ(inUndo, points + 1);
}

TEST(Child, CounterAndAppend)
{
    const QString folder = qEnvironmentVariable("DBF_TEST_TX_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by TwoWritersTakeDistinctIdentifiers";
    const int who = qEnvironmentVariableIntValue("DBF_TEST_TX_WHO");
    setLockTimeout(60000);
    for (int i = 0; i < 500; ++i) {
        Transaction t(folder);
        int id = 0;
        {
            FolderLock lock(folder);
            const QString counter = at(folder, "counter.txt");
            id = QString::fromLatin1(readFile(counter)).toInt() + 1;
            testsupport::writeFile(counter, QByteArray::number(id));
        }
        Table::open(at(folder, "Log.DBF"), Table::Write)->append({id, QStringLiteral("proces %1 pas %2").arg(who).arg(i)});
        t.commit();
    }
}

TEST(Transaction, TwoWritersTakeDistinctIdentifiers)
{
    TempDir dir;
    create(at(dir.path(), "Log.DBF"), {Field::decimal("IDLOG", 10), Field::character("ACTIUNE", 120)});
    std::vector<std::unique_ptr<QProcess>> kids;
    for (int who = 1; who <= 2; ++who)
        kids.push_back(startChild(QStringLiteral("CounterAndAppend"),
                                  {{QStringLiteral("DBF_TEST_TX_FOLDER"), dir.path()}, {QStringLiteral("DBF_TEST_TX_WHO"), QString::number(who)}}));
    for (auto& p : kids) {
        ASSERT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    const auto rows = readAll(at(dir.path(), "Log.DBF"));
    ASSERT_EQ(rows.size(), 1000u);
    QSet<qlonglong> ids;
    for (const auto& r : rows)
        ids.insert(r[0].toLongLong());
    EXPECT_EQ(ids.size(), 1000);
    EXPECT_TRUE(ids.contains(1) && ids.contains(1000));
    EXPECT_LE(QFileInfo(at(dir.path(), kJournalFileName)).size(), 16);
}

TEST(Child, HoldLock)
{
    const QString folder = qEnvironmentVariable("DBF_TEST_TX_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by SecondWriterWaitsThenGetsAClearError";
    // Its writes reach the table before the commit: the reader must undo them from the journal.
    fileio::setCachePages(1);
    Transaction t(folder);
    {
        auto log = Table::open(at(folder, "Log.DBF"), Table::Write);
        log->update(0, {{1, QStringLiteral("neterminat")}});
        log->append({2, QStringLiteral("adaugat")});
        log->setDeleted(0, true);
    }
    addFields(at(folder, "Cap16.DBF"), {Field::decimal("NOU", 3)});
    create(at(folder, "Nou.dbf"), {Field::decimal("ID", 3)});
    std::printf("held\n");
    std::fflush(stdout);
    testsupport::waitForParent();
    t.commit();
}

TEST(Transaction, SecondWriterWaitsThenGetsAClearErrorReadersGoOn)
{
    TempDir dir;
    create(at(dir.path(), "Log.DBF"), {Field::decimal("IDLOG", 10), Field::character("ACTIUNE", 120)});
    Table::open(at(dir.path(), "Log.DBF"), Table::Write)->append({1, QStringLiteral("vechi")});
    create(at(dir.path(), "Cap16.DBF"), {Field::decimal("IDID", 10), Field::character("OBS", 120)});
    Table::open(at(dir.path(), "Cap16.DBF"), Table::Write)->append({7, QStringLiteral("obs")});
    auto child = startChild(QStringLiteral("HoldLock"), {{QStringLiteral("DBF_TEST_TX_FOLDER"), dir.path()}});
    ASSERT_TRUE(waitForLine(*child, "held")) << child->readAll().toStdString();

    const int saved = lockTimeout();
    setLockTimeout(300);
    QElapsedTimer timer;
    timer.start();
    try {
        Table::open(at(dir.path(), "Log.DBF"), Table::Write)->append({2, QStringLiteral("nou")});
        ADD_FAILURE() << "second writer was let in";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Locked);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Baza de date este folosita de alt calculator")));
    }
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_THROW(Transaction t(dir.path()), Error);
    // A reader is not blocked, sees the tables as before the other's transaction, and the
    // live journal is not taken for a dead one.
    {
        auto log = Table::open(at(dir.path(), "Log.DBF"));
        ASSERT_EQ(log->recordCount(), 1u);
        EXPECT_EQ(log->value(0, 1).toString(), QStringLiteral("vechi"));
        EXPECT_FALSE(log->isDeleted(0));
        log->refresh();
        EXPECT_EQ(log->recordCount(), 1u);
        auto cap16 = Table::open(at(dir.path(), "Cap16.DBF"));
        EXPECT_EQ(cap16->fields().size(), 2u);
        EXPECT_EQ(cap16->value(0, 1).toString(), QStringLiteral("obs"));
        EXPECT_THROW(Table::open(at(dir.path(), "Nou.dbf")), Error);
    }
    EXPECT_GT(QFileInfo(at(dir.path(), kJournalFileName)).size(), 16);
    setLockTimeout(saved);

    child->closeWriteChannel();
    ASSERT_TRUE(child->waitForFinished(60000));
    {
        auto log = Table::open(at(dir.path(), "Log.DBF"));
        ASSERT_EQ(log->recordCount(), 2u);
        EXPECT_EQ(log->value(0, 1).toString(), QStringLiteral("neterminat"));
        EXPECT_TRUE(log->isDeleted(0));
        EXPECT_EQ(Table::open(at(dir.path(), "Cap16.DBF"))->fields().size(), 3u);
        EXPECT_TRUE(tableFileExists(at(dir.path(), "Nou.dbf")));
    }
    Table::open(at(dir.path(), "Log.DBF"), Table::Write)->append({3, QStringLiteral("nou")});
    EXPECT_EQ(readAll(at(dir.path(), "Log.DBF")).size(), 2u);
}

// With a wait installed (the program's lock-wait window), a writer is never refused while the
// holder lives: it waits past the timeout until the lock is free, or until the wait gives up.
TEST(Transaction, WithAWaitInstalledAWriterWaitsForALiveHolderUntilItEndsOrTheWaitGivesUp)
{
    TempDir dir;
    create(at(dir.path(), "Log.DBF"), {Field::decimal("IDLOG", 10), Field::character("ACTIUNE", 120)});
    Table::open(at(dir.path(), "Log.DBF"), Table::Write)->append({1, QStringLiteral("vechi")});
    create(at(dir.path(), "Cap16.DBF"), {Field::decimal("IDID", 10), Field::character("OBS", 120)});
    auto child = startChild(QStringLiteral("HoldLock"), {{QStringLiteral("DBF_TEST_TX_FOLDER"), dir.path()}});
    ASSERT_TRUE(waitForLine(*child, "held")) << child->readAll().toStdString();
    const int saved = lockTimeout();
    setLockTimeout(100);
    std::vector<qint64> calls;
    struct Restore {
        int timeout;
        ~Restore()
        {
            setLockWait({});
            setLockTimeout(timeout);
        }
    } restore{saved};

    // Given up after 400 ms: the engine's "in use" error, and the wait is told it is over.
    setLockWait([&calls](qint64 waited) {
        calls.push_back(waited);
        return waited < 400;
    });
    EXPECT_THROW(Transaction t(dir.path()), Error);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_GE(calls[calls.size() - 2], 400);
    EXPECT_EQ(calls.back(), -1);

    // Waiting on: the write goes in once the holder commits, which it is told to do a second
    // past the timeout.
    calls.clear();
    setLockWait([&calls, &child](qint64 waited) {
        calls.push_back(waited);
        if (waited >= 1000)
            child->closeWriteChannel();
        return true;
    });
    Table::open(at(dir.path(), "Log.DBF"), Table::Write)->append({3, QStringLiteral("dupa")});
    ASSERT_GE(calls.size(), 2u);
    EXPECT_GE(calls[calls.size() - 2], 1000);
    EXPECT_EQ(calls.back(), -1);
    ASSERT_TRUE(child->waitForFinished(60000));
    const auto rows = readAll(at(dir.path(), "Log.DBF"));
    ASSERT_EQ(rows.size(), 2u);   // the child's append, then ours; its first line deleted
    EXPECT_EQ(rows.back()[1].toString(), QStringLiteral("dupa"));
}

TEST(Transaction, JournalNamingAFileOutsideItsFolderIsRefusedAndNothingWritten)
{
    TempDir dir;
    const QString data = at(dir.path(), "Data");
    QDir().mkpath(data);
    const QString sentinel = at(dir.path(), "outside");
    testsupport::writeFile(sentinel, "sentinel contents");
    create(at(data, "Cap1.DBF"), {Field::decimal("IDID", 10)});
    Table::open(at(data, "Cap1.DBF"), Table::Write)->append({5});
    const QByteArray table = readFile(at(data, "Cap1.DBF"));
    for (const QString& name : {QStringLiteral("../outside"), sentinel, QStringLiteral("dbf-writers.lck"), QStringLiteral("..")}) {
        SCOPED_TRACE(name.toStdString());
        testsupport::writeFile(at(data, kJournalFileName), testsupport::forgedJournal(name, 0, "PWNED"));
        try {
            Table::open(at(data, "Cap1.DBF"));
            FAIL() << "the forged journal was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Damaged);
            EXPECT_TRUE(e.message().startsWith("Jurnalul tranzactiei din")) << e.message().toStdString();
        }
        EXPECT_THROW(recoverFolder(data), Error);
        EXPECT_EQ(readFile(sentinel), "sentinel contents");
        EXPECT_EQ(readFile(at(data, "Cap1.DBF")), table);
    }
    // A table of the folder itself is what a journal may name.
    testsupport::writeFile(at(data, kJournalFileName), testsupport::forgedJournal("Cap1.DBF", 0, QByteArray(1, '\x03')));
    EXPECT_TRUE(recoverFolder(data));
}

// An entry reaching past what its table held is no transaction's: the journal is refused whole
// and no table grows from it. One inside the table is applied.
TEST(Transaction, JournalEntryReachingPastItsTableIsRefusedAndNoTableGrows)
{
    TempDir dir;
    const QString cap1 = at(dir.path(), "Cap1.DBF");
    create(cap1, {Field::decimal("IDID", 10)});
    Table::open(cap1, Table::Write)->append({5});
    const QByteArray table = readFile(cap1);
    constexpr qint64 tib = qint64(1) << 40;
    const struct {
        const char* what;
        QByteArray entry;
        bool applied;
    } cases[] = {
        {"a before-image a terabyte in", testsupport::beforeImageEntry("Cap1.DBF", tib, "x"), false},
        {"a before-image past the end by 2 MB", testsupport::beforeImageEntry("Cap1.DBF", table.size() + (2 << 20), "x"), false},
        {"an old end of a terabyte", testsupport::tableEndEntry("Cap1.DBF", tib, table.left(32), 0, {}), false},
        {"an offset that wraps", testsupport::beforeImageEntry("Cap1.DBF", -2, "xy"), false},
        {"a before-image inside", testsupport::beforeImageEntry("Cap1.DBF", 0, QByteArray(1, '\x03')), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(cap1, table);
        testsupport::writeFile(at(dir.path(), kJournalFileName), testsupport::journalHeader() + c.entry);
        if (c.applied) {
            EXPECT_TRUE(recoverFolder(dir.path()));
        } else {
            try {
                recoverFolder(dir.path());
                ADD_FAILURE() << "the journal was applied";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), Error::Damaged);
                EXPECT_TRUE(e.message().startsWith("Jurnalul tranzactiei din")) << e.message().toStdString();
            }
            EXPECT_EQ(readFile(cap1), table);
        }
        EXPECT_EQ(QFileInfo(cap1).size(), table.size());
    }
}

// A table padded past its records (a sparse quarter of a gigabyte here) would have every write
// of a transaction journal the padding whole: each is refused before any of it is read, the
// file stays as it is, and the memory far below the padding.
TEST(Transaction, AWriteToATablePaddedPastItsRecordsIsRefusedInBoundedMemory)
{
    TempDir dir;
    const QString cap1 = at(dir.path(), "Cap1.DBF");
    create(cap1, {Field::decimal("IDID", 10)});
    Table::open(cap1, Table::Write)->append({5});
    const QByteArray table = readFile(cap1);
    constexpr qint64 padding = qint64(256) << 20;
    const struct {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"an update", [&] { Table::open(cap1, Table::Write)->update(0, {{0, 7}}); }},
        {"an append", [&] { Table::open(cap1, Table::Write)->append({6}); }},
        {"a statement's mark", [&] {
             Savepoint mark(dir.path());
             Table::open(cap1, Table::Write)->update(0, {{0, 7}});
             mark.release();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(cap1, table);
        {
            QFile f(cap1);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(table.size() + padding));
        }
        try {
            Transaction t(dir.path());
            c.write();
            t.commit();
            ADD_FAILURE() << "the write was taken";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Damaged);
            EXPECT_TRUE(e.message().startsWith("Tabela Cap1.DBF nu poate fi modificata: dupa ultima ei inregistrare "
                                               "urmeaza 256 MB care nu sunt inregistrari."))
                << e.message().toStdString();
        }
        QFile f(cap1);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.size(), table.size() + padding);
        EXPECT_EQ(f.read(table.size()), table);
    }
    EXPECT_LT(testsupport::peakMemoryMiB(), 128);
}

TEST(Transaction, ARollbackWhoseWritesFailKeepsItsJournalUntilTheyAreWritten)
{
    TempDir dir;
    setUp(dir.path());
    { FolderLock lock(dir.path()); }
    const auto before = snapshot(dir.path());
    const QString cap1 = at(dir.path(), "Cap1.DBF"), moved = at(dir.path(), "Cap1.moved");
    // A small page budget writes the changes into the table before the rollback.
    fileio::setCachePages(1);
    {
        Transaction t(dir.path());
        auto table = Table::open(cap1, Table::Write);
        for (quint32 i = 0; i < 30; ++i)
            table->update(i, {{1, QStringLiteral("schimbat %1").arg(i)}, {2, QDate(2000, 1, 1)}, {3, 1.5}});
        for (int i = 0; i < 40; ++i)
            table->append({i, QStringLiteral("nou %1").arg(i), QDate(2001, 1, 1), 2.5});
        table.reset();
        ASSERT_NE(readFile(cap1), before.value("Cap1.DBF"));
        // The table cannot be opened for the rollback: a folder stands in its place.
        ASSERT_TRUE(QFile::rename(cap1, moved));
        ASSERT_TRUE(QDir().mkpath(cap1));
        try {
            t.rollback();
            ADD_FAILURE() << "a rollback that could not be written was reported as done";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("Jurnalul tranzactiei a fost pastrat")) << e.message().toStdString();
        }
    }
    fileio::setCachePages(16384);
    EXPECT_GT(QFileInfo(at(dir.path(), kJournalFileName)).size(), 16);
    // Once the table can be written again, the next writer puts it back first.
    ASSERT_TRUE(QDir().rmdir(cap1));
    ASSERT_TRUE(QFile::rename(moved, cap1));
    { FolderLock lock(dir.path()); }
    EXPECT_EQ(QFileInfo(at(dir.path(), kJournalFileName)).size(), 16);
    // The failure left a note for the next start, taken once.
    const QStringList notes = takeRollbackNotes(dir.path());
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("Jurnalul tranzactiei a fost pastrat")) << notes[0].toStdString();
    EXPECT_EQ(takeRollbackNotes(dir.path()), QStringList());
    EXPECT_EQ(differences(snapshot(dir.path()), before).toStdString(), "");
}

// The lock file stays open between holds (closing any descriptor of it would drop the
// process's lock on some systems); closeFolder closes it, but never during a hold, so that a
// folder about to be deleted holds no open file.
TEST(Transaction, ClosingAFolderClosesItsLockFileOnlyOutsideAHold)
{
    TempDir dir;
    const QString folder = dir.file("Data");
    QDir().mkpath(folder);
    // Counted where the system lists a process's open files (under Wine /proc lists the
    // Linux side's); elsewhere the removal below tells.
#ifdef Q_OS_LINUX
    constexpr bool counted = true;
#else
    constexpr bool counted = false;
#endif
    const auto expectOpen = [&](int expected) {
        if (!counted) {
            return;
        }
        const QString lock = QFileInfo(at(folder, kLockFileName)).canonicalFilePath();
        int n = 0;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            n += fd.symLinkTarget() == lock ? 1 : 0;
        EXPECT_EQ(n, expected);
    };
    {
        const FolderLock lock(folder);
        closeFolder(folder);
        expectOpen(1);
    }
    expectOpen(1);
    closeFolder(folder);
    expectOpen(0);
    EXPECT_TRUE(QDir(folder).removeRecursively());
    // The folder made again is locked anew.
    QDir().mkpath(folder);
    { const FolderLock again(folder); }
    closeFolder(folder);
}
