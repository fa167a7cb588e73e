// The year copy and the copies within a year, on a generated register, checked by plain SQL.
#include "maintenance/yearcopy.h"
#include "bench/gen/generator.h"
#include "platform/sql/sql.h"
#include "common/test_support.h"
#include "yearrows.h"

#include <gtest/gtest.h>

#include <map>

using testsupport::TempDir;

namespace {

// Runs the year copy and the copies within one year on a small generated register, then reads the
// tables back with plain SQL to compare them. Building a Register writes 40 households into its
// own temporary folder, so a test may change rows freely. The tests take snapshots or plant known
// values first, call the code under test with the folder's path, and compare afterwards; a
// snapshot taken after the copy could not show a change to the source. The SQL database is one
// instance shared by the whole process, so it is reset once the new files exist.
struct Register {
    TempDir dir;
    Register()
    {
        reggen::Options o;
        o.households = 40;
        o.folder = dir.path();
        reggen::generateRegister(o);
        sql::Database::instance().reset();
    }
    // Gives the table's full path already quoted for SQL, so it is joined into statements as it
    // stands and must not be quoted again.
    QString t(const QString& name) const { return sql::quotedTable(dir.path() + "/" + name + ".dbf"); }
    QVariant scalar(const QString& s, const QVariantList& p = {}) { return sql::Database::instance().scalar(s, p); }
    QStringList rows(const QString& table, int year) { return yearRows(t(table), year); }
};

YearCopyChoice everything(const QString& s, const QString& t)
{
    YearCopyChoice c;
    c.Source = s;
    c.Target = t;
    // Slots count years from 2014: 2016 gives slot 2 and 2017 gives slot 3.
    c.SourceSlot = s.toInt() - 2014;
    c.TargetSlot = t.toInt() - 2014;
    // Box 4 is not in the list. Tests that want a single chapter replace the whole list
    // afterwards.
    c.Boxes = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    return c;
}

} // namespace

TEST(YearCopy, EveryChapterOfEveryHouseholdTakesTheSourceYear)
{
    Register r;
    const QStringList cap1 = r.rows("Cap1", 2016), cap2a = r.rows("Cap2a", 2016), fis = r.rows("Fisiere", 2016);
    // The target's SEMI5 must add up to the source's SEMII5, so the sum is kept before the copy
    // runs.
    const qint64 cap7 = r.scalar("SELECT SUM(SEMII5) FROM " + r.t("Cap7") + " WHERE ANUL=2016").toLongLong();
    const qint64 cap8 = r.scalar("SELECT SUM(SEMII9) FROM " + r.t("Cap8") + " WHERE ANUL=2016").toLongLong();
    // A year that is neither source nor target, to show that the copy stays within 2017.
    const QStringList y2018 = r.rows("Cap1", 2018);
    // These tables must come out as the source rows with nothing but the year changed. Cap7, Cap8
    // and Cap11 are not among them, because their figures move between columns; they have their
    // own checks below.
    const QStringList plain = {"Cap2B", "Cap3", "Cap4A", "Cap4A1", "Cap4B1", "Cap4B2", "Cap4C", "Cap5A",
                               "Cap5B", "Cap5C", "Cap5D", "Cap6", "Cap9", "Cap10A", "Cap10B"};
    std::map<QString, QStringList> source;
    for (const QString& table : plain)
        source[table] = r.rows(table, 2016);
    TMutaAnF::CopyChapters(r.dir.path(), everything("2016", "2017"));
    for (const QString& table : plain)
        EXPECT_EQ(r.rows(table, 2017), source[table]) << table.toStdString();
    EXPECT_EQ(r.rows("Cap1", 2017), cap1);
    EXPECT_EQ(r.rows("Cap2a", 2017), cap2a);
    EXPECT_EQ(r.rows("Fisiere", 2017), fis);
    EXPECT_EQ(r.rows("Cap1", 2018), y2018);
    // Both semesters of the new year must hold the same figure in each row; the next check ties
    // that figure to the source's second semester.
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap7") + " WHERE ANUL=2017 AND SEMI5<>SEMII5").toInt(), 0);
    EXPECT_EQ(r.scalar("SELECT SUM(SEMI5) FROM " + r.t("Cap7") + " WHERE ANUL=2017").toLongLong(), cap7);
    // Chapter 8: group 1 starts from its end stock; movement rows are 0.
    EXPECT_EQ(r.scalar("SELECT SUM(SEMI1)+SUM(SEMII1)+SUM(SEMI9) FROM " + r.t("Cap8") + " WHERE ANUL=2017").toLongLong(),
              3 * cap8);
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap8") + " WHERE ANUL=2017 AND (SEMI2<>0 OR SEMII5<>0)").toInt(), 0);
    // Cap11 is checked without a year because its years stand side by side in numbered columns:
    // suffix 2 is the slot of 2016 and suffix 3 that of 2017. IS NOT takes two NULLs as equal.
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap11") + " WHERE SUPRAF3 IS NOT SUPRAF2 OR TIP3<>TIP2").toInt(), 0);
}

TEST(YearCopy, AFailureMidwayLeavesEveryTableAsBefore)
{
    Register r;
    const QStringList cap1 = r.rows("Cap1", 2017), cap2a = r.rows("Cap2a", 2017), cap4a = r.rows("Cap4A", 2017);
    // The hook receives chapter codes during the copy, so the throw stops the run when 4A comes
    // up. The target rows of 4A and of two other chapters are compared afterwards.
    TMutaAnF::BeforeCopyChapter = [](const QString& code) {
        if (code == "4A")
            throw sql::SqlError("injected");
    };
    EXPECT_THROW(TMutaAnF::CopyChapters(r.dir.path(), everything("2016", "2017")), sql::SqlError);
    // The hook is static and would make later copies in this process throw too. A failed
    // EXPECT_THROW does not end the test, so this line is reached either way.
    TMutaAnF::BeforeCopyChapter = nullptr;
    sql::Database::instance().reset();
    EXPECT_EQ(r.rows("Cap1", 2017), cap1);
    EXPECT_EQ(r.rows("Cap2a", 2017), cap2a);
    EXPECT_EQ(r.rows("Cap4A", 2017), cap4a);
}

TEST(YearCopy, VinesForestsAndSemestersWithinTheWorkingYear)
{
    Register r;
    auto& db = sql::Database::instance();
    const QStringList other = r.rows("Cap2a", 2016);
    // The 2017 rows all get the same figures, so one count can check them: 20000 - 5000 must give
    // 15000 in TOT5, and the 7 of TOT11 must replace the 9 of TOT12.
    db.exec("UPDATE " + r.t("Cap2a") + " SET TOT4=20000, TOT6=5000, TOT11=7, TOT12=9 WHERE ANUL=2017");
    TMutaAnF::CopyVineToBearing(r.dir.path(), "2017");
    TMutaAnF::CopyForestRows(r.dir.path(), "2017");
    TZonareF::CopyCap7SemIToSemII(r.dir.path(), "2017");
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap2a") + " WHERE ANUL=2017 AND (TOT5<>15000 OR TOT12<>7)").toInt(), 0);
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap7") + " WHERE ANUL=2017 AND SEMII121 IS NOT SEMI121").toInt(), 0);
    EXPECT_EQ(r.rows("Cap2a", 2016), other);
}

TEST(YearCopy, ChapterEightStartsEachGroupFromItsEndStock)
{
    Register r;
    auto& db = sql::Database::instance();
    const qint64 h = r.scalar("SELECT MIN(IDID) FROM " + r.t("Cap8") + " WHERE ANUL=2016").toLongLong();
    QStringList set;
    // Each column gets a value that tells where it came from: for k = 9 the text is SEMI9=9,
    // SEMII9=1009.
    for (int k = 1; k <= 85; ++k)
        set << QStringLiteral("SEMI%1=%1, SEMII%1=%2").arg(k).arg(1000 + k);
    db.exec("UPDATE " + r.t("Cap8") + " SET " + set.join(", ") + " WHERE ANUL=2016 AND IDID=?", {h});
    YearCopyChoice c = everything("2016", "2017");
    c.Boxes = {15};
    TMutaAnF::CopyChapters(r.dir.path(), c);
    QStringList cols;
    for (const char* sem : {"SEMI", "SEMII"})
        for (int k = 1; k <= 85; ++k)
            cols << QLatin1String(sem) + QString::number(k);
    const auto row = db.select("SELECT " + cols.join(", ") + " FROM " + r.t("Cap8") + " WHERE ANUL=2017 AND IDID=?", {h});
    ASSERT_EQ(row.size(), 1u);
    // The names in cols stand in the order of the SELECT list, so a name's index there is also its
    // index in the row.
    const auto value = [&](const QString& column) { return row[0][cols.indexOf(column)].toLongLong(); };
    // First and last column of each group. They cover 1 to 85 without gaps but differ in width: 10
    // to 17 and 72 to 79 have 8 columns, 80 to 85 has 6, the others 9.
    const int groups[][2] = {{1, 9}, {10, 17}, {18, 26}, {27, 35}, {36, 44}, {45, 53}, {54, 62}, {63, 71}, {72, 79}, {80, 85}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g[0]);
        // For the group 10 to 17 this is 1017, the source's SEMII17, expected in SEMI10, SEMII10,
        // SEMI17 and SEMII17.
        const qint64 end = 1000 + g[1];
        EXPECT_EQ(value(QStringLiteral("SEMI%1").arg(g[0])), end);
        EXPECT_EQ(value(QStringLiteral("SEMII%1").arg(g[0])), end);
        EXPECT_EQ(value(QStringLiteral("SEMI%1").arg(g[1])), end);
        EXPECT_EQ(value(QStringLiteral("SEMII%1").arg(g[1])), end);
        // The columns between must be 0 in both semesters. The planted values are all positive, so
        // values carried over cannot cancel out in the sum.
        for (int k = g[0] + 1; k < g[1]; ++k)
            EXPECT_EQ(value(QStringLiteral("SEMI%1").arg(k)) + value(QStringLiteral("SEMII%1").arg(k)), 0) << k;
    }
}

TEST(YearCopy, OnlyTheChosenHouseholdsAndChaptersChange)
{
    Register r;
    auto& db = sql::Database::instance();
    // Volume number 3 in several localities and types; a cancelled household among them.
    db.exec("UPDATE " + r.t("Volume") + " SET VOLUM=CASE WHEN IDVOL % 2 = 1 THEN 3 ELSE 1 END");
    const qint64 cancelled = r.scalar("SELECT MIN(I.IDID) FROM " + r.t("Identificare") + " I, " + r.t("Volume") +
                                      " V WHERE I.IDVOL=V.IDVOL AND V.VOLUM=3").toLongLong();
    db.exec("UPDATE " + r.t("Identificare") + " SET ANULAT='DA' WHERE IDID=?", {cancelled});
    // If volume 3 lay in one locality and type, the test could not show that the number alone
    // selects the households.
    ASSERT_GT(r.scalar("SELECT COUNT(DISTINCT LOCALIT || TIPRA) FROM " + r.t("Volume") + " WHERE VOLUM=3").toInt(), 1);
    // Marks the source rows, so that a 2017 row with NRPARC equal to its IDID can be recognised as
    // copied.
    db.exec("UPDATE " + r.t("Cap2B") + " SET NRPARC=IDID WHERE ANUL=2016");
    const QStringList cap1 = r.rows("Cap1", 2017), cap2a = r.rows("Cap2a", 2017);
    // A chosen household without source rows loses its target rows.
    db.exec("DELETE FROM " + r.t("Cap2B") + " WHERE ANUL=2016 AND IDID=?", {cancelled});
    // The household needs target rows now, or finding none after the copy would prove nothing.
    ASSERT_GT(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap2B") + " WHERE ANUL=2017 AND IDID=?", {cancelled}).toInt(), 0);

    YearCopyChoice c = everything("2016", "2017");
    c.Boxes = {3};
    c.Volum = "3";
    TMutaAnF::CopyChapters(r.dir.path(), c);

    EXPECT_EQ(r.rows("Cap1", 2017), cap1);
    EXPECT_EQ(r.rows("Cap2a", 2017), cap2a);
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap2B") + " WHERE ANUL=2017 AND IDID=?", {cancelled}).toInt(), 0);
    const QString inVolume3 = " IN (SELECT I.IDID FROM " + r.t("Identificare") + " I, " + r.t("Volume") +
                              " V WHERE I.IDVOL=V.IDVOL AND V.VOLUM=3)";
    const QString count = "SELECT COUNT(*) FROM %1 WHERE ANUL=%2 AND IDID" + inVolume3;
    for (const char* table : {"Cap2B", "Fisiere"})
        EXPECT_EQ(r.scalar(QString(count).arg(r.t(table)).arg(2017)).toInt(),
                  r.scalar(QString(count).arg(r.t(table)).arg(2016)).toInt())
            << table;
    // No marked row may belong to a household outside volume 3; the next check makes sure that
    // marked rows exist at all.
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap2B") + " WHERE ANUL=2017 AND NRPARC=IDID AND NOT IDID" + inVolume3).toInt(), 0);
    EXPECT_GT(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap2B") + " WHERE ANUL=2017 AND NRPARC=IDID").toInt(), 0);
}

TEST(YearCopy, CopiesWithinTheYearTableOfCases)
{
    Register r;
    auto& db = sql::Database::instance();
    const auto ids = db.select("SELECT IDID FROM " + r.t("Cap2a") + " WHERE ANUL=2017 ORDER BY IDID LIMIT 3");
    ASSERT_EQ(ids.size(), 3u);
    // vines, hops, row 5 before -> row 5 after; forests row 11 below row 12 in every case
    const struct { qint64 vines, hops, before, after; } cases[] = {
        {20000, 5000, 1, 15000}, {5000, 20000, 1, 1}, {8000, 8000, 1, 0}};
    QList<qint64> keys;
    // The five column groups get the same numbers, so a copy that handled TOT alone would fail on
    // the others. Row 12 starts at 99 and must end as row 11, which is 10, 11 or 12 by case.
    for (size_t i = 0; i < 3; ++i) {
        QStringList set;
        for (const QString col : {"TOT", "LOC", "ALTE", "INTRA", "EXTRA"})
            set << col + "4=" + QString::number(cases[i].vines) << col + "6=" + QString::number(cases[i].hops)
                << col + "5=" + QString::number(cases[i].before) << col + "11=" + QString::number(10 + i)
                << col + "12=99";
        keys << ids[i][0].toLongLong();
        db.exec("UPDATE " + r.t("Cap2a") + " SET " + set.join(", ") + " WHERE ANUL=2017 AND IDID=?", {keys.last()});
    }
    const QStringList other2a = r.rows("Cap2a", 2016), other7 = r.rows("Cap7", 2018);
    TMutaAnF::CopyVineToBearing(r.dir.path(), "2017");
    TMutaAnF::CopyForestRows(r.dir.path(), "2017");
    TZonareF::CopyCap7SemIToSemII(r.dir.path(), "2017");
    for (size_t i = 0; i < 3; ++i)
        for (const QString col : {"TOT", "LOC", "ALTE", "INTRA", "EXTRA"}) {
            const auto row = db.select("SELECT " + col + "5, " + col + "12 FROM " + r.t("Cap2a") +
                                           " WHERE ANUL=2017 AND IDID=?",
                                       {keys[int(i)]});
            // Vines above hops give the difference, 15000; vines below hops leave the old 1 in
            // place; equal values give 0.
            EXPECT_EQ(row[0][0].toLongLong(), cases[i].after) << col.toStdString() << i;
            EXPECT_EQ(row[0][1].toLongLong(), qint64(10 + i)) << col.toStdString() << i;
        }
    QStringList differ;
    // Joins all 121 pairs with OR, so a row counts as soon as one pair differs. A pair of NULLs
    // counts as equal.
    for (int k = 1; k <= 121; ++k)
        differ << QStringLiteral("SEMII%1 IS NOT SEMI%1").arg(k);
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap7") + " WHERE ANUL=2017 AND (" + differ.join(" OR ") + ")").toInt(), 0);
    EXPECT_GT(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap7") + " WHERE ANUL=2017").toInt(), 0);
    EXPECT_EQ(r.rows("Cap2a", 2016), other2a);
    EXPECT_EQ(r.rows("Cap7", 2018), other7);
}
