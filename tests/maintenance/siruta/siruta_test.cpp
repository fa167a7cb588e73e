// Building the locality table from the carried list.
#include "maintenance/sirutapicker.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "common/test_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::readFile;

TEST(CreateSirutaTable, OneRowPerLineOfTheCarriedList)
{
    const QByteArray carried = TSirutaF::CarriedList();
    EXPECT_EQ(carried, readFile(QString(SHARED_DATA_DIR) + "/siruta.txt"));
    const int lines = int(carried.count('\n')) + (carried.endsWith('\n') ? 0 : 1);

    TempDir dir;
    TSirutaF::CreateSirutaTable(dir.file("Siruta.dbf"));
    auto& db = sql::Database::instance();
    const QString t = "\"" + dir.file("Siruta.dbf") + "\"";
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + t).toInt(), lines);
    EXPECT_EQ(lines, 13755);

    const auto first = db.select("SELECT * FROM " + t + " WHERE SLOC=?", {"1026"});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (sql::Row{1LL, "ALBA", "R", "10", "ALBA IULIA", "1017", "ALBA IULIA", "1026"}));
    // A UAT name that begins with a blank keeps it.
    EXPECT_EQ(db.scalar("SELECT UAT FROM " + t + " WHERE SLOC=?", {"26886"}).toString(), " MARGHITA");
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT JUDET) FROM " + t).toInt(), 42);
}

TEST(CreateSirutaTable, FieldsTakenAsTheyStand)
{
    const QByteArray list =
        "1,ALBA,R,10,ALBA IULIA,1017,ALBA IULIA,1026\r\n"
        "5,BIHOR,M,56, MARGHITA,26877,CHET,26895\r\n"
        "   \r\n"
        "40,123456\r\n"
        "52,GIURGIU,C,529,ADUNATII-COPACENI,100914,DARASTI-VLASCA,1009,X\r\n"
        "4455";
    TempDir dir;
    TSirutaF::CreateSirutaTable(dir.file("Siruta.dbf"), list);
    const auto rows = dbf::readAll(dir.file("Siruta.dbf"));
    ASSERT_EQ(rows.size(), 5u);
    using V = std::vector<QVariant>;
    EXPECT_EQ(rows[0], (V{1LL, "ALBA", "R", "10", "ALBA IULIA", "1017", "ALBA IULIA", "1026"}));
    EXPECT_EQ(rows[1], (V{5LL, "BIHOR", "M", "56", " MARGHITA", "26877", "CHET", "26895"}));
    // Short line: the missing fields are empty and the rest goes to the last column.
    EXPECT_EQ(rows[2], (V{40LL, "", "", "", "", "", "", "123456"}));
    // Commas after the seventh stay in the last field, as far as it holds.
    EXPECT_EQ(rows[3][7], "1009,X");
    // No comma at all: every field empty, the line is the code.
    EXPECT_EQ(rows[4], (V{QVariant(), "", "", "", "", "", "", "4455"}));
}

TEST(CreateSirutaTable, FailedBuildLeavesNoFile)
{
    TempDir dir;
    // A county number too large for its column stops the build.
    EXPECT_ANY_THROW(TSirutaF::CreateSirutaTable(dir.file("Siruta.dbf"),
                                                 "1,ALBA,R,10,A,1,B,2\r\n1234567,X,C,1,A,1,B,3"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("Siruta.dbf")));
}
