// The query object (cursor, Locate, filter) and the table object (record-order walk, edit,
// append, delete, pack).
#include "sql_fixture.h"

namespace {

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
    qy.Last();
    EXPECT_EQ(qy.AsInteger("IDID"), 3);
    qy.Prior();
    EXPECT_EQ(qy.AsString("obs"), "trei");
    EXPECT_EQ(qy.Field(2).width, 20);
    EXPECT_THROW(qy.FieldByName("NUME"), sql::SqlError);
}

TEST_F(Objects, CursorReadsRowsOneAtATimeToTheEnd)
{
    sql::Cursor cur;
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
    EXPECT_THROW(unknown.Open(), sql::SqlError);
}

TEST_F(Objects, LocateReportsNotFoundAndStaysPut)
{
    sql::Query qy;
    open(qy);
    EXPECT_TRUE(qy.Locate("OBS", "trei"));
    EXPECT_EQ(qy.RecNo(), 3);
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
    qy.Last();
    qy.SetFilter([](const sql::Query& r) { return r.AsInteger("IDID") == 1; });
    EXPECT_TRUE(qy.Filtered());
    EXPECT_EQ(qy.RecordCount(), 2);
    EXPECT_EQ(qy.AsString("OBS"), "unu");
    EXPECT_FALSE(qy.Locate("OBS", "trei"));   // hidden rows are not found
    qy.SetFilter([](const sql::Query& r) { return r.AsInteger("IDID") == 9; });
    EXPECT_EQ(qy.RecordCount(), 0);
    EXPECT_TRUE(qy.Eof());
    EXPECT_THROW(qy.FieldByName("OBS"), sql::SqlError);
    qy.ClearFilter();
    EXPECT_EQ(qy.RecordCount(), 4);
    EXPECT_TRUE(qy.Locate("OBS", "trei"));
}

TEST_F(Objects, TableEditPostChangesExactlyOneRecord)
{
    auto before = dbf::readAll(t("Cap16.DBF"));
    sql::Table tb;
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
    before[1][2] = QString("schimbat");
    EXPECT_EQ(after, before);
    // The SQL side sees the change at its next statement.
    EXPECT_EQ(db.scalar("SELECT OBS FROM " + q("Cap16.DBF") + " WHERE IDID=1 AND RAND=2").toString(), "schimbat");
    tb.Edit();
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
    EXPECT_EQ(dbf::Table::open(t("Cap16.DBF"))->recordCount(), 5u);
    tb.Exclusive = true;
    tb.Open();
    tb.Pack();
    EXPECT_EQ(tb.RecordCount(), 4);
    tb.Close();
    EXPECT_EQ(dbf::Table::open(t("Cap16.DBF"))->recordCount(), 4u);
    EXPECT_EQ(column("SELECT OBS FROM " + q("Cap16.DBF") + " WHERE IDID=1"), QStringList({"Doi"}));
}

} // namespace
