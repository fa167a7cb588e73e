#pragma once
// Chapter 3 rows fed by the lease (kind "A", table Cap15A) and concession (kind "B", Cap15B)
// contracts, and the chapter 3 totals, for one household and one working year. No window is
// needed: the contract pages and the deletion of households call these.
#include <QString>

#include <map>
#include <utility>

namespace contracts {

// Rows 2, 9 and 17 of chapter 3 from the rows under them, for the year's record of Household
// or, with a negative Household, of every household.
void UpdateCap3Totals(const QString& DataDir, qint64 Year, qint64 Household);

// Row 1 := Area (square metres), row 17 := Area + row 2 - row 9, for Household's record of
// the year; a household without one gets a record holding the two rows.
void UpdateCap3Owned(const QString& DataDir, qint64 Year, qint64 Household, qint64 Area);

// Rows 3 and 10 (kind "A") or 6 and 13 (kind "B") of Household's chapter 3 record of the
// year: the areas received and given, in square metres, under contracts of agricultural land
// (categories 1 to 6) valid on a day of the year after 1 January; then the totals. A
// household without a record of the year gets one.
void UpdateCap3FromContracts(const QString& DataDir, qint64 Year, qint64 Household, const QString& Kind);

// The same sums read once for every household of a contract table, then written household by
// household (the chapter 3 recalculation of a contract page).
class ContractSums {
public:
    void Open(const QString& DataDir, qint64 Year, const QString& Kind);
    void Update(qint64 Household) const;
    void Close();
    bool Active() const { return m_active; }

private:
    QString m_dataDir, m_kind;
    qint64 m_year = 0;
    bool m_active = false;
    std::map<qint64, std::pair<qint64, qint64>> m_sums;   // IDID -> given, received (m2)
};

} // namespace contracts
