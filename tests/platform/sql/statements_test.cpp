// Statement shapes the register's features run, against a small data folder.
#include "sql_fixture.h"

namespace {

// Here whole statement shapes (joins, grouping, subqueries, copies between tables) run against a
// small set of related tables, and the rows they give are checked. SetUp links persons to volumes
// by IDVOL and to yearly records by IDID, while Cap5d.DBF and LOG.DBF start empty. Most tests
// compare rows through column or scalar; the record copy test also reads the file's bytes, and the
// index test reads SQLite's query plan. Expected rows depend on the order in which SetUp inserts
// them.
class Statements : public SqlTest {
protected:
    void SetUp() override
    {
        exec("CREATE TABLE " + q("Volume.DBF") + " (IDVOL DECIMAL(10,0), LOCALIT CHAR(40), TIPRA DECIMAL(6,0))");
        exec("CREATE TABLE " + q("Identificare.DBF")
             + " (IDID DECIMAL(10,0), IDVOL DECIMAL(10,0), POZ DECIMAL(6,0), ANULAT CHAR(2), NUME1 CHAR(68))");
        exec("CREATE TABLE " + q("Cap5d.DBF")
             + " (IDID DECIMAL(10,0), ANUL DECIMAL(6,0), S1 DECIMAL(12,0), S2 DECIMAL(12,0), S3 DECIMAL(12,0), S4 DECIMAL(12,0))");
        exec("CREATE TABLE " + q("Cap2b.DBF")
             + " (IDID DECIMAL(10,0), ANUL DECIMAL(6,0), RAND DECIMAL(6,0), SUPIN DECIMAL(12,0), SUPEX DECIMAL(12,0))");
        exec("CREATE TABLE " + q("LOG.DBF") + " (IDLOG DECIMAL(10,0), ACTIUNE CHAR(120))");

        const QString vol = "INSERT INTO " + q("Volume.DBF") + " (IDVOL, LOCALIT, TIPRA) VALUES (?, ?, ?)";
        exec(vol, {1, "Sat Unu", 1});
        exec(vol, {2, "Sat Doi", 2});
        exec(vol, {3, "Firme", 3});
        const QString id = "INSERT INTO " + q("Identificare.DBF") + " (IDID, IDVOL, POZ, ANULAT, NUME1) VALUES (?, ?, ?, ?, ?)";
        // ANULAT is bound as NULL here but reads back as '', because a blank CHAR is empty text.
        // The join and MIN tests depend on it.
        exec(id, {10, 1, 1, QVariant(), "Tudor"});
        exec(id, {11, 1, 2, "DA", "Sandu"});
        exec(id, {12, 2, 1, "NU", "Ştefan"});
        exec(id, {13, 3, 1, QVariant(), "Firma SRL"});
        exec(id, {14, 2, 2, QVariant(), "Ana"});
        const QString c2b = "INSERT INTO " + q("Cap2b.DBF") + " (IDID, ANUL, RAND, SUPIN, SUPEX) VALUES (?, ?, ?, ?, ?)";
        // Only person 10 has a second year, 2019; the grouping, outer join and delete tests are
        // built on that one record.
        exec(c2b, {10, 2018, 1, 2500, 500});
        exec(c2b, {10, 2019, 1, 2500, 500});
        exec(c2b, {10, 2018, 2, 100, 0});
        exec(c2b, {11, 2018, 1, 0, 0});
    }
};

TEST_F(Statements, MultiAssignmentUpdateReadsTheRowAsItWas)
{
    exec("INSERT INTO " + q("Cap5d.DBF") + " (IDID, ANUL, S1, S2, S3, S4) VALUES (1, 2015, 1, 2, 3, 4)");
    // The right-hand sides take the values from before the UPDATE, so S2 and S4 swap and S1 gets
    // the old 3. Done one after another, S2 would stay 2 and S1 would become 0.
    exec("UPDATE " + q("Cap5d.DBF") + " SET S4=S2, S2=S4, S3=0, S1=S3");
    const auto r = rows("SELECT S1, S2, S3, S4 FROM " + q("Cap5d.DBF"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0].toLongLong(), 3);
    EXPECT_EQ(r[0][1].toLongLong(), 4);
    EXPECT_EQ(r[0][2].toLongLong(), 0);
    EXPECT_EQ(r[0][3].toLongLong(), 2);
}

TEST_F(Statements, InsertSelectStarFromAnotherFolder)
{
    testsupport::TempDir other;
    // The source has the same file name, but for case, as the target and lies in another folder,
    // so the full path has to tell them apart.
    const QString src = u'"' + other.file("Cap2b.dbf") + u'"';
    exec("CREATE TABLE " + src + " (IDID DECIMAL(10,0), ANUL DECIMAL(6,0), RAND DECIMAL(6,0), SUPIN DECIMAL(12,0), SUPEX DECIMAL(12,0))");
    exec("INSERT INTO " + src + " VALUES (20, 2017, 1, 7, 8)");
    exec("INSERT INTO " + src + " VALUES (21, 2017, 1, 9, NULL)");
    EXPECT_EQ(exec("INSERT INTO " + q("Cap2b.DBF") + " SELECT * FROM " + src), 2);
    // SELECT * fills the columns by position, which works because both tables declare the same
    // fields in the same order.
    EXPECT_EQ(column("SELECT IDID FROM " + q("Cap2b.DBF")), QStringList({"10", "10", "10", "11", "20", "21"}));
    EXPECT_EQ(column("SELECT SUPEX FROM " + q("Cap2b.DBF") + " WHERE IDID=21"), QStringList({"NULL"}));
}

TEST_F(Statements, InsertSelectFromTheSameTableSeesOnlyTheOldRows)
{
    // The table is read and written at once. Four records must become exactly eight; if the scan
    // saw its own new records, it would go on copying them.
    exec("INSERT INTO " + q("Cap2b.DBF") + " SELECT IDID, 2020, RAND, SUPIN, SUPEX FROM " + q("Cap2b.DBF"));
    EXPECT_EQ(rows("SELECT * FROM " + q("Cap2b.DBF")).size(), 8u);
}

// A record copied whole through the hidden column keeps its bytes as the file holds them, the
// fields given beside it written over; the copies are found by the index at once. What is not
// a record of the table's form, or a change of it in place, is refused and writes nothing.
TEST_F(Statements, ARecordCopiedWholeKeepsItsBytesWithTheFieldsGivenBesideIt)
{
    exec("UPDATE " + q("Cap2b.DBF") + " SET SUPEX=NULL WHERE RAND=2");
    // The local t hides the fixture's method of that name, hence the qualified call for the path.
    const QString t = q("Cap2b.DBF"), path = SqlTest::t("Cap2b.DBF");
    EXPECT_EQ(rows("SELECT * FROM " + t)[0].size(), 5u);   // not among the columns of *
    // Looks up the year before it exists, so an index kept from this lookup has to take in the
    // copies made next.
    EXPECT_EQ(column("SELECT IDID FROM " + t + " WHERE ANUL=2020"), QStringList());
    // The hidden column brings the whole record, and ANUL given beside it replaces the year.
    // Records 0, 2 and 3 have ANUL 2018, so three copies are appended as 4, 5 and 6.
    EXPECT_EQ(exec(QString("INSERT INTO %1(%2, ANUL) SELECT %2, ? FROM %1 WHERE ANUL=?").arg(t, sql::kRecordColumn), {2020, 2018}), 3);
    EXPECT_EQ(column("SELECT IDID || '/' || RAND || '/' || SUPIN || '/' || IFNULL(SUPEX, 'NULL') FROM " + t + " WHERE ANUL=2020"),
              QStringList({"10/1/2500/500", "10/2/100/NULL", "11/1/0/0"}));
    // Byte for byte, the year aside.
    const QByteArray file = testsupport::readFile(path);
    // A DBF header holds its own length in bytes 8 and 9 and the record length in 10 and 11, low
    // byte first. The casts to quint8 keep bytes above 127 from turning negative.
    const int header = quint8(file[8]) | quint8(file[9]) << 8, length = quint8(file[10]) | quint8(file[11]) << 8;
    const auto record = [&](int i) { return file.mid(header + i * length, length); };
    const int year = 1 + 10;   // after the flag and IDID
    for (const auto& [from, to] : {std::pair{0, 4}, std::pair{2, 5}, std::pair{3, 6}}) {
        EXPECT_EQ(record(to).left(year), record(from).left(year)) << from;
        // ANUL is six characters wide and numbers stand at the right, so 2020 is written with two
        // spaces before it.
        EXPECT_EQ(record(to).mid(year, 6), QByteArray("  2020")) << from;
        EXPECT_EQ(record(to).mid(year + 6), record(from).mid(year + 6)) << from;
    }
    // The hidden column can also be compared. The copy differs from its source in the year, so it
    // equals only itself.
    EXPECT_EQ(column("SELECT COUNT(*) FROM " + t + " WHERE " + sql::kRecordColumn + "=(SELECT " + sql::kRecordColumn + " FROM " + t + " WHERE RAND=2 AND ANUL=2020)"),
              QStringList({"1"}));

    // In turn: a blob of the wrong length, text instead of a blob, a record one byte too long, and
    // a valid record put over existing ones by UPDATE.
    const QString refused[] = {
        QString("INSERT INTO %1(%2) VALUES (x'00')").arg(t, sql::kRecordColumn),
        QString("INSERT INTO %1(%2) VALUES ('text')").arg(t, sql::kRecordColumn),
        QString("INSERT INTO %1(%2) SELECT %2 || x'20' FROM %1").arg(t, sql::kRecordColumn),
        QString("UPDATE %1 SET %2=(SELECT %2 FROM %1 WHERE RAND=2 AND ANUL=2018)").arg(t, sql::kRecordColumn),
    };
    const QByteArray before = testsupport::readFile(path);
    for (const QString& statement : refused) {
        EXPECT_THROW(exec(statement), sql::SqlError) << statement.toStdString();
        EXPECT_EQ(testsupport::readFile(path), before) << statement.toStdString();
    }
}

TEST_F(Statements, JoinWithInKeepsBlankCancelFlags)
{
    // Tudor and Ana have a blank ANULAT. As '' it differs from 'DA' and they stay; as NULL the
    // comparison would be unknown and they would vanish. Sandu is left out by his flag and the
    // firm by TIPRA 3.
    const QStringList names = column(
        "SELECT A.NUME1 FROM " + q("Identificare.DBF") + " A JOIN " + q("Volume.DBF")
        + " B ON A.IDVOL=B.IDVOL WHERE B.TIPRA IN (1,2) AND A.ANULAT <> 'DA'");
    EXPECT_EQ(names, QStringList({"Tudor", "Ştefan", "Ana"}));
}

TEST_F(Statements, LeftJoinGivesNullForMissingRows)
{
    // The year is tested in the ON clause, so persons without a 2019 record still appear, with
    // NULL for RAND. In WHERE the same test would remove them.
    const auto r = rows("SELECT A.IDID, B.RAND FROM " + q("Identificare.DBF") + " A LEFT JOIN "
                        + q("Cap2b.DBF") + " B ON A.IDID=B.IDID AND B.ANUL=2019 ORDER BY A.IDID");
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0][1].toLongLong(), 1);
    EXPECT_TRUE(r[1][1].isNull());
}

TEST_F(Statements, GroupByHavingSum)
{
    // The sum of the years picks out groups that have 2018 alone. Person 10 with RAND 1 has 2018 +
    // 2019 = 4037 and falls out, leaving 10 with RAND 2, and 11.
    const auto r = rows("SELECT IDID, RAND, SUM(ANUL) AS SANUL FROM " + q("Cap2b.DBF")
                        + " WHERE ANUL>=2018 GROUP BY IDID, RAND HAVING SUM(ANUL)=2018");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0].toLongLong(), 10);
    EXPECT_EQ(r[0][1].toLongLong(), 2);
    EXPECT_EQ(r[1][0].toLongLong(), 11);
}

TEST_F(Statements, MaxOfAnEmptyTableIsNull)
{
    // An aggregate over no records still gives one row, holding NULL. AsInteger turns that into 0,
    // so code that reads a highest number gets 0 from an empty table.
    const QVariant v = db.scalar("SELECT MAX(IDLOG) AS MAX1 FROM " + q("LOG.DBF"));
    EXPECT_TRUE(v.isNull());
    sql::Query qy;
    qy.SQL << "SELECT MAX(IDLOG) AS MAX1" << "FROM " + q("LOG.DBF");
    qy.Open();
    EXPECT_EQ(qy.AsInteger("MAX1"), 0);
}

TEST_F(Statements, MaxOverChar)
{
    // MAX without a collation compares code points, so Ş comes after every plain Latin letter and
    // beats Tudor. COLLATE RO would put Tudor last.
    EXPECT_EQ(db.scalar("SELECT MAX(NUME1) FROM " + q("Identificare.DBF")).toString(), "Ştefan");
    // MIN passes over NULL, so getting '' and not 'DA' shows again that blank flags are text.
    EXPECT_EQ(db.scalar("SELECT MIN(ANULAT) FROM " + q("Identificare.DBF")).toString(), "");
}

TEST_F(Statements, AreaInHectaresDividesAsReal)
{
    // 2500 + 500 = 3000 as integers, and 3000 / 10000 would be 0. The decimal point here, or the
    // cast below, makes the division real and gives 0.3.
    EXPECT_DOUBLE_EQ(db.scalar("SELECT (SUPIN+SUPEX)/10000.0 FROM " + q("Cap2b.DBF") + " WHERE IDID=10 AND ANUL=2019").toDouble(), 0.3);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT CAST(SUPIN+SUPEX AS FLOAT)/10000 FROM " + q("Cap2b.DBF") + " WHERE IDID=10 AND ANUL=2019").toDouble(), 0.3);
}

TEST_F(Statements, UpperOfRomanianLetters)
{
    // SQLite's own UPPER and LOWER change only ASCII letters. Both the cedilla and the comma-below
    // forms of ş and ţ must be converted, each keeping its own form.
    EXPECT_EQ(db.scalar("SELECT UPPER(?)", {QString("ăîşţâ șț")}).toString(), QString("ĂÎŞŢÂ ȘȚ"));
    EXPECT_EQ(db.scalar("SELECT LOWER(?)", {QString("ĂÎŞŢ")}).toString(), QString("ăîşţ"));
    exec("UPDATE " + q("Identificare.DBF") + " SET NUME1=UPPER(NUME1) WHERE IDID=12");
    EXPECT_EQ(db.scalar("SELECT NUME1 FROM " + q("Identificare.DBF") + " WHERE IDID=12").toString(), QString("ŞTEFAN"));
}

TEST_F(Statements, DistinctWithOrderBy)
{
    EXPECT_EQ(column("SELECT DISTINCT IDID FROM " + q("Cap2b.DBF") + " ORDER BY IDID DESC"), QStringList({"11", "10"}));
}

TEST_F(Statements, OrderByCollateRo)
{
    EXPECT_EQ(column("SELECT NUME1 FROM " + q("Identificare.DBF") + " WHERE IDVOL<3 ORDER BY NUME1 COLLATE RO"),
              QStringList({"Ana", "Sandu", "Ştefan", "Tudor"}));
}

TEST_F(Statements, SubQueryAndUnion)
{
    // Person 10 has two records for 2018 but is listed once, as IN only asks whether a match
    // exists.
    EXPECT_EQ(column("SELECT NUME1 FROM " + q("Identificare.DBF") + " WHERE IDID IN (SELECT IDID FROM "
                     + q("Cap2b.DBF") + " WHERE ANUL=2018)"),
              QStringList({"Tudor", "Sandu"}));
    // UNION drops duplicates, so the three records of person 10 give a single 10.
    EXPECT_EQ(column("SELECT IDVOL FROM " + q("Volume.DBF") + " UNION SELECT IDID FROM " + q("Cap2b.DBF")),
              QStringList({"1", "2", "3", "10", "11"}));
}

TEST_F(Statements, DeleteWithWhereAndCount)
{
    // The return value is the number of records deleted; only the 2019 one differs from 2018.
    EXPECT_EQ(exec("DELETE FROM " + q("Cap2b.DBF") + " WHERE ANUL<>2018"), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + q("Cap2b.DBF")).toLongLong(), 3);
}

TEST_F(Statements, EqualitiesAreAnsweredFromTheIndex)
{
    // idxNum is the 1-based field of the equality used; 0 would be a scan of the whole file.
    auto plan = [&](const QString& text) { return column("EXPLAIN QUERY PLAN " + text, {10}, 3).join(" | ").toStdString(); };
    // The query has equalities on IDID, field 1, and ANUL, field 2. The plan takes IDID.
    EXPECT_EQ(plan("SELECT * FROM " + q("Cap2b.DBF") + " WHERE IDID=? AND ANUL=2018"),
              ("SCAN " + t("Cap2b.DBF") + " VIRTUAL TABLE INDEX 1:").toStdString());
    // A register of some size: the household is found first, then its volume.
    for (int i = 100; i < 400; ++i)
        exec("INSERT INTO " + q("Identificare.DBF") + " (IDID, IDVOL) VALUES (?, ?)", {i, 1 + i % 3});
    for (int i = 4; i < 40; ++i)
        exec("INSERT INTO " + q("Volume.DBF") + " (IDVOL) VALUES (?)", {i});
    // A is searched by IDID and B by IDVOL, each the first field of its table, hence INDEX 1
    // twice. The added records give the planner sizes that make A the outer table.
    EXPECT_EQ(plan("SELECT B.LOCALIT FROM " + q("Identificare.DBF") + " A JOIN " + q("Volume.DBF")
                   + " B ON A.IDVOL=B.IDVOL WHERE A.IDID=?"),
              "SCAN A VIRTUAL TABLE INDEX 1: | SCAN B VIRTUAL TABLE INDEX 1:");
    // Person 12 belongs to volume 2, so the indexed join must give that one village.
    EXPECT_EQ(column("SELECT B.LOCALIT FROM " + q("Identificare.DBF") + " A JOIN " + q("Volume.DBF")
                     + " B ON A.IDVOL=B.IDVOL WHERE A.IDID=?", {12}),
              QStringList({"Sat Doi"}));
}

// Neither spelling matches Cap2b.DBF exactly, and both must reach the same four records.
TEST_F(Statements, TablesNamedInAnyCase)
{
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM \"" + dir.path() + "/CAP2B.dbf\"").toLongLong(), 4);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM \"" + dir.path() + "/cap2b.DBF\"").toLongLong(), 4);
}

} // namespace
