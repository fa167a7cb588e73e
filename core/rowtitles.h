// chapters: the titles of the chapter grids' rows (column 0), exactly as the legal form
#pragma once
// The titles of the chapter grids' rows (column 0), exactly as the legal form words them,
// leading blanks included. The one way every subsystem reads them: by grid name (any
// letter case) and grid row counted from 0, which is register row code row + 1.
#include <QString>
#include <QStringList>
#include <QStringView>

namespace chapters {

// The title, or "" for an unknown grid or a row outside it.
QString ChapterRowTitle(QStringView gridName, int row);
// Every title of the grid in row order; empty for an unknown grid.
QStringList ChapterRowTitles(QStringView gridName);
// The grid's row count; 0 for an unknown grid.
int ChapterRowCount(QStringView gridName);

} // namespace chapters
