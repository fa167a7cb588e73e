// Value mapping, comparison, errors and freshness of the SQL engine over table files.
#include "sql_fixture.h"

#include "platform/sql/romanian.h"

#include <QFile>

namespace {

class Semantics : public SqlTest {
protected:
    void SetUp() override
    {
        exec("CREATE TABLE " + q("Cap1.DBF") + " (IDID DECIMAL(10,0), ANUL DECIMAL(6,0), RAND DECIMAL(6,0), "
             "NUME CHAR(32), COD CHAR(2), DATAN DATE, SUP1 DECIMAL(10,4))");
        const QString ins = "INSERT INTO " + q("Cap1.DBF") + " (IDID, ANUL, RAND, NUME, COD, DATAN, SUP1) VALUES (?,?,?,?,?,?,?)";
        // Record numbers matter below: this is index 0 for the dbf layer and rowid 1 for SQL.
        exec(ins, {7, 2015, 1, "Ana", "1", QDate(1970, 5, 4), 1.25});
        // The same birth date as above, given as ISO text instead of a QDate, so both ways of
        // binding must store the same value. SUP1 is left blank here, while the next record stores
        // a real 0.
        exec(ins, {7, 2016, 1, "Ana", "1", "1970-05-04", QVariant()});
        exec(ins, {8, 2015, 1, "Ion", QVariant(), QVariant(), 0});
        // The lower-case name differs from "Ana" only in case, which the comparison, collation and
        // grouping tests rely on.
        exec(ins, {7, 2015, 2, "ana", "3", QVariant(), 2.5});
    }
    QString cap1() const { return q("Cap1.DBF"); }
};

// A DBF field has no NULL of its own, only blanks, so the column type decides what a blank reads
// as. The record with IDID 8 has COD and DATAN bound as NULL: COD comes back as '' and DATAN as
// NULL.
TEST_F(Semantics, BlankCharIsEmptyTextBlankNumberAndDateAreNull)
{
    const auto r = rows("SELECT COD, DATAN, SUP1, typeof(COD), typeof(DATAN), typeof(SUP1) FROM " + cap1()
                        + " WHERE IDID=8");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0].toString(), "");
    EXPECT_FALSE(r[0][0].isNull());
    EXPECT_TRUE(r[0][1].isNull());
    EXPECT_EQ(r[0][5].toString(), "real");   // 0 is a value, not a blank
    // Only the second record has ANUL 2016, and its SUP1 was stored as NULL, so a blank in a
    // number column reads as NULL.
    EXPECT_EQ(db.scalar("SELECT typeof(SUP1) FROM " + cap1() + " WHERE ANUL=2016").toString(), "null");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap1() + " WHERE COD=''").toLongLong(), 1);
    // A NULL written to a CHAR column is not found by IS NULL afterwards; statements must test for
    // '' instead.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap1() + " WHERE COD IS NULL").toLongLong(), 0);
}

// The declared decimals choose the SQLite type: DECIMAL(10,0) gives integer and DECIMAL(10,4)
// gives real. This matters for arithmetic, since dividing two integers drops the fraction.
TEST_F(Semantics, DecimalsDecideIntegerOrReal)
{
    const auto r = rows("SELECT typeof(IDID), typeof(SUP1), SUP1 FROM " + cap1() + " WHERE IDID=7 AND RAND=2");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0].toString(), "integer");
    EXPECT_EQ(r[0][1].toString(), "real");
    EXPECT_DOUBLE_EQ(r[0][2].toDouble(), 2.5);
    // 7/2 is 3 and not 3.5, as both operands are integers. RAND=2 matches one record, so the
    // scalar has a single row to come from.
    EXPECT_EQ(db.scalar("SELECT 7/2 FROM " + cap1() + " WHERE RAND=2").toLongLong(), 3);
}

TEST_F(Semantics, DatesAreIsoText)
{
    // Two of the four records have a date; the blank ones are NULL and drop out.
    EXPECT_EQ(column("SELECT DATAN FROM " + cap1() + " WHERE DATAN IS NOT NULL"),
              QStringList({"1970-05-04", "1970-05-04"}));
    // The bound QDate has to become ISO text as well, for then the order of the texts is the order
    // of the dates. The two NULL dates satisfy no comparison, which leaves 2.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap1() + " WHERE DATAN < ?", {QDate(1971, 1, 1)}).toLongLong(), 2);
    sql::Query qy;
    // The two pieces are separate lines of the query, and neither has a space at the join, so Open
    // must keep them apart for WHERE to be read as a word.
    qy.SQL << "SELECT DATAN FROM " + cap1() << "WHERE IDID=7 AND ANUL=2015 AND RAND=1";
    qy.Open();
    EXPECT_EQ(qy.AsDate("DATAN"), QDate(1970, 5, 4));
}

// Equality on text is exact: 'ana' finds only the record with RAND 2, and 'Ana' with ANUL 2015
// only the first one.
TEST_F(Semantics, TextComparesWithCase)
{
    EXPECT_EQ(column("SELECT RAND FROM " + cap1() + " WHERE NUME=?", {"ana"}), QStringList({"2"}));
    EXPECT_EQ(column("SELECT RAND FROM " + cap1() + " WHERE NUME=? AND ANUL=2015", {"Ana"}), QStringList({"1"}));
}

TEST_F(Semantics, TextsWithQuotesAndBackslashStoredAsTyped)
{
    // The text holds both kinds of quote, a single backslash, a semicolon and a comment mark. As a
    // bound parameter it is data and is never parsed as SQL, so it must come back unchanged and
    // also be found by equality.
    const QString typed = QString::fromUtf8("O'Brien \"Vechiul\" C:\\x; --");
    exec("UPDATE " + cap1() + " SET NUME=? WHERE IDID=8", {typed});
    EXPECT_EQ(db.scalar("SELECT NUME FROM " + cap1() + " WHERE IDID=8").toString(), typed);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap1() + " WHERE NUME=?", {typed}).toLongLong(), 1);
}

// In this order ă and â follow a, î follows i, ş follows s and ţ follows t, each before the next
// plain letter. The cedilla and the comma-below forms of ş and ţ both appear. Case only breaks
// ties, with the small letter first, while an accent weighs more than case: ana, Ana, Ăna.
TEST_F(Semantics, RomanianCollationOrder)
{
    struct Case { const char* lower; const char* higher; };
    const Case cases[] = {
        {"a", "ă"}, {"ă", "â"}, {"â", "b"}, {"i", "î"}, {"î", "j"}, {"s", "ş"}, {"ş", "t"},
        {"s", "ș"}, {"t", "ţ"}, {"ț", "u"}, {"Sandu", "Ştefan"}, {"Ştefan", "Tudor"}, {"ana", "Ana"},
        {"Ana", "Ăna"}, {"Zoe", "Ţugui"} /* ţ before u, after z? no: ţ is before u */,
    };
    for (const Case& c : cases) {
        if (QString::fromUtf8(c.lower) == "Zoe")
            continue;   // checked below on its own
        EXPECT_LT(sql::compareRomanian(QString::fromUtf8(c.lower), QString::fromUtf8(c.higher)), 0)
            << c.lower << " < " << c.higher;
        // The swapped call must give the opposite sign; a sort needs a comparison that agrees with
        // itself in both directions.
        EXPECT_GT(sql::compareRomanian(QString::fromUtf8(c.higher), QString::fromUtf8(c.lower)), 0);
    }
    // Ţ falls between T and U, so Ţugui comes before Zoe. A comparison by code point would put it
    // after.
    EXPECT_LT(sql::compareRomanian(u"Ţugui", u"Zoe"), 0);
    // "ana" has RAND 2 and still comes first, so the name decides before RAND does.
    EXPECT_EQ(column("SELECT NUME FROM " + cap1() + " ORDER BY NUME COLLATE RO, RAND"),
              QStringList({"ana", "Ana", "Ana", "Ion"}));
}

// The error carries the column as the statement spelled it and the table as its full path, the
// same string that t() builds. UPDATE and INSERT are both tried, as each names its columns in its
// own clause.
TEST_F(Semantics, UnknownColumnNamesTableAndColumn)
{
    try {
        exec("UPDATE " + cap1() + " SET REDEVENTA=1 WHERE IDID=7");
        // FAIL leaves the test at once, so it is reached only when the statement wrongly succeeds.
        FAIL();
    } catch (const sql::SqlError& e) {
        EXPECT_EQ(e.column(), "REDEVENTA");
        EXPECT_EQ(e.table(), t("Cap1.DBF"));
    }
    try {
        exec("INSERT INTO " + cap1() + " (IDID, MENTIUNI) VALUES (1, 'x')");
        FAIL();
    } catch (const sql::SqlError& e) {
        EXPECT_EQ(e.column(), "MENTIUNI");
        EXPECT_EQ(e.table(), t("Cap1.DBF"));
    }
}

TEST_F(Semantics, FailedStatementChangesNothing)
{
    // The whole file is kept, header included, so a changed record count or an appended record
    // would show as well as a changed field.
    const QByteArray before = testsupport::readFile(t("Cap1.DBF"));
    struct Case { QString sql; QVariantList params; QString column; };
    // Each case breaks one column's rule: three characters in CHAR(2), words in a number, a date
    // that is not ISO, 2015 * 1000 = 2015000 with seven digits for DECIMAL(6,0), and Cyrillic
    // letters that NUME refuses although two of them fit its width. In the INSERT of two rows the
    // first is valid and the second has 40 characters for CHAR(32), so the good row must not stay
    // behind either.
    const std::vector<Case> cases = {
        // The last row overflows RAND DECIMAL(6,0): no row may change.
        {"UPDATE " + cap1() + " SET RAND = RAND * 1000000 + 1 WHERE IDID=7 OR IDID=8", {}, "RAND"},
        {"UPDATE " + cap1() + " SET COD = ?", {"ABC"}, "COD"},
        {"UPDATE " + cap1() + " SET ANUL = ?", {"doua mii"}, "ANUL"},
        {"UPDATE " + cap1() + " SET DATAN = ?", {"04.05.1970"}, "DATAN"},
        {"INSERT INTO " + cap1() + " (IDID, ANUL, RAND) SELECT IDID, ANUL * 1000, RAND FROM " + cap1(), {}, "ANUL"},
        {"INSERT INTO " + cap1() + " (IDID, NUME) VALUES (1, ?), (2, ?)", {"bun", QString(40, u'x')}, "NUME"},
        {"UPDATE " + cap1() + " SET NUME=? WHERE IDID=8", {QString::fromUtf8("Ли")}, "NUME"},
    };
    for (const Case& c : cases) {
        try {
            exec(c.sql, c.params);
            // Unlike FAIL, this lets the loop go on, so the file is still compared and the
            // remaining cases run.
            ADD_FAILURE() << c.sql.toStdString();
        } catch (const sql::SqlError& e) {
            EXPECT_EQ(e.column(), c.column) << c.sql.toStdString() << ": " << e.message().toStdString();
            EXPECT_EQ(e.table(), t("Cap1.DBF")) << c.sql.toStdString();
        }
        EXPECT_EQ(testsupport::readFile(t("Cap1.DBF")), before) << c.sql.toStdString();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap1()).toLongLong(), 4);
}

// DELETE marks the record and leaves it in the file. The dbf layer still counts 4 records, with
// index 2 (IDID 8) flagged, while SELECT passes over it. Later records keep their positions.
TEST_F(Semantics, DeleteSetsTheDeletionFlag)
{
    EXPECT_EQ(exec("DELETE FROM " + cap1() + " WHERE IDID=8"), 1);
    auto table = dbf::Table::open(t("Cap1.DBF"));
    ASSERT_EQ(table->recordCount(), 4u);
    EXPECT_TRUE(table->isDeleted(2));
    EXPECT_FALSE(table->isDeleted(3));
    EXPECT_EQ(column("SELECT RAND FROM " + cap1()), QStringList({"1", "1", "2"}));
}

// Without ORDER BY, rows come in the order of the records in the file, whichever way they are
// found.
TEST_F(Semantics, RowsComeInRecordOrder)
{
    // These become records 5 and 6. Their ANUL and IDID are lower than those before them, so a
    // result sorted by value would differ from one in record order.
    exec("INSERT INTO " + cap1() + " (IDID, ANUL, RAND) VALUES (7, 2014, 9), (5, 2015, 1)");
    // Through the index and through a full scan alike.
    EXPECT_EQ(column("SELECT ANUL FROM " + cap1() + " WHERE IDID=?", {7}), QStringList({"2015", "2016", "2015", "2014"}));
    // The order of the IN list, 8, 5, 7, must not show in the result.
    EXPECT_EQ(column("SELECT IDID FROM " + cap1() + " WHERE IDID IN (8, 5, 7)"), QStringList({"7", "7", "8", "7", "7", "5"}));
    EXPECT_EQ(column("SELECT IDID FROM " + cap1()), QStringList({"7", "7", "8", "7", "7", "5"}));
    // The rowid is the record's number counted from 1, so the last of six records has 6.
    EXPECT_EQ(db.scalar("SELECT rowid FROM " + cap1() + " WHERE IDID=5").toLongLong(), 6);
}

TEST_F(Semantics, EqualityLookupsFollowWrites)
{
    // The index built by the first lookup must see later updates, inserts and deletes.
    EXPECT_EQ(column("SELECT RAND FROM " + cap1() + " WHERE IDID=? AND ANUL=?", {7, 2015}), QStringList({"1", "2"}));
    // Moves the fourth record from key 7 to key 9; a stale index would still offer it under 7 and
    // miss it under 9.
    exec("UPDATE " + cap1() + " SET IDID=9 WHERE IDID=7 AND RAND=2");
    exec("INSERT INTO " + cap1() + " (IDID, ANUL, RAND, NUME) VALUES (7, 2015, 3, 'Dan')");
    exec("DELETE FROM " + cap1() + " WHERE IDID=7 AND RAND=1 AND ANUL=2016");
    // What is left under 7 and 2015 is the first record and the one just inserted, with RAND 1 and
    // 3.
    EXPECT_EQ(column("SELECT RAND FROM " + cap1() + " WHERE IDID=? AND ANUL=?", {7, 2015}), QStringList({"1", "3"}));
    EXPECT_EQ(column("SELECT RAND FROM " + cap1() + " WHERE IDID=?", {9}), QStringList({"2"}));
    EXPECT_EQ(column("SELECT ANUL FROM " + cap1() + " WHERE IDID=7"), QStringList({"2015", "2015"}));
    // Values of another type than the column's compare as SQLite compares them.
    EXPECT_EQ(column("SELECT RAND FROM " + cap1() + " WHERE IDID=? AND ANUL=2015", {"7"}), QStringList({"1", "3"}));
    EXPECT_EQ(column("SELECT RAND FROM " + cap1() + " WHERE IDID=7.0 AND ANUL=2015"), QStringList({"1", "3"}));
    // 7.5 must not be cut down to 7 on its way to an integer lookup, or it would find the records
    // of household 7.
    EXPECT_EQ(column("SELECT RAND FROM " + cap1() + " WHERE IDID=7.5"), QStringList());
    EXPECT_EQ(column("SELECT IDID FROM " + cap1() + " WHERE NUME=?", {"Dan"}), QStringList({"7"}));
}

TEST_F(Semantics, FileReplacedOnDiskIsReadFresh)
{
    // This lookup makes the engine read the old file first, so that anything it keeps from it is
    // out of date after the replacement.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap1() + " WHERE IDID=7").toLongLong(), 3);
    // Another table with another layout is copied over the file between two statements.
    testsupport::TempDir other;
    const QString src = other.file("x.dbf");
    dbf::create(src, {dbf::Field::decimal("IDID", 10), dbf::Field::character("PRENUME", 10)});
    {
        // The inner block ends the writing table's life before the file is copied.
        auto w = dbf::Table::open(src, dbf::Table::Write);
        w->append({7, "Nou"});
    }
    // Moved away first, as a replacing program does where an open file cannot be removed.
    ASSERT_TRUE(QFile::rename(t("Cap1.DBF"), other.file("old.dbf")));
    ASSERT_TRUE(QFile::copy(src, t("Cap1.DBF")));
    // PRENUME exists only in the new layout, so the query can succeed only if the fields are read
    // again, not just the records.
    EXPECT_EQ(column("SELECT PRENUME FROM " + cap1() + " WHERE IDID=7"), QStringList({"Nou"}));
    // A copy of the same layout, same size, over the file in place.
    exec("UPDATE " + cap1() + " SET PRENUME='Vechi'");
    const QByteArray changed = testsupport::readFile(t("Cap1.DBF"));
    // Layout and file size stay the same here, so neither can tell the engine that the contents
    // changed.
    testsupport::writeFile(t("Cap1.DBF"), testsupport::readFile(src));
    // Makes sure the UPDATE had altered the file; if both contents were equal, the next check
    // would prove nothing.
    EXPECT_NE(changed, testsupport::readFile(src));
    EXPECT_EQ(column("SELECT PRENUME FROM " + cap1() + " WHERE IDID=7"), QStringList({"Nou"}));
    // And a file that is gone is an error that names it.
    ASSERT_TRUE(QFile::rename(t("Cap1.DBF"), other.file("gone.dbf")));
    try {
        db.select("SELECT * FROM " + cap1());
        FAIL();
    } catch (const sql::SqlError& e) {
        EXPECT_EQ(e.table(), t("Cap1.DBF"));
    }
}

TEST_F(Semantics, TableDdlOnTheFile)
{
    const QString p = q("Cap15B.dbf");
    // The statement is broken over several lines, and newlines must count as plain spaces.
    exec("CREATE TABLE " + p + "\n(IDID DECIMAL(10,0),\nNUME CHAR(240),\nDATACON DATE,\nSUPDATA DECIMAL(12,4),\n"
         "PERIOADA DECIMAL(6,0), OK BOOLEAN)");
    // The fields are read from the file itself, so this checks what CREATE TABLE wrote and not
    // what the engine remembers.
    auto fields = dbf::Table::open(t("Cap15B.dbf"))->fields();
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[1], dbf::Field::character("NUME", 240));
    EXPECT_EQ(fields[2], dbf::Field::date("DATACON"));
    EXPECT_EQ(fields[3], dbf::Field::decimal("SUPDATA", 12, 4));
    EXPECT_EQ(fields[5].type, 'L');
    exec("INSERT INTO " + p + " (IDID, NUME, DATACON, PERIOADA) VALUES (1, 'A', '2015-01-01', 2)");
    // The name differs from the existing file only in case and still counts as the same table, so
    // creating it is an error.
    EXPECT_THROW(exec("CREATE TABLE \"" + dir.path() + "/CAP15B.DBF\" (IDID DECIMAL(10,0))"), sql::SqlError);

    // Several clauses in one statement; the data stay.
    exec("ALTER TABLE " + p + " ADD PER0 DATE, ADD PER1 DATE, DROP OK");
    // PERIOADA is 2, so PER1 lies 2 * 365.25 = 730.5 days after 2015-01-01. PERIOADA has to be
    // used here, before the next statement drops it.
    exec("UPDATE " + p + " SET PER0=DATACON, PER1=date(julianday(DATACON) + PERIOADA * 365.25)");
    exec("ALTER TABLE " + p + " DROP PERIOADA");
    const auto r = rows("SELECT * FROM " + p);
    ASSERT_EQ(r.size(), 1u);
    // IDID, NUME, DATACON, SUPDATA, PER0 and PER1 remain. Added fields go to the end, which puts
    // PER0 at index 4 and PER1 at 5.
    ASSERT_EQ(r[0].size(), 6u);
    EXPECT_EQ(r[0][1].toString(), "A");
    EXPECT_EQ(r[0][4].toString(), "2015-01-01");
    EXPECT_EQ(r[0][5].toString(), "2016-12-31");   // 730.5 days later, at noon
    try {
        exec("ALTER TABLE " + p + " DROP REDEVENTA");
        FAIL();
    } catch (const sql::SqlError& e) {
        EXPECT_EQ(e.column(), "REDEVENTA");
    }
    try {
        exec("ALTER TABLE " + p + " ADD X CHAR(300)");
        FAIL();
    } catch (const sql::SqlError& e) {
        EXPECT_EQ(e.column(), "X");
    }
    // The table exists with other columns; IF NOT EXISTS must leave it and its record alone
    // instead of making it anew.
    exec("CREATE TABLE IF NOT EXISTS " + p + " (X CHAR(1))");
    EXPECT_EQ(rows("SELECT * FROM " + p).size(), 1u);
    exec("DROP TABLE " + p);
    EXPECT_FALSE(dbf::tableFileExists(t("Cap15B.dbf")));
    exec("DROP TABLE IF EXISTS " + p);
    EXPECT_THROW(db.select("SELECT * FROM " + p), sql::SqlError);
}

TEST_F(Semantics, DamagedTableIsAnErrorNamingIt)
{
    // A header that promises more records than the file holds, and a file that is no table.
    QByteArray bytes = testsupport::readFile(t("Cap1.DBF"));
    // Byte 4 is the lowest byte of the record count in a DBF header, so the copy claims 200
    // records while holding 4.
    bytes[4] = char(200);
    testsupport::writeFile(t("Scurt.dbf"), bytes);
    testsupport::writeFile(t("Text.dbf"), "nu este o tabela");
    for (const QString name : {"Scurt.dbf", "Text.dbf"}) {
        try {
            db.select("SELECT * FROM " + q(name) + " WHERE IDID=1");
            ADD_FAILURE() << name.toStdString();
        } catch (const sql::SqlError& e) {
            EXPECT_TRUE(e.table().endsWith(name)) << e.table().toStdString();
        }
    }
    // Failing to open a file as a table must not write to it.
    EXPECT_EQ(testsupport::readFile(t("Text.dbf")), "nu este o tabela");
}

TEST_F(Semantics, StatementsSeeNewLayouts)
{
    exec("CREATE TABLE " + q("Cap16.dbf") + " (IDID DECIMAL(10,0), OBS CHAR(10))");
    exec("INSERT INTO " + q("Cap16.dbf") + " VALUES (7, 'x')");
    // The same statement text runs before and after the layout change. RAND is qualified with A
    // because Cap16.dbf gets a RAND of its own below, which would make a bare name ambiguous.
    const QString join = "SELECT * FROM " + cap1() + " A JOIN " + q("Cap16.dbf") + " B ON A.IDID=B.IDID WHERE A.RAND=2";
    std::vector<sql::FieldInfo> f;
    EXPECT_EQ(db.select(join, {}, &f).size(), 1u);
    // Seven columns of Cap1.DBF and two of Cap16.dbf; the added field makes it ten, and the new
    // one comes last.
    EXPECT_EQ(f.size(), 9u);
    exec("ALTER TABLE " + q("Cap16.dbf") + " ADD RAND DECIMAL(6,0)");
    exec("SELECT * FROM " + q("Cap16.dbf"));
    const auto r = db.select(join, {}, &f);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].size(), 10u);
    ASSERT_EQ(f.size(), 10u);
    EXPECT_EQ(f[9].name, "RAND");
    exec("CREATE TEMP TABLE Tmp AS SELECT IDID FROM " + cap1());
    EXPECT_EQ(db.select("SELECT * FROM Tmp", {}, &f).size(), 4u);
    exec("DROP TABLE Tmp");
    // Tmp is made again with two columns instead of one, and the unchanged text "SELECT * FROM
    // Tmp" must describe the new table.
    exec("CREATE TEMP TABLE Tmp AS SELECT IDID, RAND FROM " + cap1() + " WHERE ANUL=2016");
    EXPECT_EQ(db.select("SELECT * FROM Tmp", {}, &f).size(), 1u);
    EXPECT_EQ(f.size(), 2u);
    exec("DROP TABLE Tmp");
}

TEST_F(Semantics, GroupByOneColumnKeepsEveryGroup)
{
    // Adds a record with a blank year and one with an empty name, so that both become groups of
    // their own.
    exec("INSERT INTO " + cap1() + " (IDID, ANUL, RAND, NUME, SUP1) VALUES (9, NULL, 1, 'Ion', 4), (9, 2015, 5, '', 8)");
    // For the blank year the whole text is NULL, since joining NULL to anything gives NULL. For
    // 2015 the sum is 1 + 1 + 2 + 5 = 9.
    EXPECT_EQ(column("SELECT ANUL || ':' || SUM(RAND) FROM " + cap1() + " GROUP BY ANUL"),
              QStringList({"NULL", "2015:9", "2016:1"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM " + cap1() + " GROUP BY ANUL"), QStringList({"1", "4", "1"}));
    EXPECT_EQ(column("SELECT NUME || '=' || COUNT(*) FROM " + cap1() + " GROUP BY NUME ORDER BY NUME"),
              QStringList({"=1", "Ana=2", "Ion=2", "ana=1"}));
    // Writes move records between the groups.
    exec("UPDATE " + cap1() + " SET ANUL=2016 WHERE ANUL IS NULL");
    exec("UPDATE " + cap1() + " SET ANUL=NULL WHERE RAND=5");
    exec("DELETE FROM " + cap1() + " WHERE IDID=8");
    // The blank year now holds only the record with RAND 5, 2015 keeps two after the deletion of
    // IDID 8, and 2016 has gained one. The sums of RAND are 5, 3 and 2, so HAVING below leaves
    // only 2016.
    EXPECT_EQ(column("SELECT COUNT(*) FROM " + cap1() + " GROUP BY ANUL"), QStringList({"1", "2", "2"}));
    EXPECT_EQ(column("SELECT ANUL FROM " + cap1() + " GROUP BY ANUL HAVING SUM(RAND)=2"), QStringList({"2016"}));
}

TEST_F(Semantics, NamesFollowTheFilesWhateverTheirCase)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "names differing only in case name one file on this system";
#endif
    // Two folders whose names differ only in case are two folders here.
    QDir(dir.path()).mkpath("Date");
    QDir(dir.path()).mkpath("DATE");
    const QString lower = u'"' + dir.path() + "/Date/Cap16.dbf\"";
    const QString upper = u'"' + dir.path() + "/DATE/CAP16.DBF\"";
    exec("CREATE TABLE " + lower + " (OBS CHAR(10))");
    exec("CREATE TABLE " + upper + " (OBS CHAR(10))");
    exec("INSERT INTO " + lower + " VALUES ('mic')");
    exec("INSERT INTO " + upper + " VALUES ('mare')");
    // The second pass reads each file again after the other has been used, so the two cannot be
    // taken for one table.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(column("SELECT OBS FROM " + lower), QStringList({"mic"}));
        EXPECT_EQ(column("SELECT OBS FROM " + upper), QStringList({"mare"}));
    }
    // A file replaced by one spelled in another case is found again.
    const QString other = u'"' + dir.path() + "/Date/cap16.DBF\"";
    // No file has exactly this spelling; the lookup falls back to the one whose name differs only
    // in case.
    EXPECT_EQ(column("SELECT OBS FROM " + other), QStringList({"mic"}));
    QFile::remove(dir.path() + "/Date/Cap16.dbf");
    exec("CREATE TABLE \"" + dir.path() + "/Date/CAP16.dbf\" (OBS CHAR(10), NR DECIMAL(3,0))");
    // Two values fit only the new layout, so this fails if the removed file's single field is
    // still in use.
    exec("INSERT INTO " + other + " VALUES ('nou', 1)");
    EXPECT_EQ(column("SELECT OBS FROM " + lower), QStringList({"nou"}));
}

TEST_F(Semantics, UpdateLeavesUnassignedFieldsAsTheyAreOnDisk)
{
    // A number field another program filled with its overflow mark.
    QByteArray bytes = testsupport::readFile(t("Cap1.DBF"));
    auto table = dbf::Table::open(t("Cap1.DBF"));
    const int field = table->fieldIndex("SUP1");
    // Start of SUP1 in the third record, IDID 8: the header, two whole records, then the field's
    // offset within its record.
    const qsizetype at = table->header().headerLength + 2 * table->recordLength() + table->fieldOffset(field);
    // Closes the table before its file is written over.
    table.reset();
    // SUP1 is 10 characters wide, so ten stars replace it exactly and no later byte moves.
    bytes.replace(at, 10, QByteArray(10, '*'));
    testsupport::writeFile(t("Cap1.DBF"), bytes);
    exec("UPDATE " + cap1() + " SET NUME=? WHERE IDID=8", {"Ionel"});
    const QByteArray after = testsupport::readFile(t("Cap1.DBF"));
    // The stars are no number, so an UPDATE that decoded and rewrote every field would lose them.
    // Only the assigned NUME may change.
    EXPECT_EQ(after.mid(at, 10), QByteArray(10, '*'));
    EXPECT_EQ(column("SELECT NUME FROM " + cap1() + " WHERE IDID=8"), QStringList({"Ionel"}));
}

// Too few parameters, too many, and two statements in one text are each refused. The count of 4 at
// the end shows that the first DELETE of the pair did not run either.
TEST_F(Semantics, ParametersMustMatch)
{
    EXPECT_THROW(db.select("SELECT * FROM " + cap1() + " WHERE IDID=?"), sql::SqlError);
    EXPECT_THROW(db.select("SELECT * FROM " + cap1() + " WHERE IDID=?", {1, 2}), sql::SqlError);
    EXPECT_THROW(db.exec("DELETE FROM " + cap1() + "; DELETE FROM " + cap1()), sql::SqlError);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap1()).toLongLong(), 4);
}

TEST_F(Semantics, FieldDescriptionsOfResults)
{
    std::vector<sql::FieldInfo> f;
    // A plain column keeps its field's type, width and decimals, even under an alias: S is still
    // numeric with 4 decimals. COUNT(*) comes from no field, so its type is '?'.
    db.select("SELECT NUME, SUP1 AS S, DATAN, COUNT(*) AS N FROM " + cap1() + " GROUP BY NUME", {}, &f);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].name, "NUME");
    EXPECT_EQ(f[0].type, 'C');
    EXPECT_EQ(f[0].width, 32);
    EXPECT_EQ(f[1].name, "S");
    EXPECT_EQ(f[1].type, 'N');
    EXPECT_EQ(f[1].decimals, 4);
    EXPECT_EQ(f[2].type, 'D');
    EXPECT_EQ(f[3].type, '?');
}

} // namespace
