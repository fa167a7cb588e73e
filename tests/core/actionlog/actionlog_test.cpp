// The action log line, the trim at start-up and the packing of one table.
#include "core/actionlog.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"

#include "common/test_support.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

// The tests lean on these widths: 12 for the time, 120 for the action and 16 for the workstation.
const QString kLogLayout = QStringLiteral(
    "(IDLOG DECIMAL(10,0), DATAL DATE, ORA CHAR(12), ACTIUNE CHAR(120), UTILIZATOR CHAR(16))");

// dir is declared first, so it is destroyed last: the folder goes only after log has been
// destroyed. The table is made as LOG.DBF but queried as Log.dbf, so these tests also need the
// name to be found whatever its case.
struct LogFolder {
    TempDir dir;
    TForm1Log log;
    LogFolder()
    {
        log.DataDir = dir.path();
        sql::Database::instance().exec(
            QStringLiteral("CREATE TABLE \"%1/LOG.DBF\" ").arg(dir.path()) + kLogLayout);
    }
    // Both ends are included. Only four of the five columns are given, as the workstation plays no
    // part in the tests that use these rows.
    void appendIds(qint64 from, qint64 to)
    {
        auto t = dbf::Table::open(dir.path() + QStringLiteral("/LOG.DBF"), dbf::Table::Write);
        for (qint64 id = from; id <= to; ++id)
            t->append({id, QVariant(), QStringLiteral("10:00:00"), QStringLiteral("x")});
    }
    std::vector<sql::Row> rows(const QString& columns = QStringLiteral("*"))
    {
        return sql::Database::instance().select(
            QStringLiteral("SELECT %1 FROM \"%2/Log.dbf\"").arg(columns, dir.path()));
    }
};

// saved is initialised before the constructor body runs, so it holds the default locale from
// before the change. The destructor restores it even when an ASSERT leaves the test early.
struct LocaleScope {
    QLocale saved;
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(saved); }
};

TEST(AddLog, WritesOneLineWithCounterDateTimeActionAndWorkstation)
{
    LocaleScope ro(QLocale(QLocale::Romanian, QLocale::Romania));
    LogFolder f;
    f.log.Clock = [] { return QDateTime(QDate(2016, 2, 3), QTime(9, 5, 3)); };
    f.log.Workstation = QStringLiteral("BIROU-AGRICOL-2 - registru");  // longer than its column
    // Sets the counter to the number the next line takes: the two lines get 41 and 42, and 43 is
    // left for the one after.
    f.log.WriteIndexText(QStringLiteral("IDLOG"), QStringLiteral("41"));

    f.log.AddLog(QStringLiteral("Stergere membru 'Ion' din vol. 3, poz. 12"));
    f.log.AddLog(QStringLiteral("Inchidere program Holvikor"));

    const auto r = f.rows(QStringLiteral("IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR"));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0].toLongLong(), 41);
    EXPECT_EQ(r[1][0].toLongLong(), 42);
    EXPECT_EQ(r[0][1].toString(), QStringLiteral("2016-02-03"));
    EXPECT_EQ(r[0][2].toString(), QStringLiteral("09:05:03"));
    EXPECT_EQ(r[0][3].toString(), QStringLiteral("Stergere membru 'Ion' din vol. 3, poz. 12"));
    // Sixteen characters reach the blank after "BIROU-AGRICOL-2"; the value read back comes
    // without that trailing blank.
    EXPECT_EQ(r[0][4].toString(), QStringLiteral("BIROU-AGRICOL-2"));
    EXPECT_EQ(f.log.CurrentId(QStringLiteral("IDLOG")), 43);
}

TEST(AddLog, TimeFollowsTheLocaleLongFormatWithoutZone)
{
    const struct {
        QLocale locale;
        const char* expected;
    } cases[] = {
        {QLocale(QLocale::Romanian, QLocale::Romania), "21:05:03"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "9:05:03\u202fPM"},
        {QLocale::c(), "21:05:03"},
    };
    for (const auto& c : cases) {
        LocaleScope scope(c.locale);
        const QString t = TForm1Log::LogTimeText(QTime(21, 5, 3));
        // Some locale data put a plain blank before the day period.
        EXPECT_EQ(QString(t).replace(QChar(0x202f), QLatin1Char(' ')),
                  QString::fromUtf8(c.expected).replace(QChar(0x202f), QLatin1Char(' ')))
            << c.locale.name().toStdString();
        // The time has to fit the ORA column. The longest expected here, "9:05:03 PM", has 10
        // characters.
        EXPECT_LE(t.size(), 12);
    }
}

// The 130 characters lose their last 10 without an error, while a folder without a log table
// raises one.
TEST(AddLog, LongActionIsCutToItsColumnAndAMissingLogRaises)
{
    LogFolder f;
    f.log.AddLog(QString(130, QLatin1Char('a')));
    EXPECT_EQ(f.rows(QStringLiteral("ACTIUNE"))[0][0].toString(), QString(120, QLatin1Char('a')));

    TempDir empty;
    TForm1Log other;
    other.DataDir = empty.path();
    EXPECT_THROW(other.AddLog(QStringLiteral("x")), sql::SqlError);
}

TEST(TrimLog, KeepsTheLinesWithinTheLimitOfTheLastOne)
{
    const struct {
        qint64 lastId;
        size_t remaining;
        qint64 smallestKept;
    } cases[] = {
        {7999, 7999, 1},  // below the count that starts a trim
        {8000, 8000, 1},  // trimmed, but nothing lies more than 8000 below the last
        {9000, 8001, 1000},
    };
    for (const auto& c : cases) {
        LogFolder f;
        f.appendIds(1, c.lastId);
        f.log.TrimLog();
        const auto r = f.rows(QStringLiteral("COUNT(*), MIN(IDLOG), MAX(IDLOG)"));
        EXPECT_EQ(r[0][0].toLongLong(), qint64(c.remaining)) << c.lastId;
        EXPECT_EQ(r[0][1].toLongLong(), c.smallestKept) << c.lastId;
        EXPECT_EQ(r[0][2].toLongLong(), c.lastId) << c.lastId;
    }
}

TEST(TrimLog, TheLastLineIsTheLastInFileOrder)
{
    LogFolder f;
    f.appendIds(1, 8999);
    f.appendIds(500, 500);  // written last, whatever its identifier
    // Measured from the largest number, 8999, the trim would remove 1 to 998 and the last line
    // too, leaving 8001 rows instead of 9000.
    f.log.TrimLog();
    // Nothing lies below 500 - 8000: the line written last decides, not the largest number.
    EXPECT_EQ(f.rows(QStringLiteral("COUNT(*)"))[0][0].toLongLong(), 9000);
}

TEST(PackTable, RemovesOnlyTheDeletedRowsInTheirOrder)
{
    LogFolder f;
    f.appendIds(1, 6);
    {
        auto t = dbf::Table::open(f.dir.path() + QStringLiteral("/LOG.DBF"), dbf::Table::Write);
        // Record positions count from 0, so 1 and 4 mark the rows with identifiers 2 and 5. The
        // block ends the writing table's scope before PackTable works on the same file.
        t->setDeleted(1, true);
        t->setDeleted(4, true);
    }
    f.log.PackTable(f.dir.path() + QStringLiteral("/Log.dbf"));
    // Reads the packed file record by record instead of through a SELECT, to see the records it
    // really holds, their deletion marks and their order.
    auto t = dbf::Table::open(f.dir.path() + QStringLiteral("/LOG.DBF"));
    ASSERT_EQ(t->recordCount(), 4u);
    const qint64 expected[] = {1, 3, 4, 6};
    for (quint32 i = 0; i < 4; ++i) {
        EXPECT_FALSE(t->isDeleted(i));
        EXPECT_EQ(t->value(i, 0).toLongLong(), expected[i]);
        EXPECT_EQ(t->value(i, 3).toString(), QStringLiteral("x"));
    }
    // PackTable works through Sursa and must leave it closed, so that the second call below starts
    // from the same state.
    EXPECT_FALSE(f.log.Sursa.Active());

    // Packed again: nothing to remove, every row stays.
    f.log.PackTable(f.dir.path() + QStringLiteral("/Log.dbf"));
    EXPECT_EQ(f.rows(QStringLiteral("COUNT(*)"))[0][0].toLongLong(), 4);
}

// The folder exists and only the table is missing. Sursa must end up closed on this path too,
// where PackTable is left by an exception.
TEST(PackTable, AMissingTableRaisesAndLeavesTheTableObjectClosed)
{
    LogFolder f;
    EXPECT_THROW(f.log.PackTable(f.dir.path() + QStringLiteral("/Cap99.dbf")), sql::SqlError);
    EXPECT_FALSE(f.log.Sursa.Active());
}

} // namespace
