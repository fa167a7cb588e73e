// How wide a text prints and how many lines it takes wrapped in a column: the lines of a row's
// wrapped texts set its height (LibreOffice keeps a stored height).
#pragma once

#include <QString>

namespace wb {

// Points the text takes in Arial of the size (Liberation Sans, the face LibreOffice prints it
// with, has the same advance widths); other faces are measured as Arial.
double textPoints(QStringView text, double size, bool bold);

// Lines the text takes wrapped between words in a column `columnWidth` units wide (the
// workbook's unit: digits of Arial 10), a word wider than the line broken between characters;
// "\n" starts a line. A little generous, never fewer than LibreOffice prints.
int wrappedLines(const QString& text, double columnWidth, double size, bool bold);

} // namespace wb
