// The registry of the chapter grids, their row titles, and load / read-back of records.
#include "register/chaptermodel.h"
#include "core/rowtitles.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace chapters;

namespace {

struct GridRow {
    const char* grid;
    const char* table;
    const char* file;
    int page;
    int rows;
    int columns;
    const char* fields;   // value fields of row 1, in table order
    int headerLines;
};

const GridRow kGrids[] = {
    {"Cap2aS", "Cap2A", "Cap2a.DBF", 4, 18, 12, "TOT1 LOC1 ALTE1 INTRA1 EXTRA1", 3},
    {"Cap3S", "Cap3", "Cap3.DBF", 7, 17, 4, "S1", 2},
    {"Cap4aS", "Cap4A", "Cap4A.DBF", 8, 181, 4, "S1", 2},
    {"Cap4A1S", "Cap4A1", "Cap4A1.DBF", 27, 25, 4, "S1", 2},
    {"Cap4b1S", "Cap4B1", "Cap4B1.DBF", 9, 23, 3, "S1", 2},
    {"Cap4b2S", "Cap4B2", "Cap4B2.DBF", 28, 24, 3, "S1", 2},
    {"Cap4cS", "Cap4C", "Cap4C.DBF", 10, 27, 3, "S1", 2},
    {"Cap5aS", "Cap5A", "Cap5a.DBF", 11, 14, 4, "R1 T1", 2},
    {"Cap5bS", "Cap5B", "Cap5b.DBF", 12, 27, 5, "S1 N1", 2},
    {"Cap5cS", "Cap5C", "Cap5c.DBF", 13, 5, 4, "S1", 2},
    {"Cap5dS", "Cap5D", "Cap5d.DBF", 14, 14, 4, "S1", 2},
    {"Cap6S", "Cap6", "Cap6.DBF", 15, 26, 4, "S1", 2},
    {"Cap7S", "Cap7", "Cap7.DBF", 16, 121, 4, "SEMI1 SEMII1", 2},
    {"Cap8S", "Cap8", "Cap8.DBF", 17, 85, 4, "SEMI1 SEMII1", 2},
    {"Cap9S", "Cap9", "Cap9.DBF", 18, 61, 3, "N1", 2},
    {"Cap10aS", "Cap10A", "Cap10a.DBF", 19, 11, 4, "S1 C1", 2},
    {"Cap10bS", "Cap10B", "Cap10b.DBF", 20, 20, 10, "TS1 TC1 AZS1 AZC1 FOS1 FOC1 POS1 POC1", 4},
};

} // namespace

TEST(ChapterModel, SeventeenGridsAsTheHouseholdWindowHasThem)
{
    ASSERT_EQ(ChapterGrids().size(), 17);
    int titles = 0;
    for (int i = 0; i < 17; ++i) {
        const GridRow& want = kGrids[i];
        const ChapterGrid& g = ChapterGrids()[i];
        SCOPED_TRACE(want.grid);
        EXPECT_EQ(g.gridName, want.grid);
        EXPECT_EQ(g.table, want.table);
        EXPECT_EQ(g.fileName, want.file);
        EXPECT_EQ(g.page, want.page);
        EXPECT_EQ(g.rowCount, want.rows);
        EXPECT_EQ(g.columnCount, want.columns);
        EXPECT_EQ(g.columnTitles.size(), want.columns);
        EXPECT_EQ(g.headerLines(), want.headerLines);
        const QStringList fields = g.fieldNames();
        const QStringList row1 = QString::fromLatin1(want.fields).split(u' ');
        EXPECT_EQ(fields.mid(0, row1.size()), row1);
        EXPECT_EQ(fields.size(), want.rows * row1.size());
        EXPECT_EQ(&g, FindChapterGrid(QString::fromLatin1(want.grid).toLower()));
        EXPECT_EQ(&g, ChapterGridForPage(want.page));
        EXPECT_EQ(&g, ChapterGridForTable(QString::fromLatin1(want.table).toUpper()));
        EXPECT_EQ(ChapterRowCount(QString::fromLatin1(want.grid).toUpper()), want.rows);
        titles += ChapterRowTitles(QString::fromLatin1(want.grid)).size();
    }
    EXPECT_EQ(titles, 699);
    EXPECT_EQ(FindChapterGrid(u"Cap11S"), nullptr);
    EXPECT_EQ(ChapterGridForPage(21), nullptr);
}

TEST(ChapterModel, FieldOrderFollowsTheTable)
{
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
    EXPECT_TRUE(c2a.isComputedRow(9) && c2a.isComputedRow(16) && c2a.isComputedRow(17));
    EXPECT_FALSE(c2a.isComputedRow(8));
    const ChapterGrid& c7 = ChapterGridOf(Chapter::C7);
    EXPECT_EQ(c7.computedRows.size(), 25);
    EXPECT_EQ(c7.pageSubtitle, "Situatia la inceputul semestrului.");
    EXPECT_EQ(c7.columnTitles[0], "Specia / categoria de animale");
    EXPECT_EQ(ChapterGridOf(Chapter::C4a).computedRows.size(), 23);
    EXPECT_TRUE(ChapterGridOf(Chapter::C5a).isWholeNumberColumn(2));
    EXPECT_FALSE(ChapterGridOf(Chapter::C5a).isWholeNumberColumn(3));
    EXPECT_EQ(ChapterGridOf(Chapter::C10b).computedColumns, (QList<int>{2, 3}));
    EXPECT_EQ(ChapterGridOf(Chapter::C5b).valueAt(3)->prefix, "S");
    EXPECT_EQ(ChapterGridOf(Chapter::C5b).valueAt(4)->prefix, "N");
    EXPECT_EQ(ChapterGridOf(Chapter::C5b).valueAt(1), nullptr);
}

TEST(RowTitles, SpotChecksKeepLeadingBlanks)
{
    struct Case { const char* grid; int row; const char* title; };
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
    EXPECT_EQ(ChapterRowTitle(u"Cap9S", 61), QString());
    EXPECT_EQ(ChapterRowTitle(u"Cap9S", -1), QString());
    EXPECT_EQ(ChapterRowTitle(u"Cap99S", 0), QString());
}

TEST(ChapterModel, NewGridCarriesTitlesAndCodes)
{
    const ChapterCells cells = NewChapterCells(ChapterGridOf(Chapter::C4a));
    EXPECT_EQ(cells.cell(1, 0), "01");
    EXPECT_EQ(cells.cell(1, 98), "99");
    EXPECT_EQ(cells.cell(1, 99), "100");
    EXPECT_EQ(cells.cell(1, 180), "181");
    EXPECT_EQ(cells.cell(0, 180), ChapterRowTitle(u"Cap4aS", 180));
    EXPECT_EQ(cells.cell(2, 0), QString());
}

TEST(ChapterModel, LoadShowsTheStoredUnits)
{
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

    c = LoadChapter(ChapterGridOf(Chapter::C4b1), {{"S1", 12345}});
    EXPECT_EQ(c.cell(2, 0), "123.45");
    c = LoadChapter(ChapterGridOf(Chapter::C10a), {{"S1", 150}, {"C1", 1234}, {"C2", 2000}});
    EXPECT_EQ(c.cell(2, 0), "1.50");
    EXPECT_EQ(c.cell(3, 0), "1.234");
    EXPECT_EQ(c.cell(3, 1), "2.000");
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
    EXPECT_EQ(r.size(), 22);

    c = NewChapterCells(ChapterGridOf(Chapter::C2a));
    c.setCell(4, 0, "1");
    c.setCell(5, 0, "0.29");
    c.setCell(6, 0, "x");
    EXPECT_EQ(ReadBackChapter(ChapterGridOf(Chapter::C2a), c).value("LOC1"), 10029);
    EXPECT_EQ(ReadBackChapter(ChapterGridOf(Chapter::C2a), c).value("ALTE1"), 0);

    c = NewChapterCells(ChapterGridOf(Chapter::C5a));
    c.setCell(2, 0, "12");
    c.setCell(3, 0, "1.5");   // not an integer
    EXPECT_EQ(ReadBackChapter(ChapterGridOf(Chapter::C5a), c).value("R1"), 12);
    EXPECT_EQ(ReadBackChapter(ChapterGridOf(Chapter::C5a), c).value("T1"), 0);
}

// Every stored value survives a trip through the grid, in every chapter, whatever its sign.
TEST(ChapterModel, LoadThenReadBackIsTheIdentity)
{
    QRandomGenerator rng(20150101);
    for (const ChapterGrid& g : ChapterGrids()) {
        for (int round = 0; round < 40; ++round) {
            ChapterRecord record;
            for (const QString& name : g.fieldNames()) {
                const ValueColumn* v = nullptr;
                for (const ValueColumn& col : g.values)
                    if (name.startsWith(col.prefix) && name.mid(col.prefix.size())[0].isDigit())
                        v = &col;
                // The widths of the table columns: DECIMAL(9,0) counts, DECIMAL(12,0) else.
                const qint64 limit = v->kind == ValueKind::Count ? 999999999LL : 999999999999LL;
                qint64 value = 0;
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
            ASSERT_EQ(back, record) << g.gridName.toStdString() << " round " << round;
        }
    }
}

TEST(ChapterModel, UpdateStatementBindsEveryValue)
{
    const ChapterGrid& g = ChapterGridOf(Chapter::C5a);
    const QStringList lines = ChapterUpdateStatement(g, "/data/Cap5a.dbf");
    ASSERT_EQ(lines.size(), 1 + 14 + 2);
    EXPECT_EQ(lines[0], "UPDATE \"/data/Cap5a.dbf\"");
    EXPECT_EQ(lines[1], "SET R1=?, T1=?");
    EXPECT_EQ(lines[2], ",R2=?, T2=?");
    EXPECT_EQ(lines[14], ",R14=?, T14=?");
    EXPECT_EQ(lines[15], "WHERE IDID=?");
    EXPECT_EQ(lines[16], "AND ANUL=?");
    const QList<qint64> values = ChapterUpdateValues(g, {{"R1", 12}, {"T1", 3}, {"R2", 4}}, 77, 2016);
    ASSERT_EQ(values.size(), 30);
    EXPECT_EQ(values.mid(0, 4), (QList<qint64>{12, 3, 4, 0}));
    EXPECT_EQ(values.mid(28), (QList<qint64>{77, 2016}));
}

TEST(ChapterModel, LogPartNamesTheGridRowFromZero)
{
    EXPECT_EQ(ChapterLogPart(ChapterGridOf(Chapter::C4a), 180), " CAP.4a, randul 180");
    EXPECT_EQ(ChapterLogPart(ChapterGridOf(Chapter::C2a), 0), " CAP.2A, randul 0");
    EXPECT_EQ(ChapterLogPart(ChapterGridOf(Chapter::C10a), 3), " CAP.10 a), randul 3");
}
