// Lists filled from a SELECT DISTINCT.
#include "core/routines.h"
#include "platform/sql/sql.h"
#include "common/test_support.h"

#include <QComboBox>
#include <gtest/gtest.h>

TEST(FillDistinct, AppendsSortedDistinctValuesUnderABoundCondition)
{
    testsupport::TempDir dir;
    const QString path = dir.file("Volume.dbf");
    auto& db = sql::Database::instance();
    db.exec("CREATE TABLE \"" + path + "\" (LOCALIT CHAR(40), TIPRA DECIMAL(6,0))");
    const QVariantList rows[] = {{"Sat Nou", 1}, {"Aldeni", 2}, {"Sat Nou", 1}, {"", 1},
                                 {"Beclean", 1}, {"Aldeni", 1}, {"Ion' OR 1=1", 3}};
    for (const QVariantList& r : rows)
        db.exec("INSERT INTO \"" + path + "\" (LOCALIT, TIPRA) VALUES (?, ?)", r);

    QComboBox combo;
    combo.addItem(" * indiferent *");
    TForm1Routines::FillDistinct(&combo, path, "LOCALIT", "TIPRA=?", {1});
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    EXPECT_EQ(items, (QStringList{" * indiferent *", "Aldeni", "Beclean", "Sat Nou"}));
    EXPECT_EQ(combo.currentIndex(), 0);

    // A typed value travels as a value, never as SQL text.
    combo.clear();
    TForm1Routines::FillDistinct(&combo, path, "TIPRA", "LOCALIT=?", {"Ion' OR 1=1"});
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), "3");

    combo.clear();
    TForm1Routines::FillDistinct(&combo, path, "TIPRA");
    EXPECT_EQ(combo.count(), 3);
}
