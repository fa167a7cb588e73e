// The widths come from tools/make_text_widths.py (textwidths.inc). A column of width w holds
// about w * 5.5 points of text: LibreOffice measures the width in digits of the default face
// (5.56 pt in Arial 10) less a margin: it printed 29 digits of Arial 10 in 30 units and not 30,
// 12 of Arial 8 in 10 and not 13, but broke "loc.BUCURESTI SECTORUL 1 STR." (164.5 pt) in 30;
// 5.5 w - 1.5 keeps the first two and errs to an extra line near the edge, never one short.
#include "platform/workbook/textwidth.h"

#include <QList>
#include <QStringList>

#include <algorithm>

namespace wb {

namespace {

#include "platform/workbook/textwidths.inc"

// An unknown character counts as wide as a capital.
constexpr double kUnknown = 722;
constexpr double kPointsPerUnit = 5.5;
constexpr double kMargin = 1.5;

double charPoints(char32_t ch, double size, bool bold)
{
    const unsigned short* table = bold ? kArialBoldWidths : kArialWidths;
    double w = kUnknown;
    if (ch >= kWidthsFirst && ch <= kWidthsLast && table[ch - kWidthsFirst] != 0)
        w = table[ch - kWidthsFirst];
    return w * size / 1000;
}

} // namespace

double textPoints(QStringView text, double size, bool bold)
{
    double points = 0;
    for (const char32_t ch : text.toUcs4())
        points += charPoints(ch, size, bold);
    return points;
}

int wrappedLines(const QString& text, double columnWidth, double size, bool bold)
{
    const double room = std::max(size, columnWidth * kPointsPerUnit - kMargin);
    const double blank = charPoints(U' ', size, bold);
    int lines = 0;
    for (const QString& piece : text.split(QLatin1Char('\n'))) {
        int here = 1;
        double used = 0;   // points on the current line, 0 at its start
        for (const QString& word : piece.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const double w = textPoints(word, size, bold);
            if (used > 0 && used + blank + w <= room) {
                used += blank + w;
                continue;
            }
            if (used > 0)
                ++here;
            if (w <= room) {
                used = w;
                continue;
            }
            // A word wider than the line runs on over as many lines as it fills.
            used = 0;
            for (const char32_t ch : word.toUcs4()) {
                const double c = charPoints(ch, size, bold);
                if (used > 0 && used + c > room) {
                    ++here;
                    used = 0;
                }
                used += c;
            }
        }
        lines += here;
    }
    return std::max(1, lines);
}

} // namespace wb
