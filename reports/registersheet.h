// registersheet: the register sheet import's parts that need no window, and its wiring
#pragma once
// TStatistica::ImportRegisterSheet (reports/registersheet.cpp) moves a whole register out of
// another program's export: one sheet, one record a row, each row naming its household's
// volume and position. These are the conversions it makes, kept apart to be tested alone.
#include <QString>

namespace registersheet {

// Hectares written as decimal text ("1.5", "0.57", "-2") in whole square metres: the whole part
// x 10000 plus the first four fraction digits, later digits cut off. Empty text is 0; false
// when the text is not such a number.
bool HectaresToM2(const QString& Text, qint64& M2);

// A parcel's location text taken apart into block number, parcel number and remark:
// "T12 P34 rest" gives 12, 34, "rest"; "T12" gives "", 12, "".
struct Location {
    QString NrTarla, NrParc, Mentiuni;
};
Location ParseLocation(const QString& Text);

// The land category code of a category name: ARABIL 1, FANETE 3, VIE 4, LIVADA 5,
// CURTI CLADIRI 9, any other 11.
int CategoryCode(const QString& Name);

// The relation code of a member by the first letter of its text (C 1, S 2, F 3, A 4, N 5;
// empty counts as N, another letter 5).
int RelationCode(const QString& Text);

// Text cut to a column's width.
QString Cut(const QString& Text, int Width);

} // namespace registersheet

// Hidden button Button4 of the main window runs the import on the main window's roles.
void ConnectRegisterSheetImport();
