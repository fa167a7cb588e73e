// The chapter grids against the tables they show, their row titles, and load / read-back of records.
#include "register/chaptermodel.h"
#include "core/rowtitles.h"
#include "core/tablecreation.h"
#include "platform/sql/sql.h"
#include "common/test_support.h"

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace chapters;
using testsupport::TempDir;

namespace {

// Points the program's own table creation at a test folder, so the grids are checked against the
// files it really makes and not against a copied schema.
struct Tables : TForm1Tables {
    // DataDir has to be set before CreateTables is called, which is why the constructor takes the
    // folder.
    explicit Tables(const QString& data) { DataDir = data; }
};

// The names of the columns a table file's header lists.
QStringList columnsOf(const QString& path)
{
    const QByteArray b = testsupport::readFile(path);
    QStringList names;
    // In the dBase layout a 32-byte file header is followed by one 32-byte descriptor per column,
    // ended by the byte 0x0D. The name fills the first 11 bytes, padded with NUL, so the text is
    // cut at the first NUL. The size check stops the walk in a short or empty file, which then
    // yields fewer names or none.
    for (int at = 32; at + 32 <= b.size() && b[at] != '\x0D'; at += 32)
        names << QString::fromLatin1(b.mid(at, 11).split('\0').first()).toUpper();
    return names;
}

// The file of a table in folder, whatever the letter case of its name.
QString tableFile(const QString& folder, const QString& name)
{
    // QDir name filters ignore letter case unless told otherwise, which gives the match on any
    // spelling.
    const QStringList found = QDir(folder).entryList({name}, QDir::Files);
    // No match and several matches both give an empty string, so callers must check for it before
    // they use the path.
    return found.size() == 1 ? folder + QLatin1Char('/') + found[0] : QString();
}

} // namespace

// Every value a grid shows is a column of the table file the program makes for it, every value
// column of that file is shown, and every row has its title: nothing typed goes nowhere,
// nothing stored is hidden.
TEST(ChapterModel, EveryGridShowsTheValueColumnsOfTheTableTheProgramMakes)
{
    TempDir dir;
    Tables(dir.path()).CreateTables();
    // Without this count an empty grid list would skip the loop and the test would pass having
    // checked nothing.
    ASSERT_EQ(ChapterGrids().size(), 17);
    for (const ChapterGrid& g : ChapterGrids()) {
        // Adds the grid's name to any failure below, as the checks themselves print just a column
        // name or a number.
        SCOPED_TRACE(g.gridName.toStdString());
        const QString file = tableFile(dir.path(), g.fileName);
        ASSERT_FALSE(file.isEmpty());
        const QStringList columns = columnsOf(file);
        const QStringList fields = g.fieldNames();
        for (const QString& f : fields)
            EXPECT_TRUE(columns.contains(f.toUpper())) << f.toStdString();
        // The reverse direction. A column counts as a value column when a known prefix is followed
        // by a number from 1 to the row count: with prefix S, "S12" gives 12, while a name with
        // further letters after the S gives 0 from toInt and is passed over. Key columns such as
        // IDID are therefore not demanded of the grid.
        for (const QString& c : columns)
            for (const ValueColumn& v : g.values)
                if (c.startsWith(v.prefix.toUpper()) && c.size() > v.prefix.size() &&
                    c.mid(v.prefix.size()).toInt() > 0 && c.mid(v.prefix.size()).toInt() <= g.rowCount) {
                    EXPECT_TRUE(fields.contains(c, Qt::CaseInsensitive)) << c.toStdString();
                }
        EXPECT_EQ(ChapterRowTitles(g.gridName).size(), g.rowCount);
        EXPECT_EQ(g.columnTitles.size(), g.columnCount);
    }
}

TEST(ChapterModel, FieldOrderFollowsTheTable)
{
    // Fields run row by row, not column by column. C2a has 18 rows of five values, so indexes 0 to
    // 4 belong to row 1 and index 5 starts row 2 with TOT2; 5 * 18 gives the 90 names.
    const QStringList f = ChapterGridOf(Chapter::C2a).fieldNames();
    EXPECT_EQ(f.size(), 90);
    EXPECT_EQ(f[5], "TOT2");
    EXPECT_EQ(f.last(), "EXTRA18");
    EXPECT_EQ(ChapterGridOf(Chapter::C10b).fieldNames().last(), "POC20");
    EXPECT_EQ(ChapterGridOf(Chapter::C7).fieldNames().last(), "SEMII121");
}

TEST(ChapterModel, ColumnsTheOperatorCannotTouch)
{
    const ChapterGrid& c2a = ChapterGridOf(Chapter::C2a);
    EXPECT_EQ(c2a.columnTitles[2], "Total||ha");
    EXPECT_EQ(c2a.columnTitles[11], "Extravilan| |ari");
    EXPECT_TRUE(c2a.isReadOnlyColumn(2) && c2a.isReadOnlyColumn(3));
    EXPECT_FALSE(c2a.isReadOnlyColumn(4));
    // Computed rows are indexes from zero, one less than the printed codes. Row 17 is the grand
    // total of codes 10 and 17, which are rows 9 and 16, themselves computed.
    EXPECT_TRUE(c2a.isComputedRow(9) && c2a.isComputedRow(16) && c2a.isComputedRow(17));
    EXPECT_FALSE(c2a.isComputedRow(8));
    const ChapterGrid& c7 = ChapterGridOf(Chapter::C7);
    EXPECT_EQ(c7.computedRows.size(), 25);
    EXPECT_EQ(c7.pageSubtitle, "Situatia la inceputul semestrului.");
    EXPECT_EQ(c7.columnTitles[0], "Specia / categoria de animale");
    EXPECT_EQ(ChapterGridOf(Chapter::C4a).computedRows.size(), 23);
    EXPECT_TRUE(ChapterGridOf(Chapter::C5a).isWholeNumberColumn(2));
    EXPECT_FALSE(ChapterGridOf(Chapter::C5a).isWholeNumberColumn(3));
    // The parentheses keep the preprocessor from splitting the braced list at its comma into two
    // macro arguments.
    EXPECT_EQ(ChapterGridOf(Chapter::C10b).computedColumns, (QList<int>{2, 3}));
    EXPECT_EQ(ChapterGridOf(Chapter::C5b).valueAt(3)->prefix, "S");
    EXPECT_EQ(ChapterGridOf(Chapter::C5b).valueAt(4)->prefix, "N");
    // Column 1 carries the row code and has no value column behind it, so valueAt returns null and
    // its result must be tested before use.
    EXPECT_EQ(ChapterGridOf(Chapter::C5b).valueAt(1), nullptr);
}

TEST(RowTitles, SpotChecksKeepLeadingBlanks)
{
    struct Case { const char* grid; int row; const char* title; };
    // Leading and trailing blanks are part of a title: the indentation shows the level of a
    // sub-row, and the comparison is exact.
    const Case cases[] = {
        {"Cap2aS", 0, "Teren arabil (incl. sere si solarii)"},
        {"Cap2aS", 4, "     din care: vii pe rod"},
        {"Cap2aS", 17, "SUPRAFATA TOTALA cod (10+17)"},
        {"cap3s", 2, "                a) in arenda"},
        {"Cap4aS", 37, "Plante oleaginoase - total (exclusiv samanta) cod (39+...+47))"},
        {"Cap4cS", 6, "         din care: cornison"},
        {"Cap9S", 14, "Grape cu tractiune mecanica (toate tipurile) "},
        {"Cap9S", 60, "Alte mori"},
        {"Cap10bS", 19, "Alte culturi permanente"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChapterRowTitle(QString::fromLatin1(c.grid), c.row), QString::fromLatin1(c.title))
            << c.grid << " " << c.row;
    // Cap9S ends at row 60, so 61 is just past the end. A row outside the grid or an unknown grid
    // name gives an empty title instead of failing.
    EXPECT_EQ(ChapterRowTitle(u"Cap9S", 61), QString());
    EXPECT_EQ(ChapterRowTitle(u"Cap9S", -1), QString());
    EXPECT_EQ(ChapterRowTitle(u"Cap99S", 0), QString());
}

TEST(ChapterModel, NewGridCarriesTitlesAndCodes)
{
    const ChapterCells cells = NewChapterCells(ChapterGridOf(Chapter::C4a));
    // The code is the row index plus one, padded to two digits: row 0 gives "01", while rows 99
    // and 180 simply grow to three digits.
    EXPECT_EQ(cells.cell(1, 0), "01");
    EXPECT_EQ(cells.cell(1, 98), "99");
    EXPECT_EQ(cells.cell(1, 99), "100");
    EXPECT_EQ(cells.cell(1, 180), "181");
    EXPECT_EQ(cells.cell(0, 180), ChapterRowTitle(u"Cap4aS", 180));
    EXPECT_EQ(cells.cell(2, 0), QString());
}

TEST(ChapterModel, LoadShowsTheStoredUnits)
{
    // One hectare is 10000 stored units and one ar is 100. 12345 therefore splits into 1 hectare
    // and a rest of 2345, shown as 23.45 ari. For -5000 the hectares part is zero and stays blank,
    // so the sign has to appear on the ari.
    ChapterRecord r{{"S1", 12345}, {"S2", 100}, {"S3", 0}, {"S4", -5000}};
    ChapterCells c = LoadChapter(ChapterGridOf(Chapter::C3), r);
    EXPECT_EQ(c.cell(2, 0), "1");
    EXPECT_EQ(c.cell(3, 0), "23.45");
    EXPECT_EQ(c.cell(2, 1), "");
    EXPECT_EQ(c.cell(3, 1), "1.00");
    EXPECT_EQ(c.cell(2, 2), "");
    EXPECT_EQ(c.cell(3, 2), "");
    EXPECT_EQ(c.cell(3, 3), "-50.00");
    EXPECT_EQ(c.cell(2, 4), "");   // no field: 0

    // A chapter with a single area column shows the same stored number undivided, as 123.45.
    c = LoadChapter(ChapterGridOf(Chapter::C4b1), {{"S1", 12345}});
    EXPECT_EQ(c.cell(2, 0), "123.45");
    // C10a mixes scales: S values are hundredths and C values thousandths, so 150 shows as 1.50
    // and 1234 as 1.234.
    c = LoadChapter(ChapterGridOf(Chapter::C10a), {{"S1", 150}, {"C1", 1234}, {"C2", 2000}});
    EXPECT_EQ(c.cell(2, 0), "1.50");
    EXPECT_EQ(c.cell(3, 0), "1.234");
    EXPECT_EQ(c.cell(3, 1), "2.000");
    // Field numbers start at 1 and grid rows at 0, so N61 lands in row 60.
    c = LoadChapter(ChapterGridOf(Chapter::C9), {{"N61", 7}});
    EXPECT_EQ(c.cell(2, 60), "7");
}

TEST(ChapterModel, ReadBackTakesTheShownUnits)
{
    ChapterCells c = NewChapterCells(ChapterGridOf(Chapter::C4b1));
    c.setCell(2, 0, "12.34");
    EXPECT_EQ(ReadBackChapter(ChapterGridOf(Chapter::C4b1), c).value("S1"), 1234);

    c = NewChapterCells(ChapterGridOf(Chapter::C10a));
    c.setCell(2, 0, "1.5");
    c.setCell(3, 0, "2.125");
    const ChapterRecord r = ReadBackChapter(ChapterGridOf(Chapter::C10a), c);
    EXPECT_EQ(r.value("S1"), 150);
    EXPECT_EQ(r.value("C1"), 2125);
    // Just two cells were typed, yet the record holds all its fields: blank cells are read back as
    // entries and not left out.
    EXPECT_EQ(r.size(), 22);

    c = NewChapterCells(ChapterGridOf(Chapter::C2a));
    c.setCell(4, 0, "1");
    c.setCell(5, 0, "0.29");
    c.setCell(6, 0, "x");
    // Both cells of the pair make one number: 1 hectare is 10000 and 0.29 ari is 29, together
    // 10029. The unreadable "x" beside them counts as 0 and does not disturb LOC1.
    EXPECT_EQ(ReadBackChapter(ChapterGridOf(Chapter::C2a), c).value("LOC1"), 10029);
    EXPECT_EQ(ReadBackChapter(ChapterGridOf(Chapter::C2a), c).value("ALTE1"), 0);

    c = NewChapterCells(ChapterGridOf(Chapter::C5a));
    c.setCell(2, 0, "12");
    c.setCell(3, 0, "1.5");   // not an integer
    EXPECT_EQ(ReadBackChapter(ChapterGridOf(Chapter::C5a), c).value("R1"), 12);
    // The cell is not cut to 1 here; text that fails to parse as an integer counts as 0 as a
    // whole.
    EXPECT_EQ(ReadBackChapter(ChapterGridOf(Chapter::C5a), c).value("T1"), 0);
}

// Every stored value survives a trip through the grid, in every chapter, whatever its sign.
TEST(ChapterModel, LoadThenReadBackIsTheIdentity)
{
    // The fixed seed produces the same records on each run, so a failing round can be repeated.
    QRandomGenerator rng(20150101);
    for (const ChapterGrid& g : ChapterGrids()) {
        for (int round = 0; round < 40; ++round) {
            ChapterRecord record;
            for (const QString& name : g.fieldNames()) {
                // Finds the value column a field belongs to, since its kind sets the range. Asking
                // for a digit right after the prefix keeps a short prefix such as S from claiming
                // a longer name that begins with the same letter. The names are built from these
                // columns, so a match is expected and v is used without a check.
                const ValueColumn* v = nullptr;
                for (const ValueColumn& col : g.values)
                    if (name.startsWith(col.prefix) && name.mid(col.prefix.size())[0].isDigit())
                        v = &col;
                // The widths of the table columns: DECIMAL(9,0) counts, DECIMAL(12,0) else.
                const qint64 limit = v->kind == ValueKind::Count ? 999999999LL : 999999999999LL;
                qint64 value = 0;
                // Zero and small values get a share of their own, because numbers drawn from the
                // full range would hardly ever hit them, and they are the ones that leave cells
                // blank. The modulus is limit + 1 so that the limit itself can occur.
                switch (rng.bounded(4)) {
                case 0: value = 0; break;
                case 1: value = rng.bounded(100000); break;
                case 2: value = qint64(rng.generate64() % quint64(limit + 1)); break;
                default: value = -qint64(rng.generate64() % quint64(limit + 1)); break;
                }
                record.insert(name, value);
            }
            const ChapterCells cells = LoadChapter(g, record);
            const ChapterRecord back = ReadBackChapter(g, cells);
            // Whole records are compared, so a missing or extra field fails as well as a wrong
            // number. A stored 0 must return as 0 although its cell is blank.
            ASSERT_EQ(back, record) << g.gridName.toStdString() << " round " << round;
        }
    }
}

// A chapter's save writes every value of the household's record of that year, a value not
// given as 0, and leaves the other records as they were.
TEST(ChapterModel, TheUpdateWritesTheHouseholdsRecordOfTheYearAlone)
{
    TempDir dir;
    Tables(dir.path()).CreateTables();
    const ChapterGrid& g = ChapterGridOf(Chapter::C5a);
    const QString path = tableFile(dir.path(), g.fileName);
    ASSERT_FALSE(path.isEmpty());
    auto& db = sql::Database::instance();
    // The two neighbours differ from the target in one key each, the year or the household, so an
    // update that ignored either key would change one of them.
    for (const auto& [idid, year] : {std::pair{77, 2016}, std::pair{77, 2017}, std::pair{78, 2016}})
        db.exec("INSERT INTO \"" + path + "\" (IDID, ANUL, R1, T14) VALUES (?,?,?,?)", {idid, year, 5, 6});
    QVariantList values;
    // The values are bound by position, so their order must match the placeholders of
    // ChapterUpdateStatement. T14 is left out on purpose: it starts as 6 and has to end as 0.
    for (qint64 v : ChapterUpdateValues(g, {{"R1", 12}, {"T1", 3}, {"R2", 4}}, 77, 2016))
        values << QVariant::fromValue<qlonglong>(v);
    // The statement comes as a list of lines and is joined before it runs. The result is the
    // number of records changed, which must be exactly one.
    EXPECT_EQ(db.exec(ChapterUpdateStatement(g, path).join(u'\n'), values), 1);
    QStringList stored;
    for (const sql::Row& r : db.select("SELECT IDID, ANUL, R1, T1, R2, T14 FROM \"" + path + "\" ORDER BY IDID, ANUL")) {
        QStringList cells;
        // toLongLong turns a NULL into 0, so columns the insert did not fill read as 0 in the
        // untouched records.
        for (const QVariant& v : r)
            cells << QString::number(v.toLongLong());
        stored << cells.join(u' ');
    }
    EXPECT_EQ(stored, (QStringList{"77 2016 12 3 4 0", "77 2017 5 0 0 6", "78 2016 5 0 0 6"}));
}

TEST(ChapterModel, LogPartNamesTheGridRowFromZero)
{
    // The log uses the grid index, not the printed code: row 180 is the one whose code cell reads
    // 181.
    EXPECT_EQ(ChapterLogPart(ChapterGridOf(Chapter::C4a), 180), " CAP.4a, randul 180");
    EXPECT_EQ(ChapterLogPart(ChapterGridOf(Chapter::C2a), 0), " CAP.2A, randul 0");
    EXPECT_EQ(ChapterLogPart(ChapterGridOf(Chapter::C10a), 3), " CAP.10 a), randul 3");
}
