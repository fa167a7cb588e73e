/*
 * Fills column D of an open income form with one household's quantities for one year, each cell
 * taken from a chapter table. A static list maps form rows to columns and divisors, and a second
 * list names the tables to read. The filler reads one table at a time into a name-to-number map,
 * then writes the form rows that belong to it. The date picks which semester's columns supply the
 * head counts.
 */
#include "documents/certificates/incomeform.h"

#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"

#include <QHash>

namespace certificates {

namespace {

// One row of column D: its chapter, the columns summed and the divisor; Whole for head counts
// (the semester's column of a chapter 7 or 8 row).
struct Source {
    int Row;
    const char* Chapter;
    std::initializer_list<const char*> Columns;
    // Zero does not divide: it marks a head count, whose single column number still needs the
    // semester prefix.
    double Divisor;
};

// The order of entries is free, since the filler picks them by chapter name. For row 3, S4 = 2500
// and S5 = 1500 give 4000 / 1e4 = 0.4.
const Source kSources[] = {
    {2, "Cap4a", {"S2"}, 1e4},          {3, "Cap4a", {"S4", "S5"}, 1e4},   {4, "Cap4a", {"S6"}, 1e4},
    {5, "Cap4a", {"S8"}, 1e4},          {6, "Cap4a", {"S10"}, 1e4},        {7, "Cap4a", {"S11"}, 1e4},
    {9, "Cap4a", {"S12"}, 1e4},         {10, "Cap4a", {"S16"}, 1e4},       {11, "Cap4a", {"S19"}, 1e4},
    {12, "Cap4a", {"S20"}, 1e4},        {15, "Cap4a", {"S31"}, 1e4},       {16, "Cap4a", {"S28"}, 1e4},
    {17, "Cap4a", {"S40"}, 1e4},        {18, "Cap4a", {"S39"}, 1e4},       {19, "Cap4a", {"S41"}, 1e4},
    {20, "Cap4a", {"S43"}, 1e4},        {28, "Cap4a", {"S62"}, 1e4},       {36, "Cap4a", {"S29"}, 1e4},
    {37, "Cap4a", {"S94"}, 1e4},        {39, "Cap4a", {"S95"}, 1e4},
    {53, "Cap7", {"56"}, 0},            {54, "Cap7", {"12"}, 0},           {55, "Cap7", {"2"}, 0},
    {57, "Cap7", {"9"}, 0},             {61, "Cap7", {"24"}, 0},           {62, "Cap7", {"25"}, 0},
    {64, "Cap7", {"78"}, 0},            {65, "Cap7", {"61"}, 0},           {66, "Cap7", {"37"}, 0},
    {67, "Cap7", {"40"}, 0},            {68, "Cap7", {"31"}, 0},           {69, "Cap7", {"34"}, 0},
    {70, "Cap7", {"42"}, 0},            {71, "Cap7", {"51"}, 0},           {72, "Cap7", {"45"}, 0},
    {75, "Cap7", {"76"}, 0},            {76, "Cap7", {"74"}, 0},
    {74, "Cap8", {"55"}, 0},
    {50, "Cap5d", {"S5"}, 1e4},
    {44, "Cap5b", {"S2", "S8"}, 1e4},   {45, "Cap5b", {"S13", "S14", "S15", "S17"}, 1e4},
    {46, "Cap5b", {"S19"}, 1e4},
    {42, "Cap2a", {"TOT2"}, 1e4},
    {29, "Cap4c", {"S1"}, 1e6},
    {30, "Cap4b2", {"S1"}, 1e6},        {31, "Cap4b2", {"S24"}, 1e4},
};

// Each table is read once, in this order. A chapter used in kSources but absent here would leave
// its form rows unwritten.
const char* const kChapters[] = {"Cap4a", "Cap7", "Cap8", "Cap5d", "Cap5b", "Cap2a", "Cap4c", "Cap4b2"};

constexpr int kQuantity = 4;   // column D

} // namespace

QString IncomeSemester(QDate Today, int Year)
{
    // The comparison is strict: for Year 2024, 1 July 2024 still gives SEMI and 2 July gives
    // SEMII, as does any date in 2025.
    return Today > QDate(Year, 7, 1) ? QStringLiteral("SEMII") : QStringLiteral("SEMI");
}

void FillIncomeForm(wb::Workbook& Book, const QString& DataDir, qint64 HouseholdId, int Year, QDate Today,
                    const IncomeFormHeader& Header, const std::function<void()>& Step)
{
    // Cells are addressed as row, then column, so 15, 5 is E15.
    Book.setText(15, 5, QStringLiteral("Localitatea : ") + Header.Locality);
    Book.setText(16, 5, QStringLiteral("Volumul : ") + Header.Volume);
    Book.setText(17, 5, QStringLiteral("Pozitia : ") + Header.Position);
    Book.setText(18, 5, QStringLiteral("Titular : ") + Header.Holder);
    const QString semester = IncomeSemester(Today, Year);
    const int count = int(std::size(kChapters));
    for (int c = 0; c < count; ++c) {
        const QString chapter = QLatin1String(kChapters[c]);
        std::vector<sql::FieldInfo> fields;
        const auto rows = sql::Database::instance().select(
            QStringLiteral("SELECT * FROM ") + sql::quotedTable(DataDir + QLatin1Char('/') + chapter + QStringLiteral(".dbf"))
                + QStringLiteral("\nWHERE IDID=?\nAND ANUL=?"),
            {HouseholdId, Year}, &fields);
        // Keys are upper-cased because the lookups below are case-sensitive. Without a row for the
        // year the map stays empty, value() returns 0, and zeros replace whatever the form's cells
        // held. If several rows match, just the first counts.
        QHash<QString, double> record;
        if (!rows.empty())
            for (size_t i = 0; i < fields.size() && i < rows[0].size(); ++i)
                record.insert(fields[i].name.toUpper(), rows[0][i].toDouble());
        for (const Source& s : kSources) {
            if (chapter != QLatin1String(s.Chapter))
                continue;
            if (s.Divisor == 0) {
                // Joins prefix and number, so "SEMI" and "56" read column SEMI56; the result is
                // rounded to a whole head.
                const QString column = semester + QLatin1String(*s.Columns.begin());
                Book.setNumber(s.Row, kQuantity, double(qRound64(record.value(column))));
            } else {
                double sum = 0;
                for (const char* column : s.Columns)
                    sum += record.value(QLatin1String(column));
                Book.setNumber(s.Row, kQuantity, sum / s.Divisor);
            }
        }
        // Eight chapters make seven calls. The test for an empty Step is needed because calling an
        // empty std::function throws.
        if (c < count - 1 && Step)
            Step();
    }
}

} // namespace certificates
