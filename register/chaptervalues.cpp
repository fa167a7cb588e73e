/*
 * Converts between cell texts and whole-number fixed point. Texts are trimmed and parsed digit by
 * digit, arithmetic saturates, and formatting rounds before it splits off the decimals. The area
 * pair routines and the stored-value converters are built from these pieces, and unreadable text
 * becomes 0 in all of them. Nothing here keeps state between calls.
 */
#include "register/chaptervalues.h"

#include <limits>

namespace chapters {

namespace {

constexpr Fixed kMax = std::numeric_limits<Fixed>::max();
constexpr Fixed kMin = std::numeric_limits<Fixed>::min();

constexpr Fixed kPow10[] = {1, 10, 100, 1000, 10000};

int clampDecimals(int decimals) { return decimals < 0 ? 0 : (decimals > 4 ? 4 : decimals); }

// Also covers tabs, line breaks and other control characters, but not the no-break space.
bool isBlank(QChar c) { return c.unicode() <= ' '; }

QStringView trimmedView(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

// Takes a leading '+' or '-' at i, if there is one; true for '-'.
bool takeSign(QStringView t, qsizetype& i) {
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        return t[i++] == u'-';
    return false;
}

// isDigit() alone accepts digits of other scripts, for which subtracting '0' would give a wrong
// value.
bool isAsciiDigit(QChar c) { return c.isDigit() && c.unicode() < 128; }

} // namespace

// The bound is tested before adding, since signed overflow is undefined in C++.
Fixed FixedAdd(Fixed a, Fixed b) {
    if (b > 0 && a > kMax - b)
        return kMax;
    if (b < 0 && a < kMin - b)
        return kMin;
    return a + b;
}

Fixed FixedSub(Fixed a, Fixed b) {
    // The lowest value has no positive counterpart, so it can't be negated for FixedAdd. For a
    // negative a the direct difference fits.
    if (b == kMin)
        return a >= 0 ? kMax : a - b;
    return FixedAdd(a, -b);
}

Fixed FixedMul(Fixed a, qint64 factor) {
    if (a == 0 || factor == 0)
        return 0;
    const bool negative = (a < 0) != (factor < 0);
    // Magnitudes compared in unsigned arithmetic so that no product can wrap.
    const quint64 ua = a < 0 ? quint64(0) - quint64(a) : quint64(a);
    const quint64 uf = factor < 0 ? quint64(0) - quint64(factor) : quint64(factor);
    // The negative side reaches one further than the positive one.
    const quint64 limit = negative ? quint64(kMax) + 1 : quint64(kMax);
    if (ua > limit / uf)
        return negative ? kMin : kMax;
    const quint64 product = ua * uf;
    // A magnitude of 2^63 doesn't fit in Fixed, so the minimum is returned directly instead of
    // being negated.
    if (negative)
        return product == quint64(kMax) + 1 ? kMin : -Fixed(product);
    return Fixed(product);
}

bool ParseFixed(QStringView text, Fixed* value) {
    const QStringView t = trimmedView(text);
    qsizetype i = 0;
    const bool negative = takeSign(t, i);
    Fixed whole = 0;
    int digits = 0;
    while (i < t.size() && isAsciiDigit(t[i])) {
        whole = whole * 10 + (t[i].unicode() - '0');
        // Tested at each digit so that a long run of digits stops before whole can overflow.
        if (whole > kFixedLimit / kFixedOne)
            return false;
        ++digits;
        ++i;
    }
    Fixed fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && isAsciiDigit(t[i])) {
            const int d = t[i].unicode() - '0';
            // Four decimals are kept and the fifth alone decides the rounding: 0.00005 becomes
            // 0.0001, 0.000049 becomes 0. Later digits are only checked to be digits.
            if (fractionDigits < 4)
                fraction = fraction * 10 + d;
            else if (fractionDigits == 4)
                roundUp = d >= 5;
            ++fractionDigits;
            ++digits;
            ++i;
        }
    }
    // Digits on either side of the point are enough, so ".5" and "5." are numbers while "." and
    // "-" are not.
    if (digits == 0 || i != t.size())
        return false;
    for (int k = fractionDigits; k < 4; ++k)
        fraction *= 10;
    Fixed v = whole * kFixedOne + fraction + (roundUp ? 1 : 0);
    // A whole part exactly at the limit passes the loop, and a fraction can still push it over.
    if (v > kFixedLimit)
        return false;
    if (value)
        *value = negative ? -v : v;
    return true;
}

Fixed ReadFixed(QStringView text) {
    Fixed v = 0;
    return ParseFixed(text, &v) ? v : 0;
}

qint64 ReadInteger(QStringView text) {
    const QStringView t = trimmedView(text);
    qsizetype i = 0;
    const bool negative = takeSign(t, i);
    // Eighteen digits always fit in int64; longer texts, leading zeros included, read as 0.
    if (i == t.size() || t.size() - i > 18)
        return 0;
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        if (!isAsciiDigit(t[i]))
            return 0;
        v = v * 10 + (t[i].unicode() - '0');
    }
    return negative ? -v : v;
}

qint64 IntegerPart(Fixed v) { return v / kFixedOne; }

Fixed TruncateFixed(Fixed v, int decimals) {
    const Fixed step = kPow10[4 - clampDecimals(decimals)];
    return v / step * step;
}

// The remainder has the sign of v, hence the two comparisons. For -1.25 at one decimal, q = -12
// and rem = -500; twice 500 reaches the step of 1000, so the result is -1.3.
Fixed RoundFixed(Fixed v, int decimals) {
    const Fixed step = kPow10[4 - clampDecimals(decimals)];
    Fixed q = v / step;
    const Fixed rem = v % step;
    if (rem >= 0 ? rem * 2 >= step : -rem * 2 >= step)
        q += v < 0 ? -1 : 1;
    return FixedMul(q, step);
}

QString FormatFixed(Fixed v, int decimals) {
    decimals = clampDecimals(decimals);
    // Rounding comes first so that a carry reaches the whole part (0.999 gives "1.00") and a tiny
    // negative loses its sign (-0.001 gives "0.00").
    const Fixed r = RoundFixed(v, decimals);
    const quint64 mag = r < 0 ? quint64(0) - quint64(r) : quint64(r);
    QString text = r < 0 ? QStringLiteral("-") : QString();
    text += QString::number(mag / quint64(kFixedOne));
    if (decimals > 0) {
        const quint64 frac = (mag % quint64(kFixedOne)) / quint64(kPow10[4 - decimals]);
        text += u'.';
        text += QString::number(frac).rightJustified(decimals, u'0');
    }
    return text;
}

// Four decimals guarantee a point, which stops the stripping: "100.0000" becomes "100." and then
// "100".
QString ShortestText(Fixed v) {
    QString text = FormatFixed(v, 4);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString ZeroAsEmptyCell(const QString& text) {
    return ReadFixed(text) == 0 ? QString() : text;
}

HaAri HaAriTexts(Fixed squareMetres) {
    // One hectare is 10000 m2, that is 1e8 ten-thousandths of a square metre.
    const Fixed perHa = 10000 * kFixedOne;
    const qint64 ha = squareMetres / perHa;
    const Fixed rest = squareMetres - ha * perHa;          // same sign as the area
    // Ares with two decimals: hundredths of an are are square metres.
    const Fixed ari = RoundFixed(rest / 100, 2);
    return {ZeroAsEmptyCell(QString::number(ha)), ZeroAsEmptyCell(FormatFixed(ari, 2))};
}

qint64 HaAriSquareMetres(QStringView ha, QStringView ari) {
    return IntegerPart(FixedAdd(FixedMul(ReadFixed(ha), 10000), FixedMul(ReadFixed(ari), 100)));
}

void WriteHaAri(ChapterCells& grid, int row, int col, Fixed area) {
    const HaAri texts = HaAriTexts(area);
    grid.setCell(col, row, texts.ha);
    grid.setCell(col + 1, row, texts.ari);
}

qint64 ReadHaAri(const ChapterCells& grid, int col, int row) {
    return HaAriSquareMetres(grid.cell(col, row), grid.cell(col + 1, row));
}

Fixed SumHaAri(const ChapterCells& grid, int firstRow, int lastRow, int col) {
    Fixed sum = 0;
    for (int r = firstRow; r <= lastRow; ++r)
        sum = FixedAdd(sum, FixedFromInt(ReadHaAri(grid, col, r)));
    return sum;
}

Fixed SumCells(const ChapterCells& grid, int firstRow, int lastRow, int col) {
    Fixed sum = 0;
    for (int r = firstRow; r <= lastRow; ++r)
        sum = FixedAdd(sum, ReadFixed(grid.cell(col, r)));
    return sum;
}

// Scales hundredths up to fixed point: 150 becomes 15000 and shows "1.50".
QString HundredthsText(qint64 stored) {
    return ZeroAsEmptyCell(FormatFixed(FixedMul(stored, kFixedOne / 100), 2));
}

QString ThousandthsText(qint64 stored) {
    return ZeroAsEmptyCell(FormatFixed(FixedMul(stored, kFixedOne / 1000), 3));
}

QString CountText(qint64 stored) { return ZeroAsEmptyCell(QString::number(stored)); }

// Cuts rather than rounds: "0.29" gives exactly 29, "1.999" gives 199.
qint64 HundredthsValue(QStringView cell) { return IntegerPart(FixedMul(ReadFixed(cell), 100)); }

qint64 ThousandthsValue(QStringView cell) { return IntegerPart(FixedMul(ReadFixed(cell), 1000)); }

qint64 CountValue(QStringView cell) { return ReadInteger(cell); }

} // namespace chapters
