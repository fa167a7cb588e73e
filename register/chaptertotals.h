// chapters: recomputation of a chapter grid before its record is written
#pragma once
// Recomputation of a chapter grid before its record is written: the computed rows from the
// rows they sum, "of which" rows brought into line with their parents, the edited row's
// own totals, and the chapter's checks. Rules run in a fixed order per chapter, later
// rules reading cells that earlier ones wrote. Checks never stop the save.
#include "register/chaptermodel.h"

#include <QString>
#include <QStringList>

namespace chapters {

inline const QString kMsgCap3Row17 = QStringLiteral("Randul 17 este incorect!!");
inline const QString kMsgGardensTotal =
    QStringLiteral("Totalul gradinii familiale poate fi maxim 1500 mp!");

// "Suprafata totala difera de cea de la Cap.2a), cod 9 = 1200 mp!"
QString GardensDifferMessage(qint64 cap2aGardens);
// "Valoare anormala la Randul 9, Sem.I !!" (semester 1) or "..., Sem.II !!" (semester 2).
QString AbnormalValueMessage(int endRowCode, int semester);
// "La linia 6 lipseste Suprafata sau cantitatea!"
QString MissingAreaOrQuantityMessage(int rowCode);

// Recomputes `cells` of the chapter in place. (EditCol, EditRow) is the cell taken over last
// (grid column and row from 0). cap2aGardens is the stored LOC9 of the household's chapter 2a
// record of the year in square metres (0 without a record); only chapter 4c reads it.
// Returns the messages in the order they arise; each replaces the previous one in the error
// panel, so the last is the one left showing. Empty when all is well.
QStringList RecomputeChapter(const ChapterGrid& grid, ChapterCells& cells, int EditCol,
                             int EditRow, qint64 cap2aGardens = 0);

} // namespace chapters
