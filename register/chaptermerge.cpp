/*
 * Merges three versions of one chapter grid: the record as loaded, the record as now stored, and
 * the cells on screen. All three are compared field by field as whole numbers. Changes to take are
 * only listed during the scan and reach the cells after it has met no conflict.
 */
#include "register/chaptermerge.h"

namespace chapters {

ChapterRecord AsShown(const ChapterGrid& grid, const ChapterRecord& record) {
    return ReadBackChapter(grid, LoadChapter(grid, record));
}

ChapterMerge MergeStoredChapter(const ChapterGrid& grid, const ChapterRecord& Loaded,
                                const ChapterRecord& Stored, ChapterCells& Cells) {
    ChapterMerge merge;
    const ChapterRecord base = AsShown(grid, Loaded);
    const ChapterRecord now = AsShown(grid, Stored);
    const ChapterRecord mine = ReadBackChapter(grid, Cells);
    const ChapterCells stored = LoadChapter(grid, Stored);
    struct Take { int column, row; bool pair; };
    QList<Take> takes;
    for (int r = 0; r < grid.rowCount; ++r) {
        for (const ValueColumn& v : grid.values) {
            const QString field = v.prefix + QString::number(r + 1);
            const qint64 b = base.value(field, 0), s = now.value(field, 0), m = mine.value(field, 0);
            // Say 100 was loaded and 150 is now stored: a cell still giving 100 takes the 150, one
            // giving 150 needs nothing, and one giving 120 conflicts unless the save computes it.
            if (s == b || s == m)
                continue;
            if (m == b) {
                takes.append({v.column, r, v.kind == ValueKind::AreaPair});
            } else if (!grid.isComputedRow(r) && !grid.isComputedColumn(v.column)) {
                merge.conflict = true;
                merge.conflictRow = r;
                return merge;
            }
        }
    }
    for (const Take& t : takes) {
        Cells.setCell(t.column, t.row, stored.cell(t.column, t.row));
        if (t.pair)
            Cells.setCell(t.column + 1, t.row, stored.cell(t.column + 1, t.row));
    }
    merge.taken = int(takes.size());
    return merge;
}

} // namespace chapters
