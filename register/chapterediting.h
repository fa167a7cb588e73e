// FilterResult, TakeOverResult: what may be typed into a chapter grid cell and how a finished value is
#pragma once
// What may be typed into a chapter grid cell and how a finished value is normalised for
// its column; the household window's grid events of the same names call these.
#include "register/chaptermodel.h"

#include <QChar>
#include <QString>

namespace chapters {

inline const QString kMsgComputedCell =
    QStringLiteral("Aceasta linie/coloana se calculeaza automat !!");
inline const QString kMsgGardensHectares =
    QStringLiteral("Gradinile familiale nu pot fi mai mari de 15 ari !");
inline const QString kMsgGardensLimit = QStringLiteral("Gradinile familiale au maxim 15 ari !");

struct FilterResult {
    bool Allowed = false;
    QString Message;   // for ShowGridError; empty for a silent refusal
};

// One typed character of cell (Col, Row). Backspace is refused here like every control
// character; the grid passes it on to the editor regardless.
FilterResult FiltrareValoare(const ChapterGrid& grid, int Col, int Row, QChar Ch);

struct TakeOverResult {
    QString Value;     // the text the cell keeps
    QString Message;   // for ShowGridError; empty when none
};

// The text an editor hands to cell (Col, Row), normalised for the column. The window then
// records (Col, Row) as the edited cell and starts the deferred save.
TakeOverResult ValoarePreluata(const ChapterGrid& grid, int Col, int Row, const QString& Value);

// Chapter 3 keeps the cursor out of its computed rows (codes 1, 2, 9 and 17): the
// CanChange answer for cell (Col, Row).
bool Cap3SCellChanging(int Col, int Row);

} // namespace chapters
