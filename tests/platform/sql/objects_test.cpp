// The query object (cursor, Locate, filter) and the table object (record-order walk, edit,
// append, delete, pack).
#include "sql_fixture.h"

#include <QDate>
#include <QFile>
#include <QtEndian>

#include <thread>

namespace {

// The four records stand in a known order that the tests count on: IDID 1 occurs twice, and "Doi"
// is the only OBS with a capital, which tells an exact match from one that ignores case.
class Objects : public SqlTest {
protected:
    void SetUp() override
    {
        exec("CREATE TABLE " + q("Cap16.DBF") + " (IDID DECIMAL(10,0), RAND DECIMAL(6,0), OBS CHAR(20))");
        const QString ins = "INSERT INTO " + q("Cap16.DBF") + " (IDID, RAND, OBS) VALUES (?, ?, ?)";
        exec(ins, {1, 1, "unu"});
        exec(ins, {1, 2, "Doi"});
        exec(ins, {2, 1, "trei"});
        exec(ins, {3, 1, "patru"});
    }
    // There is no ORDER BY, and the tests expect the rows in the order SetUp inserted them, so
    // RecNo 3 is "trei".
    void open(sql::Query& qy)
    {
        qy.SQL << "SELECT IDID, RAND, OBS" << "FROM " + q("Cap16.DBF");
        qy.Open();
    }
};

TEST_F(Objects, QueryWalksItsRows)
{
    sql::Query qy;
    open(qy);
    EXPECT_TRUE(qy.Active());
    EXPECT_EQ(qy.RecordCount(), 4);
    EXPECT_TRUE(qy.Bof());
    EXPECT_EQ(qy.RecNo(), 1);
    QStringList seen;
    for (; !qy.Eof(); qy.Next())
        seen << qy.AsString("OBS");
    EXPECT_EQ(seen, QStringList({"unu", "Doi", "trei", "patru"}));
    // The loop left the query at its end; Last brings it back onto row 4, so that Prior then lands
    // on row 3.
    qy.Last();
    EXPECT_EQ(qy.AsInteger("IDID"), 3);
    qy.Prior();
    // Column names are matched without regard to case; a name the result does not have throws, as
    // checked below.
    EXPECT_EQ(qy.AsString("obs"), "trei");
    EXPECT_EQ(qy.Field(2).width, 20);
    EXPECT_THROW(qy.FieldByName("NUME"), sql::SqlError);
}

TEST_F(Objects, CursorReadsRowsOneAtATimeToTheEnd)
{
    sql::Cursor cur;
    // IDID<3 leaves "unu", "Doi" and "trei". Descending by bytes, the capital D sorts below the
    // small letters, so "Doi" comes last.
    cur.SQL << "SELECT IDID, RAND, OBS" << "FROM " + q("Cap16.DBF") << "WHERE IDID<? ORDER BY OBS DESC";
    cur.Params << 3;
    cur.Open();
    EXPECT_TRUE(cur.Active());
    EXPECT_EQ(cur.Field(2).width, 20);
    EXPECT_EQ(cur.FieldIndex("obs"), 2);
    QStringList seen;
    for (; !cur.Eof(); cur.Next()) {
        seen << QString::number(cur.RecNo()) + cur.FieldByName("OBS").toString();
        // Another statement may run while the walk stands on a row.
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + q("Cap16.DBF")).toInt(), 4);
    }
    // RecNo counts rows in result order from 1, not records of the file: "trei" is record 3 but
    // row 2. Past the end it is 0, and reading a value there throws.
    EXPECT_EQ(seen, QStringList({"1unu", "2trei", "3Doi"}));
    EXPECT_EQ(cur.RecNo(), 0);
    EXPECT_THROW(cur.Value(0), sql::SqlError);
    cur.Next();   // past the end: stays there
    EXPECT_TRUE(cur.Eof());
    cur.Close();
    EXPECT_FALSE(cur.Active());

    // An empty result is at its end at once; a write is refused before anything is written.
    cur.Params = {0};
    cur.Open();
    EXPECT_TRUE(cur.Eof());
    sql::Cursor write;
    write.SQL << "DELETE FROM " + q("Cap16.DBF");
    EXPECT_THROW(write.Open(), sql::SqlError);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + q("Cap16.DBF")).toInt(), 4);
    sql::Cursor unknown;
    unknown.SQL << "SELECT NUME FROM " + q("Cap16.DBF");
    // A column that does not exist is reported by Open, before any row is asked for.
    EXPECT_THROW(unknown.Open(), sql::SqlError);
}

// A row copied in one block reads back, on another thread, the values the cursor gives: every
// kind of value, in the order asked, a column twice, nothing past the last.
TEST_F(Objects, CopiedRowGivesTheCursorsValues)
{
    exec("CREATE TABLE " + q("Cap2b.DBF") + " (IDID DECIMAL(10,0), SUPIN DECIMAL(10,4), NUME CHAR(30), DATAELIB DATE)");
    // The first record fills each column, the second only IDID, so NULLs are copied as well.
    exec("INSERT INTO " + q("Cap2b.DBF") + " (IDID, SUPIN, NUME, DATAELIB) VALUES (?, ?, ?, ?)",
         {7, 0.1234, QString::fromUtf8("Ţărână Ăşa"), QDate(2017, 3, 9)});
    exec("INSERT INTO " + q("Cap2b.DBF") + " (IDID) VALUES (?)", {8});
    sql::Cursor cur;
    // The blob starts with a zero byte, which would cut it short if it were handled as a C string,
    // and E is an empty text, which must not turn into NULL.
    cur.SQL << "SELECT IDID, SUPIN, NUME, DATAELIB, X'00FF41' AS B, '' AS E" << "FROM " + q("Cap2b.DBF") << "ORDER BY IDID";
    cur.Open();
    // Indexes into the copy are positions in this list, not column numbers: copy.Value(0) is
    // column 5, and both Value(2+1-0) and later positions follow the list, with column 2 at
    // positions 3 and 6.
    const std::vector<int> columns{5, 4, 3, 2, 1, 0, 2};
    for (; !cur.Eof(); cur.Next()) {
        const sql::RowCopy copy = cur.Copy(columns);
        std::vector<QVariant> read;
        // The loop runs to Count() inclusive, one past the last value on purpose. Joining at once
        // keeps the captured locals alive for the thread and makes its writes to read visible
        // before the checks.
        std::thread([&] {
            for (int i = 0; i <= copy.Count(); ++i)
                read.push_back(copy.Value(i));
        }).join();
        // Seven columns asked for plus the one read past the end, which must come back as an
        // invalid QVariant.
        ASSERT_EQ(read.size(), columns.size() + 1);
        for (size_t i = 0; i < columns.size(); ++i) {
            const QVariant expected = cur.Value(columns[i]);
            EXPECT_EQ(read[i].typeId(), expected.typeId()) << i;
            EXPECT_EQ(read[i], expected) << i;
        }
        EXPECT_FALSE(read.back().isValid());
    }
    EXPECT_THROW(cur.Copy({0}), sql::SqlError);   // no current row
}

TEST_F(Objects, LocateReportsNotFoundAndStaysPut)
{
    sql::Query qy;
    open(qy);
    EXPECT_TRUE(qy.Locate("OBS", "trei"));
    EXPECT_EQ(qy.RecNo(), 3);
    // Without the third argument the comparison is exact, so "doi" does not match "Doi". The
    // failed search leaves the cursor on row 3.
    EXPECT_FALSE(qy.Locate("OBS", "doi"));
    EXPECT_EQ(qy.RecNo(), 3);
    EXPECT_TRUE(qy.Locate("OBS", "doi", true));
    EXPECT_EQ(qy.RecNo(), 2);
    EXPECT_TRUE(qy.Locate("IDID", 3));
    EXPECT_EQ(qy.AsString("OBS"), "patru");
    EXPECT_FALSE(qy.Locate("IDID", 9));
    EXPECT_EQ(qy.AsString("OBS"), "patru");
}

TEST_F(Objects, FilterNarrowsAndWidens)
{
    sql::Query qy;
    open(qy);
    // Starting from the last row shows that setting a filter moves the cursor to the first row
    // that passes, "unu".
    qy.Last();
    qy.SetFilter([](const sql::Query& r) { return r.AsInteger("IDID") == 1; });
    EXPECT_TRUE(qy.Filtered());
    EXPECT_EQ(qy.RecordCount(), 2);
    EXPECT_EQ(qy.AsString("OBS"), "unu");
    EXPECT_FALSE(qy.Locate("OBS", "trei"));   // hidden rows are not found
    qy.SetFilter([](const sql::Query& r) { return r.AsInteger("IDID") == 9; });
    EXPECT_EQ(qy.RecordCount(), 0);
    EXPECT_TRUE(qy.Eof());
    // With every row filtered out there is no current row, so reading a field throws instead of
    // giving an empty value.
    EXPECT_THROW(qy.FieldByName("OBS"), sql::SqlError);
    qy.ClearFilter();
    EXPECT_EQ(qy.RecordCount(), 4);
    EXPECT_TRUE(qy.Locate("OBS", "trei"));
}

TEST_F(Objects, QueryReadOnDemandGivesTheValuesOfTheWholeRead)
{
    // Every kind of value a statement gives, across more rows than one read asks for.
    exec("CREATE TABLE " + q("Cap3.DBF") + " (N DECIMAL(8,0), R DECIMAL(8,2), OBS CHAR(20), D DATE)");
    // Each value of N belongs to one of these rows only, so records with equal N are identical and
    // their order within ORDER BY N cannot affect the comparison.
    const QVariantList values[] = {
        {1, 1.25, QStringLiteral("unu"), QDate(2017, 3, 1)},
        {QVariant(), QVariant(), QString(), QVariant()},
        {-7, -0.5, QStringLiteral("ŞTEFĂNEŞTI ţ"), QDate(2015, 12, 31)},
        {123456, 99999.99, QStringLiteral("  doi"), QDate()},
    };
    for (int i = 0; i < 300; ++i)
        exec("INSERT INTO " + q("Cap3.DBF") + " (N, R, OBS, D) VALUES (?, ?, ?, ?)", values[i % 4]);
    const QStringList sqlText = {"SELECT N, R, OBS, D, N * 2 AS M, R / 4 AS Q, X'00FF' AS B, NULL AS Z,",
                                 "OBS || '!' AS T FROM " + q("Cap3.DBF"), "ORDER BY N DESC"};
    sql::Query whole, onDemand;
    whole.SQL = onDemand.SQL = sqlText;
    onDemand.OnDemand = true;
    whole.Open();
    onDemand.Open();
    // Opening on demand reads a single row; ValueAt below then fetches further rows as they are
    // asked for, until nothing is left.
    EXPECT_EQ(onDemand.FetchedCount(), 1);
    EXPECT_TRUE(onDemand.CanFetchMore());
    ASSERT_EQ(onDemand.FieldCount(), whole.FieldCount());
    for (int r = 1; r <= whole.RecordCount(); ++r)
        for (int c = 0; c < whole.FieldCount(); ++c) {
            // Rows are counted from 1 and columns from 0. The type is compared too, as QVariants
            // of different types can compare equal.
            const QVariant a = whole.ValueAt(r, c), b = onDemand.ValueAt(r, c);
            EXPECT_EQ(b.typeId(), a.typeId()) << r << ' ' << c;
            EXPECT_EQ(b, a) << r << ' ' << c;
        }
    EXPECT_FALSE(onDemand.CanFetchMore());
    EXPECT_EQ(onDemand.RecordCount(), 300);
    // The cursor, Locate and a filter over the rows so read.
    onDemand.SetRecNo(3);
    // With N descending, the 75 records of 123456 come first, so row 3 holds "  doi" and its
    // leading spaces must survive.
    EXPECT_EQ(onDemand.AsString("OBS"), whole.ValueAt(3, 2).toString());
    // Ignoring case must work for letters outside ASCII too: the stored text has Ş and Ă in
    // capitals.
    EXPECT_TRUE(onDemand.Locate("OBS", QStringLiteral("ştefăneşti ţ"), true));
    EXPECT_EQ(onDemand.AsInteger("N"), -7);
    onDemand.SetFilter([](const sql::Query& r) { return r.IsNull("N"); });
    // One record in four has no N: 300 / 4 = 75.
    EXPECT_EQ(onDemand.RecordCount(), 75);
    // A blank OBS is read as empty text. Were it NULL, OBS || '!' would be NULL too.
    EXPECT_EQ(onDemand.AsString("T"), QStringLiteral("!"));
    onDemand.Close();
    EXPECT_FALSE(onDemand.Active());
    EXPECT_EQ(onDemand.FetchedCount(), 0);
}

TEST_F(Objects, TableEditPostChangesExactlyOneRecord)
{
    auto before = dbf::readAll(t("Cap16.DBF"));
    sql::Table tb;
    // The name differs in case from the file made in SetUp and must still open it.
    tb.TableName = t("cap16.dbf");
    tb.Open();
    EXPECT_EQ(tb.RecordCount(), 4);
    tb.Next();
    EXPECT_EQ(tb.RecNo(), 2);
    tb.Edit();
    tb.SetField("OBS", "schimbat");
    tb.Post();
    EXPECT_EQ(tb.FieldByName("OBS").toString(), "schimbat");
    const auto after = dbf::readAll(t("Cap16.DBF"));
    // Record 2, third field, is the single value allowed to differ; comparing the whole table
    // catches a write that spills into a neighbour.
    before[1][2] = QString("schimbat");
    EXPECT_EQ(after, before);
    // The SQL side sees the change at its next statement.
    EXPECT_EQ(db.scalar("SELECT OBS FROM " + q("Cap16.DBF") + " WHERE IDID=1 AND RAND=2").toString(), "schimbat");
    tb.Edit();
    // RAND holds six digits and 1234567 has seven. SetField itself refuses it, and Cancel then
    // drops the edit.
    EXPECT_THROW(tb.SetField("RAND", 1234567), sql::SqlError);
    tb.Cancel();
}

TEST_F(Objects, TableAppendDeleteAndPack)
{
    sql::Table tb;
    tb.TableName = t("Cap16.DBF");
    tb.Open();
    tb.Append();
    tb.SetField("IDID", 4);
    tb.SetField("OBS", "cinci");
    tb.Post();
    // After Post the cursor stands on the appended record.
    EXPECT_EQ(tb.RecNo(), 5);
    tb.First();
    tb.Delete();   // record 1; the cursor moves on to record 2
    EXPECT_EQ(tb.RecNo(), 2);
    QStringList seen;
    for (tb.First(); !tb.Eof(); tb.Next())
        seen << tb.FieldByName("OBS").toString();
    EXPECT_EQ(seen, QStringList({"Doi", "trei", "patru", "cinci"}));
    EXPECT_TRUE(tb.FieldByName("RAND").isNull());
    EXPECT_THROW(tb.Pack(), sql::SqlError);   // not exclusive
    tb.Close();
    // Delete only marks the record: the file still holds 4 + 1 = 5 until Pack takes the marked one
    // out.
    EXPECT_EQ(dbf::Table::open(t("Cap16.DBF"))->recordCount(), 5u);
    // Pack needs the table opened exclusively, hence the Close above and the flag set before Open.
    tb.Exclusive = true;
    tb.Open();
    tb.Pack();
    EXPECT_EQ(tb.RecordCount(), 4);
    tb.Close();
    EXPECT_EQ(dbf::Table::open(t("Cap16.DBF"))->recordCount(), 4u);
    EXPECT_EQ(column("SELECT OBS FROM " + q("Cap16.DBF") + " WHERE IDID=1"), QStringList({"Doi"}));
}

// The walk reads every field shape a file may hold as the SQL side does: a blank (spaces or
// zero bytes) is NULL, right- or left-aligned digits with a sign are whole, decimals real,
// leftovers of an overflow NULL; a text without its padding, in the file's code page; a
// deleted record is skipped.
TEST_F(Objects, TableWalkGivesTheNumbersASelectGives)
{
    exec("CREATE TABLE " + q("Cap9.DBF") + " (N DECIMAL(8,0), R DECIMAL(8,2), OBS CHAR(4), D DATE)");
    // Four bytes each, the width of OBS. They are dealt out in turn to the shapes below, and cover
    // trailing padding, bytes outside ASCII, blanks, zero bytes and a leading space that must
    // stay.
    const QByteArray texts[] = {QByteArray("ab  "), QByteArray("\xAA\xBAt "), QByteArray(4, ' '), QByteArray(4, '\0'),
                                QByteArray(" x y")};
    // Each pair is the raw content of N and R, eight bytes each. The literals with zeros inside
    // are taken by length, not up to the first zero; "" has too few bytes for that and is handled
    // apart.
    const char* const shapes[][2] = {
        {"      12", "   12.50"}, {"     -34", "      -3"}, {"+56     ", "   1.5e1"}, {"        ", "        "},
        {"", ""},     {"  7\0\0\0\0\0", " 0.25\0\0\0"}, {"********", "********"}, {"  12 3  ", "  1.2.3 "},
        {"   1.5e1", "    -.50"}, {"       -", "       +"}, {"-0000009", "00001.00"},
    };
    const int n = int(std::size(shapes));
    // Inserting through SQL gives a valid header and record length; the bytes of N, R and OBS are
    // then overwritten in place with shapes an INSERT would not produce.
    for (int i = 0; i < n; ++i)
        exec("INSERT INTO " + q("Cap9.DBF") + " (N, R, OBS) VALUES (1, 1, 'x')");
    {
        QFile f(t("Cap9.DBF"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        // A DBF header keeps its own length at byte 8 and the record length at byte 10, both
        // 16-bit little-endian.
        const qint64 first = qFromLittleEndian<quint16>(head.constData() + 8);
        const qint64 length = qFromLittleEndian<quint16>(head.constData() + 10);
        for (int i = 0; i < n; ++i) {
            // The added 1 skips the deletion mark that opens each record. With records of 1 + 8 +
            // 8 + 4 + 8 = 29 bytes, record index 2 has its N at first + 59. N, R and OBS follow
            // one another, so one seek serves all three writes.
            ASSERT_TRUE(f.seek(first + i * length + 1));
            // An empty shape stands for eight zero bytes.
            for (const char* field : shapes[i])
                f.write(*field ? QByteArray(field, 8) : QByteArray(8, '\0'));
            f.write(texts[i % std::size(texts)]);
        }
    }
    db.reset();   // the bytes changed behind the engine's back
    // Only the first shape reads as 12; "  12 3  " must not, or the count would be 2. The deleted
    // record gives the walk something to skip.
    ASSERT_EQ(exec("DELETE FROM " + q("Cap9.DBF") + " WHERE N=?", {12}), 1);

    sql::Cursor select;
    select.SQL << "SELECT N, R, OBS FROM " + q("Cap9.DBF");
    // The columns are named in mixed case, and their positions here are the indexes used below.
    sql::TableWalk walk(q("Cap9.DBF"), {"n", "R", "obs"});
    int rows = 0;
    for (select.Open(); !select.Eof(); select.Next(), ++rows) {
        // The walk starts before its first record, so Next comes before any read, whereas the
        // cursor already stands on a row after Open. Both must advance together or the rows
        // compared would differ.
        ASSERT_TRUE(walk.Next()) << rows;
        for (int c = 0; c < 2; ++c) {
            const sql::Cursor::Number a = select.NumberAt(c), b = walk.NumberAt(c);
            EXPECT_EQ(walk.IsNull(c), select.Value(c).isNull()) << rows << c;
            EXPECT_EQ(b.whole, a.whole) << rows << c;
            EXPECT_EQ(b.integer, a.integer) << rows << c;
            EXPECT_EQ(b.real, a.real) << rows << c;
        }
        EXPECT_EQ(walk.TextAt(2), select.Value(2).toString()) << rows;
        // Unlike a number, a text of blanks or zero bytes is empty, not NULL.
        EXPECT_FALSE(walk.IsNull(2));
    }
    // Eleven shapes less the deleted record: ten rows. Further calls to Next keep answering false.
    EXPECT_EQ(rows, n - 1);
    EXPECT_FALSE(walk.Next());
    EXPECT_FALSE(walk.Next());

    // What the walk cannot read is refused with the table and the column named.
    const struct {
        // Only the start of the message is compared. The cases are an unknown column, a date
        // column listed after a readable one, and a table this test never creates.
        QString table;
        QStringList columns;
        const char* message;
    } refused[] = {
        {q("Cap9.DBF"), {"N", "NUME"}, "Coloana NUME nu exista in tabela "},
        {q("Cap9.DBF"), {"OBS", "D"}, "Coloana D din tabela "},
        {q("Cap8.DBF"), {"N"}, "Tabela "},
    };
    for (const auto& r : refused) {
        try {
            // The constructor itself must throw, before any Next; getting past it is the failure.
            sql::TableWalk w(r.table, r.columns);
            ADD_FAILURE() << r.message;
        } catch (const sql::SqlError& e) {
            EXPECT_TRUE(e.message().startsWith(QLatin1String(r.message))) << e.message().toStdString();
        }
    }
}

} // namespace
