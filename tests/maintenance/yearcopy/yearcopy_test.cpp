// The year copy and the copies within a year, on a generated register, checked by plain SQL.
#include "maintenance/yearcopy.h"
#include "bench/gen/generator.h"
#include "platform/sql/sql.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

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
    QString t(const QString& name) const { return sql::quotedTable(dir.path() + "/" + name + ".dbf"); }
    QVariant scalar(const QString& s, const QVariantList& p = {}) { return sql::Database::instance().scalar(s, p); }
    // Rows of a year, as text without the year, sorted: equal years compare equal.
    QStringList rows(const QString& table, int year)
    {
        QStringList out;
        for (const auto& r : sql::Database::instance().select("SELECT * FROM " + t(table) + " WHERE ANUL=?", {year})) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << (v.toString() == QString::number(year) ? QString("Y") : v.toString());
            out << cells.join('|');
        }
        out.sort();
        return out;
    }
};

YearCopyChoice everything(const QString& s, const QString& t)
{
    YearCopyChoice c;
    c.Source = s;
    c.Target = t;
    c.SourceSlot = s.toInt() - 2014;
    c.TargetSlot = t.toInt() - 2014;
    c.Boxes = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    return c;
}

} // namespace

TEST(YearCopy, EveryChapterOfEveryHouseholdTakesTheSourceYear)
{
    Register r;
    const QStringList cap1 = r.rows("Cap1", 2016), cap2a = r.rows("Cap2a", 2016), fis = r.rows("Fisiere", 2016);
    const qint64 cap7 = r.scalar("SELECT SUM(SEMII5) FROM " + r.t("Cap7") + " WHERE ANUL=2016").toLongLong();
    const qint64 cap8 = r.scalar("SELECT SUM(SEMII9) FROM " + r.t("Cap8") + " WHERE ANUL=2016").toLongLong();
    const QStringList y2018 = r.rows("Cap1", 2018);
    TMutaAnF::CopyChapters(r.dir.path(), everything("2016", "2017"));
    EXPECT_EQ(r.rows("Cap1", 2017), cap1);
    EXPECT_EQ(r.rows("Cap2a", 2017), cap2a);
    EXPECT_EQ(r.rows("Fisiere", 2017), fis);
    EXPECT_EQ(r.rows("Cap1", 2018), y2018);
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap7") + " WHERE ANUL=2017 AND SEMI5<>SEMII5").toInt(), 0);
    EXPECT_EQ(r.scalar("SELECT SUM(SEMI5) FROM " + r.t("Cap7") + " WHERE ANUL=2017").toLongLong(), cap7);
    // Chapter 8: group 1 starts from its end stock; movement rows are 0.
    EXPECT_EQ(r.scalar("SELECT SUM(SEMI1)+SUM(SEMII1)+SUM(SEMI9) FROM " + r.t("Cap8") + " WHERE ANUL=2017").toLongLong(),
              3 * cap8);
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap8") + " WHERE ANUL=2017 AND (SEMI2<>0 OR SEMII5<>0)").toInt(), 0);
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap11") + " WHERE SUPRAF3 IS NOT SUPRAF2 OR TIP3<>TIP2").toInt(), 0);
}

TEST(YearCopy, AFailureMidwayLeavesEveryTableAsBefore)
{
    Register r;
    const QStringList cap1 = r.rows("Cap1", 2017), cap2a = r.rows("Cap2a", 2017), cap4a = r.rows("Cap4A", 2017);
    TMutaAnF::BeforeCopyChapter = [](const QString& code) {
        if (code == "4A")
            throw sql::SqlError("injected");
    };
    EXPECT_THROW(TMutaAnF::CopyChapters(r.dir.path(), everything("2016", "2017")), sql::SqlError);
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
    db.exec("UPDATE " + r.t("Cap2a") + " SET TOT4=20000, TOT6=5000, TOT11=7, TOT12=9 WHERE ANUL=2017");
    TMutaAnF::CopyVineToBearing(r.dir.path(), "2017");
    TMutaAnF::CopyForestRows(r.dir.path(), "2017");
    TZonareF::CopyCap7SemIToSemII(r.dir.path(), "2017");
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap2a") + " WHERE ANUL=2017 AND (TOT5<>15000 OR TOT12<>7)").toInt(), 0);
    EXPECT_EQ(r.scalar("SELECT COUNT(*) FROM " + r.t("Cap7") + " WHERE ANUL=2017 AND SEMII121 IS NOT SEMI121").toInt(), 0);
    EXPECT_EQ(r.rows("Cap2a", 2016), other);
}
