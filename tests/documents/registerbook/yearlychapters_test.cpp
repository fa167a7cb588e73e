// Chapters 3 to 10b of the register page on a household of a small generated register: slots
// checked on the value list, the whole page read back by LibreOffice and kept as PDF.
#include "common/recording_shell.h"
#include "page_register.h"
#include "common/startup_roles.h"
#include "platform/ui/messagewindow.h"
#include "documents/registerbook/pagefiller.h"
#include "documents/registerbook/registerbook.h"
#include "documents/registerbook/yearlychapters.h"
#include "core/rowtitles.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"

#include "common/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace registerpage;

namespace {

// Stores known numbers in a household's yearly chapter tables and checks the texts the register
// page makes of them. Three tests call AppendYearlyChapter or page() and compare a flat list of
// slots, in which a single space stands for a blank. The last two print the whole page through
// listPage and read it back from what LibreOffice makes of it. The numbers go in through zero()
// and set(), which update the records of the years 2015 to 2019 and create none, so a record that
// a test deletes is out of their reach until it is inserted again.
const QString b = QStringLiteral(" ");

// The fixture has the same name as the function registerpage::YearlyChapters(). Inside the class
// and its tests the class name hides the function, so calls to the function must carry the
// namespace.
class YearlyChapters : public pagefixture::PageRegister<YearlyChapters> {
public:
    static constexpr int kHouseholds = 3, kSeed = 41;

protected:
    // Every number of the household's chapter records becomes 0.
    void zero(const YearlyChapter& c)
    {
        sql::Query q;
        q.SQL = {QStringLiteral("SELECT * FROM ") + table(c.File), QStringLiteral("WHERE IDID=?")};
        q.Params = {idid};
        q.Open();
        // One record for each year from 2015 to 2019 is expected. A failed ASSERT leaves only this
        // helper: the calling test goes on, with the table unchanged.
        ASSERT_EQ(q.RecordCount(), 5) << c.File;
        QStringList set;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const sql::FieldInfo& f = q.Field(i);
            // IDID and ANUL identify the record. Setting them to 0 would cut the records off from
            // their household and year, and set() would no longer find them.
            if ((f.type == 'N' || f.type == 'F') && f.name != QLatin1String("IDID") && f.name != QLatin1String("ANUL"))
                set << f.name + QStringLiteral("=0");
        }
        q.Close();
        db().exec(QStringLiteral("UPDATE ") + table(c.File) + QStringLiteral(" SET ") + set.join(QStringLiteral(", ")) +
                      QStringLiteral(" WHERE IDID=?"), {idid});
    }
    void set(const char* file, int year, const QString& columns, QVariantList values)
    {
        // The key values go last because WHERE comes after SET in the statement: set("Cap3", 2017,
        // "S1=?", {15050}) binds 15050, idid, 2017. The list is taken by value, so the caller's
        // own list does not grow.
        values << idid << year;
        // In SQL an UPDATE that matches no record is not an error, so a missing year would show
        // only later, as a blank slot.
        db().exec(QStringLiteral("UPDATE ") + table(file) + QStringLiteral(" SET ") + columns +
                      QStringLiteral(" WHERE IDID=? AND ANUL=?"), values);
    }
    // Slots 967 to 7836, taken as slot number k at index k - 1.
    QStringList page(const QString& year = QStringLiteral("2017"), const QDate& today = QDate(2017, 9, 1))
    {
        QStringList v;
        // 966 fillers take the place of the earlier slots, so the first text appended gets index
        // 966, which is slot 967. A dash cannot be mistaken for a blank.
        for (int i = 1; i < 967; ++i)
            v << QStringLiteral("-");
        sql::Query sy;
        // The order of the table matters, since a text's slot number is nothing but its position
        // in the list.
        for (const YearlyChapter& c : registerpage::YearlyChapters())
            AppendYearlyChapter(v, sy, roles.DataDir, QString::number(idid), c, year, today);
        return v;
    }

};

TEST_F(YearlyChapters, EachChapterFillsItsSlotsAndPrintsNoZero)
{
    // The table follows the page's slot table: chapters 3 to 10b are its entries 4 to 19.
    const auto& chapters = registerpage::YearlyChapters();
    // An ASSERT, because the loop uses i + 4 as an index into kChapters: the sixteenth chapter
    // reads entry 19.
    ASSERT_EQ(chapters.size(), 16u);
    QStringList v;
    for (int i = 1; i < 967; ++i)
        v << QStringLiteral("-");
    sql::Query sy;
    for (size_t i = 0; i < chapters.size(); ++i) {
        const YearlyChapter& c = chapters[i];
        EXPECT_STREQ(c.Caption, kChapters[i + 4].Caption);
        EXPECT_EQ(SlotCount(c), kChapters[i + 4].Count) << c.Caption;
        // Compares addresses: the lookup must return the entry of the table itself, not a copy of
        // it.
        EXPECT_EQ(YearlyChapterOf(QLatin1String(c.Caption)), &c);
        zero(c);
        const qsizetype before = v.size();
        AppendYearlyChapter(v, sy, roles.DataDir, QString::number(idid), c, QStringLiteral("2019"), QDate(2019, 3, 15));
        // Measured as growth of the list, so a chapter with a wrong number of slots is named here
        // and does not just shift those after it.
        EXPECT_EQ(v.size() - before, kChapters[i + 4].Count) << c.Caption;
    }
    EXPECT_EQ(v.size(), 7836);
    EXPECT_EQ(v.mid(966), QStringList(7836 - 966, b));   // a stored 0 is a blank, never "0" or "0.00"
    // Chapter 2a is not one of the sixteen, so the lookup has to give a null pointer.
    EXPECT_FALSE(YearlyChapterOf(QStringLiteral("Cap.2a)...")));
    // One query object serves all chapters in turn and must be left closed after the last.
    EXPECT_FALSE(sy.Active());
}

TEST_F(YearlyChapters, ValuesLandInTheirSlots)
{
    // Clears the generated numbers, so that a text which is not blank can come only from the
    // values set below.
    for (const YearlyChapter& c : registerpage::YearlyChapters())
        zero(c);
    set("Cap3", 2017, QStringLiteral("S1=?"), {15050});
    set("Cap4b1", 2015, QStringLiteral("S2=?"), {1250});
    set("Cap10A", 2019, QStringLiteral("S1=?, C1=?"), {150, 2500});
    set("Cap5B", 2015, QStringLiteral("S1=?, N1=?"), {20000, 150});
    // The columns stand in the order they are printed. S columns show two decimals and C columns
    // three, so 1 and 10 become "0.01" and "0.010", and a swapped pair would show.
    const QString tenB = QStringLiteral("TS1=?, TC1=?, AZS1=?, AZC1=?, FOS1=?, FOC1=?, POS1=?, POC1=?");
    set("Cap10B", 2016, tenB, {1, 10, 100, 1000, 2, 20, 200, 2000});
    set("Cap10B", 2017, tenB, {123, 4567, 5, 6, 7, 8, 9, 1});
    set("Cap10B", 2019, QStringLiteral("POC20=?"), {-1500});
    set("Cap5A", 2018, QStringLiteral("R14=?, T14=?"), {3, 4});
    set("Cap4a", 2016, QStringLiteral("S181=?"), {10000});
    // Three yearly records: the missing years keep their blanks, a year past the register is not read.
    db().exec(QStringLiteral("DELETE FROM ") + table("Cap9") + QStringLiteral(" WHERE IDID=? AND ANUL IN (2016, 2018)"), {idid});
    for (int year : {2015, 2017, 2019})
        set("Cap9", year, QStringLiteral("N1=?"), {year - 2010});
    // If this record were read, its 10 would land in slot 6627, right after the 9 of 2019.
    db().exec(QStringLiteral("INSERT INTO ") + table("Cap9") + QStringLiteral(" (IDID, ANUL, N1) VALUES (?, 2020, 10)"), {idid});

    const QStringList v = page();
    ASSERT_EQ(v.size(), 7836);
    // Each key is the slot of the first text. Chapter 3 has two slots a year, so 15050 in 2017
    // gives "1" and "50.50" at offsets 4 and 5. Chapter 10b starts at 7037 and prints 20 rows of
    // 2015 and 2016 first, 16 cells each, so 2017 begins at 7037 + 320 = 7357. Row 20 of 2019 ends
    // on the last slot, 7836.
    const std::map<int, QStringList> expected = {
        {967, {b, b, b, b, "1", "50.50", b, b, b, b}},
        {1137 + 180 * 10 + 2, {"1", b}},                                      // 4a row 181, 2016
        {3202, {"12.50"}},
        {3567 + 13 * 10 + 6, {"3", "4"}},                                     // 5a row 14, 2018
        {3707, {"2", b, "150"}},
        {6622, {"5", b, "7", b, "9"}},
        {6935, {"1.50", "2.500"}},
        {7045, {"0.01", "0.010", "1.00", "1.000", "0.02", "0.020", "2.00", "2.000"}},
        {7357, {"1.23", "4.567", "0.05", "0.006", "0.07", "0.008", "0.09", "0.001"}},
        {7836, {"-1.500"}},
    };
    QStringList want = v.mid(0, 966);
    // Slots not listed in expected stay blank here, so a value that strays into one of them fails
    // as well.
    for (int k = 967; k <= 7836; ++k)
        want << b;
    for (const auto& [slot, texts] : expected)
        for (int i = 0; i < texts.size(); ++i)
            want[slot - 1 + i] = texts[i];
    // Compared one by one, so a misplaced value is reported both at the slot it misses and at the
    // slot it landed in.
    for (int k = 967; k <= 7836; ++k)
        EXPECT_EQ(v[k - 1], want[k - 1]) << "slot " << k;
    // Brings Cap9 back to one record for each year from 2015 to 2019, the number zero() insists
    // on.
    db().exec(QStringLiteral("DELETE FROM ") + table("Cap9") + QStringLiteral(" WHERE IDID=? AND ANUL=2020"), {idid});
    for (int year : {2016, 2018})
        db().exec(QStringLiteral("INSERT INTO ") + table("Cap9") + QStringLiteral(" (IDID, ANUL) VALUES (?, ?)"), {idid, year});
}

TEST_F(YearlyChapters, SecondHalfYearUnderWayStaysBlank)
{
    // Row 1 holds numbers that tell year and half apart, such as 17 and 117 for 2017.
    for (const char* file : {"Cap7", "Cap8"})
        for (int year = 2015; year <= 2019; ++year)
            set(file, year, QStringLiteral("SEMI1=?, SEMII1=?, SEMI85=?, SEMII85=?"),
                {year - 2000, year - 1900, 1, 2});
    const QStringList shown = {"15", "115", "16", "116", "17", "117", "18", "118", "19", "119"};
    // The number hidden is the year's place counted from 2015, or -1 when nothing is hidden. 1
    // July still hides the second half and 2 July no longer does. A working year that has not
    // begun, or is already past, hides nothing.
    const struct { const char* year; QDate today; int hidden; } cases[] = {
        {"2019", QDate(2019, 3, 15), 4},
        {"2019", QDate(2019, 1, 1), 4},
        {"2019", QDate(2019, 7, 1), 4},
        {"2019", QDate(2019, 7, 2), -1},
        {"2019", QDate(2018, 12, 31), -1},
        {"2017", QDate(2017, 6, 30), 2},
        {"2018", QDate(2019, 3, 15), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenHalfYearColumn(QLatin1String(c.year), c.today), c.hidden) << c.year << " " << c.today.toString().toStdString();
        const QStringList v = page(QLatin1String(c.year), c.today);
        QStringList row1 = shown, row85;
        for (int y = 0; y < 5; ++y)
            row85 << "1" << "2";
        // Has to come before row1 is changed below, because chapter 7 keeps its second half even
        // when chapter 8 blanks it.
        EXPECT_EQ(v.mid(4562 - 1, 10), row1) << "chapter 7 always shows both";
        if (c.hidden >= 0) {
            // With two cells a year the second half is at the odd index: 2 * 4 + 1 = 9 for 2019, 5
            // for 2017.
            row1[2 * c.hidden + 1] = b;
            row85[2 * c.hidden + 1] = b;
        }
        EXPECT_EQ(v.mid(5772 - 1, 10), row1) << c.year << " " << c.today.toString().toStdString();
        // Row 85 starts at slot 5772 + 840 = 6612 and is the last of chapter 8, as chapter 9
        // begins at 6622. The rule must reach down to it.
        EXPECT_EQ(v.mid(5772 - 1 + 84 * 10, 10), row85);
    }
}

// The page as LibreOffice reads it: for one row of each chapter, its title and code followed by
// its cells year by year (chapter 10b in its two tables). The PDF is kept for review.
TEST_F(YearlyChapters, PageShowsEachChapterRowUnderItsYears)
{
    // A row's cell texts of year y (0 for 2015), from the stored values set below.
    const auto texts = [](const GridCell& cell, int index, int y) -> QStringList {
        // Must mirror stored() below. For the second cell (index 1) of 2015 the stored 102 reads
        // "1.02" as hundredths, 1002 reads "1.002" as thousandths, and a whole number is 12.
        switch (cell.Rule) {
        case CellRule::HectaresAres:
            return {QString::number(y + 1), QString::number(1.01 * (y + 1), 'f', 2)};
        case CellRule::Hundredths:
            return {QString::number(((y + 1) * 100 + index + 1) / 100.0, 'f', 2)};
        case CellRule::Thousandths:
            return {QString::number(((y + 1) * 1000 + index + 1) / 1000.0, 'f', 3)};
        case CellRule::Whole:
            break;
        }
        return {QString::number((y + 1) * 10 + index + 1)};
    };
    const auto stored = [](const GridCell& cell, int index, int y) {
        switch (cell.Rule) {
        // For 2017 this gives 30303, printed in two cells as "3" and "3.03". The cell index plays
        // no part here, unlike in the other rules.
        case CellRule::HectaresAres: return (y + 1) * 10101;
        case CellRule::Hundredths: return (y + 1) * 100 + index + 1;
        case CellRule::Thousandths: return (y + 1) * 1000 + index + 1;
        case CellRule::Whole: break;
        }
        return (y + 1) * 10 + index + 1;
    };
    const auto& chapters = registerpage::YearlyChapters();
    for (const YearlyChapter& c : chapters) {
        // Takes a row from the middle of the chapter, counted from 1: row 10 of 20. A chapter with
        // a single row gives 1.
        const int r = (c.Rows + 1) / 2;
        for (int y = 0; y < 5; ++y) {
            QStringList columns;
            QVariantList values;
            for (size_t i = 0; i < c.Cells.size(); ++i) {
                columns << c.Cells[i].Prefix + QString::number(r) + QStringLiteral("=?");
                values << stored(c.Cells[i], int(i), y);
            }
            set(c.File, 2015 + y, columns.join(QStringLiteral(", ")), values);
        }
    }
    db().exec(QStringLiteral("DELETE FROM ") + table("Cap1") + QStringLiteral(" WHERE IDID=?"), {idid});
    db().exec(QStringLiteral("DELETE FROM ") + table("Cap2b") + QStringLiteral(" WHERE IDID=?"), {idid});
    // Fixes the printing date before the page is made, since the blank in the second half of 2019
    // depends on it.
    roles.Clock = [] { return QDateTime(QDate(2019, 3, 15), QTime(10, 0)); };
    const QStringList opened = listPage(QStringLiteral("2019"));
    ASSERT_EQ(opened.size(), 1);

    REQUIRE_READER(soffice, "soffice");
    QByteArray err;
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, opened[0], QStringLiteral("pdf"), testsupport::outputDir(), &err), 0)
        << err.constData();
    const QString pdf = testsupport::outputDir() + QLatin1Char('/') + QFileInfo(opened[0]).completeBaseName() +
                        QStringLiteral(".pdf");
    const QString review = testsupport::outputDir() + QStringLiteral("/register_page_yearly_chapters.pdf");
    // QFile::rename does not overwrite an existing file, so the PDF of an earlier run has to go
    // first.
    QFile::remove(review);
    ASSERT_TRUE(QFile::rename(pdf, review));
    const QString text = dir->file(QStringLiteral("text"));
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, opened[0], QStringLiteral("txt:Text"), text, &err), 0)
        << err.constData();
    const QStringList lines = QString::fromUtf8(testsupport::readFile(
        text + QLatin1Char('/') + QFileInfo(opened[0]).completeBaseName() + QStringLiteral(".txt"))).split(QLatin1Char('\n'));

    // Shared by all calls of the lambda and moved only forward, so the chapters must be looked up
    // in the order they are printed.
    int at = 0;
    // Finds the row's title and code from `at` on and reads the cells of `years` years after them.
    const auto cellsAfterRow = [&](const QString& title, const QString& code, int count) {
        // Title and code must stand on neighbouring lines. If the row is not found, the search
        // stops at the end of the text and returns no cells, and the chapters after it then find
        // nothing either.
        while (at + 1 < lines.size() &&
               !(lines[at].simplified() == title.simplified() && lines[at + 1].trimmed() == code))
            ++at;
        QStringList cells;
        for (int i = 0; i < count && at + 2 + i < lines.size(); ++i)
            cells << lines[at + 2 + i].trimmed();
        // Steps past this title and code, so that the next call for the same row finds it in the
        // chapter's second table.
        at += 2;
        return cells;
    };
    for (size_t n = 0; n < chapters.size(); ++n) {
        const YearlyChapter& c = chapters[n];
        const int r = (c.Rows + 1) / 2;
        // The grids are named by their table and "S".
        const QString title = chapters::ChapterRowTitle(QLatin1String(c.File) + QStringLiteral("S"), r - 1);
        ASSERT_FALSE(title.isEmpty()) << c.File;
        const QString code = QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0'));
        QStringList want;
        for (int y = 0; y < 5; ++y)
            for (size_t i = 0; i < c.Cells.size(); ++i)
                want << texts(c.Cells[i], int(i), y);
        // Printed on 15 March 2019 with working year 2019: that half-year is not over.
        if (c.HalfYearRule)
            want[9] = QString();
        QStringList got;
        // A chapter split over two tables is read in two parts. Chapter 10b has 8 cells a year, 40
        // in all: 40 * 2 / 5 = 16 from the first table and 40 * 3 / 5 = 24 from the second.
        for (int years : c.YearsPerTable)
            got << cellsAfterRow(title, code, int(want.size()) * years / 5);
        EXPECT_EQ(got, want) << c.Caption << " row " << r;
    }
}

TEST_F(YearlyChapters, Chapter10bQuantitiesPrintWholeInEveryYear)
{
    // Fertiliser quantities of a large farm in every year, in the rows a clerk fills most: the
    // table of 2017-2019 holds 24 cells a row, and no digit may fall to the line below.
    zero(registerpage::YearlyChapters().back());
    for (int year = 2015; year <= 2019; ++year)
        for (int row : {1, 2, 13})
            set("Cap10B", year,
                QStringLiteral("TS%1=?, TC%1=?, AZS%1=?, AZC%1=?, POS%1=?, POC%1=?").arg(row),
                {99999, 197580, 1234, 12345678, 10001, 118548});
    db().exec(QStringLiteral("DELETE FROM ") + table("Cap1") + QStringLiteral(" WHERE IDID=?"), {idid});
    db().exec(QStringLiteral("DELETE FROM ") + table("Cap2b") + QStringLiteral(" WHERE IDID=?"), {idid});
    const QStringList opened = listPage(QStringLiteral("2019"));
    ASSERT_EQ(opened.size(), 1);
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    // Each value printed 15 times: 3 rows in 5 years.
    QStringList values;
    // The texts follow from the stored numbers: 99999 in an S column is "999.99", and 12345678 in
    // a C column is "12345.678", the widest of them.
    for (int i = 0; i < 15; ++i)
        values << QStringLiteral("999.99") << QStringLiteral("197.580") << QStringLiteral("12.34")
               << QStringLiteral("12345.678") << QStringLiteral("100.01") << QStringLiteral("118.548");
    QByteArray report;
    EXPECT_EQ(testsupport::checkDocument(soffice, opened[0], values, {}, dir->file(QStringLiteral("pdf")), &report), 0)
        << report.constData();
}

} // namespace
