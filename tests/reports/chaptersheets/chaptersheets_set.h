// A small set of the 14 files of another program's whole-register export, for the import tests.
#pragma once
#include "common/sheet_writer.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <map>
#include <utility>
#include <vector>

namespace chaptersheetset {

using testsupport::SheetRows;

// A row given by its cells' column numbers.
inline std::vector<QVariant> cells(std::initializer_list<std::pair<int, QVariant>> given)
{
    std::vector<QVariant> row;
    for (const auto& [col, v] : given) {
        if (int(row.size()) < col)
            row.resize(size_t(col));
        row[size_t(col - 1)] = v;
    }
    return row;
}

inline QVariant t(const char* text) { return QString::fromUtf8(text); }

// An identification row: roll, type, volume, position, locality, the holder's name parts.
inline std::vector<QVariant> holder(QVariant roll, QVariant type, QVariant volume, QVariant position,
                                    const char* locality, const char* surname, const char* first = "")
{
    return cells({{1, roll}, {2, type}, {3, volume}, {4, position}, {5, t(locality)}, {7, t("Lunga")},
                  {8, t(surname)}, {9, t(first)}, {11, t("I.")}, {12, t("1800101123456")}, {13, 12},
                  {14, t("A")}, {15, t("B1")}, {16, t("S2")}, {17, 5}, {18, t("ALBA")}, {19, 7},
                  {23, t("123")}, {26, t("NUI9")}});
}

// Row 1 of every file is a heading that would import if read: its values must show nowhere.
inline std::map<QString, SheetRows> fileSet()
{
    std::map<QString, SheetRows> set;
    set["adrROL"] = {
        holder(t("R9"), 1, 1, 9, "Deal", "ANTET"),
        holder(t("R1"), 1, 1, 1, "Deal", "POPESCU", "ION"),                 // fills the volume's position 1
        cells({{1, t("R2")}, {2, 2}, {3, 1}, {4, 2}, {5, t("Deal")}, {8, t("ION")}, {19, t("x7")}}),
        holder(t("R3"), 3, 1, 1, "Deal", "AGRO SRL"),
        holder(t("R4"), 4, 1, 1, "Deal", "FERMA"),
        holder(t("R5"), 1, 1, 3, "deal", "MIC"),                            // another volume
        holder(t("R6OLD"), 1, 1, 4, "Deal", "VECHI"),
        holder(t("R6"), 1, 1, 4, "Deal", "NOU"),                            // the later row wins
        holder(t("R7"), 5, 1, 6, "Deal", "TIP5"),                           // skipped
        holder(t("R8"), 1, t("x"), 7, "Deal", "VOLX"),                      // skipped
        holder(QVariant(), 1, 1, 8, "Deal", "FARAROL"),                    // skipped
        holder(t("ABCDEFGHIJKLMNOPQRSTUVWXY"), 1, 1, 5, "Deal", "LUNG"),    // IDROL cut to 20
    };
    // Chapter 1: 3 CNP, 4 birth date, 5 name, 6 first name, 7 initial, 8 sex, 9 code, 10 mentions, 11 deceased.
    set["Cap1"] = {
        cells({{1, t("R1")}, {3, t("9999999999999")}, {5, t("ANTET")}, {9, 1}}),
        cells({{1, t("R1")}, {3, t("1800101123456")}, {4, QDate(1980, 2, 1)}, {5, t("popescu")},
               {6, t("Ion")}, {7, t("i")}, {8, 1}, {9, 1}, {10, t("capul")}}),
        cells({{1, t("R1")}, {4, t("01.03.1982")}, {5, t("popescu")}, {6, t("Ana")}, {8, 2}, {9, t("x")},
               {11, t("da")}}),
        cells({{1, t("R2")}, {4, t("31.02.1990")}, {5, t("ion")}, {9, 3}}),
        cells({{1, t("R1")}, {5, t("popescu")}, {6, t("Dan")}, {9, 3}}),   // a second group of R1
        cells({{1, t("NIMENI")}, {5, t("orfan")}, {9, 1}}),
        cells({{5, t("farrol")}, {9, 1}}),
    };
    // Chapter 2a: 3 row, 4 owned (LOC and EXTRA), 6 total.
    set["Cap2"] = {
        cells({{1, t("R1")}, {3, 2}, {4, 9.99}, {6, 9.99}}),
        cells({{1, t("R1")}, {3, 1}, {4, t("1.23")}, {6, 2.5}}),
        cells({{1, t("R1")}, {3, 3}, {4, 0.57}, {6, t("abc")}}),
        cells({{1, t("R1")}, {3, 19}, {4, 1}, {6, 1}}),        // names no column
        cells({{1, t("R1")}, {3, t("x")}, {4, 1}, {6, 1}}),    // names no column
        cells({{1, t("NIMENI")}, {3, 1}, {4, 1}, {6, 1}}),
    };
    // Chapter 2b: 2 intravilan, 3 extravilan, 5 cadastre, 6 category, 7 tarla no, 8 parcel no,
    // 9 mentions, 10-13 neighbours N E S V, 14 block, 16 holders, 21 deed, 22 deed no, 23 date.
    set["Cap2b"] = {
        cells({{1, t("R1")}, {2, 9}, {6, t("ape")}}),
        cells({{1, t("R1")}, {2, t("1.23")}, {3, 0.57}, {5, t("CAD1")}, {6, t("VII")}, {7, t("T1")}, {8, t("P1")},
               {9, t("m")}, {10, t("n")}, {11, t("e")}, {12, t("s")}, {13, t("v")}, {14, t("BF")},
               {16, t("Popescu")}, {21, t("TP")}, {22, t("12")}, {23, QDate(2001, 5, 6)}}),
        cells({{1, t("R1")}, {2, t("x")}, {6, t("Livezi")}, {23, t("nu")}}),
        cells({{1, t("R2")}, {6, t("padure")}}),
        cells({{1, t("NIMENI")}, {2, 1}}),
    };
    set["Cap3"] = {cells({{1, t("R1")}, {3, 2}, {4, 9}}), cells({{1, t("R1")}, {3, 1}, {4, t("0.5")}})};
    set["Cap4"] = {cells({{1, t("R1")}, {3, 2}, {4, 9}}), cells({{1, t("R1")}, {3, 181}, {4, t("0.0001")}})};
    set["Cap4C"] = {
        cells({{1, t("R1")}, {3, 2}, {4, 9}}),
        cells({{1, t("R1")}, {3, 3}, {4, t("1.23")}}),
        cells({{1, t("R1")}, {3, 28}, {4, 5}}),          // at the guard
        cells({{1, t("R1")}, {3, t("total")}, {4, 5}}),  // no number: above the guard
        cells({{1, t("R1")}, {3, 27}, {4, t("")}}),      // empty value: 0
    };
    set["Cap5"] = {
        cells({{1, t("R1")}, {3, 1}, {4, 9}, {5, 9}}),
        cells({{1, t("R1")}, {3, 2}, {4, 5}, {5, 7}}),
        cells({{1, t("R1")}, {3, 15}, {4, 5}, {5, 7}}),
    };
    set["Cap5B"] = {
        cells({{1, t("R1")}, {3, 1}, {4, 9}, {5, 9}}),
        cells({{1, t("R1")}, {3, 4}, {4, t("1.5")}, {5, 12}}),
        cells({{1, t("R1")}, {3, 28}, {4, 5}, {5, 7}}),
    };
    set["Cap7"] = {
        cells({{1, t("R1")}, {3, 3}, {4, 9}, {5, 9}}),
        cells({{1, t("R1")}, {3, 1}, {4, 3}, {5, 4}}),
        cells({{1, t("R1")}, {3, 2}, {4, t("2.5")}, {5, t("x")}}),
    };
    set["Cap8"] = {cells({{1, t("R1")}, {3, 1}, {4, 9}, {5, 9}}), cells({{1, t("R1")}, {3, 85}, {4, 9}, {5, 1}})};
    set["Cap9"] = {cells({{1, t("R1")}, {3, 1}, {4, 9}}), cells({{1, t("R1")}, {3, 61}, {4, 6}})};
    // Chapter 11: 6 street, 7 number, 12 zone, 13 type, 15 year, 16 area.
    set["Cap11"] = {
        cells({{1, t("R1")}, {6, t("Antet")}, {7, 1}}),
        cells({{1, t("R1")}, {6, t("X")}, {7, 7}, {12, t("A")}, {13, t("A.1.a")}, {15, 1990}, {16, t("12.5")}}),
        cells({{1, t("R1")}, {7, 7}}),
        cells({{1, t("R1")}}),
    };
    QString longText;
    while (longText.size() < 250)
        longText += QStringLiteral("ab\"c'de");
    longText.truncate(250);
    set["Mentiuni"] = {
        cells({{1, t("R1")}, {2, t("antet")}}),
        cells({{1, t("R1")}, {2, longText}}),     // 250 characters
        cells({{1, t("R1")}, {2, t("  a doua  ")}}),
        cells({{1, t("R2")}, {2, t("")}}),
        cells({{1, t("NIMENI")}, {2, t("orfan")}}),
    };
    return set;
}

// Writes the set into folder with the extension (".xls" or ".xlsx"), the household file as
// "adrROL", leaving out the files named in without.
inline void writeSet(const QString& folder, const QString& extension, const QStringList& without = {})
{
    for (const auto& [name, rows] : fileSet())
        if (!without.contains(name))
            testsupport::writeSheet(folder + QLatin1Char('/') + name + extension, rows);
}

} // namespace chaptersheetset
