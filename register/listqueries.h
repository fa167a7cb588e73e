// Reading the identifiers of a page's list query without moving it
#pragma once
#include "platform/sql/sql.h"

#include <QString>

#include <vector>

namespace listqueries {

// Field of every listed row, in list order; the current row stays current.
inline std::vector<qint64> ListedIds(sql::Query& q, const QString& field)
{
    std::vector<qint64> ids;
    if (!q.Active()) return ids;
    const int at = q.RecNo();
    for (q.First(); !q.Eof(); q.Next()) ids.push_back(q.AsInteger(field));
    if (at > 0) q.SetRecNo(at);
    return ids;
}

// Field of the current row, -1 when nothing is listed.
inline qint64 CurrentId(const sql::Query& q, const QString& field)
{
    if (!q.Active() || q.RecordCount() == 0 || q.Eof()) return -1;
    return q.AsInteger(field);
}

} // namespace listqueries
