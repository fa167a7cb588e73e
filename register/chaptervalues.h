// HaAri and the chapter values: decimal texts of the chapter grids read into fixed point.
#pragma once
// Values of the chapter grids: decimal texts read into fixed point with four decimals
// (never binary floating point: "0.29" must stay 29 hundredths), formatting, and the
// grid routines that convert between cells and stored whole numbers.
#include "register/chaptercells.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace chapters {

// A decimal number held as an integer count of ten-thousandths: 1.5 is 15000.
using Fixed = qint64;
inline constexpr Fixed kFixedOne = 10000;

// Largest magnitude a text may carry and still read as a number; anything larger, like
// any text that is not a number, reads as 0. Keeps every sum of a grid inside int64.
inline constexpr Fixed kFixedLimit = Fixed(100000000000000) * kFixedOne;   // 1e14

// Arithmetic that sticks at the int64 bounds instead of wrapping.
Fixed FixedAdd(Fixed a, Fixed b);
Fixed FixedSub(Fixed a, Fixed b);
Fixed FixedMul(Fixed a, qint64 factor);
inline Fixed FixedFromInt(qint64 v) { return FixedMul(v, kFixedOne); }

// Reads a decimal text: blanks around it, an optional sign, digits with at most one ".",
// rounded to the nearest ten-thousandth (halves away from zero). False for anything else.
bool ParseFixed(QStringView text, Fixed* value);
// The same, 0 when the text is not a number.
Fixed ReadFixed(QStringView text);
// A whole number: blanks around it, an optional sign, digits only; 0 otherwise.
qint64 ReadInteger(QStringView text);

qint64 IntegerPart(Fixed v);                   // towards zero
Fixed TruncateFixed(Fixed v, int decimals);    // towards zero, 0..4 decimals
Fixed RoundFixed(Fixed v, int decimals);       // halves away from zero
// The value with exactly `decimals` decimals ("0.00" is 2), rounded.
QString FormatFixed(Fixed v, int decimals);
// The value with no trailing zeros and no point when whole: 12, 1.5, -0.25.
QString ShortestText(Fixed v);

// "" when the text reads as the number 0 (a text that is not a number reads as 0),
// else the text unchanged. Every value the chapter grids show goes through it.
QString ZeroAsEmptyCell(const QString& text);

// Area pair: cell (col, row) whole hectares, cell (col + 1, row) ares with two decimals.
// Argument orders follow the window's routines of the same names.
// `area` is square metres in fixed point: 12345 m2 shows "1" and "23.45".
void WriteHaAri(ChapterCells& grid, int row, int col, Fixed area);
// Whole square metres: integer part of (ha * 10000 + ari * 100).
qint64 ReadHaAri(const ChapterCells& grid, int col, int row);
// Sum of ReadHaAri over firstRow..lastRow (none when lastRow < firstRow), square metres.
Fixed SumHaAri(const ChapterCells& grid, int firstRow, int lastRow, int col);
// Sum of the cells read as fixed point (empty or not a number: 0).
Fixed SumCells(const ChapterCells& grid, int firstRow, int lastRow, int col);

// The two texts of an area pair for whole square metres, and back.
struct HaAri {
    QString ha;
    QString ari;
};
HaAri HaAriTexts(Fixed squareMetres);
qint64 HaAriSquareMetres(QStringView ha, QStringView ari);

// Single-cell kinds: stored whole number -> cell text and back.
QString HundredthsText(qint64 stored);         // square metres and hectares: / 100, "0.00"
QString ThousandthsText(qint64 stored);        // kilograms: / 1000, "0.000"
QString CountText(qint64 stored);              // the integer
qint64 HundredthsValue(QStringView cell);      // integer part of value * 100
qint64 ThousandthsValue(QStringView cell);     // integer part of value * 1000
qint64 CountValue(QStringView cell);           // the integer, 0 when not one

} // namespace chapters
