// Records appended inside a transaction go into the table file past its old end (the journal
// holds that end), a batch at a time: a writer killed at any file change leaves the table byte-identical
// after recovery, and a reader of another process meanwhile sees the table as before.
#include "common/killed_child.h"
#include "common/test_support.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"
#include "platform/dbf/transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

using namespace dbf;
using namespace testsupport;

namespace {

QString at(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

// More appended than the 256 KiB a transaction gathers before writing them: some reach the
// file before the commit.
constexpr int kOld = 40, kAppended = 4000;

void setUp(const QString& folder)
{
    create(at(folder, "Cap1.DBF"), {Field::decimal("IDID", 10), Field::character("NUME", 60), Field::date("DATAN")});
    create(at(folder, "Log.DBF"), {Field::decimal("IDLOG", 10), Field::character("ACTIUNE", 120)});
    auto cap1 = Table::open(at(folder, "Cap1.DBF"), Table::Write);
    for (int i = 0; i < kOld; ++i)
        cap1->append({i, QStringLiteral("Gospodar %1 Ştefănescu").arg(i), QDate(1960, 1, 1).addDays(i)});
    Table::open(at(folder, "Log.DBF"), Table::Write)->append({1, QStringLiteral("vechi")});
}

// The transaction of the tests: old records marked and changed, many appended in runs of 50,
// then the rest in one run of more than 64 KiB (written apart from its end marker).
void appendMany(const QString& folder, int count)
{
    auto cap1 = Table::open(at(folder, "Cap1.DBF"), Table::Write);
    cap1->setDeleted({3, 17, 30}, true);
    cap1->update(5, {{1, QStringLiteral("Schimbat")}});
    std::vector<char> run;
    for (int i = 0; i < count; ++i) {
        std::vector<char> rec(size_t(cap1->recordLength()), ' ');
        cap1->encode(0, 1000 + i, rec.data() + cap1->fieldOffset(0));
        cap1->encode(1, QStringLiteral("Nou %1 Ţuţuianu").arg(i), rec.data() + cap1->fieldOffset(1));
        cap1->encode(2, QDate(1990, 1, 1).addDays(i), rec.data() + cap1->fieldOffset(2));
        run.insert(run.end(), rec.begin(), rec.end());
        if (((i + 1) % 50 == 0 && i < 300) || i + 1 == count) {
            cap1->appendRecords(run.data(), quint32(run.size() / size_t(cap1->recordLength())));
            run.clear();
        }
    }
    Table::open(at(folder, "Log.DBF"), Table::Write)->append({2, QStringLiteral("adaugare")});
}

QMap<QString, QByteArray> tables(const QString& folder)
{
    QMap<QString, QByteArray> m;
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!isEngineFile(n))
            m.insert(n, readFile(at(folder, n)));
    return m;
}

// Record count, non-deleted rows and the last name as python3-dbfread reads the table.
QByteArray dbfread(const QString& path)
{
    QByteArray out, err;
    const int rc = run(debianPython(),
                       {QStringLiteral("-c"),
                        QStringLiteral("import sys\nfrom dbfread import DBF\n"
                                       "t = DBF(sys.argv[1], char_decode_errors='strict')\n"
                                       "rows = list(t)\n"
                                       "print(len(rows), rows[-1]['NUME'])\n"),
                        path},
                       &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return out.trimmed();
}

} // namespace

// The transaction of KilledWhileAppendingLeavesTheTablesByteIdentical; dies at the change it is told.
TEST(Child, AppendMany)
{
    const QString folder = qEnvironmentVariable("DBF_TEST_APPEND_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by KilledWhileAppendingLeavesTheTablesByteIdentical";
    KillAtChange kill(qEnvironmentVariableIntValue("DBF_TEST_KILL_AT"));
    Transaction t(folder);
    appendMany(folder, kAppended);
    t.commit();
    kill.report();
}

TEST(Transaction, KilledWhileAppendingLeavesTheTablesByteIdentical)
{
    TempDir ref;
    setUp(ref.path());
    const auto before = tables(ref.path());
    const qint64 oldSize = QFileInfo(at(ref.path(), "Cap1.DBF")).size();
    const ChildRun whole = runChild("AppendMany", {{"DBF_TEST_APPEND_FOLDER", ref.path()}, {"DBF_TEST_KILL_AT", "0"}});
    ASSERT_GT(whole.changes, 300 / 50) << whole.output.toStdString();
    const auto after = tables(ref.path());
    ASSERT_NE(after, before);
    EXPECT_EQ(dbfread(at(ref.path(), "Cap1.DBF")),
              QByteArray::number(kOld - 3 + kAppended) + " Nou " + QByteArray::number(kAppended - 1) + " \xc5\xa2u\xc5\xa3uianu");

    int old = 0, made = 0, grownBeforeCommit = 0;
    for (int k : killPoints(whole.changes, 24)) {
        SCOPED_TRACE(k);
        TempDir dir;
        setUp(dir.path());
        // The same bytes as the reference's start (the file headers carry the day).
        ASSERT_EQ(tables(dir.path()), before);
        const ChildRun run = runChild("AppendMany", {{"DBF_TEST_APPEND_FOLDER", dir.path()}, {"DBF_TEST_KILL_AT", QString::number(k)}});
        ASSERT_TRUE(run.killed) << run.output.toStdString();
        const bool journalled = QFileInfo(at(dir.path(), kJournalFileName)).size() > 16;
        if (journalled && QFileInfo(at(dir.path(), "Cap1.DBF")).size() > oldSize)
            ++grownBeforeCommit;   // the appends were in the file itself, not held back
        Table::open(at(dir.path(), "Log.DBF"));   // any opening recovers
        const auto now = tables(dir.path());
        if (now == before) {
            ++old;
            EXPECT_EQ(dbfread(at(dir.path(), "Cap1.DBF")),
                      QByteArray::number(kOld) + " Gospodar " + QByteArray::number(kOld - 1) + " \xc5\x9e" "tef\xc4\x83nescu");
        } else if (now == after) {
            ++made;
        } else {
            ADD_FAILURE() << "neither before nor after: Cap1.DBF " << now.value("Cap1.DBF").size() << " bytes";
        }
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(made, 0);
    EXPECT_GT(grownBeforeCommit, 0);
}

// Holds a transaction that has appended to Cap1 until the parent has looked.
TEST(Child, HoldAppends)
{
    const QString folder = qEnvironmentVariable("DBF_TEST_APPEND_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ReadersOfAnotherProcessSeeTheTableAsBeforeTheAppends";
    Transaction t(folder);
    appendMany(folder, kAppended);
    std::printf("held\n");
    std::fflush(stdout);
    testsupport::waitForParent();
    t.commit();
}

TEST(Transaction, ReadersOfAnotherProcessSeeTheTableAsBeforeTheAppends)
{
    TempDir dir;
    setUp(dir.path());
    const qint64 oldSize = QFileInfo(at(dir.path(), "Cap1.DBF")).size();
    QProcess child;
    const QByteArray seen = testsupport::startChildUntil(child, "Child.HoldAppends", "DBF_TEST_APPEND_FOLDER", dir.path(), "held\n");
    ASSERT_TRUE(seen.contains("held\n")) << seen.toStdString();
    // The appended records lie in the file past the count its header shows.
    ASSERT_GT(QFileInfo(at(dir.path(), "Cap1.DBF")).size(), oldSize + 10 * 79);

    // A reader, and a handle opened for writing (as the SQL engine opens tables), see the table
    // as the transaction found it: not a damaged file.
    for (Table::Mode mode : {Table::Read, Table::Write}) {
        auto cap1 = Table::open(at(dir.path(), "Cap1.DBF"), mode);
        EXPECT_EQ(cap1->recordCount(), quint32(kOld));
        EXPECT_EQ(cap1->value(kOld - 1, 1).toString(), QStringLiteral("Gospodar %1 Ştefănescu").arg(kOld - 1));
    }
    EXPECT_EQ(Table::open(at(dir.path(), "Cap1.DBF"))->value(5, 1).toString(), QStringLiteral("Gospodar 5 Ştefănescu"));
    EXPECT_FALSE(Table::open(at(dir.path(), "Cap1.DBF"))->isDeleted(3));

    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    auto cap1 = Table::open(at(dir.path(), "Cap1.DBF"));
    EXPECT_EQ(cap1->recordCount(), quint32(kOld + kAppended));
    EXPECT_EQ(readAll(at(dir.path(), "Cap1.DBF")).size(), size_t(kOld - 3 + kAppended));
}
