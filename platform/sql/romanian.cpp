#include "platform/sql/romanian.h"

#include <sqlite3.h>

#include <QVarLengthArray>

namespace sql {
namespace {

// Rank of a letter in the Romanian alphabet, 0 when the character is not one of its letters.
int letterRank(char16_t lower)
{
    static const char16_t alphabet[] = u"aăâbcdefghiîjklmnopqrsştţuvwxyz";
    switch (lower) {
    case u'ș': lower = u'ş'; break;  // comma below and cedilla are the same letter
    case u'ț': lower = u'ţ'; break;
    default: break;
    }
    for (int i = 0; alphabet[i]; ++i)
        if (alphabet[i] == lower)
            return i + 1;
    return 0;
}

// Primary weight: punctuation and digits before letters, letters in alphabet order,
// other characters after them; letters with foreign accents weigh as their base letter.
int primaryWeight(QChar c)
{
    const QChar lower = c.toLower();
    if (int r = letterRank(lower.unicode()))
        return 1000 + r;
    if (lower.unicode() < 128)
        return lower.unicode();
    const QString decomposed = lower.decomposition();
    if (!decomposed.isEmpty()) {
        if (int r = letterRank(decomposed.at(0).unicode()))
            return 1000 + r;
    }
    return 2000 + lower.unicode();
}

int compareUtf8(void*, int lenA, const void* a, int lenB, const void* b)
{
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    // Plain ASCII on both sides is the usual case: compare without decoding.
    bool ascii = true;
    for (int i = 0; i < lenA && ascii; ++i) ascii = pa[i] < 128;
    for (int i = 0; i < lenB && ascii; ++i) ascii = pb[i] < 128;
    if (ascii) {
        QVarLengthArray<char16_t, 128> wa(lenA), wb(lenB);
        for (int i = 0; i < lenA; ++i) wa[i] = pa[i];
        for (int i = 0; i < lenB; ++i) wb[i] = pb[i];
        return compareRomanian(QStringView(wa.data(), lenA), QStringView(wb.data(), lenB));
    }
    return compareRomanian(QString::fromUtf8(reinterpret_cast<const char*>(pa), lenA),
                           QString::fromUtf8(reinterpret_cast<const char*>(pb), lenB));
}

void caseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool upper)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int len = sqlite3_value_bytes(argv[0]);
    const QString s = QString::fromUtf8(text, len);
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void upperFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) { caseFunction(ctx, argc, argv, true); }
void lowerFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) { caseFunction(ctx, argc, argv, false); }

} // namespace

int compareRomanian(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int wa = primaryWeight(a[i]), wb = primaryWeight(b[i]);
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Same letters: lower case first, then the code points decide (ş before ș).
    for (qsizetype i = 0; i < n; ++i) {
        const bool la = a[i].isLower(), lb = b[i].isLower();
        if (la != lb)
            return la ? -1 : 1;
    }
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode() ? -1 : 1;
    return 0;
}

void registerRomanian(sqlite3* db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "UPPER", 1, flags, nullptr, upperFunction, nullptr, nullptr);
    sqlite3_create_function(db, "LOWER", 1, flags, nullptr, lowerFunction, nullptr, nullptr);
    sqlite3_create_collation(db, "RO", SQLITE_UTF8, nullptr, compareUtf8);
}

} // namespace sql
