/*
 * Builds column lists for wide register tables and random values to fill them. Each list function
 * returns a fresh dbf::Fields whose order is the column order, so moving an entry changes the
 * layout. randomValue takes one such field and picks a value by its type code, width and decimals.
 * Its only changing state is the caller's generator, so the same seed and the same order of calls
 * give the same data.
 */
#pragma once
// Column lists of a few register tables, for the table-file tests.
#include "platform/dbf/dbf.h"

#include <QRandomGenerator>

namespace dbftest {

inline dbf::Fields cap7Fields()
{
    dbf::Fields f{dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 6)};
    // The two series interleave: SEMI1, SEMII1, SEMI2, SEMII2 and so on, 244 columns with the two
    // leading ones.
    for (int i = 1; i <= 121; ++i) {
        f.push_back(dbf::Field::decimal(QStringLiteral("SEMI%1").arg(i), 9));
        f.push_back(dbf::Field::decimal(QStringLiteral("SEMII%1").arg(i), 9));
    }
    return f;
}

inline dbf::Fields identificareFields()
{
    using F = dbf::Field;
    // Appends the same six address columns with suffix k, so block(f, "2") adds STRADA2 to APART2.
    auto block = [](dbf::Fields& f, const QString& k) {
        f.push_back(F::character("STRADA" + k, 32));
        f.push_back(F::character("NR" + k, 32));
        f.push_back(F::character("BLOC" + k, 16));
        f.push_back(F::character("SCARA" + k, 10));
        f.push_back(F::character("ETAJ" + k, 8));
        f.push_back(F::character("APART" + k, 8));
    };
    dbf::Fields f{F::decimal("IDID", 10), F::decimal("IDVOL", 10), F::decimal("POZ", 6), F::character("ROL", 9),
                  F::decimal("PAG", 6), F::character("ANULAT", 2), F::decimal("ANULIN", 6), F::decimal("TIPEXPLOAT", 6),
                  F::character("NUME1", 68)};
    block(f, "1");
    f.insert(f.end(), {F::character("CODEXPL1", 6), F::character("NUI1", 12), F::character("CNP1", 13),
                       F::character("JUD2", 24), F::character("LOC2", 40)});
    block(f, "2");
    f.insert(f.end(), {F::character("SIRUTA2", 8), F::character("NUME3", 68), F::character("JUD3", 24), F::character("LOC3", 40)});
    block(f, "3");
    f.insert(f.end(), {F::character("SIRUTA3", 8), F::character("NUMER", 68), F::character("LOCR", 40), F::character("SIRUTAR", 8)});
    block(f, "R");
    f.insert(f.end(), {F::character("NUIR", 12), F::character("CUIR", 13), F::character("NUME4", 68), F::character("JUD4", 24),
                       F::character("LOC4", 40)});
    block(f, "4");
    f.insert(f.end(), {F::character("CODEXPL4", 6), F::character("TIPGOSP", 1), F::character("TELEFON", 32)});
    return f;
}

inline dbf::Fields cap4aFields()
{
    dbf::Fields f{dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 6)};
    for (int i = 1; i <= 181; ++i)
        f.push_back(dbf::Field::decimal(QStringLiteral("S%1").arg(i), 12));
    return f;
}

// A random value that fits f (NULL now and then); text with Romanian letters and leading blanks.
inline QVariant randomValue(const dbf::Field& f, QRandomGenerator& rng)
{
    // About one value in ten is NULL: a null string for character fields, an invalid QVariant for
    // other types.
    if (rng.bounded(10) == 0)
        return f.type == 'C' ? QVariant(QString()) : QVariant();
    switch (f.type) {
    case 'C': {
        static const QString letters = QString::fromUtf8("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,-/ĂÂÎŞŢăâîşţ");
        QString s;
        // The bound is exclusive, so +1 lets a text fill the whole width; 0 gives an empty one.
        const int n = int(rng.bounded(f.width + 1));
        for (int i = 0; i < n; ++i)
            s += letters[int(rng.bounded(int(letters.size())))];
        // Trailing blanks can't be told from the padding of a fixed-width field, so they would not
        // survive a round trip.
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    }
    case 'N': {
        // Leaves room for the sign and, with decimals, the point: width 10 with 2 decimals gives 6
        // digits, at longest -999999.99.
        const int digits = f.decimals ? f.width - f.decimals - 2 : f.width - 1;
        qlonglong max = 1;
        // The cap of 17 keeps 2 * max within qlonglong.
        for (int i = 0; i < std::min(digits, 17); ++i)
            max *= 10;
        // Shifts the draw to be symmetric around zero: max 1000 gives -999 to 999.
        const qlonglong v = qlonglong(rng.bounded(quint64(2 * max - 1))) - (max - 1);
        if (f.decimals == 0)
            return v;
        qlonglong scale = 1;
        for (int i = 0; i < f.decimals; ++i)
            scale *= 10;
        // The fraction is below 1 and is added upwards, so -5 and 0.25 give -4.75 and no digit is
        // gained.
        return double(v) + double(rng.bounded(int(scale))) / double(scale);
    }
    case 'D':
        return QDate(1990, 1, 1).addDays(rng.bounded(20000));
    default:
        return rng.bounded(2) == 1;
    }
}

} // namespace dbftest
