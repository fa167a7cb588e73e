/*
 * Fills rows of the Cap3 table with areas taken from a household's contracts and rebuilds the rows
 * that depend on them. UpdateCap3FromContracts reads the sums of one household, while ContractSums
 * reads those of a whole contract table once and then serves them household by household. Both
 * paths end in writeCap3, which stores the pair of areas and then has UpdateCap3Totals recompute
 * the totals. UpdateCap3Owned is separate and sets only S1 and S17. No function here opens a
 * transaction of its own.
 */
#include "register/contractsums.h"

#include "platform/sql/sql.h"

#include <QCoreApplication>
#include <QStringList>

namespace contracts {

namespace {

QString tablePath(const QString& dataDir, const QString& table)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + table + QStringLiteral(".dbf"));
}

} // namespace

void UpdateCap3Totals(const QString& DataDir, qint64 Year, qint64 Household)
{
    // Yields for instance "(IFNULL(S3, 0)+...+IFNULL(S8, 0))"; without IFNULL a single null row
    // would turn the whole sum into null.
    auto sum = [](int first, int last) {
        QStringList parts;
        for (int n = first; n <= last; ++n)
            parts << QStringLiteral("IFNULL(S%1, 0)").arg(n);
        return QStringLiteral("(") + parts.join(u'+') + QStringLiteral(")");
    };
    // S17 repeats both sums instead of naming S2 and S9, because the right-hand sides of an SQL
    // UPDATE see the values from before the statement. With S1=1000, S3=200, S10=50 and the other
    // rows zero, S2 becomes 200, S9 50 and S17 1150.
    QString text = QStringLiteral("UPDATE %1\nSET S2=%2,\nS9=%3,\nS17=IFNULL(S1, 0) + %2 - %3\nWHERE ANUL=?")
                       .arg(tablePath(DataDir, QStringLiteral("Cap3")), sum(3, 8), sum(10, 15));
    QVariantList params{Year};
    if (Household >= 0) {
        text += QStringLiteral("\nAND IDID=?");
        params << QVariant::fromValue<qlonglong>(Household);
    }
    sql::Database::instance().exec(text, params);
}

void UpdateCap3Owned(const QString& DataDir, qint64 Year, qint64 Household, qint64 Area)
{
    const QString path = tablePath(DataDir, QStringLiteral("Cap3"));
    sql::Database& db = sql::Database::instance();
    const QVariant area = QVariant::fromValue<qlonglong>(Area);
    const QVariant idid = QVariant::fromValue<qlonglong>(Household);
    // Area is bound twice because S1 on the right-hand side would still be the old value. S2 and
    // S9 are used as stored, not recomputed from their rows.
    const int changed = db.exec(QStringLiteral("UPDATE %1\nSET S1=?\n, S17=? + IFNULL(S2, 0) - IFNULL(S9, 0)\n"
                                               "WHERE IDID=?\nAND ANUL=?").arg(path),
                                {area, area, idid, Year});
    // A new record has no S2 or S9 yet, so S17 equals the area itself.
    if (changed == 0)
        db.exec(QStringLiteral("INSERT INTO %1 (IDID, ANUL, S1, S17) VALUES (?, ?, ?, ?)").arg(path),
                {idid, Year, area, area});
}

namespace {

// The sums' SELECT: areas are hectares with four decimals, summed as ten-thousandths (square
// metres) to stay exact.
QString sumsText(const QString& dataDir, bool lease, const QString& condition, const QString& tail)
{
    // The condition lands directly after WHERE, so it must be empty or end in "AND ", and its
    // parameters come before the two dates. ROUND precedes CAST because CAST cuts off the
    // fraction: 12344.9999 would become 12344 instead of 12345.
    return QStringLiteral("SELECT IDID, SUM(CAST(ROUND(IFNULL(SUPDATA, 0) * 10000) AS INTEGER)) AS DAT,\n"
                          "SUM(CAST(ROUND(IFNULL(SUPPRIM, 0) * 10000) AS INTEGER)) AS LUAT\nFROM %1\n"
                          "WHERE %2PER0<=? AND PER1>?\nAND CATEG<=6\nGROUP BY IDID%3")
        .arg(tablePath(dataDir, lease ? QStringLiteral("Cap15A") : QStringLiteral("Cap15B")), condition, tail);
}

QVariantList yearBounds(qint64 year)
{
    // The year's end comes first, matching PER0<=? and then PER1>?. For 2019 a contract ending on
    // 2019-01-01 is left out and one ending on 2019-01-02 counts.
    return {QStringLiteral("%1-12-31").arg(year), QStringLiteral("%1-01-01").arg(year)};
}

void writeCap3(const QString& dataDir, qint64 year, qint64 household, bool lease, qint64 received, qint64 given)
{
    const QString path = tablePath(dataDir, QStringLiteral("Cap3"));
    const QString receivedCol = lease ? QStringLiteral("S3") : QStringLiteral("S6");
    const QString givenCol = lease ? QStringLiteral("S10") : QStringLiteral("S13");
    const QVariant idid = QVariant::fromValue<qlonglong>(household);
    const QVariant r = QVariant::fromValue<qlonglong>(received), g = QVariant::fromValue<qlonglong>(given);
    sql::Database& db = sql::Database::instance();
    const int changed = db.exec(
        QStringLiteral("UPDATE %1\nSET %2=?, %3=?\nWHERE ANUL=?\nAND IDID=?").arg(path, receivedCol, givenCol),
        {r, g, year, idid});
    // A household without a record of the year would otherwise lose its contracts silently.
    if (changed == 0)
        db.exec(QStringLiteral("INSERT INTO %1 (IDID, ANUL, %2, %3) VALUES (?, ?, ?, ?)").arg(path, receivedCol, givenCol),
                {idid, year, r, g});
    // Has to follow the write above, since S2, S9 and S17 are computed from the columns just
    // stored.
    UpdateCap3Totals(dataDir, year, household);
}

} // namespace

void UpdateCap3FromContracts(const QString& DataDir, qint64 Year, qint64 Household, const QString& Kind)
{
    const bool lease = Kind == QLatin1String("A");
    QVariantList params{QVariant::fromValue<qlonglong>(Household)};
    params << yearBounds(Year);
    const auto rows = sql::Database::instance().select(sumsText(DataDir, lease, QStringLiteral("IDID=?\nAND "), {}),
                                                       params);
    // No matching contract gives no row, and zeros are then written so that areas from an earlier
    // calculation do not remain.
    const qint64 given = rows.empty() ? 0 : rows[0][1].toLongLong();
    const qint64 received = rows.empty() ? 0 : rows[0][2].toLongLong();
    writeCap3(DataDir, Year, Household, lease, received, given);
}

void ContractSums::Open(const QString& DataDir, qint64 Year, const QString& Kind)
{
    // Drops the sums of an earlier table or year, and keeps the object inactive if the select
    // below throws.
    Close();
    m_dataDir = DataDir;
    m_year = Year;
    m_kind = Kind;
    for (const auto& r : sql::Database::instance().select(
             sumsText(DataDir, Kind == QLatin1String("A"), {}, QStringLiteral("\nORDER BY IDID")), yearBounds(Year)))
        m_sums[r[0].toLongLong()] = {r[1].toLongLong(), r[2].toLongLong()};
    m_active = true;
}

// Writes from the snapshot taken by Open, so contracts changed since then count only after another
// Open. A household absent from the map gets zeros.
void ContractSums::Update(qint64 Household) const
{
    if (!m_active) return;
    const auto at = m_sums.find(Household);
    const qint64 given = at == m_sums.end() ? 0 : at->second.first;
    const qint64 received = at == m_sums.end() ? 0 : at->second.second;
    writeCap3(m_dataDir, m_year, Household, m_kind == QLatin1String("A"), received, given);
}

void ContractSums::Close()
{
    m_sums.clear();
    m_active = false;
}

} // namespace contracts
