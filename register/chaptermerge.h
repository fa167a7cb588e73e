// MergeStoredChapter: a chapter grid brought level with what another clerk stored since it was loaded
#pragma once
// Several machines edit one data folder: a grid loaded before another clerk saved the same
// household's chapter must not write that clerk's rows back as they were. At the save, under
// the writers' lock, the grid takes every value the other clerk changed and this grid did not;
// a value both changed, differently, is a conflict and nothing is taken. Computed rows and
// columns never conflict: the save computes them again from the merged values.
#include "register/chaptermodel.h"

namespace chapters {

struct ChapterMerge {
    bool conflict = false;
    int conflictRow = -1;   // grid row of the first conflict
    int taken = 0;          // values taken from the stored record
};

// Loaded: the record as the grid showed it at loading (or as this grid last wrote it);
// Stored: the record as it is now. Both are read back through the grid's own cell texts, so
// that only values the grid can show are compared. Cells is changed only when there is no
// conflict.
ChapterMerge MergeStoredChapter(const ChapterGrid& grid, const ChapterRecord& Loaded,
                                const ChapterRecord& Stored, ChapterCells& Cells);

// A record as the grid shows it: loaded into cells and read back.
ChapterRecord AsShown(const ChapterGrid& grid, const ChapterRecord& record);

} // namespace chapters
