// A result value as the typed getters of sql::Query give it, for readers of other row sources
// (a forward cursor) that must read the same.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

namespace sql {

// NULL as "", 0 or an invalid date; a double as text of 15 significant digits, as a whole
// number rounded; a date from its "YYYY-MM-DD" text.
QString textValue(const QVariant& v);
qlonglong integerValue(const QVariant& v);
double floatValue(const QVariant& v);
QDate dateValue(const QVariant& v);

} // namespace sql
