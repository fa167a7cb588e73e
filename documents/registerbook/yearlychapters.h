// Register page: chapters 3 to 10b, each one yearly grid over its chapter table.
#pragma once
#include "documents/registerbook/pagefiller.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace sql { class Query; }

namespace registerpage {

struct YearlyChapter {
    const char* Caption;              // the progress caption, as kChapters has it
    const char* File;                 // the chapter table in the data folder
    int Rows;                         // register rows
    std::vector<GridCell> Cells;      // the cells of one year, in page order
    std::vector<int> YearsPerTable;   // {5}, or {2, 3} for a chapter printed in two tables
    bool HalfYearRule;                // the current half-year's second cell may stay blank
};

// Chapters 3 to 10b in page order.
const std::vector<YearlyChapter>& YearlyChapters();
// The yearly chapter with this progress caption; nullptr for any other part of the page.
const YearlyChapter* YearlyChapterOf(const QString& Caption);
// The number of page slots the chapter fills.
int SlotCount(const YearlyChapter& Chapter);

// The year column (0 for 2015) whose second half-year is not over yet when the page is made on
// Today for the working year Year: from 1 January to 1 July of the working year, both days
// included, its own column; -1 otherwise (every second half-year is printed).
int OpenHalfYearColumn(const QString& Year, const QDate& Today);

// Appends the chapter's slots for household Idid; Year and Today drive the half-year rule.
void AppendYearlyChapter(QStringList& Values, sql::Query& Sy, const QString& DataDir, const QString& Idid,
                         const YearlyChapter& Chapter, const QString& Year, const QDate& Today);

} // namespace registerpage
