// Lists filled from a SELECT DISTINCT.
#include "platform/ui/distinctlists.h"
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
    // Under TIPRA=1 four rows match: Sat Nou twice, a blank and Beclean, plus Aldeni as the fifth.
    // The repeat and the blank must drop out, leaving three names.
    const QVariantList rows[] = {{"Sat Nou", 1}, {"Aldeni", 2}, {"Sat Nou", 1}, {"", 1},
                                 {"Beclean", 1}, {"Aldeni", 1}, {"Ion' OR 1=1", 3}};
    for (const QVariantList& r : rows)
        db.exec("INSERT INTO \"" + path + "\" (LOCALIT, TIPRA) VALUES (?, ?)", r);

    QComboBox combo;
    // Stands for a fixed first choice: filling must append after it and leave it selected.
    combo.addItem(" * indiferent *");
    ui::FillDistinct(&combo, path, "LOCALIT", "TIPRA=?", {1});
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    EXPECT_EQ(items, (QStringList{" * indiferent *", "Aldeni", "Beclean", "Sat Nou"}));
    EXPECT_EQ(combo.currentIndex(), 0);

    // A typed value travels as a value, never as SQL text.
    combo.clear();
    ui::FillDistinct(&combo, path, "TIPRA", "LOCALIT=?", {"Ion' OR 1=1"});
    // One match shows that the quote and the OR were compared as plain characters.
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), "3");

    combo.clear();
    // Without a condition all seven rows are read, and their TIPRA values reduce to 1, 2 and 3.
    ui::FillDistinct(&combo, path, "TIPRA");
    EXPECT_EQ(combo.count(), 3);
}

TEST(SelectComboItem, MatchesWithoutRegardToCase)
{
    QComboBox combo;
    combo.addItems({"Alba", "ARAD", "Bihor"});
    ui::SelectComboItem(&combo, "arad");
    EXPECT_EQ(combo.currentIndex(), 1);
    // An unknown text clears the selection instead of keeping the earlier ARAD.
    ui::SelectComboItem(&combo, "Cluj");
    EXPECT_EQ(combo.currentIndex(), -1);
}
