/*
 * Builds SQL text only; no query runs here. address() joins the pieces from part() and street()
 * with ||, and each piece is either '' or ends in one blank, so no separators are needed. The
 * enclosing query must give the table the alias I.
 */
#include "core/addresssql.h"

#include <QStringList>

namespace addresssql {

namespace {

// Street kinds as clerks type them ahead of a street's name.
const char* const kKinds[] = {"STR",   "STRADA", "STRADELA", "BD",    "B-DUL", "BULEVARDUL", "BULEVARD",
                              "CALEA", "CAL",    "ALEEA",    "AL",    "SOS",   "SOSEAUA",    "INT",
                              "INTRAREA", "PIATA", "SPLAIUL", "DRUMUL", "FUNDATURA", "PRELUNGIREA"};

} // namespace

QString part(const char* prefix, const QString& column)
{
    // IFNULL turns a null column into '': one NULL piece would make the whole || chain NULL.
    return QStringLiteral("CASE WHEN trim(IFNULL(I.%1,''))<>'' THEN '%2'||trim(I.%1)||' ' ELSE '' END")
        .arg(column, QLatin1String(prefix));
}

QString street(const QString& column)
{
    const QString value = QStringLiteral("trim(IFNULL(I.%1,''))").arg(column);
    QStringList kinds;
    // The dot or blank after the kind is required, so "ALBA IULIA" is not taken for AL and becomes
    // "str.ALBA IULIA ".
    for (const char* k : kKinds)
        kinds << QStringLiteral("%1 LIKE '%2.%' OR %1 LIKE '%2 %'").arg(value, QLatin1String(k));
    return QStringLiteral("CASE WHEN %1='' THEN '' WHEN %2 THEN %1||' ' ELSE 'str.'||%1||' ' END")
        .arg(value, kinds.join(QStringLiteral(" OR ")));
}

QString address(const QString& block, bool county, bool locality)
{
    QStringList parts;
    if (county)
        parts << part("jud.", QStringLiteral("JUD") + block);
    if (locality)
        parts << part("loc.", QStringLiteral("LOC") + block);
    parts << street(QStringLiteral("STRADA") + block) << part("nr.", QStringLiteral("NR") + block)
          << part("bl.", QStringLiteral("BLOC") + block) << part("sc.", QStringLiteral("SCARA") + block)
          << part("et.", QStringLiteral("ETAJ") + block) << part("ap.", QStringLiteral("APART") + block);
    // Drops the last piece's blank: "str.TEIULUI nr.5 " gives "str.TEIULUI nr.5".
    return QStringLiteral("rtrim(") + parts.join(QStringLiteral(" || ")) + QLatin1Char(')');
}

} // namespace addresssql
