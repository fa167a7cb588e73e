// Indexes built ahead on other threads: a statement never sees fewer rows than the file holds,
// whenever it comes, and a file changed after the build is read as it is now.
#include "sql_fixture.h"

#include "common/index_build_gate.h"
#include "common/test_support.h"
#include "platform/sql/engine.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <functional>

namespace {

constexpr int Households = 15000;   // 4 records each: a build takes a few milliseconds

class PreparedIndexes : public SqlTest {
protected:
    void SetUp() override
    {
        const dbf::Fields fields = {dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 6),
                                    dbf::Field::character("NUME", 20)};
        dbf::create(t("CAP1.DBF"), fields);
        int i = 0;
        dbf::replaceRecords(t("CAP1.DBF"), fields, [&](std::vector<QVariant>& r) {
                                if (i == Households * 4)
                                    return false;
                                r = {i / 4 + 1, 2015 + i % 4, QStringLiteral("NUME %1").arg(i)};
                                ++i;
                                return true;
                            });
        db.reset();
    }
    void TearDown() override { db.waitForPreparedIndexes(); }
    void prepare() { db.prepareIndexes({t("CAP1.DBF")}, {"IDID", "ANUL", "IDVOL"}); }
    // The table dated as an earlier session left it, old enough for its index file to be kept.
    static void dateBack(const QString& table, const QDateTime& when)
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    qlonglong count(const QString& where, const QVariantList& params)
    {
        return db.scalar("SELECT COUNT(*) FROM " + q("CAP1.DBF") + " WHERE " + where, params).toLongLong();
    }
};

TEST_F(PreparedIndexes, StatementsRacingTheBuildSeeEveryRow)
{
    // The first statement comes before the build begins, during it, or after it.
    for (int round = 0; round < 12; ++round) {
        db.reset();
        prepare();
        if (round % 3 == 1)
            QThread::usleep(200 * round);
        else if (round % 3 == 2)
            db.waitForPreparedIndexes();
        const int h = 1 + round * 997 % Households;
        EXPECT_EQ(count("IDID=?", {h}), 4) << round;
        EXPECT_EQ(count("IDID=? AND ANUL=?", {h, 2016}), 1) << round;
        EXPECT_EQ(count("ANUL=?", {2018}), Households) << round;
        EXPECT_EQ(count("IDID=?", {Households + 1}), 0) << round;
    }
}

TEST_F(PreparedIndexes, AFileWrittenAfterTheBuildIsReadAsItIsNow)
{
    const struct {
        const char* what;
        bool bindFirst;   // the table was read before the build, by a statement on another column
    } cases[] = {{"first statement after the write", false}, {"table already bound", true}};
    for (const auto& c : cases) {
        db.reset();
        if (c.bindFirst) {
            EXPECT_EQ(count("NUME=?", {"NUME 0"}), 1);
        }
        prepare();
        db.waitForPreparedIndexes();
        // Another machine gives the first record the household number 99999, in place, once
        // the clock has passed the file's last write: a write within the same millisecond
        // would leave the file's time as it was.
        const qint64 written = QFileInfo(t("CAP1.DBF")).lastModified().toMSecsSinceEpoch();
        testsupport::waitFor([written] { return QDateTime::currentMSecsSinceEpoch() > written + 1; },
                             "the clock to pass the table's last write");
        QFile f(t("CAP1.DBF"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        const qint64 first = qFromLittleEndian<quint16>(head.constData() + 8);
        ASSERT_TRUE(f.seek(first + 1));
        const QByteArray old = f.read(10);
        ASSERT_TRUE(f.seek(first + 1));
        f.write(QByteArray("99999").rightJustified(10, ' '));
        f.close();

        EXPECT_EQ(count("IDID=?", {99999}), 1) << c.what;
        EXPECT_EQ(count("IDID=?", {1}), 3) << c.what;
        EXPECT_EQ(count("ANUL=?", {2015}), Households) << c.what;

        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(first + 1));
        f.write(old);
        f.close();
    }
}

// The indexes kept in the file beside the table: read by the next run while the table is
// unchanged; a table changed since, or a damaged file, gives the table's own rows.
TEST_F(PreparedIndexes, TheIndexFileBesideTheTableServesOnlyTheTableItWasMadeFrom)
{
    const QString side = t("CAP1.DBF") + ".index";
    // A table written just now may still change within the file system's time resolution.
    db.reset();
    prepare();
    db.waitForPreparedIndexes();
    EXPECT_FALSE(QFileInfo::exists(side));

    auto age = [&] { dateBack(t("CAP1.DBF"), QDateTime::currentDateTime().addSecs(-600)); };
    auto writeFirstId = [&](const QByteArray& id) {
        QFile f(t("CAP1.DBF"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        const qint64 first = qFromLittleEndian<quint16>(head.constData() + 8);
        ASSERT_TRUE(f.seek(first + 1));
        f.write(id.rightJustified(10, ' '));
    };
    const struct {
        const char* what;
        std::function<void()> change;
        qlonglong idOne, id99999;
    } cases[] = {
        {"table unchanged", [] {}, 4, 0},
        {"table written in place afterwards", [&] { writeFirstId("99999"); }, 3, 1},
        {"index file damaged", [&] {
             QFile f(side);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(f.size() / 2));
             const char c = f.peek(1).at(0);
             f.write(QByteArray(1, char(c ^ 0x01)));
         }, 4, 0},
        {"index file cut short", [&] { ASSERT_TRUE(QFile::resize(side, QFileInfo(side).size() - 9)); }, 4, 0},
        {"index file of an earlier layout", [&] {
             QFile f(side);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(7));
             f.write("1");
         }, 4, 0},
    };
    for (const auto& c : cases) {
        age();
        QFile::remove(side);
        db.reset();
        prepare();
        db.waitForPreparedIndexes();
        ASSERT_TRUE(QFileInfo::exists(side)) << c.what;
        c.change();
        for (bool ahead : {true, false}) {   // built ahead, or asked for by a statement first
            db.reset();
            if (ahead) {
                prepare();
                db.waitForPreparedIndexes();
            }
            EXPECT_EQ(count("IDID=?", {1}), c.idOne) << c.what << ahead;
            EXPECT_EQ(count("IDID=?", {99999}), c.id99999) << c.what << ahead;
            EXPECT_EQ(count("IDID=? AND ANUL=?", {Households, 2018}), 1) << c.what << ahead;
            EXPECT_EQ(count("ANUL=?", {2015}), Households) << c.what << ahead;
        }
        writeFirstId("1");
    }
}

// An index read from its file keeps its keys in a few arrays: looked up as they are, and made
// into the maps of a built index on the first change or walk over every key.
TEST_F(PreparedIndexes, AnIndexReadFromItsFileAnswersAsABuiltOneBeforeAndAfterAChange)
{
    const QString side = t("CAP1.DBF") + ".index";
    dateBack(t("CAP1.DBF"), QDateTime::currentDateTime().addSecs(-600));
    db.prepareIndexes({t("CAP1.DBF")}, {"IDID", "NUME"});
    db.waitForPreparedIndexes();
    ASSERT_TRUE(QFileInfo::exists(side));
    {
        sql::TableFile file(dbf::resolveTableFile(t("CAP1.DBF")));
        file.reload();
        const std::map<int, sql::ColumnIndex> stored = sql::loadIndexFile(file);
        ASSERT_EQ(stored.size(), 2u);
        for (const auto& [field, ix] : stored) {
            ASSERT_TRUE(ix.flat);
            EXPECT_EQ(ix.distinct(), size_t(ix.integer ? Households : Households * 4));
        }
        const sql::ColumnIndex& id = stored.at(file.reader->fieldIndex("IDID"));
        EXPECT_EQ(std::vector<quint32>(id.find(qint64(7)).begin(), id.find(qint64(7)).end()), (std::vector<quint32>{24, 25, 26, 27}));
        EXPECT_TRUE(id.find(qint64(Households + 1)).empty());
    }
    const QString from = " FROM " + q("CAP1.DBF");
    db.reset();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "read from the file" : "after a change");
        const qlonglong moved = round;   // the change moves one record of household 7 to 8
        EXPECT_EQ(count("IDID=?", {7}), 4 - moved);
        EXPECT_EQ(count("IDID IN (7, 8, 99999)", {}), 8);
        EXPECT_EQ(count("NUME=?", {"NUME 29"}), 1);
        EXPECT_EQ(count("NUME=? AND IDID=?", {"NUME 27", 8}), moved);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM (SELECT IDID" + from + " GROUP BY IDID)").toLongLong(), Households);
        EXPECT_EQ(db.scalar("SELECT MAX(IDID)" + from).toLongLong(), Households);
        if (round == 0)
            db.exec("UPDATE " + q("CAP1.DBF") + " SET IDID=? WHERE NUME=?", {8, "NUME 27"});
    }
}

// Each column's part of the index file is checked alone and handed on before the next is read:
// a statement waiting for one column need not wait for the rest of the file, and a damaged
// part costs only what comes after it.
TEST_F(PreparedIndexes, EachColumnOfTheIndexFileIsHandedOnOnceItsOwnPartIsChecked)
{
    const QString side = t("CAP1.DBF") + ".index";
    dateBack(t("CAP1.DBF"), QDateTime::currentDateTime().addSecs(-600));
    db.prepareIndexes({t("CAP1.DBF")}, {"IDID", "ANUL", "NUME"});
    db.waitForPreparedIndexes();
    ASSERT_TRUE(QFileInfo::exists(side));
    sql::TableFile file(dbf::resolveTableFile(t("CAP1.DBF")));
    file.reload();
    auto load = [&](const std::function<bool(const QString&)>& wanted, QStringList* handed) {
        return sql::loadIndexFile(file, wanted, nullptr, [&](int field, const sql::ColumnIndex& ix) {
            handed->append(file.fields[size_t(field)].name);
            if (field == file.reader->fieldIndex("IDID")) {
                EXPECT_EQ(ix.find(qint64(7)).size(), 4u);
            }
        });
    };
    QStringList handed;
    EXPECT_EQ(load({}, &handed).size(), 3u);
    EXPECT_EQ(handed, (QStringList{"IDID", "ANUL", "NUME"}));
    handed.clear();
    EXPECT_EQ(load([](const QString& c) { return c == "NUME"; }, &handed).size(), 1u);
    EXPECT_EQ(handed, QStringList{"NUME"});

    // The last column's part damaged: the file gives nothing, after the parts before it were handed on.
    {
        QFile f(side);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(f.size() - 9));
        const char c = f.peek(1).at(0);
        f.write(QByteArray(1, char(c ^ 0x01)));
    }
    handed.clear();
    EXPECT_TRUE(load({}, &handed).empty());
    EXPECT_EQ(handed, (QStringList{"IDID", "ANUL"}));
    db.reset();
    EXPECT_EQ(count("NUME=?", {"NUME 5"}), 1);
}

// A window asks for another column of a table the start-up prepared: it is built behind, and
// the file beside the table then keeps it with the others, so that a later run reads it from
// there instead of the table.
TEST_F(PreparedIndexes, AColumnAskedForLaterIsKeptBesideTheOthers)
{
    const QString table = t("CAP1.DBF");
    const QString side = table + ".index";
    const QDateTime aged = QDateTime::currentDateTime().addSecs(-600);
    auto setTime = [&] { dateBack(table, aged); };
    auto prepareName = [&] { db.prepareIndexes({table}, {"NUME"}); };
    setTime();
    db.reset();
    prepare();
    db.waitForPreparedIndexes();
    ASSERT_TRUE(QFileInfo::exists(side));
    EXPECT_EQ(count("IDID=?", {7}), 4);   // the start-up's indexes in use
    prepareName();
    db.waitForPreparedIndexes();
    EXPECT_EQ(count("NUME=?", {"NUME 5"}), 1);

    // The first record's name changed in place behind the engine's back, the table's time
    // put back: the file beside it still passes for the table's, so what comes from it shows.
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        ASSERT_TRUE(f.seek(qFromLittleEndian<quint16>(head.constData() + 8) + 1 + 10 + 6));
        f.write(QByteArray("ALTUL").leftJustified(20, ' '));
    }
    setTime();
    const struct {
        const char* what;
        bool prepared;
    } cases[] = {{"prepared as the windows open", true}, {"a statement first", false}};
    for (const auto& c : cases) {
        db.reset();
        if (c.prepared) {
            prepare();
            prepareName();
            db.waitForPreparedIndexes();
        }
        EXPECT_EQ(count("NUME=?", {"ALTUL"}), 0) << c.what;   // from the file, not the table
        EXPECT_EQ(count("IDID=?", {Households}), 4) << c.what;
        EXPECT_EQ(count("ANUL=?", {2016}), Households) << c.what;
    }
}

// A value asked for while its column's index is still being built is read from the table as
// it is now instead of waiting for the build: here the build is held until the statements
// have ended (or ten seconds have passed, which fails the test).
TEST_F(PreparedIndexes, AValueAskedForWhileItsIndexIsBuiltIsReadWithoutWaiting)
{
    testsupport::IndexBuildGate gate;
    db.exec("UPDATE " + q("CAP1.DBF") + " SET NUME=? WHERE IDID=? AND ANUL=?", {"", 9, 2015});
    db.exec("DELETE FROM " + q("CAP1.DBF") + " WHERE IDID=? AND ANUL=?", {10, 2015});
    db.reset();
    db.prepareIndexes({t("CAP1.DBF")}, {"NUME"});
    ASSERT_TRUE(gate.reached());
    const struct {
        QString value;
        qlonglong rows;
    } cases[] = {{"NUME 5", 1},  {"NUME 59999", 1}, {"NUME 60000", 0}, {"NUME 5 ", 0}, {"NUME", 0},
                 {"NUME 36", 0},   // deleted
                 {"", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(count("NUME=?", {c.value}), c.rows) << c.value.toStdString();
    // Written meanwhile: read as the file is now.
    db.exec("UPDATE " + q("CAP1.DBF") + " SET NUME=? WHERE IDID=? AND ANUL=?", {"NOU", 7, 2016});
    EXPECT_EQ(count("NUME=?", {"NOU"}), 1);
    EXPECT_EQ(count("NUME=? AND ANUL=?", {"NUME 5", 2016}), 1);
    EXPECT_FALSE(gate.heldToTheEnd);
    gate.open(100);
    db.waitForPreparedIndexes();
    EXPECT_EQ(count("NUME=?", {"NOU"}), 1);
    EXPECT_EQ(count("NUME=?", {"NUME 25"}), 0);
    EXPECT_EQ(count("NUME=?", {"NUME 26"}), 1);
}

// A value asked for while its column's index is still held back is looked up in the index file
// an earlier run left beside the table: its head and the one part that holds the key. Records
// changed behind the engine's back, the table's time put back, show that the answer came from
// the file; a damaged file is not trusted, and the value is read from the table instead.
TEST_F(PreparedIndexes, AValueAskedForWhileItsIndexIsHeldIsLookedUpInTheIndexFile)
{
    const QString table = t("CAP1.DBF");
    const QString side = table + ".index";
    const QDateTime aged = QDateTime::currentDateTime().addSecs(-600);
    auto setTime = [&] { dateBack(table, aged); };
    setTime();
    db.reset();
    db.prepareIndexes({table}, {"IDID", "NUME"});
    db.waitForPreparedIndexes();
    ASSERT_TRUE(QFileInfo::exists(side));
    // The first record now of household 99999 and named "ALTUL", in the table only.
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        ASSERT_TRUE(f.seek(qFromLittleEndian<quint16>(head.constData() + 8) + 1));
        f.write(QByteArray("99999").rightJustified(10, ' ') + QByteArray("2015").rightJustified(6, ' ')
                + QByteArray("ALTUL").leftJustified(20, ' '));
    }
    setTime();
    const struct {
        const char* where;
        QVariant value;
        qlonglong rows;
    } cases[] = {
        {"IDID=?", 99999, 0},          // the file's answer: no such household
        {"IDID=?", 1, 3},              // its four records, the changed one not equal any more
        {"IDID=?", 2, 4},
        {"IDID=?", 7.0, 4},
        {"IDID=?", 7.5, 0},
        {"IDID=?", Households, 4},
        {"IDID=?", Households + 1, 0},
        {"IDID=?", QVariant(), 0},
        {"NUME=?", "ALTUL", 0},        // the file's answer
        {"NUME=?", "NUME 5", 1},
        {"NUME=?", "NUME 59999", 1},
        {"NUME=?", "NUME 60000", 0},
        {"NUME=? AND IDID=?", "NUME 9", 1},
    };
    {
        testsupport::IndexBuildGate gate;
        db.reset();
        db.prepareIndexes({table}, {"IDID", "NUME"});
        ASSERT_TRUE(gate.reached());
        for (const auto& c : cases) {
            QVariantList params{c.value};
            if (QByteArray(c.where).contains("AND"))
                params << 3;
            EXPECT_EQ(count(c.where, params), c.rows) << c.where << " " << c.value.toString().toStdString();
        }
        // Every household, each found in its part of the file.
        qlonglong found = 0;
        for (int h = 2; h <= Households; h += 37)
            found += count("IDID=?", {h}) == 4 ? 1 : 0;
        EXPECT_EQ(found, (Households - 2) / 37 + 1);
        EXPECT_FALSE(gate.heldToTheEnd);
        gate.open(100);
    }

    // The name column's head damaged: the file is not trusted, the name is read from the table.
    {
        QFile f(side);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qsizetype at = f.readAll().indexOf(QByteArray("\x04\0\0\0NUME\0", 9));
        ASSERT_GT(at, 0);
        ASSERT_TRUE(f.seek(at + 9 + 4 + 4 + 2));
        const char c = f.peek(1).at(0);
        f.write(QByteArray(1, char(c ^ 0x01)));
    }
    setTime();
    testsupport::IndexBuildGate gate;
    db.reset();
    db.prepareIndexes({table}, {"NUME"});
    ASSERT_TRUE(gate.reached());
    EXPECT_EQ(count("NUME=?", {"ALTUL"}), 1);
    EXPECT_EQ(count("NUME=?", {"NUME 5"}), 1);
    EXPECT_FALSE(gate.heldToTheEnd);
    gate.open(100);
}

// Columns asked for while statements already run: every statement sees every row, whenever
// the builds come.
TEST_F(PreparedIndexes, ColumnsAskedForWhileStatementsRunSeeEveryRow)
{
    for (int round = 0; round < 12; ++round) {
        db.reset();
        prepare();
        if (round % 2) {
            EXPECT_EQ(count("IDID=?", {3}), 4) << round;
        }
        db.prepareIndexes({t("CAP1.DBF")}, {"NUME", "IDID"});
        if (round % 3 == 1)
            QThread::usleep(150 * round);
        else if (round % 3 == 2)
            db.waitForPreparedIndexes();
        const int h = round * 4 * 997 % (Households * 4);
        EXPECT_EQ(count("NUME=?", {QStringLiteral("NUME %1").arg(h)}), 1) << round;
        EXPECT_EQ(count("IDID=? AND ANUL=?", {h / 4 + 1, 2015}), 1) << round;
        db.exec("UPDATE " + q("CAP1.DBF") + " SET NUME=? WHERE IDID=? AND ANUL=?", {"NOU", h / 4 + 1, 2016});
        EXPECT_EQ(count("NUME=?", {"NOU"}), 1) << round;
        db.exec("UPDATE " + q("CAP1.DBF") + " SET NUME=? WHERE IDID=? AND ANUL=?",
                {QStringLiteral("NUME %1").arg(h + 1), h / 4 + 1, 2016});
    }
}

// The weekly pack leaves a table without deleted records as it is, and with it the index file
// beside it; a table with one is packed, whether an index file shows it or not.
TEST_F(PreparedIndexes, PackRewritesOnlyATableWithDeletedRecords)
{
    const QString table = t("CAP1.DBF");
    const QString side = table + ".index";
    auto ageAndIndex = [&] {
        dateBack(table, QDateTime::currentDateTime().addSecs(-600));
        db.reset();
        prepare();
        db.waitForPreparedIndexes();
        ASSERT_TRUE(QFileInfo::exists(side));
    };
    auto pack = [&] {
        sql::Table tb;
        tb.TableName = table;
        tb.Exclusive = true;
        tb.Open();
        tb.Pack();
        const int n = tb.RecordCount();
        tb.Close();
        return n;
    };
    ageAndIndex();
    const QByteArray bytes = testsupport::readFile(table), index = testsupport::readFile(side);
    const QDateTime time = QFileInfo(table).lastModified();
    for (bool withIndexFile : {true, false}) {
        if (!withIndexFile)
            QFile::remove(side);
        EXPECT_EQ(pack(), Households * 4) << withIndexFile;
        EXPECT_EQ(testsupport::readFile(table), bytes) << withIndexFile;
        EXPECT_EQ(QFileInfo(table).lastModified(), time) << withIndexFile;
        if (withIndexFile) {
            EXPECT_EQ(testsupport::readFile(side), index);
        }
    }
    // A deleted record, in the index file made afterwards or not.
    for (bool withIndexFile : {true, false}) {
        dbf::Table::open(table, dbf::Table::Write)->setDeleted(0, true);
        if (withIndexFile)
            ageAndIndex();
        EXPECT_EQ(pack(), Households * 4 - (withIndexFile ? 1 : 2)) << withIndexFile;
        db.reset();
        EXPECT_EQ(count("IDID=?", {1}), withIndexFile ? 3 : 2) << withIndexFile;
    }
}

// A table ordered by its indexes has the order of each prepared column's values made on the
// build's thread; a window can ask whether a statement needing them would wait.
TEST_F(PreparedIndexes, ATableOrderedByIndexesHasTheirRanksMadeBehind)
{
    testsupport::IndexBuildGate gate;
    db.exec("DELETE FROM " + q("CAP1.DBF") + " WHERE IDID=?", {10});
    db.reset();
    db.orderByIndexes(t("CAP1.DBF"));
    EXPECT_TRUE(db.indexesBuilt(t("CAP1.DBF"), {"NUME"}));   // none asked for
    db.prepareIndexes({t("CAP1.DBF")}, {"NUME"});
    ASSERT_TRUE(gate.reached());
    EXPECT_FALSE(db.indexesBuilt(t("CAP1.DBF"), {"ANUL", "NUME"}, 20));
    EXPECT_TRUE(db.indexesBuilt(t("CAP1.DBF"), {"ANUL"}));
    gate.open();
    EXPECT_TRUE(db.indexesBuilt(t("CAP1.DBF"), {"nume"}, 10000));
    // Taken as it was made: the place of each record among the values, a deleted one none.
    sql::TableFile file(dbf::resolveTableFile(t("CAP1.DBF")));
    file.reload();
    const int field = file.reader->fieldIndex("NUME");
    std::optional<sql::ColumnIndex> ix = sql::PreparedIndexes::instance().take(file, field);
    ASSERT_TRUE(ix.has_value());
    ASSERT_EQ(ix->ranks.size(), size_t(Households * 4));
    EXPECT_EQ(ix->ranks[36], sql::ColumnIndex::kNoRank);
    EXPECT_LT(ix->ranks[100], ix->ranks[1000]);   // "NUME 100" < "NUME 1000"
    EXPECT_GT(ix->ranks[2], ix->ranks[19999]);    // "NUME 2" > "NUME 19999"
    db.reset();
}

} // namespace

// A table that takes its ORDER BY from its indexes gives SQLite's own order (NULL first,
// text by its UTF-8 bytes, descending terms, an index's rows narrowed by a condition), equal
// values in record order, also after its records changed, without SQLite's sorter.
TEST(OrderByIndexes, GivesTheOrderOfSQLitesSorter)
{
    testsupport::TempDir dir;
    sql::Database& db = sql::Database::instance();
    db.reset();
    const QString path = dir.file("P.DBF");
    const QString p = sql::quotedTable(path);
    const dbf::Fields fields = {dbf::Field::decimal("ID", 6), dbf::Field::character("NUME", 12),
                                dbf::Field::decimal("NR", 6), dbf::Field::date("D")};
    dbf::create(path, fields);
    const QStringList names = {"ZETA", "ĂLA", "ALB", "", "Ștefan", "ALB", "zz", "Ion", "ȚARA", "ALBA"};
    int i = 0;
    dbf::replaceRecords(path, fields, [&](std::vector<QVariant>& r) {
        if (i == 90)
            return false;
        r = {i + 1, names[i % names.size()], i % 7 == 3 ? QVariant() : QVariant((i * 37) % 11 - 4),
             i % 5 == 0 ? QVariant() : QVariant(QDate(2015 + i % 3, 1 + i % 12, 1))};
        ++i;
        return true;
    });
    db.orderByIndexes(path);
    struct Case {
        const char* where;
        QVariantList params;
        const char* order;      // taken from the indexes
        const char* sqlOrder;   // the same order by SQLite's sorter, equal values by ID
    };
    const std::vector<Case> cases = {
        {"", {}, "NUME", "NUME||'', ID"},
        {"", {}, "NR DESC", "NR+0 DESC, ID"},
        {"", {}, "NUME DESC, NR", "NUME||'' DESC, NR+0, ID"},
        {"", {}, "D, NUME, NR DESC", "D||'', NUME||'', NR+0 DESC, ID"},
        {"WHERE NR=?", {2}, "NUME, D DESC", "NUME||'', D||'' DESC, ID"},
        {"WHERE NUME=? AND NR>?", {"ALB"}, "NR", "NR+0, ID"},
        {"WHERE NR IN (1,2,-4)", {}, "NUME DESC", "NUME||'' DESC, ID"},
    };
    const auto ids = [&](const QString& text, const QVariantList& params) {
        QStringList out;
        for (const sql::Row& r : db.select(text, params))
            out << r[0].toString();
        return out;
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            QVariantList params = c.params;
            if (QByteArray(c.where).contains("NR>?"))
                params << -2;
            const QString head = "SELECT ID FROM " + p + ' ' + c.where + " ORDER BY ";
            const QStringList expected = ids(head + c.sqlOrder, params);
            EXPECT_EQ(ids(head + c.order, params), expected) << round << ' ' << c.where << ' ' << c.order;
            QString plan;
            for (const sql::Row& r : db.select("EXPLAIN QUERY PLAN " + head + c.order, params))
                plan += r.back().toString() + ';';
            EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
            EXPECT_GT(expected.size(), 1) << c.where;
        }
        // Written: the order follows the values as they are now.
        db.exec("UPDATE " + p + " SET NUME=?, NR=? WHERE ID IN (2, 17, 44)", {"AAA", 2});
        db.exec("UPDATE " + p + " SET NR=NULL WHERE ID=?", {5});
        db.exec("DELETE FROM " + p + " WHERE ID IN (3, 8, 61)");
        db.exec("INSERT INTO " + p + " (ID, NUME, NR) VALUES (?, ?, ?)", {91, "ALB", 2});
    }
    db.reset();
}
