#pragma once
// Chapter 2a and chapter 3 rows 1 and 17 rebuilt from the parcels of chapter 2b, for the
// households of a working year that a scope (locality, register type, volume, position)
// chooses. The arithmetic of one household is a plain function; the run reads the parcels
// once, works out each household's 90 values and writes them with one statement for
// chapter 2a and one for chapter 3, all in one data-folder transaction.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace landrecalc {

enum Column { Tot, Loc, Alte, Intra, Extra };
constexpr int RowCount = 18;
constexpr int ColumnCount = 5;
// Column prefixes of table Cap2A in the order of Column.
extern const std::array<const char*, ColumnCount> Prefixes;

// One household's chapter 2a: Rows[r][c] for rows 1..18 (row 0 unused), whole square metres.
struct Chapter2a {
    std::array<std::array<qint64, ColumnCount>, RowCount + 1> Rows{};
    qint64& at(int Row, Column C) { return Rows[size_t(Row)][C]; }
    qint64 at(int Row, Column C) const { return Rows[size_t(Row)][C]; }
    bool operator==(const Chapter2a&) const = default;
};

// The parcels of one category and one side of the locality, summed.
struct ParcelSum {
    int Categ = 0;
    bool InLocality = true;   // INLOC "DA"
    qint64 SupIn = 0;
    qint64 SupEx = 0;
};

// Chapter 2a row of a land category 1..11; 0 for any other value.
int RowOfCategory(int Categ);

// The new chapter 2a of a household from its stored record (only rows 5, 6, 8 and 12 and,
// without OtherLocalities, the ALTE columns are kept) and its parcel sums. Without
// OtherLocalities the sums of parcels outside the locality are ignored. Sums of a category
// outside 1..11 are left out and their categories added to Skipped.
Chapter2a Recalculate(const Chapter2a& Stored, const std::vector<ParcelSum>& Sums, bool OtherLocalities,
                      std::vector<int>* Skipped = nullptr);

// Which households: an empty field puts no condition.
struct Scope {
    QString Localit, Tip, Volum, Poz;
};

// The households of the year with a chapter 2a record that the scope chooses.
int CountHouseholds(const QString& DataDir, int Year, const Scope& Where);

struct Outcome {
    int Households = 0;
    QStringList Skipped;   // "loc.X TIP t Vol.v Poz.p categoria c" of parcels left out
};

// Recalculates the chosen households. Step runs after each household is written (progress;
// tests throw from it). The caller holds the transaction.
Outcome Run(const QString& DataDir, int Year, const Scope& Where, bool OtherLocalities,
            const std::function<void()>& Step = {});

} // namespace landrecalc
