#pragma once
#include "platform/sql/sql.h"

#include <QStringList>

// The rows of a table (quoted path) in one year, as text without the year, sorted: the rows of
// two years compare equal when one is the other re-dated.
inline QStringList yearRows(const QString& quotedTable, int year)
{
    QStringList out;
    for (const auto& r : sql::Database::instance().select("SELECT * FROM " + quotedTable + " WHERE ANUL=?", {year})) {
        QStringList cells;
        for (const QVariant& v : r)
            cells << (v.toString() == QString::number(year) ? QString("Y") : v.toString());
        out << cells.join('|');
    }
    out.sort();
    return out;
}
