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
    auto sum = [](int first, int last) {
        QStringList parts;
        for (int n = first; n <= last; ++n)
            parts << QStringLiteral("IFNULL(S%1, 0)").arg(n);
        return QStringLiteral("(") + parts.join(u'+') + QStringLiteral(")");
    };
    QString text = QStringLiteral("UPDATE %1\nSET S2=%2,\nS9=%3,\nS17=IFNULL(S1, 0) + %2 - %3\nWHERE ANUL=?")
                       .arg(tablePath(DataDir, QStringLiteral("Cap3")), sum(3, 8), sum(10, 15));
    QVariantList params{Year};
    if (Household >= 0) {
        text += QStringLiteral("\nAND IDID=?");
        params << QVariant::fromValue<qlonglong>(Household);
    }
    sql::Database::instance().exec(text, params);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void UpdateCap3Owned(const QString& DataDir, qint64 Year, qint64 Household, qint64 Area)
{
    const QString path = tablePath(DataDir, QStringLiteral("Cap3"));
    sql::Database& db = sql::Database::instance();
    const QVariant area = QVariant::fromValue<qlonglong>(Area);
    const QVariant idid = QVariant::fromValue<qlonglong>(Household);
    const int changed = db.exec(QStringLiteral("UPDATE %1\nSET S1=?\n, S17=? + IFNULL(S2, 0) - IFNULL(S9, 0)\n"
                                               "WHERE IDID=?\nAND ANUL=?").arg(path),
                                {area, area, idid, Year});
    if (changed == 0)
        db.exec(QStringLiteral("INSERT INTO %1 (IDID, ANUL, S1, S17) VALUES (?, ?, ?, ?)").arg(path),
                {idid, Year, area, area});
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void UpdateCap3FromContracts(const QString& DataDir, qint64 Year, qint64 Household, const QString& Kind)
{
    const bool lease = Kind == QLatin1String("A");
    // Areas are hectares with four decimals: summed as ten-thousandths to stay exact.
    sql::Query q;
    q.SQL << QStringLiteral("SELECT SUM(CAST(ROUND(IFNULL(SUPDATA, 0) * 10000) AS INTEGER)) AS DAT,")
          << QStringLiteral("SUM(CAST(ROUND(IFNULL(SUPPRIM, 0) * 10000) AS INTEGER)) AS LUAT")
          << QStringLiteral("FROM ") + tablePath(DataDir, lease ? QStringLiteral("Cap15A") : QStringLiteral("Cap15B"))
          << QStringLiteral("WHERE IDID=?")
          << QStringLiteral("AND PER0<=? AND PER1>?")
          << QStringLiteral("AND CATEG<=6");
    q.Params = {QVariant::fromValue<qlonglong>(Household), QStringLiteral("%1-12-31").arg(Year),
                QStringLiteral("%1-01-01").arg(Year)};
    q.Open();
    q.First();
    const qint64 given = q.Eof() ? 0 : q.AsInteger(QStringLiteral("DAT"));
    const qint64 received = q.Eof() ? 0 : q.AsInteger(QStringLiteral("LUAT"));
    q.Close();
    sql::Database::instance().exec(
        QStringLiteral("UPDATE %1\nSET %2=?, %3=?\nWHERE ANUL=?\nAND IDID=?")
            .arg(tablePath(DataDir, QStringLiteral("Cap3")), lease ? QStringLiteral("S3") : QStringLiteral("S6"),
                 lease ? QStringLiteral("S10") : QStringLiteral("S13")),
        {QVariant::fromValue<qlonglong>(received), QVariant::fromValue<qlonglong>(given), Year,
         QVariant::fromValue<qlonglong>(Household)});
    UpdateCap3Totals(DataDir, Year, Household);
}

} // namespace contracts
