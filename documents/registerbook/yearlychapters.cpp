/*
 * Describes the yearly chapters as a table of data and fills them all through one routine.
 * PrintPosition looks up an entry by its caption and passes it to AppendYearlyChapter, which has
 * YearlyGrid add the slots and then blanks the half-year still under way where the entry asks for
 * it. The row and cell counts of an entry fix how many slots it takes, so they must agree with the
 * page template.
 */
#include "documents/registerbook/yearlychapters.h"

#include "core/mainsession.h"
#include "platform/sql/sql.h"

namespace registerpage {

const std::vector<YearlyChapter>& YearlyChapters()
{
    const auto cell = [](const char* prefix, CellRule rule) { return GridCell{QLatin1String(prefix), rule}; };
    const GridCell area = cell("S", CellRule::HectaresAres);
    const GridCell hundredths = cell("S", CellRule::Hundredths);
    const std::vector<GridCell> halfYears = {cell("SEMI", CellRule::Whole), cell("SEMII", CellRule::Whole)};
    // Built once and not changed afterwards, so the pointers YearlyChapterOf returns stay valid.
    static const std::vector<YearlyChapter> chapters = {
        {"Cap.3...", "Cap3", 17, {area}, {5}, false},
        {"Cap.4a)...", "Cap4a", 181, {area}, {5}, false},
        {"Cap.4 a1)...", "Cap4a1", 25, {area}, {5}, false},
        {"Cap.4b1)...", "Cap4b1", 23, {hundredths}, {5}, false},
        {"Cap.4b2)...", "Cap4b2", 24, {hundredths}, {5}, false},
        {"Cap.4C)...", "Cap4C", 27, {hundredths}, {5}, false},
        {"Cap.5a)...", "Cap5A", 14, {cell("R", CellRule::Whole), cell("T", CellRule::Whole)}, {5}, false},
        {"Cap.5b)...", "Cap5B", 27, {area, cell("N", CellRule::Whole)}, {5}, false},
        {"Cap.5c)...", "Cap5C", 5, {area}, {5}, false},
        {"Cap.5d)...", "Cap5D", 14, {area}, {5}, false},
        {"Cap.6...", "Cap6", 26, {area}, {5}, false},
        {"Cap.7...", "Cap7", 121, halfYears, {5}, false},
        {"Cap.8...", "Cap8", 85, halfYears, {5}, true},
        {"Cap.9...", "Cap9", 61, {cell("N", CellRule::Whole)}, {5}, false},
        {"Cap.10 a)...", "Cap10A", 11, {hundredths, cell("C", CellRule::Thousandths)}, {5}, false},
        {"Cap.10 b)...", "Cap10B", 20,
         {cell("TS", CellRule::Hundredths), cell("TC", CellRule::Thousandths),
          cell("AZS", CellRule::Hundredths), cell("AZC", CellRule::Thousandths),
          cell("FOS", CellRule::Hundredths), cell("FOC", CellRule::Thousandths),
          cell("POS", CellRule::Hundredths), cell("POC", CellRule::Thousandths)},
         {2, 3}, false},
    };
    return chapters;
}

const YearlyChapter* YearlyChapterOf(const QString& Caption)
{
    for (const YearlyChapter& c : YearlyChapters())
        if (Caption == QLatin1String(c.Caption))
            return &c;
    return nullptr;
}

int SlotCount(const YearlyChapter& Chapter)
{
    // The page has five years in each row, also where they are split over two tables. At two slots
    // a year, 85 rows take 85 * 5 * 2 = 850 slots.
    return Chapter.Rows * 5 * CellsPerYear(Chapter.Cells);
}

int OpenHalfYearColumn(const QString& Year, const QDate& Today)
{
    bool ok = false;
    const int year = Year.toInt(&ok);
    // Past this test the date lies in the working year. For "2016", 10 March 2016 goes on to
    // column 1, while 2 July 2016 gives -1.
    if (!ok || !Today.isValid() || Today < QDate(year, 1, 1) || Today > QDate(year, 7, 1))
        return -1;
    // A year outside the five columns gives -1, so the caller does not index beyond the row.
    const int column = Today.year() - MainSession::FirstYear;
    return column >= 0 && column < 5 ? column : -1;
}

void AppendYearlyChapter(QStringList& Values, sql::Query& Sy, const QString& DataDir, const QString& Idid,
                         const YearlyChapter& Chapter, const QString& Year, const QDate& Today)
{
    // The list already holds the earlier chapters, so this chapter's cells are counted from here.
    const qsizetype base = Values.size();
    YearlyGrid(Values, Sy, DataDir + QLatin1Char('/') + QLatin1String(Chapter.File) + QStringLiteral(".dbf"), Idid,
               Chapter.Rows, Chapter.Cells, Chapter.YearsPerTable);
    const int column = Chapter.HalfYearRule ? OpenHalfYearColumn(Year, Today) : -1;
    if (column < 0)
        return;
    // The half-year under way has no count yet: its cell stays blank in every row.
    const int perYear = CellsPerYear(Chapter.Cells);
    // Values run row by row, then year by year. With two cells a year, row 2 and column 1 give
    // base + 20 + 2 + 1, the second cell of that year. This relies on the grid having added all
    // its rows, also for a household without data.
    for (int r = 0; r < Chapter.Rows; ++r)
        Values[base + qsizetype(r) * 5 * perYear + qsizetype(column) * perYear + 1] = QStringLiteral(" ");
}

} // namespace registerpage
